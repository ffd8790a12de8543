/*
 * Runs the module's statements over one libpq session and gets that session back after a loss. A
 * statement passes through execParams, which opens the session on demand, refuses work unless the
 * link is Up, binds the values as text and sends them, then waits in awaitResult against a
 * deadline. A dead or silent session ends in markLost: the link turns Recovering, the reconnector
 * starts and the caller gets a ConnectionLost. restoreSession later ends the old server process
 * and puts bounds and settings on the new session. Set-up statements go through execSetup, which
 * skips the link check so that they can run before the link is Up again.
 */
#include "platform/db/Connection.h"
#include "platform/db/ConnInfo.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/db/Reconnector.h"
#include "platform/db/SqlText.h"
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <cerrno>
#include <charconv>
#include <utility>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace db {

void ResultDeleter::operator()(PGresult* r) const { PQclear(r); }

namespace {
// Type numbers of PostgreSQL's built-in types. They are the same on any server, so no lookup is
// needed.
constexpr Oid kInt8 = 20, kNumeric = 1700, kTimestamp = 1114, kBytea = 17, kDate = 1082;

QString paramName(const QString& line) { return line.section('=', 0, 0).trimmed(); }

// Text form of a value as bound to the server (null stays null).
QByteArray bindText(const QVariant& v, bool* isNull)
{
    *isNull = false;
    if (!v.isValid() || v.isNull()) { *isNull = true; return {}; }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.isEmpty()) { *isNull = true; return {}; }   // empty text is null, as the plant's database treats it
        return s.toUtf8();
    }
    // Fractions of a second are dropped: 10:15:30.750 is bound as 10:15:30.
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::Double:
    case QMetaType::Float: {
        char buf[64];
        // to_chars writes the shortest text that reads back as the same double and ignores the
        // locale, so 0.1 travels as "0.1" with a point.
        auto res = std::to_chars(buf, buf + sizeof buf, v.toDouble());
        return QByteArray(buf, int(res.ptr - buf));
    }
    // Written as a number because bindType declares a Bool as int8, which would not read "t" or
    // "true".
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::QByteArray:
        // The hex input form of bytea: the bytes 01 FF travel as \x01ff.
        return "\\x" + v.toByteArray().toHex();
    default:
        return v.toString().toUtf8();
    }
}

// Declares the type of the text that bindText made, so the two switches must change together.
// Doubles are declared numeric, which keeps a comparison with a numeric column in decimal instead
// of turning the column into floating point.
Oid bindType(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        return kInt8;
    case QMetaType::Double: case QMetaType::Float:
        return kNumeric;
    case QMetaType::QDateTime:
        return kTimestamp;
    case QMetaType::QDate:
        return kDate;
    case QMetaType::QByteArray:
        return kBytea;
    default:
        return 0;   // the server infers the type from the statement
    }
}

// How long a reset waits for a lost session's server process to end (it is idle, or ends at
// its next statement boundary): the screen waits with it.
constexpr int kEndLostProcessMsecs = 2000;

// The map is built on the first call, so a registration made while other static objects are still
// being constructed finds it ready.
QHash<QString, Connection*>& aliases()
{
    static QHash<QString, Connection*> map;
    return map;
}
}

ConnectionLost::ConnectionLost()
    : ConnectionLost(QStringLiteral("Conexão com o banco de dados perdida. Reconectando…"))
{
}

// 08006 is the standard SQLSTATE for a connection failure, so code that looks at the state sees
// the loss the way a server error would show it.
ConnectionLost::ConnectionLost(const QString& message) : DbError(message, QStringLiteral("08006")) {}

ConnectionStalled::ConnectionStalled(int seconds)
    : ConnectionLost(QStringLiteral("O servidor não respondeu em %1 s. Reconectando…").arg(seconds)), m_seconds(seconds)
{
}

Connection::Connection(QObject* parent) : QObject(parent), m_reconnector(std::make_unique<Reconnector>(*this)) {}

Connection::~Connection()
{
    // Datasets close while the handle still exists; close() then lets go of it.
    closeDatasets();
    close();
}

