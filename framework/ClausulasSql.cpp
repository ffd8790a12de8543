/*
 * Rewrites SQL statements held as lists of lines: both rewriters locate a block through
 * lastMarkerLine and write its marker back with the new text, so their result can be rewritten
 * again.
 */
#include "framework/ClausulasSql.h"
#include "platform/db/DbError.h"

int lastMarkerLine(const QStringList& sql, const QString& marker)
{
    for (int i = sql.size() - 1; i > 0; --i)
        if (sql[i].contains(marker)) return i;
    return -1;
}

QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList orderedStatement(QStringList sql, const QString& column, const QString& direction, WhereMarkerRule rule)
{
    const QString where = QString::fromLatin1(kClausulaWhere);
    const QString orderBy = QString::fromLatin1(kClausulaOrderBy);
    const bool hadWhere = sql.join(QLatin1Char('\n')).contains(where);
    const int block = lastMarkerLine(sql, orderBy);
    if (block >= 0) sql = sql.mid(0, block);
    const bool addWhere = rule == WhereMarkerRule::WhenAbsent      ? !hadWhere
                          : rule == WhereMarkerRule::WhenNoOrderBy ? block < 0
                                                                   : false;
    if (addWhere) sql << where;
    // `direction` follows the closing quote directly, so it must bring its own leading space: Nome
    // with " DESC" gives ORDER BY "Nome" DESC.
    sql << orderBy << QStringLiteral("ORDER BY ") + quotedIdentifier(column) + direction;
    return sql;
}

QStringList conditionedStatement(QStringList sql, const QStringList& condition)
{
    const QString where = QString::fromLatin1(kClausulaWhere);
    const int at = lastMarkerLine(sql, where);
    if (at < 0) throw db::DbError(QStringLiteral("Instrução sem a marca \"%1\"").arg(where));
    const int orderBy = lastMarkerLine(sql, QString::fromLatin1(kClausulaOrderBy));
    const int end = orderBy > at ? orderBy : int(sql.size());
    QStringList out = sql.mid(0, at);
    out << where << condition << sql.mid(end);
    return out;
}
