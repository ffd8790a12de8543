/*
 * Drives the TF_FiltroGlobal2 dialog against an open query on the five lots, then checks the
 * statement it leaves, the rows that come back and the messages shown. A callback registered with
 * the scripted interaction plays the user: it runs while Filtro has the dialog open, fills the
 * criteria table and presses OK or cancel. The main query carries over from one call to the next
 * within a test, so a second filter starts from the statement the first one left.
 */
#include "framework/C_EntryGrid5.h"
#include "framework/C_FiltroGlobal2.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_entrygrid_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

namespace {

const QString kErro = "Erro no Critério de Seleção!";
// Shown for date columns, for a bad date as well as for an operator that dates don't take. The
// comparison is exact, so the order of the line break characters counts.
const QString kDataInvalida = "Data Inválida!\n\rFormato válido : DD/MM/AAAA";

using Row = QStringList;   // conector, campo, operador, valor1, valor2

// Adds an open query on the lots to the database fixture, with the helpers that run the dialog on
// it and read its conditions back.
class FiltroTest : public FrameworkDbTest {
protected:
    void SetUp() override
    {
        FrameworkDbTest::SetUp();
        main = std::make_unique<db::Query>(&conn);
        main->setSql(listStatement());
        main->setParam("peso_minimo", 0);
        main->open();
        original = main->sql();
    }
    void TearDown() override
    {
        // The query holds a pointer to conn, so it is released before the base closes the
        // connection.
        main.reset();
        FrameworkDbTest::TearDown();
    }

    // Runs the dialog on the main query; the user types the rows and presses OK.
    bool filter(const QList<Row>& rows, bool confirm = true)
    {
        TF_FiltroGlobal2 f;
        // Has to be registered before Filtro is called below, since it answers the dialog that
        // call opens. The captures by reference hold because f and rows live until filter returns.
        scripted.onModal([&](QDialog*) {
            for (const Row& r : rows) {
                f.Q_Criterio->append();
                // Columns are filled from the left, so a three-item row such as E, obs, NULO
                // leaves both values unset. An empty text goes in as null, which is how a row
                // without a column name is made.
                for (int c = 0; c < r.size(); ++c) f.Q_Criterio->field(c).setValue(r[c].isEmpty() ? QVariant() : r[c]);
                f.Q_Criterio->post();
            }
            if (confirm) f.B_OKClick();
            else f.B_CancelaClick();
            return f.result();
        });
        f.Filtro(main.get());
        // OK tells an applied filter from a refused or cancelled one: with bad criteria it stays
        // false although the OK button was pressed.
        return f.OK;
    }

    // Conditions of the current statement (the lines after "WHERE").
    QStringList conditions() const
    {
        // The search compares whole lines, so only a line that is exactly WHERE and a blank
        // counts; the inner select's own where line is passed over. The result runs to the end of
        // the statement and would take in an ORDER BY block too.
        const QStringList sql = main->sql();
        const int w = sql.indexOf("WHERE ");
        return w < 0 ? QStringList() : sql.mid(w + 1);
    }

