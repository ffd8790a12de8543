/*
 * Exercises TF_PesquisaGlobal5 on PostgreSQL: searching, sorting by title, picking a row,
 * cancelling, and the failed and empty cases. A test registers a modal handler and then calls
 * Open; the handler works the widgets while the dialog is up, and checks what it sees or stores it
 * in locals for checks after Open. Rows must be read inside the handler, because the query is
 * closed by the time Open returns. Those locals are captured by reference, so Open has to run
 * while they are in scope.
 */
#include "framework/C_PesquisaGlobal5.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kCamaras =
    QStringLiteral(" SELECT /*PRG# 8011*/ c.codigo \"Código\", c.descricao \"Descrição\" FROM t_camara c ");

class PesquisaGlobal5 : public ::testing::Test {
protected:
    void SetUp() override { apoio::criaCamaras(modulo.banco()); }

    QStringList codigos() { return apoio::coluna(dialogo.Query(), 0); }
    // Lines from the WHERE marker up to the ORDER BY marker.
    QStringList blocoCondicao()
    {
        const QStringList linhas = dialogo.Query().sql();
        const int onde = linhas.indexOf(QString::fromLatin1(kClausulaWhere));
        const int ordem = linhas.indexOf(QString::fromLatin1(kClausulaOrderBy));
        // The WHERE marker is included and the ORDER BY marker is not, so a statement with one
        // condition gives two lines. If a marker is missing or they are out of order, the list is
        // empty.
        return onde >= 0 && ordem > onde ? linhas.mid(onde, ordem - onde) : QStringList();
    }
    // Leaves the column in ComboBox1 alone, so a test that wants another column selects it first.
    // The click searches at once, and when one row is left it also confirms the dialog; codigos()
    // can still read the rows afterwards, as the query stays open until Open returns.
    void pesquisa(const QString& texto, const QString& operador, QRadioButton* caixa)
    {
        dialogo.ComboBox2->setCurrentText(operador);
        caixa->setChecked(true);
        dialogo.Word_Search->setText(texto);
        dialogo.B_LocalizaClick();
    }

    // Members are destroyed in reverse order, so the dialog goes first and the module with its
    // connection last. Keep the dialog declared after both.
    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    TF_PesquisaGlobal5 dialogo;
};

TEST_F(PesquisaGlobal5, SearchWithOneRowConfirmsAtOnceAndReturnsTheResultColumn)
{
    bool painelVisivel = false, focoNaBusca = false, localizaSemTexto = true;
    QString colunaPadrao, operadorPadrao;
    script.onModal([&](QDialog* d) {
        painelVisivel = dialogo.Panel1->isVisible() && dialogo.B_Localiza->isVisible();
        focoNaBusca = d->focusWidget() == dialogo.Word_Search;
        localizaSemTexto = dialogo.B_Localiza->isEnabled();
        colunaPadrao = dialogo.ComboBox1->currentText();
        operadorPadrao = dialogo.ComboBox2->currentText();
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5_aberta"));
        QTest::keyClicks(dialogo.Word_Search, QStringLiteral("tunel"));
        EXPECT_TRUE(dialogo.B_Localiza->isEnabled());
        QTest::keyClick(dialogo.Word_Search, Qt::Key_Return);
        return d->result();
    });

    // Columns count from 1 in the select list: 1 returns Código and 2 preselects Descrição.
    // Operator 3 preselects Contendo. Typing tunel leaves one row, code 3, and the Enter that
    // searched also confirms, so no second key is needed.
    const QVariant valor = dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch);

    EXPECT_EQ(valor.toInt(), 3);
    EXPECT_TRUE(painelVisivel);
    EXPECT_TRUE(focoNaBusca);
    EXPECT_FALSE(localizaSemTexto);
    EXPECT_EQ(colunaPadrao, QStringLiteral("Descrição"));
    EXPECT_EQ(operadorPadrao, QStringLiteral("Contendo"));
    EXPECT_FALSE(dialogo.Query().active()) << "the query is closed when Open returns";
    EXPECT_EQ(dialogo.ComboBox2->count(), 9);
    EXPECT_EQ(dialogo.ComboBox2->itemText(0), QStringLiteral("Iniciado"));
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Pesquisa "));
}

