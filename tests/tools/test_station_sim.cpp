/*
 * Runs the station simulator as a child process against a temporary database and checks what comes
 * out of its ports with the module's own parsers. The fixture stores one station whose frame
 * format is repeated in the parser settings, so the two must be changed together. Each test starts
 * the process, reads its port lines up to "ready", opens the ports it needs and then sends
 * commands, each answered on standard output. Replies, port lines and print notices share that one
 * stream, so a line left unread would be taken for the answer to the next command.
 */
#include "devices/Rotinas.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/io/ClientSocket.h"
#include "platform/io/ComPort.h"
#include "platform/io/PrinterPort.h"
#include "tests/support/TestDatabase.h"
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The simulator started as a person or a script starts it.
class SimProcess {
public:
    // Starting is asynchronous and not checked here: a simulator that fails to start shows up as
    // an empty map from ports(), which is why tests assert on its keys and print errors().
    SimProcess(const QString& database, QStringList args)
    {
        // The rest of the environment is inherited, so the other PostgreSQL connection settings
        // still apply and only the database name is redirected to the test's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGDATABASE", database);
        m_proc.setProcessEnvironment(env);
        m_proc.start(STATION_SIM_PATH, args);
    }
    // Asks the simulator to quit first, so that it can run its own shutdown, and kills it only
    // after 3 s. The second wait collects a killed process before QProcess is destroyed.
    ~SimProcess()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.write("quit\n");
            if (!m_proc.waitForFinished(3000)) m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // The next line on standard output (empty after 5 s without one).
    QString line()
    {
        // Data may arrive in pieces, so it waits again until a whole line is there; the 5 s limit
        // applies to each wait, not to the whole line.
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(5000)) return {};
        return QString::fromLocal8Bit(m_proc.readLine()).trimmed();
    }
    // Port lines up to "ready", by device.
    QMap<QString, QString> ports()
    {
        QMap<QString, QString> out;
        for (QString l = line(); !l.isEmpty() && l != "ready"; l = line()) out[l.section(' ', 0, 0)] = l.section(' ', 1);
        return out;
    }
    // Returns just the first line that follows. A command that prints more needs line() for the
    // others, as "scale on" does.
    QString command(const QString& c)
    {
        m_proc.write((c + "\n").toLocal8Bit());
        m_proc.waitForBytesWritten(1000);
        return line();
    }
    // Reading drains the buffer, so a second call returns just what was written since; keep the
    // text in a variable to check it twice.
    QString errors() { return QString::fromLocal8Bit(m_proc.readAllStandardError()); }
    QProcess& process() { return m_proc; }

private:
    QProcess m_proc;
};

class StationSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows must be in place before a test starts its simulator. The company and station
        // here are the "1" and "SIM-1" of the command line.
        tdb.exec("insert into vorta_fis.empresa (codigo_empresa, razao_social) values (1, 'Frigorífico Vale Verde')");
        tdb.exec("insert into vorta_pcp.balanca (id_balanca, nome_modelo_balanca) values (1, 'TOLEDO SERIAL'), (2, 'TOLEDO TCP')");
        // Scale frames start with character 2 and end with character 13, with the stability mark
        // at position 2 and seven weight digits from position 3, three of them decimals. A pH
        // reading starts with '@' and has five characters from position 4. Devices begin as type
        // 'N' with the pH reader off, so --configure-station has something to change.
        tdb.exec("insert into vorta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta_leitor,"
                 " tipo_leitor, porta_leitor_ph, tipo_leitor_ph, utiliza_leitor_ph, string_inicio_leitor_ph,"
                 " tamanho_medicao_ph, posicao_inicio_medicao_ph, numero_decimais_medicao_ph, inicio_string, fim_string,"
                 " caracter_estab, caracter_zerada, posicoes_estab, posicoes_peso, tamanho_string, numero_decimais,"
                 " utiliza_estabilizacao_balanca, terminal_sem_porta_serial)"
                 " values (1, 1, 'SIM-1', 'COM1', 'N', 'COM2', 'N', 0, '@', 5, 4, 2, 2, 13, 'S', 'Z', 2, 3, 7, 3, 1, 1)");
        // Item 1 is the serial scale and item 2 the network one; their port and address are not
        // the simulator's, so a rewritten row can be told from an untouched one.
        tdb.exec("insert into vorta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
                 " padrao, porta, comunicacao) values (1, 1, 1, 1, 'COM3', 'S')");
        tdb.exec("insert into vorta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
                 " padrao, comunicacao, ip, ip_porta) values (2, 1, 2, 0, 'I', '10.1.1.1', 9100)");
    }

    // The station's pH format as the screen reads it.
    static TParametrizacaoPeriferico formatoPH()
    {
        // Must match the pH columns inserted in SetUp. Temperature fields are left alone here; the
        // temperature test sets them itself.
        TParametrizacaoPeriferico r;
        r.PosicaoInicioMedicaoPH = 4;
        r.TamanhoMedicaoPH = 5;
        r.NumeroDecimaisMedicaoPH = 2;
        return r;
    }

    // The scale interpreter configured as the station's scale.
    static void configura(TBalanca& b)
    {
        // Must match the scale columns of SetUp. Positions count from 1 and include the start
        // character: in "\x02S0120500\r" the mark is 'S' at 2 and the weight "0120500" at 3 to 9,
        // read as 120.500.
        b.setPosicaoCaracterEstabilizacao(2);
        b.setCaracterPesoEstavel("S");
        b.setPosicaoInicioPeso(3);
        b.setTamanhoPeso(7);
        b.setCasasDecimaisPeso(3);
        b.setUtilizaEstabilizacaoBalanca(1);
    }

    // The simulator is a local of each test, so it ends before these members are destroyed and
    // still finds its database and folder while shutting down.
    testsupport::TestDatabase tdb;
    QTemporaryDir dir;
};

// One serial device as the module reads it: the port feeds the framer, which cuts the bytes at the
// start and stop texts and adds each packet to the list. Building it does not open the port; the
// test does.
struct Canal {
    explicit Canal(const QString& path, const QString& start, const QString& stop, bool include = false)
    {
        port.setPortName(path);
        framer.setComPort(&port);
        framer.setStartString(start);
        framer.setStopString(stop);
        framer.setIncludeDelimiters(include);
        // The lambda keeps a pointer to this object, so a Canal has to stay where it was built.
        QObject::connect(&framer, &io::ComDataPacket::packet, [this](const QString& p) { packets << p; });
    }
    // Runs the event loop while waiting, so packets can be delivered. The count is a total since
    // the last clear, not the number of new packets.
    bool waitFor(int n, int msecs = 3000) { return QTest::qWaitFor([&] { return packets.size() >= n; }, msecs); }
    io::ComPort port;
    io::ComDataPacket framer;
    QStringList packets;
};

