/*
 * Accepts TCP connections and turns the bytes of each one into one file. After inicia() opens the
 * listener, conectou() gives each socket its own buffer, leu() fills it and answers status queries
 * according to m_estado, and terminou() writes what is left when the connection ends. comando()
 * changes m_estado between or during jobs, so an answer reflects the state at the moment of the
 * query.
 */
#include "tools/station-sim/LabelPrinter.h"
#include "platform/io/PrinterPort.h"
#include <QDir>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <sys/socket.h>

namespace sim {

LabelPrinter::LabelPrinter(const QString& pasta, quint16 porta, QObject* parent)
    : QObject(parent), m_pasta(pasta), m_porta(porta), m_servidor(new QTcpServer(this))
{
    connect(m_servidor, &QTcpServer::newConnection, this, &LabelPrinter::conectou);
}

bool LabelPrinter::inicia()
{
    if (!QDir().mkpath(m_pasta)) {
        m_erro = QStringLiteral("printer folder %1 cannot be made").arg(m_pasta);
        return false;
    }
    // Numbering goes on after the jobs already in the folder.
    m_numero = int(QDir(m_pasta).entryList({QStringLiteral("etiqueta-*.zpl")}, QDir::Files).size());
    if (!m_servidor->listen(QHostAddress::LocalHost, m_porta)) {
        m_erro = QStringLiteral("printer port: %1").arg(m_servidor->errorString());
        return false;
    }
    return true;
}

QString LabelPrinter::destino() const
{
    // The port is asked of the listener, so it is the real one even if m_porta is 0; call this
    // after inicia().
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_servidor->serverPort());
}

QString LabelPrinter::comando(const QString& estado)
{
    static const QHash<QString, Estado> estados{{QStringLiteral("ok"), Estado::Pronta},
                                                {QStringLiteral("paper-out"), Estado::SemEtiquetas},
                                                {QStringLiteral("head-open"), Estado::CabecaAberta},
                                                {QStringLiteral("pause"), Estado::Pausa},
                                                {QStringLiteral("mute"), Estado::Muda},
                                                {QStringLiteral("reset-after"), Estado::ReiniciaApos}};
    const auto it = estados.constFind(estado.trimmed().toLower());
    if (it == estados.constEnd()) return QStringLiteral("error usage: printer ok|paper-out|head-open|pause|mute|reset-after");
    m_estado = *it;
    // A mute printer leaves new connections in the listen backlog: nothing is read.
    if (m_estado == Estado::Muda) m_servidor->pauseAccepting();
    else m_servidor->resumeAccepting();
    return QStringLiteral("ok printer ") + estado.trimmed().toLower();
}

void LabelPrinter::conectou()
{
    while (QTcpSocket* s = m_servidor->nextPendingConnection()) {
        m_trabalhos.insert(s, {});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { leu(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { terminou(s); });
    }
}

void LabelPrinter::leu(QTcpSocket* s)
{
    QByteArray& job = m_trabalhos[s];
    job += s->readAll();
    // The test runs on everything gathered so far, so a query split over two reads is still found.
    // Its three bytes are then cut off, and later data joins the same job.
    if (!io::endsWithHostStatusQuery(job)) return;
    job.chop(3);
    io::PrinterStatus situacao;
    situacao.paperOut = m_estado == Estado::SemEtiquetas;
    situacao.headOpen = m_estado == Estado::CabecaAberta;
    situacao.paused = m_estado == Estado::Pausa;
    s->write(io::hostStatusAnswer(situacao));
    // Hands the answer to the system now, because abort() below discards whatever Qt still holds.
    s->flush();
    if (m_estado != Estado::ReiniciaApos) return;
    // Answers, then drops the connection with a reset, as some printers do.
    disconnect(s, nullptr, this, nullptr);
    terminou(s);
    // Linger on with zero seconds makes the close send a reset instead of the normal ending.
    const linger semEspera{1, 0};
    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
    s->abort();
}

void LabelPrinter::terminou(QTcpSocket* s)
{
    // Adds bytes that arrived with the close and were not yet read by leu().
    QByteArray job = m_trabalhos.take(s) + s->readAll();
    if (io::endsWithHostStatusQuery(job)) job.chop(3);
    s->deleteLater();
    if (job.isEmpty()) return;   // a connection test, not a job
    const QString arquivo = QDir(m_pasta).filePath(QStringLiteral("etiqueta-%1.zpl").arg(++m_numero, 3, 10, QLatin1Char('0')));
    // The file gets its name only at commit(), so a reader of the folder does not meet a
    // half-written job. With three jobs there at the start, the next is etiqueta-004.zpl.
    QSaveFile f(arquivo);
    if (f.open(QIODevice::WriteOnly) && f.write(job) == job.size() && f.commit()) emit recebeu(arquivo, job.size());
}

} // namespace sim
