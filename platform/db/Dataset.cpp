/*
 * Holds a set of rows in memory with a cursor and lets callers browse and change them through
 * Field objects. open fills the rows with loadRows; a value of a loaded row is fetched from its
 * result when first asked for. insert or edit changes the state, setValue writes into the current
 * row, and post either saves it with writeUpdate or, with cached updates, notes its id in
 * m_changeOrder. Noted changes are written by applyUpdates and then accepted by commitUpdates, or
 * undone by cancelUpdates. Moving the cursor posts a pending edit first, and signals are held back
 * while controls are disabled.
 */
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include <QLocale>

namespace db {

namespace {
// In a row that still has its loaded result, an unset slot means "not read
// yet"; a null read from the result, or set by the user, is kept as this marker.
QVariant stored(const QVariant& v) { return v.isNull() ? QVariant::fromValue(nullptr) : v; }
// Turns the marker back into an empty QVariant, so callers see a plain null.
QVariant exposed(const QVariant& v) { return v.typeId() == QMetaType::Nullptr ? QVariant() : v; }
}

// ---------------------------------------------------------------- Field

const QString& Field::name() const { return m_ds->m_defs[m_index].name; }
FieldType Field::type() const { return m_ds->m_defs[m_index].type; }

QVariant Field::value() const { return m_ds->currentValue(m_index); }

// The value from before the pending change: as loaded, or as last saved or accepted.
QVariant Field::oldValue() const
{
    m_ds->requireRecord();
    const auto& row = m_ds->m_rows[m_ds->m_cursor];
    return m_ds->rowValue(row, true, m_index);
}

bool Field::isNull() const { return value().isNull(); }
QString Field::asString() const { return value().toString(); }
double Field::asFloat() const { return value().toDouble(); }
// Goes through double, so 2.5 gives 3; null or text that is not a number gives 0.
qlonglong Field::asInteger() const { return qRound64(value().toDouble()); }
QDateTime Field::asDateTime() const { return value().toDateTime(); }

bool Field::blobModified() const
{
    m_ds->requireRecord();
    const auto& row = m_ds->m_rows[m_ds->m_cursor];
    // The flag list stays empty until a blob of the row is set, and a missing entry reads as
    // false.
    return row.blobModified.value(m_index, false);
}

namespace {
QVariant convertTo(FieldType type, const QVariant& v, const QString& fieldName)
{
    if (!v.isValid() || v.isNull()) return {};
    // Empty text counts as null for each field type, in step with how bindText binds it.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return {};
    auto invalid = [&] {
        return DbError(QStringLiteral("'%1' não é um valor válido para o campo %2").arg(v.toString(), fieldName));
    };
    switch (type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Integer: {
        // Text must be a whole number, so "12.5" is refused, while a numeric 12.5 is rounded below
        // to 13.
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qlonglong n = v.toString().trimmed().toLongLong(&ok);
            if (!ok) throw invalid();
            return n;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) throw invalid();
        return qlonglong(qRound64(d));
    }
    case FieldType::Float: {
        if (v.typeId() == QMetaType::QString) {
            // Typed numbers may use the decimal comma of the plant's locale.
            QString t = v.toString().trimmed();
            bool ok = false;
            // The form with a point is tried first: "1.234" is 1.234, not 1234. "12,5" and
            // "1.234,5" fail here and are read by the Brazilian locale as 12.5 and 1234.5.
            double d = t.toDouble(&ok);
            if (!ok) d = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
            if (!ok) throw invalid();
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) throw invalid();
        return d;
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime) return v;
        if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
        const QString t = v.toString().trimmed();
        // The whole text must fit one of the formats. With slashes the day comes first, so
        // "05/03/2024" is 5 March, and a date without a time gives midnight.
        for (const char* fmt : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss",
                                "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime d = QDateTime::fromString(t, QLatin1String(fmt));
            if (d.isValid()) return d;
        }
        throw invalid();
    }
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v;
}
}

