/*
 * Gives report forms their preview, print and export commands. A click on preview or print passes
 * through runOnce, which completes the pending edit and refuses a second command while one is
 * running; preview and printing then share the printer of PrintDialog1. The export functions write
 * a dataset to a spreadsheet or a report to PDF under a wait cursor and tell the user the outcome
 * after it. AbrePlanilha opens a finished spreadsheet with whatever program the system can start.
 */
#include "framework/C_Print_Form5.h"

#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/report/XlsxExport.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Translation.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <memory>

namespace {
const QString kSucesso = QStringLiteral("Relatório exportado com sucesso");
}

TF_Print_Form5::TF_Print_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    // CustomizeWindowHint turns off the default title bar buttons, so just the ones listed here
    // appear: system menu and close, without minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    addToolSeparator();
    B_Visualiza = addToolButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    B_Exportar = addToolButton(QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"), QStringLiteral("Exportar"));
    B_Envia = addToolButton(QStringLiteral("B_Envia"), QStringLiteral("&Envia"), QStringLiteral("Enviar E-mail"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    // A toolbar shows and hides its widgets through their actions, so the action behind each
    // button is looked up and hidden instead of the button.
    for (QToolButton* hidden : {B_Exportar, B_Envia})
        for (QAction* a : ToolBar1->actions())
            if (ToolBar1->widgetForAction(a) == hidden)
                a->setVisible(false);

    connect(B_Visualiza, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { ProtegeVisualiza(B_Visualiza); }); });
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { ProtegeImprime(B_Imprime); }); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_SairClick(); }); });

    // One dialog serves the form for its whole life, so printer settings chosen in it carry over
    // to later previews and prints.
    PrintDialog1 = new QPrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1->setOption(QAbstractPrintDialog::PrintPageRange, true);

    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });

    siLang.add({}, "windowTitle", {QStringLiteral("Relatorio"), QStringLiteral("Reporte"), QStringLiteral("Report")});
    siLang.add(QStringLiteral("B_Visualiza"), "text",
               {QStringLiteral("&Visualiza"), QStringLiteral("&Visualiza"), QStringLiteral("&Preview")});
    siLang.add(QStringLiteral("B_Imprime"), "text",
               {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")});
    siLang.add(QStringLiteral("B_Sair"), "text",
               {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")});
    // Pending events are handled here, before the constructor of any derived form has run its
    // body.
    QCoreApplication::processEvents();
}

void TF_Print_Form5::runOnce(QObject* Sender, void (TF_Print_Form5::*handler)(QObject*))
{
    // The pending edit of the focused control completes first.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // Tested before the scope guard exists, so a refused call leaves the flag of the running
    // command alone. Example: a second click that arrives while the first handler shows a modal
    // window returns here.
    if (BotaoClicado)
        return;
    BotaoClicado = true;
    // Clears the flag on an exception too; otherwise both buttons would stay dead after one failed
    // report.
    const auto reset = qScopeGuard([this] { BotaoClicado = false; });
    (this->*handler)(Sender);
}

void TF_Print_Form5::ProtegeVisualiza(QObject* Sender) { runOnce(Sender, &TF_Print_Form5::B_VisualizaClick); }

void TF_Print_Form5::ProtegeImprime(QObject* Sender) { runOnce(Sender, &TF_Print_Form5::B_ImprimeClick); }

void TF_Print_Form5::B_ConfiguraClick() { ui::interaction().runModal(PrintDialog1); }

void TF_Print_Form5::B_SairClick() { close(); }

bool TF_Print_Form5::FormKeyPress(QKeyEvent* event)
{
    return applyEnterKeyConvention(this, event, EnterKeyRule{true, false});
}

void TF_Print_Form5::Preview(QObject* /*Sender*/, const report::BandReport& Report)
{
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(Report, PrintDialog1->printer());
}

void TF_Print_Form5::Imprime(const report::BandReport& Report)
{
    // The pages are recorded in full before the print dialog is handed over. The inner block ends
    // the wait cursor first, so it covers the recording alone.
    std::vector<QPicture> paginas;
    {
        ui::WaitCursor espera;
        paginas = Report.record();
    }
    ImprimePaginas(*PrintDialog1, paginas, Report.pageLayout());
}

bool podeSobrescrever(const QString& caminho)
{
    // A new path needs no question. For an existing file only an explicit Yes allows the export;
    // No is the default button.
    if (!QFileInfo::exists(caminho))
        return true;
    return ui::interaction().message(ui::MessageKind::Warning, QStringLiteral("Atenção"),
                                     QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

// The operator's words for texts cut at the cell limit; empty when none was.
static QString avisoCortados(int cortados)
{
    if (cortados == 0)
        return {};
    static const ui::Texts aviso{
        QStringLiteral("%1 célula(s) com texto acima de 32.767 caracteres foram cortadas e terminam com \"%2\"."),
        QStringLiteral("%1 celda(s) con texto de más de 32.767 caracteres se cortaron y terminan con \"%2\"."),
        QStringLiteral("%1 cell(s) with text over 32,767 characters were cut and end with \"%2\".")};
    // The language is picked at each call, while the texts are built once. The first arg fills %1
    // with the count and the second fills %2 with the cut mark, so 3 cut cells give "3 cell(s)
    // with text over...".
    return aviso.in(ui::languageDispatcher().activeLanguage()).arg(cortados).arg(report::kXlsxCutMark);
}

void TF_Print_Form5::exportar_excel(db::Dataset& Q_Registro, const QString& caminho, int NumeroTotalColunas)
{
    // A refused overwrite ends the export without a message. Errors of the export itself pass on
    // to the caller, unlike in exportar_excel2.
    if (!podeSobrescrever(caminho))
        return;
    int cortados = 0;
    {
        ui::WaitCursor espera;
        cortados = report::exportarXlsx(Q_Registro, caminho, report::CellTyping::ByValueText, NumeroTotalColunas);
    }
    avisaExportado(cortados);
}

void avisaExportado(int cortados)
{
    const QString aviso = avisoCortados(cortados);
    ui::information(aviso.isEmpty() ? kSucesso : kSucesso + QStringLiteral("\r\n") + aviso);
}

void TF_Print_Form5::exportar_excel2(db::Dataset& Q_Registro, const QString& caminho)
{
    // The block also covers the messages and the opening of the file: a std::exception from any of
    // them ends in the message below, and the caller is not told of the failure.
    try {
        int cortados = 0;
        {
            ui::WaitCursor espera;
            cortados = report::exportarXlsx(Q_Registro, caminho, report::CellTyping::ByColumnType);
        }
        // Shown separately and first, because the next message already asks whether to open the
        // file.
        if (cortados > 0)
            ui::information(avisoCortados(cortados));
        const int resposta = ui::interaction().message(
            ui::MessageKind::Confirmation, QStringLiteral(".:: Processo Concluído ::."),
            QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::Yes);
        if (resposta == QMessageBox::Yes)
            AbrePlanilha(caminho);
    } catch (const std::exception&) {
        ui::information(QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                                       "Office ou OpenOffice."));
    }
}

void TF_Print_Form5::exportar_pdf(const report::BandReport& ppRelatorio, const QString& caminho)
{
    if (!podeSobrescrever(caminho))
        return;
    {
        ui::WaitCursor espera;
        ppRelatorio.printToPdf(caminho);
    }
    ui::information(kSucesso);
}

void TF_Print_Form5::exportar_relatorio(db::Dataset& Q_Registro, const report::BandReport& ppRelatorio,
                                        int NumeroTotalColunas)
{
    auto dialogo = std::make_unique<TF_RelatorioExportar>(this);
    // Only the address is handed over, so the dataset must stay alive until runModal returns.
    dialogo->Q_Registro = &Q_Registro;
    dialogo->ppRelatorio = ppRelatorio;
    dialogo->NumeroTotalColunas = NumeroTotalColunas;
    ui::interaction().runModal(dialogo.get());
}

namespace {

// The office suite's spreadsheet, started with the file.
bool abreNoOffice(const QString& caminho)
{
    // Tried in this order until one starts; true means that a process was started, not that it
    // could read the file. The path is its own list element, so spaces in it need no quoting.
    for (const char* programa : {"soffice", "libreoffice", "localc"})
        if (QProcess::startDetached(QString::fromLatin1(programa), {QStringLiteral("--calc"), caminho}))
            return true;
    return false;
}

} // namespace

void AbrePlanilha(const QString& caminho)
{
    // Made absolute because a file URL needs a full path, and so that the started program does not
    // depend on the working directory. The system's default program comes first, then the office
    // suite, and the warning appears when neither starts.
    const QString absoluto = QFileInfo(caminho).absoluteFilePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(absoluto)))
        return;
    if (abreNoOffice(absoluto))
        return;
    ui::warning(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                               "Verifique se algum destes softwares estão instalado!"));
}
