/*
 * Forwards TCP connections between a client and a server on one background thread, and breaks them
 * on request. The thread runs loop(), which accepts connections, polls both ends of each pair and
 * passes on what it reads. The public calls only set atomic flags, or markers under a mutex, for
 * that thread to act on. The list of pairs therefore needs no lock: no other thread touches it
 * until the destructor has joined the loop. cutAll() and releaseHeld() wait until the loop clears
 * their flag, so the effect is complete when they return.
 */
#include "tests/support/ProxyTcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Lingering for zero seconds makes close() send a reset and drop unsent data, so the peer gets a
// connection error instead of an orderly end.
void fechaComReset(int fd)
{
    if (fd < 0) return;
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

} // namespace

ProxyTcp::ProxyTcp(const QString& host, int port) : m_host(host), m_destino(port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The address has port 0, so the system picks a free port and getsockname reads it back. On
    // failure m_listen becomes -1, ok() turns false and no thread starts.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(a.sin_port);
    // Started last, once the members that the loop reads are set.
    m_thread = std::thread([this] { loop(); });
}

ProxyTcp::~ProxyTcp()
{
    // The loop sees this after at most one poll timeout when idle. It must be joined before the
    // pairs are closed here.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (const Par& p : m_pares) {
        fechaComReset(p.cliente);
        fechaComReset(p.servidor);
    }
    if (m_listen >= 0) ::close(m_listen);
}

void ProxyTcp::cutAll()
{
    // Needs a running loop, since only the loop clears this flag.
    m_cut = true;
    while (m_cut && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ProxyTcp::holdConnectionAfter(const QByteArray& marker)
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    m_holdMarker = marker.toLower();
}

void ProxyTcp::releaseHeld()
{
    m_soltar = true;
    while (m_soltar && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ProxyTcp::solta()
{
    // What a held client sent later is still unread in its socket, so it follows the held request
    // in order once the pair is polled again.
    for (Par& p : m_pares) {
        if (!p.retido) continue;
        // The server's side may be gone meanwhile: then the request finds no one.
        ::send(p.servidor, p.retida.constData(), size_t(p.retida.size()), MSG_NOSIGNAL);
        p.retida.clear();
        p.retido = false;
    }
    // Cleared after the sends, because releaseHeld() waits for it.
    m_soltar = false;
}

void ProxyTcp::aceita()
{
    const int cliente = ::accept(m_listen, nullptr, nullptr);
    if (cliente < 0) return;
    const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(m_destino));
    ::inet_pton(AF_INET, m_host.toLatin1().constData(), &a.sin_addr);
    // The client is already accepted by now, so an unreachable server shows up as a reset
    // connection, not as a refused one.
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        fechaComReset(cliente);
        fechaComReset(servidor);
        return;
    }
    m_pares.push_back({cliente, servidor});
}

void ProxyTcp::stallRepliesAfter(const QByteArray& marker, int occurrence)
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    m_marker = marker.toLower();
    // Counts reads that contain the marker: with 2, the first leaves 1 and passes, the second
    // reaches 0 and stalls the answers.
    m_markerLeft = occurrence;
}

ProxyTcp::Encaminhado ProxyTcp::encaminha(Par& par, bool pedido)
{
    const int de = pedido ? par.cliente : par.servidor, para = pedido ? par.servidor : par.cliente;
    char buf[16384];
    const ssize_t n = ::recv(de, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return Encaminhado::Fim;
    // Nothing to read right now is no fault; the pair stays alive.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Encaminhado::Sim : Encaminhado::Falha;
    if (pedido) {
        std::lock_guard<std::mutex> lock(m_markerMutex);
        const QByteArray texto = QByteArray(buf, int(n)).toLower();
        // The hold is tested first, so a held request doesn't count towards the stall marker. The
        // bytes are kept as received, not in the lower case used for matching.
        if (!m_holdMarker.isEmpty() && texto.contains(m_holdMarker)) {
            m_holdMarker.clear();
            par.retido = true;
            par.retida = QByteArray(buf, int(n));
            return Encaminhado::Sim;
        }
        if (!m_marker.isEmpty() && texto.contains(m_marker) && --m_markerLeft == 0) {
            m_marker.clear();
            m_repliesStalled = true;
        }
    }
    // A send may take only part of the buffer, so it repeats until all is passed on.
    for (ssize_t feito = 0; feito < n;) {
        const ssize_t w = ::send(para, buf + feito, size_t(n - feito), MSG_NOSIGNAL);
        if (w <= 0) return Encaminhado::Falha;
        feito += w;
    }
    return Encaminhado::Sim;
}

void ProxyTcp::loop()
{
    while (!m_stop) {
        if (m_cut) {
            for (const Par& p : m_pares) {
                fechaComReset(p.cliente);
                fechaComReset(p.servidor);
            }
            m_pares.clear();
            m_cut = false;
        }
        if (m_soltar) solta();
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        // Read once per pass: the layout of fds depends on it, and stall() may change the flag
        // meanwhile.
        const bool parado = m_stalled;
        const bool respostasParadas = m_repliesStalled;
        if (!parado)
            for (const Par& p : m_pares) {
                // A held pair is left out of the poll (a negative descriptor), closed or not.
                fds.push_back({p.retido ? -1 : p.cliente, POLLIN, 0});
                fds.push_back({p.retido ? -1 : p.servidor, short(respostasParadas ? 0 : POLLIN), 0});
            }
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) aceita();
        if (parado) continue;
        // Entry 0 is the listener and each pair takes two, so 7 entries mean 3 pairs, even if
        // aceita() has just added a fourth.
        const size_t sondados = (fds.size() - 1) / 2;
        std::vector<Par> vivos;
        for (size_t i = 0; i < sondados; ++i) {
            Par& p = m_pares[i];
            Encaminhado e = Encaminhado::Sim;
            if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) e = encaminha(p, true);
            // The request just read may have put the pair on hold, so that is checked again.
            // Hang-ups and errors are reported even when no events were asked for, hence the test
            // for stalled answers.
            if (e == Encaminhado::Sim && !p.retido && !respostasParadas && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                e = encaminha(p, false);
            if (e == Encaminhado::Sim) {
                vivos.push_back(p);
            } else if (e == Encaminhado::Fim) {
                // One side closed after its last bytes: the other gets them, then the close.
                ::close(p.cliente);
                ::close(p.servidor);
            } else {
                fechaComReset(p.cliente);
                fechaComReset(p.servidor);
            }
        }
        // Pairs accepted during this pass were not polled yet.
        for (size_t i = sondados; i < m_pares.size(); ++i) vivos.push_back(m_pares[i]);
        m_pares = std::move(vivos);
    }
}

} // namespace testsupport
