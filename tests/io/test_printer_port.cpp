// Printer destinations of a station: network printer addresses, the printers
// PORT.INI offers by name, and station names that stand for a network printer.
#include "platform/io/PrinterPort.h"
#include "tests/io/ImpressoraDefeituosa.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/io/WorkingFolder.h"
#include "tests/support/Loopback.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using testsupport::WorkingFolder;

namespace {

// Writes PORT.INI as a person would, in UTF-8.
void escrevePortIni(const QByteArray& texto)
{
    QDir().mkpath(QFileInfo(io::stationPortIni()).path());
    QFile f(io::stationPortIni());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}

// A port on 127.0.0.1 nobody listens on.
quint16 portaFechada()
{
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
    return s.serverPort();
}

struct AddressCase {
    const char* destination;
    const char* host;   // nullptr: refused
    int port;
};

class NetworkAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NetworkAddress, IsTcpHostAndPortOnly)
{
    const AddressCase& c = GetParam();
    const auto a = io::parseNetworkPrinterAddress(QString::fromUtf8(c.destination));
    if (!c.host) {
        EXPECT_FALSE(a.has_value()) << c.destination << " -> " << (a ? a->host.toStdString() : "");
        return;
    }
    ASSERT_TRUE(a.has_value()) << c.destination;
    EXPECT_EQ(a->host, QString::fromUtf8(c.host));
    EXPECT_EQ(a->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, NetworkAddress,
    ::testing::Values(
        AddressCase{"tcp://10.20.0.15:9100", "10.20.0.15", 9100},
        AddressCase{"TCP://zebra-expedicao.frigorifico.local:9100", "zebra-expedicao.frigorifico.local", 9100},
        AddressCase{"  tcp://printer1:1  ", "printer1", 1},
        AddressCase{"tcp://[fe80::1]:65535", "fe80::1", 65535},
        AddressCase{"tcp://10.20.0.15:0", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:65536", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:99999", nullptr, 0},
        AddressCase{"tcp://10.20.0.15", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:", nullptr, 0},
        AddressCase{"tcp://:9100", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:-1", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:9100/", nullptr, 0},
        AddressCase{"tcp://10.20.0.15:9100?x=1", nullptr, 0},
        AddressCase{"tcp://user@10.20.0.15:9100", nullptr, 0},
        AddressCase{"tcp://999.1.1.1:9100", nullptr, 0},
        AddressCase{"tcp://10.1:9100", nullptr, 0},
        AddressCase{"tcp://-zebra:9100", nullptr, 0},
        AddressCase{"tcp://zebra_1:9100", nullptr, 0},
        AddressCase{"tcp://[zz::1]:9100", nullptr, 0},
        AddressCase{"tcp://$(reboot):9100", nullptr, 0},
        AddressCase{"tcp://a;rm -rf x:9100", nullptr, 0},
        AddressCase{"tcp://zebra:9100\nPRN", nullptr, 0},
        AddressCase{"udp://10.20.0.15:9100", nullptr, 0},
        AddressCase{"/dev/usb/lp0", nullptr, 0},
        AddressCase{"", nullptr, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(NetworkPrinters, ListsWellFormedEntriesByName)
{
    WorkingFolder wf;
    EXPECT_TRUE(io::networkPrinters().isEmpty());   // no PORT.INI yet
    escrevePortIni("[Impressoras]\n"
                   "PRN=/dev/usb/lp1\n"
                   "[ImpressorasRede]\n"
                   "zebra Desossa=tcp://10.20.0.16:9100\n"
                   "Expedição = tcp://10.20.0.15:9100 \n"
                   "Balança 2=TCP://impressora-balanca:6101\n"
                   "Sem porta=tcp://10.20.0.17\n"
                   "Porta zero=tcp://10.20.0.18:0\n"
                   "Comando=tcp://$(reboot):9100\n"
                   "Arquivo=/tmp/x.prn\n"
                   "Lista=tcp://a,b:9100\n"
                   "Vazio=\n");
    EXPECT_TRUE(io::stationPortIni().startsWith(wf.path() + "/QUILLANE/"));
    const QList<io::NetworkPrinter> got = io::networkPrinters();
    const QList<io::NetworkPrinter> expected{
        {QString::fromUtf8("Balança 2"), "TCP://impressora-balanca:6101"},
        {QString::fromUtf8("Expedição"), "tcp://10.20.0.15:9100"},
        {"zebra Desossa", "tcp://10.20.0.16:9100"},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].destination, expected[i].destination) << i;
    }
}

class StationPrinter : public ::testing::Test {
protected:
    WorkingFolder wf;
};

TEST_F(StationPrinter, StationNameMappedToANetworkPrinterSendsOverTheNetwork)
{
    QTcpServer impressora;
    ASSERT_TRUE(impressora.listen(QHostAddress::LocalHost));
    QByteArray recebido;
    int fechadas = 0;
    QObject::connect(&impressora, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = impressora.nextPendingConnection()) {
            QObject::connect(c, &QTcpSocket::readyRead, [&, c] { recebido += c->readAll(); });
            QObject::connect(c, &QTcpSocket::disconnected, [&, c] {
                recebido += c->readAll();
                ++fechadas;
                c->deleteLater();
            });
        }
    });
    escrevePortIni(QStringLiteral("[Impressoras]\nPRN=tcp://127.0.0.1:%1\n").arg(impressora.serverPort()).toUtf8());
    EXPECT_EQ(io::printerPortPath("prn"), QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.serverPort()));

