/*
 * Keeps control texts in step with one language shared by the whole process. A ScreenTranslation
 * joins the dispatcher's list on construction and leaves it on destruction; setActiveLanguage
 * walks that list and calls apply, which writes the chosen column into widget properties. Numbered
 * texts are not pushed but looked up when asked for.
 */
#include "platform/ui/Translation.h"

#include <QWidget>

namespace ui {

QString Texts::in(int language) const
{
    const QString& t = language == Spanish ? spanish : language == English ? english : portuguese;
    return t.isEmpty() ? portuguese : t;
}

ScreenTranslation::ScreenTranslation(QWidget* screen)
    : m_screen(screen)
{
    languageDispatcher().add(this);
}

ScreenTranslation::~ScreenTranslation()
{
    languageDispatcher().remove(this);
}

void ScreenTranslation::add(const QString& objectName, const char* property, const Texts& texts)
{
    m_entries.push_back({objectName, QByteArray(property), texts});
    applyEntry(m_entries.back(), languageDispatcher().activeLanguage());
}

void ScreenTranslation::addText(int number, const Texts& texts)
{
    m_texts.insert(number, texts);
}

QString ScreenTranslation::text(int number) const
{
    const auto it = m_texts.constFind(number);
    return it == m_texts.constEnd() ? QString() : it->in(languageDispatcher().activeLanguage());
}

void ScreenTranslation::apply(int language)
{
    for (const Entry& e : std::as_const(m_entries))
        applyEntry(e, language);
    if (onLanguageChanged)
        onLanguageChanged(language);
}

void ScreenTranslation::applyEntry(const Entry& e, int language)
{
    // The QPointer turns null once the widget is gone, so a late language change touches nothing.
    if (!m_screen)
        return;
    QObject* target = e.objectName.isEmpty() || e.objectName == m_screen->objectName()
        ? static_cast<QObject*>(m_screen.data())
        : m_screen->findChild<QObject*>(e.objectName);
    if (target)
        target->setProperty(e.property.constData(), e.texts.in(language));
}

void TranslationDispatcher::setActiveLanguage(int language)
{
    if (language < Portuguese || language > English)
        language = Portuguese;
    if (language == m_active)
        return;
    // Stored before the screens are told, so text() called from onLanguageChanged already reads
    // the new language.
    m_active = language;
    // A screen may close while another is being translated: work on a copy.
    const auto screens = m_screens;
    // The copy may hold pointers to destroyed screens; contains() compares addresses only, and
    // remove() has already dropped those.
    for (ScreenTranslation* t : screens)
        if (m_screens.contains(t))
            t->apply(language);
    emit languageChanged(language);
}

TranslationDispatcher& languageDispatcher()
{
    static TranslationDispatcher dispatcher;
    return dispatcher;
}

} // namespace ui
