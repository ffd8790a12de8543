#include "platform/io/ComPort.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace io {

namespace {

// Bytes kept while waiting for a stop text; a device that never sends one cannot grow the
// buffer without end.
constexpr qsizetype kMaxPending = 64 * 1024;

// An open descriptor of the device holding an exclusive lock, or -1.
int lockDevice(const QString& path)
{
    if (path.isEmpty()) return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when a process (this one included) has the device open through a descriptor other than
// `own`. Exclusive opens (TIOCEXCL) do not bind the superuser, so the open descriptors are looked at.
bool heldElsewhere(const QString& path, int own)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return false;
    const QString self = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(own);
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit()) continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.absoluteFilePath() == self) continue;
            if (fd.symLinkTarget() == target) return true;
        }
    }
    return false;
}

} // namespace

QString workingFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/QUILLANE/");
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) compartilhaComOGrupo(folder);
    return folder;
}

void compartilhaComOGrupo(const QString& arquivo)
{
    QFile f(arquivo);
    const QFileDevice::Permissions p = f.permissions();
    QFileDevice::Permissions grupo = QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    if (QFileInfo(arquivo).isDir()) grupo |= QFileDevice::ExeGroup;
    if (f.exists() && (p & grupo) != grupo) f.setPermissions(p | grupo);
}

QString portMapFile()
{
    return workingFolder() + QStringLiteral("PORTAS.INI");
}

