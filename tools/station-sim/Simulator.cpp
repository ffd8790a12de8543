/*
 * Turns text commands into device packets and writes them to three pseudo-terminals, with the
 * scale's frames also going to each TCP client. executa() parses a line, has the packet built from
 * m_registro, and sends it at once or, for a calibration, by timers. The scale differs in that it
 * repeats: weight changes m_peso, m_estavel and m_sequencia, and a timer calls enviaBalanca() to
 * send them again and again. A second timer empties what the station writes back. inicia() must
 * succeed before commands can reach a port, and an event loop must run for the timers and sockets.
 */
#include "tools/station-sim/Simulator.h"
#include "ph/U_CalibracaoPH.h"
#include "tools/station-sim/Frames.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Makes a packet printable for the replies, with escapes that semEscapes() accepts, so a shown
// packet can be sent again with a raw command. A tab comes out as \x09 and the byte 231 as \xe7.
QString legivel(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (c == '\r') out += QStringLiteral("\\r");
        else if (c == '\n') out += QStringLiteral("\\n");
        else if (c == '\\') out += QStringLiteral("\\\\");
        else if (u < 32 || u > 126) out += QStringLiteral("\\x%1").arg(u, 2, 16, QChar('0'));
        else out += QChar(c);
    }
    return out;
}

std::optional<double> numero(QString texto)
{
    bool ok = false;
    const double v = texto.replace(',', '.').toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

Simulator::Simulator(const TParametrizacaoPeriferico& registro, Opcoes opcoes, QObject* parent)
    : QObject(parent), m_registro(registro), m_opcoes(std::move(opcoes)), m_servidor(new QTcpServer(this))
{
    connect(&m_relogioBalanca, &QTimer::timeout, this, &Simulator::enviaBalanca);
    connect(&m_relogioLeitura, &QTimer::timeout, this, &Simulator::esvazia);
    connect(m_servidor, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* c = m_servidor->nextPendingConnection()) {
            m_clientes << c;
            // The TCP side only sends; input is read and dropped so that it does not pile up in
            // the socket.
            connect(c, &QTcpSocket::readyRead, c, [c] { c->readAll(); });
            connect(c, &QTcpSocket::disconnected, this, [this, c] {
                m_clientes.removeOne(c);
                c->deleteLater();
            });
        }
    });
}

Simulator::~Simulator()
{
    for (Pty* p : {&m_leitor, &m_ph, &m_balanca}) {
        fechaPty(*p);
        // The links outlive a closed port, so they are removed here and not in fechaPty().
        if (!p->link.isEmpty()) QFile::remove(p->link);
    }
}

