/*
 * Runs the TF_PesquisaGlobal lookup dialog through a scripted user and checks the rows shown and
 * the value Open returns. A caller sets the statement on Query, and the result column and search
 * switch where needed, before calling Open; the callback then searches, clicks titles and closes
 * the dialog. A search only changes the WordSearch parameter, whereas a title click rewrites the
 * statement, and the two have to work together. The rewriting is also tested alone, without a
 * database.
 */
#include "framework/C_PesquisaGlobal.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The column is upper-cased, so the search text has to be too: fria finds both CAMARA FRIA 01 and
// Camara fria 02. Nothing filters on ativo, so all seven chambers can show.
const QString kCamaras = QStringLiteral(
    "SELECT codigo \"Código\", descricao \"Descrição\" FROM t_camara WHERE upper(descricao) LIKE :WordSearch");

class PesquisaGlobal : public ::testing::Test {
protected:
    void SetUp() override { apoio::criaCamaras(modulo.banco()); }
    QStringList codigos() { return apoio::coluna(dialogo.Query(), 0); }

    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    TF_PesquisaGlobal dialogo;
};

TEST_F(PesquisaGlobal, SearchOptionsFillTheWordSearchParameter)
{
    struct Caso {
        QRadioButton* opcao;
        QString texto;
        QStringList esperados;
    };
    // Blanks around the text are dropped, as the second case shows. The quotes in the fifth case
    // stay part of the value and match nothing. The last case leaves chamber 4 alone in the list
    // for the Return that confirms below.
    const QVector<Caso> casos{
        {dialogo.RadioConteudo, QStringLiteral("fria"), {"1", "2"}},
        {dialogo.RadioIniciado, QStringLiteral(" camara "), {"1", "2", "7"}},
        {dialogo.RadioFinalizado, QStringLiteral("camara"), {"5", "6"}},
        {dialogo.RadioConteudo, QStringLiteral("50%"), {"4"}},
        {dialogo.RadioConteudo, QStringLiteral("' or ''='"), {}},
        {dialogo.RadioConteudo, QStringLiteral("o'brien"), {"4"}},
    };
    QStringList naAbertura;
    script.onModal([&](QDialog* d) {
        naAbertura = codigos();
        EXPECT_EQ(d->focusWidget(), dialogo.Word_Search);
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.texto.toStdString());
            caso.opcao->setChecked(true);
            dialogo.Word_Search->setText(caso.texto);
            QTest::keyClick(dialogo.Word_Search, Qt::Key_Return);
            EXPECT_EQ(codigos(), caso.esperados);
            EXPECT_TRUE(d->isVisible()) << "one row does not confirm";
            // The same key searches from the text box and confirms from the grid, so the focus
            // decides what the next Return does.
            EXPECT_EQ(d->focusWidget(), dialogo.DBGrid1);
        }
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Return);
        return d->result();
    });

    dialogo.Query().setSql(kCamaras);
    // Result columns count from 1, unlike the title columns, which count from 0.
    dialogo.ResultField = 1;
    dialogo.WordSearch = true;
    EXPECT_EQ(dialogo.Open().toInt(), 4);
    EXPECT_EQ(naAbertura, (QStringList{"1", "2", "3", "4", "5", "6", "7"})) << "an empty search shows every row";
    EXPECT_EQ(dialogo.GetResults(2).toString(), QStringLiteral("O'BRIEN 50% OFF"));
    EXPECT_EQ(dialogo.Query().sqlText(), kCamaras) << "the statement is never rewritten by a search";
}

TEST_F(PesquisaGlobal, TitleClickTogglesTheDirectionAndKeepsTheCondition)
{
    QStringList asc, desc, ascDeNovo;
    QString sqlDesc;
    script.onModal([&](QDialog* d) {
        dialogo.RadioConteudo->setChecked(true);
        dialogo.Word_Search->setText(QStringLiteral("camara"));
        dialogo.B_LocalizaClick();
        dialogo.TituloClick(1);
        asc = codigos();
        dialogo.TituloClick(1);
        desc = codigos();
        sqlDesc = dialogo.Query().sqlText();
        dialogo.TituloClick(1);
        ascDeNovo = codigos();
        dialogo.B_CancelaClick();
        return d->result();
    });
    dialogo.Query().setSql(kCamaras);
    EXPECT_FALSE(dialogo.Open().isValid());
    // In byte order X comes before the underscore, so 6 precedes 5, and capitals come before small
    // letters, so 1 precedes 2.
    EXPECT_EQ(asc, (QStringList{"6", "5", "7", "1", "2"}));
    EXPECT_EQ(desc, (QStringList{"2", "1", "7", "5", "6"}));
    EXPECT_EQ(ascDeNovo, asc);
    EXPECT_EQ(sqlDesc, QStringLiteral("SELECT codigo \"Código\", descricao \"Descrição\" FROM t_camara where "
                                      "upper(descricao) LIKE :WordSearch order by \"Descrição\" DESC /* ORDER DESC */"));
}

