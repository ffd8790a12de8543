#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>

// Label layouts of the new kind: a data statement plus ZPL templates per
// printer resolution, filled once per row and sent to a printer destination.

// Data type codes of label parameters.
enum : quint8 { tdTexto = 1, tdInteiro = 3, tdFlutuante = 6, tdDataHora = 11 };

struct TParametrosEtiqueta {
    QString nome;        // as written after the colon in the layout's statement
    QVariant valor;
    quint8 tipoDados = tdTexto;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

// Owns its records; duplicate names are allowed and lookups find the first.
class TParametrosEtiquetaList {
public:
    int Add(PParametrosEtiqueta parametro);
    PParametrosEtiqueta Get(int index) const { return m_itens.at(index).get(); }
    PParametrosEtiqueta GetParam(const QString& nome) const;   // nullptr when absent
    PParametrosEtiqueta Items(int index) const { return Get(index); }
    PParametrosEtiqueta Params(const QString& nome) const { return GetParam(nome); }
    int Count() const { return int(m_itens.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

// A failure of label printing, with the text shown to the operator.
class ErroEtiqueta : public std::runtime_error {
public:
    explicit ErroEtiqueta(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const { return m_mensagem; }

private:
    QString m_mensagem;
};

// Loads the layout, runs its statement (or the override) with the list's
// values, fills the template of the station's resolution once per row and
// sends each text to the port. Raises ErroEtiqueta or the database's error.
// Its statements run on the screen thread (ExecutaNaTela).
bool ImprimirLayoutZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                       const QString& resolucao, double idLayout);

// Rows of a label statement as the template filler needs them.
struct LinhasEtiqueta {
    QStringList colunas;                 // as the server names them
    QVector<QStringList> linhas;         // values as text
};

// A template filled with one row: "<<COL>>" takes the column's text,
// "<<UNICODE COL>>" its hexadecimal UTF-16LE text decoded. Sets *unicode
// when a Unicode placeholder was filled.
QString PreencheLayoutZPL(const QString& modelo, const QStringList& colunas, const QStringList& valores,
                          bool* unicode = nullptr);

// Default text of a column value: shortest number with the locale's decimal
// separator, "dd/mm/yyyy" dates with the time unless midnight, null as "".
QString TextoValorColuna(const QVariant& valor);

// Sends one text to a destination: "GENERIC" (raw job on the first printer
// named like it), "TSPRN" (text job on the current printer), "tcp://host:port"
// (network printer) or a device or file. Blank texts are not sent.
void EnviarImpressora(const QString& texto, const QString& porta, bool unicode);

// Plain-text job on the module's current printer; the port names the
// destination in the message of a failure.
void ImprimeTextoImpressoraAtual(const QByteArray& texto, const QString& porta);
// Writes the bytes to a device, file or network printer; a failure raises
// the printer message of the step that failed.
void EscrevePortaImpressora(const QByteArray& dados, const QString& porta);

// Raw spool job on the first printer whose name contains the fragment, which
// becomes the module's current printer. Never raises.
void ImprimirRaw(const QString& fragmentoNome, const QString& texto);

// Balance of a received traced item.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};
void BuscarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem);
