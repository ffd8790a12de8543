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
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Adds the newline itself, so callers pass bare text. The flush matters when stdout is a pipe:
// without it a program waiting for a port line or for "ready" could wait on text still sitting in
// the stdio buffer.
void escreve(FILE* f, const QString& linha)
{
    std::fprintf(f, "%s\n", linha.toLocal8Bit().constData());
    std::fflush(f);
}

// Framing of the demo station, used when the station has no parameter row.
TParametrizacaoPeriferico registroPadrao()
{
    // Parametrizado is not set here; main tests that flag before it swaps this record in. The pH
    // field takes positions 1 to 4 and the temperature positions 6 to 10, so position 5 lies
    // between them.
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
    r.PosicaoInicioTemperaturaPH = 6;
    r.TamanhoTemperaturaPH = 5;
    r.NumeroDecimaisTemperaturaPH = 1;
    return r;
}

// Main asks this before it creates an application object, because a QApplication that cannot reach
// a display aborts the process. QT_QPA_PLATFORM outranks the display variables: "offscreen" gives
// false even with DISPLAY set, while "xcb" gives true even without it.
bool displayPresente()
{
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (plataforma.startsWith("offscreen") || plataforma.startsWith("minimal")) return false;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty() || !plataforma.isEmpty();
}

// The station's device settings as they were before the simulator pointed them at its ports,
// as JSON rows of its parameter and scale tables.
struct EstacaoAntes {
    // Rows changed in the parameter table alone, scale items not counted. Zero means that no row
    // matches the station and company.
    int linhas = 0;
    // Both strings hold a JSON array of whole rows, ids included, and the ids are what the restore
    // matches on. No rows gives "[]".
    QString parametros;
    QString itens;
};

// Reads row 0 without a check, so the query must return at least one row. The text is copied into
// the QString and outlives the result.
QString texto(const db::Result& r, int coluna)
{
    return QString::fromUtf8(PQgetvalue(r.get(), 0, coluna));
}

// Points the station's parameter rows at the simulated ports; what they held is kept to be
// given back when the simulator ends.
EstacaoAntes configuraEstacao(db::Connection& conexao, const QString& estacao, int empresa, const sim::Simulator& s)
{
    // The simulator must already be started, since its device paths and TCP port are read here.
    // The statements below share this one map, and each names just the values it needs.
    const QVariantMap p{{QStringLiteral("estacao"), estacao},
                        {QStringLiteral("empresa"), empresa},
                        {QStringLiteral("leitor"), s.caminho(QStringLiteral("barcode"))},
                        {QStringLiteral("ph"), s.caminho(QStringLiteral("ph"))},
                        {QStringLiteral("balanca"), s.caminho(QStringLiteral("scale"))},
                        {QStringLiteral("tcp"), s.portaTcp()}};
    // The snapshot and the three updates form one transaction, so the station is either switched
    // as a whole or left as it was.
    conexao.startTransaction();
    try {
        EstacaoAntes antes;
        // This must run before the updates, or the snapshot would hold the simulated ports. Two
        // scalar subqueries with no outer FROM give exactly one row, as texto needs. jsonb_agg
        // over no rows yields NULL, which coalesce turns into an empty array.
        const db::Result a = conexao.exec(
            QStringLiteral("SELECT (SELECT coalesce(jsonb_agg(to_jsonb(g)), '[]') FROM vorta_pcp.parametro_balanca g"
                           "         WHERE g.estacao = :estacao AND g.codigo_empresa = :empresa)::text,"
                           "       (SELECT coalesce(jsonb_agg(to_jsonb(i)), '[]') FROM vorta_pcp.parametro_balanca_item i"
                           "          JOIN vorta_pcp.parametro_balanca g ON g.id_parametro_balanca = i.id_parametro_balanca"
                           "         WHERE g.estacao = :estacao AND g.codigo_empresa = :empresa)::text"),
            p);
        antes.parametros = texto(a, 0);
        antes.itens = texto(a, 1);
        db::Result r = conexao.exec(
            QStringLiteral("UPDATE vorta_pcp.parametro_balanca SET porta_leitor = :leitor, tipo_leitor = 'S',"
                           " porta_leitor_ph = :ph, tipo_leitor_ph = 'S', utiliza_leitor_ph = 1,"
                           " terminal_sem_porta_serial = 0, porta = :balanca"
                           " WHERE estacao = :estacao AND codigo_empresa = :empresa"),
            p);
        // PQcmdTuples gives the affected row count as text. With 0 the item updates below match
        // nothing either, as they join through the same parameter rows, so the commit changes
        // nothing.
        antes.linhas = QByteArray(PQcmdTuples(r.get())).toInt();
        // An item whose comunicacao is NULL counts as 'S' and gets the pseudo-terminal path. The
        // next statement takes the 'I' items, so no item is changed by both, and one with another
        // value keeps its settings.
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
        return antes;
    } catch (...) {
        // Rethrown so that main can report it. As no snapshot is returned, main's configurada
        // stays empty and no restore is tried at the end.
        conexao.rollback();
        throw;
    }
}

