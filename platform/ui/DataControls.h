#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace db { class Dataset; class Field; }

namespace ui {

// A line edit bound to one field of a dataset. It shows the current
// record's value, puts the dataset in edit when the user types, and writes
// the typed text into the field when it loses the focus; then its exit
// handler (OnExit) runs. Errors there go to the error handler and the focus
// stays in the box.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataField(db::Dataset* dataset, const QString& fieldName);
    db::Dataset* dataSet() const { return m_ds; }
    const QString& dataField() const { return m_field; }
    db::Field* field() const;   // nullptr when unbound or the dataset is closed

    // Writes typed text that has not reached the field yet; throws when the
    // field refuses it (the text stays for the user to correct).
    void updateRecord();
    bool hasPendingText() const { return m_pending; }

    // Exit validation, run after the pending text was written.
    std::function<void(QObject* Sender)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showFieldValue();

    QPointer<db::Dataset> m_ds;
    QString m_field;
    bool m_pending = false;
};

// A data grid (as opposed to a grid view): a table view over a
// db::DatasetModel whose current row follows the dataset's cursor and moves
// it. It can be made read-only as a whole, check boxes included.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool m_readOnly = false;
    EditTriggers m_triggers;
};

// Keeps a table view over a db::DatasetModel and its dataset on the same
// row: the view's current row moves the dataset's cursor and the other way.
// An empty view shows the grid texts' "no data" line.
void linkCursor(QTableView* view);

// The grid platform's own texts, by their localizer keys, with the built-in
// wording when no translation is loaded.
inline constexpr char kTextoSemDados[] = "scxGridNoDataInfoText";
inline constexpr char kTextoAgrupar[] = "scxGridGroupByBoxCaption";
inline constexpr char kTextoFiltroVazio[] = "scxGridFilterIsEmpty";
using GridTexts = std::function<QString(const QString& key, const QString& builtin)>;
// Installs the translation of the grid texts (empty: built-in wording).
void setGridTexts(GridTexts texts);
QString gridText(const char* key);

} // namespace ui
