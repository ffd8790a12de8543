/*
 * Exercises the record editor TF_DetailGrid5 against a real database table: saving, inserting,
 * deleting, closing with changes, locking by permission, and the keys. TF_EditorTeste is a small
 * derived screen bound to two queries, lotes for the edited record and itens for the rows of its
 * grid. Edits go from the boxes into the cached row of lotes, and from there to the database in a
 * transaction that also covers the OnCommit hook. The tests compare what the editor's connection
 * sees with what a separate connection sees, which tells written data from committed data.
 */
#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_entrygrid_fixture.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

// A record editor as a derived screen builds one: data-bound edits for the
// lot, a command of its own and a data grid.
class TF_EditorTeste : public TF_DetailGrid5 {
public:
    TF_EditorTeste()
    {
        setWindowTitle("Lote");
        resize(520, 330);
        // A button added by the derived screen. The permission test expects the lock to cover it
        // along with the buttons of the base class.
        btnExtra = addToolButton("btnExtra", "&Extra", "Comando da tela derivada");
        auto* form = new QFormLayout;
        edtId = new ui::DBEdit(ClientArea);
        edtDescricao = new ui::DBEdit(ClientArea);
        edtPeso = new ui::DBEdit(ClientArea);
        form->addRow("Código", edtId);
        form->addRow("Descrição", edtDescricao);
        form->addRow("Peso", edtPeso);
        ClientLayout->addLayout(form);
        Grade = new ui::DBGrid(ClientArea);
        Grade->setObjectName("Grade");
        ClientLayout->addWidget(Grade);
        // This box has the focus when the editor opens, although edtId comes before it. The tests
        // that append text without choosing a box first rely on the description being ready.
        FirstTabField = edtDescricao;
    }

    // Connects the boxes and the grid to queries that are already open. The queries stay with the
    // caller and must outlive the editor.
    void bind(db::Query* lotes, db::Query* itens)
    {
        edtId->setDataField(lotes, "id");
        edtDescricao->setDataField(lotes, "descricao");
        edtPeso->setDataField(lotes, "peso");
        // The order of the columns matters, because tests address them by position: 0 is id, 1
        // descricao, 2 pesado and 3 peso. The editor is the parent of the model and deletes it.
        Grade->setModel(new db::DatasetModel(itens,
                                             {{"id", "Código"}, {"descricao", "Descrição", true},
                                              {"pesado", "Pesado", true, true}, {"peso", "Peso"}},
                                             this));
    }

    // Records who caused each showing, after the base class has done its work. The saving tests
    // use this list to see that the B_Novo command counts as a new showing.
    void FormShow(QObject* Sender) override
    {
        TF_DetailGrid5::FormShow(Sender);
        shows << Sender;
    }

    QToolButton* btnExtra;
    ui::DBEdit* edtId;
    ui::DBEdit* edtDescricao;
    ui::DBEdit* edtPeso;
    ui::DBGrid* Grade;
    QList<QObject*> shows;
};

class DetailGridTest : public FrameworkDbTest {
protected:
    // The base fixture comes first because openScreen needs its connection. TearDown goes the
    // other way round.
    void SetUp() override
    {
        FrameworkDbTest::SetUp();
        openScreen();
    }
    void TearDown() override
    {
        closeScreen();
        FrameworkDbTest::TearDown();
    }

