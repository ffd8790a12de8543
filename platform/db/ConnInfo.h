#pragma once
#include <QString>
#include <QStringList>
#include <libpq-fe.h>

namespace db {

// A libpq connection string of the given options without user, password and
// debug options: what may be stored or shown.
inline QString conninfoWithoutCredentials(const PQconninfoOption* opts)
{
    QStringList parts;
    for (const PQconninfoOption* o = opts; o && o->keyword; ++o) {
        const QByteArray key(o->keyword);
        if (!o->val || !*o->val || key == "password" || key == "user") continue;
        if (o->dispchar && QByteArray(o->dispchar) == "D") continue;
        QString val = QString::fromUtf8(o->val);
        val.replace('\\', QLatin1String("\\\\")).replace('\'', QLatin1String("\\'"));
        parts << QStringLiteral("%1='%2'").arg(QString::fromLatin1(key), val);
    }
    return parts.join(' ');
}

} // namespace db