TEST_F(StationSim, LabelsAndPhReadingsArriveInTheStationsFormat)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--ports-file", dir.filePath("ports")});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("barcode") && ports.contains("ph") && ports.contains("scale")) << sim.errors().toStdString();
    EXPECT_TRUE(ports["barcode"].startsWith("/dev/pts/"));

    // The file must repeat the printed lines and be complete once "ready" has been read, so that a
    // script can use it instead of the output.
    QFile f(dir.filePath("ports"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(file.contains("barcode " + ports["barcode"] + "\n"));
    EXPECT_TRUE(file.contains("scale-tcp 127.0.0.1:" + ports["scale-tcp"].section(':', 1) + "\n"));

    // The pH detail screen opens both with CR LF as the stop text.
    Canal leitor(ports["barcode"], "", "\r\n"), ph(ports["ph"], "@", "\r\n");
    ASSERT_TRUE(PortaDisponivel(ports["barcode"]));
    ASSERT_TRUE(leitor.port.open());
    ASSERT_TRUE(ph.port.open());

    // A label is 'R', the key padded to 13 digits and two more digits: 123456 with 1 gives R,
    // 0000000123456, 1, 1. The last digit is 1 when not given, and a full label passes unchanged.
    EXPECT_EQ(sim.command("label 123456 1"), "ok label R000000012345611");
    EXPECT_EQ(sim.command("label R000000012345612"), "ok label R000000012345612");
    EXPECT_EQ(sim.command("label 123456 2 3"), "ok label R000000012345623");
    ASSERT_TRUE(leitor.waitFor(3));
    EXPECT_EQ(leitor.packets, QStringList({"R000000012345611", "R000000012345612", "R000000012345623"}));

    EXPECT_TRUE(sim.command("ph 5.62").startsWith("ok ph "));
    // A decimal comma is accepted as well as a point.
    EXPECT_TRUE(sim.command("ph 6,4").startsWith("ok ph "));
    ASSERT_TRUE(ph.waitFor(2));
    EXPECT_DOUBLE_EQ(ExtraiMedicaoPH(formatoPH(), ph.packets[0].trimmed()), 5.62);
    EXPECT_DOUBLE_EQ(ExtraiMedicaoPH(formatoPH(), ph.packets[1].trimmed()), 6.40);

    // Escapes are turned into bytes before sending: \x35 is the character 5, which completes the
    // label, and \r\n is the stop text without which the framer would not release a packet. The
    // reply shows the line ending escaped again.
    EXPECT_EQ(sim.command("raw R00000001234\\x35612\\r\\n"), "ok raw R000000012345612\\r\\n");
    EXPECT_EQ(sim.command("raw-ph @pH=0x.7y\\r\\n").left(9), "ok raw-ph");
    ASSERT_TRUE(leitor.waitFor(4));
    EXPECT_EQ(leitor.packets[3], "R000000012345612");
    ASSERT_TRUE(ph.waitFor(3));
    // With '@' removed, position 4 of "pH=0x.7y" starts "0x.7y", which is no number, so the strict
    // reader must return no value rather than zero.
    EXPECT_FALSE(LeMedicaoPH(formatoPH(), ph.packets[2].trimmed()).has_value());
}

TEST_F(StationSim, PhCommandSendsTheTemperatureWhereTheStationReadsIt)
{
    // The pH takes positions 4 to 8 and the temperature 10 to 14, so the two fields do not
    // overlap. It is stored before the simulator starts, and the reader's format below repeats the
    // same numbers.
    tdb.exec("update vorta_pcp.parametro_balanca set posicao_inicio_temperatura_ph = 10, tamanho_temperatura_ph = 5,"
             " numero_decimais_temperatura_ph = 1 where estacao = 'SIM-1'");
    SimProcess sim(tdb.name(), {"SIM-1", "1"});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("ph")) << sim.errors().toStdString();
    Canal ph(ports["ph"], "@", "\r\n");
    ASSERT_TRUE(ph.port.open());
    TParametrizacaoPeriferico formato = formatoPH();
    formato.PosicaoInicioTemperaturaPH = 10;
    formato.TamanhoTemperaturaPH = 5;
    formato.NumeroDecimaisTemperaturaPH = 1;

    EXPECT_TRUE(sim.command("ph 5.62 3.8").startsWith("ok ph "));
    EXPECT_TRUE(sim.command("ph 5,80 -1,5").startsWith("ok ph "));
    // Without a temperature the reading is still sent, and the reader must find none there instead
    // of a zero.
    EXPECT_TRUE(sim.command("ph 5.70").startsWith("ok ph "));
    ASSERT_TRUE(ph.waitFor(3));
    const struct { double ph; std::optional<double> temperatura; } esperados[] = {{5.62, 3.8}, {5.80, -1.5}, {5.70, std::nullopt}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ph.packets[i].toStdString());
        EXPECT_EQ(LeMedicaoPH(formato, ph.packets[i].trimmed()), std::optional<double>(esperados[i].ph));
        EXPECT_EQ(LeTemperaturaMedidor(formato, ph.packets[i].trimmed()), esperados[i].temperatura);
    }
    // A temperature that is not a number refuses the whole command.
    EXPECT_TRUE(sim.command("ph 5.62 warm").startsWith("error usage: ph VALUE [TEMPERATURE]"));
}

