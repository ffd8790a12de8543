/*
 * Supplies the common behaviour of the dialogs: key handling, the toolbar strip, two base windows
 * and a message box. KeyPreview shows a window's key presses to a handler before the focused
 * control gets them, and the handlers pass them to applyEnterKeyConvention(), which makes Enter
 * move to the next control or grid column. buildToolBarStrip() has to run before buttons are
 * added, because it creates the bar that holds them. TF_Global_Form5 does this in its constructor,
 * and TF_Single_Form5 adds the exit command and the key preview. MensagemPadrao() stands apart and
 * shows a message in a window of its own.
 */
#include "framework/C_Form5.h"
#include "platform/ui/ErrorHandler.h"

#include "platform/ui/Interaction.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

// ---- key preview and the Enter convention

KeyPreview::KeyPreview(QWidget* form, Handler handler)
    : QObject(form), m_form(form), m_handler(std::move(handler))
{
    // An application-wide filter runs before the receiving widget handles the event. It also sees
    // the events of other windows, which is why eventFilter() compares the window. Qt removes the
    // filter when this object is destroyed along with its form.
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        // Forgets the last press. Only the address of the event is remembered, and a later press
        // may be created at the same address, so keeping it could make a new press look like a
        // repeated one.
        m_pressSeen = nullptr;
        return false;
    }
    // Key events can also pass through objects that are not widgets, such as the native window
    // object; the cast below is valid only after this test.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Keys typed in another top-level window, such as a dialog opened from this form, belong to
    // that window.
    if (w->window() != m_form)
        return false;
    // Same press travelling up from a child that ignored it.
    if (event == m_pressSeen && m_pressReceiver && watched != m_pressReceiver
        && w->isAncestorOf(static_cast<QWidget*>(m_pressReceiver.data())))
        return false;
    // Qt offers an ignored press to the parent as the same event object, and the filter is called
    // once for each stop. Remembering the event and its first receiver limits the handler to one
    // run. Otherwise Enter in a grid, which the handler lets through, could move several columns
    // for one press.
    m_pressSeen = event;
    m_pressReceiver = watched;
    // A derived screen's key handler may fail; its error goes to the error
    // dialog instead of through the event loop.
    bool consumed = false;
    // If the handler fails before it returns, consumed stays false and the key goes on to the
    // control.
    ui::runGuarded([&] { consumed = m_handler(static_cast<QKeyEvent*>(event)); });
    return consumed;
}

namespace {

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// The grid that has the focus, directly or through its cell editor.
QTableView* focusedGrid(QWidget* focus, QWidget* form)
{
    // A cell editor is a descendant of its grid, so climbing the parents finds the grid from
    // either place. The climb stops at the form, and with no focused widget the result is null.
    for (QWidget* w = focus; w && w != form; w = w->parentWidget())
        if (auto* grid = qobject_cast<QTableView*>(w))
            return grid;
    return nullptr;
}

bool isMultiLineBox(QWidget* focus)
{
    return qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
}

// Selects the next visible column of the current row, the first after the last.
void moveToNextColumn(QTableView* grid)
{
    const QModelIndex current = grid->currentIndex();
    QAbstractItemModel* model = grid->model();
    if (!current.isValid() || !model)
        return;
    const QHeaderView* header = grid->horizontalHeader();
    const int count = header->count();
    // Works with visual positions, so the move follows the order on screen even when columns have
    // been rearranged.
    int visual = header->visualIndex(current.column());
    // At most one full round. With four columns and the last one current, (3 + 1) % 4 wraps to 0,
    // and hidden columns are stepped over. If the current column is the only visible one the round
    // ends on it again; with no columns the loop does not run and there is no division by zero.
    for (int step = 0; step < count; ++step) {
        visual = (visual + 1) % count;
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical)) {
            grid->setCurrentIndex(model->index(current.row(), logical, current.parent()));
            return;
        }
    }
}

} // namespace

void focusNextControl(QWidget* form)
{
    // Delivered to the form itself, Tab runs its focusNextPrevChild(true).
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent() delivers at once, so the event can live on the stack. The Tab also passes
    // through KeyPreview, nested inside the Enter being handled; applyEnterKeyConvention() lets it
    // through because it is not Enter.
    QCoreApplication::sendEvent(form, &tab);
}