    // Opens both queries before the editor is created and bound to them. lotes is ordered by id,
    // so moveTo(n) lands on the lot with id n + 1 in the starting data.
    void openScreen()
    {
        lotes = std::make_unique<db::Query>(&conn);
        lotes->setSql(QStringList{"select id, descricao, peso, data_abate, obs", "  from lote_teste", " order by id"});
        // With cached updates a posted row stays in memory until it is applied. This is what lets
        // a failed save keep the user's values while the database is rolled back.
        lotes->setCachedUpdates(true);
        // :OLD_id is the id as it was read, so the row is still found when the edit changes the id
        // itself.
        lotes->updateSql.modifySql = {"update lote_teste set id = :id, descricao = :descricao, peso = :peso",
                                      " where id = :OLD_id"};
        lotes->updateSql.insertSql = {"insert into lote_teste (id, descricao, peso) values (:id, :descricao, :peso)"};
        lotes->updateSql.deleteSql = {"delete from lote_teste where id = :OLD_id"};
        lotes->open();
        itens = std::make_unique<db::Query>(&conn);
        // pesado is computed from the weight: 250.50 is above 100 and gives 1. The statement ends
        // with a WHERE marker and has no ORDER BY block, the starting point for the title click
        // test.
        itens->setSql(QStringList{"select *", "  from (select id, descricao, peso,",
                                  "               case when peso > 100 then 1 else 0 end pesado",
                                  "          from lote_teste) i", kClausulaWhere});
        itens->setCachedUpdates(true);
        itens->open();
        editor = std::make_unique<TF_EditorTeste>();
        editor->bind(lotes.get(), itens.get());
    }
    // The editor goes first, since its boxes and its grid model still refer to the queries.
    void closeScreen()
    {
        editor.reset();
        itens.reset();
        lotes.reset();
    }
    // A new case of a table-driven test: the lots and the screen as at the start.
    void restart()
    {
        // The rows are reloaded while no query is open on them, and the new queries then read the
        // fresh data. Clearing the script and the errors lets a case count its records from zero.
        closeScreen();
        reloadLots();
        scripted.clear();
        errors.clear();
        openScreen();
    }

    // Types into a data-bound edit as a user would (the previous box is
    // left): over its whole text, or at its end.
    static void type(ui::DBEdit* edit, const QString& text)
    {
        // Taking the focus makes the box that had it hand its value over, as leaving it by hand
        // would.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void append(ui::DBEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Moves the cursor to the end without selecting, so " Bravo" typed after "Boi" gives "Boi
        // Bravo".
        edit->end(false);
        QTest::keyClicks(edit, text);
    }

    // Reads a column through tdb, outside the editor's connection, so changes of a transaction
    // that is still open do not show here.
    QString stored(int id, const char* column = "descricao")
    {
        return tdb.scalar(QStringLiteral("select %1 from lote_teste where id = %2").arg(column).arg(id));
    }

    // The value of a statement run on the test's own connection (inside its transaction).
    QString onConnection(const QString& sql)
    {
        db::Query q(&conn);
        q.setSql(sql);
        q.open();
        return q.field(0).asString();
    }

