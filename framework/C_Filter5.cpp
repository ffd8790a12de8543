#include "framework/C_Filter5.h"
#include "platform/ui/ErrorHandler.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

TFilter5::TFilter5(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    const ToolBarStrip s = buildToolBarStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    Bevel_Panel = s.Bevel_Panel;
    ClientArea = s.ClientArea;
    ClientLayout = s.ClientLayout;

    SpeedButton2 = addToolButton(ToolBar1, QStringLiteral("SpeedButton2"), QStringLiteral("&OK"), {});
    SpeedButton1 = addToolButton(ToolBar1, QStringLiteral("SpeedButton1"), QStringLiteral("&Cancela"), {});
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { SpeedButton2Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { SpeedButton1Click(); }); });

    siLang.add(QStringLiteral("SpeedButton2"), "text",
               {QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK")});
    siLang.add(QStringLiteral("SpeedButton1"), "text",
               {QStringLiteral("&Cancela"), QStringLiteral("&Cancela"), QStringLiteral("&Cancel")});

    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
}

void TFilter5::releaseFocus()
{
    QWidget* focus = focusWidget();
    if (!focus)
        return;
    // Outside an active window the control holds the focus only on paper;
    // it still gets its focus-out so that it writes what it holds.
    if (!focus->hasFocus()) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focus, &out);
    }
    focus->clearFocus();
}

void TFilter5::SpeedButton2Click()
{
    releaseFocus();
    done(QDialog::Accepted);
}

void TFilter5::SpeedButton1Click()
{
    releaseFocus();
    done(QDialog::Rejected);
}

bool TFilter5::FormKeyPress(QKeyEvent* event)
{
    try {
        return applyEnterKeyConvention(this, event, EnterKeyRule{false, true});
    } catch (...) {
        // A control that refuses to let the focus go keeps it; nothing more.
        return true;
    }
}

void TFilter5::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter have no meaning of their own here: the dialog closes only
    // through its commands (descendants give Esc a meaning where they need one).
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