void Field::setValue(const QVariant& v)
{
    if (!m_ds->editing())
        throw DbError(QStringLiteral("Dataset não está em modo de edição ou inserção"));
    const QVariant converted = convertTo(type(), v, name());
    QVariant& slot = m_ds->currentSlot(m_index);
    const QVariant current = exposed(slot);
    // Setting the value the field already holds is no change: no signal, no blob flag and no
    // onChange. The null test keeps a null apart from a value that compares equal to it.
    if (current == converted && current.isNull() == converted.isNull())
        return;
    slot = stored(converted);
    auto& row = m_ds->m_rows[m_ds->m_cursor];
    if (type() == FieldType::Blob) {
        row.blobModified.resize(m_ds->fieldCount());
        // Tells the write that this blob was replaced; post and commitUpdates clear the flags once
        // the row is accepted.
        row.blobModified[m_index] = true;
    }
    if (!m_ds->controlsDisabled()) {
        emit m_ds->bufferChanged(m_index);
        emit m_ds->rowChanged(m_ds->m_cursor);
    }
    // Runs last because a handler may set other fields or move the cursor; slot and row refer into
    // m_rows and must not be used after it.
    if (onChange) onChange(*this);
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QObject* parent) : QObject(parent) {}
Dataset::~Dataset() = default;

void Dataset::setFieldDefs(const QVector<FieldDef>& defs)
{
    // Keep Field objects (and their onChange handlers) across reopenings of
    // the same statement.
    bool same = defs.size() == m_defs.size();
    for (int i = 0; same && i < defs.size(); ++i)
        same = defs[i].name.compare(m_defs[i].name, Qt::CaseInsensitive) == 0;
    // Taken over even when the names match, since a type may have changed; a Field looks up its
    // name and type here by index. When the names differ, the Field objects are rebuilt and
    // pointers to the old ones become invalid.
    m_defs = defs;
    if (same && int(m_fields.size()) == defs.size()) return;
    m_fields.clear();
    m_fieldIndex.clear();
    for (int i = 0; i < defs.size(); ++i) {
        m_fields.push_back(std::make_unique<Field>(this, i));
        m_fieldIndex.insert(defs[i].name.toUpper(), i);
    }
}

// Makes a row that refers to its place in the loaded result. Its original list stays empty, which
// rowValue and restoreOriginal take to mean "as in the result".
Dataset::Row Dataset::makeSourceRow(int source, int columns)
{
    Row r;
    r.id = m_nextId++;
    // The as-loaded values stay in the result until a change needs a copy.
    r.values = QVector<QVariant>(columns);
    r.source = source;
    return r;
}

const QVariant& Dataset::loaded(const Row& row, const QVector<QVariant>& values, int column) const
{
    // The cast lets a read fill the slot, so the result is asked once per value. A null is filled
    // in as the marker and so is not fetched again.
    auto& slot = const_cast<QVector<QVariant>&>(values)[column];
    if (!slot.isValid() && row.source >= 0) slot = stored(sourceValue(row.source, column));
    return slot;
}

QVariant Dataset::rowValue(const Row& row, bool original, int column) const
{
    if (column < 0 || column >= row.values.size()) return {};
    // Nothing was copied aside yet, so the original comes straight from the result and is not kept
    // in the row.
    if (original && row.original.isEmpty()) return row.source >= 0 ? sourceValue(row.source, column) : QVariant();
    return exposed(loaded(row, original ? row.original : row.values, column));
}

void Dataset::restoreOriginal(Row& row) const
{
    // A fresh list of unset slots makes the next read fetch the loaded values again.
    row.values = row.original.isEmpty() ? QVector<QVariant>(m_defs.size()) : row.original;
}

Dataset::Row Dataset::makeRow(QVector<QVariant> values)
{
    Row r;
    r.id = m_nextId++;
    // Both lists share their data until one of them is changed.
    r.original = values;
    r.values = std::move(values);
    return r;
}

void Dataset::requireActive() const
{
    if (m_state == DatasetState::Inactive)
        throw DbError(QStringLiteral("Operação não permitida em um dataset fechado"));
}

void Dataset::requireRecord() const
{
    requireActive();
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        throw DbError(QStringLiteral("Nenhum registro corrente"));
}