TEST_F(StationSim, CalibrateReadsEachBufferWithTheChosenError)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1"});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("ph")) << sim.errors().toStdString();
    Canal ph(ports["ph"], "@", "\r\n");
    ASSERT_TRUE(ph.port.open());

    // With no buffers listed, two are read, 4.01 and 7.00, each plus the error: 4.03 and 7.02.
    EXPECT_TRUE(sim.command("calibrate 0.02").startsWith("ok calibrate "));
    ASSERT_TRUE(ph.waitFor(2));
    EXPECT_TRUE(sim.command("calibrate -0.01 4.01 7.00 10.01").startsWith("ok calibrate "));
    // Two readings from the first command plus three from this one. With an error of -0.01 the
    // listed buffers come out as 4.00, 6.99 and 10.00.
    ASSERT_TRUE(ph.waitFor(5, 5000));
    QList<double> lidos;
    for (const QString& p : ph.packets) lidos << ExtraiMedicaoPH(formatoPH(), p.trimmed());
    EXPECT_EQ(lidos, (QList<double>{4.03, 7.02, 4.00, 6.99, 10.00}));

    // In a chilled room the buffers are their values at that temperature, which a correct meter reads.
    EXPECT_TRUE(sim.command("calibrate 0 4.01 7.00 10.01 at 5").startsWith("ok calibrate "));
    ASSERT_TRUE(ph.waitFor(8, 5000));
    EXPECT_TRUE(sim.command("calibrate 0.02 at 0").startsWith("ok calibrate "));
    ASSERT_TRUE(ph.waitFor(10, 5000));
    lidos.clear();
    for (const QString& p : ph.packets.mid(5)) lidos << ExtraiMedicaoPH(formatoPH(), p.trimmed());
    // At 5 degrees and no error the readings are the buffers' own values there. At 0 degrees the
    // 0.02 error is added after the temperature, so 4.03 and 7.15 stand for buffers of 4.01 and
    // 7.13.
    EXPECT_EQ(lidos, (QList<double>{4.00, 7.10, 10.25, 4.03, 7.15}));

    // Refused forms: an error that is not a number, a single buffer, four buffers, a buffer that
    // is not a number, and "at" without a temperature or not in last place.
    for (const char* ruim : {"calibrate x", "calibrate 0.01 4.01", "calibrate 0.01 4.01 7 10.01 12", "calibrate 0.01 4.01 abc",
                             "calibrate 0.01 at", "calibrate at x", "calibrate 0.01 at 5 4.01"})
        EXPECT_TRUE(sim.command(ruim).startsWith("error usage: calibrate")) << ruim;
    // The form is right here but 45 degrees has no table, so the answer is a different error from
    // the usage text.
    EXPECT_TRUE(sim.command("calibrate 0 at 45").startsWith("error calibrate: no buffer table")) << "outside the tables";
}

