#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace db {

enum class FieldType { String, Integer, Float, DateTime, Blob };
enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class UpdateKind { Unmodified, Modified, Inserted, Deleted };

struct FieldDef {
    QString name;          // as the server names it (lower case for unquoted aliases); looked up case-insensitively
    FieldType type = FieldType::String;
    int size = 0;          // characters for padded texts, 0 when free
};

class Dataset;

// One column of the current record. Reads and writes go to the dataset's
// current record (its edit buffer while editing or inserting).
class Field {
public:
    Field(Dataset* ds, int index) : m_ds(ds), m_index(index) {}
    const QString& name() const;
    FieldType type() const;
    int index() const { return m_index; }

    QVariant value() const;
    QVariant oldValue() const;     // value as loaded or last applied
    void setValue(const QVariant& v);  // dataset must be editing or inserting
    void clear() { setValue(QVariant()); }
    bool isNull() const;
    QString asString() const;      // null gives ""
    double asFloat() const;        // null gives 0
    qlonglong asInteger() const;   // null gives 0
    QDateTime asDateTime() const;
    bool isBlob() const { return type() == FieldType::Blob; }
    bool blobModified() const;

    // Runs after each setValue that changed the value.
    std::function<void(Field&)> onChange;

private:
    Dataset* m_ds;
    int m_index;
};

// Record-set behaviour shared by queries and in-memory tables: a cursor over
// rows, edit/insert/post/cancel/delete with events, locate, bookmarks, and
// cached updates (posted rows kept until applied or cancelled).
class Dataset : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(Dataset&)>;
    using Bookmark = quint64;

    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    // Lifecycle
    void open();
    void close();
    bool active() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    bool editing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }
    // Close and open again, back on the same record when it still exists.
    void refresh();

    // Navigation
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);       // 0-based
    int recNo() const { return m_cursor; }  // 0-based, -1 when empty
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Fields
    int fieldCount() const { return m_defs.size(); }
    const QVector<FieldDef>& fieldDefs() const { return m_defs; }
    Field& field(int index);
    Field& fieldByName(const QString& name);   // throws DbError when unknown
    Field* findField(const QString& name);     // case-insensitive
    int fieldIndex(const QString& name) const; // -1 when unknown
    QVariant value(int row, int column) const; // row as stored (not the edit buffer)
    // A screen's own mark on a row (a tick): kept with the row until it is
    // read again, never written and never a change to apply or undo.
    void setMark(int row, int column, const QVariant& v);

    // Editing
    void insert();   // new record before the current one
    void append();   // new record at the end
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Values of several fields at once (used for copying rows).
    QVector<QVariant> currentValues() const;

    // Search: fields separated by ";", one value each. Moves the cursor on success.
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
    bool locate(const QString& fields, const QVariantList& values, int options = 0);
    bool locate(const QString& field, const QVariant& value, int options = 0)
    { return locate(field, QVariantList{value}, options); }

    // Bookmarks stay valid while the record exists in this opening.
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b);   // throws DbError when not valid

    // Cached updates
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on) { m_cachedUpdates = on; }
    bool updatesPending() const;
    UpdateKind updateStatus() const;  // of the current record
    void applyUpdates();   // writes the cache through writeUpdate(); keeps it until commitUpdates()
    void commitUpdates();  // forgets what was applied
    void cancelUpdates();  // restores every row as loaded

    // Screens bound to the dataset stop following it while disabled.
    void disableControls() { ++m_disabled; }
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Events (an event may throw db::Abort to stop the operation silently).
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, onNewRecord;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;
    Event beforeScroll, afterScroll;

signals:
    void reset();                    // opened, closed or reloaded
    void rowChanged(int row);        // stored values of a row changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged();
    void bufferChanged(int column);  // a field of the record being edited changed

protected:
    struct Row {
        Bookmark id = 0;
        QVector<QVariant> values;    // current values
        QVector<QVariant> original;  // as last applied; empty: as loaded (rows with a source)
        UpdateKind kind = UpdateKind::Unmodified;
        QVector<bool> blobModified;
        int source = -1;             // row of the loaded result; its values convert on first use
    };

    // Subclasses load rows and field definitions here.
    virtual void loadRows(QVector<FieldDef>& defs, QVector<Row>& rows) = 0;
    // Writes one cached change (cached updates) or one posted change (direct mode).
    virtual void writeUpdate(UpdateKind kind, const Row& row) = 0;
    // Whether a post outside cached updates writes at once.
    virtual bool writesOnPost() const { return false; }

    Row makeRow(QVector<QVariant> values);
    // A row whose values stay in the loaded result until first read.
    Row makeSourceRow(int source, int columns);
    virtual QVariant sourceValue(int /*source*/, int /*column*/) const { return {}; }
    virtual void rowsReleased() {}
    // Current (or, with original, as-loaded) value of a row's column.
    QVariant rowValue(const Row& row, bool original, int column) const;
    // Puts the row's values back as loaded or last applied.
    void restoreOriginal(Row& row) const;
    void setFieldDefs(const QVector<FieldDef>& defs);

private:
    friend class Field;
    void requireActive() const;
    void requireRecord() const;
    void checkBrowseMode();          // posts a pending edit before moving
    void scrollTo(int row);
    void startInsert(int position);
    void removeRowAt(int row);
    void noteChange(const Row& row);
    Row* findRow(Bookmark id);
    QVariant& currentSlot(int column);
    QVariant currentValue(int column) const;
    const QVariant& loaded(const Row& row, const QVector<QVariant>& values, int column) const;

    QVector<FieldDef> m_defs;
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex;        // upper-cased name -> index
    mutable QVector<Row> m_rows;              // values load lazily, also from const readers
    QVector<Row> m_deleted;                  // deleted rows waiting in the cache
    QVector<Bookmark> m_changeOrder;         // order in which cached rows changed
    Row m_backup;                            // the record as it was before edit()
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    DatasetState m_state = DatasetState::Inactive;
    bool m_cachedUpdates = false;
    Bookmark m_nextId = 1;
    int m_disabled = 0;
};

} // namespace db