// Makes one pseudo-terminal: the simulator keeps the master end and the station opens the other by
// path or link. Used at the start and again on each "scale on", when the system may give a
// different path; the link name stays the same, so the station's settings can too.
bool Simulator::criaPty(Pty& pty, const QString& nome)
{
    int escravo = -1;
    char caminho[256] = {};
    if (::openpty(&pty.mestre, &escravo, caminho, nullptr, nullptr) != 0) {
        m_erro = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Raw mode stops the terminal from echoing packets back and from translating CR and LF, which
    // are part of them. Non-blocking mode on the master, set below, is what lets the read loop in
    // esvazia() end and keeps envia() from stalling the event loop.
    termios t{};
    ::tcgetattr(escravo, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(escravo, TCSANOW, &t);
    // The station opens the device by itself; holding it here would make it look busy.
    ::close(escravo);
    ::fcntl(pty.mestre, F_SETFL, ::fcntl(pty.mestre, F_GETFL) | O_NONBLOCK);
    ::fcntl(pty.mestre, F_SETFD, FD_CLOEXEC);
    pty.caminho = QString::fromLocal8Bit(caminho);
    if (!m_opcoes.pastaLinks.isEmpty()) {
        QDir().mkpath(m_opcoes.pastaLinks);
        pty.link = QDir(m_opcoes.pastaLinks).absoluteFilePath(nome);
        // QFile::link() does not replace an existing name, so a link from an earlier run or an
        // earlier "scale on" has to go first.
        QFile::remove(pty.link);
        if (!QFile::link(pty.caminho, pty.link)) {
            m_erro = QStringLiteral("não foi possível criar %1").arg(pty.link);
            return false;
        }
    }
    return true;
}

void Simulator::fechaPty(Pty& pty)
{
    if (pty.mestre >= 0) ::close(pty.mestre);
    // The value -1 marks the port as closed: envia() and esvazia() skip it, and a second close
    // does nothing.
    pty.mestre = -1;
}

bool Simulator::inicia()
{
    if (!criaPty(m_leitor, QStringLiteral("barcode")) || !criaPty(m_ph, QStringLiteral("ph"))
        || !criaPty(m_balanca, QStringLiteral("scale")))
        return false;
    if (!m_servidor->listen(QHostAddress::LocalHost, m_opcoes.portaTcp)) {
        m_erro = QStringLiteral("TCP: %1").arg(m_servidor->errorString());
        return false;
    }
    // Keeps the port really obtained, which matters when portaTcp is 0: "scale on" must listen on
    // the same number again, or the station's address would no longer fit.
    m_portaTcpAtual = m_servidor->serverPort();
    m_relogioBalanca.start(m_opcoes.intervaloBalancaMs);
    m_relogioLeitura.start(100);
    return true;
}

QStringList Simulator::portas() const
{
    QStringList linhas{QStringLiteral("barcode %1").arg(visivel(m_leitor)), QStringLiteral("ph %1").arg(visivel(m_ph))};
    // A switched-off scale has no port to offer, so both of its lines are left out.
    if (m_ligada)
        linhas << QStringLiteral("scale %1").arg(visivel(m_balanca))
               << QStringLiteral("scale-tcp 127.0.0.1:%1").arg(m_portaTcpAtual);
    return linhas;
}

QString Simulator::caminho(const QString& dispositivo) const
{
    if (dispositivo == QLatin1String("barcode")) return visivel(m_leitor);
    if (dispositivo == QLatin1String("ph")) return visivel(m_ph);
    if (dispositivo == QLatin1String("scale")) return visivel(m_balanca);
    return {};
}

quint16 Simulator::portaTcp() const
{
    return m_portaTcpAtual;
}

bool Simulator::envia(Pty& pty, const QByteArray& dados)
{
    if (pty.mestre < 0) return false;
    // Nobody reading fills the terminal's buffer; what does not fit is lost, as on a real line.
    return ::write(pty.mestre, dados.constData(), size_t(dados.size())) == dados.size();
}

void Simulator::enviaBalanca()
{
    if (!m_ligada) return;
    // The shift is at least 0.1 and under 0.5, up or down: a load of 120.5 is sent as 120.6 to
    // just under 121.0, or 120.4 to just over 120.0. It applies to a copy, so m_peso stays put and
    // the shifts do not add up. The lower limit of 0 keeps a light load from going negative.
    double peso = m_peso;
    // A moving load never shows the same value twice in a row.
    if (!m_estavel) peso = qMax(0.0, peso + (m_aleatorio.bounded(2) ? 1 : -1) * (0.1 + m_aleatorio.bounded(0.4)));
    const QByteArray quadro = quadroBalanca(m_registro, peso, m_estavel, m_sequencia);
    envia(m_balanca, quadro);
    for (QTcpSocket* c : std::as_const(m_clientes)) c->write(quadro);
}

void Simulator::esvazia()
{
    // What the station writes (reader feedback, scale requests) is read and dropped.
    for (Pty* p : {&m_leitor, &m_ph, &m_balanca}) {
        if (p->mestre < 0) continue;
        char lixo[512];
        // Left unread, this data would fill the terminal's buffer and could block the station's
        // own writes. The loop ends when nothing is waiting, or on the error given while no one
        // has the other end open.
        while (::read(p->mestre, lixo, sizeof lixo) > 0) {}
    }
}

QString Simulator::ligaBalanca(bool ligar)
{
    // Repeating the current state is a success that changes nothing, so a running scale keeps its
    // port and clients.
    if (ligar == m_ligada) return ligar ? QStringLiteral("ok scale on") : QStringLiteral("ok scale off");
    if (!ligar) {
        m_ligada = false;
        fechaPty(m_balanca);   // the station sees the device vanish
        for (QTcpSocket* c : std::as_const(m_clientes)) c->abort();
        m_servidor->close();
        return QStringLiteral("ok scale off");
    }
    if (!criaPty(m_balanca, QStringLiteral("scale"))) return QStringLiteral("error ") + m_erro;
    if (!m_servidor->listen(QHostAddress::LocalHost, m_portaTcpAtual)) {
        // Undoes the first half, so the scale is off on both sides; m_ligada is still false and
        // "scale on" can be tried again.
        fechaPty(m_balanca);
        return QStringLiteral("error TCP: ") + m_servidor->errorString();
    }
    // Must come before the signals: a listener that calls portas() in answer, as SimulatorWindow
    // does, would otherwise find the scale missing.
    m_ligada = true;
    emit portaMudou(QStringLiteral("scale %1").arg(visivel(m_balanca)));
    emit portaMudou(QStringLiteral("scale-tcp 127.0.0.1:%1").arg(m_portaTcpAtual));
    return QStringLiteral("ok scale on");
}

QString Simulator::executa(const QString& linha)
{
    // Takes the command word and a single space after it, and leaves the rest as typed. So "raw
    // A", with two spaces, sends a space and then A. A blank line does not match and gets an empty
    // reply.
    static const QRegularExpression partes(QStringLiteral("^\\s*(\\S+)\\s?(.*)$"));
    const auto m = partes.match(linha);
    if (!m.hasMatch()) return {};
    const QString comando = m.captured(1).toLower();
    const QString resto = m.captured(2);
    const QStringList args = resto.split(' ', Qt::SkipEmptyParts);

    if (comando == QLatin1String("label")) {
        QString codigo;
        // One argument is sent as the code itself, without a check of its form. Two or three are
        // built into a label: "label 123456 1" has origin 1 by default and gives R000000012345611.
        // A number that does not parse leaves codigo empty, which leads to the usage reply.
        if (args.size() == 1) {
            codigo = args[0];
        } else if (args.size() == 2 || args.size() == 3) {
            bool ok1 = false, ok2 = false, ok3 = true;
            const qint64 chave = args[0].toLongLong(&ok1);
            const int banda = args[1].toInt(&ok2);
            const int origem = args.size() == 3 ? args[2].toInt(&ok3) : 1;
            if (ok1 && ok2 && ok3) codigo = etiqueta(chave, banda, origem);
        }
        if (codigo.isEmpty()) return QStringLiteral("error usage: label CODE | label KEY BAND [ORIGIN]");
        envia(m_leitor, pacoteLeitor(m_registro, codigo));
        return QStringLiteral("ok label ") + codigo;
    }
    if (comando == QLatin1String("ph")) {
        const auto valor = args.size() == 1 || args.size() == 2 ? numero(args[0]) : std::nullopt;
        const auto temperatura = args.size() == 2 ? numero(args[1]) : std::nullopt;
        // A temperature that was given but cannot be read is an error, so the packet does not go
        // out silently without it.
        if (!valor || (args.size() == 2 && !temperatura)) return QStringLiteral("error usage: ph VALUE [TEMPERATURE]");
        const QByteArray pacote = pacotePH(m_registro, *valor, temperatura);
        envia(m_ph, pacote);
        return QStringLiteral("ok ph ") + legivel(pacote);
    }
    if (comando == QLatin1String("calibrate")) {
        // The probe in each buffer in turn, the meter off by the chosen error: one reading a
        // second, as an operator rinses the probe and moves it on. With "at TEMP" the buffers
        // are at that temperature: a correct meter reads each buffer's value there.
        QStringList partes = args;
        std::optional<double> temperatura;
        // Splits off "at TEMP" first, and it must be the last two words. In "calibrate 0.05 4.01 7
        // at 25" there are five words and "at" has index 3, which is 5 - 2, so 25 is the
        // temperature and the first three words remain.
        const qsizetype em = partes.indexOf(QRegularExpression(QStringLiteral("^at$"), QRegularExpression::CaseInsensitiveOption));
        if (em >= 0) {
            temperatura = em == partes.size() - 2 ? numero(partes[em + 1]) : std::nullopt;
            if (!temperatura) return QStringLiteral("error usage: calibrate [ERROR [BUFFER BUFFER [BUFFER]]] [at TEMP]");
            partes = partes.mid(0, em);
        }
        const auto erro = !partes.isEmpty() ? numero(partes[0]) : std::optional<double>(0.0);
        QVector<double> tampoes;
        // Values that are not numbers or lie outside 0 to 14 are left out here, and the count
        // below then exposes them: "calibrate 0 4.01 15" keeps one buffer where two are needed. A
        // single buffer is refused in the same way, and so are more than three.
        for (qsizetype i = 1; i < partes.size(); ++i)
            if (const auto t = numero(partes[i]); t && *t > 0 && *t < 14) tampoes << *t;
        if (partes.size() <= 1) tampoes = {4.01, 7.00};
        if (!erro || tampoes.size() != qMax<qsizetype>(partes.size() - 1, 2) || tampoes.size() > 3)
            return QStringLiteral("error usage: calibrate [ERROR [BUFFER BUFFER [BUFFER]]] [at TEMP]");
        QStringList lidos;
        for (qsizetype i = 0; i < tampoes.size(); ++i) {
            const std::optional<double> valor =
                temperatura ? ValorTampaoPH(TabelaTampoesPHPadrao(), tampoes[i], *temperatura) : std::optional<double>(tampoes[i]);
            if (!valor) return QStringLiteral("error calibrate: no buffer table for %1 at %2").arg(tampoes[i]).arg(*temperatura);
            const QByteArray pacote = pacotePH(m_registro, *valor + *erro, temperatura);
            lidos << legivel(pacote);
            // With error 0.05 and no temperature, buffers 4.01 and 7.00 are sent as 4.06 and then,
            // a second later, 7.05. Even the first waits for the event loop, so the reply lists
            // the packets before they go out. Each timer holds its own copy of the packet.
            QTimer::singleShot(int(i) * 1000, this, [this, pacote] { envia(m_ph, pacote); });
        }
        return QStringLiteral("ok calibrate ") + lidos.join(QLatin1Char(' '));
    }
    if (comando == QLatin1String("raw") || comando == QLatin1String("raw-ph") || comando == QLatin1String("raw-scale")) {
        // Works on resto and not on args, whose splitting would lose repeated spaces.
        const QByteArray bytes = semEscapes(resto);
        if (comando == QLatin1String("raw")) envia(m_leitor, bytes);
        else if (comando == QLatin1String("raw-ph")) envia(m_ph, bytes);
        else {
            envia(m_balanca, bytes);
            for (QTcpSocket* c : std::as_const(m_clientes)) c->write(bytes);
        }
        return QStringLiteral("ok %1 %2").arg(comando, legivel(bytes));
    }
    if (comando == QLatin1String("weight")) {
        const auto valor = !args.isEmpty() && args.size() <= 2 ? numero(args[0]) : std::nullopt;
        const QString modo = args.size() == 2 ? args[1].toLower() : QStringLiteral("stable");
        if (!valor || *valor < 0 || (modo != QLatin1String("stable") && modo != QLatin1String("moving")))
            return QStringLiteral("error usage: weight KG [moving]");
        // Going back to zero counts too: from the start value 1, the commands "weight 120.5",
        // "weight 0" and "weight 120.5" give 2, 3 and 4. Changing only between stable and moving
        // keeps the number.
        if (*valor != m_peso) ++m_sequencia;   // a new load is a new weighing
        m_peso = *valor;
        m_estavel = modo == QLatin1String("stable");
        // Shows the change without waiting for the next tick. With the scale off nothing is sent,
        // but the values are kept for when it comes back.
        enviaBalanca();
        return QStringLiteral("ok weight %1 %2").arg(QString::number(m_peso), modo);
    }
    if (comando == QLatin1String("scale")) {
        if (args.size() == 1 && args[0].toLower() == QLatin1String("off")) return ligaBalanca(false);
        if (args.size() == 1 && args[0].toLower() == QLatin1String("on")) return ligaBalanca(true);
        return QStringLiteral("error usage: scale on|off");
    }
    if (comando == QLatin1String("help"))
        return QStringLiteral("ok commands: label CODE | label KEY BAND [ORIGIN] | ph VALUE [TEMPERATURE] |"
                              " calibrate [ERROR [BUFFER BUFFER [BUFFER]]] [at TEMP] | raw TEXT | raw-ph TEXT |"
                              " raw-scale TEXT | weight KG [moving] | scale on|off |"
                              " printer ok|paper-out|head-open|pause|mute|reset-after | quit");
    if (comando == QLatin1String("quit") || comando == QLatin1String("exit")) {
        // Queued, so the caller has the reply in hand before anyone acts on fim().
        QMetaObject::invokeMethod(this, &Simulator::fim, Qt::QueuedConnection);
        return QStringLiteral("ok quit");
    }
    return QStringLiteral("error unknown command: ") + comando;
}

} // namespace sim
