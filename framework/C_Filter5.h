#pragma once
#include "framework/C_Form5.h"

// Root of the small modal dialogs: "&OK" and "&Cancela" on the toolbar strip.
// A caller shows a descendant modally and reads the result (Accepted for
// "&OK", Rejected for "&Cancela").
class TFilter5 : public QDialog {
    Q_OBJECT
public:
    explicit TFilter5(QWidget* parent = nullptr);

    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QToolButton* SpeedButton2 = nullptr;  // "&OK"
    QToolButton* SpeedButton1 = nullptr;  // "&Cancela"
    QWidget* ClientArea = nullptr;
    QVBoxLayout* ClientLayout = nullptr;

    ui::ScreenTranslation siLang{this};

public slots:
    virtual void SpeedButton2Click();
    virtual void SpeedButton1Click();
    // Enter convention; true when the key was consumed.
    virtual bool FormKeyPress(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Takes the focus away from the current control, so that its pending
    // edit is written and its exit handling runs.
    void releaseFocus();

private:
    KeyPreview* m_keyPreview = nullptr;
};
