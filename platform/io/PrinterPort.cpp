/*
 * Sends a print job to a device, pipe, regular file or TCP printer, within one deadline that the
 * connecting, writing and waiting steps share. writeToPrinterPort maps the station's port name to
 * a path first, then picks the route by the mapped text. The network route either appends a status
 * query and parses the answer, or waits until the sent bytes are acknowledged. Failures are thrown
 * as PortFailure with a stage, a message and, where one is known, a reason that portReasonText
 * turns into operator text. A descriptor is owned from open to close by Descritor, so a throw
 * midway still closes it.
 */
#include "platform/io/PrinterPort.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace io {

// Finds the row for the reason and fills in the deadline only on rows marked as a wait. A reason
// without a row, such as None, gives an empty string.
QString portReasonText(PortReason reason, int timeoutMs, int language)
{
    // Portuguese, Spanish, English; a wait names its deadline in %1.
    static const struct { PortReason motivo; bool espera; const char* textos[3]; } tabela[] = {
        {PortReason::Refused, false, {"conexão recusada pela impressora", "conexión rechazada por la impresora",
                                      "connection refused by the printer"}},
        {PortReason::Reset, false, {"conexão reiniciada pela impressora", "conexión reiniciada por la impresora",
                                    "connection reset by the printer"}},
        {PortReason::NoAnswer, true, {"a impressora não respondeu em %1", "la impresora no respondió en %1",
                                      "the printer did not answer within %1"}},
        {PortReason::NotReceived, true, {"a impressora não recebeu o trabalho em %1", "la impresora no recibió el trabajo en %1",
                                         "the printer did not take the job within %1"}},
        {PortReason::NoStatus, true, {"a impressora não informou sua situação em %1", "la impresora no informó su estado en %1",
                                      "the printer did not report its status within %1"}},
        {PortReason::ClosedWithoutStatus, false, {"a impressora fechou a conexão sem informar sua situação",
                                                  "la impresora cerró la conexión sin informar su estado",
                                                  "the printer closed the connection without reporting its status"}},
        {PortReason::UnreadableStatus, false, {"a impressora informou uma situação ilegível", "la impresora informó un estado ilegible",
                                               "the printer reported an unreadable status"}},
    };
    // Same order as the three texts in each row, since one index picks both the sentence and its
    // number format.
    static const QLocale locais[3] = {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::Spanish, QLocale::Spain),
                                      QLocale(QLocale::English, QLocale::UnitedStates)};
    // Language 2 gives index 1 and 3 gives index 2; any other value falls back to Portuguese at
    // index 0.
    const int i = language >= 2 && language <= 3 ? language - 1 : 0;
    for (const auto& t : tabela) {
        if (t.motivo != reason) continue;
        const QString texto = QString::fromUtf8(t.textos[i]);
        // With timeoutMs 2500 the wait reads "2,5 s" in Portuguese and "2.5 s" in English; 3000
        // reads "3 s". The other rows have no %1, so arg() is not called on them.
        return t.espera ? texto.arg(locais[i].toString(timeoutMs / 1000.0, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" s"))
                        : texto;
    }
    return {};
}

namespace {
// The default argument is evaluated at each call, so it reads errno as it stands then; call it
// before anything that may change errno.
QString errnoText(int erro = errno) { return QString::fromLocal8Bit(std::strerror(erro)); }

// The reason of a connection error, where there is one.
PortReason motivoDoErro(int erro)
{
    // EPIPE counts as a reset because both mean the peer went away during the job. Other errors
    // get None and are told only by their message text.
    switch (erro) {
    case ECONNREFUSED: return PortReason::Refused;
    case ECONNRESET:
    case EPIPE: return PortReason::Reset;
    default: return PortReason::None;
    }
}

// The error number comes in as a parameter, so building the message cannot disturb the value the
// reason is chosen from.
PortFailure falhaDeEscrita(const QString& port, int erro)
{
    return PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, errnoText(erro)), motivoDoErro(erro));
}

