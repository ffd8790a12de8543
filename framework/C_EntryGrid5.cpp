/*
 * Builds the base window for browsing the rows of one query under a toolbar and a context menu.
 * The constructor wires the query, its model, the buttons and the menu; a derived screen then
 * hands over its grid, whose title clicks are routed to the ordering methods. On show the filter
 * criteria are emptied, the user's rights are read and MainTable is opened, in that order, because
 * opening, posting and deleting all refresh the buttons from those rights and from the row count.
 * Filtering, ordering and the button states all work on that same MainTable, while printing takes
 * whichever grid was set.
 */
#include "framework/C_EntryGrid5.h"
#include "framework/C_FiltroGlobal2.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "platform/db/Connection.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/WaitCursor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTableView>
#include <memory>

// ---------------------------------------------------------------- statements

QString resultColumnName(const db::Dataset& dataset, const QString& field)
{
    // A field the dataset does not know comes back unchanged, so the caller still has a name to
    // order by.
    const int i = dataset.fieldIndex(field);
    return i < 0 ? field : dataset.fieldDefs()[i].name;
}

// The steps run from the grid to its model, to the query behind it, to the result column's name. A
// null grid, another kind of model, a column out of range or a dataset that is not a db::Query
// ends the call before the SQL is touched.
void orderGridByColumn(QTableView* grid, int column, const QString& direction, WhereMarkerRule rule)
{
    auto* model = grid ? qobject_cast<db::DatasetModel*>(grid->model()) : nullptr;
    if (!model || column < 0 || column >= model->columns().size()) return;
    auto* query = qobject_cast<db::Query*>(model->dataset());
    if (!query) return;
    const QString name = resultColumnName(*query, model->columns()[column].field);
    query->setSql(orderedStatement(query->sql(), name, direction, rule));
    query->open();
}

// The screen is set and the flags are read over the same connection, since the flags depend on
// what the session holds. With `programa` 0 the first step is skipped and the flags reflect
// whatever screen the session already had.
Permissoes readPermissions(int programa)
{
    db::Query q(&db::dataBase());
    if (programa != 0) {
        q.setSql(QStringLiteral("select vorta.pkg_vorta_set_programa(:programa) from dual"));
        q.setParam(QStringLiteral("programa"), programa);
        q.execSql();
        db::dataBase().captureSessionSettings();
    }
    // NVL turns a missing flag into 0, and only 1 denies a right: a null NO_INSERT becomes 0, 0 ==
    // 1 is false, and inserting stays allowed.
    q.setSql({QStringLiteral("SELECT NVL(vorta.pkg_vorta_get_no_insert(),0) NO_INSERT,"),
              QStringLiteral("       NVL(vorta.pkg_vorta_get_no_update(),0) NO_UPDATE,"),
              QStringLiteral("       NVL(vorta.pkg_vorta_get_no_delete(),0) NO_DELETE from DUAL")});
    q.open();
    return {q.fieldByName(QStringLiteral("NO_INSERT")).asInteger() == 1,
            q.fieldByName(QStringLiteral("NO_UPDATE")).asInteger() == 1,
            q.fieldByName(QStringLiteral("NO_DELETE")).asInteger() == 1};
}

// ---------------------------------------------------------------- TF_EntryGrid5

