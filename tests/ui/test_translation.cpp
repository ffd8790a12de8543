#include "platform/ui/Translation.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A screen with a translation table, as the module's screens carry one.
class Screen : public QDialog {
public:
    Screen()
    {
        setObjectName(QStringLiteral("F_Teste"));
        button = new QPushButton(this);
        button->setObjectName(QStringLiteral("B_Novo"));
        siLang.add(QStringLiteral("B_Novo"), "text",
                   {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")});
        siLang.add(QStringLiteral("B_Novo"), "toolTip",
                   {QStringLiteral("Incluir registro"), QStringLiteral("Incluir registro"), QString()});
        siLang.add({}, "windowTitle",
                   {QStringLiteral("Listagem"), QStringLiteral("Listado"), QStringLiteral("Report")});
        siLang.addText(0, {QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
                           QStringLiteral("Do you delete record?")});
        siLang.onLanguageChanged = [this](int language) { notified << language; };
    }
    QPushButton* button;
    QVector<int> notified;
    ui::ScreenTranslation siLang{this};
};

class Translation : public ::testing::Test {
protected:
    void TearDown() override { ui::languageDispatcher().setActiveLanguage(ui::Portuguese); }
};

} // namespace

TEST_F(Translation, ScreenShowsTheActiveLanguageFromTheStart)
{
    ui::languageDispatcher().setActiveLanguage(ui::English);
    Screen s;
    EXPECT_EQ(s.button->text(), QStringLiteral("&New"));
    EXPECT_EQ(s.windowTitle(), QStringLiteral("Report"));
    EXPECT_EQ(s.siLang.text(0), QStringLiteral("Do you delete record?"));
}

TEST_F(Translation, ChangingTheLanguageTranslatesEveryOpenScreenAndNotifiesIt)
{
    Screen a, b;
    EXPECT_EQ(a.button->text(), QStringLiteral("&Novo"));
    QSignalSpy spy(&ui::languageDispatcher(), &ui::TranslationDispatcher::languageChanged);

    ui::languageDispatcher().setActiveLanguage(ui::Spanish);

    for (Screen* s : {&a, &b}) {
        EXPECT_EQ(s->button->text(), QStringLiteral("&Nuevo"));
        EXPECT_EQ(s->windowTitle(), QStringLiteral("Listado"));
        EXPECT_EQ(s->siLang.text(0), QStringLiteral("Desea borrar el registro?"));
        EXPECT_EQ(s->notified, QVector<int>{ui::Spanish});
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), ui::Spanish);

    // The same language again changes nothing.
    ui::languageDispatcher().setActiveLanguage(ui::Spanish);
    EXPECT_EQ(a.notified.size(), 1);
}

TEST_F(Translation, EmptyTranslationFallsBackToPortuguese)
{
    Screen s;
    ui::languageDispatcher().setActiveLanguage(ui::English);
    EXPECT_EQ(s.button->toolTip(), QStringLiteral("Incluir registro"));
    EXPECT_EQ(s.siLang.text(99), QString());
}

TEST_F(Translation, LanguageOutsideTheThreeSelectsPortuguese)
{
    Screen s;
    ui::languageDispatcher().setActiveLanguage(ui::English);
    for (int invalid : {0, 4, -1}) {
        ui::languageDispatcher().setActiveLanguage(invalid);
        EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese) << invalid;
        EXPECT_EQ(s.button->text(), QStringLiteral("&Novo"));
        ui::languageDispatcher().setActiveLanguage(ui::English);
    }
}

TEST_F(Translation, ClosedScreensLeaveTheDispatcher)
{
    const int before = ui::languageDispatcher().screenCount();
    auto s = std::make_unique<Screen>();
    EXPECT_EQ(ui::languageDispatcher().screenCount(), before + 1);
    s.reset();
    EXPECT_EQ(ui::languageDispatcher().screenCount(), before);
    ui::languageDispatcher().setActiveLanguage(ui::English);   // must not reach the freed screen
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::English);
}
