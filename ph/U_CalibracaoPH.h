#pragma once
#include <QDateTime>
#include <optional>
#include <vector>

// pH meter calibration against buffer solutions: the line of the meter's readings over the
// buffers' values gives the slope (in % of the ideal response) and the offset (the meter's
// error at pH 7). The server records a calibration with the same figures and verdict; the
// dialog shows them while the operator reads the buffers.

// Buffers a plant may calibrate with.
inline constexpr double kTampoesCalibracaoPH[] = {4.01, 7.00, 10.01};

struct PontoCalibracaoPH {
    double tampao = 0;    // the buffer's value
    double leitura = 0;   // what the meter read in it
};

// The company's acceptance rule.
struct RegraCalibracaoPH {
    double tolerancia = 0.05;          // how far a buffer may read from its value
    double inclinacaoMinima = 95;      // slope window, %
    double inclinacaoMaxima = 105;
};

struct ResultadoCalibracaoPH {
    double inclinacao = 0;   // %, two decimals
    double desvio = 0;       // pH at the neutral point, three decimals
    bool leiturasNaTolerancia = false;
    bool inclinacaoNaFaixa = false;
    bool aprovada() const { return leiturasNaTolerancia && inclinacaoNaFaixa; }
};

// Least-squares line of the readings over the buffers (exact for two). Nothing when fewer
// than two distinct buffers are given.
std::optional<ResultadoCalibracaoPH> CalculaCalibracaoPH(const std::vector<PontoCalibracaoPH>& pontos,
                                                          const RegraCalibracaoPH& regra);

// The calibration state of the session's station under a company's rule, as the server
// keeps it (vorta_pec.calibracao_ph_situacao).
struct SituacaoCalibracaoPH {
    bool calibrada = false;          // the station has any calibration
    bool ultimaAprovada = false;
    QDateTime ultima;                // when the last one was made
    QDateTime validaAte;             // until when the last accepted one holds (null: no limit)
    bool vencida = false;            // the rule is on and nothing is valid now
    bool permiteDigitada = true;     // typed pH taken while due
};
