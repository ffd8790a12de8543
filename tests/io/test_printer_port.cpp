// Printer destinations of a station: network printer addresses, the printers
// PORT.INI offers by name, and station names that stand for a network printer.
#include "platform/io/PrinterPort.h"
#include "tests/io/ImpressoraDefeituosa.h"
#include "tests/io/ImpressoraZebra.h"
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
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using testsupport::WorkingFolder;

namespace {

// Writes PORT.INI as a person would, in UTF-8.
void escrevePortIni(const QByteArray& texto)
{
    // Opening a file for writing does not create its folder, so the folder has to exist before the
    // open below.
    QDir().mkpath(QFileInfo(io::stationPortIni()).path());
    // Truncate makes each call replace the whole file. A test can therefore call this in a loop,
    // and an earlier mapping does not linger into the next round.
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

// One destination text and what the parser must make of it. A null host marks a refused text, and
// port and answersStatus are then not looked at.
struct AddressCase {
    const char* destination;
    const char* host;   // nullptr: refused
    int port;
    // Defaults to true because an address without a status option counts as one that answers. Only
    // the rows with "?status=" need to spell it out.
    bool answersStatus = true;
};

class NetworkAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NetworkAddress, IsTcpHostAndPortOnly)
{
    const AddressCase& c = GetParam();
    const auto a = io::parseNetworkPrinterAddress(QString::fromUtf8(c.destination));
    if (!c.host) {
        // The parsed host goes into the message only when there is one, since reading an empty
        // optional is undefined. The return keeps the checks below away from a refused address.
        EXPECT_FALSE(a.has_value()) << c.destination << " -> " << (a ? a->host.toStdString() : "");
        return;
    }
    // This must stop the test rather than just report, because the next lines dereference the
    // optional.
    ASSERT_TRUE(a.has_value()) << c.destination;
    EXPECT_EQ(a->host, QString::fromUtf8(c.host));
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->answersStatus, c.answersStatus) << c.destination;
}

// Accepted forms: the scheme in either case, blanks around the text, an IPv6 host whose brackets
// are dropped, ports 1 and 65535 as the ends of the range, and status 0 or 1. Refused are ports
// such as 0 and 65536, a path, a user, another option, the short IPv4 form 10.1, and hosts with a
// leading hyphen, an underscore or shell characters. Tests are named by index, Case0 for the first
// row, because the destinations hold characters a test name may not have.
INSTANTIATE_TEST_SUITE_P(
    Destinations, NetworkAddress,
    ::testing::Values(
        AddressCase{"tcp://10.20.0.15:9100", "10.20.0.15", 9100},
        AddressCase{"TCP://zebra-expedicao.frigorifico.local:9100", "zebra-expedicao.frigorifico.local", 9100},
        AddressCase{"  tcp://printer1:1  ", "printer1", 1},
        AddressCase{"tcp://[fe80::1]:65535", "fe80::1", 65535},
        AddressCase{"tcp://10.20.0.30:9100?status=0", "10.20.0.30", 9100, false},
        AddressCase{"tcp://10.20.0.30:9100?status=1", "10.20.0.30", 9100, true},
        AddressCase{"tcp://10.20.0.30:9100?status=2", nullptr, 0},
        AddressCase{"tcp://10.20.0.30:9100?status=", nullptr, 0},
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
    // Only the last section is listed, so PRN from the first must not appear. Of its nine entries
    // six are dropped: no port, port zero, two malformed hosts, a file path and an empty value.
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
    // The result is ordered by name, not as in the file, where zebra Desossa comes first. Blanks
    // around the equals sign and at the end of the value are gone, while the scheme keeps the case
    // it was written in.
    const QList<io::NetworkPrinter> expected{
        {QString::fromUtf8("Balança 2"), "TCP://impressora-balanca:6101"},
        {QString::fromUtf8("Expedição"), "tcp://10.20.0.15:9100"},
        {"zebra Desossa", "tcp://10.20.0.16:9100"},
    };
    // Equal sizes are required before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].destination, expected[i].destination) << i;
    }
}

class StationPrinter : public ::testing::Test {
protected:
    // Built anew for each test before its body runs, and destroyed after the body's own objects.
    // The station's PORT.INI lies below this folder, so the tests can write one freely.
    WorkingFolder wf;
};