// Expects a name already trimmed and in upper case, as the pattern is case-sensitive. An empty
// result doubles as the test for "not a station port name" in the callers.
QString defaultDevicePath(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(LPT|COM)([1-9])$"));
    if (name == QLatin1String("PRN")) return QStringLiteral("/dev/usb/lp0");
    const auto m = numbered.match(name);
    if (!m.hasMatch()) return {};
    // Names count from 1 and devices from 0: LPT1 gives /dev/lp0 and COM3 gives /dev/ttyS2.
    const int n = m.captured(2).toInt() - 1;
    return m.captured(1) == QLatin1String("LPT") ? QStringLiteral("/dev/lp%1").arg(n) : QStringLiteral("/dev/ttyS%1").arg(n);
}

// Closes the descriptor on every way out, unless handed on.
class Descritor {
public:
    // Takes ownership of the descriptor; copying is deleted because two owners would close the
    // same number twice.
    explicit Descritor(int fd) : m_fd(fd) {}
    ~Descritor() { if (m_fd >= 0) ::close(m_fd); }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int fd() const { return m_fd; }
    // Gives up ownership and leaves -1 behind, so the destructor then does nothing.
    int solta() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// While a device is written, SIGPIPE is blocked in this thread: a pipe whose
// reader went away fails the write with EPIPE instead of ending the program.
// A SIGPIPE raised meanwhile is taken before the mask is restored.
class SemSigpipe {
public:
    SemSigpipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pendentes;
        sigpending(&pendentes);
        // Remembers a SIGPIPE that was already waiting before this object; the destructor must
        // leave that one for whoever blocked it.
        m_jaPendente = sigismember(&pendentes, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_antes);
    }
    ~SemSigpipe()
    {
        sigset_t pendentes;
        sigpending(&pendentes);
        if (!m_jaPendente && sigismember(&pendentes, SIGPIPE) == 1) {
            // A zero timeout makes sigtimedwait take the pending signal and return at once instead
            // of sleeping.
            const timespec agora{};
            sigtimedwait(&m_pipe, nullptr, &agora);
        }
        pthread_sigmask(SIG_SETMASK, &m_antes, nullptr);
    }
    SemSigpipe(const SemSigpipe&) = delete;
    SemSigpipe& operator=(const SemSigpipe&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_antes{};
    bool m_jaPendente = false;
};

// Never negative, because poll() takes a negative timeout as waiting forever. After the deadline
// it gives 0, so poll() still looks once at what is ready.
int tempoRestante(const QDeadlineTimer& prazo) { return int(std::max<qint64>(0, prazo.remainingTime())); }

// Waits for the events until the deadline; false when the time ran out.
bool aguarda(int fd, short eventos, const QDeadlineTimer& prazo)
{
    for (;;) {
        pollfd p{fd, eventos, 0};
        // The remaining time is worked out again on each turn, so signals that interrupt the wait
        // do not lengthen it.
        const int r = ::poll(&p, 1, tempoRestante(prazo));
        if (r < 0 && errno == EINTR) continue;
        // An error or hang-up on the descriptor also counts as ready; the caller learns which it
        // was from its next call on the descriptor.
        return r > 0;
    }
}

// Writes every byte before the deadline. Sockets and devices are
// non-blocking, so a peer that stops reading cannot hold the caller.
void escreveTudo(int fd, bool socket, const QByteArray& data, const QString& port, const QDeadlineTimer& prazo, int timeoutMs)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // send() can suppress SIGPIPE by flag, while write() has no such flag; that is why the
        // device route holds a SemSigpipe around this call.
        const ssize_t n = socket ? ::send(fd, p, size_t(left), MSG_NOSIGNAL) : ::write(fd, p, size_t(left));
        if (n > 0) {
            // The kernel may take only part: of 1000 bytes with 600 accepted, the next turn offers
            // the remaining 400 from where it stopped.
            p += n;
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline matters only when there is no room for more bytes; a job accepted at
            // once is written without consulting it.
            if (!aguarda(fd, POLLOUT, prazo))
                throw PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, errnoText(ETIMEDOUT)),
                                  PortReason::NotReceived, timeoutMs);
        } else {
            // A result of 0 for a non-empty write sets no errno, so it is reported as EIO rather
            // than tried again endlessly.
            throw falhaDeEscrita(port, n < 0 ? errno : EIO);
        }
    }
}

