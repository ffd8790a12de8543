/*
 * Lets the operator pick a scale from the rows of the detail screen's Q_Parametro_Balanca. Showing
 * the dialog fills the list, a pick moves that query's cursor and sets balanca at once, and done
 * has the detail screen save it. The dialog keeps no copy of the choice.
 */
#include "ph/U_DigitacaoPHDetalheBalanca.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/ui/ErrorHandler.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

TF_DigitacaoPHDetalheBalanca::TF_DigitacaoPHDetalheBalanca(TF_DigitacaoPHDetalhe* detalhe)
    : TF_Single_Form5(detalhe), m_detalhe(detalhe)
{
    setObjectName(QStringLiteral("F_DigitacaoPHDetalheBalanca"));
    grbBalanca = new QGroupBox(ClientArea);
    grbBalanca->setObjectName(QStringLiteral("grbBalanca"));
    siLang.add({}, "windowTitle",
               {QStringLiteral("Configuração Balança"), QStringLiteral("Configuración de Balanza"),
                QStringLiteral("Scale Setup")});
    siLang.add(grbBalanca->objectName(), "title",
               {QStringLiteral("Balança"), QStringLiteral("Balanza"), QStringLiteral("Scale")});
    auto* l = new QVBoxLayout(grbBalanca);
    cmbBalancas = new QComboBox(grbBalanca);
    cmbBalancas->setObjectName(QStringLiteral("cmbBalancas"));
    l->addWidget(cmbBalancas);
    ClientLayout->addWidget(grbBalanca);
    // activated fires on a pick by the user and not on clear, addItem or setCurrentIndex, so
    // filling the list in FormShow cannot overwrite balanca.
    connect(cmbBalancas, &QComboBox::activated, this,
            [this](int indice) { ui::runGuarded([&] { cmbBalancasCloseUp(indice); }); });
    FormCreate();
}

void TF_DigitacaoPHDetalheBalanca::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    ui::runGuarded([this] { FormShow(); });
}

void TF_DigitacaoPHDetalheBalanca::FormShow()
{
    db::Query& q = *m_detalhe->Q_Parametro_Balanca;
    // Cleared before the active test, so showing again adds no duplicates and a closed query
    // leaves the list empty.
    cmbBalancas->clear();
    if (!q.active()) return;
    for (q.first(); !q.eof(); q.next())
        cmbBalancas->addItem(q.fieldByName(QStringLiteral("NOME_MODELO_BALANCA")).asString(),
                             q.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    // A stored key that is not among the scales puts the cursor on the first row, but findData
    // then gives -1 and the list shows no choice; balanca keeps its value until a pick.
    if (!q.locate(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), QVariant(m_detalhe->balanca.toLongLong()))) q.first();
    cmbBalancas->setCurrentIndex(cmbBalancas->findData(m_detalhe->balanca.toLongLong()));
}

void TF_DigitacaoPHDetalheBalanca::cmbBalancasCloseUp(int indice)
{
    if (indice < 0) return;
    const qlonglong chave = cmbBalancas->itemData(indice).toLongLong();
    m_detalhe->Q_Parametro_Balanca->locate(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), QVariant(chave));
    m_detalhe->balanca = QString::number(chave);
}

void TF_DigitacaoPHDetalheBalanca::FormClose()
{
    m_detalhe->GravaEscolhaBalanca();
}

void TF_DigitacaoPHDetalheBalanca::done(int resultado)
{
    // Runs for any result code, so leaving by cancel saves the pick too.
    ui::runGuarded([this] { FormClose(); });
    TF_Single_Form5::done(resultado);
}
