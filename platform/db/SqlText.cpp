/*
 * Rewrites named parameters to libpq's numbered form in a single pass over the statement. At each
 * position it recognises a stretch that must be copied untouched (quoted text, comment,
 * dollar-quoted body, cast) or a parameter to replace. The order of the tests matters, since a
 * colon inside a copied stretch must never be taken for a parameter.
 */
#include "platform/db/SqlText.h"

namespace db {

namespace {
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }
}

ParsedSql parseNamedParameters(const QString& sql)
{
    ParsedSql out;
    out.text.reserve(sql.size() + 8);
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == '\'' || c == '"') {                 // literal or quoted identifier
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote is an escaped one and does not end the literal, as in 'it''s
                    // :x'. If the closing quote is missing, the rest of the statement is copied as
                    // it is.
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out.text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == '-' && next == '-') {        // line comment
            int j = sql.indexOf('\n', i);
            if (j < 0) j = n;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == '/' && next == '*') {        // block comment
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == '$' && (next == '$' || next.isLetter() || next == '_')) {  // dollar quoting
            int j = i + 1;
            while (j < n && isNameChar(sql[j]) && sql[j] != '$') ++j;
            // Only a closed tag such as $$ or $body$ opens a quoted body, which runs to the same
            // tag again. Otherwise the dollar is an ordinary character.
            if (j < n && sql[j] == '$') {
                const QString tag = sql.mid(i, j - i + 1);
                int end = sql.indexOf(tag, j + 1);
                end = end < 0 ? n : end + tag.size();
                out.text += sql.mid(i, end - i);
                i = end;
            } else {
                out.text += c;
                ++i;
            }
        } else if (c == ':' && next == ':') {        // cast
            out.text += QLatin1String("::");
            // Both colons are consumed together; otherwise the second one in "a::text" would start
            // a parameter named TEXT.
            i += 2;
        } else if (c == ':' && i + 1 < n && isNameChar(next) && next != '=') {
            int j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            // "a = :x or b = :X or c = :y" becomes "a = $1 or b = $1 or c = $2", with names X and
            // Y.
            int index = out.names.indexOf(name);
            if (index < 0) {
                out.names << name;
                index = out.names.size() - 1;
            }
            out.text += '$' + QString::number(index + 1);
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

} // namespace db