void closeOrFail(Descritor& d, const QString& port)
{
    // Ownership is given up before the result is known, since Linux releases the descriptor even
    // when close() fails and a second close could hit a reused number. The result is checked
    // because a device or file may report a write error only here.
    if (::close(d.solta()) != 0) throw PortFailure(PortStage::Close, QStringLiteral("%1: %2").arg(port, errnoText()));
}

// Connects before the deadline; the socket stays non-blocking.
int connectWithin(const QString& host, int port, const QDeadlineTimer& prazo, int timeoutMs)
{
    addrinfo hints{};
    // Both IPv4 and IPv6 results are accepted and tried in the resolver's order.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray h = host.toUtf8(), service = QByteArray::number(port);
    if (getaddrinfo(h.constData(), service.constData(), &hints, &found) != 0 || !found)
        throw PortFailure(PortStage::Open, QStringLiteral("%1: endereço desconhecido").arg(host));
    int fd = -1;
    int erro = 0;
    // Stops at the first address that connects. The attempts share one deadline, so a slow first
    // address leaves less time for the next.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        erro = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // A non-blocking connect normally ends up here. The socket turns writable on success and
        // on failure alike, so SO_ERROR tells which; it writes 0 into erro when the connection
        // stands.
        if (erro == EINPROGRESS) {
            socklen_t len = sizeof erro;
            if (!aguarda(fd, POLLOUT, prazo)) erro = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &len) != 0) erro = errno;
        }
        if (erro != 0) {
            ::close(fd);
            // Back to -1 so that the loop goes on to the next address, and so that the test after
            // it sees that none connected.
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        throw PortFailure(PortStage::Open, QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(errnoText(erro)),
                          erro == ETIMEDOUT ? PortReason::NoAnswer : motivoDoErro(erro), timeoutMs);
    return fd;
}

int erroDoSocket(int fd)
{
    // Reading SO_ERROR also clears it on the socket, so a caller keeps the result instead of
    // asking twice.
    int erro = 0;
    socklen_t len = sizeof erro;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &len) == 0 ? erro : errno;
}

// Bytes sent that the printer has not acknowledged yet.
int naoConfirmados(int fd)
{
    // An acknowledgement comes from the printer's TCP side: it shows that the bytes arrived, not
    // that anything was printed.
    int n = 0;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : 0;
}

// A printer that answers no status: the job is sent once every byte is
// acknowledged; the printer may keep the connection open, so its close is
// not waited for. A reset before that means it was not taken.
void aguardaConfirmacao(int fd, const QString& port, const QDeadlineTimer& prazo, int timeoutMs)
{
    ::shutdown(fd, SHUT_WR);
    for (;;) {
        if (naoConfirmados(fd) == 0) return;
        if (const int erro = erroDoSocket(fd)) throw falhaDeEscrita(port, erro);
        if (prazo.hasExpired())
            throw PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, errnoText(ETIMEDOUT)),
                              PortReason::NotReceived, timeoutMs);
        // No poll event announces an acknowledgement, so the queue is looked at again after at
        // most 2 ms, or less when the deadline is nearer. POLLRDHUP, or an error, ends the sleep
        // early.
        pollfd p{fd, short(POLLRDHUP), 0};
        ::poll(&p, 1, std::min(2, tempoRestante(prazo)));   // the acknowledgements are on their way
    }
}