void Connection::setParams(const QStringList& params) { m_params = params; }

QString Connection::param(const QString& name) const
{
    // The first matching line wins and its name is compared without regard to case. The value is
    // all that follows the first '=', so "SERVER NAME=host=db port=5432" gives "host=db
    // port=5432".
    for (const QString& line : m_params)
        if (paramName(line).compare(name, Qt::CaseInsensitive) == 0)
            return line.section('=', 1);
    return {};
}

// Lets go of the former handle first; a null handle just leaves the connection without one. The
// wait bounds are not applied here: for an adopted session they take effect with setWaitBounds or
// after a reset.
void Connection::adoptHandle(PGconn* handle)
{
    close();
    m_conn = handle;
    m_adopted = handle != nullptr;
}

void Connection::setWaitBounds(const WaitBounds& bounds)
{
    m_bounds = bounds;
    // Without a handle, or during a recovery, the bounds are just remembered; open and
    // restoreSession apply them later.
    if (m_conn && m_link == Link::Up) {
        applyWaitBounds();
        noteServerProcess();
    }
}

void Connection::applyWaitBounds()
{
    const int fd = PQsocket(m_conn);
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // A local socket has no network between: only TCP gets keepalives.
    if (fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0
        && (address.ss_family == AF_INET || address.ss_family == AF_INET6)) {
        const int on = 1, probes = 3;
        // With the default of 15 s the first probe goes out after 5 s of silence and the next ones
        // 2 s apart. qMax keeps small bounds at 1 s, since the kernel refuses 0.
        const int idle = qMax(1, m_bounds.deadPeerSeconds / 3), interval = qMax(1, m_bounds.deadPeerSeconds / 6);
        // This socket option counts in milliseconds: 15 s becomes 15000. Results of the setsockopt
        // calls are ignored, so an option the system refuses keeps its default.
        const unsigned userTimeout = unsigned(m_bounds.deadPeerSeconds) * 1000u;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    }
    // set_config takes bound values, which a SET statement cannot. The false makes each value last
    // for the session rather than the transaction, and the "s" suffix matters because a bare
    // number would be read as milliseconds.
    execSetup("select set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false),"
              " set_config('idle_in_transaction_session_timeout', $3, false)",
              {QByteArray::number(m_bounds.statementSeconds) + "s", QByteArray::number(m_bounds.lockSeconds) + "s",
               QByteArray::number(m_bounds.orphanSeconds) + "s"});
}