    std::unique_ptr<db::Query> main;
    QStringList original;
};

TEST_F(FiltroTest, OperatorsSelectTheRows)
{
    const struct {
        Row row;
        QList<int> expected;
        // Null where only the rows and the number of lines are checked.
        const char* condition;
    } cases[] = {
        {{"E", "descricao", "IGUAL", "Boi"}, {1}, "\"descricao\" = :CRITERIO_FILTRO_1"},
        {{"E", "descricao", "DIFERENTE", "Boi"}, {2, 3, 4, 5}, "\"descricao\" <> :CRITERIO_FILTRO_1"},
        {{"E", "peso", "MAIOR", "180"}, {1, 5}, "\"peso\" > :CRITERIO_FILTRO_1"},
        {{"E", "peso", "MAIOR IGUAL", "180"}, {1, 2, 5}, "\"peso\" >= :CRITERIO_FILTRO_1"},
        {{"E", "peso", "MENOR", "120"}, {3}, "\"peso\" < :CRITERIO_FILTRO_1"},
        {{"E", "peso", "MENOR IGUAL", "120"}, {3, 4}, "\"peso\" <= :CRITERIO_FILTRO_1"},
        {{"E", "descricao", "INICIADO", "Boi"}, {1, 3}, "\"descricao\" LIKE :CRITERIO_FILTRO_1"},
        {{"E", "descricao", "FINALIZADO", "ada"}, {3}, "\"descricao\" LIKE :CRITERIO_FILTRO_1"},
        {{"E", "descricao", "CONTENDO", "ac"}, {2}, "\"descricao\" LIKE :CRITERIO_FILTRO_1"},
        {{"E", "peso", "ENTRE", "100", "200"}, {2, 4}, "\"peso\" BETWEEN :CRITERIO_FILTRO_1 AND :CRITERIO_FILTRO_2"},
        {{"E", "id", "DENTRO", " 1, '3' ,5"}, {1, 3, 5}, "\"id\" IN (:CRITERIO_FILTRO_1, :CRITERIO_FILTRO_2, :CRITERIO_FILTRO_3)"},
        {{"E", "descricao", "DENTRO", "'Vaca', Touro"}, {2, 5}, nullptr},
        {{"E", "obs", "NULO", "a", "b"}, {2}, "\"obs\" IS NULL"},
        // Numbers are compared as text by the LIKE operators.
        {{"E", "peso", "CONTENDO", "25"}, {1, 3}, "CAST(\"peso\" AS text) LIKE :CRITERIO_FILTRO_1"},
        // Dates as DD/MM/AAAA.
        {{"E", "data_abate", "IGUAL", "01/12/2026"}, {1, 5}, "\"data_abate\" = :CRITERIO_FILTRO_1"},
        {{"E", "data_abate", "ENTRE", "02/12/2026", "3/12/2026"}, {2, 3}, nullptr},
        {{"E", "data_abate", "DENTRO", "01/12/2026,03/12/2026"}, {1, 3, 5}, nullptr},
        // Typed values match literally; "%" and "_" only as LIKE wildcards.
        {{"E", "obs", "IGUAL", "O'Brien"}, {3}, nullptr},
        {{"E", "obs", "IGUAL", "100%"}, {4}, nullptr},
        {{"E", "obs", "IGUAL", "x' OR '1'='1"}, {}, nullptr},
        {{"E", "obs", "CONTENDO", "'"}, {3}, nullptr},
        {{"E", "obs", "INICIADO", "x_"}, {5}, nullptr},
        {{"E", "obs", "IGUAL", "a; drop table lote_teste; --"}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.join('|').toStdString());
        main->setSql(original);
        main->open();
        ASSERT_TRUE(filter({c.row}));
        EXPECT_TRUE(main->active());
        EXPECT_EQ(sortedIds(*main), c.expected);
        const QStringList cond = conditions();
        // One criterion makes one line, even ENTRE with two parameters or DENTRO with three.
        // Stopping here also protects the read of cond[0].
        ASSERT_EQ(cond.size(), 1);
        if (c.condition) {
            EXPECT_EQ(cond[0], c.condition);
        }
        // The typed text never becomes part of the statement.
        for (int v = 3; v < c.row.size(); ++v) {
            // One-character values are left out because they can occur in the statement anyway:
            // the a typed in the NULO row is also a letter of descricao.
            if (c.row[v].size() > 1) {
                EXPECT_FALSE(main->sqlText().contains(c.row[v].trimmed()));
            }
        }
        EXPECT_EQ(main->sql().mid(0, 4), original);
    }
    EXPECT_TRUE(scripted.texts().filter("Erro").isEmpty()) << scripted.texts().join('\n').toStdString();
    EXPECT_EQ(tdb.scalar("select count(*) from lote_teste"), "5");
}

TEST_F(FiltroTest, ConnectorsJoinConditionsAndTheFirstIsIgnored)
{
    // Lot 2 passes by its name. Lot 5 weighs 400 but its obs is x_y, so the AND part fails for it.
    // The leading OU has nothing to its left and is dropped.
    ASSERT_TRUE(filter({{"OU", "descricao", "IGUAL", "Vaca"}, {"OU", "peso", "MAIOR", "300"},
                        {"E", "obs", "NULO"}}));
    EXPECT_EQ(conditions(), (QStringList{"\"descricao\" = :CRITERIO_FILTRO_1", "OR \"peso\" > :CRITERIO_FILTRO_2",
                                         "AND \"obs\" IS NULL"}));
    // descricao = 'Vaca' OR (peso > 300 AND obs IS NULL)
    EXPECT_EQ(sortedIds(*main), (QList<int>{2}));
    ASSERT_TRUE(filter({{"E", "descricao", "IGUAL", "Vaca"}, {"OU", "peso", "MAIOR", "300"}}));
    EXPECT_EQ(sortedIds(*main), (QList<int>{2, 5}));
}

TEST_F(FiltroTest, FilteringTwiceLeavesOneWhereBlockAndKeepsTheQueryParameters)
{
    // A floor of 100 drops lot 3 at 90.25, which the first filter would otherwise match through
    // the o in Boiada.
    main->setParam("peso_minimo", 100);
    main->setSql(main->sql() << kClausulaOrderBy << "ORDER BY \"peso\" DESC");
    main->open();
    ASSERT_TRUE(filter({{"E", "descricao", "CONTENDO", "o"}}));
    EXPECT_EQ(ids(*main), (QList<int>{5, 1, 4}));
    ASSERT_TRUE(filter({{"E", "peso", "MENOR", "300"}, {"E", "descricao", "INICIADO", "N"}}));
    const QStringList sql = main->sql();
    // Lot 4 passes both filters, so the rows alone would not show a leftover first block; these
    // counts do.
    EXPECT_EQ(countLines(sql, kClausulaWhere), 1);
    EXPECT_EQ(sql.count("WHERE "), 1);
    EXPECT_EQ(countLines(sql, kClausulaOrderBy), 1);
    EXPECT_EQ(sql.last(), "ORDER BY \"peso\" DESC");
    EXPECT_EQ(ids(*main), (QList<int>{4}));
    EXPECT_EQ(main->param("peso_minimo").toInt(), 100);
}

TEST_F(FiltroTest, WithoutRowsThePreviousFilterGoes)
{
    ASSERT_TRUE(filter({{"E", "id", "IGUAL", "2"}}));
    EXPECT_EQ(ids(*main), (QList<int>{2}));
    // Confirming with no rows counts as an applied filter and returns true; the whole block goes,
    // marker lines included, so the statement equals the original again.
    ASSERT_TRUE(filter({}));
    EXPECT_EQ(main->sql(), original);
    EXPECT_EQ(sortedIds(*main), (QList<int>{1, 2, 3, 4, 5}));
}

// A refused criterion must change nothing: statement, open state and rows stay those of the filter
// applied before the loop.
TEST_F(FiltroTest, BadCriteriaKeepTheStatementAndRows)
{
    // A date column gets the date message even when the date itself is valid, as with CONTENDO;
    // 31/02/2026 has the right form but is no real day. The other failures share the general
    // message.
    const struct {
        Row row;
        QString message;
    } cases[] = {
        {{"E", "data_abate", "CONTENDO", "01/12/2026"}, kDataInvalida},
        {{"E", "data_abate", "IGUAL", "31/02/2026"}, kDataInvalida},
        {{"E", "data_abate", "IGUAL", "2026-12-01"}, kDataInvalida},
        {{"E", "data_abate", "ENTRE", "01/12/2026", "amanhã"}, kDataInvalida},
        {{"E", "peso", "IGUAL", "pesado"}, kErro},
        {{"E", "peso", "DENTRO", "1, dois"}, kErro},
        {{"E", "", "IGUAL", "1"}, kErro},
        {{"E", "descricao\" = descricao OR \"id", "IGUAL", "1"}, kErro},
        {{"E", "nao_existe", "IGUAL", "1"}, kErro},
        {{"E", "id", "QUALQUER", "1"}, kErro},
    };
    // Starting from a filter shows that earlier conditions are kept: lots 1, 2, 4 and 5 weigh more
    // than 100.
    ASSERT_TRUE(filter({{"E", "peso", "MAIOR", "100"}}));
    const QStringList before = main->sql();
    const QList<int> rows = sortedIds(*main);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.join('|').toStdString());
        scripted.clear();
        EXPECT_FALSE(filter({c.row}));
        EXPECT_EQ(scripted.texts().filter(c.message).size(), 1) << scripted.texts().join('\n').toStdString();
        const auto& last = scripted.records().last();
        EXPECT_EQ(last.kind, ui::MessageKind::Error);
        EXPECT_EQ(last.text, c.message);
        EXPECT_EQ(main->sql(), before);
        EXPECT_TRUE(main->active());
        EXPECT_EQ(sortedIds(*main), rows);
    }
    // The connection is still usable after the failed checks.
    EXPECT_FALSE(conn.inTransaction());
    ASSERT_TRUE(filter({{"E", "id", "IGUAL", "4"}}));
    EXPECT_EQ(ids(*main), (QList<int>{4}));
}