// Reads the answer to the status query until it is whole or the deadline
// passes. What the printer does after answering is of no concern.
PrinterStatus leSituacao(int fd, const QString& port, const QDeadlineTimer& prazo, int timeoutMs)
{
    QByteArray resposta;
    for (;;) {
        if (!aguarda(fd, POLLIN, prazo)) {
            // Tells two timeouts apart: bytes still unacknowledged mean the job did not fully
            // arrive; otherwise it arrived and only the status is missing.
            const PortReason motivo = naoConfirmados(fd) > 0 ? PortReason::NotReceived : PortReason::NoStatus;
            throw PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, errnoText(ETIMEDOUT)), motivo, timeoutMs);
        }
        char bytes[512];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        // Readiness can be a false alarm; going back to aguarda keeps such retries within the
        // deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n < 0) throw falhaDeEscrita(port, errno);
        // Zero bytes is an orderly close by the printer before the answer was whole.
        if (n == 0)
            throw PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, errnoText(ECONNABORTED)),
                              PortReason::ClosedWithoutStatus);
        resposta.append(bytes, n);
        // An answer is three lines, each ending in ETX. They are counted over all bytes gathered
        // so far, so it does not matter how the lines are split between reads.
        if (resposta.count('\x03') >= 3) {
            if (const auto situacao = parseHostStatus(resposta)) return *situacao;
            // Percent-encoding keeps control bytes visible in the message: STX shows as %02.
            throw PortFailure(PortStage::Write, QStringLiteral("%1: %2").arg(port, QString::fromLatin1(resposta.toPercentEncoding())),
                              PortReason::UnreadableStatus);
        }
    }
}

PrinterReply writeToNetworkPrinter(const QString& port, const QByteArray& data, const QDeadlineTimer& prazo, int timeoutMs,
                                   char prefixoControle)
{
    const auto address = parseNetworkPrinterAddress(port);
    if (!address) throw PortFailure(PortStage::Open, QStringLiteral("%1: endereço inválido").arg(port));
    Descritor socket(connectWithin(address->host, address->port, prazo, timeoutMs));
    PrinterReply reply;
    if (address->answersStatus) {
        // The query travels in the same write as the job, right behind its last byte, so the
        // printer reads it after the job's data.
        escreveTudo(socket.fd(), true, data + prefixoControle + "HS", port, prazo, timeoutMs);
        reply = {Delivery::Answered, leSituacao(socket.fd(), port, prazo, timeoutMs)};
    } else {
        escreveTudo(socket.fd(), true, data, port, prazo, timeoutMs);
        aguardaConfirmacao(socket.fd(), port, prazo, timeoutMs);
        reply.delivery = Delivery::Sent;
    }
    // Closed explicitly to have a failure reported; on the throwing paths above, the destructor
    // closes it silently.
    closeOrFail(socket, port);
    return reply;
}

// Carries a bare descriptor without owning it; the receiver must wrap it in a Descritor straight
// away.
struct PortaAberta {
    int fd = -1;
    bool arquivo = false;   // a regular file
};

// Files are created when missing; a device name of the station must exist.
PortaAberta openDeviceOrFile(const QString& path, bool mayCreate)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st{};
    const bool exists = ::stat(p.constData(), &st) == 0;
    int fd;
    if (!exists && !mayCreate) {
        // Set by hand so that the common failure below reports a missing device as the system
        // would.
        errno = ENOENT;
        fd = -1;
    } else if (!exists || S_ISREG(st.st_mode)) {
        // Appending puts a job after whatever the file already holds, so successive jobs do not
        // overwrite each other.
        fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
    } else {
        // A device or pipe nobody reads must not hold the caller: it is
        // opened and written without waiting, within the job's deadline.
        fd = ::open(p.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) throw PortFailure(PortStage::Open, QStringLiteral("%1: %2").arg(path, errnoText()));
    // A path that did not exist has just been created by O_CREAT and is therefore a regular file;
    // st holds nothing useful in that case.
    return {fd, !exists || S_ISREG(st.st_mode)};
}
}

