/*
 * Drives dialogs with simulated keys and mouse clicks and checks how they react: the message shown
 * by MensagemPadrao, the window TF_Single_Form5 and the filter window TFilter5. A
 * ScriptedInteraction stands in for the person: a handler given to onModal runs while the dialog
 * is up and returns its result code. The handler therefore has to be registered before the dialog
 * is run, an order showAndRun keeps for the window tests. SingleForm and FilterDialog put the same
 * controls into both base classes, so that their Enter and Esc rules can be compared.
 */
#include "framework/C_Filter5.h"
#include "framework/C_Form5.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/ui/WavFile.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Shows the dialog through the interaction service and runs body while it
// is on screen and active, as a person would find it.
template <typename Body>
int showAndRun(ui::ScriptedInteraction& script, QDialog* dialog, Body body)
{
    // The handler holds body by reference, which works because runModal calls it before showAndRun
    // returns.
    script.onModal([&](QDialog* d) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        body();
        // A body may leave the dialog open, as the Esc case of the filter does. Rejected is then
        // reported instead of a result that no closing has set; a closed dialog reports its own,
        // for example Accepted after OK.
        return d->isVisible() ? int(QDialog::Rejected) : d->result();
    });
    return ui::interaction().runModal(dialog);
}

// The controls every convention case needs: two edits, a multi-line box and
// a grid, in this tab order.
struct Controls {
    QLineEdit* first;
    QPlainTextEdit* memo;
    QLineEdit* second;
    QTableView* grid;
    QStandardItemModel* model;
};

// Qt's default tab order follows the order in which widgets are created, so the sequence of the
// new expressions matters more than the layout. The Enter cases count on memo being followed by
// second and second by grid.
Controls addControls(QWidget* area, QVBoxLayout* layout)
{
    Controls c;
    c.first = new QLineEdit(area);
    c.memo = new QPlainTextEdit(area);
    c.second = new QLineEdit(area);
    // The model belongs to area and is deleted with it, because setModel does not make a view the
    // owner of its model.
    c.model = new QStandardItemModel(2, 3, area);
    // The text of a cell names its place: row 1, column 2 holds "1/2".
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col)
            c.model->setItem(r, col, new QStandardItem(QStringLiteral("%1/%2").arg(r).arg(col)));
    c.grid = new QTableView(area);
    c.grid->setModel(c.model);
    // The casts give the braced list a single element type; without them the range of a for loop
    // cannot be deduced from mixed pointer types.
    for (QWidget* w : {static_cast<QWidget*>(c.first), static_cast<QWidget*>(c.memo),
                       static_cast<QWidget*>(c.second), static_cast<QWidget*>(c.grid)})
        layout->addWidget(w);
    return c;
}

// Counts the passes through B_SairClick, so that a test can tell a closing by the Sair command
// from one that went around it.
class SingleForm : public TF_Single_Form5 {
public:
    // The base class is built first, so ClientArea and ClientLayout already exist when addControls
    // uses them. FormCreate is called last, with the controls and the title in place.
    SingleForm() : controls(addControls(ClientArea, ClientLayout))
    {
        setWindowTitle(QStringLiteral("Tela simples"));
        FormCreate();
    }
    void B_SairClick() override
    {
        // Counted before the base method runs, since that one closes the window.
        ++sairClicks;
        TF_Single_Form5::B_SairClick();
    }
    Controls controls;
    int sairClicks = 0;
};

// Gives the filter window the same controls as SingleForm, but leaves out the FormCreate call.
class FilterDialog : public TFilter5 {
public:
    FilterDialog() : controls(addControls(ClientArea, ClientLayout))
    {
        setWindowTitle(QStringLiteral("Filtro"));
    }
    Controls controls;
};

} // namespace

// ---- MensagemPadrao

class MensagemPadraoTest : public ::testing::Test {
protected:
    // Points the sound lookup at a temporary folder that is empty at the start of a test, so
    // Erro.wav is present just where a test writes it.
    void SetUp() override { qputenv("VORTA_SOUND_DIR", sounds.path().toUtf8()); }
    // Runs before the members are destroyed, so the variable is gone before the folder it names.
    void TearDown() override { qunsetenv("VORTA_SOUND_DIR"); }
    QTemporaryDir sounds;
    // GoogleTest builds a new fixture for each test, so the records and the beep count start
    // empty.
    ui::ScriptedInteraction script;
};

