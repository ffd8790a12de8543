// Per-screen rights: each base screen makes its program the session's current
// one before reading its permission flags, so the rows of that program apply.
#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/Connection.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/support/TestDatabase.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

class TelaLista : public TF_EntryGrid5 {
public:
    TelaLista()
    {
        programa = 8010;
        MainTable->setSql(QStringLiteral("select 1 id from dual"));
    }
};

class TelaDetalhe : public TF_DetailGrid5 {
public:
    TelaDetalhe() { programa = 8011; }
};

// A plant login whose rights differ between the list (8010) and the detail (8011).
class ProgramaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb.createLoginRole(role, "senha-de-teste");
        // Program 8010 forbids only inserting, while 8011 forbids only updating and deleting. The
        // three flags have opposite values in the two rows, so a screen that read the other
        // program's row would get all three wrong.
        tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas) values ('%1', 1);"
                                "insert into vorta.permissao_programa (usuario, programa, no_insert, no_update, no_delete)"
                                " values ('%1', 8010, 1, 0, 0), ('%1', 8011, 0, 1, 1)")
                     .arg(role));
        const QByteArray info = tdb.conninfo().toUtf8(), user = role.toUtf8();
        const char* keys[] = {"dbname", "user", "password", "options", nullptr};
        const char* values[] = {info.constData(), user.constData(), "senha-de-teste",
                                "-c search_path=\"$user\",public,oracle,vorta_compat", nullptr};
        // The last argument makes libpq expand dbname as a whole connection string. user and
        // password stand after it in the arrays, so they override any that the string carries and
        // the session belongs to the plant login.
        handle = PQconnectdbParams(keys, values, 1);
        ASSERT_EQ(PQstatus(handle), CONNECTION_OK) << PQerrorMessage(handle);
        conn.adoptHandle(handle);
        db::registerAlias("Data_Base", &conn);
        // Errors raised inside a screen end up in this list, so a test can stop on the message
        // itself instead of on a wrong flag further down.
        ui::setErrorHandler([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        // The handler captures the fixture, so it goes first. Datasets close before their
        // connection, and the raw handle, which the fixture opened itself, is finished last.
        ui::setErrorHandler(nullptr);
        db::unregisterAlias("Data_Base");
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    // Asks over the same connection the screens use, because the current program belongs to the
    // session.
    QString programaAtual()
    {
        db::Query q(&conn);
        q.setSql("select vorta.pkg_vorta_get_programa() programa from dual");
        q.open();
        return q.field(0).asString();
    }

    testsupport::TestDatabase tdb;
    const QString role = "OPERADOR_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    PGconn* handle = nullptr;
    db::Connection conn;
    ui::ScriptedInteraction scripted;
    QStringList errors;
};

TEST_F(ProgramaTest, ListAndDetailReadTheRightsOfTheirOwnProgram)
{
    TelaLista lista;
    lista.FormShow();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(programaAtual(), "8010");
    EXPECT_TRUE(lista.NO_Insert);
    EXPECT_FALSE(lista.NO_Update);
    EXPECT_FALSE(lista.NO_Delete);
    EXPECT_FALSE(lista.B_Novo->isEnabled());
    EXPECT_TRUE(lista.B_Exclui->isEnabled());

    TelaDetalhe detalhe;
    // Starts true, so only a handler that ran and saw the button disabled can make it false. The
    // button is read inside the handler, while the editor is open.
    bool gravaHabilitado = true;
    scripted.onModal([&](QDialog*) {
        gravaHabilitado = detalhe.B_Grava->isEnabled();
        return int(QDialog::Rejected);
    });
    detalhe.AlteraRegistro(lista.MainTable);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(programaAtual(), "8011");
    EXPECT_TRUE(detalhe.NO_Update);
    EXPECT_TRUE(detalhe.NO_Delete);
    EXPECT_FALSE(detalhe.NO_Insert);
    // Without update permission the editor locks itself.
    EXPECT_FALSE(gravaHabilitado);

    // Shown again, the list reads its own rights, not the detail's.
    lista.FormShow();
    EXPECT_EQ(programaAtual(), "8010");
    EXPECT_FALSE(lista.NO_Update);
    EXPECT_TRUE(lista.NO_Insert);
}

TEST_F(ProgramaTest, ScreenWithoutProgramLeavesTheCurrentOneAlone)
{
    TelaLista lista;
    lista.FormShow();
    // This screen sets no programa, so the list's 8010 must stay current and its no_insert of 1
    // must show up as NO_Insert.
    TF_EntryGrid5 semPrograma;
    semPrograma.MainTable->setSql(QStringLiteral("select 1 id from dual"));
    semPrograma.FormShow();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(programaAtual(), "8010");
    EXPECT_TRUE(semPrograma.NO_Insert);
}

} // namespace