TEST_F(StationSim, BadCommandsAnswerErrorsAndQuitEnds)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1"});
    // The map is not needed, but the port lines must be read, or the first command would get one
    // of them as its reply.
    sim.ports();
    EXPECT_TRUE(sim.command("label 12 x").startsWith("error "));
    EXPECT_TRUE(sim.command("label 99999999999999 1").startsWith("error "));   // key beyond 13 digits
    EXPECT_TRUE(sim.command("ph abc").startsWith("error "));
    EXPECT_TRUE(sim.command("weight -3").startsWith("error "));
    EXPECT_TRUE(sim.command("weight 10 wobbly").startsWith("error "));
    EXPECT_TRUE(sim.command("scale sideways").startsWith("error "));
    // Also shows that the errors above did not end the simulator: it still answers in step.
    EXPECT_EQ(sim.command("dance"), "error unknown command: dance");
    EXPECT_EQ(sim.command("quit"), "ok quit");
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    // The exit code means something only after a normal exit, so that is checked too.
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
}

TEST_F(StationSim, ScaleSendsFramesSeveralTimesASecondOnSerialAndTcp)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1"});
    const auto ports = sim.ports();
    // The delimiters are kept in the packet because the scale positions count the start character;
    // without it each field would be read one place off.
    Canal balanca(ports["scale"], QString(QChar(2)), QString(QChar(13)), true);
    ASSERT_TRUE(balanca.port.open());
    io::ClientSocket tcp;
    tcp.setHost("127.0.0.1");
    tcp.setPort(quint16(ports["scale-tcp"].section(':', 1).toUInt()));
    QStringList leiturasTcp;
    QObject::connect(&tcp, &io::ClientSocket::read, [&](const QString& t) { leiturasTcp << t; });
    ASSERT_TRUE(tcp.open());

    EXPECT_EQ(sim.command("weight 120.5"), "ok weight 120.5 stable");
    // Drops the frames delivered so far, so the count below belongs to the next 1.1 s. The range
    // from 3 to 8 is wide to tolerate a slow machine.
    balanca.packets.clear();
    QTest::qWait(1100);
    EXPECT_GE(balanca.packets.size(), 3);
    EXPECT_LE(balanca.packets.size(), 8);
    ASSERT_FALSE(balanca.packets.isEmpty());
    // 120.5 with three implied decimals is 120500, padded to seven digits. The escape \x02 ends at
    // 'S' only because 'S' is not a hexadecimal digit; a mark from A to F would be swallowed by
    // it.
    EXPECT_EQ(balanca.packets.last(), QString("\x02S0120500\r"));
    TBalanca serial;
    configura(serial);
    serial.processarString(balanca.packets.last());
    EXPECT_DOUBLE_EQ(serial.Peso(), 120.5);
    EXPECT_TRUE(serial.PesoEstavel());
    ASSERT_FALSE(leiturasTcp.isEmpty());
    // The socket hands over raw pieces of the stream, which may hold several frames, so just the
    // end is compared.
    EXPECT_TRUE(leiturasTcp.last().endsWith(QString("\x02S0120500\r")));

    EXPECT_EQ(sim.command("weight 87.2 moving"), "ok weight 87.2 moving");
    balanca.packets.clear();
    ASSERT_TRUE(balanca.waitFor(3));
    TBalanca movendo;
    configura(movendo);
    for (const QString& q : balanca.packets) {
        movendo.processarString(q);
        // A moving frame must still be a readable one, with the weight near 87.2; only the
        // stability mark differs.
        EXPECT_TRUE(movendo.StringProcessada()) << q.toStdString();
        EXPECT_FALSE(movendo.PesoEstavel()) << q.toStdString();
        EXPECT_NEAR(movendo.Peso(), 87.2, 0.51);
    }
    EXPECT_NE(balanca.packets[0], balanca.packets[1]);   // a moving load keeps changing

    EXPECT_EQ(sim.command("weight 0"), "ok weight 0 stable");
    balanca.packets.clear();
    ASSERT_TRUE(balanca.waitFor(1));
    // An empty scale sends the stable mark 'S', not the 'Z' that the station's row also defines.
    EXPECT_EQ(balanca.packets.last(), QString("\x02S0000000\r"));
}

