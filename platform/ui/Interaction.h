#pragma once
#include <QMessageBox>
#include <QString>
#include <QHash>
#include <QVector>
#include <deque>
#include <functional>

class QDialog;
class QWidget;

namespace ui {

enum class MessageKind { Information, Warning, Error, Confirmation, Modal, Notice };

// A dialog that is a message in itself (MensagemPadrao) keeps its text in
// this property, so a recorded modal show carries the text, not just the class.
inline constexpr char kMessageTextProperty[] = "interactionMessageText";

// Every message box, confirmation and modal show of the module goes through
// here, so that screens can be driven by tests without a person.
class Interaction {
public:
    virtual ~Interaction() = default;
    // Returns the pressed QMessageBox::StandardButton.
    virtual int message(MessageKind kind, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                        QWidget* parent = nullptr) = 0;
    // Shows a dialog modally; returns its result (QDialog::Accepted / Rejected or done() code).
    virtual int runModal(QDialog* dialog) = 0;
    virtual void beep() = 0;
    // A state the screens show without stopping anyone (no loop of its own, nothing to
    // close): it stays until replaced; an empty text takes it away.
    virtual void notice(const QString& text) = 0;
};

// The module-wide service; real Qt dialogs unless a test installed another.
Interaction& interaction();
// Installs a service (nullptr restores the real one). Not owned.
void setInteraction(Interaction* service);

// Shortcuts with the module's usual wording.
void warning(const QString& text, const QString& title = QStringLiteral(".:: Advertência ::."));
void information(const QString& text, const QString& title = QStringLiteral("Informação"));
bool confirm(const QString& text, const QString& title = QStringLiteral("Confirmação"));
// Yes / No / Cancel.
int askYesNoCancel(const QString& text, const QString& title = QStringLiteral("Confirmação"));

// Production implementation.
class QtInteraction : public Interaction {
public:
    int message(MessageKind kind, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                QWidget* parent) override;
    int runModal(QDialog* dialog) override;
    void beep() override;
    void notice(const QString& text) override;
};

// Test implementation: records everything, answers from a script, and runs
// a callback in place of each modal loop.
class ScriptedInteraction : public Interaction {
public:
    struct Record {
        MessageKind kind;
        QString title;
        QString text;        // message text; for modal shows the dialog's class name,
                             // or the dialog's kMessageTextProperty when it has one
        QString dialogClass = {};  // modal shows: the dialog's class name
    };
    using ModalHandler = std::function<int(QDialog*)>;

    ScriptedInteraction();      // installs itself
    ~ScriptedInteraction() override;  // restores the service installed before it

    // Answers for the next message boxes, in order; without one the default
    // button (or Ok / Yes) is taken.
    void answer(int button) { m_answers.push_back(button); }
    // Handlers for the next modal shows, in order; without one the dialog is
    // rejected. A handler may also be registered for a class name; it serves
    // every show of that class and is tried before the queue.
    // The dialog is shown while its handler runs, and closed with the
    // handler's result afterwards when the handler left it open.
    void onModal(ModalHandler h) { m_modal.push_back(std::move(h)); }
    void onModal(const QString& className, ModalHandler h) { m_byClass[className] = std::move(h); }

    const QVector<Record>& records() const { return m_records; }
    QStringList texts() const;
    int beeps() const { return m_beeps; }
    void clear() { m_records.clear(); }

    int message(MessageKind kind, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                QWidget* parent) override;
    int runModal(QDialog* dialog) override;
    void beep() override { ++m_beeps; }
    // Recorded as a Notice (an empty text too); texts() leaves the empty ones out.
    void notice(const QString& text) override;
    QString currentNotice() const { return m_notice; }

private:
    QVector<Record> m_records;
    std::deque<int> m_answers;
    std::deque<ModalHandler> m_modal;
    QHash<QString, ModalHandler> m_byClass;
    int m_beeps = 0;
    QString m_notice;
    Interaction* m_previous = nullptr;
};

} // namespace ui
