/*
 * Shows a message with an error sound and, in pH entry, also asks for a printer port, the cuts and
 * the halves to print. The caller prepares it before showing: p_DigitacaoPH turns the questions
 * on, ComboBox1 must be unhidden for the answers to be stored, and p_Porta points to the string
 * that receives the port. OK checks the ticks, writes the port and the selection under keys 1 to 3
 * through GravaClausulaIn, then closes. With p_DigitacaoPH off it only closes.
 */
#include "labels/U_MensagemEtiqueta.h"
#include "module/U_VORTA.h"
#include "platform/io/PrinterPort.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/SoundPlayer.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QCheckBox* caixa(ui::ScreenTranslation& siLang, const char* nome, const ui::Texts& texto, QWidget* pai)
{
    auto* c = new QCheckBox(texto.portuguese, pai);
    c->setObjectName(QLatin1String(nome));
    // Starts ticked, so an untouched dialog selects all cuts and both halves.
    c->setChecked(true);
    // Registered under the object name, which therefore has to be set first.
    siLang.add(c->objectName(), "text", texto);
    return c;
}
}

TF_MensagemEtiqueta::TF_MensagemEtiqueta(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemEtiqueta"));
    siLang.add({}, "windowTitle", {QStringLiteral("Mensagem"), QStringLiteral("Mensaje"), QStringLiteral("Message")});
    setFixedSize(685, 220);
    PlayerErro = new ui::SoundPlayer(QStringLiteral("C:\\Work\\Erro.wav"), this);

    auto* fora = new QVBoxLayout(this);
    fora->setContentsMargins(0, 0, 0, 0);
    pnlFundo = new QFrame(this);
    pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
    pnlFundo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlFundo->setLineWidth(4);
    fora->addWidget(pnlFundo);
    auto* corpo = new QVBoxLayout(pnlFundo);
    corpo->setContentsMargins(4, 4, 4, 4);

    Panel1 = new QLabel(QStringLiteral("Panel1"), pnlFundo);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(104);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, QColor(191, 0, 0));
    Panel1->setPalette(pal);
    QFont grande(QStringLiteral("Microsoft Sans Serif"));
    grande.setBold(true);
    grande.setPixelSize(27);
    Panel1->setFont(grande);
    corpo->addWidget(Panel1);

    // A child of the message label but in no layout, so showEvent places and sizes it by hand.
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Text and data are the same here, while a network printer shows its name and carries its
    // destination as data.
    for (const char* nome : {"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3"})
        ComboBox1->addItem(QLatin1String(nome), QLatin1String(nome));
    // MatchFixedString ignores case, so a printer called lpt1 is left out, as is a second printer
    // with a name already listed.
    for (const io::NetworkPrinter& rede : io::networkPrinters()) {
        // A name already offered as a station name would be two items of one text.
        if (ComboBox1->findText(rede.name, Qt::MatchFixedString) >= 0) continue;
        ComboBox1->addItem(rede.name, rede.destination);
        ComboBox1->setItemData(ComboBox1->count() - 1, rede.destination, Qt::ToolTipRole);
    }
    QFont fonteCombo = ComboBox1->font();
    fonteCombo.setPixelSize(27);
    ComboBox1->setFont(fonteCombo);
    // The box stays inside the panel; its list is as wide as the longest name.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Hidden until a caller shows it. SpeedButton1Click reads this state as the sign that a port
    // was asked for.
    ComboBox1->hide();

    pnlParametros = new QFrame(pnlFundo);
    pnlParametros->setObjectName(QStringLiteral("pnlParametros"));
    pnlParametros->setFixedHeight(40);
    auto* parametros = new QHBoxLayout(pnlParametros);
    auto rotulo = [&](const char* nome, const ui::Texts& texto) {
        auto* l = new QLabel(texto.portuguese, pnlParametros);
        l->setObjectName(QLatin1String(nome));
        siLang.add(l->objectName(), "text", texto);
        return l;
    };
    parametros->addWidget(rotulo("lblPeca", {QStringLiteral("Peça:"), QStringLiteral("Pieza:"), QStringLiteral("Cut:")}));
    chkTraserio = caixa(siLang, "chkTraserio",
                        {QStringLiteral("Traseiro"), QStringLiteral("Trasero"), QStringLiteral("Hindquarter")},
                        pnlParametros);
    chkPontaAgulha = caixa(siLang, "chkPontaAgulha",
                           {QStringLiteral("Ponta De Agulha"), QStringLiteral("Costillar"), QStringLiteral("Plate")},
                           pnlParametros);
    chkDianteiro = caixa(siLang, "chkDianteiro",
                         {QStringLiteral("Dianteiro"), QStringLiteral("Delantero"), QStringLiteral("Forequarter")},
                         pnlParametros);
    parametros->addWidget(chkTraserio);
    parametros->addWidget(chkPontaAgulha);
    parametros->addWidget(chkDianteiro);
    parametros->addSpacing(24);
    parametros->addWidget(rotulo("lblBanda", {QStringLiteral("Banda:"), QStringLiteral("Banda:"), QStringLiteral("Half:")}));
    // The halves are letters in every language.
    chkBandaA = caixa(siLang, "chkBandaA", {QStringLiteral("A")}, pnlParametros);
    chkBandaB = caixa(siLang, "chkBandaB", {QStringLiteral("B")}, pnlParametros);
    parametros->addWidget(chkBandaA);
    parametros->addWidget(chkBandaB);
    parametros->addStretch();
    corpo->addWidget(pnlParametros);

    pnlBottom = new QFrame(pnlFundo);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* rodape = new QHBoxLayout(pnlBottom);
    rodape->addStretch();
    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), pnlBottom);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    siLang.add(SpeedButton1->objectName(), "text", {QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK")});
    QFont fonteOk(QStringLiteral("Times New Roman"));
    fonteOk.setPixelSize(19);
    SpeedButton1->setFont(fonteOk);
    // Enter presses OK, the dialog's only button.
    SpeedButton1->setDefault(true);
    rodape->addWidget(SpeedButton1);
    rodape->addStretch();
    corpo->addWidget(pnlBottom);

    connect(SpeedButton1, &QPushButton::clicked, this, &TF_MensagemEtiqueta::SpeedButton1Click);
}

void TF_MensagemEtiqueta::TocaSomErroEtiqueta() { PlayerErro->play(); }

void TF_MensagemEtiqueta::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TocaSomErroEtiqueta();
    // Each showing goes back to the first item, PRN, so a port selected before the dialog opens
    // does not last. The check boxes are not reset and keep their last ticks.
    ComboBox1->setCurrentIndex(0);
    ComboBox1->move(485, 35);
    // The limit is the room right of x = 485 less a 4 pixel margin: in a panel 669 wide, 669 - 485
    // - 4 = 180.
    const int largura = std::min(ComboBox1->sizeHint().width(), Panel1->width() - 485 - 4);
    // The minimum size hint is applied last, so it wins when it is wider than that limit.
    ComboBox1->resize(std::max(largura, ComboBox1->minimumSizeHint().width()), ComboBox1->sizeHint().height());
    ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0) + 24);
    // Read at each showing, so p_DigitacaoPH has to be set before the dialog opens.
    pnlParametros->setVisible(p_DigitacaoPH);
}

