// Chilled weighing: scale strings through the interpreter in every reading
// mode, against only copying the same strings (the limit).
//   bench_weighing --benchmark_filter=Strings
#include "devices/U_RotinaBalanca.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct ModoLeitura {
    const char* nome;
    std::function<void(TBalanca&)> configura;
    std::function<QString(int)> quadro;   // frame i of a realistic stream
};

QString peso(int i, int digitos)
{
    // A carcass settling on the platform: a few moving values, then repeats.
    const int valor = (i % 16) < 4 ? 11800 + 37 * (i % 16) : 12050;
    return QString::number(valor).rightJustified(digitos, u'0');
}

const std::vector<ModoLeitura>& modos()
{
    static const std::vector<ModoLeitura> m = {
        {"caracter",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(3); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1); b.setPosicaoCaracterEstabilizacao(2); b.setCaracterPesoEstavel("E");
         },
         [](int i) { return "\x02" + QString((i % 16) < 4 ? u'M' : u'E') + peso(i, 7) + "kg\r"; }},
        {"repeticoes",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(3); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             b.setUtilizaEstabilizacaoBalanca(0); b.setQuantidadeVerificacoesPeso(3);
         },
         [](int i) { return "\x02 " + peso(i, 7) + "kg\r"; }},
        {"tamanho",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setTamanhoBuffer(9);
             b.setUtilizaProtocoloPrt1(true);
         },
         [](int i) { return "+" + peso(i, 7) + "kg\r\n"; }},
        {"indicador",
         [](TBalanca& b) {
             b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setFormaEnvioPeso(1);
             b.setPosicaoInicioIndicadorPesagem(1); b.setUtilizaEstabilizacaoBalanca(1);
         },
         [](int i) { return QString::number(1000 + i / 16) + " " + peso(i, 7) + "\r\n"; }},
        {"colchetes",
         [](TBalanca& b) { b.setProtocoloCapturaPeso(2); b.setUtilizaEstabilizacaoBalanca(1); },
         [](int i) {
             const QString v = peso(i, 5);
             return QString((i % 16) < 4 ? "[U" : "[") + v.left(3) + "." + v.mid(3) + "]\r\n";
         }},
    };
    return m;
}

std::vector<QString> quadros(const ModoLeitura& modo)
{
    std::vector<QString> q;
    for (int i = 0; i < 1024; ++i)
        q.push_back(modo.quadro(i));
    return q;
}

void nomeia(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(modos().size()); ++i)
        b->Arg(i);
}

void BM_ScaleStrings(benchmark::State& state)
{
    const ModoLeitura& modo = modos()[static_cast<std::size_t>(state.range(0))];
    const auto q = quadros(modo);
    TBalanca balanca;
    modo.configura(balanca);
    std::size_t i = 0;
    for (auto _ : state) {
        balanca.processarString(q[i++ & 1023]);
        benchmark::DoNotOptimize(balanca.Peso());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(modo.nome);
}
BENCHMARK(BM_ScaleStrings)->Apply(nomeia);

// The limit: each string's characters copied once, nothing interpreted.
void BM_CopyStrings(benchmark::State& state)
{
    const ModoLeitura& modo = modos()[static_cast<std::size_t>(state.range(0))];
    const auto q = quadros(modo);
    char16_t destino[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& s = q[i++ & 1023];
        std::memcpy(destino, s.utf16(), static_cast<std::size_t>(s.size()) * sizeof(char16_t));
        benchmark::DoNotOptimize(destino);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(modo.nome);
}
BENCHMARK(BM_CopyStrings)->Apply(nomeia);

} // namespace

BENCHMARK_MAIN();
