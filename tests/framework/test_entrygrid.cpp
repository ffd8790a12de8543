/*
 * Drives list screens through the test database, checking how commands, ordering and filtering
 * change the grid, the buttons and the SQL text. Each test builds a screen with newScreen(), shows
 * it, then acts through click methods or simulated input. Showing comes first because that is when
 * permissions are read and the list gets its rows. Ordering and filtering both rewrite the
 * statement held by MainTable, so the tests check the resulting lines as well as the row ids.
 * Filter dialogs are modal, so their scripted handler has to be registered before the click that
 * opens them.
 */
#include "framework/C_EntryGrid5.h"
#include "framework/C_FiltroGlobal2.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_entrygrid_fixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QRegularExpression>

namespace {

class EntryGridTest : public FrameworkDbTest {
protected:
    // A list screen over the lots, with its grid set the way derived screens do.
    std::unique_ptr<TF_EntryGrid5> newScreen(const QStringList& sql = listStatement(), bool gridView = false)
    {
        // The caller owns the screen. Widgets added below get ClientArea as parent, so Qt deletes
        // them along with it.
        auto s = std::make_unique<TF_EntryGrid5>();
        s->setWindowTitle("Lotes");
        s->resize(640, 360);
        s->MainTable->setSql(sql);
        // With a minimum of 0 the list holds all five lots. Tests raise this value before show()
        // to get a shorter or empty list.
        s->MainTable->setParam("peso_minimo", 0);
        // This order fixes the column numbers passed to the title clicks: 0 is id, 1 descricao, 2
        // peso and 3 data_abate.
        s->DS_MainTable->setColumns({{"id", "Código"}, {"descricao", "Descrição"}, {"peso", "Peso"},
                                     {"data_abate", "Data Abate"}});
        // Both variants share the DS_MainTable model. The setter decides whether a test reaches
        // the grid through cxGridTV or Grid, and the two react differently to repeated title
        // clicks.
        if (gridView) {
            auto* view = new QTableView(s->ClientArea);
            view->setModel(s->DS_MainTable);
            s->ClientLayout->addWidget(view);
            s->setGridTV(view);
        } else {
            auto* grid = new ui::DBGrid(s->ClientArea);
            grid->setModel(s->DS_MainTable);
            s->ClientLayout->addWidget(grid);
            s->setGrid(grid);
        }
        return s;
    }