// Returns true only when the focus was moved on and the press must not reach the control. The grid
// test comes before the multi-line test, so a multi-line editor inside a grid cell follows the
// grid rule.
bool applyEnterKeyConvention(QWidget* form, QKeyEvent* event, const EnterKeyRule& rule)
{
    if (!isEnter(event))
        return false;
    QWidget* focus = form->focusWidget();
    if (!focus && rule.needsFocusedControl)
        return false;
    if (QTableView* grid = focusedGrid(focus, form)) {
        // The column moves, but the press is still passed on, so an open cell editor gets its
        // Enter as well.
        moveToNextColumn(grid);
        return false;
    }
    // Left to the box, Enter starts a new line there.
    if (rule.multiLineKeepsEnter && isMultiLineBox(focus))
        return false;
    focusNextControl(form);
    return true;
}

// ---- toolbar strip

ToolBarStrip buildToolBarStrip(QDialog* form)
{
    ToolBarStrip s;
    // Becomes the form's own layout, and a widget can have only one. Call this once per form and
    // put further content into ClientLayout.
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    s.Panel_ToolBar = new QWidget(form);
    s.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    // Needed for the white set on the palette below to be painted as the background.
    s.Panel_ToolBar->setAutoFillBackground(true);
    QPalette pal = s.Panel_ToolBar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    s.Panel_ToolBar->setPalette(pal);
    // The sum of the three parts stacked inside: 5 for the top panel, 29 for the toolbar and 3 for
    // the line. Changing one of them means changing this total.
    s.Panel_ToolBar->setFixedHeight(37);
    auto* strip = new QVBoxLayout(s.Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);

    s.Panel_TopToolBar = new QWidget(s.Panel_ToolBar);
    s.Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    s.Panel_TopToolBar->setFixedHeight(5);
    strip->addWidget(s.Panel_TopToolBar);

    s.ToolBar1 = new QToolBar(s.Panel_ToolBar);
    s.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    s.ToolBar1->setFixedHeight(29);
    s.ToolBar1->setMovable(false);
    s.ToolBar1->setFloatable(false);
    s.ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    s.ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: 0px; spacing: 0px; }"));
    strip->addWidget(s.ToolBar1);

    s.Bevel_Panel = new QFrame(s.Panel_ToolBar);
    s.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    s.Bevel_Panel->setFrameShape(QFrame::HLine);
    s.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    s.Bevel_Panel->setFixedHeight(3);
    strip->addWidget(s.Bevel_Panel);
    outer->addWidget(s.Panel_ToolBar);

    s.ClientArea = new QWidget(form);
    s.ClientArea->setObjectName(QStringLiteral("ClientArea"));
    s.ClientLayout = new QVBoxLayout(s.ClientArea);
    s.ClientLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factor gives the client area the height that the fixed strip leaves over.
    outer->addWidget(s.ClientArea, 1);
    return s;
}

QToolButton* addToolButton(QToolBar* bar, const QString& objectName, const QString& caption,
                           const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // As a consequence, clicking a button does not by itself make an edited control write its
    // value. Commands that depend on it drop the focus first, as TF_FiltroGlobal2 does in
    // takeFocusAway().
    b->setFocusPolicy(Qt::NoFocus);   // a toolbar command never takes the focus from the data
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(70, 26);
    b->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; } QToolButton:disabled { color: gray; }"));
    bar->addWidget(b);
    return b;
}

