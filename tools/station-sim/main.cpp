// station-sim: a workstation's barcode reader, pH meter and scale without hardware.
//
//   station-sim [options] STATION COMPANY
//
// With --printer-dir it is also a network label printer: each job received on its TCP
// port is kept as a file in that folder ("printer tcp://127.0.0.1:PORT" among the ports).
//
// Reads the station's device parameters from the database named by the libpq environment
// (PGHOST, PGPORT, PGDATABASE, PGUSER and PGPASSFILE or PGPASSWORD), makes a pseudo-terminal for
// each device and a TCP listener for the scale, prints one line per port ("barcode /dev/pts/5")
// and then "ready", and takes commands on standard input, one a line (see "help").
#include "devices/Rotinas.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "tools/station-sim/LabelPrinter.h"
#include <QRegularExpression>
#include "tools/station-sim/Simulator.h"
#include "tools/station-sim/SimulatorWindow.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <libpq-fe.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void escreve(FILE* f, const QString& linha)
{
    std::fprintf(f, "%s\n", linha.toLocal8Bit().constData());
    std::fflush(f);
}

// Framing of the demo station, used when the station has no parameter row.
TParametrizacaoPeriferico registroPadrao()
{
    TParametrizacaoPeriferico r;
    r.CaracterInicio = 2;
    r.CaracterFim = 13;
    r.CaracterEstab = QStringLiteral("S");
    r.CaracterOsc = QStringLiteral("Z");
    r.PosicoesInicioEstab = 2;
    r.PosicoesInicioPeso = 3;
    r.TamanhoString = 7;
    r.NumeroDecimais = 3;
    r.PosicaoInicioMedicaoPH = 1;
    r.TamanhoMedicaoPH = 4;
    r.NumeroDecimaisMedicaoPH = 2;
    return r;
}

bool displayPresente()
{
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (plataforma.startsWith("offscreen") || plataforma.startsWith("minimal")) return false;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty() || !plataforma.isEmpty();
}

