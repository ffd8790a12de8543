#pragma once
#include "platform/db/Dataset.h"
#include "platform/db/Connection.h"
#include <QStringList>
#include <QVariantMap>

namespace db {

// The three statements through which a query's cached changes reach the
// database. ":OLD_x" parameters carry the value field x had when loaded,
// ":x" its current value. A statement that is only comments does nothing.
struct UpdateSql {
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
};

// A column of an update that writes only what the screen changed, so a save never
// brings back a value another user has changed since this screen read the row.
struct ChangedColumn {
    enum Rule {
        Keep,       // unchanged here: the server's value stays; changed: this screen's value
        Guard,      // as Keep, but changed here and also on the server: the update touches no row
        Earliest,   // changed on both sides: the earlier of the two (a start date)
        Latest,     // changed on both sides: the later of the two (an end date)
    };
    QString name;
    QString type;   // SQL type the parameters are cast to
    Rule rule = Keep;
};
// "update <table> set ..." over these columns, for the row where keyColumn = :OLD_keyColumn.
QStringList changedColumnsUpdate(const QString& head, const QVector<ChangedColumn>& columns, const QString& keyColumn);

// A statement (kept as lines, since screens rewrite lines) with named
// parameters, run on a connection. Selecting statements open as datasets;
// others run with execSql().
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    Connection* connection() const { return m_connection; }

    QStringList sql() const { return m_sql; }
    QString sqlText() const { return m_sql.join('\n'); }
    void setSql(const QStringList& lines);   // closes the query
    void setSql(const QString& text) { setSql(text.split('\n')); }

    // Named parameters, case-insensitive. Empty text binds as null.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams() { m_params.clear(); }

    void execSql();                 // statement without result rows
    int rowsAffected() const { return m_rowsAffected; }

    // Update statements for cached updates (or for posting at once when
    // cached updates are off).
    UpdateSql updateSql;
    bool hasUpdateSql() const;

protected:
    void loadRows(QVector<FieldDef>& defs, QVector<Row>& rows) override;
    void writeUpdate(UpdateKind kind, const Row& row) override;
    bool writesOnPost() const override { return hasUpdateSql(); }
    QVariant sourceValue(int source, int column) const override;
    void rowsReleased() override { m_result.reset(); }

private:
    QVariantMap boundValues(const QStringList& names) const;

    Connection* m_connection;
    QStringList m_sql;
    QVariantMap m_params;  // upper-cased names
    int m_rowsAffected = 0;
    Result m_result;         // rows of the last opening, converted on first read
    QVector<unsigned> m_oids;
    QVector<FieldType> m_types;
    // Per column: the last date text converted and its value.
    struct LastDate {
        QByteArray text;
        QVariant value;
    };
    mutable QVector<LastDate> m_lastDates;
};

// Rows kept in memory only (criteria tables, screen-only marks).
class MemoryTable : public Dataset {
    Q_OBJECT
public:
    explicit MemoryTable(QVector<FieldDef> defs, QObject* parent = nullptr);

protected:
    void loadRows(QVector<FieldDef>& defs, QVector<Row>& rows) override;
    void writeUpdate(UpdateKind, const Row&) override {}

private:
    QVector<FieldDef> m_initialDefs;
};

// Padded text of the given width, as a fixed-width column stores it.
QString padRight(const QString& text, int width);

} // namespace db
