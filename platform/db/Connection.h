#pragma once
#include "platform/db/DbError.h"
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

class Dataset;
class Reconnector;

// A statement that did not run because the session with the server is gone
// (or is being re-established). Nothing of it is queued: the caller's work
// is refused and the screen re-reads once the session is back.
class ConnectionLost : public DbError {
public:
    ConnectionLost();

protected:
    explicit ConnectionLost(const QString& message);
};

// The server gave no answer within the bound: the session is taken as lost and reset.
class ConnectionStalled : public ConnectionLost {
public:
    explicit ConnectionStalled(int seconds);
    int seconds() const { return m_seconds; }

private:
    int m_seconds;
};

// How long the module waits on the server, so that no network fault freezes a station.
struct WaitBounds {
    int deadPeerSeconds = 15;    // keepalive probes and unacknowledged data on the socket
    int statementSeconds = 30;   // one statement on the server
    int lockSeconds = 10;        // a row another session holds
    int orphanSeconds = 60;      // a transaction left open by a session that is gone
    // The server cancels a statement at statementSeconds; no answer a little after that
    // means the path is dead even when the kernel cannot tell (a stalled middlebox).
    int answerMsecs() const { return (statementSeconds + 5) * 1000; }
};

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

    // The session's link with the server. A statement that finds the session
    // gone turns it Recovering: the handle is reset in the background, with a
    // growing pause between tries, and the session settings captured last are
    // set again. Past the give-up time it turns Down; the next statement starts
    // a new round. While not Up every statement throws ConnectionLost.
    enum class Link { Up, Recovering, Down };
    Link link() const { return m_link; }
    // How many times the session was lost: work that must know whether a loss came in its
    // middle sees it, even one reported and absorbed inside it (a re-read after a save).
    quint64 losses() const { return m_losses; }
    void setGiveUpAfter(int msecs);
    // Throws ConnectionLost unless Up (a round that gave up starts again):
    // work that must land now checks before it touches anything.
    void requireLink();
    // Remembers the values the session holds now for these settings, to set
    // them again on a new session (company, station, program, formats).
    void setSessionSettingNames(const QStringList& names) { m_settingNames = names; }
    void captureSessionSettings();
    // The bounds of every wait; applied to the socket and the session at once and again
    // after each reset.
    const WaitBounds& waitBounds() const { return m_bounds; }
    void setWaitBounds(const WaitBounds& bounds);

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

signals:
    void connectionLost();    // a statement found the session gone
    void reconnected();       // the session is back with its settings: re-read
    void gaveUp();            // no session within the give-up time

private:
    friend class Reconnector;
    void ensureOpen();
    [[noreturn]] void raiseFromConnection(const QString& context);
    // The session is gone: Recovering, the reset starts in the background.
    void markLost();
    [[noreturn]] void lose();
    // Called by the reconnector once the handle is usable again.
    void restoreSession();
    // Keepalives and the user timeout on a TCP socket; the session's statement, lock and
    // orphan timeouts.
    void applyWaitBounds();
    // One statement of the session's set-up, outside the module's statements (no link check).
    Result execSetup(const char* sql, const std::vector<QByteArray>& values);
    // The server process that runs the session now, told apart from a later one with its pid.
    void noteServerProcess();
    // A request sent on a lost session may still reach its server process and commit after the
    // new session looked for it: those processes are ended, and gone, before anything is looked up.
    void endLostServerProcesses();
    // The answer to what was sent, or ConnectionStalled past the bound.
    Result awaitResult();
    void setLink(Link link) { m_link = link; }

    PGconn* m_conn = nullptr;
    bool m_adopted = false;
    QStringList m_params;
    QVector<Dataset*> m_datasets;
    Link m_link = Link::Up;
    quint64 m_losses = 0;
    QStringList m_settingNames;
    QVector<QPair<QString, QString>> m_settings;
    std::unique_ptr<Reconnector> m_reconnector;
    WaitBounds m_bounds;
    struct ServerProcess {
        QByteArray pid;
        QByteArray started;   // its start, as seconds since the epoch (exact)
    };
    ServerProcess m_process;
    QVector<ServerProcess> m_lostProcesses;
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
