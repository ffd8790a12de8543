/*
 * Lets the user choose a format and a path and exports a report or its rows there. The window does
 * no exporting itself: B_SalvarClick checks the path and hands over to an inner TF_Print_Form5.
 * ppRelatorio feeds the PDF and Q_Registro the spreadsheet, so the one needed must be set before
 * saving.
 */
#include "framework/U_RelatorioExportar.h"

#include "framework/C_Print_Form5.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent)
    : TF_Consult_Form5(parent)
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));
    resize(489, 168);
    // These inherited commands have no use in an export window.
    for (QToolButton* b : {B_Localiza, b_detalhe, b_imprime, b_grafico})
        setCommandVisible(b, false);
    B_Salvar = addToolButton(QStringLiteral("B_Salvar"), QStringLiteral("&Salvar"), QStringLiteral("Salvar"));
    connect(B_Salvar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_SalvarClick(); }); });

    auto* form = new QFormLayout;
    Formato = new QComboBox(ClientArea);
    Formato->setObjectName(QStringLiteral("Formato"));
    Formato->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    form->addRow(QStringLiteral("Formato"), Formato);
    auto* linha = new QHBoxLayout;
    caminho = new QLineEdit(ClientArea);
    caminho->setObjectName(QStringLiteral("caminho"));
    B_Procurar = new QToolButton(ClientArea);
    B_Procurar->setObjectName(QStringLiteral("B_Procurar"));
    B_Procurar->setText(QStringLiteral("..."));
    linha->addWidget(caminho);
    linha->addWidget(B_Procurar);
    form->addRow(QStringLiteral("Caminho"), linha);
    ClientLayout->addLayout(form);
    connect(B_Procurar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_ProcurarClick(); }); });

    // Created for its export methods and not shown here; as a child of this window it is destroyed
    // with it.
    m_exportacao = new TF_Print_Form5(this);
    FormCreate();
}

TF_RelatorioExportar::~TF_RelatorioExportar() = default;

void TF_RelatorioExportar::showEvent(QShowEvent* event)
{
    TF_Consult_Form5::showEvent(event);
    // Each showing starts again at Excel, while the path typed earlier is left in place.
    Formato->setCurrentIndex(0);
}

void TF_RelatorioExportar::B_ProcurarClick()
{
    QFileDialog dialogo(this, QStringLiteral("Salvar"));
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setDefaultSuffix(QStringLiteral("xlsx"));
    // Cancelling keeps the path already in the box.
    if (ui::interaction().runModal(&dialogo) == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        caminho->setText(dialogo.selectedFiles().first());
}

void TF_RelatorioExportar::B_SalvarClick()
{
    // Taking the focus away lets the field being edited finish its focus-out handling before the
    // values are read.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    if (caminho->text().isEmpty()) {
        ui::information(QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"));
        caminho->setFocus();
        return;
    }
    // The choice is made by the item's text, so this must match the label added in the
    // constructor; anything else is treated as Excel.
    if (Formato->currentText() == QStringLiteral("PDF"))
        m_exportacao->exportar_pdf(ppRelatorio, caminho->text() + QStringLiteral(".pdf"));
    else if (Q_Registro)
        m_exportacao->exportar_excel2(*Q_Registro, caminho->text());
}