TEST_F(PesquisaGlobal5, SecondSearchLeavesOneConditionAndOrderingSurvivesSearches)
{
    script.onModal([&](QDialog* d) {
        pesquisa(QStringLiteral("camara"), QStringLiteral("Contendo"), dialogo.RadioMaiuscula);
        EXPECT_EQ(codigos(), (QStringList{"1", "2", "5", "6", "7"}));
        EXPECT_EQ(dialogo.Query().recNo(), 0);
        EXPECT_TRUE(d->isVisible()) << "several rows: the dialog stays open";

        // Title click orders by that column and keeps the condition.
        dialogo.TituloClick(1);
        EXPECT_EQ(codigos(), (QStringList{"6", "5", "7", "1", "2"}));   // C collation
        EXPECT_EQ(blocoCondicao().size(), 2);
        EXPECT_EQ(dialogo.Query().sql().last(), QStringLiteral("ORDER BY \"Descrição\""));

        // A second search replaces the condition; the ordering stays.
        pesquisa(QStringLiteral("fria"), QStringLiteral("Contendo"), dialogo.RadioMaiuscula);
        const QStringList bloco = blocoCondicao();
        EXPECT_EQ(bloco.size(), 2);
        // The cast lets Upper and LIKE work on columns that are not text, and the typed value
        // appears here as a parameter. RadioMaiuscula is what puts Upper around the column.
        EXPECT_EQ(bloco.value(1), QStringLiteral("WHERE Upper(CAST(\"Descrição\" AS text)) LIKE :PESQUISA_VALOR"));
        EXPECT_EQ(apoio::linhasIniciadasPor(dialogo.Query().sql(), QStringLiteral("WHERE ")), 1);
        EXPECT_EQ(codigos(), (QStringList{"1", "2"}));
        EXPECT_EQ(dialogo.Query().sql().last(), QStringLiteral("ORDER BY \"Descrição\""));

        // Title columns count from 0, unlike the arguments of Open, so this sorts by Código. The
        // new ORDER BY has to replace the old one, as a second one would make the statement
        // invalid.
        dialogo.TituloClick(0);
        EXPECT_EQ(apoio::linhasIniciadasPor(dialogo.Query().sql(), QStringLiteral("ORDER BY ")), 1);
        EXPECT_EQ(codigos(), (QStringList{"1", "2"}));
        EXPECT_EQ(blocoCondicao().size(), 2);
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5_ordenada"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Escape);
        return d->result();
    });

    EXPECT_FALSE(dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch).isValid()) << "Esc cancels: null";
}

// Search texts that look like SQL are values: they never reach the statement's text.
TEST_F(PesquisaGlobal5, SearchTextIsBoundAndMatchedLiterallyOrAsLikePattern)
{
    struct Caso {
        QString texto;
        QString operador;
        QStringList esperados;
    };
    // The number of expected codes also decides how the dialog ends. One match confirms it and
    // Open returns a value; none or several leave it unaccepted and Open returns null. So o'brien
    // finds row 4 and confirms, while E_C finds rows 3, 5 and 6 and does not.
    const QVector<Caso> casos{
        {QStringLiteral("o'brien"), QStringLiteral("Contendo"), {"4"}},
        {QStringLiteral("50%"), QStringLiteral("Contendo"), {"4"}},           // "%" keeps its LIKE meaning
        {QStringLiteral("E_C"), QStringLiteral("Contendo"), {"3", "5", "6"}}, // so does "_" ("DE CONG")
        {QStringLiteral("' OR '1'='1"), QStringLiteral("Contendo"), {}},
        {QStringLiteral("x'); DROP TABLE t_camara; --"), QStringLiteral("="), {}},
        {QStringLiteral("\" IS NOT NULL OR \"Código"), QStringLiteral("Iniciado"), {}},
        {QStringLiteral("  camara fria 01  "), QStringLiteral("="), {"1"}},  // trimmed
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        QStringList encontrados;
        QString sql;
        script.onModal([&](QDialog* d) {
            pesquisa(caso.texto, caso.operador, dialogo.RadioMaiuscula);
            encontrados = codigos();
            sql = dialogo.Query().sqlText();
            return d->result();
        });
        const QVariant valor = dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch);
        EXPECT_EQ(encontrados, caso.esperados);
        // RadioMaiuscula compares in upper case, so the text is looked for in that form: had
        // o'brien been pasted into the statement, it would stand there as O'BRIEN.
        EXPECT_FALSE(sql.contains(caso.texto.trimmed().toUpper())) << sql.toStdString();
        EXPECT_EQ(valor.isValid(), caso.esperados.size() == 1) << "one row confirms, otherwise the handler cancels";
    }
    EXPECT_EQ(modulo.banco().scalar(QStringLiteral("SELECT count(*) FROM t_camara")), QStringLiteral("7"));
}

