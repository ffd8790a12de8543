#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

class QAction;
class QVBoxLayout;

// Root of the single-window family: a window with the white toolbar strip
// across the top. Screens are QDialogs so that any of them can be shown
// modally through the interaction service.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QWidget* Panel_Separator_1 = nullptr;
    // Area below the strip where derived screens put their controls.
    QWidget* ClientArea = nullptr;
    QVBoxLayout* ClientLayout = nullptr;

    // Adds a flat toolbar command (bold navy caption, hint).
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);
    void addToolSeparator(int width = 5);

protected:
    // Enter convention: moves focus like Tab unless a grid or (when kept) a
    // multi-line box has it. Returns true when the key was consumed.
    bool handleEnterKey(QKeyEvent* event, bool multiLineKeepsEnter);
};

// Resizable window with "&Sair" and Esc.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

public slots:
    virtual void B_SairClick();
    void Sair1Click();
    virtual void FormCreate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The standard operator message: large red text and "Ok".
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QString PlayerErro;        // sound file played on error
    QFrame* pnlMsg = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;
    bool DisparaSomErro = false;

    void TocaSomErro();

protected:
    void showEvent(QShowEvent* event) override;
};

void MensagemPadrao(const QString& Mensagem, int TamanhoFonte, bool DisparaSom);