    // A plain aggregate, filled by position here and in the case tables, so reordering the members
    // would silently change what those tables mean.
    struct Enabled {
        bool novo, altera, exclui, imprime;
    };
    // Checks the rules that hold in every state, then returns the four states that depend on
    // permissions and rows for the caller to compare.
    static Enabled enabled(TF_EntryGrid5& s)
    {
        // Menu items always follow their buttons.
        EXPECT_EQ(s.Novo1->isEnabled(), s.B_Novo->isEnabled());
        EXPECT_EQ(s.Altera1->isEnabled(), s.B_Altera->isEnabled());
        EXPECT_EQ(s.Exclui1->isEnabled(), s.B_Exclui->isEnabled());
        EXPECT_EQ(s.Imprime1->isEnabled(), s.B_Print->isEnabled());
        // Never disabled by the base.
        EXPECT_TRUE(s.B_Filtro->isEnabled() && s.B_Localiza->isEnabled() && s.B_Sair->isEnabled());
        EXPECT_TRUE(s.Filtro1->isEnabled() && s.Sair1->isEnabled());
        return {s.B_Novo->isEnabled(), s.B_Altera->isEnabled(), s.B_Exclui->isEnabled(), s.B_Print->isEnabled()};
    }
};

TEST_F(EntryGridTest, ToolbarAndMenuCarryCaptionsHintsAndShortcuts)
{
    auto s = newScreen();
    EXPECT_EQ(s->windowTitle(), "Lotes");
    // A screen whose title was not set keeps the default one.
    EXPECT_EQ(TF_EntryGrid5().windowTitle(), "EntryGrid5");
    // A null item marks a command that has a button but no menu entry; its shortcut is then left
    // empty and not compared.
    const struct {
        QToolButton* button;
        QAction* item;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
    } commands[] = {
        {s->B_Novo, s->Novo1, "&Novo", "Cria um novo registro", QKeySequence(Qt::Key_Insert)},
        {s->B_Altera, s->Altera1, "&Altera", "Altera o registro corrente", QKeySequence(Qt::ALT | Qt::Key_Return)},
        {s->B_Exclui, s->Exclui1, "&Exclui", "Exclui o registro corrente", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {s->B_Localiza, nullptr, "&Localiza", "Localiza um registro", {}},
        {s->B_Pesquisa_Principal, nullptr, "&Pesquisa", "Localiza um registro", {}},
        {s->B_Filtro, s->Filtro1, "&Filtro", "Filtra os dados", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {s->B_Print, s->Imprime1, "&Imprime", "Imprime relatório de conferência", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {s->B_Sair, s->Sair1, "&Sair", "Fechar a janela", QKeySequence(Qt::ALT | Qt::Key_F4)},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.hint));
        if (c.item) {
            EXPECT_EQ(c.item->text(), QString::fromUtf8(c.caption));
            EXPECT_EQ(c.item->shortcut(), c.shortcut);
            // Qt activates an action's shortcut through the widgets it was added to, so being in
            // the popup menu alone would not make the key work in the window.
            EXPECT_TRUE(s->actions().contains(c.item)) << "shortcut not active on the window";
        }
    }
    EXPECT_FALSE(s->commandVisible(s->B_Pesquisa_Principal));
    EXPECT_TRUE(s->commandVisible(s->B_Novo));
    // Separators after "&Exclui" and after "&Imprime" in the menu.
    const auto items = s->PopupMenu1->actions();
    // Six commands plus two separators. This is an assertion that stops the test, because the next
    // lines index into the list.
    ASSERT_EQ(items.size(), 8);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_TRUE(items[6]->isSeparator());
    // A menu item performs its button's click.
    int altera = 0;
    QObject::connect(s->B_Altera, &QToolButton::clicked, [&] { ++altera; });
    // Altera needs a row to be enabled, and a disabled button emits no clicked signal, so the list
    // is shown before the item is triggered.
    s->show();
    s->Altera1->trigger();
    EXPECT_EQ(altera, 1);
}

// Novo depends on the insert permission alone, Altera and Imprime on having rows, and Exclui on
// both rows and the delete permission. The "no update only" case fixes that NO_Update is recorded
// but leaves Altera enabled.
TEST_F(EntryGridTest, CommandsFollowPermissionsAndRows)
{
    const struct {
        const char* name;
        int noInsert, noUpdate, noDelete;
        double pesoMinimo;   // 1000 leaves the list empty
        Enabled expected;
    } cases[] = {
        {"all allowed, rows", 0, 0, 0, 0, {true, true, true, true}},
        {"no insert, no delete, rows", 1, 0, 1, 0, {false, true, false, true}},
        {"no update only, rows", 0, 1, 0, 0, {true, true, true, true}},
        {"all allowed, empty", 0, 0, 0, 1000, {true, false, false, false}},
        {"no insert, empty", 1, 0, 0, 1000, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPermissions(c.noInsert, c.noUpdate, c.noDelete);
        auto s = newScreen();
        // Replaces the 0 set by newScreen(). It has to happen before show(), which loads the list.
        s->MainTable->setParam("peso_minimo", c.pesoMinimo);
        s->show();
        EXPECT_EQ(s->NO_Insert, c.noInsert == 1);
        EXPECT_EQ(s->NO_Update, c.noUpdate == 1);
        EXPECT_EQ(s->NO_Delete, c.noDelete == 1);
        const Enabled e = enabled(*s);
        EXPECT_EQ(e.novo, c.expected.novo);
        EXPECT_EQ(e.altera, c.expected.altera);
        EXPECT_EQ(e.exclui, c.expected.exclui);
        EXPECT_EQ(e.imprime, c.expected.imprime);
        // Converted to std::string because comparing two const char pointers would compare
        // addresses instead of text.
        if (std::string(c.name) == "no insert, no delete, rows") {
            EXPECT_FALSE(ui::saveScreenshot(s.get(), "entrygrid5_sem_inclusao_exclusao").isEmpty());
        }
    }
}

TEST_F(EntryGridTest, PermissionsAreReadOnEveryShowForTheCurrentScreen)
{
    setPermissions(0, 0, 0);
    // A screen's own row wins over the user's general one.
    tdb.exec("insert into vorta.permissao_programa (usuario, programa, no_insert, no_update, no_delete)"
             " values (upper(session_user), 9999, 0, 0, 1)");
    auto s = newScreen();
    // The current program is not 9999 yet, so the general row applies and deleting stays allowed
    // despite the row inserted above.
    s->show();
    EXPECT_FALSE(s->NO_Delete);
    EXPECT_TRUE(s->B_Exclui->isEnabled());
    EXPECT_FALSE(ui::saveScreenshot(s.get(), "entrygrid5_lista").isEmpty());
    // Leaving hides the window but the object stays alive, which lets the same screen be shown
    // again below.
    s->B_SairClick();
    EXPECT_FALSE(s->isVisible());

    // The result is not needed, but libpq hands its ownership to the caller, so it is cleared at
    // once.
    PQclear(PQexec(handle, "select vorta.pkg_vorta_set_programa(9999)"));
    s->show();
    // The same object now reports the opposite value, so the flags cannot be cached from the first
    // show.
    EXPECT_TRUE(s->NO_Delete);
    EXPECT_FALSE(s->B_Exclui->isEnabled());
    EXPECT_FALSE(s->Exclui1->isEnabled());
}

// The commands must follow the row count as records change, without another show(): one row, then
// none after the delete, then one again after the post.
TEST_F(EntryGridTest, RowsCountAfterPostAndDelete)
{
    auto s = newScreen();
    s->MainTable->updateSql.deleteSql = {"delete from lote_teste where id = :OLD_id"};
    // Starting from a single row means one delete is enough to empty the list.
    s->MainTable->setParam("peso_minimo", 300);   // only the bull
    s->show();
    EXPECT_TRUE(s->B_Altera->isEnabled());
    s->MainTable->deleteRecord();
    EXPECT_FALSE(s->B_Altera->isEnabled());
    EXPECT_FALSE(s->Exclui1->isEnabled());
    s->MainTable->append();
    s->MainTable->fieldByName("id").setValue(9);
    s->MainTable->post();
    EXPECT_TRUE(s->B_Altera->isEnabled());
    EXPECT_TRUE(s->B_Print->isEnabled());
}

// On the plain grid each title click replaces the previous ordering and does not toggle it. After
// four clicks on three different titles, one marker and one clause remain, naming the last column.
TEST_F(EntryGridTest, ThreeTitleClicksLeaveOneOrderByBlock)
{
    auto s = newScreen();
    s->show();
    s->CliqueTitulo(s->Grid, 1);   // descricao
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{1, 3, 4, 5, 2}));
    s->CliqueTitulo(s->Grid, 2);   // peso
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 2, 1, 5}));
    s->CliqueTitulo(s->Grid, 2);   // the same title again: still ascending
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 2, 1, 5}));
    s->CliqueTitulo(s->Grid, 0);   // id
    const QStringList sql = s->MainTable->sql();
    EXPECT_EQ(countLines(sql, kClausulaOrderBy), 1);
    EXPECT_EQ(countLines(sql, kClausulaWhere), 1);
    EXPECT_EQ(countLines(sql, "ORDER BY"), 2);   // the marker and the clause
    EXPECT_EQ(sql.last(), "ORDER BY \"id\"");
    // The blocks are appended after the original statement, whose four lines must come through
    // unchanged.
    EXPECT_EQ(sql.mid(0, 4), listStatement());
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(s->MainTable->active());
}