TEST_F(PesquisaGlobal5, CaseOptionsDecideHowTextAndColumnCompare)
{
    struct Caso {
        QRadioButton* caixa;
        QString texto;
        QStringList esperados;
    };
    // RadioMaiuscula and RadioMinuscula ignore case, so rows 1 and 2 match however the text is
    // typed. RadioIdentico compares as typed: Camara fria finds row 2 alone and camara fria finds
    // nothing. The last case must use RadioIdentico, because the check after the loop expects it
    // to be still set.
    const QVector<Caso> casos{
        {dialogo.RadioMaiuscula, QStringLiteral("camara fria"), {"1", "2"}},
        {dialogo.RadioMinuscula, QStringLiteral("CAMARA FRIA"), {"1", "2"}},
        {dialogo.RadioIdentico, QStringLiteral("Camara fria"), {"2"}},
        {dialogo.RadioIdentico, QStringLiteral("camara fria"), {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        QStringList encontrados;
        script.onModal([&](QDialog* d) {
            pesquisa(caso.texto, QStringLiteral("Iniciado"), caso.caixa);
            encontrados = codigos();
            return d->result();
        });
        dialogo.Open(kCamaras, 1, 2, 1, pgWordSearch);
        EXPECT_EQ(encontrados, caso.esperados);
    }
    // The option chosen survives into the next call.
    EXPECT_TRUE(dialogo.RadioIdentico->isChecked());
}

// Dates and numbers are found as the grid shows them.
TEST_F(PesquisaGlobal5, DatesAndNumbersCompareAsTheGridShowsThem)
{
    const QString sql = QStringLiteral(
        "SELECT v.codigo \"Código\", v.peso \"Peso\", v.abate \"Abate\" FROM (VALUES"
        " (1, 250.50::numeric(8,2), timestamp '2026-12-01 00:00:00'), (2, 1234.5, timestamp '2026-12-01 08:30:00'),"
        " (3, 250.5, timestamp '2026-12-02 00:00:00'), (4, 90.25, NULL), (5, -1234.5, timestamp '2026-12-02 00:00:00'))"
        " v (codigo, peso, abate)");
    // Values and their display differ on purpose in these rows. Rows 1 and 3 hold 250.50 and 250.5
    // but both show 250,5. With = the text 01/12/2026 finds row 1 only, since row 2 shows
    // 01/12/2026 08:30:00, while Iniciado finds both. Contendo with 1.234,5 also finds row 5,
    // which shows -1.234,5.
    const struct {
        const char* coluna;
        const char* operador;
        const char* texto;
        QStringList codigos;
    } casos[] = {
        {"Peso", "=", "250,5", {"1", "3"}},
        {"Peso", "Contendo", "1.234,5", {"2", "5"}},
        {"Peso", "Iniciado", "-1.2", {"5"}},
        {"Peso", "Finalizado", ",25", {"4"}},
        {"Abate", "=", "01/12/2026", {"1"}},
        {"Abate", "Iniciado", "01/12/2026", {"1", "2"}},
        {"Abate", "Contendo", "08:30", {"2"}},
        {"Abate", "=", "02/12/2026", {"3", "5"}},
        {"Código", "=", "4", {"4"}},
    };
    QStringList exibidos;
    script.onModal([&](QDialog* d) {
        // Collected before the first search, while the grid still holds all five rows.
        for (int linha = 0; linha < dialogo.modelo()->rowCount(); ++linha)
            exibidos << dialogo.modelo()->index(linha, 1).data().toString() + '|'
                    + dialogo.modelo()->index(linha, 2).data().toString();
        for (QRadioButton* caixa : {dialogo.RadioMaiuscula, dialogo.RadioIdentico}) {
            for (const auto& c : casos) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.coluna, c.operador, c.texto).toStdString());
                dialogo.ComboBox1->setCurrentText(QString::fromUtf8(c.coluna));
                pesquisa(QString::fromUtf8(c.texto), QString::fromUtf8(c.operador), caixa);
                QStringList achados = codigos();
                // No ORDER BY is in force, so the server may return rows in any order. Sorting as
                // text is enough for one-digit codes.
                achados.sort();
                EXPECT_EQ(achados, c.codigos);
            }
        }
        // Cases with a single match, such as ,25 on Peso, confirm the dialog on the way while the
        // loop goes on using its query. Returning Rejected ends the show as a cancel whatever
        // those cases have set.
        return int(QDialog::Rejected);
    });
    dialogo.Open(sql, 1, 2, 4, pgWordSearch);
    EXPECT_EQ(exibidos, (QStringList{"250,5|01/12/2026", "1.234,5|01/12/2026 08:30:00", "250,5|02/12/2026", "90,25|",
                                     "-1.234,5|02/12/2026"}));
}