QString TF_MensagemEtiqueta::PortaEscolhida() const
{
    // Items a caller adds without data are their own destination.
    const QVariant destino = ComboBox1->currentData();
    return destino.isValid() ? destino.toString() : ComboBox1->currentText();
}

bool TF_MensagemEtiqueta::ValidaPecaBanda()
{
    // Holds the first thing missing. Cuts are tested before halves, so with nothing ticked only
    // the message about cuts appears.
    QString falta;
    if (!chkTraserio->isChecked() && !chkPontaAgulha->isChecked() && !chkDianteiro->isChecked())
        falta = QStringLiteral("É necessário informar uma das peças para realizar a impressão!");
    else if (!chkBandaA->isChecked() && !chkBandaB->isChecked())
        falta = QStringLiteral("É necessário informar uma das bandas para realizar a impressão!");
    if (falta.isEmpty()) return true;
    ui::interaction().message(ui::MessageKind::Information, QStringLiteral("..::Informação::.."), falta);
    return false;
}

void TF_MensagemEtiqueta::SpeedButton1Click()
{
    // Leaving before done() keeps the dialog open, so the user can correct the ticks. The check
    // applies even while ComboBox1 is hidden.
    if (p_DigitacaoPH && !ValidaPecaBanda()) return;
    setResult(QDialog::Accepted);
    // A return inside this block leaves only the lambda, so the dialog still closes through the
    // done() below.
    ui::runGuarded([this] {
        if (ComboBox1->isHidden() || !p_DigitacaoPH) return;
        // Without a target the chosen port is dropped, but the cuts and halves are still written.
        if (p_Porta) *p_Porta = PortaEscolhida();
        // All three keys are cleared before any is written, so ticks from an earlier answer do not
        // mix with these.
        for (int chave : {1, 2, 3}) ApagaClausulaIn(chave);
        // Key 1 takes the cuts as numbers, one entry per ticked box: hindquarter 1, plate 2,
        // forequarter 3.
        if (chkTraserio->isChecked()) GravaClausulaIn(1, 1);
        if (chkPontaAgulha->isChecked()) GravaClausulaIn(1, 2);
        if (chkDianteiro->isChecked()) GravaClausulaIn(1, 3);
        // A half is written twice, as a letter under key 2 and as a number under key 3, and the
        // two must stay in step. Hindquarter with only B ticked gives 1 under key 1, B under key 2
        // and 2 under key 3.
        if (chkBandaA->isChecked()) {
            GravaClausulaIn(2, QStringLiteral("A"));
            GravaClausulaIn(3, 1);
        }
        if (chkBandaB->isChecked()) {
            GravaClausulaIn(2, QStringLiteral("B"));
            GravaClausulaIn(3, 2);
        }
    });
    done(QDialog::Accepted);
}
