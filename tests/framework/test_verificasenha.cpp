/*
 * Drives the password dialog against a real database and checks that only a proven user and
 * password yield a second session. Each test stores a handler with the scripted interaction, and
 * runModal runs it in place of a person: it fills the boxes, triggers the verification or the
 * cancel, and returns the dialog's own result. The outcome is then read from Conectou, from
 * Database_Login() and from the number of failure messages shown. After each test the fixture
 * checks that the main connection is still the same session with the same user.
 */
#include "framework/U_VerificaSenha.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// falhas() compares whole texts with this one, so the blank before the exclamation mark counts
// too.
const QString kMensagemFalha = QStringLiteral("Senha e usuário não combinam !");

// Login roles are cluster-wide: every name carries the test process id.
QString papel(const char* nome) { return QStringLiteral("%1_%2").arg(QLatin1String(nome)).arg(getpid()); }

// Returns the first column of the first row. A failed query, an empty result and an SQL NULL all
// come back as an empty string, so callers compare with a non-empty value they expect.
QString consulta(PGconn* sessao, const char* sql)
{
    PGresult* r = PQexec(sessao, sql);
    const QString valor = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return valor;
}

class VerificaSenha : public ::testing::Test {
protected:
    void SetUp() override
    {
        usuario = papel("TSENHA");
        // The password is in lower case because the dialog turns what is typed into lower case. A
        // role password with capitals could not be matched from the keyboard.
        modulo.banco().createLoginRole(usuario, QStringLiteral("segredo1"));
        // The server process id identifies the session: if the main connection were reopened,
        // TearDown would find another number.
        pidPrincipal = PQbackendPID(modulo.sessao());
    }
    void TearDown() override
    {
        // The main connection is never touched: same session, same user.
        EXPECT_EQ(PQstatus(modulo.sessao()), CONNECTION_OK);
        EXPECT_EQ(PQbackendPID(modulo.sessao()), pidPrincipal);
        EXPECT_EQ(consulta(modulo.sessao(), "SELECT current_user"), QString::fromLocal8Bit(qgetenv("PGUSER")));
        // The password is never shown.
        for (const QString& texto : script.texts()) EXPECT_FALSE(texto.contains(QStringLiteral("segredo")));
    }
    // Types a user and a password as a person would.
    void digita(TF_VerificaSenha& d, const QString& nome, const QString& senha)
    {
        d.Usuario->clear();
        QTest::keyClicks(d.Usuario, nome);
        d.Senha->clear();
        QTest::keyClicks(d.Senha, senha);
    }
    // Counts over the whole life of the script, so a test that runs several dialogs has to compare
    // with the count taken before each one.
    int falhas() const { return int(script.texts().count(kMensagemFalha)); }

    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    QString usuario;
    int pidPrincipal = 0;
};

TEST_F(VerificaSenha, RightPasswordOpensASecondSessionAsThatUser)
{
    TF_VerificaSenha dialogo;
    QString usuarioInicial;
    bool focoNaSenha = false;
    // The handler is only stored here and runs inside runModal, so what it captures by reference
    // must still exist then. Focus and initial text are noted before typing changes them.
    script.onModal([&](QDialog* d) {
        usuarioInicial = dialogo.Usuario->text();
        focoNaSenha = d->focusWidget() == dialogo.Senha;
        // Typed in mixed case: the user goes upper case, the password lower case.
        digita(dialogo, usuario.toLower(), QStringLiteral("SeGrEdO1"));
        EXPECT_EQ(dialogo.Usuario->text(), usuario);
        EXPECT_EQ(dialogo.Senha->text(), QStringLiteral("segredo1"));
        EXPECT_EQ(dialogo.Senha->echoMode(), QLineEdit::Password);
        ui::saveScreenshot(d, QStringLiteral("verificasenha"));
        QTest::keyClick(dialogo.Senha, Qt::Key_Return);
        return d->result();
    });

    EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Accepted);
    EXPECT_TRUE(dialogo.Conectou);
    EXPECT_EQ(usuarioInicial, QString::fromLocal8Bit(qgetenv("PGUSER")).toUpper())
        << "the box starts with the main connection's user";
    EXPECT_TRUE(focoNaSenha);
    EXPECT_EQ(falhas(), 0);
    // Must stop the test on null: PQbackendPID gives 0 for a null connection, which differs from
    // pidPrincipal and would let the next check pass.
    ASSERT_NE(dialogo.Database_Login(), nullptr);
    EXPECT_NE(PQbackendPID(dialogo.Database_Login()), pidPrincipal) << "a session of its own";
    EXPECT_EQ(consulta(dialogo.Database_Login(), "SELECT session_user"), usuario);
    EXPECT_EQ(consulta(dialogo.Database_Login(), "SELECT current_database()"), modulo.banco().name());
}

