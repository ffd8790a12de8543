#pragma once
#include "framework/C_Form5.h"

// Root of the small modal dialogs: "&OK" and "&Cancela" on the toolbar strip.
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

public slots:
    virtual void SpeedButton2Click();
    virtual void SpeedButton1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
