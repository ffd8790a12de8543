#pragma once
// Network label printers that misbehave as plants have them, on 127.0.0.1.
#include "tests/support/Loopback.h"
#include <QList>
#include <QString>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Each runs on a thread of its own and does one thing to every connection.
class ImpressoraDefeituosa {
public:
    enum class Defeito {
        AceitaEDerruba,         // takes the connection and closes it unread
        LeParteEReinicia,       // reads a little, half-closes, then resets
        NuncaLe,                // takes the connection and never reads
    };
    explicit ImpressoraDefeituosa(Defeito defeito) : m_defeito(defeito)
    {
        m_escuta = testsupport::listenOnLoopback(8, &m_porta);
        EXPECT_GE(m_escuta, 0);
        m_thread = std::thread([this] { atende(); });
    }
    ~ImpressoraDefeituosa()
    {
        ::shutdown(m_escuta, SHUT_RDWR);
        ::close(m_escuta);
        m_thread.join();
        for (int c : m_abertas) ::close(c);
    }
    QString destino() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }

private:
    void atende()
    {
        for (;;) {
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0) return;
            switch (m_defeito) {
            case Defeito::AceitaEDerruba:
                ::close(c);
                break;
            case Defeito::LeParteEReinicia: {
                char buf[4096];
                for (int lido = 0; lido < (64 << 10);) {
                    const ssize_t n = ::read(c, buf, sizeof buf);
                    if (n <= 0) break;
                    lido += int(n);
                }
                ::shutdown(c, SHUT_WR);
                QThread::msleep(50);
                const linger semEspera{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
                ::close(c);
                break;
            }
            case Defeito::NuncaLe:
                m_abertas << c;
                break;
            }
        }
    }
    Defeito m_defeito;
    int m_escuta = -1;
    int m_porta = 0;
    std::thread m_thread;
    QList<int> m_abertas;
};

