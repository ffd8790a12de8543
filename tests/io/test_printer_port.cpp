// Printer destinations of a station: network printer addresses, the printers
// PORT.INI offers by name, and station names that stand for a network printer.
#include "platform/io/PrinterPort.h"
#include "tests/io/WorkingFolder.h"
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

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