void Dataset::open()
{
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    QVector<FieldDef> defs;
    QVector<Row> rows;
    // Loads into local lists first: if loadRows throws, the dataset is still closed and its fields
    // are untouched.
    loadRows(defs, rows);
    setFieldDefs(defs);
    m_rows = std::move(rows);
    m_deleted.clear();
    m_changeOrder.clear();
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    // A freshly opened dataset stands at the beginning; it is also at the end when it has no rows,
    // and the cursor is then -1.
    m_bof = true;
    m_eof = m_rows.isEmpty();
    m_state = DatasetState::Browse;
    if (!controlsDisabled()) { emit reset(); emit stateChanged(); emit currentChanged(m_cursor); }
    if (afterOpen) afterOpen(*this);
    if (afterScroll) afterScroll(*this);
}

void Dataset::close()
{
    if (!active()) return;
    if (beforeClose) beforeClose(*this);
    // Drops a pending edit instead of posting it. Cached changes that were not applied are
    // discarded further down as well.
    cancel();
    m_rows.clear();
    // Called after the rows are cleared, because they refer to the loaded result by index.
    rowsReleased();
    m_deleted.clear();
    m_changeOrder.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    m_state = DatasetState::Inactive;
    if (!controlsDisabled()) { emit reset(); emit stateChanged(); }
    if (afterClose) afterClose(*this);
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    const int at = m_cursor;
    close();
    open();
    // Returns to the same position, not the same record: from row 9 with 5 rows left it goes to
    // row 4. Position 0 needs no move, as open already stands there.
    if (at > 0 && !m_rows.isEmpty()) moveTo(qMin(at, m_rows.size() - 1));
}

void Dataset::enableControls()
{
    // Calls nest: the last one sends a single full reset in place of the signals held back
    // meanwhile. A call without a matching disable does nothing.
    if (m_disabled > 0 && --m_disabled == 0) {
        emit reset();
        emit stateChanged();
        emit currentChanged(m_cursor);
    }
}

void Dataset::checkBrowseMode()
{
    // A post that fails throws out of the caller too, so the cursor stays on the row being edited.
    if (editing()) post();
}

