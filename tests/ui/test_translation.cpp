/*
 * Checks that screens follow the one process-wide language dispatcher, and that the caption guard
 * reports the faults it exists to find. Each screen owns a ScreenTranslation with its texts in
 * Portuguese, Spanish and English; setActiveLanguage rewrites the captions of the living screens
 * and calls their onLanguageChanged. The dispatcher outlives each test, so the fixture puts
 * Portuguese back, and several tests count on starting from it. Guard tests expect failures, so a
 * guard that stays silent fails them.
 */
#include "platform/ui/Translation.h"
#include "tests/support/Traducao.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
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
        // The key is the child's object name plus a property name, and the texts run Portuguese,
        // Spanish, English.
        siLang.add(QStringLiteral("B_Novo"), "text",
                   {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")});
        // English is left empty here for the fallback test, which expects the Portuguese tooltip
        // instead.
        siLang.add(QStringLiteral("B_Novo"), "toolTip",
                   {QStringLiteral("Incluir registro"), QStringLiteral("Incluir registro"), QString()});
        // An empty object name stands for the screen itself, whose title is translated.
        siLang.add({}, "windowTitle",
                   {QStringLiteral("Listagem"), QStringLiteral("Listado"), QStringLiteral("Report")});
        // A message tied to no widget, fetched by its number with text(0).
        siLang.addText(0, {QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
                           QStringLiteral("Do you delete record?")});
        siLang.onLanguageChanged = [this](int language) { notified << language; };
    }
    QPushButton* button;
    // The languages passed to the handler, in order, one entry per call.
    QVector<int> notified;
    // Built before the constructor body, which is why the body can fill it, and destroyed before
    // the QDialog base it was given.
    ui::ScreenTranslation siLang{this};
};

class Translation : public ::testing::Test {
protected:
    void TearDown() override { ui::languageDispatcher().setActiveLanguage(ui::Portuguese); }
};

} // namespace

TEST_F(Translation, ScreenShowsTheActiveLanguageFromTheStart)
{
    // Chosen before the screen exists, so no later change event can supply the English captions.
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
        // Exactly one entry: the handler ran once for the switch, on each of the two screens.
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
        // Back to English each round, so that the next invalid value has a real change to make.
        ui::languageDispatcher().setActiveLanguage(ui::English);
    }
}

TEST_F(Translation, ClosedScreensLeaveTheDispatcher)
{
    // Compared with a starting count, so the test does not depend on the dispatcher being empty.
    const int before = ui::languageDispatcher().screenCount();
    // Held on the heap so the test decides when the screen dies, while the dispatcher lives on.
    auto s = std::make_unique<Screen>();
    EXPECT_EQ(ui::languageDispatcher().screenCount(), before + 1);
    s.reset();
    EXPECT_EQ(ui::languageDispatcher().screenCount(), before);
    ui::languageDispatcher().setActiveLanguage(ui::English);   // must not reach the freed screen
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::English);
}

// The screen guard of the module's screen tests must catch what it is there
// for: a caption left out of the table, a stale exception, a caption that
// does not come back.
namespace {

// Four captions, each standing differently to the table: lblRegistrado has its own text in Spanish
// and in English, lblTara reads the same in Portuguese and Spanish, lblEsquecido has no entry, and
// B_Ok has none either but reads the same in any language.
class GuardedScreen : public QDialog {
public:
    GuardedScreen()
    {
        setObjectName(QStringLiteral("F_Guarda"));
        auto* layout = new QVBoxLayout(this);
        for (const char* name : {"lblRegistrado", "lblEsquecido", "lblTara"}) {
            auto* l = new QLabel(this);
            l->setObjectName(QLatin1String(name));
            layout->addWidget(l);
        }
        auto* ok = new QPushButton(QStringLiteral("&OK"), this);
        ok->setObjectName(QStringLiteral("B_Ok"));
        layout->addWidget(ok);
        // Written straight to the label, outside the table, so no language change touches it.
        findChild<QLabel*>(QStringLiteral("lblEsquecido"))->setText(QStringLiteral("Esquecido"));
        siLang.add(QStringLiteral("lblRegistrado"), "text",
                   {QStringLiteral("Registrado"), QStringLiteral("Registrado en la tabla"), QStringLiteral("Registered")});
        siLang.add(QStringLiteral("lblTara"), "text", {QStringLiteral("Tara"), QStringLiteral("Tara"), QStringLiteral("Tare")});
        show();
    }
    ui::ScreenTranslation siLang{this};
};

} // namespace

TEST_F(Translation, ScreenGuardCatchesAForgottenCaption)
{
    GuardedScreen s;
    // The first list names captions that may stay the same in Spanish, the second those that stay
    // the same in every language. The optional last list holds object names, not captions, to
    // leave out.
    EXPECT_NONFATAL_FAILURE(testsupport::verificaTelaTraduzida(&s, {QStringLiteral("Tara")}, {QStringLiteral("&OK")}),
                            "QLabel lblEsquecido \"Esquecido\" stays Portuguese in Spanish");
    // Left out of the guard, the rest of the screen passes.
    testsupport::verificaTelaTraduzida(&s, {QStringLiteral("Tara")}, {QStringLiteral("&OK")}, {QStringLiteral("lblEsquecido")});
    // The guard switches languages itself and has to end in Portuguese.
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese);
}

TEST_F(Translation, ScreenGuardRefusesExceptionsNotOnTheScreenAndWrongOnes)
{
    GuardedScreen s;
    // EXPECT_NONFATAL_FAILURE wants exactly one failure, so the forgotten label is left out to
    // keep it from adding a second.
    const QStringList semEsquecido{QStringLiteral("lblEsquecido")};
    EXPECT_NONFATAL_FAILURE(testsupport::verificaTelaTraduzida(&s, {QStringLiteral("Tara"), QStringLiteral("Peso Bruto")},
                                                               {QStringLiteral("&OK")}, semEsquecido),
                            "listed caption \"Peso Bruto\" is not on the screen");
    // "Tara" changes in Spanish only when it is not listed as shared.
    EXPECT_NONFATAL_FAILURE(testsupport::verificaTelaTraduzida(&s, {}, {QStringLiteral("&OK")}, semEsquecido),
                            "QLabel lblTara \"Tara\" stays Portuguese in Spanish");
    // A caption listed as the same everywhere must not change.
    EXPECT_NONFATAL_FAILURE(testsupport::verificaTelaTraduzida(&s, {}, {QStringLiteral("&OK"), QStringLiteral("Tara")},
                                                               semEsquecido),
                            "lblTara");
}

TEST_F(Translation, ScreenGuardCatchesACaptionThatDoesNotComeBack)
{
    GuardedScreen s;
    // A step that writes the language's text over a state caption and never puts Portuguese back.
    s.siLang.onLanguageChanged = [&s](int language) {
        // Spanish and English both set "Guard" and the return to Portuguese writes nothing, so the
        // title ends as "Guard" where it began as "Guarda".
        if (language != ui::Portuguese) s.setWindowTitle(QStringLiteral("Guard"));
    };
    // This table has no windowTitle entry, so nothing but the handler changes the title
    // afterwards.
    s.setWindowTitle(QStringLiteral("Guarda"));
    EXPECT_NONFATAL_FAILURE(testsupport::verificaTelaTraduzida(&s, {QStringLiteral("Tara")}, {QStringLiteral("&OK")},
                                                               {QStringLiteral("lblEsquecido")}),
                            "window title after Spanish, English and back to Portuguese");
}