// Runs synchronously, without the deadline of awaitResult and without turning the link Recovering
// on failure. The statement must return rows: a plain command ends in PGRES_COMMAND_OK and would
// throw here.
Result Connection::execSetup(const char* sql, const std::vector<QByteArray>& values)
{
    std::vector<const char*> ptrs;
    for (const QByteArray& v : values) ptrs.push_back(v.constData());
    Result r(PQexecParams(m_conn, sql, int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw DbError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    return r;
}

void Connection::noteServerProcess()
{
    Result r = execSetup("select pid::text, extract(epoch from backend_start)::text from pg_stat_activity"
                         " where pid = pg_backend_pid()",
                         {});
    // The pid alone could be given to a later process, so the start time is kept with it. Without
    // a row the record stays empty, and markLost then has nothing to add to its list.
    m_process = PQntuples(r.get()) == 1 ? ServerProcess{PQgetvalue(r.get(), 0, 0), PQgetvalue(r.get(), 0, 1)} : ServerProcess{};
}

void Connection::endLostServerProcesses()
{
    // An entry leaves the list after its process is known to be gone. A throw therefore keeps it,
    // and the remaining ones, for the next attempt.
    while (!m_lostProcesses.isEmpty()) {
        const ServerProcess& p = m_lostProcesses.first();
        // Only a process of this login can be ended by it; one of a restarted server is gone.
        Result r = execSetup("select pg_terminate_backend(pid, $3::bigint) from pg_stat_activity"
                             " where pid = $1::int and extract(epoch from backend_start) = $2::numeric and usename = current_user",
                             {p.pid, p.started, QByteArray::number(kEndLostProcessMsecs)});
        // No row means that the process has already ended. A row with anything but "t" means that
        // it outlived the 2000 ms wait.
        if (PQntuples(r.get()) == 1 && QByteArray(PQgetvalue(r.get(), 0, 0)) != "t")
            throw DbError(QStringLiteral("O processo da sessão perdida não terminou."));
        m_lostProcesses.removeFirst();
    }
}

void Connection::setGiveUpAfter(int msecs) { m_reconnector->setGiveUpAfter(msecs); }

// During a recovery this just throws, because a round is already running; from Down it starts one
// before throwing.
void Connection::requireLink()
{
    if (m_link == Link::Up) return;
    // Refused, not queued; a round that gave up starts again with this attempt.
    if (m_link == Link::Down) {
        m_link = Link::Recovering;
        m_reconnector->start();
    }
    throw ConnectionLost();
}

void Connection::captureSessionSettings()
{
    if (m_settingNames.isEmpty()) return;
    // One round trip: the names go as one array (our own names, quoted as array elements).
    QStringList quoted;
    // The loop copies each name because replace changes the string in place. The names a.b and c.d
    // go as {"a.b","c.d"}.
    for (QString name : m_settingNames)
        quoted << '"' + name.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\"")) + '"';
    Result r = execParams(QStringLiteral("select n, current_setting(n, true) from unnest($1::text[]) n"),
                          {'{' + quoted.join(',') + '}'});
    QVector<QPair<QString, QString>> settings;
    // With the second argument true, current_setting gives null for a setting the server does not
    // know, and such a setting is left out.
    for (int i = 0; i < PQntuples(r.get()); ++i)
        if (!PQgetisnull(r.get(), i, 1))
            settings.append({QString::fromUtf8(PQgetvalue(r.get(), i, 0)), QString::fromUtf8(PQgetvalue(r.get(), i, 1))});
    // Replaced in one step at the end, so a query that throws leaves the values captured before.
    m_settings = settings;
}

// The order matters: the timeouts come first so that the following statements already run under
// them, then the old processes end, and the settings follow. The new process is noted last, ready
// for the next loss.
void Connection::restoreSession()
{
    applyWaitBounds();
    endLostServerProcesses();
    for (const auto& [name, value] : m_settings) execSetup("select set_config($1, $2, false)", {name.toUtf8(), value.toUtf8()});
    noteServerProcess();
}

// Moves the process record into the lost list and empties it, so a second loss before the next
// restore does not add the same process twice.
void Connection::markLost()
{
    // Its server process may still get a request on its way: it is ended before anything is
    // looked up. The server ends any transaction of the old session: nothing to roll back.
    if (!m_process.pid.isEmpty()) m_lostProcesses.append(std::exchange(m_process, {}));
    ++m_losses;
    m_link = Link::Recovering;
    emit connectionLost();
    // A slot of connectionLost may have called close(), which sets the link back to Up; no round
    // is started for a handle that has been let go.
    if (m_link == Link::Recovering && !m_reconnector->running()) m_reconnector->start();
}

void Connection::lose()
{
    markLost();
    throw ConnectionLost();
}

void Connection::open()
{
    if (m_conn) return;
    const QByteArray server = param(QStringLiteral("SERVER NAME")).toUtf8();
    const QByteArray user = param(QStringLiteral("USER NAME")).toUtf8();
    const QByteArray password = param(QStringLiteral("PASSWORD")).toUtf8();
    // Credentials travel as separate keywords, never spliced into the connection string.
    std::vector<const char*> keys{"dbname"}, values{server.constData()};
    if (!user.isEmpty()) { keys.push_back("user"); values.push_back(user.constData()); }
    if (!password.isEmpty()) { keys.push_back("password"); values.push_back(password.constData()); }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument makes libpq expand dbname as a full connection string. User and password
    // stand after it and so override any given inside it. The pointers refer to the byte arrays
    // above, which must live until this call returns.
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(c) != CONNECTION_OK) {
        // A failed attempt also returns an object to be freed, and its message has to be copied
        // before PQfinish.
        const QString msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        throw DbError(msg);
    }
    m_conn = c;
    m_adopted = false;
    applyWaitBounds();
    noteServerProcess();
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            // A session whose preparation failed is dropped, so the next statement opens a new one
            // instead of working on a half-prepared one.
            close();
            throw;
        }
    }
}