TEST_F(EntryGridTest, ClickOnAGridTitleOrdersTheList)
{
    auto s = newScreen();
    s->show();
    QHeaderView* header = s->Grid->horizontalHeader();
    // The middle of the peso section, in viewport coordinates. Clicking near an edge could start a
    // column resize instead of a title click.
    const QPoint at(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"peso\"");
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 2, 1, 5}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(EntryGridTest, OrderingKeepsAnExistingWhereMarkerAndQuotesTheName)
{
    // The SQL alias "Peso ""Bruto""" names the column Peso "Bruto". The subquery turns that alias
    // into a real column for the outer statement, and the where marker is already present before
    // any click.
    QStringList sql = {"select *", "  from (select id, descricao, peso as \"Peso \"\"Bruto\"\"\", data_abate",
                       "          from lote_teste where peso >= :peso_minimo) l", kClausulaWhere};
    auto s = newScreen(sql);
    // The model takes the bare name. Ordering must wrap it in quotes and double the inner ones, or
    // the clause would not parse.
    s->DS_MainTable->setColumns({{"id"}, {"descricao"}, {"Peso \"Bruto\""}});
    s->show();
    s->CliqueTitulo(s->Grid, 2);
    // The second click would expose a marker being added again.
    s->CliqueTitulo(s->Grid, 2);
    const QStringList now = s->MainTable->sql();
    EXPECT_EQ(countLines(now, kClausulaWhere), 1);
    EXPECT_EQ(now.last(), "ORDER BY \"Peso \"\"Bruto\"\"\"");
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 2, 1, 5}));
}