    // The job is small: the connection is taken and the bytes queued before the server reads.
    io::writeToPrinterPort("PRN", "^XA^FDGarrao^FS^XZ\r\n", 2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fechadas == 1; }, 3000));
    EXPECT_EQ(recebido, "^XA^FDGarrao^FS^XZ\r\n");
}

TEST_F(StationPrinter, StationNameMappedToAnUnreachableOrMalformedAddressFailsToOpen)
{
    const quint16 fechada = portaFechada();
    const struct { const char* nome; QString destino; const char* detalhe; } casos[] = {
        {"LPT1", QStringLiteral("tcp://127.0.0.1:%1").arg(fechada), "127.0.0.1"},
        {"COM2", QStringLiteral("tcp://127.0.0.1:0"), "endereço inválido"},
        {"PRN", QStringLiteral("tcp://$(touch x):9100"), "endereço inválido"},
    };
    for (const auto& c : casos) {
        escrevePortIni(QStringLiteral("[Impressoras]\n%1=%2\n").arg(QLatin1String(c.nome), c.destino).toUtf8());
        try {
            io::writeToPrinterPort(QLatin1String(c.nome), "^XA^XZ", 1000);
            ADD_FAILURE() << c.nome << ": sent to " << c.destino.toStdString();
        } catch (const io::PortFailure& f) {
            EXPECT_EQ(f.stage(), io::PortStage::Open) << c.nome;
            EXPECT_TRUE(QString::fromUtf8(f.what()).contains(QString::fromUtf8(c.detalhe))) << c.nome << ": " << f.what();
        }
    }
}

TEST_F(StationPrinter, StationNameWithoutNetworkMappingStaysADevice)
{
    escrevePortIni(QStringLiteral("[Impressoras]\nLPT2=%1/lpt2.prn\n").arg(wf.path()).toUtf8());
    EXPECT_EQ(io::printerPortPath("LPT2"), wf.path() + "/lpt2.prn");
    EXPECT_EQ(io::printerPortPath("LPT3"), "/dev/lp2");
    EXPECT_EQ(io::printerPortPath("tcp://10.0.0.1:9100"), "tcp://10.0.0.1:9100");
    // A mapped device of the station must exist: it is not created like a file.
    try {
        io::writeToPrinterPort("LPT2", "x", 1000);
        ADD_FAILURE() << "a missing station device was created";
    } catch (const io::PortFailure& f) {
        EXPECT_EQ(f.stage(), io::PortStage::Open);
    }
    EXPECT_FALSE(QFile::exists(wf.path() + "/lpt2.prn"));
}

} // namespace

struct CasoDefeito {
    const char* nome;
    ImpressoraDefeituosa::Defeito defeito;
    int tamanho;            // bytes of the job
    const char* motivo;     // what the failure says
};

void PrintTo(const CasoDefeito& c, std::ostream* os) { *os << c.nome; }

class ImpressoraQueFalha : public ::testing::TestWithParam<CasoDefeito> {};