TEST(PesquisaGlobalReordena, RebuildsTheStatementAroundWhereAndOrderBy)
{
    struct Caso {
        QString sql;
        QString campo;
        QString esperado;
    };
    // The direction is read from the trailing comment: the same column flips between ASC and DESC,
    // a different one starts at ASC. A quote inside a column name is doubled, which keeps it
    // within the quoted name.
    const QVector<Caso> casos{
        {"select a from t where x = 1", "A", "select a from t where x = 1 order by \"A\" ASC /* ORDER ASC */"},
        {"SELECT a FROM t WHERE x = 1 ORDER BY \"A\" ASC /* ORDER ASC */", "A",
         "SELECT a FROM t where x = 1 order by \"A\" DESC /* ORDER DESC */"},
        {"SELECT a FROM t WHERE x = 1 ORDER BY \"A\" DESC /* ORDER DESC */", "A",
         "SELECT a FROM t where x = 1 order by \"A\" ASC /* ORDER ASC */"},
        {"SELECT a FROM t ORDER BY \"B\" ASC /* ORDER ASC */", "A", "SELECT a FROM t order by \"A\" ASC /* ORDER ASC */"},
        {"select a from t order by \"A\"", "A", "select a from t"},   // the caller's plain order goes
        {"select a from t", "B\"x", "select a from t order by \"B\"\"x\" ASC /* ORDER ASC */"},
    };
    for (const Caso& caso : casos) EXPECT_EQ(TF_PesquisaGlobal::reordena(caso.sql, caso.campo), caso.esperado);
}

TEST_F(PesquisaGlobal, FailedReorderingShowsErroNoFiltroAndRestoresTheStatement)
{
    // json has no ordering: the reordered statement fails on the server.
    const QString sql = QStringLiteral(
        "SELECT codigo \"Código\", json_build_object('c', codigo) \"Dados\" FROM t_camara "
        "WHERE upper(descricao) LIKE :WordSearch");
    apoio::ErrosCapturados erros;
    QStringList antes, depois;
    QString sqlDepois;
    script.onModal([&](QDialog* d) {
        dialogo.Word_Search->setText(QStringLiteral("fria"));
        dialogo.B_LocalizaClick();
        antes = codigos();
        dialogo.TituloClick(1);
        depois = codigos();
        sqlDepois = dialogo.Query().sqlText();
        dialogo.B_OKClick();
        return d->result();
    });
    dialogo.Query().setSql(sql);
    // The first row, chamber 1, is current again after the statement is put back, so OK returns
    // its code.
    EXPECT_EQ(dialogo.Open().toInt(), 1);
    EXPECT_EQ(antes, (QStringList{"1", "2"}));
    EXPECT_EQ(depois, antes);
    EXPECT_EQ(sqlDepois, sql);
    // Record 0 is the dialog itself and record 1 the message; the count is asserted first because
    // record 1 is read by index.
    ASSERT_EQ(script.records().size(), 2);
    EXPECT_EQ(script.records()[1].kind, ui::MessageKind::Error);
    EXPECT_EQ(script.records()[1].text, QStringLiteral("Erro no filtro!"));
    EXPECT_TRUE(erros.mensagens.isEmpty()) << "handled by the dialog itself";
}

TEST_F(PesquisaGlobal, WithoutWordSearchTheStatementIsSimplyOpened)
{
    bool painelOculto = false;
    script.onModal([&](QDialog* d) {
        // Visibility means something only while the dialog is shown, so it is read here and
        // checked after Open.
        painelOculto = !dialogo.Panel1->isVisible() && !dialogo.B_Localiza->isVisible();
        EXPECT_EQ(d->focusWidget(), dialogo.DBGrid1);
        // Rows count from 0, so this is chamber 3. Open returns its second column, and GetResults
        // can still read its code after the dialog has closed.
        dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(2, 0));
        dialogo.DBGrid1DblClick();
        return d->result();
    });
    dialogo.Query().setSql(QStringLiteral("SELECT codigo \"Código\", descricao \"Descrição\" FROM t_camara ORDER BY codigo"));
    dialogo.WordSearch = false;
    dialogo.ResultField = 2;
    EXPECT_EQ(dialogo.Open().toString(), QStringLiteral("TUNEL DE CONGELAMENTO"));
    EXPECT_EQ(dialogo.GetResults(1).toInt(), 3);
    EXPECT_TRUE(painelOculto);
}

} // namespace
