/*
 * Restores a lost libpq session from the event loop through a cycle of tries. Each try resets the
 * handle, then alternates between waiting on the socket and polling until libpq reports success or
 * failure. A failure leads to a pause and another try, until the round's time is used up. The
 * round's clock doubles as the running flag, so whatever ends a round must go through cancel().
 */
#include "platform/db/Reconnector.h"
#include "platform/db/Connection.h"
#include <libpq-fe.h>

namespace db {

Reconnector::Reconnector(Connection& connection) : m_connection(connection)
{
    m_pause.setSingleShot(true);
    m_tryTimeout.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &Reconnector::tryReset);
    connect(&m_tryTimeout, &QTimer::timeout, this, [this] {
        // Drops the notifier first, so a late socket event cannot poll a try already counted as
        // failed.
        m_socket.reset();
        failedTry();
    });
}

void Reconnector::start()
{
    m_round.start();
    m_nextPause = kFirstPause;
    tryReset();
}

void Reconnector::cancel()
{
    m_pause.stop();
    m_tryTimeout.stop();
    m_socket.reset();
    m_round.invalidate();
}

void Reconnector::tryReset()
{
    if (!m_connection.handle() || !PQresetStart(m_connection.handle())) {
        failedTry();
        return;
    }
    m_tryTimeout.start(kLongestTry);
    // A fresh attempt waits until the socket can be written, as if polling had said so.
    waitFor(QSocketNotifier::Write);
}

void Reconnector::waitFor(QSocketNotifier::Type type)
{
    const int fd = PQsocket(m_connection.handle());
    if (fd < 0) {
        m_tryTimeout.stop();
        failedTry();
        return;
    }
    // A new notifier for every wait, because libpq may switch to another socket between polls, for
    // instance when it tries the next address.
    m_socket = std::make_unique<QSocketNotifier>(fd, type);
    connect(m_socket.get(), &QSocketNotifier::activated, this, &Reconnector::poll);
}

void Reconnector::poll()
{
    m_socket.reset();
    switch (PQresetPoll(m_connection.handle())) {
    case PGRES_POLLING_READING:
        waitFor(QSocketNotifier::Read);
        return;
    case PGRES_POLLING_WRITING:
        waitFor(QSocketNotifier::Write);
        return;
    case PGRES_POLLING_OK:
        m_tryTimeout.stop();
        try {
            // The session is set up before the link is shown as up, so nobody uses a half-prepared
            // connection. cancel() comes before the signal, so listeners already see running() as
            // false.
            m_connection.restoreSession();
        } catch (const std::exception&) {
            // Lost again while setting the session up: the next try starts over.
            failedTry();
            return;
        }
        cancel();
        m_connection.setLink(Connection::Link::Up);
        emit m_connection.reconnected();
        return;
    default:
        m_tryTimeout.stop();
        failedTry();
        return;
    }
}

void Reconnector::failedTry()
{
    const qint64 left = m_giveUpAfter - m_round.elapsed();
    if (left <= 0) {
        cancel();
        m_connection.setLink(Connection::Link::Down);
        emit m_connection.gaveUp();
        return;
    }
    // Pauses run 100, 200, 400, 800, 1600 and then 2000 ms. The last one is shortened to the time
    // left, so one more try is made near the deadline before giving up.
    m_pause.start(int(qMin<qint64>(m_nextPause, left)));
    m_nextPause = qMin(m_nextPause * 2, kLongestPause);
}

} // namespace db
