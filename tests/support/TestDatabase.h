#pragma once
#include <QString>
#include <QStringList>
#include <libpq-fe.h>
#include <string>

namespace testsupport {

// A fresh database cloned from the private cluster's template, dropped at
// the end. The cluster comes from the environment that scripts/pgcluster
// writes (PGHOST, PGPORT, PGUSER, PGPASSFILE).
class TestDatabase {
public:
    TestDatabase();   // name derived from the running test
    ~TestDatabase();

    const QString& name() const { return m_name; }
    // Libpq connection string without credentials (the password comes from PGPASSFILE).
    QString conninfo() const;
    // A new superuser connection to this database; caller owns it.
    PGconn* connect() const;
    // A session of a login role, as the host opens it; caller owns it (check its status).
    PGconn* connectAs(const QString& role, const QString& password) const;
    // Runs SQL as superuser; fails the test on error.
    void exec(const QString& sql) const;
    // First column of the first row as text ("" for null or no row).
    QString scalar(const QString& sql) const;

    // Writes a half off by hand as the write-off screen does, in one transaction: the item
    // marked with 2% shrink, then the quartering of its slaughter weight less the shrink.
    void writeOffHalf(qlonglong item) const;

    // A login role with a password (cluster-wide; recreated when it exists),
    // member of the plant's user group, allowed into this database.
    void createLoginRole(const QString& role, const QString& password) const;

private:
    QString m_name;
    PGconn* m_admin = nullptr;
};

} // namespace testsupport
