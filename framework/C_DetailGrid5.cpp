/*
 * Runs a modal window that inserts, edits, shows or deletes one record of the query passed in by
 * the caller. The entry routines store that query in MainTable, put it in the right state and open
 * the window; the buttons and the closing path then save or discard the row. A save posts the row,
 * applies the cached updates and commits, in that order, and a failure rolls back and leaves the
 * row in edit. Without update permission, AlteraRegistro asks for a lock, which is applied once
 * the window is on screen.
 */
#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QShowEvent>
#include <QTableView>
#include <cstring>

namespace {
// Tags that lock writes into the saved entries and unlock compares to choose which property to
// restore. They are internal labels, not Qt class names.
const char kBotao[] = "TSpeedButton";
const char kItemMenu[] = "TMenuItem";
const char kGradeDados[] = "TDBGrid";

// Compares class names, so an object of a derived class with its own meta-object does not match,
// although qobject_cast would accept it.
template <class T>
bool exactly(const QObject* o)
{
    return std::strcmp(o->metaObject()->className(), T::staticMetaObject.className()) == 0;
}

// A key of a menu attached to an inner grid and one of the window share a
// sequence (Ins): Qt would call that ambiguous and fire neither. While the
// focus is in a widget carrying the menu's item, the item takes the key.
class GridMenuKeys : public QObject {
public:
    GridMenuKeys(QWidget* form, QMenu* menu) : QObject(form), m_form(form), m_menu(menu)
    {
        // The filter sits on the application because the key events go to the focused inner
        // widget, not to the window. Being a child of the form, it disappears with it.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if ((!override && event->type() != QEvent::KeyPress) || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() != m_form) return false;
        // The same key press passes here twice: first as ShortcutOverride, which is accepted so
        // that Qt does not look for a shortcut, then as KeyPress, which triggers the item. Both
        // passes need the same lookup.
        QAction* item = itemFor(w, static_cast<QKeyEvent*>(event));
        if (!item) return false;
        if (override) {
            event->accept();   // delivered as a key press, not as a shortcut
            return true;
        }
        item->trigger();
        return true;
    }

private:
    QAction* itemFor(QWidget* focus, QKeyEvent* key) const
    {
        const QKeySequence pressed(key->keyCombination());
        // Climbs from the focused widget towards the form, so a cell editor inside a grid still
        // finds the items attached to the grid. The form itself is left out, which keeps its own
        // Ins action apart. A disabled item does not match, so lock also silences these keys.
        for (QWidget* w = focus; w && w != m_form; w = w->parentWidget())
            for (QAction* a : w->actions())
                if (a->isEnabled() && a->shortcut() == pressed && m_menu->actions().contains(a)) return a;
        return nullptr;
    }

    QWidget* m_form;
    QMenu* m_menu;
};
}