TEST_F(StationSim, ScaleOffUnplugsAndOnComesBackOnTheSameLink)
{
    const QString links = dir.filePath("links");
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--link-dir", links, "--interval", "50"});
    const auto ports = sim.ports();
    // With --link-dir the printed path is the link, a name that stays the same when the device
    // behind it is replaced.
    ASSERT_EQ(ports["scale"], links + "/scale");
    EXPECT_TRUE(QFileInfo(ports["scale"]).isSymLink());
    Canal balanca(ports["scale"], QString(QChar(2)), QString(QChar(13)), true);
    QSignalSpy fechou(&balanca.port, &io::ComPort::afterClose);
    ASSERT_TRUE(balanca.port.open());
    io::ClientSocket tcp;
    tcp.setHost("127.0.0.1");
    tcp.setPort(quint16(ports["scale-tcp"].section(':', 1).toUInt()));
    ASSERT_TRUE(tcp.open());
    // A successful open() does not mean the connection is up yet, so the test waits for it before
    // unplugging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tcp.active(); }, 3000));
    ASSERT_TRUE(balanca.waitFor(1));

    EXPECT_EQ(sim.command("scale off"), "ok scale off");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balanca.port.connected(); }, 3000));
    // The unplugged port must report its closing once, not once for each failed read.
    EXPECT_EQ(fechou.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tcp.opening(); }, 3000));

    // The ports made again come first, the command's reply last.
    EXPECT_EQ(sim.command("scale on"), "scale " + links + "/scale");
    // The TCP port number must be the one announced at the start, because clients keep using it.
    EXPECT_EQ(sim.line(), "scale-tcp 127.0.0.1:" + ports["scale-tcp"].section(':', 1));
    EXPECT_EQ(sim.line(), "ok scale on");
    balanca.packets.clear();
    // The port name is not set again: the same path must now lead to the new device.
    ASSERT_TRUE(balanca.port.open()) << balanca.port.errorString().toStdString();
    ASSERT_TRUE(balanca.waitFor(1));
    ASSERT_TRUE(tcp.open());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tcp.active(); }, 3000));
}

TEST_F(StationSim, ConfigureStationPointsTheStationsRowsAtThePorts)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--configure-station"});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("barcode")) << sim.errors().toStdString();
    // Reader types go from 'N' to 'S', the pH reader is switched on (0 to 1) and "no serial port"
    // is switched off (1 to 0). Joining with || gives null if any column is null, so a missing
    // value fails as well.
    EXPECT_EQ(tdb.scalar("select porta_leitor || '|' || tipo_leitor || '|' || porta_leitor_ph || '|' || tipo_leitor_ph"
                         " || '|' || utiliza_leitor_ph || '|' || terminal_sem_porta_serial"
                         " from vorta_pcp.parametro_balanca where estacao = 'SIM-1'"),
              ports["barcode"] + "|S|" + ports["ph"] + "|S|1|0");
    EXPECT_EQ(tdb.scalar("select porta from vorta_pcp.parametro_balanca_item where id_parametro_balanca_item = 1"),
              ports["scale"]);
    EXPECT_EQ(tdb.scalar("select ip || ':' || ip_porta from vorta_pcp.parametro_balanca_item where id_parametro_balanca_item = 2"),
              ports["scale-tcp"]);
}