// Without SERVER NAME the live main session's parameters (never its password) name the server.
TEST_F(VerificaSenha, WithoutServerNameTheMainSessionsServerIsUsed)
{
    // Kept so that the connection gets its SERVER NAME back at the end. With the list emptied, the
    // dialog can only learn the server from the live session.
    const QStringList parametros = modulo.conexao().params();
    modulo.conexao().setParams({});
    TF_VerificaSenha dialogo;
    script.onModal([&](QDialog* d) {
        digita(dialogo, usuario, QStringLiteral("segredo1"));
        dialogo.SpeedButton2Click();
        return d->result();
    });
    EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Accepted);
    EXPECT_TRUE(dialogo.Conectou);
    // The database name shows that the right server and database were derived, and session_user
    // that the login is the typed one, not the main session's.
    EXPECT_EQ(consulta(dialogo.Database_Login(), "SELECT current_database()"), modulo.banco().name());
    EXPECT_EQ(consulta(dialogo.Database_Login(), "SELECT session_user"), usuario);
    modulo.conexao().setParams(parametros);
}

TEST_F(VerificaSenha, WrongPasswordKeepsTheDialogOpenAndASecondTrySucceeds)
{
    TF_VerificaSenha dialogo;
    bool abertoAposFalha = false, focoNaSenhaAposFalha = false;
    script.onModal([&](QDialog* d) {
        digita(dialogo, usuario, QStringLiteral("errada"));
        dialogo.SpeedButton2Click();
        // Noted between the two tries, because by the time runModal returns the second try has
        // already changed all of it.
        abertoAposFalha = d->isVisible() && !dialogo.Conectou && dialogo.Database_Login() == nullptr;
        focoNaSenhaAposFalha = d->focusWidget() == dialogo.Senha;
        digita(dialogo, usuario, QStringLiteral("segredo1"));
        dialogo.SpeedButton2Click();
        return d->result();
    });

    EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Accepted);
    EXPECT_TRUE(abertoAposFalha);
    EXPECT_TRUE(focoNaSenhaAposFalha);
    EXPECT_TRUE(dialogo.Conectou);
    // One message for two tries: the successful one adds none.
    EXPECT_EQ(falhas(), 1);
    ASSERT_FALSE(script.records().isEmpty());
    const auto& erro = script.records()[1];   // [0] is the modal show itself
    EXPECT_EQ(erro.kind, ui::MessageKind::Error);
    EXPECT_EQ(erro.text, kMensagemFalha);
}