// Points the station's parameter rows at the simulated ports.
int configuraEstacao(db::Connection& conexao, const QString& estacao, int empresa, const sim::Simulator& s)
{
    const QVariantMap p{{QStringLiteral("estacao"), estacao},
                        {QStringLiteral("empresa"), empresa},
                        {QStringLiteral("leitor"), s.caminho(QStringLiteral("barcode"))},
                        {QStringLiteral("ph"), s.caminho(QStringLiteral("ph"))},
                        {QStringLiteral("balanca"), s.caminho(QStringLiteral("scale"))},
                        {QStringLiteral("tcp"), s.portaTcp()}};
    conexao.startTransaction();
    try {
        db::Result r = conexao.exec(
            QStringLiteral("UPDATE vorta_pcp.parametro_balanca SET porta_leitor = :leitor, tipo_leitor = 'S',"
                           " porta_leitor_ph = :ph, tipo_leitor_ph = 'S', utiliza_leitor_ph = 1,"
                           " terminal_sem_porta_serial = 0, porta = :balanca"
                           " WHERE estacao = :estacao AND codigo_empresa = :empresa"),
            p);
        const int linhas = QByteArray(PQcmdTuples(r.get())).toInt();
        conexao.exec(QStringLiteral("UPDATE vorta_pcp.parametro_balanca_item i SET porta = :balanca"
                                    " FROM vorta_pcp.parametro_balanca g"
                                    " WHERE g.id_parametro_balanca = i.id_parametro_balanca AND g.estacao = :estacao"
                                    " AND g.codigo_empresa = :empresa AND coalesce(i.comunicacao, 'S') = 'S'"),
                     p);
        conexao.exec(QStringLiteral("UPDATE vorta_pcp.parametro_balanca_item i SET ip = '127.0.0.1', ip_porta = :tcp"
                                    " FROM vorta_pcp.parametro_balanca g"
                                    " WHERE g.id_parametro_balanca = i.id_parametro_balanca AND g.estacao = :estacao"
                                    " AND g.codigo_empresa = :empresa AND i.comunicacao = 'I'"),
                     p);
        conexao.commit();
        return linhas;
    } catch (...) {
        conexao.rollback();
        throw;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool janela = false;
    for (int i = 1; i < argc; ++i) janela = janela || QByteArray(argv[i]) == "--window";
    const bool comJanela = janela && displayPresente();
    std::unique_ptr<QCoreApplication> app = comJanela ? std::make_unique<QApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station-sim"));

    QCommandLineParser cmd;
    cmd.setApplicationDescription(QStringLiteral("Virtual barcode reader, pH meter and scale of a workstation."));
    cmd.addHelpOption();
    cmd.addPositionalArgument(QStringLiteral("station"), QStringLiteral("Station name, as in the terminal parameters."));
    cmd.addPositionalArgument(QStringLiteral("company"), QStringLiteral("Company code."));
    const QCommandLineOption portsFile(QStringLiteral("ports-file"), QStringLiteral("Also write the port lines to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption window(QStringLiteral("window"), QStringLiteral("Show a window with the commands when a display exists."));
    const QCommandLineOption configure(QStringLiteral("configure-station"),
                                       QStringLiteral("Write the simulated ports into the station's parameter rows."));
    const QCommandLineOption linkDir(QStringLiteral("link-dir"), QStringLiteral("Stable links to the ports in DIR (barcode, ph, scale)."), QStringLiteral("DIR"));
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"), QStringLiteral("TCP port of the scale (default: any free one)."), QStringLiteral("PORT"));
    const QCommandLineOption item(QStringLiteral("scale-item"), QStringLiteral("Scale item whose frame format to send (default: the station's default scale)."), QStringLiteral("ID"), QStringLiteral("0"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between scale frames."), QStringLiteral("MS"), QStringLiteral("200"));
    const QCommandLineOption printerDir(QStringLiteral("printer-dir"),
                                        QStringLiteral("Also be a network label printer keeping its jobs in DIR."), QStringLiteral("DIR"));
    const QCommandLineOption printerPort(QStringLiteral("printer-port"),
                                         QStringLiteral("TCP port of the label printer (default: any free one)."), QStringLiteral("PORT"));
    cmd.addOptions({portsFile, window, configure, linkDir, tcpPort, item, interval, printerDir, printerPort});
    cmd.process(*app);
    const QStringList pos = cmd.positionalArguments();
    bool empresaOk = false;
    const int empresa = pos.size() == 2 ? pos[1].toInt(&empresaOk) : 0;
    if (!empresaOk) {
        escreve(stderr, QStringLiteral("usage: station-sim [options] STATION COMPANY (see --help)"));
        return 2;
    }
    const QString estacao = pos[0];
    if (janela && !comJanela) escreve(stderr, QStringLiteral("warning no display: running without the window"));

    // Connection from the libpq environment; nothing is built in.
    db::Connection conexao;
    db::registerAlias(QStringLiteral("Data_Base"), &conexao);
    TParametrizacaoPeriferico registro;
    try {
        conexao.open();
        registro = CarregaParametrizacaoPeriferico(empresa, estacao, cmd.value(item).toInt());
    } catch (const std::exception& e) {
        escreve(stderr, QStringLiteral("warning database: %1").arg(QString::fromUtf8(e.what()).trimmed()));
    }
    if (!registro.Parametrizado) {
        escreve(stderr, QStringLiteral("warning station %1 of company %2 has no device parameters: demo framing used")
                            .arg(estacao).arg(empresa));
        registro = registroPadrao();
    }

    sim::Simulator::Opcoes opcoes;
    opcoes.pastaLinks = cmd.value(linkDir);
    opcoes.portaTcp = quint16(cmd.value(tcpPort).toUInt());
    opcoes.intervaloBalancaMs = qMax(20, cmd.value(interval).toInt());
    sim::Simulator simulador(registro, opcoes);
    if (!simulador.inicia()) {
        escreve(stderr, QStringLiteral("error %1").arg(simulador.erro()));
        return 1;
    }

    std::unique_ptr<sim::LabelPrinter> impressora;
    if (cmd.isSet(printerDir)) {
        impressora = std::make_unique<sim::LabelPrinter>(cmd.value(printerDir), quint16(cmd.value(printerPort).toUInt()));
        if (!impressora->inicia()) {
            escreve(stderr, QStringLiteral("error %1").arg(impressora->erro()));
            return 1;
        }
        QObject::connect(impressora.get(), &sim::LabelPrinter::recebeu, [](const QString& arquivo, qint64 bytes) {
            escreve(stdout, QStringLiteral("printed %1 (%2 bytes)").arg(arquivo).arg(bytes));
        });
    }
    const auto portas = [&] {
        QStringList l = simulador.portas();
        if (impressora) l << QStringLiteral("printer ") + impressora->destino();
        return l;
    };

    if (cmd.isSet(configure)) {
        try {
            const int linhas = configuraEstacao(conexao, estacao, empresa, simulador);
            if (linhas == 0) {
                escreve(stderr, QStringLiteral("error station %1 of company %2 not found").arg(estacao).arg(empresa));
                return 1;
            }
            escreve(stderr, QStringLiteral("configured station %1").arg(estacao));
        } catch (const std::exception& e) {
            escreve(stderr, QStringLiteral("error configuring the station: %1").arg(QString::fromUtf8(e.what()).trimmed()));
            return 1;
        }
    }
    conexao.close();

    const auto publica = [&] {
        if (!cmd.isSet(portsFile)) return;
        // Written whole and renamed, so a reader never sees half a file.
        QSaveFile f(cmd.value(portsFile));
        if (f.open(QIODevice::WriteOnly)) {
            f.write((portas().join('\n') + '\n').toLocal8Bit());
            f.commit();
        }
    };
    for (const QString& l : portas()) escreve(stdout, l);
    publica();
    escreve(stdout, QStringLiteral("ready"));
    QObject::connect(&simulador, &sim::Simulator::portaMudou, [&](const QString& l) {
        escreve(stdout, l);
        publica();
    });
    QObject::connect(&simulador, &sim::Simulator::fim, app.get(), &QCoreApplication::quit);

    std::unique_ptr<sim::SimulatorWindow> tela;
    if (comJanela) {
        tela = std::make_unique<sim::SimulatorWindow>(simulador);
        tela->show();
    }

    QByteArray pendente;
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            entrada.setEnabled(false);
            // End of input ends the run, unless a window is there to drive it.
            if (!tela) app->quit();
            return;
        }
        pendente.append(buf, int(n));
        qsizetype fim;
        while ((fim = pendente.indexOf('\n')) >= 0) {
            const QString linha = QString::fromLocal8Bit(pendente.left(fim)).remove('\r');
            pendente.remove(0, fim + 1);
            static const QRegularExpression daImpressora(QStringLiteral("^\\s*printer(\\s+(.*))?$"), QRegularExpression::CaseInsensitiveOption);
            const auto m = daImpressora.match(linha);
            const QString resposta = impressora && m.hasMatch() ? impressora->comando(m.captured(2)) : simulador.executa(linha);
            if (!resposta.isEmpty()) escreve(stdout, resposta);
            if (tela) tela->registra("> " + linha + "\n" + resposta);
        }
    });
    const int rc = app->exec();
    db::unregisterAlias(QStringLiteral("Data_Base"));
    return rc;
}
