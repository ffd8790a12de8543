#pragma once
#include "framework/C_Form5.h"
#include "platform/report/BandReport.h"

class QPrintDialog;
namespace db { class Dataset; }

// Base of the print-option windows: the derived window adds its options and
// implements "&Visualiza" and "&Imprime"; the base keeps a second click from
// running either while one runs, and offers the preview, the exports and
// the export dialog.
class TF_Print_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* parent = nullptr);

    QToolButton* B_Visualiza = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Exportar = nullptr;
    QToolButton* B_Envia = nullptr;
    QToolButton* B_Sair = nullptr;
    QPrintDialog* PrintDialog1 = nullptr;

    // A "&Visualiza" or "&Imprime" action is running.
    bool BotaoClicado = false;

    // Shows the report in a new preview window, released afterwards; it
    // prints with this window's printer settings.
    void Preview(QObject* Sender, const report::BandReport& Report);
    // Lays the report out, then prints it after the printer dialog, on the
    // printer, copies and pages chosen there; nothing is sent when the
    // layout fails or the dialog is cancelled.
    void Imprime(const report::BandReport& Report);
    // Rows of the query into a spreadsheet file, cells typed from their text
    // as the spreadsheet application reads them; 0 columns means all.
    void exportar_excel(db::Dataset& Q_Registro, const QString& caminho, int NumeroTotalColunas);
    // Rows into an xlsx file, cells typed from the column types.
    void exportar_excel2(db::Dataset& Q_Registro, const QString& caminho);
    void exportar_pdf(const report::BandReport& ppRelatorio, const QString& caminho);
    void exportar_relatorio(db::Dataset& Q_Registro, const report::BandReport& ppRelatorio,
                            int NumeroTotalColunas);

public slots:
    virtual void B_VisualizaClick(QObject* /*Sender*/) {}
    virtual void B_ImprimeClick(QObject* /*Sender*/) {}
    virtual void B_ConfiguraClick();
    virtual void B_SairClick();
    virtual bool FormKeyPress(QKeyEvent* event);

    // The guarded handlers the two buttons run.
    void ProtegeVisualiza(QObject* Sender);
    void ProtegeImprime(QObject* Sender);

private:
    void runOnce(QObject* Sender, void (TF_Print_Form5::*handler)(QObject*));
};

// Asks before a file is replaced; true when it may be written.
bool podeSobrescrever(const QString& caminho);
// Tells the operator an export is done and, when texts were cut at the xlsx cell limit, how many.
void avisaExportado(int cortados);

// Opens a spreadsheet file for the user: in the desktop's application for the
// file type, else in the office suite; otherwise says neither is there.
void AbrePlanilha(const QString& caminho);