// ---- TF_Global_Form5

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent)
{
    // A placeholder that a derived window replaces with its own title.
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    const ToolBarStrip s = buildToolBarStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    Bevel_Panel = s.Bevel_Panel;
    ClientArea = s.ClientArea;
    ClientLayout = s.ClientLayout;

    Panel_Separator_1 = new QWidget(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    ToolBar1->addWidget(Panel_Separator_1);
}

QToolButton* TF_Global_Form5::addToolButton(const QString& objectName, const QString& caption,
                                            const QString& hint)
{
    // The leading :: is required: inside the class the member of the same name hides the free
    // function, and the call with four arguments would not compile.
    return ::addToolButton(ToolBar1, objectName, caption, hint);
}

void TF_Global_Form5::addToolSeparator(int width)
{
    auto* gap = new QWidget(ToolBar1);
    gap->setFixedWidth(width);
    ToolBar1->addWidget(gap);
}

// ---- TF_Single_Form5

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
{
    // setWindowFlags() replaces the whole set, so the flags of the base class are listed again
    // together with the minimize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                           QStringLiteral("Fechar a tela"));
    connect(B_Sair, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_SairClick(); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    PopupMenu3->addAction(Sair1);
    addAction(Sair1);   // the shortcut works everywhere on the window
    connect(Sair1, &QAction::triggered, this, [this] { ui::runGuarded([this] { Sair1Click(); }); });

    // The texts stand in the order Portuguese, Spanish, English, and both exit commands share
    // them.
    const ui::Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    siLang.add(QStringLiteral("B_Sair"), "text", sair);
    siLang.add(QStringLiteral("Sair1"), "text", sair);

    // FormKeyPress() is called when a key arrives, not during construction, so an override in a
    // derived window is the one that runs.
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
}

void TF_Single_Form5::B_SairClick()
{
    // close() goes through the window's close event, so a derived window that refuses that event
    // stays open.
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // Goes through the button instead of closing directly. click() does nothing on a disabled
    // button, so disabling B_Sair also blocks the menu entry and Esc.
    B_Sair->click();
}

void TF_Single_Form5::FormCreate()
{
    QCoreApplication::processEvents();
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent* event)
{
    return applyEnterKeyConvention(this, event, EnterKeyRule{true, false});
}

void TF_Single_Form5::keyPressEvent(QKeyEvent* event)
{
    // Esc that reaches the window itself closes it the way "&Sair" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Left to QDialog, Esc would call reject() directly and pass by the exit button and its
        // enabled state.
        Sair1Click();
        return;
    }
    // Enter was handled by the key preview; a grid lets it go on, and the
    // window has no default button to press with it.
    if (isEnter(event)) {
        // Returning here keeps the press from QDialog, which would look for a default button to
        // click.
        event->ignore();
        return;
    }
    TF_Global_Form5::keyPressEvent(event);
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once and expects screen coordinates, hence the global position of the
    // event.
    PopupMenu3->popup(event->globalPos());
}

// ---- TF_MensagemPadrao

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    PlayerErro = new ui::SoundPlayer(QString::fromLatin1(kSomErroPadrao), this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameShape(QFrame::Panel);
    pnlMsg->setFrameShadow(QFrame::Sunken);
    pnlMsg->setLineWidth(3);
    outer->addWidget(pnlMsg);

    auto* inner = new QVBoxLayout(pnlMsg);
    inner->setContentsMargins(11, 8, 11, 8);
    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    // The width is what remains of the window's 710 pixels after the 3-pixel frame and the
    // 11-pixel margin on each side: 710 - 6 - 22 = 682. A change to any of these has to be carried
    // over here.
    lblMsg->setFixedSize(682, 242);
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    lblMsg->setFont(f);
    QPalette pal = lblMsg->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(pal);
    inner->addWidget(lblMsg, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSim = new QPushButton(QStringLiteral("&Sim"), pnlMsg);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("&Não"), pnlMsg);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnOk = new QPushButton(QStringLiteral("Ok"), pnlMsg);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter presses this button unless another button of the dialog has the focus.
    btnOk->setDefault(true);
    for (QPushButton* b : {btnSim, btnNao, btnOk})
        buttons->addWidget(b);
    buttons->addStretch();
    inner->addLayout(buttons);

    // The three buttons end the dialog with different result codes, so a caller can tell a plain
    // confirmation from a yes or a no.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
}

void TF_MensagemPadrao::TocaSomErro()
{
    PlayerErro->play();
}

void TF_MensagemPadrao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read at the moment of showing, so the flag has to be set before the dialog is run.
    if (DisparaSomErro)
        TocaSomErro();
    // Lets the message paint before anything else continues. Clicks and keys are held back and
    // delivered later, so nothing the user does can close the dialog from inside its own show
    // event.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_MensagemPadrao::keyPressEvent(QKeyEvent* event)
{
    // No close box and no cancel button: only "Ok" ends the message.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

// Shows a text with only the "Ok" button. The font size has to be greater than zero, because QFont
// refuses other point sizes.
void MensagemPadrao(const QString& Mensagem, int TamanhoFonte, bool DisparaSom)
{
    // Created without a parent and destroyed when this function returns, so it must not be
    // referred to after the modal run.
    auto dialog = std::make_unique<TF_MensagemPadrao>();
    QFont f = dialog->lblMsg->font();
    f.setPointSize(TamanhoFonte);
    dialog->lblMsg->setFont(f);
    dialog->lblMsg->setText(Mensagem.trimmed());
    // Takes the text back from the label, so the property holds the same trimmed message that is
    // displayed.
    dialog->setProperty(ui::kMessageTextProperty, dialog->lblMsg->text());
    dialog->DisparaSomErro = DisparaSom;
    // Hidden buttons take no space in the layout, so "Ok" ends up centred between the two
    // stretches.
    dialog->btnSim->hide();
    dialog->btnNao->hide();
    ui::interaction().runModal(dialog.get());
}
