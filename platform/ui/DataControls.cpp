/*
 * Ties Qt edit and table widgets to a dataset. In DBEdit, typing sets a pending flag and puts the
 * dataset in edit, dataset signals refresh the shown text, and leaving the box writes pending text
 * to the field before the exit handler runs. linkCursor joins a view's current row and the
 * dataset's cursor in both directions, each side ignoring a row that is already current. Grid
 * texts come from an installed translator or the built-in wording.
 */
#include "platform/ui/DataControls.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/ErrorHandler.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>

namespace ui {

// ---------------------------------------------------------------- DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    // textEdited comes from the user's typing, not from setText, so showing a value does not mark
    // it as pending.
    connect(this, &QLineEdit::textEdited, this, [this] {
        // Set before edit(), so that a rowChanged raised by it would not overwrite what was typed.
        m_pending = true;
        if (m_ds && m_ds->active() && !m_ds->editing() && !isReadOnly())
            runGuarded([this] { m_ds->edit(); });
    });
}

void DBEdit::setDataField(db::Dataset* dataset, const QString& fieldName)
{
    if (m_ds) disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataset;
    m_field = fieldName;
    if (m_ds) {
        connect(m_ds, &db::Dataset::reset, this, &DBEdit::showFieldValue);
        connect(m_ds, &db::Dataset::currentChanged, this, &DBEdit::showFieldValue);
        connect(m_ds, &db::Dataset::stateChanged, this, [this] {
            // A cancel brings the stored value back over what was typed.
            if (!m_ds->editing()) showFieldValue();
        });
        connect(m_ds, &db::Dataset::rowChanged, this, [this](int row) {
            if (row == m_ds->recNo() && !m_pending) showFieldValue();
        });
        // Unlike rowChanged, this shows the field even over pending text.
        connect(m_ds, &db::Dataset::bufferChanged, this, [this](int column) {
            db::Field* f = field();
            if (f && f->index() == column) showFieldValue();
        });
    }
    showFieldValue();
}

db::Field* DBEdit::field() const
{
    if (!m_ds || !m_ds->active()) return nullptr;
    // Looked up by name at each call, so no field pointer is kept across a close and reopen.
    return m_ds->findField(m_field);
}

void DBEdit::showFieldValue()
{
    db::Field* f = field();
    if (!f || m_ds->isEmpty())
        setText(QString());
    else
        setText(db::DatasetModel::formatValue(f->value(), f->type(), QString()));
    m_pending = false;
}

void DBEdit::updateRecord()
{
    if (!m_pending) return;
    db::Field* f = field();
    if (!f) { m_pending = false; return; }
    if (!m_ds->editing()) m_ds->edit();
    f->setValue(text());
    // Reached only when setValue did not throw; otherwise the text stays pending and the next exit
    // tries again.
    m_pending = false;
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu is no exit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // runGuarded swallows the exception, so this flag is what tells success. After a failure,
    // db::Abort included, the focus goes back to the box.
    bool ok = false;
    runGuarded([&] {
        updateRecord();
        if (OnExit) OnExit(this);
        ok = true;
    });
    if (!ok && isVisible() && isEnabled()) setFocus();
}

// ---------------------------------------------------------------- DBGrid

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_triggers(editTriggers())
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void DBGrid::setModel(QAbstractItemModel* model)
{
    // The base class goes first, as it creates the selection model linkCursor needs.
    QTableView::setModel(model);
    if (qobject_cast<db::DatasetModel*>(model)) linkCursor(this);
}

void DBGrid::setReadOnly(bool on)
{
    // Without this return a second setReadOnly(true) would save NoEditTriggers as the triggers to
    // restore.
    if (on == m_readOnly) return;
    if (on) {
        m_triggers = editTriggers();
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        setEditTriggers(m_triggers);
    }
    m_readOnly = on;
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The delegate's own events (a click on a check box) are refused too.
    if (m_readOnly) return false;
    return QTableView::edit(index, trigger, event);
}

// ---------------------------------------------------------------- grid texts

namespace {
GridTexts& installedTexts()
{
    static GridTexts texts;
    return texts;
}

QString builtinText(const QString& key)
{
    if (key == QLatin1String(kTextoSemDados)) return QStringLiteral("<Sem dados para exibir>");
    if (key == QLatin1String(kTextoAgrupar))
        return QStringLiteral("Arraste o cabeçalho de uma coluna aqui para agrupar por ela");
    if (key == QLatin1String(kTextoFiltroVazio)) return QStringLiteral("<Filtro vazio>");
    return {};
}

// The "no data" line over an empty view; it follows the model's rows.
void showNoDataLine(QTableView* view)
{
    // Linking a view again replaces its line; the old label takes its connections with it.
    delete view->viewport()->findChild<QLabel*>(QStringLiteral("semDados"), Qt::FindDirectChildrenOnly);
    auto* line = new QLabel(view->viewport());
    line->setObjectName(QStringLiteral("semDados"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setStyleSheet(QStringLiteral("color: gray;"));
    auto update = [view, line] {
        line->setText(gridText(kTextoSemDados));
        line->adjustSize();
        line->move(8, 8);
        line->setVisible(!view->model() || view->model()->rowCount() == 0);
    };
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, line, update);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, line, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, line, update);
    update();
}
}

void setGridTexts(GridTexts texts) { installedTexts() = std::move(texts); }

QString gridText(const char* key)
{
    const QString k = QString::fromLatin1(key);
    // An installed translator receives the key and the built-in wording, and its answer is used as
    // it is.
    return installedTexts() ? installedTexts()(k, builtinText(k)) : builtinText(k);
}

// ---------------------------------------------------------------- cursor

void linkCursor(QTableView* view)
{
    auto* model = qobject_cast<db::DatasetModel*>(view->model());
    // The view must have its model before it is linked, since setModel makes the selection model.
    if (!model || !view->selectionModel()) return;
    showNoDataLine(view);
    db::Dataset* ds = model->dataset();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view, ds](const QModelIndex& current) {
                         // When the user goes from row 4 to 7, the dataset moves to 7; a
                         // currentChanged that follows finds the view already there and stops.
                         if (!current.isValid() || !ds->active() || current.row() == ds->recNo()) return;
                         bool moved = false;
                         runGuarded([&] {
                             ds->moveTo(current.row());
                             moved = true;
                         });
                         // A refused move puts the view back on the dataset's row; the signal this
                         // raises meets equal rows above and ends.
                         if (!moved && ds->recNo() >= 0)
                             view->setCurrentIndex(view->model()->index(ds->recNo(), current.column()));
                     });
    QObject::connect(ds, &db::Dataset::currentChanged, view, [view, model](int row) {
        // The connection can outlast the model's use in this view, so signals of a dataset whose
        // model was replaced are ignored.
        if (view->model() != model || row < 0 || row >= model->rowCount()) return;
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == row) return;
        view->setCurrentIndex(model->index(row, cur.isValid() ? cur.column() : 0));
    });
}

} // namespace ui
