/*
 * Computes what a pH meter should read in its buffers and judges what it did read.
 * PontosNaTemperatura pairs readings with table values interpolated by ValorTampaoPH, and those
 * points go to CalculaCalibracaoPH for a calibration or singly to JulgaVerificacaoPH for a check.
 * Tolerances and buffer identities are compared in whole thousandths, so floating-point noise does
 * not decide a verdict. RecusaCalibracaoPH stands apart and turns a calibration state into the
 * message that refuses a reading.
 */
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

bool foraDaTolerancia(const PontoCalibracaoPH& p, const RegraCalibracaoPH& regra)
{
    // The limit itself passes: 4.06 read for 4.01 differs by 50 thousandths, which a tolerance of
    // 0.05 accepts, while 51 is refused.
    return std::abs(milesimos(p.leitura) - milesimos(p.esperado)) > milesimos(regra.tolerancia);
}

double semZeroNegativo(double valor) { return valor == 0 ? 0 : valor; }   // no "-0,000" on the screen

} // namespace

const TabelaTampoesPH& TabelaTampoesPHPadrao()
{
    static const TabelaTampoesPH tabela = [] {
        const double temperaturas[] = {0, 5, 10, 15, 20, 25, 30, 35, 40};
        const struct {
            double tampao;
            double valores[9];
        } tampoes[] = {
            {4.01, {4.01, 4.00, 4.00, 4.00, 4.00, 4.01, 4.01, 4.02, 4.03}},
            {7.00, {7.13, 7.10, 7.07, 7.04, 7.02, 7.00, 6.99, 6.98, 6.97}},
            {10.01, {10.32, 10.25, 10.18, 10.12, 10.06, 10.01, 9.97, 9.93, 9.89}},
        };
        TabelaTampoesPH t;
        for (const auto& b : tampoes)
            for (int i = 0; i < 9; ++i) t.push_back({b.tampao, temperaturas[i], b.valores[i]});
        return t;
    }();
    return tabela;
}

std::optional<double> ValorTampaoPH(const TabelaTampoesPH& tabela, double tampao, double temperatura)
{
    const LinhaTampaoPH* abaixo = nullptr;
    const LinhaTampaoPH* acima = nullptr;
    for (const LinhaTampaoPH& l : tabela) {
        if (milesimos(l.tampao) != milesimos(tampao)) continue;
        // Keeps the nearest row on either side of the temperature, so the table needs no
        // particular order. An exact match becomes both neighbours at once.
        if (l.temperatura <= temperatura && (!abaixo || l.temperatura > abaixo->temperatura)) abaixo = &l;
        if (l.temperatura >= temperatura && (!acima || l.temperatura < acima->temperatura)) acima = &l;
    }
    // One side is missing when the temperature lies outside the rows or the buffer is not in the
    // table; nothing is extrapolated.
    if (!abaixo || !acima) return std::nullopt;
    // Both neighbours at the same temperature would make the division below 0 by 0.
    if (abaixo->temperatura == acima->temperatura) return arredonda(abaixo->valor, 3);
    // Buffer 7.00 at 22 °C lies between 7.02 at 20 °C and 7.00 at 25 °C: 7.02 - 0.02 * 2 / 5 =
    // 7.012.
    return arredonda(abaixo->valor + (acima->valor - abaixo->valor) * (temperatura - abaixo->temperatura)
                                         / (acima->temperatura - abaixo->temperatura),
                     3);
}

std::optional<std::vector<PontoCalibracaoPH>> PontosNaTemperatura(const TabelaTampoesPH& tabela,
                                                                  const std::vector<double>& tampoes,
                                                                  const std::vector<double>& leituras, double temperatura)
{
    std::vector<PontoCalibracaoPH> pontos;
    // Buffers and readings are matched by position, and entries beyond the shorter list are
    // ignored. One buffer without a value discards the whole set, so no partial calibration comes
    // out.
    for (size_t i = 0; i < tampoes.size() && i < leituras.size(); ++i) {
        const std::optional<double> esperado = ValorTampaoPH(tabela, tampoes[i], temperatura);
        if (!esperado) return std::nullopt;
        pontos.push_back({tampoes[i], leituras[i], *esperado});
    }
    return pontos;
}

