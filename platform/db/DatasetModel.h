#pragma once
#include "platform/db/Dataset.h"
#include <QAbstractTableModel>
#include <QColor>
#include <functional>

namespace db {

// A grid column bound to a field.
struct GridColumn {
    QString field;
    QString caption;
    bool editable = false;
    bool checkBox = false;        // 1/0 values shown as a check box
    QString displayFormat;        // numbers: "0.00", "#,##0.000"; dates: Qt format ("dd/MM/yyyy")
    int width = 0;
};

// Qt item model over a dataset: one row per record, one column per
// GridColumn. Edits go through the dataset (edit, set, post), so its events
// and cached updates apply as for any other change.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(Dataset* ds, QVector<GridColumn> columns, QObject* parent = nullptr);

    Dataset* dataset() const { return m_ds; }
    const QVector<GridColumn>& columns() const { return m_columns; }
    void setColumns(QVector<GridColumn> columns);
    // A column's title only (a language change): the header repaints, the rows stay.
    void setCaption(int column, const QString& caption);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Colours of the focused row; a screen may add its own per-cell styling.
    QColor focusedBackground{0x0A, 0x24, 0x6A};
    QColor focusedText{Qt::white};
    QColor evenBackground{0xF1, 0xF0, 0xED};
    std::function<QVariant(int row, int column, int role)> styler;

    static QString formatValue(const QVariant& v, FieldType type, const QString& format);
    // The server-side text of a column (an SQL expression, e.g. a quoted
    // name) as formatValue shows it without a display format, so a search
    // compares with what the grid shows: "250,5", "1.234,5", "01/12/2026".
    static QString displayTextSql(const QString& column, FieldType type);

private:
    QVariant rowValue(int row, int fieldIndex) const;

    Dataset* m_ds;
    QVector<GridColumn> m_columns;
    QVector<int> m_fieldIndex;
    int m_focusedRow = -1;
};

} // namespace db
