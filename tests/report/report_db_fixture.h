/*
 * Each test gets its own connection, which SetUp hands to conn and TearDown finally frees, while
 * exceptions passed to the UI error handler pile up in errors for the test to check.
 */
#pragma once
// A fresh database registered as the module's "Data_Base", and a scripted
// interaction service, for the report and export tests.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/support/TestDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <libpq-fe.h>

class ReportDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = tdb.connect();
        PQclear(PQexec(handle, "set search_path = \"$user\", public, oracle, vorta_compat"));
        conn.adoptHandle(handle);
        db::registerAlias("Data_Base", &conn);
        ui::setErrorHandler([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }

    void TearDown() override
    {
        // The handler captures this fixture, so it is removed first; PQfinish comes last, once the
        // datasets and conn that use the handle are closed.
        ui::setErrorHandler(nullptr);
        db::unregisterAlias("Data_Base");
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    testsupport::TestDatabase tdb;
    PGconn* handle = nullptr;
    db::Connection conn;
    ui::ScriptedInteraction scripted;
    QStringList errors;
};
