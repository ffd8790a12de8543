/*
 * Tests the device channels: a serial port with its packet framer and status light, and a TCP
 * client for scales. Pseudo-terminals play the serial devices and a local QTcpServer plays the
 * scale, so bytes take the real path from the operating system through the channel to the packet
 * or read signal. Delivery needs the event loop, which is why most checks wait with qWaitFor,
 * while tests of waiting input avoid running it. Losing a device and closing on purpose are kept
 * apart: the first leads to reopening, the second does not.
 */
#include "platform/io/ClientSocket.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/io/WorkingFolder.h"
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::PseudoTerminal;
using testsupport::WorkingFolder;

namespace {

// chunks are the reads as they arrive and packets what must come out of them. A rest without its
// stop text is not listed in packets, because it is still waiting for more.
struct FramerCase {
    const char* name;
    QString start, stop;
    bool include;
    QList<QByteArray> chunks;
    QStringList packets;
};

class Framer : public ::testing::TestWithParam<FramerCase> {};

TEST_P(Framer, CutsPackets)
{
    const FramerCase& c = GetParam();
    io::ComDataPacket framer;
    framer.setStartString(c.start);
    framer.setStopString(c.stop);
    framer.setIncludeDelimiters(c.include);
    QStringList got;
    // The result is compared right after the last feed, with no event loop run, so the framer has
    // to emit its packets from within feed.
    QObject::connect(&framer, &io::ComDataPacket::packet, [&](const QString& p) { got << p; });
    for (const QByteArray& chunk : c.chunks) framer.feed(chunk);
    EXPECT_EQ(got, c.packets);
}

// Texts may be split between reads: with << and >>, the reads "xx<", "<abc>" and ">yy<<d>>" give
// "abc" and "d", and "xx" and "yy" are dropped. With a start but no stop, a packet ends with its
// read and the next needs a new start, so "def" after "#abc" is lost.
INSTANTIATE_TEST_SUITE_P(
    StartAndStopTexts, Framer,
    ::testing::Values(
        FramerCase{"StopOnly", "", "\r\n", false, {"R000000012345612\r\n"}, {"R000000012345612"}},
        FramerCase{"StopSplitAcrossReads", "", "\r\n", false, {"06", ".45\r", "\n5.8"}, {"06.45"}},
        FramerCase{"TwoPacketsInOneRead", "", "\r\n", false, {"A\r\nB\r\nC"}, {"A", "B"}},
        FramerCase{"ScaleFrameKeepsItsCodes", "\x02", "\r", true, {"lixo\x02S0120500\r"}, {"\x02S0120500\r"}},
        FramerCase{"BytesBeforeStartDropped", "<<", ">>", false, {"xx<", "<abc>", ">yy<<d>>"}, {"abc", "d"}},
        FramerCase{"StartWithoutStopDeliversEachRead", "#", "", false, {"zz#abc", "def"}, {"abc"}},
        FramerCase{"NoTextsDeliverEachRead", "", "", false, {"abc", "def"}, {"abc", "def"}},
        FramerCase{"StartAndStopIncluded", "STX", "ETX", true, {"STXaETX"}, {"STXaETX"}},
        // A frame cut short is never joined to the next one: a new start begins again.
        FramerCase{"CutFrameIsNotJoinedToTheNext", "\x02", "\r", true, {"\x02S000", "\x02S0000000\r"}, {"\x02S0000000\r"}},
        FramerCase{"RepeatedStartBeginsAgain", "STX", "ETX", false, {"STXSTXaETX"}, {"a"}},
        FramerCase{"EmptyPacketBetweenTexts", "[", "]", false, {"[]"}, {""}},
        FramerCase{"Latin1BytesKept", "", "\n", false, {QByteArray("\xe7\xe3o\n")}, {QString::fromLatin1("\xe7\xe3o")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortNames, MapToDevices)
{
    // Must come before portMapFile(), whose path depends on the temporary folder. Otherwise the
    // test would write into the station's real map.
    WorkingFolder wf;
    QSettings map(io::portMapFile(), QSettings::IniFormat);
    map.setValue("Portas/COM3", "/dev/pts/77");
    // Writes the entry to disk now, so that devicePath finds it when it reads the file.
    map.sync();
    EXPECT_TRUE(io::portMapFile().startsWith(wf.path() + "/QUILLANE/"));
    EXPECT_EQ(io::devicePath("/dev/pts/5"), "/dev/pts/5");
    EXPECT_EQ(io::devicePath("COM1"), "/dev/ttyS0");
    // The device number is one less than the COM number, in either letter case: com12 gives
    // ttyS11. COM3 would be ttyS2, but the map file wins. COM0 would give -1 and yields an empty
    // path, while names that are not COM ports pass unchanged.
    EXPECT_EQ(io::devicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(io::devicePath("COM3"), "/dev/pts/77");
    EXPECT_EQ(io::devicePath("COM0"), "");
    EXPECT_EQ(io::devicePath("LPT1"), "LPT1");
}

TEST(SerialPort, DeliversPacketsAndWrites)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    io::ComPort port;
    port.setPortName(pty.path());
    port.setBaudRate(19200);
    io::ComDataPacket framer;
    framer.setComPort(&port);
    framer.setStopString("\r\n");
    QSignalSpy packets(&framer, &io::ComDataPacket::packet);
    QSignalSpy opened(&port, &io::ComPort::afterOpen);

    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    EXPECT_EQ(opened.count(), 1);
    ASSERT_TRUE(pty.send("R000000012345612\r\n"));
    // Runs the event loop until the packet arrives; sleeping instead would never let the port
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 2000));
    EXPECT_EQ(packets.at(0).at(0).toString(), "R000000012345612");

    port.write("OK\r");
    EXPECT_EQ(pty.receive(), "OK\r");
}

TEST(SerialPort, HeldPortIsUnavailableAndRefused)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // Asking must not keep the device: the same path is opened just below.
    EXPECT_TRUE(io::deviceAvailable(pty.path()));
    EXPECT_FALSE(io::deviceAvailable("/dev/does-not-exist"));
    EXPECT_FALSE(io::deviceAvailable(""));

    io::ComPort first, second;
    first.setPortName(pty.path());
    second.setPortName(pty.path());
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(io::deviceAvailable(pty.path()));
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(second.connected());
    first.close();
    // Closing has to release the device at once, so that the port refused before can now open it.
    EXPECT_TRUE(io::deviceAvailable(pty.path()));
    EXPECT_TRUE(second.open());
}

TEST(SerialPort, MissingDeviceDoesNotOpen)
{
    io::ComPort port;
    port.setPortName("/dev/no-such-port");
    QSignalSpy opened(&port, &io::ComPort::afterOpen);
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.errorString().isEmpty());
    EXPECT_EQ(opened.count(), 0);
}

