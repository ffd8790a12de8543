/*
 * Provokes failures and checks what the user is left with. The FaultTest cases first hand the
 * host's connection over with DBSync, then kill its server session or run a bad statement, and
 * look at the messages and at the handle. The GridTexts cases need no server: they write a small
 * texts file, load it and compare the texts, first through the localizer alone and then through
 * the data module in a real grid.
 */
#include "module/DataModule_Library.h"
#include "module/U_Erro.h"
#include "module/U_VORTA.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "tests/module/module_fixture.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class FaultTest : public ModuleTest {};

TEST_F(FaultTest, LostConnectionIsToldInTheOperatorsWordsAndLeavesTheHostHandle)
{
    DBSync(nullptr, host, nullptr);
    const QString pid = QString::number(PQbackendPID(host));
    // Ends the session on the server side. The client's handle still looks open until its next
    // use, which is the situation the module has to notice.
    tdb.exec("select pg_terminate_backend(" + pid + ")");

    ui::ScriptedInteraction script;
    bool erroTecnico = false;
    // Present just to catch a dialog that should not open; the flag must stay false.
    script.onModal("TF_Erro", [&](QDialog*) {
        erroTecnico = true;
        return 0;
    });
    Ex_F_DigitacaoPH(nullptr, 1);   // the clock check needs the server
    // Not libpq's English text in the error dialog: the operator's words, and the module reconnects.
    EXPECT_FALSE(erroTecnico);
    EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8("Conexão com o banco de dados perdida. Reconectando…")});
    EXPECT_TRUE(F_DigitacaoPH.isNull());
    // The handle is still the host's: the module neither closed nor replaced it.
    EXPECT_EQ(DataModule_Library->Database1.handle(), host);
}

TEST_F(FaultTest, StatementErrorKeepsTheServerWording)
{
    DBSync(nullptr, host, nullptr);
    ui::ScriptedInteraction script;
    script.onModal("TF_Erro", [](QDialog*) { return 0; });
    ui::runGuarded([] {
        QVariant r;
        BuscaCampo("VORTA_FIS.EMPRESA", "COLUNA_INEXISTENTE", "CODIGO_EMPRESA", r, 1);
    });
    // PostgreSQL folds unquoted names to lower case, so its message names the column in small
    // letters.
    EXPECT_TRUE(F_Erro->sMensagemTecnica.contains("coluna_inexistente")) << F_Erro->sMensagemTecnica.toStdString();
    // A failed statement must not cost the host its connection.
    EXPECT_EQ(PQstatus(host), CONNECTION_OK);
}

TEST(GridTexts, LocalizerClampsToTheLanguagesItDefines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traducaodevexpress.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Portuguese]\nsGridNoDataInfo=Sem dados para exibir\n");
    f.close();
    GridLocalizer one;
    ASSERT_TRUE(one.load(path));
    one.setLanguage(1);
    EXPECT_EQ(one.language(), 0);            // only one language: clamped to it
    one.activate();
    EXPECT_EQ(one.text("sGridNoDataInfo", "No data"), "Sem dados para exibir");

    // Opening with WriteOnly empties the file, so the new sections replace the old one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Portuguese]\nsGridNoDataInfo=Sem dados\n[Spanish]\nsGridNoDataInfo=Sin datos\n");
    f.close();
    GridLocalizer two;
    ASSERT_TRUE(two.load(path));
    // Languages are numbered by section from 0, so 1 is now Spanish and needs no clamping.
    two.setLanguage(1);
    two.activate();
    EXPECT_EQ(two.text("sGridNoDataInfo", "No data"), "Sin datos");

    GridLocalizer none;                      // no file: built-in texts stay
    EXPECT_FALSE(none.load(dir.filePath("nao_existe.ini")));
    none.activate();
    EXPECT_EQ(none.text("sGridNoDataInfo", "No data"), "No data");
}

} // namespace

namespace {

// The grid texts file is not only loaded: the module's grids show its texts.
TEST(GridTexts, ModuleGridsShowTheTextsOfTheFile)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("traducaodevexpress.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The group-by caption exists in the Spanish section alone, and the empty-filter text in
    // neither.
    f.write("[Portuguese]\nscxGridNoDataInfoText=Nada aqui\n"
            "[Spanish]\nscxGridNoDataInfoText=Sin datos\nscxGridGroupByBoxCaption=Arrastre una columna\n");
    f.close();

    // An open table without rows makes the grid put up its "no data" label.
    db::MemoryTable tabela({{"id", db::FieldType::Integer, 0}});
    tabela.open();
    ui::DBGrid grade;
    grade.setModel(new db::DatasetModel(&tabela, {{"id", "Código"}}, &grade));
    auto* semDados = grade.viewport()->findChild<QLabel*>("semDados");
    ASSERT_NE(semDados, nullptr);
    EXPECT_EQ(semDados->text(), "<Sem dados para exibir>");
    {
        // The inner block ends the data module's life before the last check, which expects the
        // built-in text back.
        TDataModule_Library dados;
        dados.carregaTraducaoGrade(dir.path());
        EXPECT_EQ(ui::gridText(ui::kTextoSemDados), "Sin datos");   // the second language, as selected
        EXPECT_EQ(ui::gridText(ui::kTextoAgrupar), "Arrastre una columna");
        EXPECT_EQ(ui::gridText(ui::kTextoFiltroVazio), "<Filtro vazio>");   // not in the file: built-in
        // The grid was built before the file was loaded; reopening the table lets its label take
        // up the new text.
        tabela.close();
        tabela.open();
        EXPECT_EQ(semDados->text(), "Sin datos");
        // Uses isHidden because the grid itself is not shown, and isVisible would be false either
        // way.
        EXPECT_FALSE(semDados->isHidden());
        tabela.append();
        tabela.field(0).setValue(1);
        tabela.post();
        EXPECT_TRUE(semDados->isHidden());
    }
    // The module's texts go with its data module.
    EXPECT_EQ(ui::gridText(ui::kTextoSemDados), "<Sem dados para exibir>");
}

} // namespace