TEST_F(MensagemPadraoTest, ShowsTrimmedTextInLargeRedBoldVerdanaWithOnlyOk)
{
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the dialog was released.
    QPointer<TF_MensagemPadrao> shown;
    // The look of the dialog has to be read in here, because it no longer exists once
    // MensagemPadrao returns.
    script.onModal([&](QDialog* d) {
        shown = qobject_cast<TF_MensagemPadrao*>(d);
        EXPECT_NE(shown, nullptr);
        EXPECT_TRUE(shown->btnOk->isVisible());
        EXPECT_FALSE(shown->btnSim->isVisible());
        EXPECT_FALSE(shown->btnNao->isVisible());
        EXPECT_EQ(shown->lblMsg->text(), QStringLiteral("Carcaça já pesada!"));
        EXPECT_EQ(shown->lblMsg->font().pointSize(), 27);
        EXPECT_TRUE(shown->lblMsg->font().bold());
        EXPECT_EQ(shown->lblMsg->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(shown->lblMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(shown->size(), QSize(710, 295));
        EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(shown->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        ui::saveScreenshot(shown, QStringLiteral("TF_MensagemPadrao"));
        QTest::keyClick(shown->btnOk, Qt::Key_Return);   // Enter closes with Ok
        return shown->result();
    });
    // Spaces and line breaks are cut from both ends, while the spaces between the words stay. The
    // 27 comes back as the point size of the label.
    MensagemPadrao(QStringLiteral("  \n Carcaça já pesada!\r\n  "), 27, false);

    // An ASSERT, because the lines below index the first record and must not run on an empty list.
    ASSERT_EQ(script.records().size(), 1);
    EXPECT_EQ(script.records()[0].kind, ui::MessageKind::Modal);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("Mensagem"));
    EXPECT_EQ(script.records()[0].text, QStringLiteral("Carcaça já pesada!"));
    EXPECT_EQ(script.records()[0].dialogClass, QStringLiteral("TF_MensagemPadrao"));
    EXPECT_EQ(shown, nullptr) << "the dialog is released after use";
    EXPECT_EQ(script.beeps(), 0) << "no sound was asked for";
}

TEST_F(MensagemPadraoTest, OkClosesWithAcceptedAndEscDoesNot)
{
    // Neither Accepted (1) nor Rejected (0), so a handler that did not run cannot pass for an
    // answer.
    int result = -1;
    script.onModal([&](QDialog* d) {
        auto* m = static_cast<TF_MensagemPadrao*>(d);
        QTest::keyClick(m, Qt::Key_Escape);
        EXPECT_TRUE(m->isVisible()) << "no close box, no cancel: Esc leaves the message up";
        QTest::mouseClick(m->btnOk, Qt::LeftButton);
        EXPECT_FALSE(m->isVisible());
        // Closing by OK hides the dialog but does not delete it yet, so its result can still be
        // read at this point.
        result = m->result();
        return result;
    });
    MensagemPadrao(QStringLiteral("Leitura inválida"), 16, false);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(MensagemPadraoTest, ErrorSoundBeepsWhenTheFileIsAbsent)
{
    // Starts with the opposite of the expected value; the check after the call can pass just when
    // the handler has run and read the player.
    bool enabled = true;
    script.onModal([&](QDialog* d) {
        enabled = static_cast<TF_MensagemPadrao*>(d)->PlayerErro->enabled();
        return int(QDialog::Accepted);
    });
    // The folder holds no Erro.wav, so the player is disabled and one beep takes its place. The
    // message is shown all the same.
    MensagemPadrao(QStringLiteral("Código de barras inválido"), 27, true);
    EXPECT_EQ(script.beeps(), 1);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("Código de barras inválido")});
}

TEST_F(MensagemPadraoTest, ErrorSoundPlaysTheFileWhenPresent)
{
    // The file must exist before the dialog is created. Without it the call would take the beep
    // path of the previous test, so a failed write ends the test here.
    ASSERT_TRUE(testsupport::writeWav(sounds.filePath(QStringLiteral("Erro.wav"))));
    bool enabled = false;
    QString file;
    script.onModal([&](QDialog* d) {
        auto* m = static_cast<TF_MensagemPadrao*>(d);
        enabled = m->PlayerErro->enabled();
        file = m->PlayerErro->localPath();
        return int(QDialog::Accepted);
    });
    MensagemPadrao(QStringLiteral("Código de barras inválido"), 27, true);
    // The file replaces the beep, so the two do not sound together.
    EXPECT_EQ(script.beeps(), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(file, sounds.filePath(QStringLiteral("Erro.wav")));
}

TEST_F(MensagemPadraoTest, DialogIsReleasedWhenShowingFails)
{
    QPointer<QDialog> shown;
    // The return type is spelled out because the body just throws; it would be deduced as void,
    // which does not fit a handler that returns a result code.
    script.onModal([&](QDialog* d) -> int {
        shown = d;
        throw std::runtime_error("falha ao mostrar");
    });
    // The exception passes through MensagemPadrao to its caller, and the dialog has to be
    // destroyed on that way out too.
    EXPECT_THROW(MensagemPadrao(QStringLiteral("x"), 9, false), std::runtime_error);
    EXPECT_EQ(shown, nullptr);
}

// ---- Enter convention

TEST(EnterKeyConvention, GridMovesToTheNextColumnAndWrapsKeepingTheKey)
{
    ui::ScriptedInteraction script;
    SingleForm form;
    QTableView* grid = form.controls.grid;
    // The spy is connected before the keys are sent and keeps its count after the window closes.
    QSignalSpy activated(grid, &QAbstractItemView::activated);
    showAndRun(script, &form, [&] {
        grid->setFocus();
        // Starting at row 1, column 1, Return goes to column 2, and Enter on the keypad then wraps
        // to column 0 of the same row instead of moving to another row.
        grid->setCurrentIndex(form.controls.model->index(1, 1));
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->currentIndex(), form.controls.model->index(1, 2));
        QTest::keyClick(grid, Qt::Key_Enter);
        EXPECT_EQ(grid->currentIndex(), form.controls.model->index(1, 0)) << "last column wraps to the first";
        EXPECT_TRUE(grid->hasFocus());
        ui::saveScreenshot(&form, QStringLiteral("TF_Single_Form5"));
    });
    // One activation per key press: the grid moves the cell but does not swallow the key, unlike
    // the edits below.
    EXPECT_EQ(activated.count(), 2) << "the grid still gets each Enter";
}

TEST(EnterKeyConvention, GridSkipsHiddenColumnsWhenWrapping)
{
    ui::ScriptedInteraction script;
    FilterDialog dialog;
    QTableView* grid = dialog.controls.grid;
    // With column 0 hidden, the wrap from column 2 must stop at 1, the first visible column.
    // Landing on 0 would put the current cell where the user cannot see it.
    grid->setColumnHidden(0, true);
    showAndRun(script, &dialog, [&] {
        grid->setFocus();
        grid->setCurrentIndex(dialog.controls.model->index(0, 2));
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->currentIndex(), dialog.controls.model->index(0, 1));
    });
}

