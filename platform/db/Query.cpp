/*
 * Runs PostgreSQL statements with named parameters and offers their rows as a dataset, turning
 * each value from server text to a variant only when it is read. Opening keeps the whole libpq
 * result, and rows refer back to it by number, so column types, oids and the date cache must
 * always belong to the result held. Cached changes travel the other way: one of three update
 * statements is chosen, its parameters are filled from the old or current row values, and a write
 * that hits no row is raised as an error. A helper builds updates that respect other users'
 * changes, and a small table keeps rows in memory.
 */
#include "platform/db/Query.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include <QRegularExpression>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>

namespace db {

namespace {
FieldType typeOf(Oid oid)
{
    switch (oid) {
    case 16: case 20: case 21: case 23: case 26:
        return FieldType::Integer;
    case 700: case 701: case 1700:
        return FieldType::Float;
    case 1082: case 1114: case 1184:
        return FieldType::DateTime;
    case 17:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// The text is PostgreSQL's text format, not binary. Numbers start at zero and stay zero when
// nothing can be parsed. Null never gets here from sourceValue, which returns an invalid variant
// first.
QVariant convert(const char* text, int len, FieldType type, Oid oid)
{
    switch (type) {
    case FieldType::Integer: {
        if (oid == 16) return qlonglong(text[0] == 't' ? 1 : 0);
        long long n = 0;
        std::from_chars(text, text + len, n);
        return qlonglong(n);
    }
    case FieldType::Float: {
        double d = 0;
        std::from_chars(text, text + len, d);
        return d;
    }
    case FieldType::DateTime: {
        // "YYYY-MM-DD[ HH:MM:SS[.ffffff]][+tz]" as the server writes it (ISO DateStyle).
        auto num = [&](int at, int n) {
            int v = 0;
            for (int i = 0; i < n && at + i < len; ++i) v = v * 10 + (text[at + i] - '0');
            return v;
        };
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime t = len >= 19 ? QTime(num(11, 2), num(14, 2), num(17, 2)) : QTime(0, 0);
        return QDateTime(d, t);
    }
    case FieldType::Blob: {
        size_t n = 0;
        // libpq allocates the decoded bytes, so they are copied into the QByteArray and then
        // released with PQfreemem, not free or delete.
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        QByteArray out(reinterpret_cast<const char*>(raw), int(n));
        PQfreemem(raw);
        return out;
    }
    case FieldType::String:
        return QString::fromUtf8(text, len);
    }
    return {};
}

// A statement made only of comments and blanks does nothing.
bool isOnlyComments(const QStringList& lines)
{
    static const QRegularExpression comments(QStringLiteral(R"(/\*.*?\*/|--[^\n]*)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString text = lines.join('\n');
    text.remove(comments);
    return text.trimmed().isEmpty();
}
}

// Text longer than the width is cut: for width 5, "AB" gains three blanks and "ABCDEFG" becomes
// "ABCDE".
QString padRight(const QString& text, int width) { return text.leftJustified(width, ' ', true); }

Query::Query(Connection* connection, QObject* parent) : Dataset(parent), m_connection(connection)
{
    // A query may live without a connection, but opening or executing it then throws. A connection
    // given here must outlive the query, because the destructor calls it to unregister.
    if (m_connection) m_connection->registerDataset(this);
}

Query::~Query()
{
    if (m_connection) m_connection->unregisterDataset(this);
}

void Query::setSql(const QStringList& lines)
{
    close();
    m_sql = lines;
}

// Upper-casing matches the names parseNamedParameters returns, so lookups there need no
// conversion. A parameter never set yields an invalid variant.
void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toUpper(), value); }
QVariant Query::param(const QString& name) const { return m_params.value(name.toUpper()); }

QVariantMap Query::boundValues(const QStringList& names) const
{
    QVariantMap out;
    for (const QString& n : names) out.insert(n, m_params.value(n));
    return out;
}

// Values are listed in the order of parsed.names, which is the $1..$n order. The previous result
// is replaced only in the last step, after the new one proved to hold rows.
void Query::loadRows(QVector<FieldDef>& defs, QVector<Row>& rows)
{
    if (!m_connection) throw DbError(QStringLiteral("Consulta sem banco de dados"));
    const ParsedSql parsed = parseNamedParameters(sqlText());
    QVector<QVariant> values;
    values.reserve(parsed.names.size());
    for (const QString& n : parsed.names) values << m_params.value(n);
    Result r = m_connection->execParams(parsed.text, values);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw DbError(QStringLiteral("A instrução não retorna registros"));
    const int nf = PQnfields(r.get());
    const int nr = PQntuples(r.get());
    m_oids.resize(nf);
    defs.resize(nf);
    for (int c = 0; c < nf; ++c) {
        m_oids[c] = PQftype(r.get(), c);
        defs[c].name = QString::fromUtf8(PQfname(r.get(), c));
        defs[c].type = typeOf(m_oids[c]);
        const int mod = PQfmod(r.get(), c);
        // The type modifier counts four more than the declared length: 24 gives size 20. Without a
        // length it is -1 and the size stays 0, meaning no limit known.
        defs[c].size = (m_oids[c] == 1042 || m_oids[c] == 1043) && mod > 4 ? mod - 4 : 0;
    }
    m_types.resize(nf);
    for (int c = 0; c < nf; ++c) m_types[c] = defs[c].type;
    // A fresh cache for each opening: its entries belong to a column position, whose type may
    // differ in the new result.
    m_lastDates = QVector<LastDate>(nf);
    rows.reserve(nr);
    for (int i = 0; i < nr; ++i) rows.append(makeSourceRow(i, nf));
    m_result = std::move(r);
}

QVariant Query::sourceValue(int source, int column) const
{
    PGresult* res = m_result.get();
    if (!res || PQgetisnull(res, source, column)) return {};
    const char* text = PQgetvalue(res, source, column);
    const int len = PQgetlength(res, source, column);
    if (m_types[column] != FieldType::DateTime) return convert(text, len, m_types[column], m_oids[column]);
    // A local date and time costs a time-zone lookup to build; rows of a list
    // mostly repeat the one before (the slaughter date of a session).
    LastDate& last = m_lastDates[column];
    // The cached value is reused only if the text is identical byte for byte. The validity test
    // covers the first read, when nothing is cached yet.
    if (!last.value.isValid() || last.text.size() != len || std::memcmp(last.text.constData(), text, size_t(len)) != 0) {
        last.text = QByteArray(text, len);
        last.value = convert(text, len, FieldType::DateTime, m_oids[column]);
    }
    return last.value;
}

void Query::execSql()
{
    if (!m_connection) throw DbError(QStringLiteral("Consulta sem banco de dados"));
    const ParsedSql parsed = parseNamedParameters(sqlText());
    QVector<QVariant> values;
    for (const QString& n : parsed.names) values << m_params.value(n);
    Result r = m_connection->execParams(parsed.text, values);
    // Statements that report no row count give an empty text here, which becomes 0.
    m_rowsAffected = QByteArray(PQcmdTuples(r.get())).toInt();
}

bool Query::hasUpdateSql() const
{
    // Also decides writesOnPost(). A statement made only of comments counts as present here,
    // though writeUpdate then sends nothing for it.
    return !updateSql.modifySql.isEmpty() || !updateSql.insertSql.isEmpty() || !updateSql.deleteSql.isEmpty();
}

void Query::writeUpdate(UpdateKind kind, const Row& row)
{
    const QStringList& lines = kind == UpdateKind::Inserted  ? updateSql.insertSql
                               : kind == UpdateKind::Deleted ? updateSql.deleteSql
                                                             : updateSql.modifySql;
    if (kind == UpdateKind::Unmodified || isOnlyComments(lines)) return;
    const ParsedSql parsed = parseNamedParameters(lines.join('\n'));
    QVector<QVariant> values;
    for (const QString& name : parsed.names) {
        // The parser has upper-cased the names, so the prefix test works for ":old_x" as well.
        // "OLD_CODE" reads the loaded value of field CODE, "CODE" its current one.
        const bool old = name.startsWith(QLatin1String("OLD_"));
        const int idx = fieldIndex(old ? name.mid(4) : name);
        if (idx < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado para a atualização").arg(name));
        values << rowValue(row, old, idx);
    }
    Result r = m_connection->execParams(parsed.text, values);
    // A change that touched no row was lost (the row changed or vanished meanwhile).
    if (QByteArray(PQcmdTuples(r.get())).toInt() == 0 && PQresultStatus(r.get()) == PGRES_COMMAND_OK
        && !QByteArray(PQcmdStatus(r.get())).startsWith("SELECT") && !QByteArray(PQcmdStatus(r.get())).startsWith("CALL"))
        throw DbError(QStringLiteral("Falha na atualização: o registro foi alterado ou excluído por outro usuário"));
}

// Loaded and current values are compared on the server, inside the statement itself, so no other
// write can slip between check and update. "is not distinct from" treats two nulls as equal, where
// "=" would not.
QStringList changedColumnsUpdate(const QString& head, const QVector<ChangedColumn>& columns, const QString& keyColumn)
{
    QStringList set, guards;
    for (const ChangedColumn& c : columns) {
        const QString novo = QStringLiteral("cast(:%1 as %2)").arg(c.name, c.type);
        const QString lido = QStringLiteral("cast(:OLD_%1 as %2)").arg(c.name, c.type);
        const QString inalterado = QStringLiteral("%1 is not distinct from %2").arg(novo, lido);
        const QString noServidor = QStringLiteral("%1 is not distinct from %2").arg(c.name, lido);
        QString valor = novo;
        // With Earliest, loaded 10, server 9 and screen 8 give least(9, 8) = 8. If the server
        // still holds 10, the screen's value is written even when it is later. PostgreSQL's least
        // and greatest skip nulls, so a date cleared here does not erase one changed on the
        // server.
        if (c.rule == ChangedColumn::Earliest || c.rule == ChangedColumn::Latest)
            valor = QStringLiteral("case when %1 then %2 else %3(%4, %2) end")
                        .arg(noServidor, novo, c.rule == ChangedColumn::Earliest ? QStringLiteral("least") : QStringLiteral("greatest"),
                             c.name);
        set << QStringLiteral("  %1 = case when %2 then %1 else %3 end").arg(c.name, inalterado, valor);
        // Loaded 10, server 12 and screen 15 make both halves false: no row matches, and
        // writeUpdate reports the conflict.
        if (c.rule == ChangedColumn::Guard) guards << QStringLiteral("   and (%1 or %2)").arg(inalterado, noServidor);
    }
    for (int i = 0; i + 1 < set.size(); ++i) set[i] += QLatin1Char(',');
    return QStringList{head} + set + QStringList{QStringLiteral(" where %1 = :OLD_%1").arg(keyColumn)} + guards;
}

MemoryTable::MemoryTable(QVector<FieldDef> defs, QObject* parent) : Dataset(parent), m_initialDefs(std::move(defs))
{
    // Sets the fields at once, so they are known before the first opening. Each load then starts
    // from the same definitions with no rows.
    setFieldDefs(m_initialDefs);
}

void MemoryTable::loadRows(QVector<FieldDef>& defs, QVector<Row>&) { defs = m_initialDefs; }

} // namespace db