    // Counts just the questions put to the user. The showings of the editor are recorded in the
    // same list and have to be left out.
    int confirmations() const
    {
        int n = 0;
        for (const auto& r : scripted.records()) n += r.kind == ui::MessageKind::Confirmation ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the editor goes before the queries here too, as
    // in closeScreen.
    std::unique_ptr<db::Query> lotes;
    std::unique_ptr<db::Query> itens;
    std::unique_ptr<TF_EditorTeste> editor;
};

TEST_F(DetailGridTest, ToolbarAndMenusCarryCaptionsHintsAndShortcuts)
{
    TF_EditorTeste& e = *editor;
    const struct {
        QToolButton* button;
        QAction* item;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
    } commands[] = {
        {e.B_Novo, e.Novo1, "&Novo", "Gravar e inserir um registro", QKeySequence(Qt::Key_Insert)},
        {e.B_Grava, e.Grava1, "&Grava", "Gravar e fechar a tela", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {e.B_Sair, e.Sair1, "&Sair", "Fechar a janela", QKeySequence(Qt::Key_Escape)},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(c.item->text(), c.caption);
        EXPECT_EQ(c.item->shortcut(), c.shortcut);
        // A shortcut reacts in the window because its action was added to the window; being in a
        // popup menu alone would not make this check pass.
        EXPECT_TRUE(e.actions().contains(c.item));
    }
    EXPECT_EQ(e.PopupMenu1->actions().size(), 4);
    EXPECT_TRUE(e.PopupMenu1->actions()[2]->isSeparator());
    const auto second = e.PopupMenu2->actions();
    // An ASSERT, because the lines below index the three entries.
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0]->text(), "&Adiciona");
    EXPECT_EQ(second[0]->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(second[1]->text(), "&Modifica");
    EXPECT_EQ(second[1]->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(second[2]->text(), "&Exclui");
    EXPECT_EQ(second[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Text 0 is the question asked before a delete, text 1 the one asked when closing with
    // changes.
    EXPECT_EQ(e.siLang.text(0), "Deseja excluir registro?");
    EXPECT_EQ(e.siLang.text(1), "Dados alterados. Deseja gravar o registro?");
}

TEST_F(DetailGridTest, GravaSavesInATransactionAndRunsTheCommitHook)
{
    TF_EditorTeste& e = *editor;
    lotes->moveTo(1);   // Vaca
    // The two flags start with the opposite of what is expected, so the checks cannot pass unless
    // the hook has set them.
    struct {
        int calls = 0;
        bool excluindo = true, inTransaction = false;
        QString inside, outside;
    } hook;
    e.OnCommit = [&](bool excluindo) {
        ++hook.calls;
        hook.excluindo = excluindo;
        hook.inTransaction = conn.inTransaction();
        // The same row is read twice at the same moment: here inside the transaction of the save,
        // and on the next line from outside it.
        hook.inside = onConnection("select descricao from lote_teste where id = 2");
        hook.outside = stored(2);
    };
    // AlteraRegistro puts the row into Edit and then shows the editor, at which point this handler
    // runs. The checks after the call see the state once the window has closed.
    scripted.onModal([&](QDialog*) {
        activate(&e);
        EXPECT_EQ(e.focusWidget(), e.edtDescricao);   // the first field has the focus
        EXPECT_EQ(lotes->state(), db::DatasetState::Edit);
        append(e.edtDescricao, " Leiteira");
        EXPECT_FALSE(ui::saveScreenshot(&e, "detailgrid5_edicao").isEmpty());
        // Saves, runs the hook, commits and closes the window, in one call.
        e.B_GravaClick();
        EXPECT_FALSE(e.isVisible());
        return e.result();
    });
    e.AlteraRegistro(lotes.get());
    EXPECT_EQ(hook.calls, 1);
    EXPECT_FALSE(hook.excluindo);
    EXPECT_TRUE(hook.inTransaction);
    EXPECT_EQ(hook.inside, "Vaca Leiteira");   // the change reached the database before the hook
    EXPECT_EQ(hook.outside, "Vaca");           // and was not committed yet
    EXPECT_EQ(stored(2), "Vaca Leiteira");
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_FALSE(lotes->updatesPending());
    EXPECT_EQ(lotes->state(), db::DatasetState::Browse);
    EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Vaca Leiteira");
    EXPECT_EQ(confirmations(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DetailGridTest, GravaCommitsATransactionOpenedBefore)
{
    TF_EditorTeste& e = *editor;
    // An open transaction with work of its own must not stop the save. Grava goes on in it and
    // commits it, so the note in obs is stored together with the new weight.
    conn.startTransaction();
    conn.exec("update lote_teste set obs = 'antes' where id = 5");
    // AlteraRegistro is handed the query, but Altera and Grava work on MainTable, so it has to be
    // set first. The window is not shown in this test.
    e.MainTable = lotes.get();
    lotes->moveTo(4);
    e.Altera();
    lotes->fieldByName("peso").setValue(410);
    e.Grava();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(stored(5, "peso"), "410.00");
    EXPECT_EQ(stored(5, "obs"), "antes");
}

TEST_F(DetailGridTest, FailedSaveRollsBackAndKeepsTheUsersValues)
{
    const struct {
        const char* name;
        bool hookFails;
        QString peso;
    } cases[] = {
        {"refused by the database", false, "-5"},
        {"commit hook fails", true, "300"},
    };
    // The first case fails in the database because of the negative weight. The second fails one
    // step later, in the hook, when the row has already been written inside the transaction.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        TF_EditorTeste& e = *editor;
        QString seenInside;
        e.OnCommit = [&](bool) {
            seenInside = onConnection("select peso from lote_teste where id = 1");
            if (c.hookFails) throw db::DbError("falha na rotina de gravação");
        };
        scripted.onModal([&](QDialog*) {
            activate(&e);
            type(e.edtPeso, c.peso);
            append(e.edtDescricao, " Bravo");
            // The error reaches the caller, and the window stays open in Edit with the typed
            // values, so the user can correct them without typing everything again. The
            // transaction is already closed by then.
            EXPECT_THROW(e.B_GravaClick(), db::DbError);
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(lotes->state(), db::DatasetState::Edit);
            EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Boi Bravo");
            EXPECT_EQ(lotes->fieldByName("peso").asString(), c.peso);
            EXPECT_FALSE(conn.inTransaction());
            // Leaving without saving.
            scripted.answer(QMessageBox::No);
            // Closing now finds unsaved changes and asks. The answer has to be waiting before the
            // call, because the question is put and answered inside it.
            e.B_SairClick();
            EXPECT_FALSE(e.isVisible());
            return e.result();
        });
        e.AlteraRegistro(lotes.get());
        if (c.hookFails) {
            // A query field gives the weight as "300", while stored returns two decimals, as in
            // "250.50" below.
            EXPECT_EQ(seenInside, "300");   // written, then rolled back
        }
        EXPECT_EQ(stored(1), "Boi");
        EXPECT_EQ(stored(1, "peso"), "250.50");
        EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Boi");
        EXPECT_FALSE(lotes->updatesPending());
    }
}

TEST_F(DetailGridTest, NovoAfterAFailedSaveInsertsNothing)
{
    TF_EditorTeste& e = *editor;
    scripted.onModal([&](QDialog*) {
        activate(&e);
        EXPECT_EQ(lotes->state(), db::DatasetState::Insert);
        // Five stored lots and the new row, which so far exists in the cache alone.
        EXPECT_EQ(lotes->recordCount(), 6);
        type(e.edtId, "10");
        type(e.edtDescricao, "Garrote");
        type(e.edtPeso, "-1");
        // B_NovoClick saves first and starts another record just when that worked. Were the order
        // reversed, a refused lot would be left behind under a second empty row.
        EXPECT_THROW(e.B_NovoClick(), db::DbError);
        EXPECT_EQ(lotes->recordCount(), 6);   // no second new row
        EXPECT_EQ(e.shows.size(), 1);
        EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Garrote");
        EXPECT_EQ(tdb.scalar("select count(*) from lote_teste"), "5");

        // Corrected, the same command saves and starts another record.
        type(e.edtPeso, "210");
        e.B_NovoClick();
        EXPECT_EQ(stored(10), "Garrote");
        EXPECT_EQ(lotes->state(), db::DatasetState::Insert);
        // The five lots, the saved Garrote and the next empty row.
        EXPECT_EQ(lotes->recordCount(), 7);
        EXPECT_EQ(e.shows.size(), 2);
        // The second showing carries the button as its sender, which sets it apart from the
        // opening of the window.
        EXPECT_EQ(e.shows.last(), e.B_Novo);
        EXPECT_TRUE(e.edtDescricao->text().isEmpty());
        e.B_SairClick();   // the blank new record asks nothing
        EXPECT_FALSE(e.isVisible());
        return e.result();
    });
    e.NovoRegistro(lotes.get());
    EXPECT_EQ(confirmations(), 0);
    EXPECT_EQ(lotes->state(), db::DatasetState::Browse);
    // Leaving dropped the empty row, so the seven are back to six, the same number as in the
    // table.
    EXPECT_EQ(lotes->recordCount(), 6);
    EXPECT_EQ(tdb.scalar("select count(*) from lote_teste"), "6");
}

TEST_F(DetailGridTest, ClosingWithUnsavedChangesAsks)
{
    const struct {
        QMessageBox::StandardButton answer;
        bool closes;
        QString stored;
    } cases[] = {
        {QMessageBox::Yes, true, "Boi Bravo"},
        {QMessageBox::No, true, "Boi"},
        {QMessageBox::Cancel, false, "Boi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        restart();
        TF_EditorTeste& e = *editor;
        scripted.onModal([&](QDialog*) {
            activate(&e);
            append(e.edtDescricao, " Bravo");
            // Queued before the click, because B_SairClick asks and takes the answer in the same
            // call.
            scripted.answer(c.answer);
            e.B_SairClick();
            const auto& asked = scripted.records().last();
            EXPECT_EQ(asked.kind, ui::MessageKind::Confirmation);
            EXPECT_EQ(asked.text, "Dados alterados. Deseja gravar o registro?");
            // Yes saves and closes, No drops the change and closes, and Cancel keeps the window
            // with the row still in Edit.
            EXPECT_EQ(e.isVisible(), !c.closes);
            if (!c.closes) {
                EXPECT_EQ(lotes->state(), db::DatasetState::Edit);
                EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Boi Bravo");
                scripted.answer(QMessageBox::No);   // the closing that ends the test
            }
            // After Cancel the window is still open when the handler ends. It is then closed from
            // outside, which asks once more and takes the No queued above; this is why the row
            // ends as "Boi" in that case.
            return int(QDialog::Rejected);
        });
        e.AlteraRegistro(lotes.get());
        EXPECT_EQ(stored(1), c.stored);
        EXPECT_EQ(lotes->fieldByName("descricao").asString(), c.stored);
        EXPECT_FALSE(lotes->updatesPending());
    }
}

TEST_F(DetailGridTest, UserWithoutUpdatePermissionGetsALockedWindow)
{
    TF_EditorTeste& e = *editor;
    e.Adiciona1->setEnabled(false);   // a derived screen's own state survives the lock
    // The middle value is the one that denies updating; NO_Update is checked below.
    setPermissions(0, 1, 0);
    itens->moveTo(0);
    // Puts the current cell on the pesado column of the first lot, so that Space has a check box
    // to act on.
    e.Grade->setCurrentIndex(e.Grade->model()->index(0, 2));
    scripted.onModal([&](QDialog*) {
        activate(&e);
        EXPECT_TRUE(e.NO_Update);
        for (QToolButton* b : {e.B_Novo, e.B_Grava, e.btnExtra}) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(e.B_Sair->isEnabled());
        // Adiciona1 was already disabled before the lock, so its check holds for a different
        // reason than the others.
        for (QAction* a : {e.Novo1, e.Grava1, e.Adiciona1, e.Modifica1, e.Exclui1})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(e.Sair1->isEnabled());
        EXPECT_TRUE(e.Grade->readOnly());
        // FormShow has run for this opening, as the single entry in shows confirms later, and is
        // then taken off until the lock is lifted.
        EXPECT_FALSE(e.OnShow);   // detached
        // The ten match the objects the checks around this line name: the show handler, three
        // buttons, five menu items and the grid.
        EXPECT_EQ(e.SavedObjectsCount, 1 + 3 + 5 + 1);
        EXPECT_FALSE(e.SaveObjectsNow);
        // The grid refuses even its check boxes.
        e.Grade->setFocus();
        QTest::keyClick(e.Grade, Qt::Key_Space);
        // The lot weighs 250.50, so pesado starts at 1 and Space must not turn it to 0.
        EXPECT_EQ(itens->fieldByName("pesado").asInteger(), 1);
        // Data-bound edits still take typing, but nothing is saved.
        EXPECT_FALSE(e.edtDescricao->isReadOnly());
        append(e.edtDescricao, " Bravo");
        EXPECT_EQ(e.edtDescricao->text(), "Boi Bravo");
        EXPECT_FALSE(ui::saveScreenshot(&e, "detailgrid5_bloqueado").isEmpty());
        e.B_SairClick();   // never asks
        EXPECT_FALSE(e.isVisible());
        return e.result();
    });
    e.AlteraRegistro(lotes.get());
    EXPECT_EQ(confirmations(), 0);
    EXPECT_EQ(e.shows.size(), 1);
    EXPECT_EQ(lotes->state(), db::DatasetState::Browse);
    EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Boi");
    EXPECT_EQ(stored(1), "Boi");

    // A new record on the same window unlocks it.
    setPermissions(0, 0, 0);
    // The checks run at the start of the second showing, so the unlocking must have happened by
    // the time the window is up.
    scripted.onModal([&](QDialog*) {
        for (QToolButton* b : {e.B_Novo, e.B_Grava, e.btnExtra, e.B_Sair}) EXPECT_TRUE(b->isEnabled());
        for (QAction* a : {e.Novo1, e.Grava1, e.Modifica1, e.Exclui1, e.Sair1}) EXPECT_TRUE(a->isEnabled());
        // Unlocking puts back the state that was saved instead of enabling everything, so the item
        // the derived screen had switched off stays off.
        EXPECT_FALSE(e.Adiciona1->isEnabled());
        EXPECT_FALSE(e.Grade->readOnly());
        // The list of saved states is emptied once they are put back, so a later lock starts from
        // nothing.
        EXPECT_EQ(e.SavedObjectsCount, 0);
        activate(&e);
        e.Grade->setFocus();
        QTest::keyClick(e.Grade, Qt::Key_Space);
        // The same key that was refused under the lock now clears the check box.
        EXPECT_EQ(itens->fieldByName("pesado").asInteger(), 0);
        e.B_SairClick();
        return e.result();
    });
    e.NovoRegistro(lotes.get());
    EXPECT_EQ(e.shows.size(), 2);   // the show handler is back
}

TEST_F(DetailGridTest, ExcluiRegistroAsksOrTakesTheGivenAnswer)
{
    // Without a question, the value passed in retorno decides: 6 deletes and 7 does not. With a
    // question, the passed value is ignored and overwritten by the answer, so 7 comes back as 6
    // after Yes.
    const struct {
        const char* name;
        bool pergunta;
        int retorno;
        QMessageBox::StandardButton answer;
        bool deletes;
        int retornoAfter;
    } cases[] = {
        {"no question, yes", false, 6, QMessageBox::NoButton, true, 6},
        {"no question, other", false, 7, QMessageBox::NoButton, false, 7},
        {"asked, yes", true, 7, QMessageBox::Yes, true, 6},
        {"asked, no", true, 6, QMessageBox::No, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        TF_EditorTeste& e = *editor;
        QList<bool> hook;
        e.OnCommit = [&](bool excluindo) {
            hook << excluindo;
            EXPECT_TRUE(conn.inTransaction());
            // The row is already gone inside the transaction when the hook runs, so a hook can
            // rely on the delete having been carried out.
            EXPECT_EQ(onConnection("select count(*) from lote_teste where id = 4"), "0");
        };
        if (c.answer != QMessageBox::NoButton) scripted.answer(c.answer);
        lotes->moveTo(3);
        // A copy, because ExcluiRegistro changes its argument and the cases are constant.
        int retorno = c.retorno;
        e.ExcluiRegistro(lotes.get(), c.pergunta, retorno);
        EXPECT_EQ(retorno, c.retornoAfter);
        EXPECT_EQ(scripted.records().size(), c.pergunta ? 1 : 0);   // never shows the editor
        if (c.pergunta) {
            EXPECT_EQ(scripted.records()[0].text, "Deseja excluir registro?");
        }
        EXPECT_EQ(tdb.scalar("select count(*) from lote_teste where id = 4"), c.deletes ? "0" : "1");
        EXPECT_EQ(lotes->recordCount(), c.deletes ? 4 : 5);
        // The hook runs once with true for a delete, and not at all when the answer is no.
        EXPECT_EQ(hook, c.deletes ? QList<bool>{true} : QList<bool>{});
        EXPECT_FALSE(lotes->updatesPending());
        EXPECT_FALSE(conn.inTransaction());
    }
}

TEST_F(DetailGridTest, FailedDeleteRollsBackAndDiscardsTheCache)
{
    TF_EditorTeste& e = *editor;
    // A row that refers to lot 4 makes the database refuse to delete that lot.
    tdb.exec("insert into lote_teste_ref values (4)");
    lotes->moveTo(0);
    lotes->edit();
    lotes->fieldByName("descricao").setValue("Boi Velho");
    lotes->post();   // a change waiting in the cache
    lotes->moveTo(3);
    int retorno = TF_DetailGrid5::mrYes;
    // The failure undoes more than the delete. The posted change to lot 1 was waiting in the same
    // cache and is dropped with it, so both the table and the cache show "Boi" again.
    EXPECT_THROW(e.ExcluiRegistro(lotes.get(), false, retorno), db::DbError);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(tdb.scalar("select count(*) from lote_teste"), "5");
    EXPECT_EQ(stored(1), "Boi");
    EXPECT_EQ(lotes->recordCount(), 5);
    EXPECT_FALSE(lotes->updatesPending());
    // The position after the failure is not taken for granted; lot 1 is looked up by its id.
    ASSERT_TRUE(lotes->locate("id", 1));
    EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Boi");
}

TEST_F(DetailGridTest, ExecutaOnExitHandsTheValueOverAndRunsTheExitOnce)
{
    TF_EditorTeste& e = *editor;
    e.MainTable = lotes.get();
    lotes->moveTo(4);
    // Shown without the modal service, so no handler is needed and the steps run straight through
    // the test.
    e.show();
    activate(&e);
    int exits = 0;
    e.edtDescricao->OnExit = [&](QObject* sender) {
        ++exits;
        EXPECT_EQ(sender, e.edtDescricao);
        // The typed text is already in the field when the exit handler runs, so a validation can
        // read the new value from the query.
        EXPECT_EQ(lotes->fieldByName("descricao").asString(), "Touro Bravo");
    };
    append(e.edtDescricao, " Bravo");
    EXPECT_EQ(lotes->state(), db::DatasetState::Edit);
    // Runs the exit handling of the focused box although the user has not left it. The handler
    // runs once, stays attached, and the focus stays where it was.
    e.ExecutaOnExit();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(bool(e.edtDescricao->OnExit));
    EXPECT_EQ(e.focusWidget(), e.edtDescricao);

    // A refusing exit validation stops the save and stays attached.
    e.edtDescricao->OnExit = [&](QObject*) {
        ++exits;
        throw db::DbError("Descrição inválida");
    };
    // The save runs the exit handling first, so a handler that throws stops it before anything is
    // written.
    EXPECT_THROW(e.B_GravaClick(), db::DbError);
    EXPECT_EQ(exits, 2);
    EXPECT_TRUE(bool(e.edtDescricao->OnExit));
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(stored(5), "Touro");

    // So does a value the field cannot take.
    e.edtDescricao->OnExit = nullptr;
    // The refusing handler had to be removed first, since typing into the weight takes the focus
    // away from the description and would run it again.
    type(e.edtPeso, "muito");
    EXPECT_THROW(e.B_GravaClick(), db::DbError);
    // The focus stays on the box with the bad value, where the user has to correct it.
    EXPECT_EQ(e.focusWidget(), e.edtPeso);
    EXPECT_EQ(stored(5, "peso"), "400.00");
    // Drops the edit before the window is hidden, so no change is left pending when the fixture
    // closes the screen.
    e.Cancela();
    e.hide();
}

TEST_F(DetailGridTest, ConsultaRegistroDisablesSavingWhileShown)
{
    TF_EditorTeste& e = *editor;
    // Novo is switched off beforehand to see what is put back after viewing: Grava returns to
    // enabled, while Novo stays disabled because that was its earlier state.
    e.B_Novo->setEnabled(false);
    e.Novo1->setEnabled(false);
    scripted.onModal([&](QDialog*) {
        for (QToolButton* b : {e.B_Novo, e.B_Grava}) EXPECT_FALSE(b->isEnabled());
        for (QAction* a : {e.Novo1, e.Grava1}) EXPECT_FALSE(a->isEnabled());
        EXPECT_TRUE(e.B_Sair->isEnabled());
        // Viewing a record does not begin an edit, so leaving has nothing to ask about.
        EXPECT_EQ(lotes->state(), db::DatasetState::Browse);
        e.B_SairClick();
        return e.result();
    });
    e.ConsultaRegistro(lotes.get());
    EXPECT_TRUE(e.B_Grava->isEnabled());
    EXPECT_TRUE(e.Grava1->isEnabled());
    EXPECT_FALSE(e.B_Novo->isEnabled());
    EXPECT_FALSE(e.Novo1->isEnabled());
    EXPECT_EQ(confirmations(), 0);
}

TEST_F(DetailGridTest, TitleClicksOnAGridOfTheEditorOrderItsRows)
{
    TF_EditorTeste& e = *editor;
    // Connects the header of the grid to the ordering, which the simulated click further down
    // needs. The calls of CliqueTitulo pass the column number directly.
    e.routeTitleClicks(e.Grade);
    e.show();
    e.CliqueTitulo(e.Grade, 1);
    // Ordered by description: Boi comes first, with Touro and Vaca at the end.
    EXPECT_EQ(ids(*itens), (QList<int>{1, 3, 4, 5, 2}));
    QHeaderView* header = e.Grade->horizontalHeader();
    // The middle of the weight column in header coordinates. A click near an edge could be taken
    // for resizing the column.
    const QPoint at(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(ids(*itens), (QList<int>{3, 4, 2, 1, 5}));
    e.CliqueTitulo(e.Grade, 0);
    const QStringList sql = itens->sql();
    EXPECT_EQ(countLines(sql, kClausulaOrderBy), 1);
    // The editor adds a WHERE marker whenever it found no ordering block.
    EXPECT_EQ(countLines(sql, kClausulaWhere), 2);
    EXPECT_EQ(sql.last(), "ORDER BY \"id\"");
    EXPECT_EQ(ids(*itens), (QList<int>{1, 2, 3, 4, 5}));
    e.hide();
}

TEST_F(DetailGridTest, KeysOfTheEditor)
{
    TF_EditorTeste& e = *editor;
    // An additional multi-line box, created after the others, to see Enter handled by the box
    // itself.
    auto* notes = new QPlainTextEdit(e.ClientArea);
    e.ClientLayout->addWidget(notes);
    e.MainTable = lotes.get();
    e.Altera();
    e.show();
    activate(&e);
    // Enter moves to the next box; a multi-line box keeps it as a new line.
    e.edtId->setFocus();
    QTest::keyClick(e.edtId, Qt::Key_Return);
    EXPECT_EQ(e.focusWidget(), e.edtDescricao);
    notes->setFocus();
    QTest::keyClicks(notes, "a");
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(e.focusWidget(), notes);
    EXPECT_EQ(notes->toPlainText(), "a\n");
    // Ctrl+S saves and closes.
    append(e.edtDescricao, " Bravo");
    // Sent to a box and not to a button: the shortcut belongs to the window and works from
    // whichever control has the focus here. The save also takes over the text still being typed.
    QTest::keyClick(e.edtDescricao, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(1), "Boi Bravo");
    EXPECT_FALSE(e.isVisible());
    // Esc closes, asking first about unsaved changes.
    e.Altera();
    e.show();
    activate(&e);
    append(e.edtDescricao, "!");
    // The No has to be queued before Esc, since closing with the added "!" asks at once.
    scripted.answer(QMessageBox::No);
    QTest::keyClick(e.edtDescricao, Qt::Key_Escape);
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(stored(1), "Boi Bravo");
}

} // namespace

namespace {

// "&Novo" (window) and "&Adiciona" (grid menu) are both Ins: each fires where it belongs.
TEST_F(DetailGridTest, InsAddsInTheGridWithItsMenuAndSavesAndStartsANewRecordElsewhere)
{
    TF_EditorTeste& e = *editor;
    // Binds the second menu to the grid. This is what gives Ins a different meaning while the grid
    // has the focus.
    e.attachGridMenu(e.Grade);
    QSignalSpy novo(e.Novo1, &QAction::triggered);
    QSignalSpy adiciona(e.Adiciona1, &QAction::triggered);
    e.MainTable = lotes.get();
    e.Altera();
    e.show();
    activate(&e);

    e.Grade->setFocus();
    QTest::keyClick(e.Grade, Qt::Key_Insert);
    EXPECT_EQ(adiciona.count(), 1);
    EXPECT_EQ(novo.count(), 0);
    // Novo would have saved the record and begun another, so a row still in Edit confirms that the
    // window command did not run.
    EXPECT_EQ(lotes->state(), db::DatasetState::Edit);

    append(e.edtDescricao, " Bravo");
    // The same key outside the grid saves the changed lot and goes on to a new record, without
    // touching the grid command again.
    QTest::keyClick(e.edtDescricao, Qt::Key_Insert);
    EXPECT_EQ(novo.count(), 1);
    EXPECT_EQ(adiciona.count(), 1);
    EXPECT_EQ(stored(1), "Boi Bravo");
    EXPECT_EQ(lotes->state(), db::DatasetState::Insert);

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Abandons the new empty record so that the window can be hidden with nothing pending.
    e.MainTable->cancel();
    e.hide();
}

} // namespace