TEST(SerialPort, VanishingDeviceClosesTheChannelAndTurnsTheLightRed)
{
    // Held by pointer so that the device can be destroyed in the middle of the test while port and
    // light live on.
    auto pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->ok());
    io::ComPort port;
    port.setPortName(pty->path());
    io::ComLed led;
    led.follow(&port);
    EXPECT_FALSE(led.isLit());
    EXPECT_EQ(led.toolTip(), "Inativo");
    QSignalSpy closed(&port, &io::ComPort::afterClose);

    ASSERT_TRUE(port.open());
    EXPECT_TRUE(led.isLit());
    EXPECT_EQ(led.toolTip(), "Ativo");

    pty.reset();   // the device side is gone
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.connected(); }, 3000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(led.isLit());
    EXPECT_EQ(led.toolTip(), "Inativo");
    port.close();   // closing again is harmless
    EXPECT_EQ(closed.count(), 1);
}

// A reader unplugged and plugged back: the device path goes away and returns (here a link
// to a pseudo-terminal, pointed at a new one), and the channel opens again by itself.
TEST(SerialPort, ADeviceThatComesBackIsReopenedAndTheLightSaysSo)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // The port knows only this link. A new pseudo-terminal may get another number, so the link
    // gives the device a name that stays the same across the unplugging.
    const QString caminho = pasta.filePath("leitor");
    auto pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(QFile::link(pty->path(), caminho));
    io::ComPort port;
    port.setPortName(caminho);
    io::ComLed led;
    led.follow(&port);
    io::ComDataPacket framer;
    framer.setComPort(&port);
    framer.setStopString("\r");
    QSignalSpy packets(&framer, &io::ComDataPacket::packet);
    ASSERT_TRUE(port.open());

    pty.reset();   // unplugged
    // The path has to vanish as well, or the port would still find a link where it looks for its
    // device.
    QFile::remove(caminho);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.connected(); }, 3000));
    EXPECT_FALSE(led.isLit());
    // Long enough for several looks at the missing path, so a port that wrongly counted as open
    // again would show.
    QTest::qWait(3 * io::ComPort::kWatchInterval);
    EXPECT_FALSE(port.connected());   // nothing to open while the path is missing
    EXPECT_TRUE(port.waitingForDevice());

    pty = std::make_unique<PseudoTerminal>();   // plugged back
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(QFile::link(pty->path(), caminho));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.connected(); }, 3000));
    EXPECT_TRUE(led.isLit());
    EXPECT_EQ(led.toolTip(), "Ativo");
    ASSERT_TRUE(pty->send("R0000000000012311\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 3000));
    EXPECT_EQ(packets[0][0].toString(), "R0000000000012311");

    // Closed on purpose: it stays closed when the device goes and comes again.
    port.close();
    // close() also has to end the watch for the device, not only the channel.
    EXPECT_FALSE(port.waitingForDevice());
    EXPECT_FALSE(led.isLit());
}

// A meter whose frame was cut (a loose cable, a reading aborted) never has its rest joined
// to the next reading: not after the packet time, not across an unplug.
TEST(SerialPort, ACutFrameIsDroppedNotGluedToTheNext)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString caminho = pasta.filePath("medidor");
    auto pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->ok() && QFile::link(pty->path(), caminho));
    io::ComPort port;
    port.setPortName(caminho);
    io::ComDataPacket framer;
    framer.setComPort(&port);
    framer.setStopString("\r\n");
    QSignalSpy packets(&framer, &io::ComDataPacket::packet);
    QSignalSpy lost(&port, &io::ComPort::deviceLost);
    ASSERT_TRUE(port.open());

    // Late rest of a cut frame.
    ASSERT_TRUE(pty->send("7.1"));
    // Longer than the packet time, so the 7.1 is given up. Joined to what follows it would read
    // 7.15.64.
    QTest::qWait(io::ComDataPacket::kPacketTime + 200);
    ASSERT_TRUE(pty->send("5.64\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 3000));
    EXPECT_EQ(packets[0][0].toString(), "5.64");

    // A frame in two pieces within the packet time is one packet.
    ASSERT_TRUE(pty->send("5.6"));
    // Well inside the packet time, so 5.6 and 1 still make up 5.61.
    QTest::qWait(50);
    ASSERT_TRUE(pty->send("1\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 2; }, 3000));
    EXPECT_EQ(packets[1][0].toString(), "5.61");

    // Cut, unplugged, plugged back at once: the rest belongs to nothing.
    ASSERT_TRUE(pty->send("6.9"));
    // Lets the 6.9 reach the framer before the device goes, so that there is a cut frame to
    // forget.
    QTest::qWait(50);
    pty.reset();
    QFile::remove(caminho);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.connected(); }, 3000));
    // Counts the unplugging alone. The check after close() expects the same number.
    EXPECT_EQ(lost.count(), 1);
    pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->ok() && QFile::link(pty->path(), caminho));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.connected(); }, 3000));
    ASSERT_TRUE(pty->send("5.62\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 3; }, 3000));
    // A rest that survived the reopening would have made this 6.95.62.
    EXPECT_EQ(packets[2][0].toString(), "5.62");

    // Closed on purpose is no loss.
    port.close();
    EXPECT_EQ(lost.count(), 1);
}

TEST(SerialPort, PendingBytesCountWhatWasSentAndNotTaken)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    io::ComPort port;
    port.setPortName(pty.path());
    ASSERT_TRUE(port.open());
    EXPECT_EQ(port.pendingBytes(), 0);
    ASSERT_TRUE(pty.send("R000000012345612\r\n"));
    // The screen is busy: no event is handled, the bytes wait in the line.
    for (int i = 0; i < 100 && port.pendingBytes() < 18; ++i) QThread::msleep(10);
    EXPECT_EQ(port.pendingBytes(), 18);
    port.clearInput();
    EXPECT_EQ(port.pendingBytes(), 0);
}