TEST_F(StationPrinter, StationNameMappedToANetworkPrinterSendsOverTheNetwork)
{
    ImpressoraZebra impressora;
    escrevePortIni(QStringLiteral("[Impressoras]\nPRN=%1\n").arg(impressora.destino()).toUtf8());
    // The key is written PRN and asked for as prn, so the lookup must ignore case.
    EXPECT_EQ(io::printerPortPath("prn"), impressora.destino());
    EXPECT_EQ(int(io::writeToPrinterPort("PRN", "^XA^FDGarrao^FS^XZ\r\n", 2000).delivery), int(io::Delivery::Answered));
    // The call may return before the job shows up in the printer's list, so the test waits up to 3
    // s. It asserts because first() needs a non-empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return impressora.trabalhos().size() == 1; }, 3000));
    // The job arrives byte for byte, followed directly by the ~HS status query that the sender
    // adds itself.
    EXPECT_EQ(impressora.trabalhos().first(), "^XA^FDGarrao^FS^XZ\r\n~HS");
}

TEST_F(StationPrinter, StationNameMappedToAnUnreachableOrMalformedAddressFailsToOpen)
{
    const quint16 fechada = portaFechada();
    // Two kinds of failure that must look alike to the caller. The first address is well formed
    // but nobody listens, so the message names the host; the other two are refused as addresses,
    // for port 0 and for a host with shell characters.
    const struct { const char* nome; QString destino; const char* detalhe; } casos[] = {
        {"LPT1", QStringLiteral("tcp://127.0.0.1:%1").arg(fechada), "127.0.0.1"},
        {"COM2", QStringLiteral("tcp://127.0.0.1:0"), "endereço inválido"},
        {"PRN", QStringLiteral("tcp://$(touch x):9100"), "endereço inválido"},
    };
    for (const auto& c : casos) {
        escrevePortIni(QStringLiteral("[Impressoras]\n%1=%2\n").arg(QLatin1String(c.nome), c.destino).toUtf8());
        try {
            io::writeToPrinterPort(QLatin1String(c.nome), "^XA^XZ", 1000);
            // Reached only when the call did not throw. The failure is added, not asserted, so the
            // remaining names are still tried.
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
    // LPT3 has no entry, so it falls back to the device whose number is one lower, because the lp
    // devices count from zero.
    EXPECT_EQ(io::printerPortPath("LPT3"), "/dev/lp2");
    // A destination that is already a network address passes through unchanged, with no lookup
    // needed.
    EXPECT_EQ(io::printerPortPath("tcp://10.0.0.1:9100"), "tcp://10.0.0.1:9100");
    // A mapped device of the station must exist: it is not created like a file.
    try {
        io::writeToPrinterPort("LPT2", "x", 1000);
        ADD_FAILURE() << "a missing station device was created";
    } catch (const io::PortFailure& f) {
        EXPECT_EQ(f.stage(), io::PortStage::Open);
    }
    // The refused job must also leave nothing behind: an open that created the file and then
    // failed would show here.
    EXPECT_FALSE(QFile::exists(wf.path() + "/lpt2.prn"));
}

} // namespace

struct CasoDefeito {
    const char* nome;
    ImpressoraDefeituosa::Defeito defeito;
    int tamanho;            // bytes of the job
    // Used as a regular expression on what the child process prints to stderr, so a case may allow
    // alternatives in the form (a|b).
    const char* motivo;     // what the failure says
};

// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the same
// namespace as the struct. Without it the parameter would be shown as raw bytes.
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
    // The child reports through its exit code: 0 for a failure in the write stage within the time,
    // 1 when the job was taken, 2 for another stage or a late failure. Death by a signal is not an
    // exit with code 0 either, so it fails the test too.
    EXPECT_EXIT(
        {
            QElapsedTimer t;
            t.start();
            try {
                io::writeToPrinterPort(impressora.destino(), trabalho, prazo);
                std::fprintf(stderr, "taken\n");
                // Ends the child at once, without running static destructors or exit handlers. The
                // text above still gets out because stderr is not buffered.
                std::_Exit(1);
            } catch (const io::PortFailure& f) {
                std::fprintf(stderr, "stage %d after %lld ms: %s\n", int(f.stage()), t.elapsed(), f.what());
                // The whole job, from connecting to the printer's answer, keeps to the one timeout.
                std::_Exit(f.stage() == io::PortStage::Write && t.elapsed() < prazo + 1500 ? 0 : 2);
            }
        },
        ::testing::ExitedWithCode(0), c.motivo);
}

// The small job of 200 bytes can be handed over before the drop is noticed, which is why two
// messages are allowed. The 32 MiB and 64 MiB jobs are meant to be too large for the connection's
// buffers, so the sender is still writing when the printer resets or stops reading. The "1 s" in
// the last message comes from the 1000 ms timeout in the test, so the two must change together.
INSTANTIATE_TEST_SUITE_P(
    Defeitos, ImpressoraQueFalha,
    ::testing::Values(
        // Dropped before or after the job reached it: a reset or a close, either way not taken.
        CasoDefeito{"AcceptsAndDrops", ImpressoraDefeituosa::Defeito::AceitaEDerruba, 200,
                    "(reiniciada pela impressora|fechou a conexão sem informar sua situação)"},
        CasoDefeito{"HalfClosesThenResets", ImpressoraDefeituosa::Defeito::LeParteEReinicia, 32 << 20, "reiniciada pela impressora"},
        CasoDefeito{"NeverReads", ImpressoraDefeituosa::Defeito::NuncaLe, 64 << 20, "não recebeu o trabalho em 1 s"}),
    [](const auto& info) { return std::string(info.param.nome); });