// A search the server refuses keeps the last statement and its rows; Enter
// or F3 without a search text runs no search.
TEST_F(PesquisaGlobal5, FailedSearchKeepsTheLastRowsAndEmptyTextSearchesNothing)
{
    apoio::ErrosCapturados erros;
    QStringList antes, aposErro, aposVazio;
    QStringList blocoAntes, blocoAposErro;
    bool abertoAposErro = false, focoNaGrade = false;
    script.onModal([&](QDialog* d) {
        pesquisa(QStringLiteral("camara"), QStringLiteral("Contendo"), dialogo.RadioMaiuscula);
        antes = codigos();
        blocoAntes = blocoCondicao();
        // A LIKE pattern that ends with its escape character is refused by the server.
        dialogo.ComboBox2->setCurrentText(QStringLiteral("Finalizado"));
        // The literal is two characters, an a and a backslash. Finalizado puts the wildcard before
        // the text, so the backslash comes last in the pattern, where it has nothing to escape.
        dialogo.Word_Search->setText(QStringLiteral("a\\"));
        QTest::keyClick(dialogo.Word_Search, Qt::Key_Return);
        abertoAposErro = d->isVisible() && dialogo.Query().active();
        aposErro = codigos();
        blocoAposErro = blocoCondicao();
        // Focus goes back to the box first, so that the grid focus read at the end comes from the
        // keys pressed here. The two spaces trim to an empty text, and the rows of the first
        // search must remain.
        dialogo.Word_Search->setFocus();
        dialogo.Word_Search->setText(QStringLiteral("  "));
        QTest::keyClick(dialogo.Word_Search, Qt::Key_F3);
        QTest::keyClick(dialogo.Word_Search, Qt::Key_Return);
        aposVazio = codigos();
        focoNaGrade = d->focusWidget() == dialogo.DBGrid1;
        return int(QDialog::Rejected);
    });
    dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch);
    EXPECT_EQ(antes, (QStringList{"1", "2", "5", "6", "7"}));
    ASSERT_EQ(erros.mensagens.size(), 1);
    EXPECT_TRUE(erros.mensagens[0].contains(QStringLiteral("LIKE"))) << erros.mensagens[0].toStdString();
    EXPECT_TRUE(abertoAposErro);
    EXPECT_EQ(aposErro, antes);
    EXPECT_EQ(blocoAposErro, blocoAntes);
    EXPECT_EQ(aposVazio, antes);
    EXPECT_TRUE(focoNaGrade) << "Enter in the search box still moves to the grid";
}

TEST_F(PesquisaGlobal5, RowidColumnIsNeitherShownNorSearchable)
{
    // ctid is this database's row address; a statement selects it under the alias ROWID.
    const QString sql = QStringLiteral(
        "SELECT c.ctid::text \"ROWID\", c.codigo \"Código\", c.descricao \"Descrição\" FROM t_camara c");
    QStringList colunasGrade, colunasBusca;
    script.onModal([&](QDialog* d) {
        for (int i = 0; i < dialogo.modelo()->columnCount(); ++i) colunasGrade << dialogo.campoDaColuna(i);
        for (int i = 0; i < dialogo.ComboBox1->count(); ++i) colunasBusca << dialogo.ComboBox1->itemText(i);
        EXPECT_EQ(dialogo.ComboBox1->currentText(), QStringLiteral("Descrição"));
        dialogo.TituloClick(0);   // the first shown column is "Código"
        EXPECT_EQ(dialogo.Query().sql().last(), QStringLiteral("ORDER BY \"Código\""));
        // Sorted by Código, index 2 is the third row, code 3. Looking its ctid up after Open works
        // because the table is not updated in between: PostgreSQL gives a row a new ctid when it
        // is updated.
        dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(2, 1));
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5_rowid"));
        dialogo.DBGrid1DblClick();
        return d->result();
    });

    // These arguments count the statement's columns, ROWID included: 1 is the hidden ROWID and 3
    // is Descrição. Grid positions leave ROWID out and start at 0.
    const QVariant rowid = dialogo.Open(sql, 1, 3, 3, pgWordSearch);
    EXPECT_EQ(colunasGrade, (QStringList{"Código", "Descrição"}));
    EXPECT_EQ(colunasBusca, (QStringList{"Código", "Descrição"}));
    EXPECT_EQ(modulo.banco().scalar(QStringLiteral("SELECT codigo FROM t_camara WHERE ctid = '%1'::tid")
                                        .arg(rowid.toString())),
              QStringLiteral("3"))
        << "the value returned is the hidden ROWID of the chosen row";
}

