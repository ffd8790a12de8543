// Filling a ZPL template (values encoded so they stay text) and sending each
// label to a file destination, against writing the same bytes with plain
// writes. The template is prepared once per statement, as in printing.
#include "labels/U_EtiquetaZPL.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kEtiquetas = 10000;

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
}

BENCHMARK_MAIN();