// What a network printer does after the job decides what the job became:
// its status answer (with its flags), or no answer within the deadline.
struct CasoImpressora {
    const char* nome;
    ImpressoraZebra::Modo modo;
    // Serves twice: the fake printer answers with it, and the reply of a taken job must carry the
    // same flags.
    io::PrinterStatus situacao;
    const char* opcao;          // appended to the destination
    io::Delivery entrega;       // when the job is taken
    // Also chooses the deadline of the test: 1000 ms when a failure is expected, 600000 ms
    // otherwise.
    const char* falha;          // nullptr: taken; else what the failure says
};

void PrintTo(const CasoImpressora& c, std::ostream* os) { *os << c.nome; }

class ImpressoraDepoisDoTrabalho : public ::testing::TestWithParam<CasoImpressora> {};

TEST_P(ImpressoraDepoisDoTrabalho, StatusAnswerIsTheProof)
{
    const CasoImpressora& c = GetParam();
    // Failures end at a short deadline; a printer that proves the label gets one the job could
    // never reach, so a station that waited for the printer's close would not end at all.
    const int prazo = c.falha ? 1000 : 600000;
    const QByteArray trabalho = "^XA^FO50,50^FD" + QByteArray(900, 'L') + "^FS^XZ\r\n";   // 931 bytes, as a demo label
    // Locals are destroyed in reverse order, and the destructor of a future from std::async blocks
    // until its call has ended. Declared after the printer, it would wait while the printer still
    // held the connection, and a failed assertion below could hang.
    std::future<io::PrinterReply> chamada;   // ends after the printer, which lets a waiting station go
    ImpressoraZebra impressora(c.modo, c.situacao);
    chamada = std::async(std::launch::async, [&] {
        return io::writeToPrinterPort(impressora.destino() + QLatin1String(c.opcao), trabalho, prazo);
    });
    // Polling with a zero wait keeps this thread's event loop running, which a plain get() would
    // block. The 30 s limit is far below the 600 s deadline of the successful cases, so a call
    // that waited out its deadline fails here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chamada.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        << "the station still holds the job the printer holds open";
    try {
        // get() rethrows in this thread what the call threw in its own, so the handler below sees
        // a PortFailure from the sender.
        const io::PrinterReply r = chamada.get();
        EXPECT_EQ(c.falha, nullptr) << "taken";
        EXPECT_EQ(int(r.delivery), int(c.entrega));
        EXPECT_EQ(r.status, c.situacao);
    } catch (const io::PortFailure& f) {
        ASSERT_NE(c.falha, nullptr) << f.what();
        EXPECT_EQ(f.stage(), io::PortStage::Write);
        EXPECT_TRUE(f.reason().contains(QString::fromUtf8(c.falha))) << f.what();
    }
    // The received bytes are compared only for the two modes in which the printer reads the job
    // and answers the query.
    if (c.modo == ImpressoraZebra::Modo::MantemAberta || c.modo == ImpressoraZebra::Modo::ReiniciaAposSituacao) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return impressora.trabalhos().size() == 1; }, 2000));
        EXPECT_EQ(impressora.trabalhos().first(), trabalho + "~HS");   // the query follows the label
    }
}

