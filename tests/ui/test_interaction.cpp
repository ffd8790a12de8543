#include "platform/ui/Interaction.h"

#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

using ui::MessageKind;
using ui::ScriptedInteraction;

namespace {

// Q_OBJECT gives the dialog a meta-object of its own; without it className() would say QDialog. It
// is also why the .moc file is included at the end.
class NamedDialog : public QDialog {
    Q_OBJECT
public:
    NamedDialog() { setWindowTitle(QStringLiteral("Janela de teste")); }
};

} // namespace

TEST(ScriptedInteraction, RecordsMessagesOfTheShortcutsWithTheirWording)
{
    ScriptedInteraction script;
    ui::warning(QStringLiteral("Porta fechada"));
    ui::information(QStringLiteral("Gravado"));
    ASSERT_EQ(script.records().size(), 2);
    EXPECT_EQ(script.records()[0].kind, MessageKind::Warning);
    EXPECT_EQ(script.records()[0].title, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(script.records()[0].text, QStringLiteral("Porta fechada"));
    EXPECT_EQ(script.records()[1].kind, MessageKind::Information);
    EXPECT_EQ(script.records()[1].title, QStringLiteral("Informação"));
    EXPECT_EQ(script.texts(), (QStringList{QStringLiteral("Porta fechada"), QStringLiteral("Gravado")}));
}

TEST(ScriptedInteraction, AnswersFromTheScriptThenWithTheDefaultButton)
{
    ScriptedInteraction script;
    // Answers are used in the order given, one per question: No goes to the confirmation and
    // Cancel to the next call.
    script.answer(QMessageBox::No);
    script.answer(QMessageBox::Cancel);
    EXPECT_FALSE(ui::confirm(QStringLiteral("Excluir?")));
    EXPECT_EQ(ui::askYesNoCancel(QStringLiteral("Gravar?")), QMessageBox::Cancel);
    // Script used up: the default button answers.
    EXPECT_TRUE(ui::confirm(QStringLiteral("Excluir?")));
    EXPECT_EQ(ui::askYesNoCancel(QStringLiteral("Gravar?")), QMessageBox::Yes);
    // With no default button named and no answer left, Retry is chosen from the pair.
    EXPECT_EQ(ui::interaction().message(MessageKind::Error, QStringLiteral("t"), QStringLiteral("x"),
                                        QMessageBox::Retry | QMessageBox::Ignore),
              QMessageBox::Retry);
    EXPECT_EQ(script.records()[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("Confirmação"));
}

TEST(ScriptedInteraction, RunsTheHandlerWhileTheDialogShowsAndClosesItAfterwards)
{
    ScriptedInteraction script;
    NamedDialog dialog;
    bool visibleInHandler = false;
    // The handler runs with the dialog already visible, and its return value becomes the result of
    // runModal().
    script.onModal([&](QDialog* d) {
        visibleInHandler = d->isVisible();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ui::interaction().runModal(&dialog), QDialog::Accepted);
    EXPECT_TRUE(visibleInHandler);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(script.records().size(), 1);
    EXPECT_EQ(script.records()[0].kind, MessageKind::Modal);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("Janela de teste"));
    EXPECT_EQ(script.records()[0].text, QStringLiteral("NamedDialog"));
    EXPECT_EQ(script.records()[0].dialogClass, QStringLiteral("NamedDialog"));
}

TEST(ScriptedInteraction, WithoutHandlerTheDialogIsRejected)
{
    ScriptedInteraction script;
    NamedDialog dialog;
    // A dialog nobody expected must not block the run waiting for a user, so it closes as
    // rejected.
    EXPECT_EQ(ui::interaction().runModal(&dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ScriptedInteraction, ClassHandlerServesEveryShowBeforeTheQueue)
{
    ScriptedInteraction script;
    int byClass = 0, queued = 0;
    // A handler for a class stays in place and wins over the queue: both NamedDialogs get 7, and
    // the queued handler is left for the plain QDialog.
    script.onModal(QStringLiteral("NamedDialog"), [&](QDialog*) { ++byClass; return 7; });
    script.onModal([&](QDialog*) { ++queued; return int(QDialog::Accepted); });
    NamedDialog a, b;
    QDialog plain;
    EXPECT_EQ(ui::interaction().runModal(&a), 7);
    EXPECT_EQ(ui::interaction().runModal(&b), 7);
    EXPECT_EQ(ui::interaction().runModal(&plain), QDialog::Accepted);
    EXPECT_EQ(byClass, 2);
    EXPECT_EQ(queued, 1);
}

TEST(ScriptedInteraction, HandlerClosingTheDialogItselfKeepsItsResult)
{
    ScriptedInteraction script;
    NamedDialog dialog;
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&](int) { ++finished; });
    script.onModal([](QDialog* d) { d->accept(); return int(QDialog::Accepted); });
    EXPECT_EQ(ui::interaction().runModal(&dialog), QDialog::Accepted);
    // The handler has already closed the dialog, so closing it again afterwards would emit
    // finished twice.
    EXPECT_EQ(finished, 1);
}

TEST(ScriptedInteraction, MessageDialogsAreRecordedWithTheirText)
{
    ScriptedInteraction script;
    NamedDialog dialog;
    // With this property set, its text is recorded in place of the class name, which stays
    // available in dialogClass.
    dialog.setProperty(ui::kMessageTextProperty, QStringLiteral("Carcaça não encontrada"));
    ui::interaction().runModal(&dialog);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("Carcaça não encontrada")});
    EXPECT_EQ(script.records()[0].dialogClass, QStringLiteral("NamedDialog"));
}

TEST(ScriptedInteraction, InstallsItselfAndRestoresThePreviousService)
{
    // Scripts nest: the inner one takes the beep, the outer one counts none, and each scope's end
    // uncovers the service before it.
    ui::Interaction* real = &ui::interaction();
    {
        ScriptedInteraction outer;
        EXPECT_EQ(&ui::interaction(), &outer);
        {
            ScriptedInteraction inner;
            EXPECT_EQ(&ui::interaction(), &inner);
            ui::interaction().beep();
            EXPECT_EQ(inner.beeps(), 1);
        }
        EXPECT_EQ(&ui::interaction(), &outer);
        EXPECT_EQ(outer.beeps(), 0);
    }
    EXPECT_EQ(&ui::interaction(), real);
    EXPECT_NE(dynamic_cast<ui::QtInteraction*>(real), nullptr);
}

#include "test_interaction.moc"
