#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

class Dataset;

// Owns a PGresult and frees it.
struct ResultDeleter { void operator()(PGresult* r) const; };
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The module's database connection. It either adopts a handle that someone
// else owns (the host's session: never closed here) or opens its own from
// its parameter list ("NAME=VALUE" lines: SERVER NAME is a libpq connection
// string without credentials; USER NAME and PASSWORD complete it).
// Statements outside an explicit transaction commit on their own.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Parameter list, one "NAME=VALUE" per line.
    QStringList params() const { return m_params; }
    void setParams(const QStringList& params);
    QString param(const QString& name) const;   // value of NAME, empty when absent

    void adoptHandle(PGconn* handle);    // share a session that someone else owns
    PGconn* handle() const { return m_conn; }
    bool isAdopted() const { return m_adopted; }
    bool connected() const { return m_conn != nullptr; }

    // Opens its own session from the parameter list when it has no handle,
    // then runs afterConnect (only for own sessions).
    void open();
    // Lets go of the handle: closes an own session, only forgets an adopted one.
    void close();
    // Closes every dataset opened on this connection.
    void closeDatasets();

    std::function<void(Connection&)> afterConnect;

    // Transactions.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Runs one statement with positional values ($1..$n); empty texts bind as null.
    Result execParams(const QString& sql, const QVector<QVariant>& values);
    // Runs a statement with named parameters.
    Result exec(const QString& sql, const QVariantMap& namedValues = {});

    // Connection parameters of the live session, without the password, for a
    // second connection to the same server (label worker, login check).
    QString conninfoWithoutSecrets() const;

    // Dataset registry, so closeDatasets() can reach them.
    void registerDataset(Dataset* ds);
    void unregisterDataset(Dataset* ds);

private:
    void ensureOpen();
    [[noreturn]] void raiseFromConnection(const QString& context);

    PGconn* m_conn = nullptr;
    bool m_adopted = false;
    QStringList m_params;
    QVector<Dataset*> m_datasets;
};

// Inside an open transaction, a statement that may fail runs under a
// savepoint: unless released, the destructor rolls back to it, so the
// transaction stays usable. Outside a transaction it does nothing.
class Savepoint {
public:
    explicit Savepoint(Connection& connection);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release();

private:
    Connection* m_connection = nullptr;   // null when no savepoint was set
};

} // namespace db

namespace db {

// Named connections. Every statement of the module names the alias
// "Data_Base" (any letter case), which the data module registers.
void registerAlias(const QString& alias, Connection* connection);
void unregisterAlias(const QString& alias);
Connection* findAlias(const QString& alias);   // nullptr when unknown
Connection& byAlias(const QString& alias);     // throws DbError when unknown
inline Connection& dataBase() { return byAlias(QStringLiteral("Data_Base")); }

} // namespace db