TEST(EnterKeyConvention, EditMovesFocusLikeTabAndConsumesTheKey)
{
    struct Case { const char* name; bool filter; };
    for (const Case c : {Case{"TF_Single_Form5", false}, Case{"TFilter5", true}}) {
        ui::ScriptedInteraction script;
        std::unique_ptr<QDialog> dialog;
        // SingleForm and FilterDialog share no base that has the controls, so a separate pointer
        // is kept. It points into the object owned by dialog and is valid as long as that lives.
        Controls* controls;
        if (c.filter) {
            auto* d = new FilterDialog;
            controls = &d->controls;
            dialog.reset(d);
        } else {
            auto* d = new SingleForm;
            controls = &d->controls;
            dialog.reset(d);
        }
        // A count of zero at the end shows that the window took Return before the edit could react
        // to it. A returnPressed handler on such an edit would not be called.
        QSignalSpy returnPressed(controls->second, &QLineEdit::returnPressed);
        showAndRun(script, dialog.get(), [&] {
            controls->second->setFocus();
            QTest::keyClick(controls->second, Qt::Key_Return);
            EXPECT_TRUE(controls->grid->hasFocus()) << c.name;
        });
        EXPECT_EQ(returnPressed.count(), 0) << c.name;
    }
}

TEST(EnterKeyConvention, MultiLineBoxKeepsEnterInSingleFormButMovesInFilter)
{
    {
        // The two halves have their own blocks, so the first script and window are gone before the
        // second pair is created.
        ui::ScriptedInteraction script;
        SingleForm form;
        QPlainTextEdit* memo = form.controls.memo;
        showAndRun(script, &form, [&] {
            memo->setFocus();
            QTest::keyClicks(memo, QStringLiteral("linha1"));
            QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, QStringLiteral("linha2"));
            EXPECT_TRUE(memo->hasFocus());
        });
        // The newline shows that the box itself handled Enter, and the second word that it kept
        // the focus.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("linha1\nlinha2"));
    }
    {
        ui::ScriptedInteraction script;
        FilterDialog dialog;
        QPlainTextEdit* memo = dialog.controls.memo;
        showAndRun(script, &dialog, [&] {
            memo->setFocus();
            QTest::keyClicks(memo, QStringLiteral("linha1"));
            QTest::keyClick(memo, Qt::Key_Return);
            // Here Enter acts like Tab even in a multi-line box. The text checked below therefore
            // has no line break.
            EXPECT_TRUE(dialog.controls.second->hasFocus());
            ui::saveScreenshot(&dialog, QStringLiteral("TFilter5"));
        });
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("linha1"));
    }
}

