/*
 * Gives a test its own database, cloned from a template when the object is built and dropped when
 * it is destroyed. An administrative session to the "postgres" database stays open throughout for
 * creating, dropping and roles, since a database can't be dropped from a session connected to it.
 * SQL helpers open a short connection of their own per call and throw std::runtime_error on
 * failure.
 */
#include "tests/support/TestDatabase.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace testsupport {

namespace {
PGconn* connectTo(const QString& dbname)
{
    // Only the database is named; libpq takes host, port and user from its environment variables.
    const QByteArray info = QStringLiteral("dbname=%1").arg(dbname).toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string err = PQerrorMessage(c);
        // A failed connection still owns memory and must be finished, after its message has been
        // copied.
        PQfinish(c);
        throw std::runtime_error("test cluster unreachable (source the cluster env first): " + err);
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return c;
}

void run(PGconn* c, const QString& sql)
{
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    // Copied before PQclear, which frees the text.
    std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error("SQL failed: " + err + " in " + sql.toStdString());
}

QString quoteIdent(const QString& s) { return '"' + QString(s).replace('"', "\"\"") + '"'; }
}

TestDatabase::TestDatabase()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString base = info ? QStringLiteral("t_%1_%2").arg(info->test_suite_name(), info->name())
                        : QStringLiteral("t_adhoc");
    // 50 characters plus "_" and the process number stay below PostgreSQL's limit of 63 bytes for
    // a name. The number keeps test processes running side by side apart.
    base = base.toLower().replace(QRegularExpression("[^a-z0-9_]"), "_").left(50);
    m_name = base + '_' + QString::number(getpid());
    m_admin = connectTo("postgres");
    // Removes what an earlier run with the same name may have left. Drop and create go in separate
    // calls because neither may run inside a transaction, which several statements in one PQexec
    // would form.
    run(m_admin, "DROP DATABASE IF EXISTS " + quoteIdent(m_name));
    run(m_admin, "CREATE DATABASE " + quoteIdent(m_name) + " TEMPLATE vorta_template");
}

TestDatabase::~TestDatabase()
{
    if (!m_admin) return;
    // A test that restarted the server took this session with it.
    PGresult* probe = PQexec(m_admin, "select 1");
    if (PQresultStatus(probe) != PGRES_TUPLES_OK) PQreset(m_admin);
    PQclear(probe);
    try {
        // FORCE ends sessions that the test left open, which would otherwise block the drop.
        run(m_admin, "DROP DATABASE IF EXISTS " + quoteIdent(m_name) + " WITH (FORCE)");
    } catch (const std::exception& e) {
        // A destructor must not throw, so the error becomes a test failure.
        ADD_FAILURE() << e.what();
    }
    PQfinish(m_admin);
}

QString TestDatabase::conninfo() const
{
    return QStringLiteral("host=%1 port=%2 dbname=%3")
        .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), m_name);
}

PGconn* TestDatabase::connect() const { return connectTo(m_name); }

PGconn* TestDatabase::connectAs(const QString& role, const QString& password) const
{
    // Named variables keep the bytes alive while the pointers below are in use.
    const QByteArray info = conninfo().toUtf8(), user = role.toUtf8(), pw = password.toUtf8();
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* values[] = {info.constData(), user.constData(), pw.constData(), nullptr};
    // The final 1 makes libpq expand the connection string given as "dbname"; user and password
    // come after it and take precedence.
    return PQconnectdbParams(keys, values, 1);
}

void TestDatabase::exec(const QString& sql) const
{
    PGconn* c = connect();
    try { run(c, sql); } catch (...) { PQfinish(c); throw; }
    PQfinish(c);
}

void TestDatabase::writeOffHalf(qlonglong item) const
{
    // Both statements go in one PQexec, so they commit or fail together. The net weight is 98% of
    // the half's weight, peso1 for banda 1 and otherwise peso2: 120 gives 117.6, and the function
    // receives 120.1, 117.6 and 2.5.
    exec(QStringLiteral(
             "update vorta_pec.historico_abertura_camara_item set tipo_pesagem = 'M', quebra_manual = 2,"
             "       usuario_baixa = current_user, data_baixa = localtimestamp(0), justificativa = 'Carcaça caiu do trilho'"
             " where id_hist_abertura_camara_item = %1;"
             "select vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(i.id_hist_abertura_camara_item, l.liquido + 2.5,"
             "       l.liquido, 2.5, i.id_registro_abate, i.banda)"
             "  from vorta_pec.historico_abertura_camara_item i"
             "  join vorta_pec.registro_abate r on r.id_registro_abate = i.id_registro_abate"
             "  join vorta_pec.carcaca_pesagem c on c.id_carcaca_pesagem = r.id_carcaca_pesagem"
             " cross join lateral (select round(case i.banda when 1 then c.peso1 else c.peso2 end * 0.98, 3) liquido) l"
             " where i.id_hist_abertura_camara_item = %1")
             .arg(item));
}

QString TestDatabase::scalar(const QString& sql) const
{
    PGconn* c = connect();
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    QString out;
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string err = PQresultErrorMessage(r);
    if (ok && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("SQL failed: " + err);
    return out;
}

void TestDatabase::createLoginRole(const QString& role, const QString& password) const
{
    // Role names and passwords here are the test's own constants.
    QString pw = password;
    // Quotes are doubled here for the inner password literal and again below for the EXECUTE
    // string around it: o'x becomes o''x, then o''''x.
    pw.replace('\'', "''");
    // CREATE ROLE has no "if not exists", hence the block, which alters a role that is already
    // there.
    run(m_admin, QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                "EXECUTE 'ALTER ROLE %2 LOGIN PASSWORD ''%3'''; ELSE "
                                "EXECUTE 'CREATE ROLE %2 LOGIN PASSWORD ''%3'''; END IF; END $$")
                     .arg(QString(role).replace('\'', "''"), quoteIdent(role), QString(pw).replace('\'', "''")));
    run(m_admin, QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'VORTA_USER') THEN "
                                "EXECUTE 'GRANT \"VORTA_USER\" TO %1'; END IF; END $$").arg(quoteIdent(role)));
}

} // namespace testsupport