void Connection::close()
{
    m_reconnector->cancel();   // a round under way belongs to the old handle
    // Up is also the state without a handle: requireLink then lets the next statement pass once
    // ensureOpen has opened a session.
    m_link = Link::Up;
    if (m_conn && !m_adopted)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_process = {};
    m_lostProcesses.clear();
    m_adopted = false;
}

void Connection::closeDatasets()
{
    // Walks a copy, so a dataset that unregisters itself while closing does not disturb the loop.
    const auto list = m_datasets;
    for (Dataset* ds : list)
        ds->close();
}

void Connection::registerDataset(Dataset* ds)
{
    // The registry holds bare pointers without owning them, each at most once; a dataset must be
    // unregistered before it is destroyed.
    if (!m_datasets.contains(ds)) m_datasets.append(ds);
}

void Connection::unregisterDataset(Dataset* ds) { m_datasets.removeAll(ds); }

void Connection::ensureOpen()
{
    if (!m_conn) open();
}

void Connection::raiseFromConnection(const QString& context)
{
    QString msg = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
    // The caller's text is used just when libpq has no message of its own.
    if (msg.isEmpty()) msg = context;
    throw DbError(msg);
}

Result Connection::execParams(const QString& sql, const QVector<QVariant>& values)
{
    ensureOpen();
    requireLink();
    const int n = values.size();
    // The pointers in ptrs refer to these byte arrays. The vector has its full size from the
    // start, so its elements do not move while the pointers are in use.
    std::vector<QByteArray> texts(n);
    std::vector<const char*> ptrs(n);
    std::vector<Oid> types(n);
    for (int i = 0; i < n; ++i) {
        bool isNull = false;
        texts[i] = bindText(values[i], &isNull);
        ptrs[i] = isNull ? nullptr : texts[i].constData();
        types[i] = isNull ? 0 : bindType(values[i]);
    }
    const QByteArray text = sql.toUtf8();
    if (!PQsendQueryParams(m_conn, text.constData(), n, types.data(), ptrs.data(), nullptr, nullptr, 0)) {
        // A failed send on a healthy connection, for example while another command is still in
        // progress, is an ordinary error and does not reset the session.
        if (PQstatus(m_conn) == CONNECTION_BAD) lose();
        raiseFromConnection(QStringLiteral("Conexão com o banco de dados perdida"));
    }
    Result r = awaitResult();
    // Checked before the result, so an error that came with the end of the connection is reported
    // as a loss and starts the recovery.
    if (PQstatus(m_conn) == CONNECTION_BAD) lose();
    if (!r) raiseFromConnection(QStringLiteral("Conexão com o banco de dados perdida"));
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        // The state is null for errors that libpq raised itself; the DbError then carries an empty
        // one.
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        QString msg = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed();
        if (msg.isEmpty()) msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        throw DbError(msg, state ? QString::fromLatin1(state) : QString());
    }
    return r;
}

Result Connection::awaitResult()
{
    // One deadline covers the complete answer, not the pause between packets: with the default
    // statement limit of 30 s it is 35 s.
    QDeadlineTimer deadline(m_bounds.answerMsecs());
    Result last;
    for (;;) {
        while (PQisBusy(m_conn)) {
            pollfd p{PQsocket(m_conn), POLLIN, 0};
            // A negative timeout would make poll wait without end, hence the floor of 0. After a
            // signal the loop polls again with just the time that is left.
            const int rc = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
            if (rc < 0 && errno == EINTR) continue;
            if (rc == 0) {
                // Nothing came back: the session is reset in the background, nothing is queued.
                markLost();
                throw ConnectionStalled(m_bounds.answerMsecs() / 1000);
            }
            // A failed read returns what has arrived so far; execParams then sees the bad
            // connection and calls lose.
            if (!PQconsumeInput(m_conn)) return last;
        }
        // libpq accepts no new command until PQgetResult has returned null, so results are drained
        // even after an error.
        PGresult* next = PQgetResult(m_conn);
        if (!next) return last;
        // One statement gives one result; an error among several is the one to report.
        if (!last || PQresultStatus(next) == PGRES_FATAL_ERROR) last.reset(next);
        else PQclear(next);
    }
}