TEST(StatusLight, HiddenLightIsNotChanged)
{
    PseudoTerminal pty;
    io::ComPort port;
    port.setPortName(pty.path());
    io::ComLed led;
    led.follow(&port);
    // While hidden, the light ignores the opening and keeps both colour and tip. Once visible, it
    // follows the next changes again.
    led.setVisible(false);
    ASSERT_TRUE(port.open());
    EXPECT_FALSE(led.isLit());
    EXPECT_EQ(led.toolTip(), "Inativo");
    led.setVisible(true);
    port.close();
    EXPECT_FALSE(led.isLit());
    ASSERT_TRUE(port.open());
    EXPECT_TRUE(led.isLit());
}

TEST(SerialPort, SettingsRoundTripThroughIniFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("PORT.INI");
    io::ComPort port;
    port.setObjectName("ComPortLeitor");
    // Without a stored entry the call reports false and must leave the settings as they were.
    EXPECT_FALSE(port.loadSettings(ini));   // nothing stored yet: settings stay
    EXPECT_EQ(port.settings(), io::SerialSettings{});

    io::SerialSettings s{"/dev/pts/9", 4800, QSerialPort::Data7, QSerialPort::TwoStop, QSerialPort::OddParity,
                         QSerialPort::SoftwareControl};
    port.setSettings(s);
    port.storeSettings(ini);

    io::ComPort same, other;
    same.setObjectName("ComPortLeitor");
    // The name begins like the stored one but is longer. Settings are found by the whole object
    // name, so this port must not receive those of ComPortLeitor.
    other.setObjectName("ComPortLeitorPH");
    EXPECT_TRUE(same.loadSettings(ini));
    EXPECT_EQ(same.settings(), s);
    EXPECT_FALSE(other.loadSettings(ini));
    EXPECT_EQ(other.settings(), io::SerialSettings{});
}

