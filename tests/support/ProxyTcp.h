#pragma once
// A loopback TCP proxy of the tests' own between a client and a server, to play the network
// faults a plant gets: a path that stops forwarding without closing (a switch reboot, a
// Wi-Fi roam) and comes back, or every connection cut at once.
#include <QByteArray>
#include <QString>
#include <mutex>
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class ProxyTcp {
public:
    // Forwards connections made to port() to host:port (IPv4 address).
    ProxyTcp(const QString& host, int port);
    ~ProxyTcp();
    ProxyTcp(const ProxyTcp&) = delete;
    ProxyTcp& operator=(const ProxyTcp&) = delete;

    bool ok() const { return m_listen >= 0; }
    int port() const { return m_port; }
    // Nothing is forwarded either way while stalled; connections stay open, new ones are
    // accepted and left waiting.
    void stall(bool on) { m_stalled = on; }
    // Only the server's answers are held: what the client sends still reaches the server, as
    // when a path dies after a request went out.
    void stallReplies(bool on) { m_repliesStalled = on; }
    // Holds the answers from the moment the client sends bytes holding this text (ASCII,
    // any case) for the given time: the request reaches the server, its answer never comes back.
    void stallRepliesAfter(const QByteArray& marker, int occurrence = 1);
    // Every open connection is reset now.
    void cutAll();
    // The connection that sends bytes holding this text (ASCII, any case) stops forwarding
    // either way from that request on, the request included, as on a path that died just as it
    // went out; other and new connections go through. The request may so reach the server long
    // after its client gave up and came back on another connection: released, what the
    // connection held goes on.
    void holdConnectionAfter(const QByteArray& marker);
    void releaseHeld();

private:
    struct Par {
        int cliente = -1;
        int servidor = -1;
        bool retido = false;
        QByteArray retida;   // the request it held
    };
    enum class Encaminhado { Sim, Fim, Falha };
    void loop();
    void aceita();
    Encaminhado encaminha(Par& par, bool pedido);   // pedido: client to server
    void solta();

    QString m_host;
    int m_destino = 0;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_repliesStalled{false};
    std::mutex m_markerMutex;
    QByteArray m_marker;   // lower case; empty: none armed
    int m_markerLeft = 0;   // occurrences still to let through
    QByteArray m_holdMarker;   // lower case; empty: none armed
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_soltar{false};   // asked of the proxy's thread
    std::vector<Par> m_pares;
    std::thread m_thread;
};

} // namespace testsupport
