#include "ph/U_CalibracaoPH.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

double arredonda(double valor, int casas)
{
    const double escala = std::pow(10.0, casas);
    return std::round(valor * escala) / escala;
}

// Readings carry at most three decimals: compared in thousandths, a buffer read exactly at
// the tolerance is within it, as the server's numeric comparison has it.
long long milesimos(double valor) { return std::llround(valor * 1000.0); }

} // namespace

std::optional<ResultadoCalibracaoPH> CalculaCalibracaoPH(const std::vector<PontoCalibracaoPH>& pontos,
                                                          const RegraCalibracaoPH& regra)
{
    std::set<long long> tampoes;
    for (const PontoCalibracaoPH& p : pontos) tampoes.insert(milesimos(p.tampao));
    if (pontos.size() < 2 || tampoes.size() != pontos.size()) return std::nullopt;

    const double n = double(pontos.size());
    double mediaX = 0, mediaY = 0;
    for (const PontoCalibracaoPH& p : pontos) {
        mediaX += p.tampao / n;
        mediaY += arredonda(p.leitura, 3) / n;
    }
    double sxy = 0, sxx = 0;
    for (const PontoCalibracaoPH& p : pontos) {
        sxy += (p.tampao - mediaX) * (arredonda(p.leitura, 3) - mediaY);
        sxx += (p.tampao - mediaX) * (p.tampao - mediaX);
    }
    const double a = sxy / sxx;
    const double b = mediaY - a * mediaX;

    ResultadoCalibracaoPH r;
    r.inclinacao = arredonda(a * 100.0, 2);
    r.desvio = arredonda(a * 7.0 + b - 7.0, 3);
    if (r.desvio == 0) r.desvio = 0;   // no "-0,000" on the screen
    r.leiturasNaTolerancia = true;
    for (const PontoCalibracaoPH& p : pontos)
        if (std::abs(milesimos(p.leitura) - milesimos(p.tampao)) > milesimos(regra.tolerancia)) r.leiturasNaTolerancia = false;
    r.inclinacaoNaFaixa = r.inclinacao >= regra.inclinacaoMinima && r.inclinacao <= regra.inclinacaoMaxima;
    return r;
}