// Gives the station's rows back the device settings they had.
void restauraEstacao(db::Connection& conexao, const EstacaoAntes& antes)
{
    const QVariantMap p{{QStringLiteral("parametros"), antes.parametros}, {QStringLiteral("itens"), antes.itens}};
    conexao.startTransaction();
    try {
        // jsonb_populate_recordset turns the saved array back into typed rows; the NULL cast only
        // supplies the row type. Just the columns that configuraEstacao overwrites are written, so
        // edits made to other columns during the run survive. A row deleted meanwhile is skipped,
        // and a saved null comes back as NULL.
        conexao.exec(QStringLiteral("UPDATE vorta_pcp.parametro_balanca g SET porta_leitor = o.porta_leitor,"
                                    " tipo_leitor = o.tipo_leitor, porta_leitor_ph = o.porta_leitor_ph,"
                                    " tipo_leitor_ph = o.tipo_leitor_ph, utiliza_leitor_ph = o.utiliza_leitor_ph,"
                                    " terminal_sem_porta_serial = o.terminal_sem_porta_serial, porta = o.porta"
                                    " FROM jsonb_populate_recordset(CAST(NULL AS vorta_pcp.parametro_balanca),"
                                    "                               CAST(:parametros AS jsonb)) o"
                                    " WHERE g.id_parametro_balanca = o.id_parametro_balanca"),
                     p);
        // An item had either porta or the address pair changed. All three columns are written
        // back, which covers both cases without looking at comunicacao again.
        conexao.exec(QStringLiteral("UPDATE vorta_pcp.parametro_balanca_item i SET porta = o.porta, ip = o.ip,"
                                    " ip_porta = o.ip_porta"
                                    " FROM jsonb_populate_recordset(CAST(NULL AS vorta_pcp.parametro_balanca_item),"
                                    "                               CAST(:itens AS jsonb)) o"
                                    " WHERE i.id_parametro_balanca_item = o.id_parametro_balanca_item"),
                     p);
        conexao.commit();
    } catch (...) {
        conexao.rollback();
        throw;
    }
}

// Termination signals end the run like the quit command, through a pipe the event loop reads.
int sinalPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed; write is one of them, while Qt calls are
// not. The byte's value is irrelevant: its arrival wakes the notifier in main, which quits the
// loop from ordinary code.
void aoSinal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(sinalPipe[1], &c, 1);
}

} // namespace

