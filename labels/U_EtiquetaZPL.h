#pragma once
#include "platform/io/PrinterPort.h"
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
// *entrega, when given, gets how the last label reached the printer, and
// *substituidos the characters its code page could not hold.
bool ImprimirLayoutZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                       const QString& resolucao, double idLayout, io::Delivery* entrega = nullptr,
                       QStringList* substituidos = nullptr);

// Rows of a label statement as the template filler needs them.
struct LinhasEtiqueta {
    QStringList colunas;                 // as the server names them
    QVector<QStringList> linhas;         // values as text
};

// A ZPL template prepared once for the columns of a statement, then filled
// once per row. "<<COL>>" takes the column's text and "<<UNICODE COL>>" its
// hexadecimal UTF-16LE text decoded; a placeholder is filled when the
// template writes it once with the column's exact name, and then in any case.
// Values are text on the label, never commands and never placeholders: in a
// field they go through the field hex indicator (^FH, added when the value
// needs it) for the command prefixes, the indicator and control characters;
// outside a field those characters are written in hex and mean nothing.
// Prefix changes (^CC, ~CC, ^CT) are followed.
// The code page is the layout's own ^CI: values are converted to it, with
// what it cannot hold printed as "?" and reported; a ^CI that comes after a
// field is repeated right after ^XA. A template that declares none gets
// ^CI28 after each ^XA when its text or a value goes beyond ASCII.
class ModeloZPL {
public:
    // A piece of a template: the layout's own text, or a column's value.
    struct Peca {
        QString texto;
        int coluna = -1;
        bool unicode = false;   // the value is hexadecimal UTF-16LE text
    };
    enum class Codificacao { Utf8, Bytes8 };   // how the filled text reaches the printer

    ModeloZPL(const QString& modelo, const QStringList& colunas);
    explicit ModeloZPL(const QVector<Peca>& pecas, Codificacao codificacao = Codificacao::Utf8);

    // Placeholders no column fills, as written; they stay in the text.
    const QStringList& marcadoresSemColuna() const { return m_semColuna; }
    bool temUnicode() const { return m_unicode; }
    // The filled text; characters the code page cannot hold are "?" and
    // added to *substituidos.
    QString preenche(const QStringList& valores, QStringList* substituidos = nullptr) const;
    // The filled text as the printer's bytes, each part in its code page.
    QByteArray bytes(const QStringList& valores, QStringList* substituidos = nullptr) const;
    // The control prefix in force after the template (for the status query).
    char prefixoControle() const { return m_controleFinal; }

private:
    struct Trecho {
        QString texto;
        int coluna = -1;
        bool unicode = false;
        int campo = -1;          // field whose data holds it
        int abreCampo = -1;      // the "^FD" of this field
        int abreFormato = -1;    // right after a "^XA": the format's number
        QChar formato = QLatin1Char('^');   // command prefixes in force
        QChar controle = QLatin1Char('~');
        int pagina = 28;         // ^CI code page in force
    };
    struct Campo {
        bool temFH = false;      // the layout gives it the hex indicator
        QChar indicador = QLatin1Char('_');
    };
    void analisa(const QVector<Peca>& pecas);
    // Fills the text; *trocas gets where each code page begins.
    QString monta(const QStringList& valores, QStringList* substituidos, QVector<QPair<qsizetype, int>>* trocas) const;

    QVector<Trecho> m_trechos;
    QVector<Campo> m_campos;
    QVector<bool> m_formatoSemCI;   // per format: a field comes before its ^CI
    QStringList m_semColuna;
    QStringList m_substituidosModelo;
    bool m_unicode = false;
    bool m_declaraUtf8 = true;
    bool m_modeloAlemAscii = false;
    int m_paginaDeclarada = -1;     // the first ^CI of the template
    char m_controleFinal = '~';
};

// Hexadecimal UTF-16LE text (its characters taken as 8-bit bytes) decoded.
QString TextoDoHexUnicode(const QString& hexa);

// A template filled with one row (prepared for that row alone). Sets
// *unicode when a Unicode placeholder was filled.
QString PreencheLayoutZPL(const QString& modelo, const QStringList& colunas, const QStringList& valores,
                          bool* unicode = nullptr);

// Default text of a column value: shortest number with the locale's decimal
// separator, "dd/mm/yyyy" dates with the time unless midnight, null as "".
QString TextoValorColuna(const QVariant& valor);

// Sends one text to a destination: "GENERIC" (raw job on the first printer
// named like it), "TSPRN" (text job on the current printer), "tcp://host:port"
// (network printer) or a device or file. Blank texts are not sent.
io::Delivery EnviarImpressora(const QString& texto, const QString& porta, bool unicode);
// The same with the text's bytes as the printer takes them (CR LF is added
// for ports); controle is the ZPL control prefix the text leaves in force.
io::Delivery EnviarBytesImpressora(const QByteArray& bytes, const QString& porta, char controle = '~');

// Plain-text job on the module's current printer; the port names the
// destination in the message of a failure.
void ImprimeTextoImpressoraAtual(const QByteArray& texto, const QString& porta);
// Writes the bytes to a device, file or network printer; a failure raises
// the printer message of the step that failed, with the printer's reason
// (refused, no answer, reset) on a line of its own when there is one. A
// printer whose status answer says it cannot print raises the reasons in the
// operator's language.
io::Delivery EscrevePortaImpressora(const QByteArray& dados, const QString& porta, char controle = '~');
// The operator's words for the flags of a printer that cannot print.
QString TextoSituacaoImpressora(const io::PrinterStatus& situacao);

// Raw spool job on the first printer whose name contains the fragment, which
// becomes the module's current printer. Never raises.
void ImprimirRaw(const QString& fragmentoNome, const QString& texto);
void ImprimirRawBytes(const QString& fragmentoNome, const QByteArray& bytes);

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
