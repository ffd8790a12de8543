#include "tools/station-sim/LabelPrinter.h"
#include <QDir>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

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
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_servidor->serverPort());
}

void LabelPrinter::conectou()
{
    while (QTcpSocket* s = m_servidor->nextPendingConnection()) {
        m_trabalhos.insert(s, {});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { m_trabalhos[s] += s->readAll(); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { terminou(s); });
    }
}

void LabelPrinter::terminou(QTcpSocket* s)
{
    const QByteArray job = m_trabalhos.take(s) + s->readAll();
    s->deleteLater();
    if (job.isEmpty()) return;   // a connection test, not a job
    const QString arquivo = QDir(m_pasta).filePath(QStringLiteral("etiqueta-%1.zpl").arg(++m_numero, 3, 10, QLatin1Char('0')));
    QSaveFile f(arquivo);
    if (f.open(QIODevice::WriteOnly) && f.write(job) == job.size() && f.commit()) emit recebeu(arquivo, job.size());
}

} // namespace sim