// Returns 2 for bad arguments, 1 when the ports, the printer or the station setup fail, and
// otherwise the event loop's code. The simulator starts before the station is configured because
// the rows need its real ports, and the restore waits until the loop has ended.
int main(int argc, char** argv)
{
    bool janela = false;
    // Searched by hand because the kind of application must be chosen before the parser, which
    // needs an application, can run. The option is still declared below so that the parser accepts
    // it and lists it in the help.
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
    // Ends the process itself for --help or an unknown option, so nothing that needs undoing may
    // come before it.
    cmd.process(*app);
    const QStringList pos = cmd.positionalArguments();
    // Stays false unless there are exactly two arguments and the second is an integer, so one test
    // covers both mistakes: "A 1" passes, while "A" and "A x" get the usage line.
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
    // A database failure is only a warning here: registro keeps its default-constructed state and
    // the Parametrizado test below decides about the demo framing. The simulator can thus run
    // without a database, unless the station is to be configured.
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
    // An option not given yields an empty string, which converts to 0, the value that stands for
    // any free port.
    opcoes.portaTcp = quint16(cmd.value(tcpPort).toUInt());
    // Kept at 20 ms or more: "5" becomes 20, and so does text that is not a number, since it
    // converts to 0. The default of 200 passes unchanged.
    opcoes.intervaloBalancaMs = qMax(20, cmd.value(interval).toInt());
    sim::Simulator simulador(registro, opcoes);
    if (!simulador.inicia()) {
        escreve(stderr, QStringLiteral("error %1").arg(simulador.erro()));
        return 1;
    }

    // Stays null without --printer-dir; the port list and the command dispatch below test for
    // that.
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
    // Builds the list anew on each call, so the ports file shows the ports as they are at that
    // moment.
    const auto portas = [&] {
        QStringList l = simulador.portas();
        if (impressora) l << QStringLiteral("printer ") + impressora->destino();
        return l;
    };

    // Filled only after the station's rows were committed with the simulated ports, so a value
    // here means there is something to give back at the end.
    std::optional<EstacaoAntes> configurada;
    if (cmd.isSet(configure)) {
        try {
            configurada = configuraEstacao(conexao, estacao, empresa, simulador);
            if (configurada->linhas == 0) {
                escreve(stderr, QStringLiteral("error station %1 of company %2 not found").arg(estacao).arg(empresa));
                return 1;
            }
            // Status and errors go to stderr, leaving stdout to port lines, "ready", print notices
            // and command replies for a program that reads them.
            escreve(stderr, QStringLiteral("configured station %1").arg(estacao));
        } catch (const std::exception& e) {
            escreve(stderr, QStringLiteral("error configuring the station: %1").arg(QString::fromUtf8(e.what()).trimmed()));
            return 1;
        }
    }
    // The connection is not held during the run; the restore opens it again.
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
    // The order is a promise to whoever started the program: once "ready" appears, the port lines
    // are out and the ports file has been attempted.
    for (const QString& l : portas()) escreve(stdout, l);
    publica();
    escreve(stdout, QStringLiteral("ready"));
    // Connected after the first list, so a changed port is announced after "ready". The signal
    // brings just the changed line, while the file is rewritten in full.
    QObject::connect(&simulador, &sim::Simulator::portaMudou, [&](const QString& l) {
        escreve(stdout, l);
        publica();
    });
    QObject::connect(&simulador, &sim::Simulator::fim, app.get(), &QCoreApplication::quit);

    // Declared after the application and the simulator, so it is destroyed before both; the window
    // keeps a reference to the simulator.
    std::unique_ptr<sim::SimulatorWindow> tela;
    if (comJanela) {
        tela = std::make_unique<sim::SimulatorWindow>(simulador);
        tela->show();
    }

    // Keeps an unfinished line between reads. If "he" arrives and then "lp\nquit\n", the first
    // read runs nothing and the second runs "help" and then "quit".
    QByteArray pendente;
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would keep
            // firing and spin the event loop.
            entrada.setEnabled(false);
            // End of input ends the run, unless a window is there to drive it.
            if (!tela) app->quit();
            return;
        }
        pendente.append(buf, int(n));
        qsizetype fim;
        while ((fim = pendente.indexOf('\n')) >= 0) {
            // Decoded only once the line is complete, so a multibyte character split between two
            // reads stays intact. Removing the carriage return lets CRLF input work too.
            const QString linha = QString::fromLocal8Bit(pendente.left(fim)).remove('\r');
            pendente.remove(0, fim + 1);
            static const QRegularExpression daImpressora(QStringLiteral("^\\s*printer(\\s+(.*))?$"), QRegularExpression::CaseInsensitiveOption);
            const auto m = daImpressora.match(linha);
            // "printer abc" hands "abc" to the printer and a bare "PRINTER" hands it an empty
            // command. "printers" does not match and goes to the simulator, as does every line
            // when there is no printer.
            const QString resposta = impressora && m.hasMatch() ? impressora->comando(m.captured(2)) : simulador.executa(linha);
            if (!resposta.isEmpty()) escreve(stdout, resposta);
            if (tela) tela->registra("> " + linha + "\n" + resposta);
        }
    });
    QSocketNotifier* sinais = nullptr;
    // The handler writes to this pipe, so it is installed only once the pipe exists. If pipe
    // fails, the signals keep their previous action and may end the process without reaching the
    // restore below.
    if (::pipe(sinalPipe) == 0) {
        sinais = new QSocketNotifier(sinalPipe[0], QSocketNotifier::Read, app.get());
        QObject::connect(sinais, &QSocketNotifier::activated, app.get(), &QCoreApplication::quit);
        struct sigaction sa {};
        sa.sa_handler = aoSinal;
        for (const int sinal : {SIGINT, SIGTERM, SIGHUP}) sigaction(sinal, &sa, nullptr);
    }
    const int rc = app->exec();
    // Reached however the loop was ended: by the quit command, end of input, a caught signal or
    // closing the last window. A failed restore is reported with advice to set the devices again,
    // and the exit code stays that of the loop.
    if (configurada) {
        try {
            conexao.open();
            restauraEstacao(conexao, *configurada);
            conexao.close();
            escreve(stderr, QStringLiteral("restored station %1").arg(estacao));
        } catch (const std::exception& e) {
            escreve(stderr, QStringLiteral("error restoring station %1's devices (set them again): %2")
                                .arg(estacao, QString::fromUtf8(e.what()).trimmed()));
        }
    }
    // The alias holds the address of the local connection, so it is removed before that object is
    // destroyed on return.
    db::unregisterAlias(QStringLiteral("Data_Base"));
    return rc;
}
