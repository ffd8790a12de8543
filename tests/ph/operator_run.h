#pragma once
// A seeded, randomized operator run over the real pH detail screen, its
// barcode reader and pH meter on pseudo-terminals and a fresh demo database,
// with a second station writing through a plain login. After every step the
// database and the screen are checked against a small model of what must hold.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace operatorrun {

// Company columns holding the plausibility window of a pH reading; a database
// without them uses the plant defaults.
struct JanelaPh {
    static constexpr const char* kColunaMinimo = "ph_minimo_leitura";
    static constexpr const char* kColunaMaximo = "ph_maximo_leitura";
    static constexpr double kMinimoPadrao = 4.50;
    static constexpr double kMaximoPadrao = 8.00;
};

enum class Tipo {
    EtiquetaValida,      // a half of the session; texto: padding around the label
    EtiquetaOutraMeia,   // a carcass of another session or day
    EtiquetaMalformada,  // texto: the label, "%K" standing for a half's 13-digit key
    LeituraPh,           // texto: the meter packet, without the final CR LF
    PhDigitado,          // texto: what the operator types into the pH cell of half `alvo`
    MarcaLinha,          // ticks or unticks "..." of half `alvo`
    MarcaTodas,          // alvo 0 / 1 / 2: select all, unselect all, invert
    Anomalia,            // records a motive on half `alvo` (alvo2: which motive offered)
    CabecalhoEstacao,    // this station edits its header: alvo 0 closing now, 1 clears it, 2 a closing sequence
    GravaEReabre,        // "&Grava" closes the screen; the list opens the session again
    Idioma,              // alvo: 0 Portuguese, 1 Spanish, 2 English
    OutraEstacaoCabecalho,   // the second station: alvo 0 toggles maturation, 1 releases, 2 withdraws the release
    OutraEstacaoPh,      // the second station records texto (a pH) on half `alvo`, unless it is the located one
    // ---- the station's whole cycle (executaCiclo)
    Pesagem,             // F1: opens or closes the weighing
    QuadroBalanca,       // texto: a scale frame between STX and CR ("S0120500" stable 120.500 kg, "M..." moving)
    Tara,                // texto: what the operator types into the tare box
    Confirma,            // F5
    Estorno,             // this station reverses the weighing of half `alvo`
    Baixa,               // writes off alvo2 halves from `alvo` on (shrink texto %); the second station weighs the middle one meanwhile
    OutraEstacaoPesa,    // the second station weighs half `alvo` through the routine
    OutraEstacaoEstorna, // the second station reverses half `alvo` through the routine
    Dispositivo,         // alvo 0 reader unplugged, 1 reader back, 2 meter unplugged, 3 meter back, 4 scale unplugged, 5 scale back
    EscolheBalanca,      // F6: the scale choice, left as it was
    Rajada,              // while the station is busy: label of half alvo, reading, label of half alvo2, reading (texto "pH1;pH2")
    MedidorCortado,      // texto: the start of a meter packet that never ends (the terminal drops it)
    AnomaliaExclui,      // removes one of the motives half `alvo` holds (alvo2: which one)
    SaidaLote,           // the lot of half `alvo` leaves the chamber: alvo2 0 shipped, 1 deboned or cancelled, 2 back in the chamber
};

// A short name of a kind of step, for tallies.
const char* nome(Tipo t);

struct Passo {
    Tipo tipo;
    int alvo = 0;
    int alvo2 = 0;
    QString texto;
};

// The invariants, as reported.
enum class Invariante { Ph, Grade, Cabecalho, Historico, Mensagem, Peso, PesagemUnica, Anomalias };
constexpr Invariante kInvariantes[] = {Invariante::Ph, Invariante::Grade, Invariante::Cabecalho, Invariante::Historico,
                                       Invariante::Mensagem, Invariante::Peso, Invariante::PesagemUnica, Invariante::Anomalias};
const char* nome(Invariante i);

struct Violacao {
    int passo = -1;   // 0-based index into the step list
    Invariante invariante = Invariante::Ph;
    QString detalhe;
    QString causa;    // the kind of step and what the model made of it, e.g. "pH meter packet, after a refused label"
};

struct Resultado {
    int passosExecutados = 0;
    std::vector<Violacao> violacoes;
    double msPorPasso = 0;
    // The station's own share: the steps without the checks after them (where the run measures it).
    double msPorPassoSemConferencia = 0;
    // Steps run per cause (kind of step and what the model made of it), where the run tallies them.
    std::map<QString, int> passosPorCausa;
    int contagem(Invariante i) const;
    bool primeira(Invariante i, Violacao& v) const;
};

// The steps of a seed: the same seed gives the same list on every machine.
std::vector<Passo> geraPassos(quint64 seed, int quantidade);

// One line per step, as printed on failure.
QString descreve(const Passo& p);
QString descreve(const std::vector<Passo>& passos);

struct Opcoes {
    // Stops at the first violation (replays while shrinking); else counts all,
    // the model taking the database as it is after each violation.
    bool paraNaPrimeira = false;
    // With paraNaPrimeira: only a violation of this invariant (with this cause) stops the run.
    std::optional<Invariante> so;
    std::optional<QString> soCausa;
    // Progress for long runs: steps done so far and violations so far.
    std::function<void(int, int)> progresso;
    int intervaloProgresso = 1000;
};

// Runs the steps on a fresh database with a fresh module, screen and ports.
// Needs a QApplication and the test cluster's environment (PGHOST, ...).
Resultado executa(const std::vector<Passo>& passos, const Opcoes& opcoes = {});

// The steps of the station's whole cycle: labels, meter readings, weighing open and close, scale
// frames, tares, F5, reversal, write-off, anomalies added and removed, the second station weighing
// and reversing, lots leaving the chamber, reader, meter and scale lost and back.
std::vector<Passo> geraPassosCiclo(quint64 seed, int quantidade);

// Runs cycle steps on a station without widgets that owns the station's cycle (real database,
// the module's data layer and the server routines): every stored weight is on the half of the
// last accepted label with one frame's gross and the tare in force at F5 (never a weight armed
// before the scale was lost); a half has at most one live weighing; every pH, weight and anomaly
// the model expects is what the database holds, and every change of them has its history row.
// With `tela`, the same steps go through the detail screen, its reader, meter and scale on
// pseudo-terminals, and its item grid shows what the database holds.
Resultado executaCiclo(const std::vector<Passo>& passos, const Opcoes& opcoes = {}, bool tela = false);

// The shortest sublist found that still breaks invariant `i` (with that cause,
// when given), each try a fresh run (of the cycle run when `ciclo`); at most `tentativas` replays and, when
// msMaximo > 0, no new replay after that long.
std::vector<Passo> encolhe(const std::vector<Passo>& passos, Invariante i, int tentativas = 60, qint64 msMaximo = 0,
                           const std::optional<QString>& causa = std::nullopt, bool ciclo = false, bool tela = false);

} // namespace operatorrun