// The station folder is shared by the operators of the station's group: the settings one of
// them writes stay writable for the next, whatever the first one's umask.
TEST(SerialPort, StoredSettingsStayWritableForTheStationsGroup)
{
    testsupport::WorkingFolder pasta;
    // This mask takes write permission from the group: a file created with 0666 ends up as 0644.
    // Group write can then only be there if the code sets it explicitly.
    const mode_t antes = umask(022);
    const QString ini = io::workingFolder() + "PORT.INI";
    const QFileDevice::Permissions dono = QFile::permissions(io::workingFolder());
    EXPECT_TRUE((dono & QFileDevice::WriteGroup) && (dono & QFileDevice::ExeGroup)) << "the folder is closed to the group";
    io::ComPort port;
    port.setObjectName("ComPortLeitor");
    port.storeSettings(ini);
    // The mask belongs to the whole process, so it is put back before the remaining checks.
    umask(antes);
    const QFileDevice::Permissions p = QFile::permissions(ini);
    EXPECT_TRUE(p & QFileDevice::WriteGroup) << "PORT.INI is not writable for the group";
    EXPECT_TRUE(p & QFileDevice::ReadGroup);
    EXPECT_FALSE(p & QFileDevice::WriteOther) << "only the group shares it";
}

TEST(SerialPort, ReadWithinBypassesTheFramer)
{
    PseudoTerminal pty;
    io::ComPort port;
    port.setPortName(pty.path());
    // With neither start nor stop text the framer would deliver each read as a packet, so a single
    // byte reaching it would show up in the count.
    io::ComDataPacket framer;
    framer.setComPort(&port);
    QSignalSpy packets(&framer, &io::ComDataPacket::packet);
    ASSERT_TRUE(port.open());
    EXPECT_EQ(port.readWithin(20), QByteArray());
    pty.send("\x02S0120500\r");
    QByteArray got;
    // The device may deliver in pieces, so reads are joined until all 10 bytes are there, for at
    // most about a second.
    for (int i = 0; i < 50 && got.size() < 10; ++i) got += port.readWithin(20);
    EXPECT_EQ(got, "\x02S0120500\r");
    EXPECT_EQ(packets.count(), 0);
}

TEST(SerialPort, ClearInputDropsWhatWasNotDeliveredAndKeepsTheChannel)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    io::ComPort port;
    port.setPortName(pty.path());
    io::ComDataPacket framer;
    framer.setComPort(&port);
    framer.setStopString("\r\n");
    QSignalSpy packets(&framer, &io::ComDataPacket::packet);
    QSignalSpy cleared(&port, &io::ComPort::inputCleared);
    ASSERT_TRUE(port.open());

    // Half a packet already with the framer, the rest still in the device.
    framer.feed("R0000000");
    ASSERT_TRUE(pty.send("12345612\r\nR0000000999"));
    port.clearInput();
    EXPECT_EQ(cleared.count(), 1);
    // The short wait also catches bytes that were still on their way when the input was cleared.
    EXPECT_EQ(port.readWithin(200), QByteArray());

    ASSERT_TRUE(pty.send("R000000099999921\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() >= 1; }, 2000));
    // Gives a leftover packet time to turn up, so that the count of one means something.
    QTest::qWait(50);
    ASSERT_EQ(packets.count(), 1);
    EXPECT_EQ(packets.at(0).at(0).toString(), "R000000099999921");
    EXPECT_TRUE(port.connected());

    port.close();
    port.clearInput();   // closed: nothing to clear, no signal
    EXPECT_EQ(cleared.count(), 1);
}

class TcpScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // The accepted socket is a child of the server, so the tests use peer but never delete it.
        QObject::connect(&server, &QTcpServer::newConnection, [this] { peer = server.nextPendingConnection(); });
    }
    QTcpServer server;
    QTcpSocket* peer = nullptr;
};

