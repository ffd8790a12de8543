/*
 * Shows messages, dialogs and notices through a replaceable service. Free functions such as
 * warning and confirm go through interaction(), which returns the service set by setInteraction
 * or, when there is none, the Qt one. ScriptedInteraction installs itself for its lifetime,
 * records what it is asked to show and answers from prepared replies and handlers instead of
 * waiting for a person, then puts the previous service back. Nested ones must therefore be
 * destroyed in reverse order.
 */
#include "platform/ui/Interaction.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace ui {

namespace {

QtInteraction& realService()
{
    static QtInteraction service;
    return service;
}

// Not owned; null stands for the Qt service.
Interaction* g_current = nullptr;

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Modal: break;
    }
    return QMessageBox::NoIcon;
}

// The button a person pressing Enter would get.
int defaultAnswer(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
        if (buttons.testFlag(b))
            return b;
    // Each standard button is a single bit, so shifting visits them in ascending order.
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return bit;
    return QMessageBox::Ok;
}

} // namespace

Interaction& interaction()
{
    return g_current ? *g_current : realService();
}

void setInteraction(Interaction* service)
{
    g_current = service;
}

void warning(const QString& text, const QString& title)
{
    interaction().message(MessageKind::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void information(const QString& text, const QString& title)
{
    interaction().message(MessageKind::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool confirm(const QString& text, const QString& title)
{
    // Anything but Yes counts as a refusal.
    return interaction().message(MessageKind::Confirmation, title, text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

int askYesNoCancel(const QString& text, const QString& title)
{
    return interaction().message(MessageKind::Confirmation, title, text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::Yes);
}

// ---- QtInteraction

int QtInteraction::message(MessageKind kind, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    // Without a parent the active window is used, so the box belongs to the window in use.
    QMessageBox box(iconFor(kind), title, text, buttons, parent ? parent : QApplication::activeWindow());
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

int QtInteraction::runModal(QDialog* dialog)
{
    return dialog->exec();
}

void QtInteraction::beep()
{
    QApplication::beep();
}

void QtInteraction::notice(const QString& text)
{
    // One strip over the top of the window in use; it takes neither focus nor input.
    static QPointer<QLabel> faixa;
    if (text.isEmpty()) {
        if (faixa) faixa->hide();
        return;
    }
    // The QPointer turns null if the label is deleted, and a new one is then built.
    if (!faixa) {
        faixa = new QLabel;
        faixa->setObjectName(QStringLiteral("AvisoDeEstado"));
        faixa->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                              | Qt::WindowDoesNotAcceptFocus);
        faixa->setAttribute(Qt::WA_ShowWithoutActivating);
        faixa->setAttribute(Qt::WA_TransparentForMouseEvents);
        faixa->setStyleSheet(QStringLiteral("QLabel { background: #FFF3B0; color: #5A4300; border: 1px solid #C9A227;"
                                            " padding: 6px 12px; font-weight: bold; }"));
    }
    faixa->setText(text);
    // Sized before moving, because the centring uses the new width: centre 500 and width 200 give
    // x 400.
    faixa->adjustSize();
    if (QWidget* janela = QApplication::activeWindow(); janela && janela != faixa) {
        const QRect r = janela->frameGeometry();
        faixa->move(r.center().x() - faixa->width() / 2, r.top() + 4);
    }
    faixa->show();
    faixa->raise();
}

// ---- ScriptedInteraction

ScriptedInteraction::ScriptedInteraction()
    : m_previous(&interaction())
{
    // The initializer has already taken the previous service, before this one replaces it.
    setInteraction(this);
}

ScriptedInteraction::~ScriptedInteraction()
{
    // The Qt service is put back as null, the same state as before any setInteraction.
    setInteraction(m_previous == &realService() ? nullptr : m_previous);
}

QStringList ScriptedInteraction::texts() const
{
    QStringList out;
    // An empty notice stands for hiding the strip, so it is left out.
    for (const auto& r : m_records)
        if (r.kind != MessageKind::Notice || !r.text.isEmpty()) out << r.text;
    return out;
}

void ScriptedInteraction::notice(const QString& text)
{
    m_records.push_back({MessageKind::Notice, QString(), text});
    m_notice = text;
}

int ScriptedInteraction::message(MessageKind kind, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, QWidget*)
{
    m_records.push_back({kind, title, text});
    if (!m_answers.empty()) {
        // Queued answers go out in order and are not compared with the offered buttons.
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return defaultAnswer(buttons, defaultButton);
}

int ScriptedInteraction::runModal(QDialog* dialog)
{
    const QString className = QString::fromLatin1(dialog->metaObject()->className());
    const QVariant messageText = dialog->property(kMessageTextProperty);
    m_records.push_back({MessageKind::Modal, dialog->windowTitle(),
                         messageText.isValid() ? messageText.toString() : className, className});

    ModalHandler handler;
    // A handler for the class comes first and stays for later dialogs; a queued one serves once.
    // The dialog is recorded before either runs.
    if (auto it = m_byClass.constFind(className); it != m_byClass.constEnd()) {
        handler = *it;
    } else if (!m_modal.empty()) {
        handler = std::move(m_modal.front());
        m_modal.pop_front();
    }

    // Shown as exec() would show it, so show handlers and focus work as usual.
    QPointer<QDialog> guard(dialog);
    dialog->setResult(0);
    dialog->show();
    dialog->activateWindow();
    // Hides the dialog also when the handler throws. The QPointer covers a handler that deletes
    // the dialog.
    struct Closer {
        QPointer<QDialog>& d;
        ~Closer() { if (d && d->isVisible()) d->hide(); }
    } closer{guard};

    // Without a handler the dialog ends as if the user had cancelled it.
    if (!handler) {
        dialog->done(QDialog::Rejected);
        return QDialog::Rejected;
    }
    const int result = handler(dialog);
    // The handler may have closed the dialog itself; done() is then not called a second time.
    if (guard && guard->isVisible())
        guard->done(result);
    return result;
}

} // namespace ui