void Dataset::scrollTo(int row)
{
    // Staying on the same row fires no scroll events.
    if (row == m_cursor) return;
    if (beforeScroll) beforeScroll(*this);
    m_cursor = row;
    if (!controlsDisabled()) emit currentChanged(m_cursor);
    if (afterScroll) afterScroll(*this);
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    if (!m_rows.isEmpty()) scrollTo(0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    if (!m_rows.isEmpty()) scrollTo(m_rows.size() - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (m_cursor + 1 < m_rows.size()) {
        scrollTo(m_cursor + 1);
        m_bof = m_eof = false;
    } else {
        // The end is set by trying to pass the last row, not by reaching it. With 3 rows, two
        // calls from row 0 reach row 2 with m_eof still false and the third sets it, so a loop
        // until the end also handles the last row.
        m_eof = true;
    }
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_cursor > 0) {
        scrollTo(m_cursor - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

void Dataset::moveTo(int row)
{
    requireActive();
    // Checked before the pending edit is posted, so a bad row number leaves the edit open.
    if (row < 0 || row >= m_rows.size())
        throw DbError(QStringLiteral("Registro %1 fora do intervalo").arg(row));
    checkBrowseMode();
    scrollTo(row);
    m_bof = row == 0;
    m_eof = false;
}

// An index out of range, negative ones included, makes at throw std::out_of_range.
Field& Dataset::field(int index) { return *m_fields.at(size_t(index)); }

int Dataset::fieldIndex(const QString& name) const { return m_fieldIndex.value(name.toUpper(), -1); }

Field* Dataset::findField(const QString& name)
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

Field& Dataset::fieldByName(const QString& name)
{
    Field* f = findField(name);
    if (!f) throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return *f;
}

QVariant Dataset::value(int row, int column) const { return rowValue(m_rows.at(row), false, column); }

// Puts the value into both the current and the original list and leaves the row's kind alone. It
// therefore counts as loaded data: no edit mode is needed and no write follows from it.
void Dataset::setMark(int row, int column, const QVariant& v)
{
    requireActive();
    auto mark = [&](Row& r) {
        loaded(r, r.values, column);
        r.values[column] = stored(v);
        // Values as loaded stay in the result; the mark joins them.
        if (r.original.isEmpty()) r.original = QVector<QVariant>(m_defs.size());
        r.original[column] = r.values[column];
    };
    mark(m_rows[row]);
    if (editing() && row == m_cursor) mark(m_backup);
    if (!controlsDisabled()) emit rowChanged(row);
}

QVariant Dataset::currentValue(int column) const
{
    requireRecord();
    return rowValue(m_rows[m_cursor], false, column);
}

QVariant& Dataset::currentSlot(int column)
{
    requireRecord();
    Row& row = m_rows[m_cursor];
    // Fills the slot first, so that setValue compares with the loaded value instead of an unset
    // slot. The returned reference is valid until m_rows changes.
    loaded(row, row.values, column);
    return row.values[column];
}

QVector<QVariant> Dataset::currentValues() const
{
    requireRecord();
    QVector<QVariant> out(m_defs.size());
    for (int i = 0; i < out.size(); ++i) out[i] = rowValue(m_rows[m_cursor], false, i);
    return out;
}

// Posts a pending edit, then places an empty row at the position and makes it current. onNewRecord
// runs in Insert state, so it can set default values through the fields.
void Dataset::startInsert(int position)
{
    requireActive();
    checkBrowseMode();
    if (beforeInsert) beforeInsert(*this);
    Row r = makeRow(QVector<QVariant>(m_defs.size()));
    r.kind = UpdateKind::Inserted;
    if (beforeScroll) beforeScroll(*this);
    m_rows.insert(position, r);
    m_cursor = position;
    m_state = DatasetState::Insert;
    m_bof = m_eof = false;
    if (!controlsDisabled()) { emit rowInserted(position); emit stateChanged(); emit currentChanged(m_cursor); }
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            // When the defaults cannot be set, the new row is taken out again and the caller gets
            // the exception.
            removeRowAt(position);
            m_state = DatasetState::Browse;
            throw;
        }
    }
    if (afterInsert) afterInsert(*this);
    if (afterScroll) afterScroll(*this);
}

void Dataset::insert() { startInsert(m_cursor < 0 ? 0 : m_cursor); }
// Posts before reading the row count, because handlers of that post may change it.
void Dataset::append() { requireActive(); checkBrowseMode(); startInsert(m_rows.size()); }

void Dataset::edit()
{
    requireActive();
    if (editing()) return;
    // With no row to edit, the call becomes an insert.
    if (m_rows.isEmpty()) { insert(); return; }
    if (beforeEdit) beforeEdit(*this);
    // Copied after beforeEdit has run; cancel puts this copy back, and a failed post takes the
    // row's kind from it.
    m_backup = m_rows[m_cursor];
    m_state = DatasetState::Edit;
    if (!controlsDisabled()) emit stateChanged();
    if (afterEdit) afterEdit(*this);
}

void Dataset::noteChange(const Row& row)
{
    // A row keeps the place of its first change: changing rows 5, 7 and 5 again gives the order 5,
    // 7.
    if (!m_changeOrder.contains(row.id)) m_changeOrder.append(row.id);
}

void Dataset::post()
{
    requireActive();
    if (!editing()) return;
    if (beforePost) beforePost(*this);
    // Taken after beforePost, whose handler may have changed m_rows and with it the address of the
    // row.
    Row& row = m_rows[m_cursor];
    const bool inserting = m_state == DatasetState::Insert;
    // A cached row that is still Inserted keeps that kind when edited again, since the database
    // does not have it yet.
    if (!inserting && row.kind == UpdateKind::Unmodified) row.kind = UpdateKind::Modified;
    if (m_cachedUpdates) {
        noteChange(row);
    } else {
        if (writesOnPost()) {
            try {
                writeUpdate(row.kind, row);
            } catch (...) {
                // After a failed write the dataset stays in its editing state with the typed
                // values, so they can be corrected and posted again or cancelled.
                if (!inserting) row.kind = m_backup.kind;
                throw;
            }
        }
        // The saved values become the new baseline. Slots not read yet stay unset in both lists
        // and still come from the result.
        row.original = row.values;
        row.kind = UpdateKind::Unmodified;
        row.blobModified.clear();
    }
    m_state = DatasetState::Browse;
    if (!controlsDisabled()) { emit rowChanged(m_cursor); emit stateChanged(); }
    if (afterPost) afterPost(*this);
}

void Dataset::removeRowAt(int row)
{
    m_rows.removeAt(row);
    // The cursor keeps its index and so lands on the following row. Removing the last of 5 rows
    // moves it to row 3, and removing a sole row leaves -1.
    if (m_cursor >= m_rows.size()) m_cursor = m_rows.size() - 1;
    m_eof = m_rows.isEmpty();
    m_bof = m_rows.isEmpty() || m_cursor == 0;
    if (!controlsDisabled()) { emit rowRemoved(row); emit currentChanged(m_cursor); }
}

void Dataset::cancel()
{
    if (!editing()) return;
    if (beforeCancel) beforeCancel(*this);
    if (m_state == DatasetState::Insert) {
        // Set before the removal, so those who hear its signals already find the dataset in
        // Browse.
        m_state = DatasetState::Browse;
        removeRowAt(m_cursor);
    } else {
        m_rows[m_cursor] = m_backup;
        m_state = DatasetState::Browse;
        if (!controlsDisabled()) emit rowChanged(m_cursor);
    }
    if (!controlsDisabled()) emit stateChanged();
    if (afterCancel) afterCancel(*this);
}

void Dataset::deleteRecord()
{
    requireActive();
    // Deleting a row that was never posted is the same as cancelling its insert.
    if (m_state == DatasetState::Insert) { cancel(); return; }
    cancel();
    requireRecord();
    if (beforeDelete) beforeDelete(*this);
    // A copy, because the row itself is destroyed by removeRowAt below.
    Row row = m_rows[m_cursor];
    if (m_cachedUpdates) {
        if (row.kind == UpdateKind::Inserted) {
            m_changeOrder.removeAll(row.id);   // never reached the database
        } else {
            row.kind = UpdateKind::Deleted;
            // The kept copy goes back to its original values, the ones the database still holds;
            // cancelUpdates can then return it as it was.
            restoreOriginal(row);
            m_deleted.append(row);
            noteChange(row);
        }
    } else if (writesOnPost()) {
        // Written before the row is removed, so a failed delete leaves the row in place.
        writeUpdate(UpdateKind::Deleted, row);
    }
    removeRowAt(m_cursor);
    if (afterDelete) afterDelete(*this);
    if (afterScroll) afterScroll(*this);
}

namespace {
bool matches(const QVariant& stored, const QVariant& wanted, FieldType type, int options)
{
    // Null and empty text count as the same here: a wanted "" finds null values, and a null does
    // not match any other value.
    if (stored.isNull() || wanted.isNull() || (wanted.typeId() == QMetaType::QString && wanted.toString().isEmpty()))
        return stored.isNull() == (wanted.isNull() || wanted.toString().isEmpty());
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float: {
        bool ok = false;
        const double w = wanted.toDouble(&ok);
        // A wanted text that is not a number matches nothing. The options have no effect on
        // numbers and dates.
        return ok && stored.toDouble() == w;
    }
    case FieldType::DateTime:
        return stored.toDateTime() == (wanted.typeId() == QMetaType::QDate ? wanted.toDate().startOfDay()
                                                                           : wanted.toDateTime());
    default: {
        const QString s = stored.toString(), w = wanted.toString();
        const auto cs = (options & Dataset::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // With PartialKey a wanted "AB" finds "ABC".
        return (options & Dataset::PartialKey) ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
    }
    }
}
}

// Searches from the first row and stops at the first one where all fields match, with names given
// as "A;B" and one value for each. An unknown name or a differing count throws. Without a match
// the cursor stays, though a pending edit has been posted.
bool Dataset::locate(const QString& fields, const QVariantList& values, int options)
{
    requireActive();
    const QStringList names = fields.split(';', Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DbError(QStringLiteral("Locate: número de campos e valores diferente"));
    QVector<int> idx;
    for (const QString& n : names) idx << fieldByName(n.trimmed()).index();
    checkBrowseMode();
    for (int r = 0; r < m_rows.size(); ++r) {
        bool all = true;
        for (int k = 0; all && k < idx.size(); ++k)
            all = matches(rowValue(m_rows[r], false, idx[k]), values[k], m_defs[idx[k]].type, options);
        if (all) {
            scrollTo(r);
            m_bof = r == 0;
            m_eof = false;
            return true;
        }
    }
    return false;
}

Dataset::Bookmark Dataset::bookmark() const
{
    if (!active() || m_cursor < 0) return 0;
    // The row's id instead of its position, so the bookmark still finds the row after others are
    // inserted or deleted. 0 stands for no record.
    return m_rows[m_cursor].id;
}

Dataset::Row* Dataset::findRow(Bookmark id)
{
    for (Row& r : m_rows)
        if (r.id == id) return &r;
    return nullptr;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (!active() || b == 0) return false;
    return std::any_of(m_rows.begin(), m_rows.end(), [b](const Row& r) { return r.id == b; });
}

void Dataset::gotoBookmark(Bookmark b)
{
    requireActive();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].id == b) {
            checkBrowseMode();
            scrollTo(r);
            m_bof = r == 0;
            m_eof = false;
            return;
        }
    }
    // An unknown bookmark throws before anything is posted or moved.
    throw DbError(QStringLiteral("Registro não encontrado"));
}

