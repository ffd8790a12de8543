/*
 * Shows an error to the operator in a frameless modal dialog, worded by the server where possible,
 * and keeps the technical text for copying to the clipboard. Both Translate overloads lead to one
 * path: the message is looked up through mensagemUsuario, placed in Memo1 and shown. Messages
 * carrying the accounting marker take another path, where the server stores the inconsistencies, a
 * separate screen lists them and they are cleared afterwards. The wording query and the accounting
 * statements run on the connection from db::dataBase(), so they depend on the state of that
 * session.
 */
#include "module/U_Erro.h"

#include "module/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <memory>

namespace {

// Marker searched for anywhere in the message text, with case respected; finding it sends the
// error to the accounting screen instead of this dialog.
const QString kCtbOnline = QStringLiteral("CTB_ONLINE");

// The server stores the inconsistencies of the failed accounting.
const QString kGravaInconsistencia =
    QStringLiteral("SELECT VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()");
// ... and clears them again, in one statement as the original block did.
const QString kZeraInconsistencia =
    QStringLiteral("DO $$ BEGIN PERFORM VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL_ZERA_INCONSISTENCIA();"
                   " DELETE FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO; END $$");

// The parameter's name is the digit 1, which is why setParam below is given "1".
const QString kMensagemErro =
    QStringLiteral("select vorta.pkg_erro_mensagem_erro(:1) mensagem from dual");

// Paints a vertical gradient with a border. The 2-pixel pen is centred on the rectangle's edge, so
// insetting by 1 keeps the whole line within the pixmap.
QPixmap fundo(const QSize& size)
{
    QPixmap pix(size);
    QPainter p(&pix);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0xD6, 0xE3, 0xF5));
    p.fillRect(pix.rect(), g);
    p.setPen(QPen(QColor(0x0A, 0x24, 0x6A), 2));
    p.drawRect(pix.rect().adjusted(1, 1, -1, -1));
    return pix;
}

// Closes the dialog with Enter, the way the "Fechar" menu entry does, and
// ignores Esc: only "&OK" ends the message.
class ErroKeys : public QObject {
public:
    ErroKeys(TF_Erro* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    // Returning true stops the event here. For Esc that keeps QDialog from its usual reject(),
    // while other keys pass through, so text in the memo can still be selected and copied from the
    // keyboard.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_dialog->SpeedButton1Click();
            return true;
        }
        return key == Qt::Key_Escape;
    }

private:
    // Also this filter's parent, so the dialog outlives it and the pointer needs no check.
    TF_Erro* m_dialog;
};

} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Fixed before the children are made, because the background below takes its geometry and
    // pixmap size from the dialog.
    setFixedSize(479, 208);

    // Created first, so it lies beneath the later children; the memo's transparent background lets
    // it show through.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setPixmap(fundo(size()));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(16, 20, 48, 48);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(80, 16, 383, 140);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: navy; background: transparent; }"));
    // Replaces the editor's standard menu with a signal, which opens PopupMenu1 at the clicked
    // point.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setAutoRaise(true);
    // Right edge at 383 + 80 = 463, in line with the memo's 80 + 383, which leaves a 16-pixel
    // margin in the width of 479.
    SpeedButton1->setGeometry(383, 166, 80, 28);
    SpeedButton1->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    PopupMenu1 = new QMenu(this);
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    auto* keys = new ErroKeys(this);
    installEventFilter(keys);
    // Key events go first to the widget with the focus, so a filter on the dialog alone would come
    // too late for keys the memo handles itself.
    Memo1->installEventFilter(keys);
}

void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

QString TF_Erro::textoInformacoesTecnicas() const
{
    const QStringList linhas{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                             QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    return linhas.join('\n') + '\n';
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QGuiApplication::clipboard()->setText(textoInformacoesTecnicas());
}

void TF_Erro::Translate(const std::exception& E)
{
    // An Abort ends quietly: no dialog opens, and the texts of the previous error stay as they
    // were.
    if (dynamic_cast<const db::Abort*>(&E))
        return;
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&E))
        Translate(dbError->message());
    else
        Translate(QString::fromUtf8(E.what()));
}

void TF_Erro::Translate(const QString& message)
{
    if (message.contains(kCtbOnline)) {
        mostraInconsistenciasContabeis();
        return;
    }
    // Kept before the wording is looked up, since Memo1 receives only the user's version and the
    // copy command needs both.
    sMensagemTecnica = message;
    Memo1->setPlainText(mensagemUsuario(message));
    ui::interaction().runModal(this);
}

QString TF_Erro::mensagemUsuario(const QString& tecnica)
{
    // When the server cannot word the error (connection lost, transaction
    // already failed, no wording) the user still gets the error itself.
    try {
        db::Query q(&db::dataBase());
        q.setSql(kMensagemErro);
        q.setParam(QStringLiteral("1"), tecnica);
        q.open();
        const QString mensagem = q.fieldByName(QStringLiteral("mensagem")).asString();
        // An empty or null wording also falls back to the technical text, so the dialog does not
        // open blank.
        return mensagem.isEmpty() ? tecnica : mensagem;
    } catch (const std::exception&) {
        return tecnica;
    }
}

void TF_Erro::mostraInconsistenciasContabeis()
{
    db::Connection& banco = db::dataBase();
    // Stands outside the try: if storing fails, the error leaves at once and neither the screen
    // nor the clearing below runs.
    banco.exec(kGravaInconsistencia);

    // Whatever happens from here on, the stored inconsistencies are cleared;
    // an error of the screen goes on afterwards.
    std::exception_ptr falha;
    try {
        auto tela = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
        // Closed and opened again so that the query reads the rows stored just above, even if
        // creating the screen had already opened it.
        tela->Q_Inconsistencia->close();
        tela->Q_Inconsistencia->open();
        if (!tela->Q_Inconsistencia->isEmpty())
            ui::interaction().runModal(tela.get());
    } catch (...) {
        // Held until the clearing has run, then rethrown with its original type.
        falha = std::current_exception();
    }
    banco.exec(kZeraInconsistencia);
    if (falha)
        std::rethrow_exception(falha);
}