// Directions run ASC, DESC for peso, then ASC, DESC, ASC for descricao, and the mouse click at the
// end makes it DESC. A different title starts at ASC even when the previous column was left at
// DESC.
TEST_F(EntryGridTest, GridViewTitleTogglesTheDirection)
{
    auto s = newScreen(listStatement(), true);
    s->show();
    s->CliqueTituloCxGrid(s->cxGridTV, 2);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"peso\" ASC");
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 2, 1, 5}));
    s->CliqueTituloCxGrid(s->cxGridTV, 2);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"peso\" DESC");
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{5, 1, 2, 4, 3}));
    s->CliqueTituloCxGrid(s->cxGridTV, 1);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"descricao\" ASC");
    s->CliqueTituloCxGrid(s->cxGridTV, 1);
    s->CliqueTituloCxGrid(s->cxGridTV, 1);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"descricao\" ASC");
    EXPECT_EQ(countLines(s->MainTable->sql(), kClausulaOrderBy), 1);
    EXPECT_EQ(s->cxGridTV->currentIndex().column(), 1);   // the clicked title focused its column

    // A real click on the header goes the same way.
    QHeaderView* header = s->cxGridTV->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"descricao\" DESC");
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{2, 5, 4, 3, 1}));
}

// Fills the filter dialog's criteria and confirms it, as a user would.
ui::ScriptedInteraction::ModalHandler confirmCriteria(QList<QStringList> rows)
{
    // The rows are captured by value because the handler runs later, when the dialog opens, and
    // the caller's temporary list is gone by then.
    return [rows](QDialog* d) {
        auto* f = qobject_cast<TF_FiltroGlobal2*>(d);
        EXPECT_NE(f, nullptr);
        // A fatal gtest assertion cannot be used in a function returning a value, so the handler
        // leaves by hand. The cast keeps both returns of type int, as the deduced lambda type
        // requires.
        if (!f) return int(QDialog::Rejected);
        while (!f->Q_Criterio->isEmpty()) f->Q_Criterio->deleteRecord();
        // The dialog opens with the criteria kept from the last use, so they are deleted first and
        // these rows replace them instead of adding to them.
        for (const QStringList& r : rows) {
            f->Q_Criterio->append();
            // Values go in by position: connective, column, operator, first value, second value. A
            // row of four leaves the fifth field null.
            for (int c = 0; c < r.size(); ++c) f->Q_Criterio->field(c).setValue(r[c]);
            f->Q_Criterio->post();
        }
        f->B_OKClick();
        return f->result();
    };
}

