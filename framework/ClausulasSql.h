#pragma once
#include <QString>
#include <QStringList>

// ---- Statement rewriting around the markers that list screens, record
// editors, the filter dialog and the lookups put into their statements.

inline constexpr char kClausulaWhere[] = "/* Clausula WHERE */";
inline constexpr char kClausulaOrderBy[] = "/* Clausula ORDER BY */";

// Index of the last line holding the marker, -1 when there is none. A marker
// on the very first line counts as absent.
int lastMarkerLine(const QStringList& sql, const QString& marker);

// A column name as an SQL identifier: in double quotes, inner quotes doubled.
QString quotedIdentifier(const QString& name);

// Where an ordering puts a WHERE marker: the list only when the statement has
// none anywhere; the record editor whenever it found no ORDER BY block; the
// lookups never (their statements carry both markers).
enum class WhereMarkerRule { WhenAbsent, WhenNoOrderBy, Never };

// The statement with its "/* Clausula ORDER BY */" block replaced by an
// ordering on `column` (a result column name, quoted here); `direction` is
// empty, " ASC" or " DESC".
QStringList orderedStatement(QStringList sql, const QString& column, const QString& direction,
                             WhereMarkerRule rule);

// The statement with the lines from its "/* Clausula WHERE */" marker up to
// its ORDER BY block (or its end) replaced by the marker and `condition`.
// Throws db::DbError when the statement has no WHERE marker.
QStringList conditionedStatement(QStringList sql, const QStringList& condition);
