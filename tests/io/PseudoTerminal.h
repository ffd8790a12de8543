#pragma once
// The device side of a serial port in tests: a pseudo-terminal whose slave path a channel opens
// and whose master the test writes and reads.
#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        m_path = QString::fromLocal8Bit(name);
        // Nobody holds the slave: the port under test is the only one to open it.
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { closeMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_master >= 0 && !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    int master() const { return m_master; }

    // What a device sends.
    bool send(const QByteArray& bytes) const
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What the port wrote, waiting up to msecs for the first byte.
    QByteArray receive(int msecs = 1000) const
    {
        QByteArray out;
        pollfd p{m_master, POLLIN, 0};
        while (::poll(&p, 1, out.isEmpty() ? msecs : 20) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, int(n));
        }
        return out;
    }
    // The device goes away: the slave side sees a hang-up.
    void closeMaster()
    {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace testsupport