TEST_F(TcpScale, EachReadIsOneStringAndADropIsSilent)
{
    io::ClientSocket client;
    client.setHost("127.0.0.1");
    client.setPort(server.serverPort());
    QSignalSpy reads(&client, &io::ClientSocket::read);
    QSignalSpy dropped(&client, &io::ClientSocket::disconnected);
    ASSERT_TRUE(client.open());
    // Both ends are awaited, because the client may be connected before the server has handed out
    // its socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.active() && peer; }, 3000));

    peer->write("\x02S0120500\r");
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.count() == 1; }, 3000));
    EXPECT_EQ(reads.at(0).at(0).toString(), "\x02S0120500\r");

    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.active(); }, 3000));
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_FALSE(client.opening());
}

TEST_F(TcpScale, AScaleThatRestartsIsCalledAgainWithGrowingPauses)
{
    io::ClientSocket client;
    client.setHost("127.0.0.1");
    // Remembered now, because a closed server no longer reports its port and the scale has to come
    // back on the same one.
    const quint16 porta = server.serverPort();
    client.setPort(porta);
    QSignalSpy reads(&client, &io::ClientSocket::read);
    QSignalSpy connects(&client, &io::ClientSocket::connected);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.active() && peer; }, 3000));

    // The scale goes off: its connection ends and nothing listens for a while.
    server.close();
    peer->disconnectFromHost();
    // Cleared so that the later wait is met only by a new connection, not by the old socket.
    peer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.active(); }, 3000));
    EXPECT_TRUE(client.reconnecting());
    // With a first pause of 0.5 s this waits 1.7 s, just past the second try.
    QTest::qWait(io::ClientSocket::kFirstRetry * 3 + 200);   // tries at 0,5 s and 1,5 s are refused
    EXPECT_FALSE(client.active());
    EXPECT_TRUE(client.reconnecting());

    // Back on the same address: called again within the longest pause, and readings flow.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, porta));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.active() && peer; }, io::ClientSocket::kLongestRetry + 2000));
    EXPECT_FALSE(client.reconnecting());
    EXPECT_EQ(connects.count(), 2);
    peer->write("\x02S0120500\r");
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.count() == 1; }, 3000));

    // Closed on purpose: no more calls.
    client.close();
    server.close();
    // Longer than the first pause, so a retry still pending after close() would show.
    QTest::qWait(io::ClientSocket::kFirstRetry + 200);
    EXPECT_FALSE(client.opening());
    EXPECT_FALSE(client.reconnecting());
}

TEST_F(TcpScale, RefusedConnectionEndsQuietly)
{
    // Taken from a server that listened a moment ago, so nothing answers there and the call is
    // refused.
    const quint16 port = server.serverPort();
    server.close();
    io::ClientSocket client;
    client.setHost("127.0.0.1");
    client.setPort(port);
    // open() only starts the attempt and returns true. The refusal comes later, through the event
    // loop.
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.opening(); }, 3000));
    EXPECT_FALSE(client.active());
    EXPECT_FALSE(client.errorString().isEmpty());
}

TEST(TcpScaleSettings, NoAddressOrPortDoesNotConnect)
{
    io::ClientSocket client;
    EXPECT_FALSE(client.open());
    client.setHost("127.0.0.1");
    // Now there is an address but still no port, and both are needed before an attempt starts.
    EXPECT_FALSE(client.open());
    EXPECT_FALSE(client.opening());
}

} // namespace

namespace {

TEST(SerialPort, PortOpenedByAnotherProgramIsUnavailable)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // A plain open, without any lock, as a terminal program does.
    const int other = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    EXPECT_FALSE(io::deviceAvailable(pty.path()));
    ::close(other);
    EXPECT_TRUE(io::deviceAvailable(pty.path()));
}

} // namespace