// A station row configured for the simulator is the plant's: it gets its own device paths back
// when the simulator ends, by its quit command, the end of its input or a termination signal.
TEST_F(StationSim, ConfiguredStationGetsItsDevicesBackOnExit)
{
    // One text for the station's row and all its scale items, in a fixed order so that two
    // snapshots can be compared. Without coalesce a single null would make the whole text null and
    // hide the differences.
    const QString linha = "select (select porta_leitor || '|' || tipo_leitor || '|' || coalesce(porta_leitor_ph, '-') || '|'"
                          " || utiliza_leitor_ph || '|' || terminal_sem_porta_serial || '|' || coalesce(porta, '-')"
                          " from vorta_pcp.parametro_balanca where estacao = 'SIM-1')"
                          " || (select string_agg(coalesce(porta, '-') || '|' || coalesce(ip, '-') || '|'"
                          " || coalesce(ip_porta::text, '-'), ';' order by id_parametro_balanca_item)"
                          " from vorta_pcp.parametro_balanca_item)";
    tdb.exec("update vorta_pcp.parametro_balanca set porta_leitor = '/dev/ttyUSB0', porta_leitor_ph = '/dev/ttyUSB1'"
             " where estacao = 'SIM-1'");
    const QString antes = tdb.scalar(linha);
    // The three rounds share one database, so each also depends on the previous one having
    // restored the rows.
    for (const QString fim : {"quit", "end of input", "SIGTERM"}) {
        SimProcess sim(tdb.name(), {"SIM-1", "1", "--configure-station"});
        const auto ports = sim.ports();
        ASSERT_TRUE(ports.contains("barcode")) << sim.errors().toStdString();
        // Proves that the rows did change; otherwise the final comparison would pass even if
        // nothing was ever configured.
        ASSERT_NE(tdb.scalar(linha), antes) << fim.toStdString();
        if (fim == "quit")
            sim.command("quit");
        else if (fim == "end of input")
            sim.process().closeWriteChannel();
        else
            sim.process().terminate();
        // The rows are compared only after the process has ended, since restoring them is part of
        // its shutdown.
        ASSERT_TRUE(sim.process().waitForFinished(10000)) << fim.toStdString();
        EXPECT_EQ(tdb.scalar(linha).toStdString(), antes.toStdString()) << fim.toStdString() << ": " << sim.errors().toStdString();
    }
}

TEST_F(StationSim, UnknownStationCannotBeConfigured)
{
    SimProcess sim(tdb.name(), {"NAO-EXISTE", "1", "--configure-station"});
    ASSERT_TRUE(sim.process().waitForFinished(10000));
    EXPECT_EQ(sim.process().exitCode(), 1);
    // Kept in a variable because both checks need the text and errors() gives it out once.
    const QString err = sim.errors();
    EXPECT_TRUE(err.contains("no device parameters")) << err.toStdString();
    EXPECT_TRUE(err.contains("error station NAO-EXISTE of company 1 not found")) << err.toStdString();
}

TEST_F(StationSim, StationWithoutParametersUsesTheDemoFraming)
{
    // Without --configure-station an unknown station is a warning, not a failure: the simulator
    // runs with a built-in format, whose pH is four characters from position 1, room for "5.80".
    SimProcess sim(tdb.name(), {"OUTRA", "1"});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("ph"));
    Canal ph(ports["ph"], "", "\r\n");
    ASSERT_TRUE(ph.port.open());
    sim.command("ph 5.8");
    ASSERT_TRUE(ph.waitFor(1));
    TParametrizacaoPeriferico demo;
    demo.PosicaoInicioMedicaoPH = 1;
    demo.TamanhoMedicaoPH = 4;
    demo.NumeroDecimaisMedicaoPH = 2;
    EXPECT_DOUBLE_EQ(ExtraiMedicaoPH(demo, ph.packets[0].trimmed()), 5.8);
    EXPECT_TRUE(sim.errors().contains("warning station OUTRA of company 1 has no device parameters"));
}

} // namespace

