#pragma once
// Shared by the browse screen, record editor and filter tests: a fresh
// database with a small table of slaughter lots, the module's "Data_Base"
// alias on it, and a scripted interaction service.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <memory>

class FrameworkDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb.exec("create table lote_teste (id numeric primary key, descricao varchar(40), peso numeric(8,2)"
                 " check (peso >= 0), data_abate timestamp(0), obs varchar(40))");
        // Rows that refer to a lot keep it from being deleted.
        tdb.exec("create table lote_teste_ref (id_lote numeric references lote_teste (id))");
        reloadLots();
        // The plant's session settings: Oracle forms (dual, nvl) on the path.
        tdb.exec("insert into vorta.usuario (usuario) values (upper(session_user))");
        handle = tdb.connect();
        PQclear(PQexec(handle, "set search_path = \"$user\", public, oracle, vorta_compat"));
        conn.adoptHandle(handle);
        db::registerAlias("Data_Base", &conn);
        ui::setErrorHandler([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }

    void TearDown() override
    {
        ui::setErrorHandler(nullptr);
        db::unregisterAlias("Data_Base");
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    // The five lots every test starts with.
    void reloadLots()
    {
        tdb.exec("delete from lote_teste_ref; delete from lote_teste;"
                 "insert into lote_teste values"
                 " (1, 'Boi', 250.50, '2026-12-01 00:00:00', 'a'),"
                 " (2, 'Vaca', 180.00, '2026-12-02 00:00:00', null),"
                 " (3, 'Boiada', 90.25, '2026-12-03 00:00:00', 'O''Brien'),"
                 " (4, 'Novilho', 120.00, null, '100%'),"
                 " (5, 'Touro', 400.00, '2026-12-01 00:00:00', 'x_y')");
    }

    // The user's rights on every screen (1 = not allowed).
    void setPermissions(int noInsert, int noUpdate, int noDelete)
    {
        tdb.exec(QStringLiteral("delete from vorta.permissao_programa where usuario = upper(session_user);"
                                "insert into vorta.permissao_programa (usuario, no_insert, no_update, no_delete)"
                                " values (upper(session_user), %1, %2, %3)")
                     .arg(noInsert)
                     .arg(noUpdate)
                     .arg(noDelete));
    }

    // Lots statement written for the list mechanism: the fixed conditions
    // live in the inner select, the markers at the outer level.
    static QStringList listStatement()
    {
        return {"select /*PRG# 9999*/ *", "  from (select id, descricao, peso, data_abate, obs",
                "          from lote_teste", "         where peso >= :peso_minimo) l"};
    }

    static QList<int> ids(db::Dataset& ds)
    {
        QList<int> out;
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.value(r, ds.fieldIndex("id")).toInt();
        return out;
    }

    static QList<int> sortedIds(db::Dataset& ds)
    {
        QList<int> out = ids(ds);
        std::sort(out.begin(), out.end());
        return out;
    }

    static int countLines(const QStringList& sql, const QString& text)
    {
        int n = 0;
        for (const QString& l : sql) n += l.contains(text) ? 1 : 0;
        return n;
    }

    // Makes a shown window the active one, so focus changes behave as on a desktop.
    static void activate(QWidget* w)
    {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 2000));
    }

    testsupport::TestDatabase tdb;
    PGconn* handle = nullptr;
    db::Connection conn;
    ui::ScriptedInteraction scripted;
    QStringList errors;
};
