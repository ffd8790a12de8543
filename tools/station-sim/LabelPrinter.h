#pragma once
// A network label printer for the simulated station: raw TCP, as ZPL printers
// take jobs on port 9100. Every connection is one job, kept whole as a
// numbered file in a folder, so a person can read what the station printed.
#include <QHash>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace sim {

class LabelPrinter : public QObject {
    Q_OBJECT
public:
    LabelPrinter(const QString& pasta, quint16 porta, QObject* parent = nullptr);

    // Listens on 127.0.0.1; false with erro() when the folder or the port cannot be had.
    bool inicia();
    QString erro() const { return m_erro; }
    // "tcp://127.0.0.1:PORT", what a station names as its printer.
    QString destino() const;

signals:
    void recebeu(const QString& arquivo, qint64 bytes);

private:
    void conectou();
    void terminou(QTcpSocket* s);

    QString m_pasta;
    quint16 m_porta;
    QTcpServer* m_servidor;
    QHash<QTcpSocket*, QByteArray> m_trabalhos;
    int m_numero = 0;
    QString m_erro;
};

} // namespace sim
