#include "framework/U_VerificaSenha.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <libpq-fe.h>

namespace {

// Turns every letter typed (or set) into one case.
class Caixa : public QValidator {
public:
    Caixa(bool maiuscula, QObject* parent) : QValidator(parent), m_maiuscula(maiuscula) {}
    State validate(QString& texto, int&) const override
    {
        texto = m_maiuscula ? texto.toUpper() : texto.toLower();
        return Acceptable;
    }

private:
    bool m_maiuscula;
};

bool ehEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// A session on the main connection's server with only the typed user and
// password. Both travel as their own keywords, after the server's connection
// string, so nothing in it can replace them. Empty ones are refused: libpq
// would fill them from the environment or a password file, and the check
// would prove nothing; so is a server that let us in without asking for the
// password. The attempt runs asynchronously: the window keeps painting under
// the wait cursor until the session is open, refused or the time is up.
PGconn* abreSessaoVerificacao(const QString& servidor, const QString& usuario, const QString& senha, int segundos)
{
    if (usuario.isEmpty() || senha.isEmpty()) return nullptr;
    const QByteArray servidorUtf8 = servidor.toUtf8();
    const QByteArray usuarioUtf8 = usuario.toUtf8();
    QByteArray senhaUtf8 = senha.toUtf8();
    const char* chaves[] = {"dbname", "user", "password", nullptr};
    const char* valores[] = {servidorUtf8.constData(), usuarioUtf8.constData(), senhaUtf8.constData(), nullptr};
    PGconn* c = PQconnectStartParams(chaves, valores, 1);
    senhaUtf8.fill('\0');
    if (!c) return nullptr;

    ui::WaitCursor espera;
    const QDeadlineTimer prazo{std::chrono::seconds(segundos)};
    PostgresPollingStatusType estado = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (estado == PGRES_POLLING_READING || estado == PGRES_POLLING_WRITING) {
        if (prazo.hasExpired()) {
            estado = PGRES_POLLING_FAILED;
            break;
        }
        // The socket may change between steps (another address of the server).
        QSocketNotifier pronto(qintptr(PQsocket(c)),
                               estado == PGRES_POLLING_READING ? QSocketNotifier::Read : QSocketNotifier::Write);
        QEventLoop espera;
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&pronto, &QSocketNotifier::activated, &espera, &QEventLoop::quit);
        QObject::connect(&limite, &QTimer::timeout, &espera, &QEventLoop::quit);
        limite.start(std::chrono::milliseconds(qMax<qint64>(0, prazo.remainingTime())));
        espera.exec();
        if (!limite.isActive()) continue;   // time is up: checked at the top
        estado = PQconnectPoll(c);
    }
    if (estado != PGRES_POLLING_OK || PQstatus(c) != CONNECTION_OK || !PQconnectionUsedPassword(c)) {
        PQfinish(c);
        return nullptr;
    }
    return c;
}

} // namespace

void TF_VerificaSenha::FechaSessao::operator()(PGconn* c) const { PQfinish(c); }

TF_VerificaSenha::TF_VerificaSenha(QWidget* parent) : TFilter5(parent)
{
    setObjectName(QStringLiteral("F_VerificaSenha"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto* grade = new QGridLayout;
    grade->setContentsMargins(12, 12, 12, 12);
    Image1 = new QLabel(ClientArea);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-password"),
                                       style()->standardIcon(QStyle::SP_MessageBoxQuestion))
                          .pixmap(32, 32));
    Label1 = new QLabel(QStringLiteral("Digite o nome do usuário e a senha"), ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Usuário"), ClientArea);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("Senha"), ClientArea);
    Label3->setObjectName(QStringLiteral("Label3"));
    Usuario = new QLineEdit(ClientArea);
    Usuario->setObjectName(QStringLiteral("Usuario"));
    Usuario->setValidator(new Caixa(true, Usuario));
    Senha = new QLineEdit(ClientArea);
    Senha->setObjectName(QStringLiteral("Senha"));
    Senha->setValidator(new Caixa(false, Senha));
    Senha->setEchoMode(QLineEdit::Password);
    Senha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));   // shown as "*"
    Senha->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    grade->addWidget(Image1, 0, 0);
    grade->addWidget(Label1, 0, 1);
    grade->addWidget(Label2, 1, 0);
    grade->addWidget(Usuario, 1, 1);
    grade->addWidget(Label3, 2, 0);
    grade->addWidget(Senha, 2, 1);
    ClientLayout->addLayout(grade);

    setTabOrder(Usuario, Senha);
    setTabOrder(Senha, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton1);
    Usuario->installEventFilter(this);
    Senha->installEventFilter(this);
    resize(320, 170);
}

TF_VerificaSenha::~TF_VerificaSenha() = default;

void TF_VerificaSenha::showEvent(QShowEvent* event)
{
    TFilter5::showEvent(event);
    ui::runGuarded([this] { FormShow(); });
}

void TF_VerificaSenha::FormShow()
{
    Usuario->setText(UsuarioBanco());
    Conectou = false;
    if (Senha->isEnabled()) Senha->setFocus();
}

void TF_VerificaSenha::SpeedButton2Click()
{
    // Keys and clicks that arrive while an attempt runs wait for its outcome.
    if (m_conectando) return;
    tentaConectar();
    Conectou = m_login != nullptr;
    if (Conectou) {
        TFilter5::SpeedButton2Click();
        return;
    }
    ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"),
                              QStringLiteral("Senha e usuário não combinam !"), QMessageBox::Ok, QMessageBox::Ok, this);
    Senha->setFocus();
}

void TF_VerificaSenha::tentaConectar()
{
    m_conectando = true;
    ClientArea->setEnabled(false);
    ToolBar1->setEnabled(false);
    struct Libera {
        TF_VerificaSenha* d;
        ~Libera()
        {
            d->ClientArea->setEnabled(true);
            d->ToolBar1->setEnabled(true);
            d->m_conectando = false;
        }
    } libera{this};
    m_login.reset();
    try {
        // Brings the main connection to hand; it is only read from, never changed.
        db::Query Query1(&db::dataBase());
        Query1.setSql(QStringLiteral("SELECT /*PRG #4760*/ * FROM DUAL"));
        Query1.open();
        db::Connection& principal = db::dataBase();
        QString servidor = principal.param(QStringLiteral("SERVER NAME"));
        if (servidor.trimmed().isEmpty()) servidor = principal.conninfoWithoutSecrets();
        m_login.reset(abreSessaoVerificacao(servidor, Usuario->text(), Senha->text(), TempoLimiteConexao));
    } catch (const std::exception&) {
        // Only the outcome counts.
    }
}

void TF_VerificaSenha::reject()
{
    // Closing waits for the attempt under way.
    if (!m_conectando) TFilter5::reject();
}

bool TF_VerificaSenha::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        const bool esc = tecla->key() == Qt::Key_Escape;
        if (watched == Usuario && ehEnter(tecla)) {
            Senha->setFocus();
            return true;
        }
        if ((watched == Usuario && esc) || (watched == Senha && (esc || ehEnter(tecla)))) {
            ui::runGuarded([this] { SpeedButton2Click(); });
            return true;
        }
    }
    return TFilter5::eventFilter(watched, event);
}
