/*
 * Shows a message without a window frame, plays an error sound as it appears and records which
 * answer closed it. The constructor builds the widgets and wires the buttons and Esc to three
 * click slots. Each slot first clears the pallet reader's input where that applies, then stores
 * its number in resultado and ends the dialog with done(). Yes and OK both end as Accepted, so a
 * caller that must tell them apart reads resultado, not the dialog's return code.
 */
#include "labels/U_ImpressaoEtiquetasMensagem.h"
#include "platform/io/ComPort.h"
#include "platform/ui/SoundPlayer.h"
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TF_ImpressaoEtiquetasMensagem::TF_ImpressaoEtiquetasMensagem(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasMensagem"));
    setFixedSize(896, 130);
    PlayerErro = new ui::SoundPlayer(QStringLiteral("C:\\Work\\Erro.wav"), this);

    auto* fora = new QVBoxLayout(this);
    fora->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QLabel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(4);
    Panel1->setAlignment(Qt::AlignCenter);
    // The Window colour set below is painted only with auto-fill on.
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, QColor(191, 0, 0));
    Panel1->setPalette(pal);
    QFont fonte(QStringLiteral("Times New Roman"));
    fonte.setBold(true);
    fonte.setPixelSize(21);
    Panel1->setFont(fonte);
    fora->addWidget(Panel1);

    auto* dentro = new QVBoxLayout(Panel1);
    dentro->setContentsMargins(10, 10, 10, 10);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    QFont fonteLabel = fonte;
    fonteLabel.setPixelSize(24);
    Label1->setFont(fonteLabel);
    Label1->setPalette(pal);
    dentro->addWidget(Label1);
    dentro->addStretch();

    auto* botoes = new QHBoxLayout;
    // The stretches on both sides keep the row centred, and a hidden button takes up no room in
    // it.
    botoes->addStretch();
    SpeedButton2 = new QPushButton(QStringLiteral("&Sim"), Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton3 = new QPushButton(QStringLiteral("&Não"), Panel1);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    for (QPushButton* b : {SpeedButton2, SpeedButton1, SpeedButton3}) {
        // QDialog makes its push buttons auto-default, and Enter could then press one and answer
        // the message unread.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    botoes->addStretch();
    dentro->addLayout(botoes);

    No2 = new QAction(QStringLiteral("&Não"), this);
    No2->setObjectName(QStringLiteral("No2"));
    No2->setShortcut(Qt::Key_Escape);
    // A shortcut works only once its action is attached to a widget.
    addAction(No2);

    const ui::Texts nao{QStringLiteral("&Não"), QStringLiteral("&No"), QStringLiteral("&No")};
    // Captions are filed under object names, so the names must already be set here.
    siLang.add(SpeedButton2->objectName(), "text", {QStringLiteral("&Sim"), QStringLiteral("&Sí"), QStringLiteral("&Yes")});
    siLang.add(SpeedButton1->objectName(), "text", {QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK")});
    siLang.add(SpeedButton3->objectName(), "text", nao);
    siLang.add(No2->objectName(), "text", nao);

    connect(SpeedButton2, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton3Click);
    connect(No2, &QAction::triggered, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton3Click);
}

void TF_ImpressaoEtiquetasMensagem::SomErro() { PlayerErro->play(); }

void TF_ImpressaoEtiquetasMensagem::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at every showing, so a dialog object that is reused sounds again.
    SomErro();
}

void TF_ImpressaoEtiquetasMensagem::keyPressEvent(QKeyEvent* event)
{
    // Esc answers "&Não" (through No2), not the dialog's own reject.
    if (event->key() == Qt::Key_Escape) {
        // Going through the action gives the shortcut and a plain key event the same path, ending
        // in SpeedButton3Click.
        No2->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_ImpressaoEtiquetasMensagem::setLeitorMontagemPallet(io::ComPort* leitor) { m_leitorMontagemPallet = leitor; }

io::ComPort* TF_ImpressaoEtiquetasMensagem::leitorMontagemPallet() const { return m_leitorMontagemPallet; }

void TF_ImpressaoEtiquetasMensagem::LimpaLeitorMontagemPallet()
{
    // m_leitorMontagemPallet is a QPointer and turns null when the reader is destroyed, so this
    // test also covers a reader that went away first.
    if (montagem_pallet && m_leitorMontagemPallet) m_leitorMontagemPallet->clearInput();
}

void TF_ImpressaoEtiquetasMensagem::SpeedButton2Click()
{
    // The input is cleared before done(), because the caller may resume reading as soon as the
    // dialog ends.
    LimpaLeitorMontagemPallet();
    resultado = 6;
    // focusWidget() is null when no child holds the focus.
    if (QWidget* f = focusWidget()) f->clearFocus();
    done(QDialog::Accepted);
}

void TF_ImpressaoEtiquetasMensagem::SpeedButton1Click()
{
    LimpaLeitorMontagemPallet();
    resultado = 1;
    done(QDialog::Accepted);
}

void TF_ImpressaoEtiquetasMensagem::SpeedButton3Click()
{
    LimpaLeitorMontagemPallet();
    resultado = 7;
    if (QWidget* f = focusWidget()) f->clearFocus();
    // The only answer that ends as Rejected; Esc arrives here too.
    done(QDialog::Rejected);
}