bool Dataset::updatesPending() const { return active() && !m_changeOrder.isEmpty(); }

UpdateKind Dataset::updateStatus() const
{
    requireRecord();
    return m_rows[m_cursor].kind;
}

// Writes the rows in the order of their first change, but keeps their kinds and the list. After a
// failure and a rollback the same changes can be applied again or undone; commitUpdates must
// follow once they are stored.
void Dataset::applyUpdates()
{
    requireActive();
    checkBrowseMode();
    for (Bookmark id : m_changeOrder) {
        if (const Row* r = findRow(id)) {
            writeUpdate(r->kind, *r);
            continue;
        }
        // A deleted row is no longer in m_rows, so it is looked up by id among the kept copies.
        for (const Row& d : m_deleted)
            if (d.id == id) writeUpdate(UpdateKind::Deleted, d);
    }
}

void Dataset::commitUpdates()
{
    requireActive();
    for (Row& r : m_rows) {
        if (r.kind == UpdateKind::Unmodified) continue;
        // Makes the current values the baseline without writing anything.
        r.original = r.values;
        r.kind = UpdateKind::Unmodified;
        r.blobModified.clear();
    }
    m_deleted.clear();
    m_changeOrder.clear();
}

void Dataset::cancelUpdates()
{
    requireActive();
    cancel();
    // Runs backwards, so removing a row does not shift those still to be visited.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        Row& r = m_rows[i];
        if (r.kind == UpdateKind::Inserted) {
            m_rows.removeAt(i);
        } else if (r.kind == UpdateKind::Modified) {
            restoreOriginal(r);
            r.kind = UpdateKind::Unmodified;
            r.blobModified.clear();
        }
    }
    for (Row d : m_deleted) {
        d.kind = UpdateKind::Unmodified;
        // Deleted rows come back at the end of the list, not at their former place.
        m_rows.append(d);
    }
    m_deleted.clear();
    m_changeOrder.clear();
    if (m_cursor >= m_rows.size()) m_cursor = m_rows.size() - 1;
    // When all rows had been deleted the cursor was -1; the rows just returned need a current one.
    if (m_cursor < 0 && !m_rows.isEmpty()) m_cursor = 0;
    m_eof = m_rows.isEmpty();
    if (!controlsDisabled()) { emit reset(); emit currentChanged(m_cursor); }
}

} // namespace db
