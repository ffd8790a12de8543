#pragma once
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The pH limits a session is judged by, as the PSO/PHS check applies the
// plant's parameters: from the minimum to the maximum, widened by the
// allowance for chambers without maturation.
struct LimitesPH {
    bool definidos = false;   // the plant has its pH limits
    bool maturacao = false;
    double minimo = 0;
    double maximo = 0;
};
// From the plant's parameters (null when not set) and the session's maturation.
LimitesPH limitesDaChecagem(const QVariant& phMinimo, const QVariant& phMaximo, const QVariant& phMaximoNaoMaturado,
                            bool maturacao);

// Figures of a session's halves: how many were read and how many wait for
// a pH, the distribution per 0.1 band, the share within the limits and above
// 6.0, mean, median and spread (sample standard deviation).
struct EstatisticaPH {
    LimitesPH limites;
    int leituras = 0;
    int pendentes = 0;
    int baixadasSemPH = 0;   // written off by hand before a pH: never to be read
    double media = 0;
    double mediana = 0;
    double desvio = 0;
    double percentualDentroLimites = 0;   // 0..100, with the limits defined
    double percentualAcima6 = 0;          // 0..100
    // Halves per band; a band is named by its lower bound in tenths (54 = 5.40 to 5.49).
    QVector<QPair<int, int>> faixas;
};
// One value per half; a null value is a half still waiting for its pH,
// unless baixadas marks it written off.
EstatisticaPH calculaEstatisticaPH(const QVector<QVariant>& valores, const LimitesPH& limites,
                                   const QVector<bool>& baixadas = {});

// The figures in two lines, the counts and the shares; the second names
// the limits used.
QStringList descreveEstatisticaPH(const EstatisticaPH& e);
