/*
 * Turns the pH values of a session's halves into counts, shares, spread and bands, and then into
 * two lines of Portuguese text. limitesDaChecagem() builds the limits, calculaEstatisticaPH()
 * judges the values by them, and descreveEstatisticaPH() words the result. The functions keep no
 * state between calls.
 */
#include "ph/EstatisticaPH.h"

#include <QLocale>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace {

const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);

// Readings have two decimals; compared in hundredths to avoid binary noise.
long centesimos(double v) { return std::lround(v * 100); }

QString numero(double v, int casas) { return kBr.toString(v, 'f', casas); }

} // namespace

LimitesPH limitesDaChecagem(const QVariant& phMinimo, const QVariant& phMaximo, const QVariant& phMaximoNaoMaturado,
                            bool maturacao)
{
    LimitesPH l;
    l.maturacao = maturacao;
    // Without both ends there is no range to judge by: definidos stays false and the share within
    // limits stays 0.
    if (phMinimo.isNull() || phMaximo.isNull())
        return l;
    l.definidos = true;
    l.minimo = phMinimo.toDouble();
    // A maximum of 5.90 with an allowance of 0.10 becomes 6.00 without maturation; a null
    // allowance adds 0.
    l.maximo = phMaximo.toDouble() + (maturacao ? 0.0 : phMaximoNaoMaturado.toDouble());
    return l;
}

EstatisticaPH calculaEstatisticaPH(const QVector<QVariant>& valores, const LimitesPH& limites,
                                   const QVector<bool>& baixadas)
{
    EstatisticaPH e;
    e.limites = limites;
    QVector<double> v;
    for (qsizetype i = 0; i < valores.size(); ++i) {
        const QVariant& x = valores[i];
        // A reading counts even when its half is marked in baixadas. A baixadas shorter than
        // valores leaves the remaining empty halves pending.
        if (!x.isNull() && x.isValid())
            v.append(x.toDouble());
        else if (i < baixadas.size() && baixadas[i])
            ++e.baixadasSemPH;
        else
            ++e.pendentes;
    }
    e.leituras = int(v.size());
    // Returning here keeps the divisions by n below from meeting zero; the pending counts are
    // already filled.
    if (v.isEmpty())
        return e;
    std::sort(v.begin(), v.end());
    double soma = 0;
    int dentro = 0, acima = 0;
    QMap<int, int> faixas;
    for (double x : v) {
        soma += x;
        const long c = centesimos(x);
        if (limites.definidos && c >= centesimos(limites.minimo) && c <= centesimos(limites.maximo))
            ++dentro;
        // Strictly above: 6.00 is left out, 6.01 counts.
        if (c > 600)
            ++acima;
        // 5.47 becomes 547 hundredths and falls in band 54. The map keeps the bands in ascending
        // order, and bands without readings are absent.
        ++faixas[int(c / 10)];
    }
    const int n = e.leituras;
    e.media = soma / n;
    // Relies on the sort above; an even count takes the mean of the two middle values.
    e.mediana = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    double quadrados = 0;
    for (double x : v)
        quadrados += (x - e.media) * (x - e.media);
    e.desvio = n > 1 ? std::sqrt(quadrados / (n - 1)) : 0;
    e.percentualDentroLimites = 100.0 * dentro / n;
    e.percentualAcima6 = 100.0 * acima / n;
    for (auto it = faixas.cbegin(); it != faixas.cend(); ++it)
        e.faixas.append({it.key(), it.value()});
    return e;
}

QStringList descreveEstatisticaPH(const EstatisticaPH& e)
{
    QString pendentes = QStringLiteral("Pendentes: %1").arg(e.pendentes);
    if (e.baixadasSemPH > 0)
        pendentes += QStringLiteral("   Baixadas sem pH: %1").arg(e.baixadasSemPH);
    // Mean, median and shares mean nothing without readings, so a single line is returned instead
    // of two.
    if (e.leituras == 0)
        return {QStringLiteral("Nenhuma leitura de pH registrada.   ") + pendentes};
    const QString limites =
        e.limites.definidos
            ? QStringLiteral("Dentro dos limites da checagem (%1 a %2, %3): %4%")
                  .arg(numero(e.limites.minimo, 2), numero(e.limites.maximo, 2),
                       e.limites.maturacao ? QStringLiteral("com maturação") : QStringLiteral("sem maturação"),
                       numero(e.percentualDentroLimites, 1))
            : QStringLiteral("Limites de pH da planta não cadastrados");
    return {QStringLiteral("Leituras: %1   %2   Média: %3   Mediana: %4   Desvio padrão: %5")
                .arg(e.leituras)
                .arg(pendentes, numero(e.media, 2), numero(e.mediana, 2), numero(e.desvio, 2)),
            QStringLiteral("%1   Acima de 6,0: %2%").arg(limites, numero(e.percentualAcima6, 1))};
}
