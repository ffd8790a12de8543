#pragma once
#include "module/DataModule_Library.h"
#include "module/Library.h"
#include "platform/ui/Interaction.h"
#include "tests/support/TestDatabase.h"
#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>

// The module started as a host loads it, with a plant user's session on a
// fresh database, handed over through DBSync.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb.exec("insert into vorta_fis.empresa (codigo_empresa, razao_social, logotipo) values"
                 " (1, 'Frigorífico Vale Verde', null), (2, 'Frigorífico Serra Azul', null)");
        tdb.createLoginRole(role, password);
        tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas) values ('%1', 1)").arg(role));
        ModuleStartup();
        host = connectAsPlantUser();
    }
    void TearDown() override
    {
        LibExit();
        PQfinish(host);
    }

    // A session of the plant user, as the host opens it.
    PGconn* connectAsPlantUser() const
    {
        PGconn* c = tdb.connectAs(role, password);
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        return c;
    }

    // Runs a statement on the host's session (so it sees its own session rows).
    void hostExec(const char* sql) const
    {
        PGresult* r = PQexec(host, sql);
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << PQresultErrorMessage(r);
        PQclear(r);
    }

    void leaveParameters(const QStringList& rows) const
    {
        int order = 1;
        for (const QString& row : rows) {
            const QByteArray name = ("*BDE*" + row.section('=', 0, 0)).toUtf8();
            const QByteArray value = row.section('=', 1).toUtf8();
            const QByteArray n = QByteArray::number(order++);
            const char* values[] = {name.constData(), value.constData(), n.constData()};
            PGresult* r = PQexecParams(host, "insert into vorta.vorta_session (name, c_value, n_value) values ($1, $2, $3)",
                                       3, nullptr, values, nullptr, nullptr, 0);
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
            PQclear(r);
        }
    }

    db::Connection& database() const { return DataModule_Library->Database1; }

    testsupport::TestDatabase tdb;
    const QString role = "OPERADOR_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString password = "senha-de-teste";
    PGconn* host = nullptr;
};
