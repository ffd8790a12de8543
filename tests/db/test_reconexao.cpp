// A session the server loses (a restart, an ended server process) comes back
// by itself with the settings the server routines read; while it is down every
// statement is refused at once, and a round that cannot reach the server gives up.
#include "platform/db/Connection.h"
#include "tests/support/ServidorDeTeste.h"
#include "tests/support/TestDatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <functional>

namespace {

using testsupport::ServidorDeTeste;

class ReconexaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString motivo;
        if (!ServidorDeTeste::disponivel(&motivo)) FAIL() << motivo.toStdString();
        host = tdb.connect();
        conn.adoptHandle(host);
        conn.setSessionSettingNames({"vorta.empresa", "vorta.estacao", "vorta.programa", "DateStyle"});
        conn.execParams("select set_config('vorta.empresa', '2', false), set_config('vorta.estacao', 'BALANCA-3', false),"
                        " set_config('vorta.programa', '8011', false), set_config('DateStyle', 'ISO, DMY', false)", {});
        conn.captureSessionSettings();
    }
    void TearDown() override
    {
        conn.adoptHandle(nullptr);
        PQfinish(host);
    }

    QString um(const QString& sql)
    {
        db::Result r = conn.execParams(sql, {});
        return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
    }
    int pid() { return um("select pg_backend_pid()").toInt(); }
    // The next statement finds the session gone: refused with the operator's message.
    void esperaRecusa()
    {
        try {
            um("select 1");
            ADD_FAILURE() << "a statement ran on a lost session";
        } catch (const db::ConnectionLost& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Conexão com o banco de dados perdida. Reconectando…"));
        }
    }

    testsupport::TestDatabase tdb;
    PGconn* host = nullptr;
    db::Connection conn;
};

TEST_F(ReconexaoTest, ALostSessionComesBackWithItsSettingsAndNothingRunsWhileItIsDown)
{
    const struct { const char* nome; std::function<void(int)> perde; } casos[] = {
        {"server process ended", [this](int p) {
             PGconn* su = tdb.connect();
             ServidorDeTeste::encerraSessao(su, p);
             PQfinish(su);
         }},
        {"server restarted", [](int) { ServidorDeTeste::reinicia(); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = pid();
        QSignalSpy perdida(&conn, &db::Connection::connectionLost), voltou(&conn, &db::Connection::reconnected);
        c.perde(antes);
        esperaRecusa();
        EXPECT_EQ(perdida.count(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return voltou.count() == 1; }, 10000)) << "no reconnect within 10 s";
        EXPECT_EQ(conn.link(), db::Connection::Link::Up);
        // The same handle the host owns, a new server process, the settings back.
        EXPECT_EQ(conn.handle(), host);
        EXPECT_NE(pid(), antes);
        EXPECT_EQ(um("select current_setting('vorta.empresa') || '|' || current_setting('vorta.estacao') || '|'"
                     " || current_setting('vorta.programa') || '|' || current_setting('DateStyle')"),
                  "2|BALANCA-3|8011|ISO, DMY");
        EXPECT_EQ(perdida.count(), 1);
    }
}

TEST_F(ReconexaoTest, WhileTheServerIsDownStatementsAreRefusedAtOnceAndTheRoundGivesUp)
{
    conn.setGiveUpAfter(1500);
    QSignalSpy desistiu(&conn, &db::Connection::gaveUp), voltou(&conn, &db::Connection::reconnected);
    ServidorDeTeste::para();
    esperaRecusa();
    EXPECT_EQ(conn.link(), db::Connection::Link::Recovering);
    // A transaction cut by the loss leaves nothing to roll back.
    EXPECT_NO_THROW(conn.rollback());
    esperaRecusa();
    const bool deuUp = QTest::qWaitFor([&] { return desistiu.count() == 1; }, 5000);
    ServidorDeTeste::inicia();
    ASSERT_TRUE(deuUp) << "the round did not give up";
    EXPECT_EQ(conn.link(), db::Connection::Link::Down);
    EXPECT_EQ(voltou.count(), 0);
    // The next statement is refused too, and starts a new round that reaches the server.
    esperaRecusa();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voltou.count() == 1; }, 10000));
    EXPECT_EQ(um("select current_setting('vorta.estacao')"), "BALANCA-3");
}

TEST_F(ReconexaoTest, ATransactionCutByTheLossIsNotAppliedAndTheSessionKnowsItIsGone)
{
    tdb.exec("create table corte (n int)");
    conn.startTransaction();
    conn.execParams("insert into corte values (1)", {});
    PGconn* su = tdb.connect();
    ServidorDeTeste::encerraSessao(su, PQbackendPID(host));
    PQfinish(su);
    EXPECT_THROW(conn.commit(), db::ConnectionLost);
    EXPECT_NO_THROW(conn.rollback());
    EXPECT_EQ(tdb.scalar("select count(*) from corte"), "0");
    QSignalSpy voltou(&conn, &db::Connection::reconnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return voltou.count() == 1; }, 10000));
    EXPECT_FALSE(conn.inTransaction());
    conn.execParams("insert into corte values (2)", {});
    EXPECT_EQ(tdb.scalar("select string_agg(n::text, ',') from corte"), "2");
}

} // namespace