QString stationPortIni()
{
    // Only builds the path; no folder or file is created here.
    return QDir::tempPath() + QStringLiteral("/QUILLANE/PORT.INI");
}

bool isNetworkPrinterPort(const QString& port)
{
    // Looks at the scheme alone. A malformed address still takes the network route and fails there
    // as invalid, instead of being created as a file of that name.
    return port.trimmed().startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

std::optional<NetworkPrinterAddress> parseNetworkPrinterAddress(const QString& destination)
{
    // Group 1 is the host, group 2 the port and group 4 the status digit. Host "printer" with port
    // 9100 and "?status=0" gives a printer that is not asked for its status.
    static const QRegularExpression form(QStringLiteral("^tcp://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+):([0-9]{1,5})(\\?status=([01]))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression ipv4(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    // Labels of 1 to 63 letters, digits or hyphens, with no hyphen at either end; the total length
    // is checked separately below.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const auto m = form.match(destination.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Five digits at most, so the conversion cannot overflow; 99999 fits the pattern and is turned
    // down by the range check.
    const int port = m.captured(2).toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
        // The pattern only limits which characters stand in the brackets; QHostAddress decides
        // whether they form an IPv6 address.
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    } else if (dotted.match(host).hasMatch()) {
        // Numbers only: a full dotted address, not a shorthand the resolver would guess at.
        if (!ipv4.match(host).hasMatch()) return std::nullopt;
    } else if (host.size() > 253 || !name.match(host).hasMatch()) {
        return std::nullopt;
    }
    // Without a status part the capture is empty, which differs from "0", so a printer is taken to
    // answer status unless told otherwise.
    return NetworkPrinterAddress{host, port, m.captured(4) != QLatin1String("0")};
}

QList<NetworkPrinter> networkPrinters()
{
    QSettings ini(stationPortIni(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ImpressorasRede"));
    QList<NetworkPrinter> out;
    for (const QString& key : ini.childKeys()) {
        const QString name = key.trimmed();
        const QString destination = ini.value(key).toString().trimmed();
        // Unnamed or unreadable entries are skipped, so one bad line does not hide the other
        // printers.
        if (name.isEmpty() || !parseNetworkPrinterAddress(destination)) continue;
        out << NetworkPrinter{name, destination};
    }
    // Names differing only in case compare equal and keep the order in which the settings listed
    // them.
    std::stable_sort(out.begin(), out.end(), [](const NetworkPrinter& a, const NetworkPrinter& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QString printerPortPath(const QString& port)
{
    const QString name = port.trimmed().toUpper();
    const QString fallback = defaultDevicePath(name);
    // Paths, network addresses and other names come back exactly as given, untrimmed.
    if (fallback.isEmpty()) return port;
    QSettings ini(stationPortIni(), QSettings::IniFormat);
    // The default device is used only when the key is absent. The entry may also name a network
    // printer, which is why callers test the result and not the original name.
    return ini.value(QStringLiteral("Impressoras/") + name, fallback).toString().trimmed();
}

PrinterReply writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs, char controlPrefix)
{
    // Started before the settings are read, so the mapping spends part of the same time.
    const QDeadlineTimer prazo(timeoutMs);
    // A station name may stand for a network printer: map it before choosing how to send.
    const QString path = printerPortPath(port);
    if (isNetworkPrinterPort(path)) return writeToNetworkPrinter(path.trimmed(), data, prazo, timeoutMs, controlPrefix);
    // Judged by the name asked for, not by the mapped path: if LPT1 maps to an unplugged device,
    // the job must fail rather than create a plain file in its place.
    const PortaAberta aberta = openDeviceOrFile(path, defaultDevicePath(port.trimmed().toUpper()).isEmpty());
    Descritor device(aberta.fd);
    // Declared outside the condition so that the block on SIGPIPE lasts through the writing and
    // closing below.
    std::optional<SemSigpipe> semSigpipe;
    if (!aberta.arquivo) semSigpipe.emplace();   // only pipes and devices have a reader that can go away
    escreveTudo(device.fd(), false, data, port, prazo, timeoutMs);
    closeOrFail(device, port);
    // No status is asked on this route, so the reply keeps its default values.
    return {};
}

namespace {
// The comma-separated values of the framed lines of an answer, from the first STX.
QList<QList<QByteArray>> linhasDaSituacao(const QByteArray& answer)
{
    QList<QList<QByteArray>> linhas;
    qsizetype i = answer.indexOf('\x02');
    while (i >= 0) {
        const qsizetype fim = answer.indexOf('\x03', i);
        // A frame without its ETX is cut short and is left out.
        if (fim < 0) break;
        // The framing bytes are dropped: STX, "001,0,1", ETX gives the three values 001, 0 and 1.
        // Line ends between frames are skipped by the search for the next STX.
        linhas << answer.mid(i + 1, fim - i - 1).split(',');
        i = answer.indexOf('\x02', fim);
    }
    return linhas;
}

// A flag field: "0" or "1".
std::optional<bool> bandeira(const QList<QByteArray>& campos, int i)
{
    // A missing field and an unexpected value both give no result, so a damaged answer is not
    // mistaken for "no problem".
    if (i >= campos.size()) return std::nullopt;
    const QByteArray c = campos[i].trimmed();
    if (c == "0") return false;
    if (c == "1") return true;
    return std::nullopt;
}
}

std::optional<PrinterStatus> parseHostStatus(const QByteArray& answer)
{
    const auto linhas = linhasDaSituacao(answer);
    if (linhas.size() < 3 || linhas[0].size() < 12 || linhas[1].size() < 11) return std::nullopt;
    // Line 1: aaa,b paper out,c paused,dddd,eee,f buffer full,...; line 2: mmm,n,o head up,p ribbon out,...
    const auto papel = bandeira(linhas[0], 1), pausa = bandeira(linhas[0], 2), cheio = bandeira(linhas[0], 5);
    const auto cabeca = bandeira(linhas[1], 2), fita = bandeira(linhas[1], 3);
    if (!papel || !pausa || !cheio || !cabeca || !fita) return std::nullopt;
    // Filled by position, so the order here must follow the field order of PrinterStatus.
    return PrinterStatus{*papel, *pausa, *cheio, *cabeca, *fita};
}

bool endsWithHostStatusQuery(const QByteArray& job)
{
    // The character before HS must not be a letter or digit: "~HS" counts, while a job ending in
    // "PATHS" does not because of its T. The cast is needed because isalnum is undefined for
    // negative char values.
    return job.size() >= 3 && job.endsWith("HS") && !std::isalnum(static_cast<unsigned char>(job[job.size() - 3]));
}

// Builds an answer that parseHostStatus reads back to the same five flags: its first two lines
// have exactly the 12 and 11 fields required there. Changing the field count or order on one side
// breaks the other.
QByteArray hostStatusAnswer(const PrinterStatus& s)
{
    const auto b = [](bool v) { return v ? '1' : '0'; };
    // STX stands in its own literal because a hex escape takes in all hex digits that follow;
    // joined to "030" it would no longer be the byte 2.
    return QByteArray("\x02") + "030," + b(s.paperOut) + ',' + b(s.paused) + ",1245,000," + b(s.bufferFull)
        + ",0,0,000,0,0,0\x03\r\n"
        + "\x02" + "001,0," + b(s.headOpen) + ',' + b(s.ribbonOut) + ",1,2,6,0,00000000,1,000\x03\r\n"
        + "\x02" + "1234,0\x03\r\n";
}

} // namespace io