ResultadoVerificacaoPH JulgaVerificacaoPH(const PontoCalibracaoPH& p, const RegraCalibracaoPH& regra)
{
    return {semZeroNegativo(arredonda(arredonda(p.leitura, 3) - p.esperado, 3)), !foraDaTolerancia(p, regra)};
}

std::optional<ResultadoCalibracaoPH> CalculaCalibracaoPH(const std::vector<PontoCalibracaoPH>& pontos,
                                                          const RegraCalibracaoPH& regra)
{
    // The set drops repeated buffers, so a size that differs from the list's means one was given
    // twice, and that is refused just as fewer than two points are.
    std::set<long long> tampoes;
    for (const PontoCalibracaoPH& p : pontos) tampoes.insert(milesimos(p.tampao));
    if (pontos.size() < 2 || tampoes.size() != pontos.size()) return std::nullopt;

    const double n = double(pontos.size());
    double mediaX = 0, mediaY = 0;
    for (const PontoCalibracaoPH& p : pontos) {
        mediaX += p.esperado / n;
        mediaY += arredonda(p.leitura, 3) / n;
    }
    double sxy = 0, sxx = 0;
    for (const PontoCalibracaoPH& p : pontos) {
        sxy += (p.esperado - mediaX) * (arredonda(p.leitura, 3) - mediaY);
        sxx += (p.esperado - mediaX) * (p.esperado - mediaX);
    }
    // Readings 4.05 and 7.02 for 4.01 and 7.00 give 2.97 / 2.99 = 0.9933, a slope of 99.33 %.
    const double a = sxy / sxx;
    const double b = mediaY - a * mediaX;

    ResultadoCalibracaoPH r;
    r.inclinacao = arredonda(a * 100.0, 2);
    // The line's error at pH 7 is the starting value; the loop below replaces it with the measured
    // error if the neutral buffer was read. In the example above that is 7.02 - 7.00 = 0.02.
    r.desvio = arredonda(a * 7.0 + b - 7.0, 3);
    r.leiturasNaTolerancia = true;
    for (const PontoCalibracaoPH& p : pontos) {
        if (milesimos(p.tampao) == milesimos(kTampaoNeutroPH)) r.desvio = arredonda(arredonda(p.leitura, 3) - p.esperado, 3);
        if (foraDaTolerancia(p, regra)) r.leiturasNaTolerancia = false;
    }
    r.desvio = semZeroNegativo(r.desvio);
    // The rounded slope is judged, the same figure that is shown: 94.996 becomes 95.00 and passes
    // a minimum of 95.
    r.inclinacaoNaFaixa = r.inclinacao >= regra.inclinacaoMinima && r.inclinacao <= regra.inclinacaoMaxima;
    return r;
}

QString RecusaCalibracaoPH(const SituacaoCalibracaoPH& s, bool digitada)
{
    if (!s.vencida || (digitada && s.permiteDigitada)) return {};
    QString motivo;
    // The order matters: without any calibration there is no date to quote, and a refused last
    // calibration is named before an expired one.
    if (!s.calibrada)
        motivo = QStringLiteral("O medidor de pH desta estação não foi calibrado.");
    else if (!s.ultimaAprovada)
        motivo = QStringLiteral("A última calibração do medidor de pH (%1) foi reprovada.")
                     .arg(s.ultima.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    else
        motivo = QStringLiteral("A calibração do medidor de pH venceu em %1.")
                     .arg(s.validaAte.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return motivo + QStringLiteral(" Calibre-o com F7-Calibrar pH (tampões de pH) antes de registrar leituras.");
}