TEST_F(EntryGridTest, FilterCriteriaAreKeptWhileOpenAndForgottenOnClose)
{
    auto s = newScreen();
    s->show();
    scripted.onModal(confirmCriteria({{"E", "descricao", "INICIADO", "Boi"}}));
    s->B_FiltroClick();
    EXPECT_EQ(s->F_FiltroGlobal2, nullptr);   // released after use
    EXPECT_EQ(sortedIds(*s->MainTable), (QList<int>{1, 3}));
    ASSERT_EQ(s->Q_Criterio_Filtro2->recordCount(), 1);
    // Blank-padded columns of 2, 30, 15, 40 and 40 characters.
    const QList<int> widths{2, 30, 15, 40};
    // "E" comes back as 2 characters and "descricao" as 30, which is why the text comparisons trim
    // first. The fifth column is left out here because it is null.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s->Q_Criterio_Filtro2->value(0, c).toString().size(), widths[c]) << c;
    EXPECT_TRUE(s->Q_Criterio_Filtro2->value(0, 4).isNull());   // no second value for this operator
    EXPECT_EQ(s->Q_Criterio_Filtro2->value(0, 3).toString().trimmed(), "Boi");

    // The next use starts from the kept criteria; cancelling keeps everything.
    QStringList seen;
    scripted.onModal([&](QDialog* d) {
        auto* f = qobject_cast<TF_FiltroGlobal2*>(d);
        for (int c = 0; c < 4; ++c) seen << f->Q_Criterio->value(0, c).toString().trimmed();
        // Changes a criterion and posts it inside the dialog before cancelling, so the checks
        // below prove that the edit does not reach the kept copy.
        f->Q_Criterio->edit();
        f->Q_Criterio->fieldByName("valor1").setValue("Vaca");
        f->Q_Criterio->post();
        f->B_CancelaClick();
        return f->result();
    });
    const QStringList before = s->MainTable->sql();
    s->B_FiltroClick();
    EXPECT_EQ(seen, (QStringList{"E", "descricao", "INICIADO", "Boi"}));
    EXPECT_EQ(s->MainTable->sql(), before);
    EXPECT_EQ(sortedIds(*s->MainTable), (QList<int>{1, 3}));
    EXPECT_EQ(s->Q_Criterio_Filtro2->value(0, 3).toString().trimmed(), "Boi");

    // Closing forgets them; the next show starts without criteria.
    s->B_SairClick();
    EXPECT_FALSE(s->Q_Criterio_Filtro2->active());
    s->show();
    EXPECT_TRUE(s->Q_Criterio_Filtro2->active());
    EXPECT_EQ(s->Q_Criterio_Filtro2->recordCount(), 0);
}

