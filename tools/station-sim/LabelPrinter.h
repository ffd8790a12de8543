#pragma once
// A network label printer for the simulated station: raw TCP, as ZPL printers
// take jobs on port 9100. Every connection is one job, kept whole (without
// the status query) as a numbered file in a folder, so a person can read what
// the station printed. It answers the host status query (~HS) like a real
// one, with the flags of the state it was put in.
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
    // The command "printer STATE": ok, paper-out, head-open, pause, mute
    // (takes no connection, so never reads) or reset-after (resets the
    // connection after its answer). Returns the line to show.
    QString comando(const QString& estado);

signals:
    void recebeu(const QString& arquivo, qint64 bytes);

private:
    enum class Estado { Pronta, SemEtiquetas, CabecaAberta, Pausa, Muda, ReiniciaApos };
    void conectou();
    void leu(QTcpSocket* s);
    void terminou(QTcpSocket* s);

    QString m_pasta;
    quint16 m_porta;
    QTcpServer* m_servidor;
    QHash<QTcpSocket*, QByteArray> m_trabalhos;
    int m_numero = 0;
    Estado m_estado = Estado::Pronta;
    QString m_erro;
};

} // namespace sim
