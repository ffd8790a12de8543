// Filling a ZPL template (values encoded so they stay text) and sending each
// label to a file destination, against writing the same bytes with plain
// writes. The template is prepared once per statement, as in printing.
// Then labels to a network printer that keeps the connection open and
// answers the status query, each one confirmed, against the raw limit: a
// connection per label with the bytes written and the socket closed.
// Ends with status 1 when a run failed or measured nothing.
#include "labels/U_EtiquetaZPL.h"
#include "platform/io/PrinterPort.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kEtiquetas = 10000;

bool g_falhou = false;

// A run whose figure would mean nothing: shown as an error, and the program fails.
void falha(benchmark::State& state, const char* motivo)
{
    g_falhou = true;
    state.SkipWithError(motivo);
}

const QString kModelo = QStringLiteral(
    "^XA^CI28^PW812^LL1218\n"
    "^FO40,40^A0N,40,40^FD<<empresa_nome>>^FS\n"
    "^FO40,90^A0N,30,30^FDSIF <<sif>>^FS\n"
    "^FO40,150^A0N,60,60^FDMEIA CARCACA <<banda>> - <<peca>>^FS\n"
    "^FO40,230^A0N,35,35^FDAbate: <<data_abate>>  Lote: <<lote>>  Seq.: <<sequencia>>^FS\n"
    "^FO40,280^A0N,35,35^FDCracha: <<cracha>>  D.I.A.: <<numero_dia>>^FS\n"
    "^FO40,330^A0N,35,35^FDPeso quente: <<peso>> kg^FS\n"
    "^FO40,380^A0N,50,50^FDClassificacao: <<classificacao>>  Destino: <<destino>>^FS\n"
    "^FO60,460^BY3^BCN,160,Y,N,N^FD<<codigo_barras>>^FS\n"
    "^PQ1^XZ");

const QStringList kColunas{"banda", "origem", "codigo_barras", "cracha", "data_abate", "sequencia", "lote", "peso",
                           "peca", "classificacao", "destino", "empresa_nome", "sif", "numero_dia"};

QStringList linha(int i)
{
    return {i % 2 ? "A" : "B", QString::number(i % 3 + 1), QStringLiteral("R%1%2%3").arg(i, 13, 10, QLatin1Char('0')).arg(i % 2 + 1).arg(i % 3 + 1),
            QStringLiteral("C%1").arg(i % 900 + 100), "15/12/2026", QStringLiteral("%1").arg(i % 9999, 4, 10, QLatin1Char('0')),
            "07", "132,5", "TRASEIRO", "EX", i % 10 == 0 ? "MI^UE_1" : "MI", QString::fromUtf8("Frigorífico Vale Verde"), "1234", "3"};
}

QVector<QStringList> linhas()
{
    QVector<QStringList> out;
    out.reserve(kEtiquetas);
    for (int i = 0; i < kEtiquetas; ++i) out << linha(i);
    return out;
}

void BM_ZplFillToFile(benchmark::State& state)
{
    const QVector<QStringList> dados = linhas();
    QTemporaryDir pasta;
    const QString destino = pasta.filePath("etiquetas.prn");
    for (auto _ : state) {
        QFile::remove(destino);
        const ModeloZPL modelo(kModelo, kColunas);
        for (const QStringList& valores : dados) EnviarImpressora(modelo.preenche(valores), destino, false);
    }
    if (QFileInfo(destino).size() == 0) falha(state, "no label reached the file");
    state.SetItemsProcessed(state.iterations() * kEtiquetas);
    state.counters["bytes_per_label"] = double(QFileInfo(destino).size()) / kEtiquetas;
}
BENCHMARK(BM_ZplFillToFile)->Unit(benchmark::kMillisecond);

// Filling alone: the template prepared and every value encoded, no output.
void BM_ZplFill(benchmark::State& state)
{
    const QVector<QStringList> dados = linhas();
    for (auto _ : state) {
        const ModeloZPL modelo(kModelo, kColunas);
        for (const QStringList& valores : dados) benchmark::DoNotOptimize(modelo.preenche(valores));
    }
    state.SetItemsProcessed(state.iterations() * kEtiquetas);
}
BENCHMARK(BM_ZplFill)->Unit(benchmark::kMillisecond);