// Esc in either box tries the verification; it does not cancel.
TEST_F(VerificaSenha, EscInTheBoxesTriesTheVerification)
{
    TF_VerificaSenha dialogo;
    bool abertoAposEscNoUsuario = false;
    script.onModal([&](QDialog* d) {
        // No role has this name, so a verification must fail and leave the window open. Had Esc
        // cancelled as it does by default in a QDialog, the window would be hidden and no failure
        // counted.
        digita(dialogo, QStringLiteral("ninguem_") + usuario, QStringLiteral("segredo1"));
        QTest::keyClick(dialogo.Usuario, Qt::Key_Escape);
        abertoAposEscNoUsuario = d->isVisible();
        digita(dialogo, usuario, QStringLiteral("segredo1"));
        // Enter here must only move the focus. The credentials are already right, so a
        // verification started by this key would have closed the window before the next checks.
        QTest::keyClick(dialogo.Usuario, Qt::Key_Return);
        EXPECT_EQ(d->focusWidget(), dialogo.Senha) << "Enter in the user box goes to the password";
        EXPECT_TRUE(d->isVisible());
        QTest::keyClick(dialogo.Senha, Qt::Key_Escape);
        return d->result();
    });

    EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Accepted);
    EXPECT_TRUE(abertoAposEscNoUsuario);
    EXPECT_EQ(falhas(), 1);
    EXPECT_TRUE(dialogo.Conectou);
}

TEST_F(VerificaSenha, CancelOrClosingLeavesNothingVerified)
{
    {
        TF_VerificaSenha dialogo;
        script.onModal([&](QDialog* d) {
            // The credentials are right on purpose: the missing session can then only come from
            // the cancel, not from a refused login.
            digita(dialogo, usuario, QStringLiteral("segredo1"));
            dialogo.SpeedButton1Click();
            return d->result();
        });
        EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Rejected);
        EXPECT_FALSE(dialogo.Conectou);
        EXPECT_EQ(dialogo.Database_Login(), nullptr);
    }
    {
        TF_VerificaSenha dialogo;
        script.onModal([&](QDialog* d) {
            digita(dialogo, usuario, QStringLiteral("segredo1"));
            d->close();   // the window's system menu
            return d->result();
        });
        EXPECT_EQ(ui::interaction().runModal(&dialogo), QDialog::Rejected);
        EXPECT_FALSE(dialogo.Conectou);
    }
    // Leaving the dialog is not a failed login, so neither way out may show the message.
    EXPECT_EQ(falhas(), 0);
}

// Every way of not proving the user gives the same message and no session.
TEST_F(VerificaSenha, UnprovenLoginsAllFailTheSameWay)
{
    // One login that must fail. senhaNoAmbiente, when given, is put into PGPASSWORD for that case,
    // so a password libpq could pick up by itself is really there.
    struct Caso {
        const char* nome;
        QString usuario;
        QString senha;
        QString servidor;   // empty: the main connection's
        QByteArray senhaNoAmbiente = {};
    };
    // In the server string case the password belongs to the user named in the string, not to
    // NINGUEM. If the string's user won over the typed one, the login would succeed and the case
    // would fail.
    const QVector<Caso> casos{
        {"wrong password", usuario, QStringLiteral("segredo2"), {}},
        {"unknown user", papel("TSENHA_NINGUEM"), QStringLiteral("segredo1"), {}},
        // libpq fills an empty password from PGPASSWORD or the password file, and an
        // empty user from PGUSER (here the cluster's superuser, whose password is in
        // the file): the check would prove nothing.
        {"empty password", usuario, QString(), {}, "segredo1"},
        {"empty user and password", QString(), QString(), {}},
        // The server's connection string cannot bring its own user.
        {"user in server string", QStringLiteral("NINGUEM"), QStringLiteral("segredo1"),
         modulo.banco().conninfo() + QStringLiteral(" user=") + usuario},
        {"unreachable server", usuario, QStringLiteral("segredo1"),
         QStringLiteral("host=127.0.0.1 port=1 dbname=") + modulo.banco().name()},
    };
    const QStringList parametrosOriginais = modulo.conexao().params();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Replaces the whole parameter list, so SERVER NAME is the only entry while the case runs.
        if (!caso.servidor.isEmpty()) modulo.conexao().setParams({QStringLiteral("SERVER NAME=") + caso.servidor});
        if (!caso.senhaNoAmbiente.isEmpty()) qputenv("PGPASSWORD", caso.senhaNoAmbiente);
        TF_VerificaSenha dialogo;
        // The script is shared by all cases, so each one checks for exactly one message more than
        // before.
        const int antes = falhas();
        bool aberto = false;
        script.onModal([&](QDialog* d) {
            dialogo.Usuario->setText(caso.usuario);
            dialogo.Senha->setText(caso.senha);
            dialogo.SpeedButton2Click();
            aberto = d->isVisible();
            // The failed try leaves the dialog open, so the handler cancels it to finish the case.
            dialogo.SpeedButton1Click();
            return d->result();
        });
        ui::interaction().runModal(&dialogo);
        EXPECT_TRUE(aberto);
        EXPECT_FALSE(dialogo.Conectou);
        EXPECT_EQ(dialogo.Database_Login(), nullptr);
        EXPECT_EQ(falhas(), antes + 1);
        // Parameters and environment belong to more than this dialog. Without the reset, one
        // case's server or password would decide the next case.
        modulo.conexao().setParams(parametrosOriginais);
        qunsetenv("PGPASSWORD");
    }
}

} // namespace

