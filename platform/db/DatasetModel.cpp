/*
 * Shows a dataset as a Qt table and writes cell edits back to it. Rows are not copied: each read
 * goes through to the dataset's stored values, and the dataset's signals are turned into the
 * model's own resets and repaints. Columns name their fields, and those names are resolved to
 * indexes that must be looked up again when the dataset reloads. An edit moves the dataset's
 * cursor to the row and posts at once, so the focused row and the edited row are the same.
 */
#include "platform/db/DatasetModel.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorHandler.h"
#include <QLocale>

namespace db {

DatasetModel::DatasetModel(Dataset* ds, QVector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_ds(ds)
{
    setColumns(std::move(columns));
    connect(ds, &Dataset::reset, this, [this] {
        beginResetModel();
        // Reopening can change the field order, so names are resolved again. The column count
        // stays the same here, so setColumns does not nest a second reset inside this one.
        setColumns(m_columns);
        endResetModel();
    });
    // Row insertions and removals are rare next to edits: a reset keeps it simple.
    connect(ds, &Dataset::rowInserted, this, [this] { beginResetModel(); endResetModel(); });
    connect(ds, &Dataset::rowRemoved, this, [this] { beginResetModel(); endResetModel(); });
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Only the rows that lose and gain the focus change colour.
    connect(ds, &Dataset::currentChanged, this, [this](int row) {
        // The remembered row may no longer exist after a reload or removal, hence the range check
        // on both rows.
        for (int r : {m_focusedRow, row})
            if (r >= 0 && r < rowCount())
                emit dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
        m_focusedRow = row;
    });
}

// Only a different column count resets the model; with an equal count, views are not told of the
// new columns.
void DatasetModel::setColumns(QVector<GridColumn> columns)
{
    const bool shapeChanged = columns.size() != m_columns.size();
    if (shapeChanged) beginResetModel();
    m_columns = std::move(columns);
    m_fieldIndex.clear();
    // An unknown field adds -1 rather than being skipped, which keeps this list parallel to
    // m_columns.
    for (const auto& c : m_columns) m_fieldIndex << m_ds->fieldIndex(c.field);
    if (shapeChanged) endResetModel();
}

void DatasetModel::setCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].caption == caption) return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() || !m_ds->active() ? 0 : m_ds->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns.size(); }

QVariant DatasetModel::rowValue(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || row < 0 || row >= m_ds->recordCount()) return {};
    return m_ds->value(row, fieldIndex);
}

QString DatasetModel::formatValue(const QVariant& v, FieldType type, const QString& format)
{
    if (v.isNull() || !v.isValid()) return {};
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    switch (type) {
    case FieldType::Float:
    case FieldType::Integer: {
        const double d = v.toDouble();
        if (format.isEmpty())
            return type == FieldType::Integer ? QString::number(v.toLongLong()) : br.toString(d, 'g', 15);
        // The pattern supplies only the number of decimals and whether thousands are grouped. With
        // 1234.5, "#,##0.00" gives "1.234,50" and "0.00" gives "1234,50".
        const int dot = format.indexOf('.');
        const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
        QString s = br.toString(d, 'f', decimals);
        if (!format.contains(',')) s.remove(br.groupSeparator());
        return s;
    }
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!format.isEmpty()) return dt.toString(format);
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    case FieldType::String:
        return v.toString();
    }
    return v.toString();
}

QString DatasetModel::displayTextSql(const QString& column, FieldType type)
{
    switch (type) {
    case FieldType::Float: {
        // Digits as the server writes the number (trailing zeros dropped),
        // then the plant's separators: dots between thousands, decimal comma.
        const QString digits = QStringLiteral("CAST(trim_scale(abs(CAST(%1 AS numeric))) AS text)").arg(column);
        // The sign is written separately because the digits come from the absolute value. The
        // lookahead puts a dot after each digit followed by a multiple of three digits:
        // -1234567.50 becomes 1234567.5, then "-1.234.567,5". A null column makes the whole text
        // null.
        return QStringLiteral("CASE WHEN %1 < 0 THEN '-' ELSE '' END"
                              " || regexp_replace(split_part(%2, '.', 1), '(\\d)(?=(\\d{3})+$)', '\\1.', 'g')"
                              " || CASE WHEN %2 LIKE '%.%' THEN ',' || split_part(%2, '.', 2) ELSE '' END")
            .arg(column, digits);
    }
    case FieldType::DateTime: {
        const QString moment = QStringLiteral("CAST(%1 AS timestamp)").arg(column);
        // The blank belongs to the time pattern, so a midnight value ends right after the year, as
        // in formatValue without a format.
        return QStringLiteral("to_char(%1, 'DD/MM/YYYY') || CASE WHEN CAST(%1 AS time) = time '00:00' THEN ''"
                              " ELSE to_char(%1, ' HH24:MI:SS') END")
            .arg(moment);
    }
    case FieldType::Integer:
    case FieldType::String:
    case FieldType::Blob:
        break;
    }
    return QStringLiteral("CAST(%1 AS text)").arg(column);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int row = index.row(), col = index.column();
    if (styler) {
        // The styler goes first for every role; an invalid result falls through to the defaults
        // below.
        const QVariant styled = styler(row, col, role);
        if (styled.isValid()) return styled;
    }
    const GridColumn& c = m_columns[col];
    const int fi = m_fieldIndex.value(col, -1);
    const bool focused = row == m_ds->recNo();
    switch (role) {
    case Qt::DisplayRole:
        if (c.checkBox || fi < 0) return {};
        return formatValue(rowValue(row, fi), m_ds->fieldDefs()[fi].type, c.displayFormat);
    case Qt::EditRole:
        return rowValue(row, fi);
    case Qt::CheckStateRole:
        if (!c.checkBox) return {};
        // Null converts to 0 and so shows unchecked.
        return rowValue(row, fi).toDouble() == 1 ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        if (focused) return focusedBackground;
        // Rows count from 0, so an odd index is an even line to the reader.
        return row % 2 == 1 ? QVariant(evenBackground) : QVariant(QColor(Qt::white));
    case Qt::ForegroundRole:
        return focused ? focusedText : QColor(Qt::black);
    default:
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !m_columns[index.column()].editable) return false;
    const GridColumn& c = m_columns[index.column()];
    // A check column accepts only the check role and other columns only the edit role, matching
    // what flags() offers.
    if (c.checkBox ? role != Qt::CheckStateRole : role != Qt::EditRole) return false;
    // Stored as 1 or 0; a partially checked state also becomes 0.
    const QVariant v = c.checkBox ? QVariant(qlonglong(value.toInt() == Qt::Checked ? 1 : 0)) : value;
    bool done = false;
    // The flag is set last, so a throw in any step, such as an unknown field, leaves it false. The
    // repaint comes from the dataset's rowChanged signal, not from here.
    ui::runGuarded([&] {
        if (m_ds->recNo() != index.row()) m_ds->moveTo(index.row());
        m_ds->edit();
        m_ds->fieldByName(c.field).setValue(v);
        m_ds->post();
        done = true;
    });
    return done;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size()) return {};
    return m_columns[section].caption.isEmpty() ? m_columns[section].field : m_columns[section].caption;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& c = m_columns[index.column()];
    // A check column is not marked editable, so views toggle it without opening an editor.
    if (c.editable) f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

} // namespace db