QString devicePath(const QString& portName)
{
    const QString name = portName.trimmed();
    if (name.startsWith('/')) return name;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (!m.hasMatch()) return name;
    const int n = m.captured(1).toInt();
    const QSettings map(portMapFile(), QSettings::IniFormat);
    const QString mapped = map.value(QStringLiteral("Portas/COM%1").arg(n)).toString().trimmed();
    if (!mapped.isEmpty()) return mapped;
    return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

bool deviceAvailable(const QString& portName)
{
    const QString path = devicePath(portName);
    const int fd = lockDevice(path);
    if (fd < 0) return false;
    const bool free = !heldElsewhere(path, fd);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return free;
}

ComPort::ComPort(QObject* parent) : QObject(parent)
{
    connect(&m_watch, &QTimer::timeout, this, &ComPort::retryOpen);
}

ComPort::~ComPort()
{
    m_watch.stop();
    release(false);
}

bool ComPort::connected() const
{
    return m_port && m_port->isOpen();
}

bool ComPort::open()
{
    emit beforeOpen();
    if (connected()) return true;
    m_error.clear();
    const QString path = devicePath(m_settings.portName);
    // Our own descriptor keeps the device locked while the channel is open, so no second
    // channel or program that honours locks takes it.
    m_lockFd = lockDevice(path);
    if (m_lockFd < 0) {
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_port = new QSerialPort(this);
    m_port->setPortName(path);
    const bool ok = m_port->setBaudRate(m_settings.baudRate) && m_port->setDataBits(m_settings.dataBits)
                    && m_port->setStopBits(m_settings.stopBits) && m_port->setParity(m_settings.parity)
                    && m_port->setFlowControl(m_settings.flowControl)
                    && m_port->open(QIODevice::ReadWrite);
    if (!ok) {
        m_error = m_port->errorString();
        release(false);
        return false;
    }
    connect(m_port, &QSerialPort::readyRead, this, &ComPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &ComPort::onError);
    emit afterOpen();
    return true;
}

void ComPort::close()
{
    m_watch.stop();
    release(connected());
}

void ComPort::retryOpen()
{
    if (connected()) {
        m_watch.stop();
        return;
    }
    // Plugged back: the same path with the same settings. Until then the light stays red.
    if (QFileInfo::exists(devicePath(m_settings.portName)) && open()) m_watch.stop();
}

void ComPort::release(bool notify)
{
    if (m_port) {
        m_port->disconnect(this);
        if (m_port->isOpen()) m_port->close();
        // May run inside one of the port's own signals.
        m_port->deleteLater();
        m_port = nullptr;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (notify) emit afterClose();
}

void ComPort::onReadyRead()
{
    if (!m_port) return;
    const QByteArray data = m_port->readAll();
    if (!data.isEmpty()) emit received(data);
}

void ComPort::onError(QSerialPort::SerialPortError error)
{
    if (!m_port || error == QSerialPort::NoError) return;
    // The device went away (unplugged, the other end of a pseudo-terminal closed). A failed
    // read counts when the line hung up; a read that returns nothing repeats forever otherwise.
    bool gone = error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError;
    if (!gone && error == QSerialPort::ReadError) {
        pollfd p{int(m_port->handle()), POLLIN, 0};
        gone = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }
    if (!gone) return;
    m_error = m_port->errorString();
    release(true);
    m_watch.start(kWatchInterval);
    emit deviceLost();
}

void ComPort::clearBuffers()
{
    if (connected()) m_port->clear(QSerialPort::AllDirections);
}

qint64 ComPort::pendingBytes() const
{
    if (!connected()) return 0;
    int queued = 0;
    if (::ioctl(int(m_port->handle()), FIONREAD, &queued) != 0) queued = 0;
    return m_port->bytesAvailable() + queued;
}

void ComPort::clearInput()
{
    if (!connected()) return;
    m_port->clear(QSerialPort::Input);
    emit inputCleared();
}

qint64 ComPort::write(const QByteArray& data)
{
    if (!connected()) return -1;
    const qint64 n = m_port->write(data);
    m_port->flush();
    return n;
}

QByteArray ComPort::readWithin(int msecs)
{
    if (!connected()) return {};
    QPointer<QSerialPort> port = m_port;
    {
        // The bytes go to the caller, not through the framer.
        const QSignalBlocker quiet(port);
        if (port->bytesAvailable() == 0) port->waitForReadyRead(msecs);
    }
    return port ? port->readAll() : QByteArray();
}

void ComPort::storeSettings(const QString& iniFile) const
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(objectName().isEmpty() ? QStringLiteral("ComPort") : objectName());
    ini.setValue(QStringLiteral("Port"), m_settings.portName);
    ini.setValue(QStringLiteral("BaudRate"), m_settings.baudRate);
    ini.setValue(QStringLiteral("DataBits"), int(m_settings.dataBits));
    ini.setValue(QStringLiteral("StopBits"), int(m_settings.stopBits));
    ini.setValue(QStringLiteral("Parity"), int(m_settings.parity));
    ini.setValue(QStringLiteral("FlowControl"), int(m_settings.flowControl));
    ini.endGroup();
    ini.sync();
    compartilhaComOGrupo(iniFile);
}

bool ComPort::loadSettings(const QString& iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    const QString group = objectName().isEmpty() ? QStringLiteral("ComPort") : objectName();
    if (!ini.childGroups().contains(group)) return false;
    ini.beginGroup(group);
    SerialSettings s = m_settings;
    s.portName = ini.value(QStringLiteral("Port"), s.portName).toString();
    s.baudRate = ini.value(QStringLiteral("BaudRate"), s.baudRate).toInt();
    s.dataBits = QSerialPort::DataBits(ini.value(QStringLiteral("DataBits"), int(s.dataBits)).toInt());
    s.stopBits = QSerialPort::StopBits(ini.value(QStringLiteral("StopBits"), int(s.stopBits)).toInt());
    s.parity = QSerialPort::Parity(ini.value(QStringLiteral("Parity"), int(s.parity)).toInt());
    s.flowControl = QSerialPort::FlowControl(ini.value(QStringLiteral("FlowControl"), int(s.flowControl)).toInt());
    m_settings = s;
    return true;
}

ComDataPacket::ComDataPacket(QObject* parent) : QObject(parent) {}

void ComDataPacket::setComPort(ComPort* port)
{
    if (m_link) disconnect(m_link);
    if (m_clearLink) disconnect(m_clearLink);
    if (m_closeLink) disconnect(m_closeLink);
    m_port = port;
    m_buffer.clear();
    if (!port) return;
    m_link = connect(port, &ComPort::received, this, &ComDataPacket::feed);
    // A half-received packet goes with the rest of the cleared input, and with the port.
    m_clearLink = connect(port, &ComPort::inputCleared, this, &ComDataPacket::reset);
    m_closeLink = connect(port, &ComPort::afterClose, this, &ComDataPacket::reset);
}

void ComDataPacket::feed(const QByteArray& data)
{
    // What waited longer than a packet may take is the rest of a cut frame, not a start.
    if (!m_buffer.isEmpty() && m_started.isValid() && m_started.elapsed() > kPacketTime) m_buffer.clear();
    if (m_buffer.isEmpty()) m_started.start();
    m_buffer += data;
    const QByteArray start = m_start.toLatin1();
    const QByteArray stop = m_stop.toLatin1();
    for (;;) {
        if (!start.isEmpty()) {
            const qsizetype at = m_buffer.indexOf(start);
            if (at < 0) {
                // Only a start text cut in two may still follow.
                m_buffer = m_buffer.right(start.size() - 1);
                return;
            }
            m_buffer.remove(0, at);
        }
        qsizetype end = m_buffer.size();
        if (!stop.isEmpty()) {
            end = m_buffer.indexOf(stop, start.size());
            // A new start before the stop: the frame before it was cut short and is never
            // joined to the next one.
            const qsizetype again = start.isEmpty() ? -1 : m_buffer.indexOf(start, start.size());
            if (again >= 0 && (end < 0 || again < end)) {
                m_buffer.remove(0, again);
                m_started.start();
                continue;
            }
            if (end < 0) {
                if (m_buffer.size() > kMaxPending) m_buffer.clear();
                return;
            }
        } else if (m_buffer.size() <= start.size()) {
            return;
        }
        const qsizetype from = m_include ? 0 : start.size();
        const qsizetype to = m_include ? end + stop.size() : end;
        const QString text = QString::fromLatin1(m_buffer.mid(from, to - from));
        m_buffer.remove(0, end + stop.size());
        m_started.start();
        emit packet(text);
        if (m_buffer.isEmpty()) return;
    }
}

} // namespace io