TEST(EnterKeyConvention, FilterDoesNothingWithoutAFocusedControl)
{
    FilterDialog dialog;
    // The dialog was not shown and no control was given the focus, which is the state this case
    // needs.
    ASSERT_EQ(dialog.focusWidget(), nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Called directly, without sending the event through a focused control. False reports that the
    // key was not handled, and the focus stays empty.
    EXPECT_FALSE(dialog.FormKeyPress(&enter));
    EXPECT_EQ(dialog.focusWidget(), nullptr);
}

// ---- TF_Single_Form5 closing

TEST(SingleForm, EscClosesTheWindowThroughSair)
{
    ui::ScriptedInteraction script;
    SingleForm form;
    bool closed = false;
    const int result = showAndRun(script, &form, [&] {
        form.controls.first->setFocus();
        QTest::keyClick(form.controls.first, Qt::Key_Escape);
        // Noted inside the body because showAndRun also returns Rejected for a window that is
        // still open, so the result alone would not prove the closing.
        closed = !form.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, QDialog::Rejected);
    // One click counted: Esc went through B_SairClick and did not take QDialog's own way of
    // rejecting.
    EXPECT_EQ(form.sairClicks, 1);
}

TEST(SingleForm, SairButtonAndMenuItemClose)
{
    for (bool viaMenu : {false, true}) {
        ui::ScriptedInteraction script;
        // A new window for each way of closing, so the count starts from zero both times.
        SingleForm form;
        EXPECT_EQ(form.B_Sair->text(), QStringLiteral("&Sair"));
        EXPECT_EQ(form.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
        EXPECT_EQ(form.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
        showAndRun(script, &form, [&] {
            // trigger() fires the action as choosing it in a menu does. It must end in the same
            // B_SairClick as the button, as the count below shows.
            if (viaMenu)
                form.Sair1->trigger();
            else
                QTest::mouseClick(form.B_Sair, Qt::LeftButton);
            EXPECT_FALSE(form.isVisible());
        });
        EXPECT_EQ(form.sairClicks, 1);
    }
}

TEST(SingleForm, ToolbarStripAndTitle)
{
    // The plain base class is used here because SingleForm would replace the default title.
    TF_Single_Form5 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
    EXPECT_EQ(form.Panel_ToolBar->height(), 37);
    EXPECT_EQ(form.Bevel_Panel->height(), 3);
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// ---- TFilter5 commands

TEST(Filter5, OkWritesThePendingEditThenAccepts)
{
    ui::ScriptedInteraction script;
    FilterDialog dialog;
    QStandardItemModel* model = dialog.controls.model;
    QTableView* grid = dialog.controls.grid;
    QString exitSeen;
    // editingFinished comes when the edit loses the focus or gets Enter. It stands for a field's
    // exit handling, which must see the full text typed before OK.
    QObject::connect(dialog.controls.first, &QLineEdit::editingFinished,
                     [&] { exitSeen = dialog.controls.first->text(); });
    // Starts at -1 so that the later 0 proves the handler ran. Had OK set the result first, the
    // value seen would be Accepted, which is 1.
    int resultAtExit = -1;
    QObject::connect(dialog.controls.first, &QLineEdit::editingFinished,
                     [&] { resultAtExit = dialog.result(); });

    const int result = showAndRun(script, &dialog, [&] {
        dialog.controls.first->setFocus();
        QTest::keyClicks(dialog.controls.first, QStringLiteral("lote 7"));
        QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(exitSeen, QStringLiteral("lote 7"));
    EXPECT_EQ(resultAtExit, 0) << "exit handling runs before the dialog takes its result";

    // A cell being edited in a grid is written into its model the same way.
    ui::ScriptedInteraction script2;
    // showAndRun goes through the current interaction service, so the second run needs a script of
    // its own. The same dialog is shown again after having been accepted.
    const int result2 = showAndRun(script2, &dialog, [&] {
        grid->setFocus();
        const QModelIndex cell = model->index(0, 1);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // Opening the cell for editing gives the focus to the editor the grid creates, which is
        // the way to get hold of it.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // Selecting first makes the typing replace the old "0/1" instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("novo"));
        dialog.SpeedButton1Click();
    });
    // Cancelling rejects the dialog, yet the cell keeps "novo": the pending edit is written on
    // this path as well as on OK.
    EXPECT_EQ(result2, QDialog::Rejected);
    EXPECT_EQ(model->item(0, 1)->text(), QStringLiteral("novo"));
}

// The counterpart of the Esc case of TF_Single_Form5, whose Sair item has Esc as its shortcut.
TEST(Filter5, EscAloneDoesNotCloseTheDialog)
{
    ui::ScriptedInteraction script;
    FilterDialog dialog;
    showAndRun(script, &dialog, [&] {
        dialog.controls.first->setFocus();
        QTest::keyClick(dialog.controls.first, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
    });
    EXPECT_EQ(dialog.SpeedButton2->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dialog.SpeedButton1->text(), QStringLiteral("&Cancela"));
}
