#pragma once
// TCP client of a network scale (ssClientBalanca of the pH detail screen).
//
// Usage:
//   io::ClientSocket ssClientBalanca;
//   connect(&ssClientBalanca, &io::ClientSocket::read, this, &X::ssClientBalancaRead);
//   ssClientBalanca.setHost("10.0.0.7"); ssClientBalanca.setPort(9100); ssClientBalanca.open();
// Normally opened through devices/Rotinas (AbrePortaBalanca, VerificaConexaoBalanca, FechaPorta).
// Bytes are cut into frames by a start and a stop text, as a serial scale's are
// (ComDataPacket, delimiters included); a frame may arrive in pieces. Of the frames
// completed by one arrival only the newest is delivered (Latin-1): a scale that sent
// two readings at once means the last one. Without start and stop texts every arrival
// is delivered as it came. Connection errors are silent; the connection just ends
// (disconnected()).
// A scale that drops an established connection (restarted, switch rebooted) is called
// again by itself, waiting longer after each refused try, until close() or open().
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace io {

class ComDataPacket;

class ClientSocket : public QObject {
    Q_OBJECT
public:
    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    QString host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    // The frame delimiters; a change drops a frame half received.
    void setFrame(const QString& start, const QString& stop);

    // Starts connecting (non-blocking); false when host or port are missing.
    bool open();
    // Disconnects at once, without signals.
    void close();
    // Connected.
    bool active() const;
    // Connecting or connected.
    bool opening() const;
    QString errorString() const { return m_error; }
    // Calling again a scale that dropped.
    bool reconnecting() const { return m_reconnecting; }
    static constexpr int kFirstRetry = 500;
    static constexpr int kLongestRetry = 8000;

signals:
    void connected();
    void disconnected();
    void read(const QString& text);

private:
    void deliverNewestFrame(const QByteArray& data);
    void retryLater();

    QTcpSocket* m_socket;
    ComDataPacket* m_framer;
    QTimer m_retry;
    int m_nextRetry = kFirstRetry;
    bool m_reconnecting = false;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace io