TF_DetailGrid5::TF_DetailGrid5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    auto button = [this](const char* name, const char* caption, const char* hint, void (TF_DetailGrid5::*handler)()) {
        QToolButton* b = addToolButton(QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, [this, handler] { ui::runGuarded([&] { (this->*handler)(); }); });
        return b;
    };
    B_Novo = button("B_Novo", "&Novo", "Gravar e inserir um registro", &TF_DetailGrid5::B_NovoClick);
    B_Grava = button("B_Grava", "&Grava", "Gravar e fechar a tela", &TF_DetailGrid5::B_GravaClick);
    B_Sair = button("B_Sair", "&Sair", "Fechar a janela", &TF_DetailGrid5::B_SairClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
    Grava1 = addMenuItem(PopupMenu1, QStringLiteral("Grava1"), QStringLiteral("&Grava"),
                         QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparator();
    Sair1 = addMenuItem(PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    // Adding the items to the window lets their shortcuts work while the popup menu is closed.
    for (QAction* item : {Novo1, Grava1, Sair1}) addAction(item);
    connect(Novo1, &QAction::triggered, this, [this] { ui::runGuarded([this] { Novo1Click(); }); });
    connect(Grava1, &QAction::triggered, this, [this] { ui::runGuarded([this] { Grava1Click(); }); });
    connect(Sair1, &QAction::triggered, this, [this] { ui::runGuarded([this] { Sair1Click(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Adiciona1 = addMenuItem(PopupMenu2, QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"),
                            QKeySequence(Qt::Key_Insert));
    Modifica1 = addMenuItem(PopupMenu2, QStringLiteral("Modifica1"), QStringLiteral("&Modifica"),
                            QKeySequence(Qt::Key_Return));
    Exclui1 = addMenuItem(PopupMenu2, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Their keys act only in the grid that a derived screen gives them to.
    for (QAction* item : {Adiciona1, Modifica1, Exclui1}) item->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
    new GridMenuKeys(this, PopupMenu2);

    // The number is the key used later: ExcluiRegistro asks with text 0 and FormClose with text 1.
    // The variants follow the order Portuguese, Spanish, English.
    siLang.addText(0, {QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
                       QStringLiteral("Do you delete record?")});
    siLang.addText(1, {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                       QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?")});
    const ui::Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const ui::Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    siLang.add(QStringLiteral("B_Novo"), "text", novo);
    siLang.add(QStringLiteral("Novo1"), "text", novo);
    siLang.add(QStringLiteral("B_Sair"), "text", sair);
    siLang.add(QStringLiteral("Sair1"), "text", sair);

    // FormCreate
    OnCommit = [](bool) {};
    OnShow = [this](QObject* sender) { FormShow(sender); };
}

QAction* TF_DetailGrid5::addMenuItem(QMenu* menu, const QString& name, const QString& caption,
                                     const QKeySequence& shortcut)
{
    // The form owns the item, since QMenu::addAction does not take ownership of an action it is
    // given.
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}

// ---- show, activation, close

void TF_DetailGrid5::showEvent(QShowEvent* event)
{
    TF_Global_Form5::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing, and
    // must not prepare the screen again. For a real show, OnShow runs before FormActivate because
    // lock takes the handler away.
    if (event->spontaneous()) return;
    if (OnShow) ui::runGuarded([this] { OnShow(this); });
    FormActivate();
}

void TF_DetailGrid5::changeEvent(QEvent* event)
{
    TF_Global_Form5::changeEvent(event);
    // Activation can happen many times while the window is open. Only a pending SaveObjectsNow
    // request has an effect, and lock clears it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TF_DetailGrid5::FormShow(QObject*)
{
    if (FirstTabField && FirstTabField->isVisible() && FirstTabField->isEnabled()
        && FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus();
}

void TF_DetailGrid5::FormActivate()
{
    if (SaveObjectsNow) lock();
}

// Makes the screen read-only and records the earlier state for unlock. Entry 0 holds the show
// handler and the controls start at entry 1, so a locked form with three saved controls has
// SavedObjectsCount 4. The exit button and menu item are skipped, so the user can still leave.
void TF_DetailGrid5::lock()
{
    raise();
    SavedObjects.clear();
    TSavedObject showHandler;
    showHandler.OnShow = std::move(OnShow);
    // A moved-from std::function has an unspecified content, so it is emptied explicitly; the
    // tests on OnShow depend on that.
    OnShow = nullptr;
    SavedObjects << showHandler;
    SavedObjectsCount = 1;

    // Toolbars and other widgets own actions too. Collecting the menu entries first limits the
    // lock to real menu items.
    QSet<QAction*> menuItems;
    for (QMenu* menu : findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) menuItems.insert(a);

    for (QObject* o : findChildren<QObject*>()) {
        TSavedObject e;
        e.SavedObject = o;
        if (auto* b = qobject_cast<QToolButton*>(o); b && exactly<QToolButton>(b)) {
            if (b == B_Sair) continue;
            e.SavedClass = QString::fromLatin1(kBotao);
            // Asks for the state relative to the form, so a form that is itself disabled at this
            // moment does not cause the button to be saved as disabled.
            e.Enabled = b->isEnabledTo(this);
            b->setEnabled(false);
        } else if (auto* a = qobject_cast<QAction*>(o); a && menuItems.contains(a)) {
            if (a == Sair1) continue;
            e.SavedClass = QString::fromLatin1(kItemMenu);
            e.Enabled = a->isEnabled();
            a->setEnabled(false);
        } else if (auto* g = qobject_cast<ui::DBGrid*>(o); g && exactly<ui::DBGrid>(g)) {
            e.SavedClass = QString::fromLatin1(kGradeDados);
            e.ReadOnly = g->readOnly();
            g->setReadOnly(true);
        } else {
            continue;
        }
        SavedObjects << e;
        ++SavedObjectsCount;
    }
    SaveObjectsNow = false;
}

void TF_DetailGrid5::unlock()
{
    // A count of zero means there is nothing to restore. NovoRegistro resets it after unlocking,
    // so the same entries are not applied again.
    if (SavedObjectsCount <= 0) return;
    OnShow = SavedObjects[0].OnShow;
    for (int i = 1; i < SavedObjectsCount && i < SavedObjects.size(); ++i) {
        const TSavedObject& e = SavedObjects[i];
        if (!e.SavedObject) continue;
        if (e.SavedClass == QLatin1String(kBotao)) {
            if (auto* b = qobject_cast<QToolButton*>(e.SavedObject)) b->setEnabled(e.Enabled);
        } else if (e.SavedClass == QLatin1String(kItemMenu)) {
            if (auto* a = qobject_cast<QAction*>(e.SavedObject)) a->setEnabled(e.Enabled);
        } else if (e.SavedClass == QLatin1String(kGradeDados)) {
            if (auto* g = qobject_cast<ui::DBGrid*>(e.SavedObject)) g->setReadOnly(e.ReadOnly);
        }
    }
}

// Lets the window close only if FormClose agrees. An Abort keeps it open without a message, and
// another standard exception is reported first, so a failed save does not lose what the user
// typed.
void TF_DetailGrid5::done(int result)
{
    bool fecha = true;
    try {
        FormClose(fecha);
    } catch (const db::Abort&) {
        fecha = false;
    } catch (const std::exception& e) {
        ui::handleError(e);
        fecha = false;
    }
    if (fecha) TF_Global_Form5::done(result);
}

void TF_DetailGrid5::FormClose(bool& Fecha)
{
    if (!MainTable || NO_Update) return;
    // Text still in the focused field must reach the record before the test for changes below, or
    // the window could close without asking.
    if (MainTable->editing()) ExecutaOnExit();
    if (!MainTable->cachedUpdates() || !(MainTable->updatesPending() || RegistroAlterado(MainTable))) return;
    // An error in Grava leaves through done, which keeps the window open. An answer other than Yes
    // or No cancels the closing.
    switch (ui::askYesNoCancel(siLang.text(1))) {
    case QMessageBox::Yes:
        Grava();
        break;
    case QMessageBox::No:
        Cancela();
        break;
    default:
        Fecha = false;
    }
}

bool TF_DetailGrid5::FormKeyPress(QKeyEvent* event)
{
    return applyEnterKeyConvention(this, event, EnterKeyRule{true, false});
}

// ---- entry routines

void TF_DetailGrid5::lePermissoes()
{
    const Permissoes p = readPermissions(programa);
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

void TF_DetailGrid5::showModal()
{
    // A row left inserting or editing when the window closes is cancelled.
    struct CancelPending {
        TF_DetailGrid5* self;
        // The destructor also runs when an exception leaves runModal, so the caller does not get
        // its query back in edit state.
        ~CancelPending()
        {
            if (self->MainTable && self->MainTable->editing()) self->MainTable->cancel();
        }
    } cancelPending{this};
    ui::interaction().runModal(this);
}

void TF_DetailGrid5::NovoRegistro(db::Query* MTable)
{
    MainTable = MTable;
    lePermissoes();
    // The controls are released before the insert because an earlier AlteraRegistro may have
    // locked them.
    unlock();
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
    Novo();
    showModal();
}

void TF_DetailGrid5::AlteraRegistro(db::Query* MTable)
{
    MainTable = MTable;
    lePermissoes();
    // An earlier lock moved the handler into entry 0. It is taken back so that this display
    // prepares the screen too; a new lock stores it again.
    if (!OnShow && !SavedObjects.isEmpty()) OnShow = SavedObjects[0].OnShow;
    // Only requests the lock; FormActivate applies it once OnShow has run. The row enters edit
    // even without update permission, and FormClose then skips its question, so showModal cancels
    // the edit at the end.
    SaveObjectsNow = NO_Update;
    Altera();
    showModal();
}

void TF_DetailGrid5::ConsultaRegistro(db::Query* MTable)
{
    MainTable = MTable;
    // The current states are kept and put back rather than set to true, since the buttons may
    // already be disabled. This path neither edits the row nor reads permissions.
    const bool grava = Grava1->isEnabled();
    const bool novo = Novo1->isEnabled();
    for (QToolButton* b : {B_Grava, B_Novo}) b->setEnabled(false);
    for (QAction* a : {Grava1, Novo1}) a->setEnabled(false);
    struct Restore {
        TF_DetailGrid5* self;
        bool grava, novo;
        ~Restore()
        {
            self->B_Grava->setEnabled(grava);
            self->Grava1->setEnabled(grava);
            self->B_Novo->setEnabled(novo);
            self->Novo1->setEnabled(novo);
        }
    } restore{this, grava, novo};
    ui::interaction().runModal(this);
}

void TF_DetailGrid5::ExcluiRegistro(db::Query* MTable, bool Pergunta, int& Retorno)
{
    // When Pergunta is false, the incoming Retorno decides: the caller must pass mrYes, or the
    // method returns without deleting.
    if (Pergunta) Retorno = ui::confirm(siLang.text(0)) ? mrYes : mrNo;
    if (Retorno != mrYes) return;
    MainTable = MTable;
    db::Connection* conn = MainTable->connection();
    if (!conn->inTransaction()) conn->startTransaction();
    try {
        MainTable->deleteRecord();
        MainTable->applyUpdates();
        // Runs inside the transaction, with true for a deletion and false for a save. An exception
        // from it undoes the whole operation.
        OnCommit(true);
        if (conn->inTransaction()) conn->commit();
    } catch (...) {
        try {
            if (conn->inTransaction()) conn->rollback();
        } catch (const std::exception&) {
            // The first error is the one to report.
        }
        Cancela();
        throw;
    }
    // The cached change is confirmed after the database commit; until then Cancela can still
    // discard it.
    MainTable->commitUpdates();
}

// ---- operations on MainTable

void TF_DetailGrid5::Novo() { MainTable->insert(); }

void TF_DetailGrid5::Altera() { MainTable->edit(); }

void TF_DetailGrid5::Cancela()
{
    // The row being edited is cancelled first, then the updates already in the cache.
    MainTable->cancel();
    MainTable->cancelUpdates();
}

void TF_DetailGrid5::Grava()
{
    db::Connection* conn = MainTable->connection();
    if (!conn->inTransaction()) conn->startTransaction();
    try {
        MainTable->post();
        MainTable->applyUpdates();
        OnCommit(false);
        // Also ends a transaction that was open before the save began.
        if (conn->inTransaction()) conn->commit();
    } catch (...) {
        try {
            if (conn->inTransaction()) conn->rollback();
        } catch (const std::exception&) {
            // The first error is the one to report.
        }
        // The user's values stay, editable again.
        Altera();
        // Rethrowing stops the callers: B_GravaClick does not close the window and B_NovoClick
        // does not start another record.
        throw;
    }
    MainTable->commitUpdates();
}

// Completes the focused field as if the user had left it, then returns the focus. OnExit is
// detached so that clearFocus cannot fire it, and is called once by hand; an error in it therefore
// reaches the caller and prevents the save.
void TF_DetailGrid5::ExecutaOnExit()
{
    // A QPointer becomes null if the widget is destroyed meanwhile. The guard checks it before
    // touching the edit, whose raw pointer refers to the same widget.
    QPointer<QWidget> focused = focusWidget();
    auto* edit = qobject_cast<ui::DBEdit*>(focused.data());
    std::function<void(QObject*)> handler;
    if (edit) {
        handler = std::move(edit->OnExit);
        edit->OnExit = nullptr;
    }
    struct Restore {
        QPointer<QWidget>& focused;
        ui::DBEdit* edit;
        std::function<void(QObject*)>& handler;
        ~Restore()
        {
            if (!focused) return;
            if (edit && handler) edit->OnExit = handler;
            if (focused->isVisible() && focused->isEnabled() && focused->focusPolicy() != Qt::NoFocus)
                focused->setFocus();
        }
    } restore{focused, edit, handler};

    // The pending text reaches the field first, so a value the field refuses
    // stops the save here.
    if (edit) edit->updateRecord();
    if (focused) focused->clearFocus();
    if (handler) handler(edit);
}

void TF_DetailGrid5::CliqueTitulo(QTableView* grid, int Column)
{
    ui::WaitCursor wait;
    orderGridByColumn(grid, Column, QString(), WhereMarkerRule::WhenNoOrderBy);
}

void TF_DetailGrid5::routeTitleClicks(QTableView* grid)
{
    // The header emits sectionClicked only while its sections are clickable. Call this once per
    // grid, as a second connection would order the query twice for one click.
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, grid](int section) { ui::runGuarded([&] { CliqueTitulo(grid, section); }); });
}

void TF_DetailGrid5::attachGridMenu(QWidget* grid)
{
    // The items are shared by the grids that receive them. Attaching them is also what lets
    // GridMenuKeys find them from the focused widget.
    for (QAction* item : {Adiciona1, Modifica1, Exclui1}) grid->addAction(item);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenu2->popup(grid->mapToGlobal(at)); });
}

// ---- commands

void TF_DetailGrid5::B_GravaClick()
{
    // The order matters: the field is completed, the record saved, and only then is the window
    // closed. An exception in the first two steps leaves it open.
    ExecutaOnExit();
    Grava();
    close();
}

// Saves and stays open with a fresh record. OnShow receives B_Novo here but the form itself on a
// real show, so a handler can tell the two apart.
void TF_DetailGrid5::B_NovoClick()
{
    ExecutaOnExit();
    Grava();
    Novo();
    // The derived screen prepares the new record as on first display.
    if (OnShow) OnShow(B_Novo);
}

void TF_DetailGrid5::B_SairClick() { close(); }
// Going through the button keeps one path for mouse and menu, and click() does nothing while the
// button is disabled.
void TF_DetailGrid5::Novo1Click() { B_Novo->click(); }
void TF_DetailGrid5::Grava1Click() { B_Grava->click(); }
void TF_DetailGrid5::Sair1Click() { B_Sair->click(); }
