#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "module/U_Erro.h"
#include "module/U_VORTA.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/ui/Translation.h"
#include "tests/module/module_fixture.h"
#include <QApplication>

namespace {

TEST(ModuleLifecycle, StartUpCreatesTheSixObjectsAndLibExitClearsThem)
{
    for (int round = 0; round < 2; ++round) {   // the host may load the module again
        ModuleStartup();
        ASSERT_NE(F_PesquisaGlobal, nullptr);
        ASSERT_NE(F_PesquisaGlobal2, nullptr);
        ASSERT_NE(F_PesquisaGlobal5, nullptr);
        ASSERT_NE(F_PesquisaGlobal5Report, nullptr);
        ASSERT_NE(F_Erro, nullptr);
        ASSERT_NE(DataModule_Library, nullptr);
        EXPECT_EQ(db::findAlias("DATA_BASE"), &DataModule_Library->Database1);
        LibExit();
        EXPECT_EQ(F_PesquisaGlobal, nullptr);
        EXPECT_EQ(F_PesquisaGlobal2, nullptr);
        EXPECT_EQ(F_PesquisaGlobal5, nullptr);
        EXPECT_EQ(F_PesquisaGlobal5Report, nullptr);
        EXPECT_EQ(F_Erro, nullptr);
        EXPECT_EQ(DataModule_Library, nullptr);
        EXPECT_EQ(db::findAlias("Data_Base"), nullptr);
        EXPECT_NE(QApplication::instance(), nullptr);   // the host's application is not the module's to end
    }
}

// The module keeps its date format to itself: the host's default locale is
// the same after start-up and after LibExit, and the module's grids still
// show dates as dd/mm/yyyy.
TEST(ModuleLifecycle, LeavesTheHostsDefaultLocaleAlone)
{
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ModuleStartup();
    EXPECT_EQ(QLocale().name(), "en_US");
    EXPECT_EQ(db::DatasetModel::formatValue(QDateTime(QDate(2026, 12, 1), QTime(0, 0)), db::FieldType::DateTime, {}),
              "01/12/2026");
    EXPECT_EQ(db::DatasetModel::formatValue(250.5, db::FieldType::Float, {}), "250,5");
    EXPECT_EQ(QDateTime(QDate(2026, 12, 1), QTime(0, 0)).toString(QLatin1String(ShortDateFormat)), "01/12/2026");
    LibExit();
    EXPECT_EQ(QLocale().name(), "en_US");
    QLocale::setDefault(anterior);
}

class DBSyncTest : public ModuleTest {};

// The server learns the station at DBSync, for what it records of the session's changes.
TEST_F(DBSyncTest, TellsTheServerTheStationName)
{
    qputenv("ClientName", "balanca-07");
    DBSync(nullptr, host, nullptr);
    qunsetenv("ClientName");
    db::Query q(&database());
    q.setSql("select current_setting('vorta.estacao', true) estacao from dual");
    q.open();
    EXPECT_EQ(q.fieldByName("estacao").asString(), "BALANCA-07");
    // It is set on the host's own session, which every statement shares.
    PGresult* r = PQexec(host, "select current_setting('vorta.estacao', true)");
    EXPECT_EQ(QString::fromUtf8(PQgetvalue(r, 0, 0)), "BALANCA-07");
    PQclear(r);
}

TEST_F(DBSyncTest, TakesOverAndConsumesTheSessionParameters)
{
    hostExec("insert into vorta.vorta_session (name, c_value, n_value) values ('OUTRO', 'fica', 0)");
    leaveParameters({"LANGUAGE=3", "SERVER NAME=" + tdb.conninfo(), "USER NAME=" + role, "DEFAULT COMPANY=2"});
    DBSync(nullptr, host, nullptr);
    EXPECT_TRUE(database().isAdopted());
    EXPECT_EQ(database().handle(), host);
    EXPECT_EQ(database().params(), (QStringList{"LANGUAGE=3", "SERVER NAME=" + tdb.conninfo(), "USER NAME=" + role,
                                                "DEFAULT COMPANY=2"}));
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::English);
    // Consumed once; other rows of the session stay.
    EXPECT_EQ(UsuarioBanco(), role);
    db::Query q(&database());
    q.setSql("select string_agg(name, ',') nomes from vorta.vorta_session");
    q.open();
    EXPECT_EQ(q.fieldByName("nomes").asString(), "OUTRO");