void BM_WriteRawFile(benchmark::State& state)
{
    QVector<QByteArray> textos;
    const ModeloZPL modelo(kModelo, kColunas);
    for (const QStringList& valores : linhas()) textos << modelo.preenche(valores).toUtf8() + "\r\n";
    QTemporaryDir pasta;
    const QByteArray destino = QFile::encodeName(pasta.filePath("bruto.prn"));
    for (auto _ : state) {
        const int fd = ::open(destino.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const QByteArray& t : textos) benchmark::DoNotOptimize(::write(fd, t.constData(), size_t(t.size())));
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kEtiquetas);
}
BENCHMARK(BM_WriteRawFile)->Unit(benchmark::kMillisecond);

// A printer on 127.0.0.1 that reads every connection until the station
// closes it and, when asked, answers a ready status; it counts its answers.
class ImpressoraLocal {
public:
    ImpressoraLocal()
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_escuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_escuta, 1024) != 0) std::abort();   // room for the raw loop, which waits for nothing
        ::getsockname(m_escuta, reinterpret_cast<sockaddr*>(&a), &len);
        m_porta = ntohs(a.sin_port);
        m_thread = std::thread([this] { atende(); });
    }
    ~ImpressoraLocal()
    {
        ::shutdown(m_escuta, SHUT_RDWR);
        m_thread.join();
        ::close(m_escuta);
    }
    QString destino() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }
    int respostas() const { return m_respostas; }
    qint64 bytes() const { return m_bytes; }

private:
    void atende()
    {
        const QByteArray resposta = io::hostStatusAnswer({});
        for (;;) {
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0) return;
            QByteArray fim;
            char buf[8192];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) {
                m_bytes += n;
                fim = (fim + QByteArray(buf, int(n))).right(3);
                // Counted before it leaves: the station may read it and be counted first.
                if (io::endsWithHostStatusQuery(fim)) {
                    ++m_respostas;
                    ::send(c, resposta.constData(), size_t(resposta.size()), MSG_NOSIGNAL);
                }
            }
            ::close(c);
        }
    }
    int m_escuta = -1;
    int m_porta = 0;
    std::atomic<int> m_respostas{0};
    std::atomic<qint64> m_bytes{0};
    std::thread m_thread;
};

constexpr int kEtiquetasRede = 200;

void BM_LabelsConfirmedByAKeepOpenPrinter(benchmark::State& state)
{
    const QVector<QStringList> dados = linhas().mid(0, kEtiquetasRede);
    ImpressoraLocal impressora;
    const ModeloZPL modelo(kModelo, kColunas);
    int confirmadas = 0;
    for (auto _ : state)
        for (const QStringList& valores : dados)
            if (EnviarBytesImpressora(modelo.bytes(valores), impressora.destino(), modelo.prefixoControle()) == io::Delivery::Answered)
                ++confirmadas;
    if (confirmadas == 0) falha(state, "no label was confirmed by the printer's status answer");
    else if (impressora.respostas() != confirmadas) falha(state, "labels confirmed without the printer's answer");
    state.SetItemsProcessed(state.iterations() * kEtiquetasRede);
    state.counters["labels_per_s"] = benchmark::Counter(double(confirmadas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabelsConfirmedByAKeepOpenPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raw limit: a connection per label, its bytes written, closed; nothing confirmed.
void BM_RawSocketWritePerLabel(benchmark::State& state)
{
    QVector<QByteArray> textos;
    const ModeloZPL modelo(kModelo, kColunas);
    for (const QStringList& valores : linhas().mid(0, kEtiquetasRede)) textos << modelo.bytes(valores) + "\r\n";
    ImpressoraLocal impressora;
    const int porta = impressora.destino().section(':', -1).toInt();
    qint64 entregues = 0;   // labels whose every byte was written
    for (auto _ : state)
        for (const QByteArray& t : textos) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(porta));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
                && ::send(fd, t.constData(), size_t(t.size()), MSG_NOSIGNAL) == t.size())
                ++entregues;
            ::close(fd);
        }
    if (entregues == 0) falha(state, "no label was written");
    state.SetItemsProcessed(entregues);
    state.counters["labels_per_s"] = benchmark::Counter(double(entregues), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawSocketWritePerLabel)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const size_t executados = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (executados == 0) {
        std::fprintf(stderr, "bench_labels: no benchmark matched, nothing was measured\n");
        return 1;
    }
    if (g_falhou) {
        std::fprintf(stderr, "bench_labels: a run failed or measured nothing\n");
        return 1;
    }
    return 0;
}
