#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace ui {

enum Language { Portuguese = 1, Spanish = 2, English = 3 };

// One text in the three languages, in the table's column order.
struct Texts {
    QString portuguese;
    QString spanish;
    QString english;
    // The column of a language; an empty translation falls back to Portuguese.
    QString in(int language) const;
};

// A screen's translation table: control texts keyed by control name and
// property, and numbered texts (IDS_n). It registers with the dispatcher when
// created and leaves it when destroyed; the screen owns it as a member.
class ScreenTranslation {
public:
    explicit ScreenTranslation(QWidget* screen);
    ~ScreenTranslation();
    ScreenTranslation(const ScreenTranslation&) = delete;
    ScreenTranslation& operator=(const ScreenTranslation&) = delete;

    // objectName empty (or the screen's own name) means the screen itself.
    // The entry takes effect at once in the active language.
    void add(const QString& objectName, const char* property, const Texts& texts);
    void addText(int number, const Texts& texts);

    // Text IDS_<number> in the active language (empty when unknown).
    QString text(int number) const;

    // Sets every registered control text to the given language's column.
    void apply(int language);

    // Runs after each language change, for texts that are not properties
    // (grid captions, report labels).
    std::function<void(int language)> onLanguageChanged;

    QWidget* screen() const { return m_screen; }

private:
    struct Entry {
        QString objectName;
        QByteArray property;
        Texts texts;
    };
    void applyEntry(const Entry& e, int language);

    QPointer<QWidget> m_screen;
    QVector<Entry> m_entries;
    QHash<int, Texts> m_texts;
};

// The module-wide language switch: 1 Portuguese (active at start),
// 2 Spanish, 3 English. Changing it re-translates every open screen.
class TranslationDispatcher : public QObject {
    Q_OBJECT
public:
    int activeLanguage() const { return m_active; }
    // A value outside 1..3 selects Portuguese.
    void setActiveLanguage(int language);
    int screenCount() const { return m_screens.size(); }

signals:
    void languageChanged(int language);

private:
    friend class ScreenTranslation;
    void add(ScreenTranslation* t) { m_screens.push_back(t); }
    void remove(ScreenTranslation* t) { m_screens.removeAll(t); }

    int m_active = Portuguese;
    QVector<ScreenTranslation*> m_screens;
};

TranslationDispatcher& languageDispatcher();

} // namespace ui