// The filter and ordering blocks are rewritten independently: a new filter replaces the old one
// and leaves the ordering alone, and a new ordering leaves the conditions alone.
TEST_F(EntryGridTest, SecondFilterLeavesOneWhereBlockAndOrderingSurvives)
{
    auto s = newScreen();
    s->show();
    s->CliqueTitulo(s->Grid, 2);   // order by peso
    scripted.onModal(confirmCriteria({{"E", "peso", "MAIOR", "100"}}));
    s->Filtro1Click();
    // Lot 3 is the lightest and drops out; the rest stay in peso order.
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{4, 2, 1, 5}));
    scripted.onModal(confirmCriteria({{"E", "peso", "MENOR", "300"}, {"E", "descricao", "DIFERENTE", "Vaca"}}));
    s->B_FiltroClick();
    const QStringList sql = s->MainTable->sql();
    EXPECT_EQ(countLines(sql, kClausulaWhere), 1);
    EXPECT_EQ(countLines(sql, kClausulaOrderBy), 1);
    // The anchored pattern matches a line holding nothing but the keyword and trailing blanks.
    EXPECT_EQ(sql.filter(QRegularExpression("^WHERE\\s*$")).size(), 1);
    EXPECT_EQ(sql.last(), "ORDER BY \"peso\"");
    // Lot 3 is back, so the first filter is gone and not combined with this one. Lot 5 fails the
    // weight limit and lot 2 is the "Vaca".
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{3, 4, 1}));
    EXPECT_EQ(s->Q_Criterio_Filtro2->recordCount(), 2);

    // Ordering after filtering keeps the conditions.
    s->CliqueTitulo(s->Grid, 1);
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{1, 3, 4}));
    EXPECT_EQ(countLines(s->MainTable->sql(), kClausulaWhere), 1);

    // No criteria: every row of the statement again, ordering kept.
    scripted.onModal(confirmCriteria({}));
    // Confirming an empty list removes the whole where block, its marker included, while the last
    // ordering, by descricao, stays.
    s->B_FiltroClick();
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{1, 3, 4, 5, 2}));
    EXPECT_EQ(countLines(s->MainTable->sql(), kClausulaWhere), 0);
    EXPECT_EQ(s->MainTable->sql().last(), "ORDER BY \"descricao\"");
}

// A rejected filter must leave the statement, the rows and the kept criteria as the last valid
// filter set them.
TEST_F(EntryGridTest, InvalidFilterKeepsTheListAndTheKeptCriteria)
{
    auto s = newScreen();
    s->show();
    scripted.onModal(confirmCriteria({{"E", "descricao", "IGUAL", "Boi"}}));
    s->B_FiltroClick();
    const QStringList sql = s->MainTable->sql();
    // The text "muito" cannot be compared with the numeric peso, so this criterion is refused with
    // a message.
    scripted.onModal(confirmCriteria({{"E", "peso", "IGUAL", "muito"}}));
    s->B_FiltroClick();
    EXPECT_TRUE(scripted.texts().contains("Erro no Critério de Seleção!"));
    EXPECT_EQ(s->MainTable->sql(), sql);
    // Equality matches lot 1 alone, whereas INICIADO with the same text also finds lot 3.
    EXPECT_EQ(ids(*s->MainTable), (QList<int>{1}));
    EXPECT_EQ(s->Q_Criterio_Filtro2->value(0, 1).toString().trimmed(), "descricao");
}

TEST_F(EntryGridTest, EscDoesNotCloseTheList)
{
    auto s = newScreen();
    s->show();
    activate(s.get());
    QTest::keyClick(s.get(), Qt::Key_Escape);
    EXPECT_TRUE(s->isVisible());
    // Leaving through B_SairClick() closes this dataset, so finding it active shows that the
    // closing path did not run.
    EXPECT_TRUE(s->Q_Criterio_Filtro2->active());
}

TEST_F(EntryGridTest, EnterMovesTheFocusOnlyWithKeyPreview)
{
    auto s = newScreen();
    auto* first = new QLineEdit(s->ClientArea);
    // Qt's default tab order follows creation, so this field comes right after the first one and
    // is where Enter should lead.
    auto* second = new QLineEdit(s->ClientArea);
    s->ClientLayout->insertWidget(0, first);
    s->ClientLayout->insertWidget(1, second);
    s->show();
    // Keyboard focus needs an active window, so this precedes setFocus().
    activate(s.get());
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    // Without key preview, Enter stays with the field that received it.
    EXPECT_EQ(s->focusWidget(), first);
    s->setKeyPreview(true);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(s->focusWidget(), second);
}

} // namespace