// The job runs in a child process: a peer that could kill the program shows
// as a death, not as the end of the whole test run.
TEST_P(ImpressoraQueFalha, JobIsNotTakenAndTheProgramLivesOn)
{
    const CasoDefeito& c = GetParam();
    ImpressoraDefeituosa impressora(c.defeito);
    const int prazo = 1000;
    const QByteArray trabalho(c.tamanho, 'Z');
    EXPECT_EXIT(
        {
            QElapsedTimer t;
            t.start();
            try {
                io::writeToPrinterPort(impressora.destino(), trabalho, prazo);
                std::fprintf(stderr, "taken\n");
                std::_Exit(1);
            } catch (const io::PortFailure& f) {
                std::fprintf(stderr, "stage %d after %lld ms: %s\n", int(f.stage()), t.elapsed(), f.what());
                // The whole job, from connecting to the printer's answer, keeps to the one timeout.
                std::_Exit(f.stage() == io::PortStage::Write && t.elapsed() < prazo + 1500 ? 0 : 2);
            }
        },
        ::testing::ExitedWithCode(0), c.motivo);
}

INSTANTIATE_TEST_SUITE_P(
    Defeitos, ImpressoraQueFalha,
    ::testing::Values(
        CasoDefeito{"AcceptsAndDrops", ImpressoraDefeituosa::Defeito::AceitaEDerruba, 200, "reiniciada pela impressora"},
        CasoDefeito{"HalfClosesThenResets", ImpressoraDefeituosa::Defeito::LeParteEReinicia, 32 << 20, "reiniciada pela impressora"},
        CasoDefeito{"NeverReads", ImpressoraDefeituosa::Defeito::NuncaLe, 64 << 20, "não recebeu o trabalho em 1 s"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ImpressoraQueAtende, JobCountsOnlyOnceThePrinterClosedAfterReadingIt)
{
    // A printer that reads everything before closing: the whole job arrives and the send succeeds.
    int porta = 0;
    const int escuta = testsupport::listenOnLoopback(1, &porta);
    ASSERT_GE(escuta, 0);
    QByteArray recebido;
    std::thread impressora([&] {
        const int c = ::accept(escuta, nullptr, nullptr);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(c, buf, sizeof buf)) > 0) recebido.append(buf, int(n));
        ::close(c);
    });
    const QByteArray job(8 << 20, 'L');
    EXPECT_NO_THROW(io::writeToPrinterPort(QStringLiteral("tcp://127.0.0.1:%1").arg(porta), job, 5000));
    impressora.join();
    ::close(escuta);
    EXPECT_EQ(recebido.size(), job.size());
}

// A device or pipe on the station nobody reads: the job gives up at the
// timeout instead of holding the caller until the device hangs up.
TEST(DispositivoQueNaoLe, JobGivesUpAtTheTimeout)
{
    testsupport::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // The device hangs up by itself long after the timeout, so a job that waits for it ends too.
    std::thread desliga([&] {
        QThread::msleep(4000);
        pty.closeMaster();
    });
    QElapsedTimer t;
    t.start();
    try {
        io::writeToPrinterPort(pty.path(), QByteArray(4 << 20, 'D'), 500);
        ADD_FAILURE() << "a job nobody reads was taken whole";
    } catch (const io::PortFailure& f) {
        EXPECT_EQ(f.stage(), io::PortStage::Write);
        EXPECT_TRUE(QString::fromUtf8(f.what()).contains(QString::fromUtf8("não recebeu o trabalho"))) << f.what();
    }
    EXPECT_LT(t.elapsed(), 2500);
    desliga.join();
}

TEST(DispositivoQueNaoLe, PipeWhoseReaderGoesAwayDoesNotKillTheProgram)
{
    QTemporaryDir pasta;
    const QByteArray fifo = QFile::encodeName(pasta.filePath("impressora.fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EXIT(
        {
            // The reader takes a little of the job and goes away.
            std::thread leitor([&] {
                const int r = ::open(fifo.constData(), O_RDONLY);
                char buf[4096];
                ssize_t n = ::read(r, buf, sizeof buf);
                (void)n;
                ::close(r);
            });
            QThread::msleep(100);   // the reader waits for the writer
            try {
                io::writeToPrinterPort(QString::fromLocal8Bit(fifo), QByteArray(4 << 20, 'P'), 2000);
                std::fprintf(stderr, "taken\n");
                leitor.join();
                std::_Exit(1);
            } catch (const io::PortFailure& f) {
                std::fprintf(stderr, "stage %d: %s\n", int(f.stage()), f.what());
                leitor.join();
                std::_Exit(f.stage() == io::PortStage::Write ? 0 : 2);
            }
        },
        ::testing::ExitedWithCode(0), "");
}