namespace {

// A server that takes the connection and never answers: the attempt runs
// under the wait cursor while the window keeps processing events, and ends
// as a failed login when its time is up.
TEST_F(VerificaSenha, SilentServerKeepsTheWindowAliveUnderTheWaitCursor)
{
    // Nothing in the test reads from or writes to this socket. The TCP connection succeeds, so the
    // login waits for an answer until the limit ends it, unlike a refused port, which fails at
    // once.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    modulo.conexao().setParams({QStringLiteral("SERVER NAME=host=127.0.0.1 port=%1 dbname=%2")
                                    .arg(mudo.serverPort())
                                    .arg(modulo.banco().name())});
    TF_VerificaSenha dialogo;
    dialogo.TempoLimiteConexao = 2;
    int eventos = 0;
    bool cursorDeEspera = false, bloqueado = false;
    QTimer relogio;
    relogio.setInterval(50);
    // Fires only if events are processed while SpeedButton2Click is still running. The two flags
    // keep a true once seen, since cursor and buttons are back to normal by the time they are
    // checked.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        ++eventos;
        const QCursor* c = QGuiApplication::overrideCursor();
        cursorDeEspera = cursorDeEspera || (c && c->shape() == Qt::WaitCursor);
        bloqueado = bloqueado || (!dialogo.Senha->isEnabled() && !dialogo.SpeedButton2->isEnabled());
        // A second OK while the attempt runs starts nothing.
        dialogo.SpeedButton2Click();
    });
    qint64 duracao = 0;
    bool aberto = false;
    script.onModal([&](QDialog* d) {
        dialogo.Usuario->setText(usuario);
        dialogo.Senha->setText(QStringLiteral("segredo1"));
        QElapsedTimer cronometro;
        cronometro.start();
        relogio.start();
        dialogo.SpeedButton2Click();
        relogio.stop();
        duracao = cronometro.elapsed();
        aberto = d->isVisible() && dialogo.Senha->isEnabled();
        dialogo.SpeedButton1Click();
        return d->result();
    });
    ui::interaction().runModal(&dialogo);
    // Two seconds at one tick per 50 ms give about 40 ticks. Asking for 10 leaves room for a slow
    // machine.
    EXPECT_GE(eventos, 10) << "the window processed events while waiting";
    EXPECT_TRUE(cursorDeEspera);
    EXPECT_TRUE(bloqueado);
    // The wait cursor must be taken off again after a failure too, or the whole application would
    // keep it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The limit is 2 s. At least 1.8 s shows that the attempt really waited for it, and less than
    // 8 s that it did not go on far beyond.
    EXPECT_GE(duracao, 1800);
    EXPECT_LT(duracao, 8000);
    EXPECT_TRUE(aberto);
    EXPECT_FALSE(dialogo.Conectou);
    // The clicks made by the timer during the attempt would have added messages of their own if
    // they had started further attempts.
    EXPECT_EQ(falhas(), 1);
}

} // namespace