TEST_F(PesquisaGlobal5, SingleStyleOnlyPicksARowWithTheGrid)
{
    bool painelOculto = false, f3Ignorado = false;
    script.onModal([&](QDialog* d) {
        // Read while the dialog is up: isVisible() is false for a child of a hidden window, so
        // after Open this check would pass for the wrong reason.
        painelOculto = !dialogo.Panel1->isVisible() && !dialogo.B_Localiza->isVisible()
                    && !dialogo.Localizar1->isEnabled();
        EXPECT_EQ(d->focusWidget(), dialogo.DBGrid1);
        const QString antes = dialogo.Query().sqlText();
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_F3);
        f3Ignorado = dialogo.Query().sqlText() == antes;
        dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(3, 1));
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5_simples"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Return);
        return d->result();
    });

    EXPECT_EQ(dialogo.Open(kCamaras, 1, 2, 3, pgSingle, QStringLiteral("Código")).toInt(), 4);
    EXPECT_TRUE(painelOculto);
    EXPECT_TRUE(f3Ignorado);
}

TEST_F(PesquisaGlobal5, EnterConfirmsOutsideTheSearchBoxAndEmptyResultKeepsTheDialogOpen)
{
    bool abertoSemLinhas = false;
    script.onModal([&](QDialog* d) {
        pesquisa(QStringLiteral("inexistente"), QStringLiteral("Contendo"), dialogo.RadioMaiuscula);
        abertoSemLinhas = d->isVisible() && dialogo.Query().isEmpty();
        // The prefix leaves more than one row, so the dialog waits and next() can move off the
        // first. The 6 returned is therefore the current row, not simply the first.
        pesquisa(QStringLiteral("ante"), QStringLiteral("Iniciado"), dialogo.RadioMaiuscula);
        dialogo.Query().next();
        QTest::keyClick(dialogo.ComboBox2, Qt::Key_Return);   // a search control other than the box
        return d->result();
    });
    EXPECT_EQ(dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch).toInt(), 6);
    EXPECT_TRUE(abertoSemLinhas);

    script.onModal([&](QDialog* d) {
        pesquisa(QStringLiteral("inexistente"), QStringLiteral("Contendo"), dialogo.RadioMaiuscula);
        // Confirming an empty result gives the same null as a cancel, as there is no current row
        // to take a value from.
        dialogo.B_OKClick();
        return d->result();
    });
    EXPECT_FALSE(dialogo.Open(kCamaras, 1, 2, 3, pgWordSearch).isValid()) << "no row, no value";
}

TEST_F(PesquisaGlobal5, FollowsTheDataBaseAliasAcrossConnections)
{
    script.onModal([&](QDialog* d) { dialogo.B_OKClick(); return d->result(); });
    EXPECT_EQ(dialogo.Open(QStringLiteral("SELECT 1 \"Um\" FROM dual"), 1, 1, 3, pgSingle).toInt(), 1);

    // The module may hand the dialog another session (a new DBSync): the next Open uses it.
    PGconn* outra = modulo.banco().connect();
    // The alias is given a pointer to this local object, and the test closes the raw handle
    // itself, so the order of the clean-up matters: register the module's connection again, let
    // Query() move to it, and close the handle last. Closing it earlier would leave the dialog on
    // a dead session.
    db::Connection segunda;
    segunda.adoptHandle(outra);
    db::registerAlias(QStringLiteral("Data_Base"), &segunda);
    // The server process id tells the sessions apart: pg_backend_pid(), asked through the dialog,
    // must equal what libpq reports for the new handle.
    int pidVisto = 0;
    script.onModal([&](QDialog* d) { pidVisto = dialogo.Query().field(0).asInteger(); dialogo.B_OKClick(); return d->result(); });
    dialogo.Open(QStringLiteral("SELECT pg_backend_pid() \"Pid\""), 1, 1, 3, pgSingle);
    EXPECT_EQ(pidVisto, PQbackendPID(outra));
    db::registerAlias(QStringLiteral("Data_Base"), &modulo.conexao());
    dialogo.Query();   // let go of the second connection before it goes
    PQfinish(outra);
}

} // namespace
