#pragma once
#include "platform/db/Connection.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdexcept>

namespace testsupport {

// A fresh database whose session is the module's "Data_Base", as after DBSync.
class ModuleSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = tdb.connect();
        conn.adoptHandle(handle);
        db::registerAlias(QStringLiteral("Data_Base"), &conn);
    }
    void TearDown() override
    {
        db::unregisterAlias(QStringLiteral("Data_Base"));
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    // Runs SQL in the module's own session (the per-session views see its rows).
    void sessionExec(const QString& sql)
    {
        PGresult* r = PQexec(handle, sql.toUtf8().constData());
        const auto st = PQresultStatus(r);
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error("SQL failed: " + err);
    }
    QString sessionScalar(const QString& sql)
    {
        PGresult* r = PQexec(handle, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
        const QString out = ok ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok)
            throw std::runtime_error("SQL failed: " + err);
        return out;
    }

    TestDatabase tdb;
    PGconn* handle = nullptr;
    db::Connection conn;
};

// The text of a PDF file as pdftotext reads it (layout kept).
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testsupport