Result Connection::exec(const QString& sql, const QVariantMap& namedValues)
{
    const ParsedSql parsed = parseNamedParameters(sql);
    QVector<QVariant> values;
    values.reserve(parsed.names.size());
    QHash<QString, QVariant> upper;
    // Names are matched in upper case, so parsed.names must hold them that way. A parameter
    // without a value yields an invalid QVariant and is bound as null.
    for (auto it = namedValues.begin(); it != namedValues.end(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    for (const QString& name : parsed.names)
        values << upper.value(name);
    return execParams(parsed.text, values);
}

void Connection::startTransaction()
{
    // PostgreSQL merely warns about a nested BEGIN, and the inner COMMIT would then end the outer
    // transaction.
    if (inTransaction())
        throw DbError(QStringLiteral("Uma transação já está ativa nesta conexão"));
    execParams(QStringLiteral("BEGIN"), {});
}

// If the answer is lost, the exception does not tell whether the commit took effect on the server.
void Connection::commit() { execParams(QStringLiteral("COMMIT"), {}); }
void Connection::rollback()
{
    // A lost session took its transaction with it.
    if (m_link != Link::Up) return;
    execParams(QStringLiteral("ROLLBACK"), {});
}

bool Connection::inTransaction() const
{
    if (!m_conn) return false;
    const auto st = PQtransactionStatus(m_conn);
    // A failed transaction counts too, since it still needs a rollback. A broken connection
    // reports an unknown status and gives false.
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

QString Connection::conninfoWithoutSecrets() const
{
    if (!m_conn) return param(QStringLiteral("SERVER NAME"));
    // libpq allocates this list, and PQconninfoFree must release it after the text is built.
    PQconninfoOption* opts = PQconninfo(m_conn);
    const QString out = conninfoWithoutCredentials(opts);
    PQconninfoFree(opts);
    return out;
}

namespace {
// One name serves nested savepoints as well: the newest hides the older ones, and RELEASE or
// ROLLBACK TO reaches the newest. Savepoint objects must therefore end in the reverse order of
// their creation.
const QString kSavepoint = QStringLiteral("vorta_savepoint");
}

Savepoint::Savepoint(Connection& connection)
{
    if (!connection.inTransaction()) return;
    connection.execParams(QStringLiteral("SAVEPOINT ") + kSavepoint, {});
    // Set after the statement has succeeded, so a non-null pointer means that the server holds the
    // savepoint.
    m_connection = &connection;
}

void Savepoint::release()
{
    if (!m_connection) return;
    Connection* c = m_connection;
    // Cleared before the statement runs: if the release throws, the destructor does not try to
    // roll back as well.
    m_connection = nullptr;
    c->execParams(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, {});
}

Savepoint::~Savepoint()
{
    if (!m_connection) return;
    try {
        m_connection->execParams(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint, {});
        // ROLLBACK TO undoes the work but keeps the savepoint, so it has to be released
        // separately. An exception must not leave the destructor, as that would end the program.
        m_connection->execParams(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, {});
    } catch (const std::exception&) {
        // The connection is gone; the caller's next statement reports it.
    }
}

// Aliases are stored in upper case, and a second registration replaces the first. The map does not
// own the connections, so an alias must be removed before its connection is destroyed.
void registerAlias(const QString& alias, Connection* connection) { aliases().insert(alias.toUpper(), connection); }
void unregisterAlias(const QString& alias) { aliases().remove(alias.toUpper()); }
Connection* findAlias(const QString& alias) { return aliases().value(alias.toUpper()); }

Connection& byAlias(const QString& alias)
{
    Connection* c = findAlias(alias);
    if (!c) throw DbError(QStringLiteral("Banco de dados desconhecido: %1").arg(alias));
    return *c;
}

} // namespace db