// The check fetches no row even when an "OU" row could bypass its false condition.
TEST_F(FiltroTest, CheckFetchesNoRowsWithAnOrCondition)
{
    // Each row the server returns draws one number from the sequence, which makes last_value a
    // counter of rows read.
    tdb.exec("create sequence conta_leitura");
    main->setSql(QStringList{"select /*PRG# 9999*/ l.*, nextval('conta_leitura') lida",
                             "  from (select id, descricao, peso from lote_teste) l"});
    main->open();
    const int before = tdb.scalar("select last_value from conta_leitura").toInt();
    ASSERT_TRUE(filter({{"E", "descricao", "IGUAL", "Vaca"}, {"OU", "peso", "MAIOR", "300"}}));
    EXPECT_EQ(sortedIds(*main), (QList<int>{2, 5}));
    // Only the two rows of the reopened list were read.
    EXPECT_EQ(tdb.scalar("select last_value from conta_leitura").toInt() - before, 2);
}

// A criterion that fails its check inside an open transaction leaves the
// transaction usable.
TEST_F(FiltroTest, FailedCheckKeepsAnOpenTransactionUsable)
{
    // PostgreSQL refuses further statements in a transaction once one has failed, until a
    // rollback. The check therefore must not leave the caller's transaction in that state.
    conn.startTransaction();
    conn.exec("update lote_teste set obs = 'na transação' where id = 1");
    EXPECT_FALSE(filter({{"E", "peso", "IGUAL", "pesado"}}));
    EXPECT_EQ(scripted.texts().filter(kErro).size(), 1);
    EXPECT_EQ(PQtransactionStatus(handle), PQTRANS_INTRANS);
    ASSERT_TRUE(filter({{"E", "id", "IGUAL", "1"}}));
    // The update is not committed yet, so seeing it shows that the filter reads through the same
    // connection and that nothing was rolled back.
    EXPECT_EQ(main->fieldByName("obs").asString(), "na transação");
    conn.commit();
    EXPECT_EQ(tdb.scalar("select obs from lote_teste where id = 1"), "na transação");
}

