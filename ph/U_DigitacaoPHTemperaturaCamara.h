#pragma once
#include "framework/C_Form5.h"

#include <QDateTime>
#include <QVariant>
#include <optional>

class QLineEdit;
class QTableWidget;
class QToolButton;

// One reading of the chamber's temperature.
struct LeituraCamara {
    QDateTime dataHora;
    double temperatura = 0;
};

// A moment as typed or as a logger writes it: "dd/MM/yyyy HH:mm[:ss]" or "yyyy-MM-dd HH:mm[:ss]".
std::optional<QDateTime> LeDataHoraCamara(const QString& texto);
// A temperature in °C as every typed quantity is read (comma or point, one decimal at most).
std::optional<double> LeTemperaturaCamara(const QString& texto);
// One line of a logger's file: "date time;temperature" or "date time,temperature".
std::optional<LeituraCamara> LeLinhaTemperaturaCamara(const QString& linha);

// "Temperatura da Câmara": the chamber temperature log of one pH session, typed one reading
// at a time or imported from a logger's file. Every reading is stored by the server, which
// checks the user's rights and the reading.
class TF_DigitacaoPHTemperaturaCamara : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_DigitacaoPHTemperaturaCamara(QWidget* parent, const QVariant& idSessao);

    enum Textos { IDS_DataHora = 100, IDS_Temperatura, IDS_DataHoraInvalida, IDS_TemperaturaInvalida, IDS_Importacao,
                  IDS_LinhaRecusada, IDS_LinhaIlegivel, IDS_ArquivoIlegivel, IDS_Recusada, IDS_TituloArquivo };

    QLineEdit* edtDataHora = nullptr;
    QLineEdit* edtTemperatura = nullptr;
    QToolButton* btnAdiciona = nullptr;
    QToolButton* btnImporta = nullptr;
    QTableWidget* grdTemperaturas = nullptr;

    // True once a reading was stored: the detail re-reads its halves.
    bool alterou() const { return m_alterou; }

    void btnAdicionaClick();
    bool FormKeyPress(QKeyEvent* event) override;
    void btnImportaClick();
    // Takes every readable line of the file; reports the count and each refused line.
    void ImportaArquivo(const QString& caminho);

private:
    void mostraTitulos();
    void mostraTemperaturas();
    // The server's refusal of the reading, empty when it was stored.
    QString registra(const LeituraCamara& leitura);

    QVariant m_sessao;
    bool m_alterou = false;
};

// Shows the log of a session (modal); true when a reading was stored.
bool MostraTemperaturaCamara(QWidget* owner, const QVariant& idSessao);
