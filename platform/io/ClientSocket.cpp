/*
 * Receives readings from a network scale and keeps the connection alive once it has been
 * established. Arriving bytes go through the framer, and the newest complete frame is emitted. A
 * drop starts a retry timer whose pause doubles until a connection succeeds, while close() ends
 * everything quietly.
 */
#include "platform/io/ClientSocket.h"
#include "platform/io/ComPort.h"
#include <QSignalBlocker>
#include <QTcpSocket>

namespace io {

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_framer(new ComDataPacket(this))
{
    m_framer->setIncludeDelimiters(true);
    connect(m_socket, &QTcpSocket::connected, this, &ClientSocket::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSocket::disconnected);
    // Reconnecting a scale that dropped: the pause grows after each refused try.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { m_socket->connectToHost(m_host.trimmed(), m_port); });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_reconnecting = false;
        m_nextRetry = kFirstRetry;
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_framer->reset();   // half a frame of the dropped connection is no weight
        m_reconnecting = true;
        retryLater();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray data = m_socket->readAll();
        if (!data.isEmpty()) deliverNewestFrame(data);
    });
    // A scale that drops or refuses raises no message: the connection just ends.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        m_error = m_socket->errorString();
        m_socket->abort();
        // Only a connection that was once established is called again. A first attempt that is
        // refused ends here, leaving its reason in errorString().
        if (m_reconnecting) retryLater();
    });
}

void ClientSocket::setFrame(const QString& start, const QString& stop)
{
    m_framer->setStartString(start);
    m_framer->setStopString(stop);
    m_framer->reset();
}

void ClientSocket::deliverNewestFrame(const QByteArray& data)
{
    if (m_framer->startString().isEmpty() && m_framer->stopString().isEmpty()) {
        emit read(QString::fromLatin1(data));
        return;
    }
    QString newest;
    bool complete = false;
    // Listens to the framer only during this feed, so each completed frame overwrites the one
    // before. The flag, not the text, tells whether a frame was completed; an unfinished one stays
    // in the framer for the next arrival.
    const auto link = connect(m_framer, &ComDataPacket::packet, this, [&](const QString& frame) {
        newest = frame;
        complete = true;
    });
    m_framer->feed(data);
    disconnect(link);
    if (complete) emit read(newest);
}

void ClientSocket::retryLater()
{
    // One drop can arrive both as an error and as a disconnection; this check keeps the pause from
    // doubling twice. Pauses run 500, 1000, 2000, 4000 and then 8000 ms.
    if (m_retry.isActive()) return;
    m_retry.start(m_nextRetry);
    m_nextRetry = qMin(m_nextRetry * 2, kLongestRetry);
}

ClientSocket::~ClientSocket()
{
    close();
}

bool ClientSocket::open()
{
    // Ends any earlier connection or pending retry first. True means only that connecting has
    // begun; the outcome comes later.
    close();
    m_error.clear();
    if (m_host.trimmed().isEmpty() || m_port == 0) {
        m_error = QStringLiteral("Endereço ou porta não informados");
        return false;
    }
    m_socket->connectToHost(m_host.trimmed(), m_port);
    return true;
}

void ClientSocket::close()
{
    m_retry.stop();
    m_reconnecting = false;
    m_nextRetry = kFirstRetry;
    // Aborting a live connection would emit disconnected, and the handler above would start
    // calling the scale again. The blocker prevents that.
    const QSignalBlocker quiet(m_socket);
    m_socket->abort();
    m_framer->reset();
}

bool ClientSocket::active() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ClientSocket::opening() const
{
    // False during the pause between retries, when the socket is idle; reconnecting() covers that
    // time.
    return m_socket->state() != QAbstractSocket::UnconnectedState;
}

} // namespace io