TEST_F(FiltroTest, CancelLeavesTheQueryUntouched)
{
    ASSERT_TRUE(filter({{"E", "id", "IGUAL", "2"}}));
    const QStringList before = main->sql();
    EXPECT_FALSE(filter({{"E", "id", "IGUAL", "3"}}, false));
    EXPECT_EQ(main->sql(), before);
    EXPECT_EQ(ids(*main), (QList<int>{2}));
    // Filters on id 2 and id 3 give the same text, since the value is a parameter; only the
    // parameter itself shows which one is in place.
    EXPECT_EQ(main->param("CRITERIO_FILTRO_1").toString(), "2");
}

TEST_F(FiltroTest, RowEditorDefaultsAndOperatorRules)
{
    TF_FiltroGlobal2 f;
    bool ran = false;
    scripted.onModal([&](QDialog*) -> int {
        ran = true;
        EXPECT_EQ(f.windowTitle(), "Filtro");
        EXPECT_EQ(f.size(), QSize(602, 309));
        EXPECT_EQ(f.Campos, (QStringList{"id", "descricao", "peso", "data_abate", "obs"}));
        EXPECT_EQ(f.CampoDefault, "id");
        EXPECT_EQ(f.ParametersValues.value("PESO_MINIMO").toInt(), 0);

        // A new row: "E", "IGUAL" and the first column.
        f.DBNavigator1InsertClick();
        db::MemoryTable& t = *f.Q_Criterio;
        EXPECT_EQ(t.fieldByName("conector").asString(), "E ");
        EXPECT_EQ(t.fieldByName("operador").asString().trimmed(), "IGUAL");
        EXPECT_EQ(t.fieldByName("campo").asString().trimmed(), "id");
        // Values come back padded with blanks to the column width, here 2 characters filled to 30,
        // so the other comparisons trim them.
        EXPECT_EQ(t.fieldByName("campo").asString().size(), 30);
        t.fieldByName("valor1").setValue("7");
        t.fieldByName("valor2").setValue("9");
        t.post();
        EXPECT_FALSE(f.valor2Editavel(0));   // the second value only serves "ENTRE"

        // "ENTRE" keeps both values; anything else drops the second; "NULO" both.
        t.edit();
        t.fieldByName("operador").setValue("ENTRE");
        t.fieldByName("valor2").setValue("9");
        t.post();
        EXPECT_TRUE(f.valor2Editavel(0));
        EXPECT_EQ(t.fieldByName("valor2").asString().trimmed(), "9");
        t.edit();
        t.fieldByName("operador").setValue("MAIOR");
        t.post();
        EXPECT_TRUE(t.fieldByName("valor2").isNull());
        EXPECT_EQ(t.fieldByName("valor1").asString().trimmed(), "7");
        t.edit();
        t.fieldByName("operador").setValue("NULO");
        t.post();
        EXPECT_TRUE(t.fieldByName("valor1").isNull());
        EXPECT_FALSE(f.valor1Editavel(0));

        // The value boxes of the row editor are read-only where they serve nothing.
        QAbstractItemModel* m = f.DBCtrlGrid1->model();
        // Columns follow the order of Row, so 3 is valor1. The row is still NULO, which takes no
        // value, hence the read-only box.
        f.DBCtrlGrid1->setCurrentIndex(m->index(0, 3));
        f.DBCtrlGrid1->edit(m->index(0, 3));
        auto* valor1 = f.DBCtrlGrid1->findChild<QLineEdit*>("DBEdit1");
        EXPECT_TRUE(valor1 && valor1->isReadOnly());
        f.DBCtrlGrid1->setCurrentIndex(m->index(0, 2));
        f.DBCtrlGrid1->edit(m->index(0, 2));
        auto* operador = f.DBCtrlGrid1->findChild<QComboBox*>("DBComboBox2");
        // An ASSERT cannot be used in this callback, since it returns a value; the if below keeps
        // a missing box from being dereferenced.
        EXPECT_TRUE(operador != nullptr);
        if (operador) {
            EXPECT_EQ(operador->count(), TF_FiltroGlobal2::Operadores.size());
            EXPECT_EQ(operador->currentText(), "NULO");
        }
        f.DBCtrlGrid1->setCurrentIndex(m->index(0, 0));   // leaves the box, writing its value back
        EXPECT_EQ(t.value(0, 2).toString().trimmed(), "NULO");

        // Two more rows, each inserted before the current one.
        f.DBNavigator1InsertClick();
        t.fieldByName("conector").setValue("OU");
        t.fieldByName("campo").setValue("descricao");
        t.fieldByName("operador").setValue("CONTENDO");
        t.fieldByName("valor1").setValue("oi");
        t.post();
        // Goes in above the OU row, so the table reads peso, descricao, NULO, and the OU now
        // follows a condition it can join.
        f.DBNavigator1InsertClick();
        t.fieldByName("campo").setValue("peso");
        t.fieldByName("operador").setValue("ENTRE");
        t.fieldByName("valor1").setValue("100");
        t.fieldByName("valor2").setValue("200");
        t.post();
        EXPECT_FALSE(ui::saveScreenshot(&f, "filtroglobal2").isEmpty());
        EXPECT_EQ(t.recordCount(), 3);
        EXPECT_EQ(t.value(2, 2).toString().trimmed(), "NULO");
        // The deletion acts on the current row, so the NULO row is made current first.
        t.last();
        f.DBNavigator1DeleteClick();   // no confirmation asked
        EXPECT_EQ(t.recordCount(), 2);
        f.B_OKClick();
        return f.result();
    });
    f.Filtro(main.get());
    ASSERT_TRUE(ran);
    EXPECT_TRUE(f.OK);
    EXPECT_TRUE(f.ParametersValues.isEmpty());
    EXPECT_EQ(scripted.records().size(), 1);   // the dialog only, no confirmation
    // Lots weighing 100 to 200 or named "...oi...".
    EXPECT_EQ(sortedIds(*main), (QList<int>{1, 2, 3, 4}));
}

} // namespace
