/*
 * Runs the steps of a host program: open a database session, write the session parameters, load
 * the module, hand it the connection, open a screen, shut it down and unload it. The parameters
 * travel through a session table that the module empties when DBSync takes them over, so they are
 * written again before each load. The connection belongs to the host throughout and must outlive
 * the module.
 */
#include "host/HostSession.h"
#include "tests/support/TestDatabase.h"
#include <QUuid>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The host program's steps against the private cluster and the built module.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two companies exist and the options choose 3, so a session that simply took the first
        // one would be noticed.
        tdb.exec("insert into vorta_fis.empresa (codigo_empresa, razao_social) values (1, 'Frigorífico'), (3, 'Filial')");
        tdb.createLoginRole(role, "senha-host");
        tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas) values ('%1', 1)").arg(role));
        options.server = tdb.conninfo();
        options.user = role;
        options.password = "senha-host";
        options.language = 2;
        options.company = 3;
    }

    // An error result has no rows, so a failed query gives an empty string like an empty result
    // does.
    QString scalar(PGconn* c, const char* sql)
    {
        PGresult* r = PQexec(c, sql);
        QString out = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        return out;
    }

    testsupport::TestDatabase tdb;
    // Login roles are shared by the whole cluster, so a random part keeps runs from colliding.
    const QString role = "HOST_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    HostOptions options;
};

TEST_F(HostTest, SessionIsPreparedAndParametersLeftWithoutThePassword)
{
    QString error;
    PGconn* c = openHostSession(options, &error);
    ASSERT_NE(c, nullptr) << error.toStdString();
    EXPECT_EQ(scalar(c, "select vorta.pkg_vorta_get_empresa()"), "3");
    ASSERT_TRUE(writeSessionParameters(c, options, &error)) << error.toStdString();
    // Ordering by n_value fixes the sequence of the joined text. coalesce keeps a parameter
    // without a value visible, since string_agg would skip a null.
    EXPECT_EQ(scalar(c, "select string_agg(name || '=' || coalesce(c_value, ''), ';' order by n_value) from vorta.vorta_session"),
              QStringLiteral("*BDE*SERVER NAME=%1;*BDE*USER NAME=%2;*BDE*LANGUAGE=2;*BDE*DEFAULT COMPANY=3")
                  .arg(serverWithoutCredentials(tdb.conninfo()), role));
    // Another session sees none of them.
    PGconn* other = tdb.connect();
    EXPECT_EQ(scalar(other, "select count(*) from vorta.vorta_session"), "0");
    PQfinish(other);
    PQfinish(c);

    // Credentials given with the server never reach the session table.
    const QString stored = serverWithoutCredentials(tdb.conninfo() + " user=X password='s3gr3do'");
    EXPECT_FALSE(stored.contains("s3gr3do"));
    EXPECT_FALSE(stored.contains("user="));
    EXPECT_TRUE(stored.contains("dbname='" + tdb.name() + "'"));
    EXPECT_EQ(serverWithoutCredentials("host='unterminated"), "");

    // libpq lets a later keyword override an earlier one, so the added port=1 replaces the real
    // port and the connection fails.
    options.server = tdb.conninfo() + " port=1";
    EXPECT_EQ(openHostSession(options, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HostTest, LoadsRunsAndUnloadsTheModuleTwice)
{
    QString error;
    PGconn* c = openHostSession(options, &error);
    ASSERT_NE(c, nullptr) << error.toStdString();
    for (int round = 0; round < 2; ++round) {
        // Needed in each round, because DBSync consumed the rows of the round before.
        ASSERT_TRUE(writeSessionParameters(c, options, &error)) << error.toStdString();
        LoadedModule module;
        ASSERT_TRUE(loadModule(MODULE_PATH, &module, &error)) << error.toStdString();
        // The symbol is looked up by its mangled C++ name, which does not carry the return type. A
        // change of ModuleStarted's result would not be noticed here, so the cast must follow it
        // by hand.
        auto started = reinterpret_cast<bool (*)()>(dlsym(module.library, "_Z13ModuleStartedv"));
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started(), round == 0);            // the first load starts it; a reload stays mapped
        // Starts the module in both rounds; in the second it is the only thing that does, as the
        // check above expects false there.
        module.DBSync(nullptr, c, nullptr);
        EXPECT_TRUE(started());
        EXPECT_EQ(scalar(c, "select count(*) from vorta.vorta_session"), "0");   // consumed
        // Non-modal: opens and returns. The second round opens the analysis instead.
        auto* open = round == 0 ? module.Ex_F_DigitacaoPH : module.Ex_F_AnalisePH;
        ASSERT_NE(open, nullptr);
        open(nullptr, 0);
        module.LibExit();
        EXPECT_FALSE(started());                     // no module object left behind
        unloadModule(&module);
        EXPECT_EQ(PQstatus(c), CONNECTION_OK);       // the host's session stays the host's
        EXPECT_EQ(scalar(c, "select 1"), "1");
    }
    PQfinish(c);

    LoadedModule missing;
    EXPECT_FALSE(loadModule("/nonexistent/libdigitacaoph.so", &missing, &error));
}

} // namespace
