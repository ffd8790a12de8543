#pragma once
// The devices of one simulated workstation: a barcode reader, a pH meter and a scale on
// pseudo-terminals, and the scale also on a TCP listener, driven by text commands.
#include "devices/Rotinas.h"
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

namespace sim {

class Simulator : public QObject {
    Q_OBJECT
public:
    struct Opcoes {
        QString pastaLinks;       // stable symbolic links to the ports ("" = none)
        quint16 portaTcp = 0;     // 0 = any free port
        int intervaloBalancaMs = 200;
    };

    Simulator(const TParametrizacaoPeriferico& registro, Opcoes opcoes, QObject* parent = nullptr);
    ~Simulator() override;

    // Creates the ports and the listener; false with erro() when one cannot be made.
    bool inicia();
    QString erro() const { return m_erro; }

    // "barcode PATH", "ph PATH", "scale PATH", "scale-tcp 127.0.0.1:PORT": one line per port.
    QStringList portas() const;
    QString caminho(const QString& dispositivo) const;   // "barcode", "ph" or "scale"
    quint16 portaTcp() const;

    // One command line; returns the reply ("ok ...", "error ...").
    QString executa(const QString& linha);

signals:
    void fim();                                // "quit"
    void portaMudou(const QString& linha);     // a port was made again ("scale on")

private:
    struct Pty {
        int mestre = -1;
        QString caminho;
        QString link;
    };
    bool criaPty(Pty& pty, const QString& nome);
    void fechaPty(Pty& pty);
    QString visivel(const Pty& pty) const { return pty.link.isEmpty() ? pty.caminho : pty.link; }
    bool envia(Pty& pty, const QByteArray& dados);
    void enviaBalanca();
    void esvazia();
    QString ligaBalanca(bool ligar);

    TParametrizacaoPeriferico m_registro;
    Opcoes m_opcoes;
    Pty m_leitor, m_ph, m_balanca;
    QTcpServer* m_servidor;
    QList<QTcpSocket*> m_clientes;
    QTimer m_relogioBalanca;
    QTimer m_relogioLeitura;
    double m_peso = 0;
    bool m_estavel = true;
    bool m_ligada = true;
    int m_sequencia = 1;
    quint16 m_portaTcpAtual = 0;
    QRandomGenerator m_aleatorio{20261215};
    QString m_erro;
};

} // namespace sim
