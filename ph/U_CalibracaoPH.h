#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// pH meter calibration against buffer solutions: each buffer is what its table says at the
// calibration's temperature; the line of the meter's readings over those values gives the
// slope (in % of the ideal response), and the offset is the error read in the neutral buffer
// (without it, the line's at pH 7). A check reads one buffer and is judged by its error. The
// server records both with the same figures and verdict; the dialog shows them while the
// operator reads the buffers.

// Buffers a plant may calibrate with.
inline constexpr double kTampoesCalibracaoPH[] = {4.01, 7.00, 10.01};

// The neutral buffer, where the offset is read.
inline constexpr double kTampaoNeutroPH = 7.00;

// One row of a buffer's table: its value at a temperature.
struct LinhaTampaoPH {
    double tampao = 0;        // the buffer (its value at 25 °C)
    double temperatura = 0;   // °C
    double valor = 0;
};
using TabelaTampoesPH = std::vector<LinhaTampaoPH>;

// The technical buffers' published tables (0 to 40 °C), the server's defaults, for what runs
// without the server (the station simulator's meter).
const TabelaTampoesPH& TabelaTampoesPHPadrao();

// A buffer's value at a temperature, linear between its table's rows, three decimals; nothing
// outside the table.
std::optional<double> ValorTampaoPH(const TabelaTampoesPH& tabela, double tampao, double temperatura);

struct PontoCalibracaoPH {
    double tampao = 0;     // the buffer
    double leitura = 0;    // what the meter read in it
    double esperado = 0;   // the buffer's value at the calibration's temperature
};

// The buffers read at a temperature, each with its value from the tables; nothing when a
// buffer's table does not cover the temperature.
std::optional<std::vector<PontoCalibracaoPH>> PontosNaTemperatura(const TabelaTampoesPH& tabela,
                                                                  const std::vector<double>& tampoes,
                                                                  const std::vector<double>& leituras, double temperatura);

// The company's acceptance rule.
struct RegraCalibracaoPH {
    double tolerancia = 0.05;          // how far a buffer may read from its value
    double inclinacaoMinima = 95;      // slope window, %
    double inclinacaoMaxima = 105;
};

struct ResultadoCalibracaoPH {
    double inclinacao = 0;   // %, two decimals
    double desvio = 0;       // pH error at the neutral buffer, three decimals
    bool leiturasNaTolerancia = false;
    bool inclinacaoNaFaixa = false;
    bool aprovada() const { return leiturasNaTolerancia && inclinacaoNaFaixa; }
};

// Least-squares line of the readings over the buffers' values (exact for two). Nothing when
// fewer than two distinct buffers are given.
std::optional<ResultadoCalibracaoPH> CalculaCalibracaoPH(const std::vector<PontoCalibracaoPH>& pontos,
                                                          const RegraCalibracaoPH& regra);

// A check of one buffer: its error, passed within the tolerance.
struct ResultadoVerificacaoPH {
    double desvio = 0;
    bool aprovada = false;
};
ResultadoVerificacaoPH JulgaVerificacaoPH(const PontoCalibracaoPH& ponto, const RegraCalibracaoPH& regra);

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
// The refusal of a pH under that state ("" when it is taken): meter readings need a valid
// calibration, typed ones too unless the company allows them.
QString RecusaCalibracaoPH(const SituacaoCalibracaoPH& situacao, bool digitada);
