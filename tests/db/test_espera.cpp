// Every wait on the server is bounded: a path that stops forwarding without closing turns
// the session lost within the bound and it comes back by itself; a row held by a session
// whose station went away is freed by the server; a statement and a lock wait end in time.
#include "platform/db/Connection.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

class EsperaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(proxy.ok());
        tdb.createLoginRole(role, senha);
        tdb.exec("create table espera (id int primary key, v int); insert into espera values (1, 0)");
        tdb.exec(QStringLiteral("grant select, update on espera to \"%1\"").arg(role));
        host = pelaRede();
        ASSERT_EQ(PQstatus(host), CONNECTION_OK) << PQerrorMessage(host);
        conn.adoptHandle(host);
        conn.setSessionSettingNames({"vorta.estacao"});
        conn.execParams("select set_config('vorta.estacao', 'BALANCA-3', false)", {});
        conn.captureSessionSettings();
        conn.setWaitBounds(limites);
    }
    void TearDown() override
    {
        conn.adoptHandle(nullptr);
        PQfinish(host);
    }
    // The station's session, through the proxy.
    PGconn* pelaRede() const
    {
        const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2").arg(proxy.port()).arg(tdb.name()).toUtf8();
        const QByteArray u = role.toUtf8(), s = senha.toUtf8();
        const char* keys[] = {"dbname", "user", "password", nullptr};
        const char* values[] = {info.constData(), u.constData(), s.constData(), nullptr};
        return PQconnectdbParams(keys, values, 1);
    }
    QString um(const QString& sql)
    {
        db::Result r = conn.execParams(sql, {});
        return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
    }
    bool volta(int ms = 15000)
    {
        return QTest::qWaitFor([&] { return conn.link() == db::Connection::Link::Up; }, ms);
    }

    testsupport::TestDatabase tdb;
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    const QString role = "ESTACAO_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString senha = QStringLiteral("senha-de-teste");
    db::WaitBounds limites{2, 2, 1, 2};
    PGconn* host = nullptr;
    db::Connection conn;
};

TEST_F(EsperaTest, TheSessionCarriesItsBoundsAgainAfterEachReset)
{
    EXPECT_EQ(um("show statement_timeout"), "2s");
    EXPECT_EQ(um("show lock_timeout"), "1s");
    EXPECT_EQ(um("show idle_in_transaction_session_timeout"), "2s");
    int fd = PQsocket(host), ligado = 0, usuario = 0;
    socklen_t n = sizeof ligado;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ligado, &n), 0);
    n = sizeof usuario;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &usuario, &n), 0);
    EXPECT_EQ(ligado, 1);
    EXPECT_EQ(usuario, 2000);

    proxy.cutAll();
    EXPECT_THROW(um("select 1"), db::ConnectionLost);
    ASSERT_TRUE(volta());
    EXPECT_EQ(um("show statement_timeout"), "2s");
    EXPECT_EQ(um("select current_setting('vorta.estacao')"), "BALANCA-3");
    fd = PQsocket(host);
    n = sizeof usuario;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &usuario, &n), 0);
    EXPECT_EQ(usuario, 2000);
}

TEST_F(EsperaTest, AStalledPathIsALostSessionWithinTheBoundAndComesBackWithTheNetwork)
{
    ASSERT_EQ(um("select 1"), "1");
    proxy.stall(true);
    QElapsedTimer t;
    t.start();
    try {
        um("select 2");
        ADD_FAILURE() << "a statement answered through a stalled path";
    } catch (const db::ConnectionStalled& e) {
        EXPECT_EQ(e.seconds(), limites.answerMsecs() / 1000);
    }
    EXPECT_LT(t.elapsed(), limites.answerMsecs() + 2000);
    EXPECT_GE(t.elapsed(), limites.answerMsecs() - 100);
    EXPECT_NE(conn.link(), db::Connection::Link::Up);
    // While it is down nothing waits: refused at once.
    t.restart();
    EXPECT_THROW(um("select 3"), db::ConnectionLost);
    EXPECT_LT(t.elapsed(), 500);
    proxy.stall(false);
    ASSERT_TRUE(volta());
    EXPECT_EQ(um("select 4"), "4");
}

TEST_F(EsperaTest, ARowHeldByAStationWhosePathDiedIsFreedByTheServer)
{
    // The station's session takes the row in a transaction, then its path stops.
    conn.startTransaction();
    um("select v from espera where id = 1 for update");
    proxy.stall(true);
    PGconn* outra = tdb.connect();
    ASSERT_EQ(PQstatus(outra), CONNECTION_OK);
    PGresult* r = PQexec(outra, "set lock_timeout = '1s'");
    PQclear(r);
    // The retry waits no longer than the lock bound while the orphan holds the row...
    QElapsedTimer t;
    t.start();
    r = PQexec(outra, "update espera set v = 1 where id = 1");
    const QString estado = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    EXPECT_LT(t.elapsed(), 3000);
    // ...and the server ends the orphan within its bound, so a later retry goes through.
    bool gravou = estado.isEmpty();
    for (int i = 0; i < 10 && !gravou; ++i) {
        QTest::qWait(500);
        r = PQexec(outra, "update espera set v = 1 where id = 1");
        gravou = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    EXPECT_TRUE(gravou) << "the orphan still holds the row";
    PQfinish(outra);
    proxy.stall(false);
    EXPECT_THROW(um("select 1"), db::ConnectionLost);   // its transaction went with it
    ASSERT_TRUE(volta());
    EXPECT_FALSE(conn.inTransaction());
}

TEST_F(EsperaTest, AStatementAndALockWaitEndWithTheirOwnCodes)
{
    try {
        um("select pg_sleep(5)");
        ADD_FAILURE() << "the statement outlived its bound";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.sqlState(), "57014");
    }
    PGconn* outra = tdb.connect();
    PGresult* r = PQexec(outra, "begin; select v from espera where id = 1 for update");
    PQclear(r);
    try {
        um("update espera set v = 2 where id = 1");
        ADD_FAILURE() << "the lock wait outlived its bound";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.sqlState(), "55P03");
    }
    PQfinish(outra);
    EXPECT_EQ(conn.link(), db::Connection::Link::Up);
    EXPECT_EQ(um("select 5"), "5");
}

} // namespace