TEST_F(StationSim, LabelPrinterKeepsEachJobWholeAsANumberedFile)
{
    const QString pasta = dir.filePath("etiquetas");
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--printer-dir", pasta});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("printer")) << sim.errors().toStdString();
    ASSERT_TRUE(ports["printer"].startsWith("tcp://127.0.0.1:"));

    // Two jobs as the module sends them; the second arrives in pieces.
    const QByteArray primeira = "^XA^FO20,20^FDMEIA A^FS^XZ";
    QByteArray segunda;
    // The fields add up to 34890 bytes: 14 fixed characters in each of the 2000 plus 6890 digits.
    // All of it must end up in one file, not one file per piece received.
    for (int i = 0; i < 2000; ++i) segunda += "^FO20,20^FD" + QByteArray::number(i) + "^FS";
    io::writeToPrinterPort(ports["printer"], primeira);
    io::writeToPrinterPort(ports["printer"], "^XA" + segunda + "^XZ");
    // Waiting for both notices is what makes the files ready to open below.
    const QString l1 = sim.line(), l2 = sim.line();
    EXPECT_EQ(l1, QStringLiteral("printed %1/etiqueta-001.zpl (%2 bytes)").arg(pasta).arg(primeira.size()));
    EXPECT_TRUE(l2.startsWith(QStringLiteral("printed %1/etiqueta-002.zpl").arg(pasta))) << l2.toStdString();

    QFile f1(pasta + "/etiqueta-001.zpl"), f2(pasta + "/etiqueta-002.zpl");
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f1.readAll(), primeira);
    EXPECT_EQ(f2.readAll(), "^XA" + segunda + "^XZ");
}

TEST_F(StationSim, LabelPrinterAnswersStatusInTheStateItIsPutIn)
{
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--printer-dir", dir.filePath("etiquetas")});
    const auto ports = sim.ports();
    ASSERT_TRUE(ports.contains("printer")) << sim.errors().toStdString();
    // The flags follow the order of PrinterStatus: paper-out sets the first, pause the second and
    // head-open the fourth. An empty value means no flag at all.
    const struct { const char* comando; io::PrinterStatus situacao; } estados[] = {
        {"printer paper-out", {true, false, false, false, false}},
        {"printer head-open", {false, false, false, true, false}},
        {"printer pause", {false, true, false, false, false}},
        {"printer reset-after", {}},
        {"printer ok", {}},
    };
    // Each state replaces the one before: after paper-out, head-open must report its own flag
    // alone.
    for (const auto& e : estados) {
        EXPECT_EQ(sim.command(e.comando), QStringLiteral("ok ") + e.comando);
        const io::PrinterReply r = io::writeToPrinterPort(ports["printer"], "^XA^FDx^FS^XZ\r\n", 3000);
        EXPECT_EQ(int(r.delivery), int(io::Delivery::Answered)) << e.comando;
        EXPECT_EQ(r.status, e.situacao) << e.comando;
        // The job is kept even with the paper out. This line must be read here, or the next
        // command would take it for its reply.
        EXPECT_TRUE(sim.line().startsWith("printed ")) << e.comando;
    }
    // A mute printer takes nothing: no answer within the deadline.
    EXPECT_EQ(sim.command("printer mute"), "ok printer mute");
    // Going past this call means an answer came, which is the failure; the expected path is the
    // exception thrown after 500 ms.
    try {
        io::writeToPrinterPort(ports["printer"], "^XA^FDy^FS^XZ\r\n", 500);
        ADD_FAILURE() << "a mute printer answered";
    } catch (const io::PortFailure& f) {
        EXPECT_TRUE(f.reason().contains(QString::fromUtf8("não informou sua situação"))) << f.what();
    }
    // This reply comes next in the output, so the job sent to the mute printer produced no
    // "printed" line.
    EXPECT_TRUE(sim.command("printer sideways").startsWith("error usage: printer"));
}

TEST_F(StationSim, LabelPrinterFolderThatCannotBeMadeIsAnError)
{
    // A plain file stands where the parent folder should be, so the folder cannot be created even
    // by a user with full permissions.
    QFile bloqueio(dir.filePath("arquivo"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    SimProcess sim(tdb.name(), {"SIM-1", "1", "--printer-dir", dir.filePath("arquivo/etiquetas")});
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    EXPECT_EQ(sim.process().exitCode(), 1);
    EXPECT_TRUE(sim.errors().contains("error printer folder")) << sim.errors().toStdString();
}