TF_EntryGrid5::TF_EntryGrid5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setWindowTitle(QStringLiteral("EntryGrid5"));

    MainTable = new db::Query(db::findAlias(QStringLiteral("Data_Base")), this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    MainTable->setCachedUpdates(true);
    // The hooks go through lambdas that call virtual methods, so an override in a derived screen
    // is reached although the wiring is done here in the base constructor.
    MainTable->afterOpen = [this](db::Dataset&) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](db::Dataset&) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](db::Dataset&) { MainTableAfterDelete(); };
    DS_MainTable = new db::DatasetModel(MainTable, {}, this);
    DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));

    Q_Criterio_Filtro2 = newCriteriaTable(this);
    Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));

    // The member pointer is called on `this`, which keeps virtual dispatch: passing the base's
    // B_NovoClick still runs a derived override. A null handler leaves the button unconnected.
    auto button = [this](const char* name, const char* caption, const char* hint, void (TF_EntryGrid5::*handler)()) {
        QToolButton* b = addToolButton(QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        if (handler)
            connect(b, &QToolButton::clicked, this, [this, handler] { ui::runGuarded([&] { (this->*handler)(); }); });
        return b;
    };
    addToolSeparator(5);
    B_Novo = button("B_Novo", "&Novo", "Cria um novo registro", &TF_EntryGrid5::B_NovoClick);
    B_Altera = button("B_Altera", "&Altera", "Altera o registro corrente", &TF_EntryGrid5::B_AlteraClick);
    B_Exclui = button("B_Exclui", "&Exclui", "Exclui o registro corrente", &TF_EntryGrid5::B_ExcluiClick);
    ToolBar1->addSeparator();
    B_Localiza = button("B_Localiza", "&Localiza", "Localiza um registro", &TF_EntryGrid5::B_LocalizaClick);
    B_Pesquisa_Principal = button("B_Pesquisa_Principal", "&Pesquisa", "Localiza um registro", nullptr);
    B_Filtro = button("B_Filtro", "&Filtro", "Filtra os dados", &TF_EntryGrid5::B_FiltroClick);
    B_Print = button("B_Print", "&Imprime", "Imprime relatório de conferência", &TF_EntryGrid5::B_PrintClick);
    ToolBar1->addSeparator();
    B_Sair = button("B_Sair", "&Sair", "Fechar a janela", &TF_EntryGrid5::B_SairClick);
    // This button has no handler and starts hidden; a derived screen that shows it must also
    // connect it.
    setCommandVisible(B_Pesquisa_Principal, false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert),
                        &TF_EntryGrid5::Novo1Click);
    Altera1 = addMenuItem(QStringLiteral("Altera1"), QStringLiteral("&Altera"), QKeySequence(Qt::ALT | Qt::Key_Return),
                          &TF_EntryGrid5::Altera1Click);
    Exclui1 = addMenuItem(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete), &TF_EntryGrid5::Exclui1Click);
    PopupMenu1->addSeparator();
    Filtro1 = addMenuItem(QStringLiteral("Filtro1"), QStringLiteral("&Filtro"), QKeySequence(Qt::CTRL | Qt::Key_F),
                          &TF_EntryGrid5::Filtro1Click);
    Imprime1 = addMenuItem(QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                           QKeySequence(Qt::CTRL | Qt::Key_P), &TF_EntryGrid5::Imprime1Click);
    PopupMenu1->addSeparator();
    Sair1 = addMenuItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::ALT | Qt::Key_F4),
                        &TF_EntryGrid5::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // Each row gives the Portuguese, Spanish and English captions, shared by a button and its menu
    // item. A null item marks a button without a menu counterpart. The names must match the object
    // names set above.
    const struct {
        const char* button;
        const char* item;
        ui::Texts texts;
    } captions[] = {
        {"B_Novo", "Novo1", {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")}},
        {"B_Altera", "Altera1", {QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit")}},
        {"B_Exclui", "Exclui1", {QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")}},
        {"B_Localiza", nullptr, {QStringLiteral("&Localiza"), QStringLiteral("En&contra"), QStringLiteral("&Find")}},
        {"B_Filtro", "Filtro1", {QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter")}},
        {"B_Print", "Imprime1", {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")}},
        {"B_Sair", "Sair1", {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")}},
    };
    for (const auto& c : captions) {
        siLang.add(QString::fromLatin1(c.button), "text", c.texts);
        if (c.item) siLang.add(QString::fromLatin1(c.item), "text", c.texts);
    }
    // Text 0 is the prefix that B_PrintClick puts before the window title.
    siLang.addText(0, {QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report")});
}

TF_EntryGrid5::~TF_EntryGrid5()
{
    // MainTable is a child object, deleted later by the QObject destructor, so the pointer is
    // still valid here. The derived part of the window is already gone, so a hook run by this
    // close would reach this class's methods and not an override.
    MainTable->close();
}

QAction* TF_EntryGrid5::addMenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                                    void (TF_EntryGrid5::*handler)())
{
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [this, handler] { ui::runGuarded([&] { (this->*handler)(); }); });
    PopupMenu1->addAction(item);
    addAction(item);   // shortcuts work anywhere in the window
    return item;
}

namespace {
// A toolbar wraps each added widget in an action, and this finds that action. Null means the
// button does not sit on the bar, and callers then fall back to the button itself.
QAction* toolBarEntry(QToolBar* bar, QWidget* button)
{
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button) return a;
    return nullptr;
}
}

// Both branches read the explicit show or hide setting, not whether the button is on screen, so
// the answer also holds before the window is shown.
bool TF_EntryGrid5::commandVisible(QToolButton* button) const
{
    QAction* entry = toolBarEntry(ToolBar1, button);
    return entry ? entry->isVisible() : !button->isHidden();
}

// For a widget on a toolbar the visibility belongs to its action; setting it on the button alone
// would not be reliable.
void TF_EntryGrid5::setCommandVisible(QToolButton* button, bool visible)
{
    if (QAction* entry = toolBarEntry(ToolBar1, button))
        entry->setVisible(visible);
    else
        button->setVisible(visible);
}

void TF_EntryGrid5::setKeyPreview(bool on)
{
    // The old filter goes first, so at most one exists and a key is not handled twice. Deleting
    // null is harmless on the first call.
    delete m_keyPreview;
    m_keyPreview = on ? new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); }) : nullptr;
}

void TF_EntryGrid5::setGrid(ui::DBGrid* grid)
{
    Grid = grid;
    routeTitleClicks(grid, false);
}

// Passing true sends title clicks to the toggling CliqueTituloCxGrid, whereas setGrid's false
// picks the ascending-only CliqueTitulo. Set a view only once: every call adds a connection, and
// two would order twice per click.
void TF_EntryGrid5::setGridTV(QTableView* view)
{
    cxGridTV = view;
    routeTitleClicks(view, true);
}

void TF_EntryGrid5::setGridBandTV(QTableView* view)
{
    cxGridBandTV = view;
    routeTitleClicks(view, true);
}

void TF_EntryGrid5::routeTitleClicks(QTableView* view, bool gridView)
{
    if (!view) return;
    // A data grid follows its dataset on its own.
    if (!qobject_cast<ui::DBGrid*>(view)) ui::linkCursor(view);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this, view, gridView](int section) {
        ui::runGuarded([&] {
            if (gridView)
                CliqueTituloCxGrid(view, section);
            else
                CliqueTitulo(view, section);
        });
    });
}

// ---- lifecycle

void TF_EntryGrid5::showEvent(QShowEvent* event)
{
    TF_Global_Form5::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; skipping them avoids resetting the criteria and reloading the list.
    if (!event->spontaneous()) ui::runGuarded([this] { FormShow(); });
}

void TF_EntryGrid5::FormShow()
{
    Q_Criterio_Filtro2->close();
    Q_Criterio_Filtro2->open();
    // Lets pending events, such as the window's first painting, run before the database calls
    // below.
    QCoreApplication::processEvents();
    // The rights must be in place before MainTable opens, because its afterOpen hook already uses
    // them to set the buttons.
    const Permissoes p = readPermissions(programa);
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
    MainTable->open();
    // Sets the buttons from the fresh rights whether or not the open above ran the hook.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::done(int result)
{
    ui::runGuarded([this] { FormClose(); });
    TF_Global_Form5::done(result);
}

void TF_EntryGrid5::FormClose()
{
    // Only the criteria are dropped here; MainTable stays open until the destructor.
    Q_Criterio_Filtro2->close();
}

void TF_EntryGrid5::keyPressEvent(QKeyEvent* event)
{
    // The list closes with "&Sair" (Alt+F4), not with Esc.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Without key preview the form only gets keys when no control has the focus.
    if (!m_keyPreview && (!focusWidget() || focusWidget() == this) && FormKeyPress(event)) return;
    TF_Global_Form5::keyPressEvent(event);
}

// Returning true means the key was used up, and keyPressEvent then skips the base handling. An
// override serves both routes, the key preview and keyPressEvent.
bool TF_EntryGrid5::FormKeyPress(QKeyEvent* event)
{
    return applyEnterKeyConvention(this, event, EnterKeyRule{false, false});
}

// ---- commands

void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    B_Novo->setEnabled(!NO_Insert);
    // The active test comes first so that a closed query counts as having no rows without being
    // asked for them.
    const bool temLinhas = MainTable->active() && !MainTable->isEmpty();
    if (temLinhas) {
        if (commandVisible(B_Altera)) B_Altera->setEnabled(true);
        if (commandVisible(B_Print)) B_Print->setEnabled(true);
        // A hidden button normally keeps its enabled state, but a denied delete disables it even
        // when hidden. Exclui1 copies that state below, so otherwise Ctrl+Delete could stay
        // available.
        if (commandVisible(B_Exclui)) B_Exclui->setEnabled(!NO_Delete);
        else if (NO_Delete) B_Exclui->setEnabled(false);
    } else {
        for (QToolButton* b : {B_Altera, B_Exclui, B_Print})
            if (commandVisible(b)) b->setEnabled(false);
    }
    // isEnabledTo(this) leaves out the window's own state, so a refresh while the window is
    // disabled does not switch the menu items off along with it.
    Novo1->setEnabled(B_Novo->isEnabledTo(this));
    Altera1->setEnabled(B_Altera->isEnabledTo(this));
    Exclui1->setEnabled(B_Exclui->isEnabledTo(this));
    Imprime1->setEnabled(B_Print->isEnabledTo(this));
}

void TF_EntryGrid5::MainTableAfterOpen() { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterPost() { Ativa_Desativa_Botoes(); }
// Deleting the only row leaves the list empty, which turns off the visible Altera, Exclui and
// Imprime buttons.
void TF_EntryGrid5::MainTableAfterDelete() { Ativa_Desativa_Botoes(); }

void TF_EntryGrid5::B_LocalizaClick()
{
    // The base only takes the focus away from the current control; the search itself is left to
    // the derived screen.
    if (QWidget* f = focusWidget()) f->clearFocus();
}

void TF_EntryGrid5::CopiaCriterios(db::Dataset* destino, db::Dataset* origem)
{
    // Closing and reopening empties `destino` before anything is read, so an inactive `origem`
    // leaves it empty rather than with its old rows.
    destino->close();
    destino->open();
    if (!origem->active()) return;
    for (int row = 0; row < origem->recordCount(); ++row) {
        destino->append();
        // Fields are matched by position, not by name, up to the shorter of the two lists: from 5
        // fields into 3, the first 3 are copied. Both tables must therefore keep the same column
        // order.
        for (int c = 0; c < origem->fieldCount() && c < destino->fieldCount(); ++c)
            destino->field(c).setValue(origem->value(row, c));
        destino->post();
    }
}

void TF_EntryGrid5::B_FiltroClick()
{
    // Holds a reference to the member, so every way out, an exception included, deletes the dialog
    // and sets the pointer back to null. It is declared before the dialog is created; if that
    // creation throws, it deletes a null pointer.
    struct Release {
        TF_FiltroGlobal2*& dialog;
        ~Release() { delete dialog; dialog = nullptr; }
    } release{F_FiltroGlobal2};
    F_FiltroGlobal2 = new TF_FiltroGlobal2(this);
    // The dialog starts from the criteria kept from the last use. They are copied back only on OK,
    // so leaving it otherwise keeps the earlier set.
    CopiaCriterios(F_FiltroGlobal2->Q_Criterio, Q_Criterio_Filtro2);
    F_FiltroGlobal2->Filtro(MainTable);
    if (F_FiltroGlobal2->OK) CopiaCriterios(Q_Criterio_Filtro2, F_FiltroGlobal2->Q_Criterio);
}

void TF_EntryGrid5::B_PrintClick()
{
    // Declared before the preview, so the report outlives the window that displays it. With no
    // grid set, the method returns before any preview is made.
    TF_Listagem5 listagem;
    if (Grid)
        listagem.CriaRelatorio(Grid);
    else if (cxGridTV)
        listagem.CriaRelatorio(cxGridTV);
    else if (cxGridBandTV)
        listagem.CriaRelatorioBanded(cxGridBandTV);
    else
        return;
    listagem.QRLabel1 = siLang.text(0) + windowTitle();
    TF_Preview preview(this);
    preview.Execute(listagem.relatorio());
}

void TF_EntryGrid5::B_SairClick() { close(); }

void TF_EntryGrid5::CliqueTitulo(QTableView* grid, int Column)
{
    ui::WaitCursor wait;
    // The empty direction leaves SQL's default, ascending; a second click on the same title does
    // not reverse it.
    orderGridByColumn(grid, Column, QString(), WhereMarkerRule::WhenAbsent);
}

void TF_EntryGrid5::CliqueTituloCxGrid(QTableView* pGrid, int Column)
{
    ui::WaitCursor wait;
    auto* model = qobject_cast<db::DatasetModel*>(pGrid->model());
    if (!model || Column < 0 || Column >= model->columnCount()) return;
    // The clicked title focuses its column.
    const QModelIndex current = pGrid->currentIndex();
    if (model->rowCount() > 0) pGrid->setCurrentIndex(model->index(current.isValid() ? current.row() : 0, Column));
    // With no rows there is no current cell, so the clicked column is used instead.
    const int column = pGrid->currentIndex().isValid() ? pGrid->currentIndex().column() : Column;

    // The view remembers its own sorting, whatever the header shows.
    const bool ascending = pGrid->property("colunaOrdenada").toInt() == column + 1
        && pGrid->property("ordemAscendente").toBool();
    // `ascending` is the order before this click. First click on column 2: nothing is stored, so "
    // ASC" is used and 3 and true are kept; the second click finds them and uses " DESC", and the
    // third returns to " ASC".
    orderGridByColumn(pGrid, column, ascending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"),
                      WhereMarkerRule::WhenAbsent);
    // The reopened rows keep the focused column.
    if (model->rowCount() > 0)
        pGrid->setCurrentIndex(model->index(qMax(0, model->dataset()->recNo()), column));
    // Stored as column + 1 because an unset property reads as 0, which would otherwise look like
    // column 0. Writing it after the reopening keeps the remembered order unchanged if that
    // throws.
    pGrid->setProperty("colunaOrdenada", column + 1);
    pGrid->setProperty("ordemAscendente", !ascending);
    pGrid->horizontalHeader()->setSortIndicatorShown(true);
    pGrid->horizontalHeader()->setSortIndicator(column, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Menu items click the toolbar button instead of calling the handler, so anything connected to the
// button runs for both. Qt ignores click() on a disabled button, so a shortcut cannot get past a
// disabled command.
void TF_EntryGrid5::Novo1Click() { B_Novo->click(); }
void TF_EntryGrid5::Altera1Click() { B_Altera->click(); }
void TF_EntryGrid5::Exclui1Click() { B_Exclui->click(); }
void TF_EntryGrid5::Filtro1Click() { B_Filtro->click(); }
void TF_EntryGrid5::Imprime1Click() { B_Print->click(); }
void TF_EntryGrid5::Sair1Click() { B_Sair->click(); }