// The five flags are raised one at a time, so an answer that mixed up two of them would fail. Each
// of these jobs still counts as Answered: a printer out of paper or paused has proved that it
// holds the label. In the three failing cases the delivery value is not checked, and the "1 s" in
// their messages follows from the 1000 ms deadline. The last case marks the printer with
// ?status=0, so its job ends as Sent without a status answer.
INSTANTIATE_TEST_SUITE_P(
    Estados, ImpressoraDepoisDoTrabalho,
    ::testing::Values(
        CasoImpressora{"ReadyKeepsTheConnectionOpen", ImpressoraZebra::Modo::MantemAberta, {}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"PaperOut", ImpressoraZebra::Modo::MantemAberta, {true, false, false, false, false}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"Paused", ImpressoraZebra::Modo::MantemAberta, {false, true, false, false, false}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"BufferFull", ImpressoraZebra::Modo::MantemAberta, {false, false, true, false, false}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"HeadOpen", ImpressoraZebra::Modo::MantemAberta, {false, false, false, true, false}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"RibbonOut", ImpressoraZebra::Modo::MantemAberta, {false, false, false, false, true}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"ResetAfterAGoodStatus", ImpressoraZebra::Modo::ReiniciaAposSituacao, {}, "", io::Delivery::Answered, nullptr},
        CasoImpressora{"NeverReads", ImpressoraZebra::Modo::NuncaLe, {}, "", io::Delivery::Answered, "não informou sua situação em 1 s"},
        CasoImpressora{"InTheListenBacklog", ImpressoraZebra::Modo::NaoAceita, {}, "", io::Delivery::Answered, "não informou sua situação em 1 s"},
        CasoImpressora{"SlowReader", ImpressoraZebra::Modo::LeDevagar, {}, "", io::Delivery::Answered, "não informou sua situação em 1 s"},
        CasoImpressora{"AnswersNoStatusAndIsMarkedSo", ImpressoraZebra::Modo::SemSituacao, {}, "?status=0", io::Delivery::Sent, nullptr}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ImpressoraDepoisDoTrabalho, QueryUsesTheControlPrefixTheJobLeaves)
{
    ImpressoraZebra impressora;
    // The job itself changes the printer's control prefix to #, and the last argument tells the
    // sender so. A query still sent as ~HS would no longer be a command to that printer.
    const io::PrinterReply r = io::writeToPrinterPort(impressora.destino(), "~CT#^XA^XZ\r\n", 2000, '#');
    EXPECT_EQ(int(r.delivery), int(io::Delivery::Answered));
    ASSERT_TRUE(QTest::qWaitFor([&] { return impressora.trabalhos().size() == 1; }, 2000));
    EXPECT_EQ(impressora.trabalhos().first(), "~CT#^XA^XZ\r\n#HS");
}

TEST(ImpressoraDepoisDoTrabalho, StatusAnswerParsing)
{
    const io::PrinterStatus todas{true, true, true, true, true};
    // Round trip with all flags set, then with none: what the answer builder writes, the parser
    // must read back.
    EXPECT_EQ(io::parseHostStatus(io::hostStatusAnswer(todas)), todas);
    EXPECT_EQ(io::parseHostStatus(io::hostStatusAnswer({})), io::PrinterStatus{});
    const QByteArray completa = io::hostStatusAnswer({});
    EXPECT_FALSE(io::parseHostStatus(completa.left(completa.size() - 8)).has_value());   // two lines only
    // Puts x in the second field of the first line and keeps the later lines intact, so only that
    // field can cause the refusal. The literal is split after \x02 because a hex escape would
    // otherwise swallow the digits 030 as well.
    EXPECT_FALSE(io::parseHostStatus("\x02" "030,x,0,1245,000,0,0,0,000,0,0,0\x03\r\n" + completa.mid(completa.indexOf('\n') + 1))
                     .has_value());
    // Stray bytes ahead of the answer are skipped and do not spoil it.
    EXPECT_EQ(io::parseHostStatus("lixo" + io::hostStatusAnswer(todas)), todas);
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
        // 4 MiB is far more than a terminal buffers, so the write must stall with most of the job
        // unsent.
        io::writeToPrinterPort(pty.path(), QByteArray(4 << 20, 'D'), 500);
        ADD_FAILURE() << "a job nobody reads was taken whole";
    } catch (const io::PortFailure& f) {
        EXPECT_EQ(f.stage(), io::PortStage::Write);
        EXPECT_TRUE(QString::fromUtf8(f.what()).contains(QString::fromUtf8("não recebeu o trabalho"))) << f.what();
    }
    // Separates the two ways to end: giving up at 500 ms leaves ample room, while waiting for the
    // hang-up would take about 4000 ms.
    EXPECT_LT(t.elapsed(), 2500);
    // The thread uses pty, so it must finish before pty is destroyed. Destroying a thread that was
    // not joined would also end the program.
    desliga.join();
}

TEST(DispositivoQueNaoLe, PipeWhoseReaderGoesAwayDoesNotKillTheProgram)
{
    QTemporaryDir pasta;
    const QByteArray fifo = QFile::encodeName(pasta.filePath("impressora.fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process.
    // Running in a child turns that into a failed check here, since only a normal exit with code 0
    // passes.
    EXPECT_EXIT(
        {
            // The reader takes a little of the job and goes away.
            std::thread leitor([&] {
                // Opening a pipe for reading blocks until someone opens it for writing, so the
                // reader is released by the job's own open. It then takes at most 4096 bytes of
                // the 4 MiB, and its close leaves the sender writing to nobody.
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
                // Only a failure in the write stage counts: the pipe did open, and the job broke
                // off while it was being sent.
                std::_Exit(f.stage() == io::PortStage::Write ? 0 : 2);
            }
        },
        ::testing::ExitedWithCode(0), "");
}
