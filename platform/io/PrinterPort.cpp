#include "platform/io/PrinterPort.h"
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace io {

namespace {
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString defaultDevicePath(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(LPT|COM)([1-9])$"));
    if (name == QLatin1String("PRN")) return QStringLiteral("/dev/usb/lp0");
    const auto m = numbered.match(name);
    if (!m.hasMatch()) return {};
    const int n = m.captured(2).toInt() - 1;
    return m.captured(1) == QLatin1String("LPT") ? QStringLiteral("/dev/lp%1").arg(n) : QStringLiteral("/dev/ttyS%1").arg(n);
}

void writeAll(int fd, const QByteArray& data, const QString& port)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const QString detail = QStringLiteral("%1: %2").arg(port, errnoText());
            ::close(fd);
            throw PortFailure(PortStage::Write, detail);
        }
        p += n;
        left -= n;
    }
}

void closeOrFail(int fd, const QString& port)
{
    if (::close(fd) != 0) throw PortFailure(PortStage::Close, QStringLiteral("%1: %2").arg(port, errnoText()));
}

// Connects within the timeout; the socket is left blocking with send timeouts.
int connectWithin(const QString& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray h = host.toUtf8(), service = QByteArray::number(port);
    if (getaddrinfo(h.constData(), service.constData(), &hints, &found) != 0 || !found)
        throw PortFailure(PortStage::Open, QStringLiteral("%1: endereço desconhecido").arg(host));
    int fd = -1;
    QString failure;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            rc = ::poll(&pfd, 1, timeoutMs);
            int err = 0;
            socklen_t len = sizeof err;
            if (rc == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
            else { errno = rc == 0 ? ETIMEDOUT : (err ? err : errno); rc = -1; }
        }
        if (rc != 0) {
            failure = errnoText();
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) throw PortFailure(PortStage::Open, QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(failure));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

void writeToNetworkPrinter(const QString& port, const QByteArray& data, int timeoutMs)
{
    const auto address = parseNetworkPrinterAddress(port);
    if (!address) throw PortFailure(PortStage::Open, QStringLiteral("%1: endereço inválido").arg(port));
    const int fd = connectWithin(address->host, address->port, timeoutMs);
    writeAll(fd, data, port);
    ::shutdown(fd, SHUT_WR);
    closeOrFail(fd, port);
}

// Files are created when missing; a device name of the station must exist.
int openDeviceOrFile(const QString& path, bool mayCreate)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st{};
    const bool exists = ::stat(p.constData(), &st) == 0;
    int fd;
    if (!exists && !mayCreate) {
        errno = ENOENT;
        fd = -1;
    } else if (!exists || S_ISREG(st.st_mode)) {
        fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
    } else {
        // A device or pipe nobody reads must not hold the caller: open without
        // waiting, then write normally.
        fd = ::open(p.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) throw PortFailure(PortStage::Open, QStringLiteral("%1: %2").arg(path, errnoText()));
    return fd;
}
}

QString stationPortIni()
{
    return QDir::tempPath() + QStringLiteral("/QUILLANE/PORT.INI");
}

bool isNetworkPrinterPort(const QString& port)
{
    return port.trimmed().startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

std::optional<NetworkPrinterAddress> parseNetworkPrinterAddress(const QString& destination)
{
    static const QRegularExpression form(QStringLiteral("^tcp://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+):([0-9]{1,5})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression ipv4(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const auto m = form.match(destination.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int port = m.captured(2).toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    } else if (dotted.match(host).hasMatch()) {
        // Numbers only: a full dotted address, not a shorthand the resolver would guess at.
        if (!ipv4.match(host).hasMatch()) return std::nullopt;
    } else if (host.size() > 253 || !name.match(host).hasMatch()) {
        return std::nullopt;
    }
    return NetworkPrinterAddress{host, port};
}

QList<NetworkPrinter> networkPrinters()
{
    QSettings ini(stationPortIni(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ImpressorasRede"));
    QList<NetworkPrinter> out;
    for (const QString& key : ini.childKeys()) {
        const QString name = key.trimmed();
        const QString destination = ini.value(key).toString().trimmed();
        if (name.isEmpty() || !parseNetworkPrinterAddress(destination)) continue;
        out << NetworkPrinter{name, destination};
    }
    std::stable_sort(out.begin(), out.end(), [](const NetworkPrinter& a, const NetworkPrinter& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QString printerPortPath(const QString& port)
{
    const QString name = port.trimmed().toUpper();
    const QString fallback = defaultDevicePath(name);
    if (fallback.isEmpty()) return port;
    QSettings ini(stationPortIni(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Impressoras/") + name, fallback).toString().trimmed();
}

void writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs)
{
    // A station name may stand for a network printer: map it before choosing how to send.
    const QString path = printerPortPath(port);
    if (isNetworkPrinterPort(path)) {
        writeToNetworkPrinter(path.trimmed(), data, timeoutMs);
        return;
    }
    const int fd = openDeviceOrFile(path, defaultDevicePath(port.trimmed().toUpper()).isEmpty());
    writeAll(fd, data, port);
    closeOrFail(fd, port);
}

} // namespace io
