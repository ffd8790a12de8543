#pragma once
#include <QString>
#include <QStringList>

namespace db {

// A statement with ":name" parameters turned into libpq's "$n" form.
// Names are case-insensitive and a name used twice is one parameter; "::"
// casts, string literals, quoted identifiers and comments are left alone.
struct ParsedSql {
    QString text;          // with $1..$n
    QStringList names;     // upper-cased, in order of first use; index i is $(i+1)
};

ParsedSql parseNamedParameters(const QString& sql);

} // namespace db
