#pragma once
// A network ZPL printer on 127.0.0.1 as plants have them: it answers the host
// status query (~HS) with its flags once it has read what came before, or
// misbehaves in one of the ways real ones do. Each connection is one job,
// kept as received.
#include "platform/io/PrinterPort.h"
#include "tests/support/Loopback.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class ImpressoraZebra {
public:
    enum class Modo {
        MantemAberta,          // answers and never closes the connection itself, not even after the station's end
        ReiniciaAposSituacao,  // answers, then resets the connection
        SemSituacao,           // reads everything, answers nothing, keeps the connection as MantemAberta
        NuncaLe,               // takes the connection and never reads
        NaoAceita,             // leaves the connection in the listen backlog
        LeDevagar,             // reads one byte a second
    };
    explicit ImpressoraZebra(Modo modo = Modo::MantemAberta, io::PrinterStatus situacao = {})
        : m_modo(modo), m_situacao(situacao)
    {
        m_escuta = testsupport::listenOnLoopback(16, &m_porta);
        EXPECT_GE(m_escuta, 0);
        if (m_modo != Modo::NaoAceita) m_thread = std::thread([this] { atende(); });
    }
    ~ImpressoraZebra()
    {
        m_fim = true;
        ::shutdown(m_escuta, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_escuta);
        for (int c : m_abertas) ::close(c);
    }
    QString destino() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }
    // Each connection's bytes, the status query included.
    QList<QByteArray> trabalhos() const { std::lock_guard l(m_mutex); return m_trabalhos; }
    int respostas() const { return m_respostas; }

private:
    // Waits for input up to 100 ms at a time while the printer lives.
    bool aguarda(int c)
    {
        while (!m_fim) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) return true;
        }
        return false;
    }
    void atende()
    {
        while (!m_fim) {
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0) return;
            if (m_modo == Modo::NuncaLe) {
                m_abertas << c;
                continue;
            }
            QByteArray job;
            bool respondeu = false;
            char buf[4096];
            while (aguarda(c)) {
                const ssize_t n = ::read(c, buf, m_modo == Modo::LeDevagar ? 1 : sizeof buf);
                if (n <= 0) break;
                job.append(buf, n);
                if (m_modo == Modo::LeDevagar) for (int i = 0; i < 10 && !m_fim; ++i) ::usleep(100000);
                if (!respondeu && m_modo != Modo::SemSituacao && io::endsWithHostStatusQuery(job)) {
                    respondeu = true;
                    const QByteArray r = io::hostStatusAnswer(m_situacao);
                    if (::send(c, r.constData(), size_t(r.size()), MSG_NOSIGNAL) == r.size()) ++m_respostas;
                    if (m_modo == Modo::ReiniciaAposSituacao) {
                        const linger semEspera{1, 0};
                        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
                        break;
                    }
                }
            }
            // Most printers hold their end after the station's: only the station can end the job.
            const bool mantem = m_modo == Modo::MantemAberta || m_modo == Modo::SemSituacao;
            if (mantem) m_abertas << c;
            else ::close(c);
            std::lock_guard l(m_mutex);
            m_trabalhos << job;
        }
    }
    Modo m_modo;
    io::PrinterStatus m_situacao;
    int m_escuta = -1;
    int m_porta = 0;
    std::atomic<bool> m_fim{false};
    std::atomic<int> m_respostas{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_trabalhos;
    QList<int> m_abertas;
};