    // A second DBSync finds only what the host wrote again in between.
    DBSync(nullptr, host, nullptr);
    EXPECT_TRUE(database().params().isEmpty());
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese);
    leaveParameters({"LANGUAGE=2"});
    DBSync(nullptr, host, nullptr);
    EXPECT_EQ(database().params(), QStringList{"LANGUAGE=2"});
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Spanish);
    EXPECT_EQ(PQstatus(host), CONNECTION_OK);
}

TEST_F(DBSyncTest, MissingOrBadLanguageMeansPortuguese)
{
    for (const QString& rows : {QString("USER NAME=X"), QString("LANGUAGE=ingles"), QString("LANGUAGE=")}) {
        ui::languageDispatcher().setActiveLanguage(ui::English);
        leaveParameters({rows});
        DBSync(nullptr, host, nullptr);
        EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese) << rows.toStdString();
    }
}

TEST_F(DBSyncTest, AdoptingDoesNotRunTheOwnConnectionSetUp)
{
    hostExec("select vorta.pkg_vorta_set_empresa(2)");
    leaveParameters({"DEFAULT COMPANY=1"});
    DBSync(nullptr, host, nullptr);
    EXPECT_EQ(EmpresaAtual().toInt(), 2);   // the host's company, not DEFAULT COMPANY
}

TEST_F(DBSyncTest, OwnConnectionSetsRoleCheckFormatsAndDefaultCompany)
{
    // Without a handle the connection opens by itself from its parameter list.
    database().setParams({"SERVER NAME=" + tdb.conninfo(), "USER NAME=" + role, "PASSWORD=" + password});
    EXPECT_EQ(EmpresaAtual().toInt(), 1);    // DEFAULT COMPANY absent: company 1
    EXPECT_FALSE(database().isAdopted());
    database().close();
    database().setParams({"SERVER NAME=" + tdb.conninfo(), "USER NAME=" + role, "PASSWORD=" + password,
                          "DEFAULT COMPANY=2"});
    EXPECT_EQ(EmpresaAtual().toInt(), 2);
    database().close();

    // A login outside the plant's user group may not work in the module.
    tdb.exec("create role \"INTRUSO_T\" login password 'x'");
    database().setParams({"SERVER NAME=" + tdb.conninfo(), "USER NAME=INTRUSO_T", "PASSWORD=x"});
    EXPECT_THROW(EmpresaAtual(), db::DbError);
    EXPECT_FALSE(database().connected());
    tdb.exec("drop role \"INTRUSO_T\"");
}

class ClockCheckTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        DBSync(nullptr, host, nullptr);
    }
    void TearDown() override
    {
        setLocalClock([] { return QDateTime::currentDateTime(); });
        ModuleTest::TearDown();
    }
    // Opens the screen modally with the local clock off by the given seconds.
    bool opensWithClockOffBy(qint64 seconds, ui::ScriptedInteraction& script)
    {
        const QDateTime server = DataHoraServidor();
        setLocalClock([=] { return server.addSecs(seconds); });
        bool shown = false;
        script.onModal([&](QDialog* d) {
            shown = qobject_cast<TF_DigitacaoPH*>(d) != nullptr && d->windowTitle() == "Digitação de PH";
            return 0;
        });
        Ex_F_DigitacaoPH(nullptr, 1);
        return shown;
    }
};

TEST_F(ClockCheckTest, ThreeHoursIsTheLimitEitherWay)
{
    struct Case { qint64 offset; bool opens; };
    for (const Case c : {Case{2 * 3600 + 59 * 60, true}, Case{-(2 * 3600 + 59 * 60), true},
                         Case{3 * 3600 + 60, false}, Case{-(3 * 3600 + 60), false}}) {
        ui::ScriptedInteraction script;
        EXPECT_EQ(opensWithClockOffBy(c.offset, script), c.opens) << c.offset;
        const bool warned = script.texts().contains("Data/hora do servidor é muito diferente do computador local.");
        EXPECT_EQ(warned, !c.opens) << c.offset;
        EXPECT_TRUE(F_DigitacaoPH.isNull());   // destroyed before returning in both cases
    }
}

TEST_F(ClockCheckTest, NonModalNeverReadsTheServerClock)
{
    // With the clock 28 years off, a check would refuse the screen.
    setLocalClock([] { return QDateTime(QDate(1999, 1, 1), QTime(0, 0)); });
    ui::ScriptedInteraction script;
    Ex_F_DigitacaoPH(nullptr, 0);
    ASSERT_FALSE(F_DigitacaoPH.isNull());
    EXPECT_TRUE(F_DigitacaoPH->isVisible());
    EXPECT_TRUE(script.records().isEmpty());
    F_DigitacaoPH->close();                  // closing releases it
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(F_DigitacaoPH.isNull());
}

} // namespace
