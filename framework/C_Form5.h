#pragma once
#include "platform/ui/SoundPlayer.h"
#include "platform/ui/Translation.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QAction;
class QKeyEvent;
class QVBoxLayout;

// Key preview: the form sees every key pressed anywhere in it before the
// focused control does. The handler returns true to consume the key.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent*)>;
    KeyPreview(QWidget* form, Handler handler);   // child of the form

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_form;
    Handler m_handler;
    // A key the focused control ignored travels on to its parents; the
    // filter sees it again there and must not act twice.
    const QEvent* m_pressSeen = nullptr;
    QPointer<QObject> m_pressReceiver;
};

// How a base screen treats Enter.
struct EnterKeyRule {
    bool multiLineKeepsEnter = true;   // multi-line text boxes get Enter as a new line
    bool needsFocusedControl = false;  // nothing happens when no control has the focus
};

// The Enter-key convention shared by the base screens: in a grid the
// selected column moves right (wrapping to the first), the key going on to
// the grid; elsewhere the key is consumed and the focus moves as with Tab,
// unless a multi-line box keeps it. Returns true when the key was consumed.
bool applyEnterKeyConvention(QWidget* form, QKeyEvent* event, const EnterKeyRule& rule);

// Moves the focus to the next control in tab order, exactly as Tab does.
void focusNextControl(QWidget* form);

// The white toolbar strip across the top of the base screens.
struct ToolBarStrip {
    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QWidget* ClientArea = nullptr;
    QVBoxLayout* ClientLayout = nullptr;
};
// Builds the strip and the client area below it inside the form.
ToolBarStrip buildToolBarStrip(QDialog* form);
// A flat toolbar command: bold navy caption under its glyph, with a hint.
QToolButton* addToolButton(QToolBar* bar, const QString& objectName, const QString& caption,
                           const QString& hint);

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

    // The screen's translation table; derived screens add their texts.
    ui::ScreenTranslation siLang{this};

    // Adds a flat toolbar command (bold navy caption, hint).
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);
    void addToolSeparator(int width = 5);
};

// Resizable window with "&Sair" and Esc. Derived screens call FormCreate()
// at the end of their constructor (an override runs the base one first).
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
    // Enter convention; true when the key was consumed.
    virtual bool FormKeyPress(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KeyPreview* m_keyPreview = nullptr;
};

// The standard operator message: large red text and "Ok".
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    ui::SoundPlayer* PlayerErro = nullptr;   // sound played on error
    QFrame* pnlMsg = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;
    bool DisparaSomErro = false;

    void TocaSomErro();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The default sound of the standard message.
inline constexpr char kSomErroPadrao[] = "c:\\work\\Erro.wav";

void MensagemPadrao(const QString& Mensagem, int TamanhoFonte, bool DisparaSom);
