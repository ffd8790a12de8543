// The randomized operator run in CI: a thousand steps of each of three seeds over the
// real detail screen, its reader and meter ports and the database, longer runs of the
// station's whole cycle without widgets and a shorter one through the screen, every
// invariant checked after every step. OPERATOR_RUN_SEED and OPERATOR_RUN_STEPS replay
// another seed or a longer run; build/bin/operator-soak runs for hours.
#include "tests/ph/operator_run.h"

#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace {

using namespace operatorrun;

// The seeds CI runs, or the one OPERATOR_RUN_SEED names.
std::vector<quint64> sementes()
{
    bool ok = false;
    const quint64 s = qEnvironmentVariable("OPERATOR_RUN_SEED").toULongLong(&ok);
    return ok ? std::vector<quint64>{s} : std::vector<quint64>{20261215, 20261217, 31337};
}

int quantidade()
{
    bool ok = false;
    const int n = qEnvironmentVariable("OPERATOR_RUN_STEPS").toInt(&ok);
    return ok && n > 0 ? n : 1000;
}

TEST(OperatorRun, ThousandsOfRandomStepsKeepEveryInvariant)
{
    const int n = quantidade();
    for (const quint64 seed : sementes()) {
        std::cout << "operator run: seed " << seed << ", " << n << " steps" << std::endl;
        const std::vector<Passo> passos = geraPassos(seed, n);
        Opcoes opcoes;
        opcoes.paraNaPrimeira = true;
        Resultado r;
        ASSERT_NO_THROW(r = executa(passos, opcoes)) << "seed " << seed;
        std::cout << "operator run: " << r.passosExecutados << " steps, " << r.msPorPasso << " ms per step" << std::endl;
        if (r.violacoes.empty()) {
            EXPECT_EQ(r.passosExecutados, n);
            continue;
        }
        const Violacao v = r.violacoes.front();
        const std::vector<Passo> prefixo(passos.begin(), passos.begin() + v.passo + 1);
        // Shrinking replays on fresh databases: bounded so the test ends in time.
        const std::vector<Passo> menor = encolhe(prefixo, v.invariante, 40, 40000);
        ADD_FAILURE() << "seed " << seed << ": invariant \"" << nome(v.invariante) << "\" broken at step " << v.passo + 1
                      << ": " << v.detalhe.toStdString() << "\nshortest failing step list found (" << menor.size() << " steps):\n"
                      << descreve(menor).toStdString();
    }
}

// A value typed on a half another station changed meanwhile is stored, or refused with its
// reason; either way the row then shows what the database holds.
TEST(OperatorRun, ATypedValueOnAHalfAnotherStationChangedIsStoredOrRefused)
{
    // The row still shows this station's 5,00 when the same value is typed again.
    for (const QString& deNovo : {QStringLiteral("5"), QStringLiteral("5,00")}) {
        const int meia = 5;
        const std::vector<Passo> passos{{Tipo::PhDigitado, meia, 0, QStringLiteral("5")},
                                        {Tipo::OutraEstacaoPh, meia, 0, QStringLiteral("6.47")},
                                        {Tipo::PhDigitado, meia, 0, deNovo}};
        Opcoes opcoes;
        opcoes.paraNaPrimeira = true;
        const Resultado r = executa(passos, opcoes);
        EXPECT_EQ(r.passosExecutados, 3);
        for (const Violacao& v : r.violacoes)
            ADD_FAILURE() << "typed again \"" << deNovo.toStdString() << "\": \"" << nome(v.invariante) << "\" broken at step "
                          << v.passo + 1 << ": " << v.detalhe.toStdString();
    }
}

// The whole cycle (weighing, reversal, write-off, the second station, devices) headless, on seeds
// of ours: steps run without widgets are cheap, so CI runs many of them.
TEST(OperatorRun, TheStationsWholeCycleHeadlessKeepsEveryInvariant)
{
    for (const quint64 seed : {quint64(20261216), quint64(7), quint64(424242)}) {
        const int n = 2500;
        const std::vector<Passo> passos = geraPassosCiclo(seed, n);
        Opcoes opcoes;
        opcoes.paraNaPrimeira = true;
        Resultado r;
        ASSERT_NO_THROW(r = executaCiclo(passos, opcoes)) << "seed " << seed;
        std::cout << "cycle run: seed " << seed << ", " << r.passosExecutados << " steps, " << r.msPorPasso << " ms per step" << std::endl;
        if (r.violacoes.empty()) {
            EXPECT_EQ(r.passosExecutados, n);
            continue;
        }
        const Violacao v = r.violacoes.front();
        const std::vector<Passo> menor =
            encolhe(std::vector<Passo>(passos.begin(), passos.begin() + v.passo + 1), v.invariante, 40, 40000, std::nullopt, true);
        ADD_FAILURE() << "seed " << seed << ": invariant \"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << ": "
                      << v.detalhe.toStdString() << "\nshortest failing step list found (" << menor.size() << " steps):\n"
                      << descreve(menor).toStdString();
    }
}

// The same cycle through the detail screen, its reader, meter and scale on pseudo-terminals: short,
// the screen's steps are the slow ones. An earlier step list of this seed found the write-off fault below.
TEST(OperatorRun, TheStationsWholeCycleThroughTheScreenKeepsEveryInvariant)
{
    const quint64 seed = 20261220;
    const int n = 400;
    const std::vector<Passo> passos = geraPassosCiclo(seed, n);
    Opcoes opcoes;
    opcoes.paraNaPrimeira = true;
    Resultado r;
    ASSERT_NO_THROW(r = executaCiclo(passos, opcoes, true)) << "seed " << seed;
    std::cout << "cycle run on the screen: seed " << seed << ", " << r.passosExecutados << " steps, " << r.msPorPasso << " ms per step"
              << std::endl;
    EXPECT_EQ(r.passosExecutados, n);
    for (const Violacao& v : r.violacoes)
        ADD_FAILURE() << "seed " << seed << ": invariant \"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << " ("
                      << v.causa.toStdString() << "): " << v.detalhe.toStdString() << "\n"
                      << descreve(std::vector<Passo>(passos.begin(), passos.begin() + v.passo + 1)).toStdString();
}

// The screen writes off two marked halves, one of which another station weighed after the rows
// were read: the server refuses that half in the staff's words, and nothing else is shown (no
// statement runs in the aborted transaction before the rollback).
TEST(OperatorRun, AWriteOffOfAHalfWeighedElsewhereShowsOnlyTheServersRefusal)
{
    const std::vector<Passo> passos{{Tipo::OutraEstacaoPesa, 355}, {Tipo::Baixa, 270, 2, QStringLiteral("2")}};
    Opcoes opcoes;
    const Resultado r = executaCiclo(passos, opcoes, true);
    EXPECT_EQ(r.passosExecutados, 2);
    for (const Violacao& v : r.violacoes)
        ADD_FAILURE() << "\"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << ": " << v.detalhe.toStdString();
}

// A half weighed here and then reversed by another station (the rows not read since) takes its
// label again: the station asks the server before it says the half is weighed.
TEST(OperatorRun, AHalfReversedElsewhereTakesItsLabelAgain)
{
    const std::vector<Passo> passos{{Tipo::Pesagem},
                                    {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0000000")},
                                    {Tipo::EtiquetaValida, 20, 1, QStringLiteral("%L")},
                                    {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0234874")},
                                    {Tipo::Confirma},
                                    {Tipo::OutraEstacaoEstorna, 20},
                                    {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0000000")},
                                    {Tipo::EtiquetaValida, 20, 1, QStringLiteral("%L")},
                                    {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0212345")},
                                    {Tipo::Confirma}};
    Opcoes opcoes;
    const Resultado r = executaCiclo(passos, opcoes, true);
    EXPECT_EQ(r.passosExecutados, int(passos.size()));
    // The weighing open: both labels pass and both weights are stored.
    for (const char* causa : {"label of a half of the session, accepted", "F5, armed"})
        EXPECT_EQ(r.passosPorCausa.count(QString::fromLatin1(causa)) ? r.passosPorCausa.at(QString::fromLatin1(causa)) : 0, 2) << causa;
    for (const Violacao& v : r.violacoes)
        ADD_FAILURE() << "\"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << " (" << v.causa.toStdString()
                      << "): " << v.detalhe.toStdString();
}

// Anomalies and the scale lost, in both modes: a motive recorded at the chamber and removed again, one
// recorded at the pH check; once the half's lot left the chamber its anomalies and its pH neither come
// nor go (with the message), and they do once the lot is back; a weight armed before the scale was
// unplugged is never stored, one read after it is back is.
TEST(OperatorRun, AnomaliesAndTheScaleLostKeepEveryInvariantInBothModes)
{
    const Passo pesa[] = {{Tipo::Pesagem}, {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0000000")},
                          {Tipo::EtiquetaValida, 20, 1, QStringLiteral("%L")}, {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0234874")}};
    const struct {
        const char* caso;
        std::vector<Passo> depois;
        std::map<QString, int> causas;   // steps the run must have walked, by cause
    } casos[] = {
        {"anomalies on a half whose lot left",
         {{Tipo::Confirma}, {Tipo::Anomalia, 20, 8}, {Tipo::AnomaliaExclui, 20, 0}, {Tipo::Anomalia, 20, 1}, {Tipo::SaidaLote, 20, 0},
          {Tipo::LeituraPh, 0, 0, QStringLiteral("0650")}, {Tipo::Anomalia, 20, 2}, {Tipo::AnomaliaExclui, 20, 0}, {Tipo::SaidaLote, 20, 1}, {Tipo::SaidaLote, 20, 2},
          {Tipo::AnomaliaExclui, 20, 0}},
         {{QStringLiteral("F5, armed"), 1}, {QStringLiteral("anomaly, recorded"), 2}, {QStringLiteral("anomaly removed, removed"), 2},
          {QStringLiteral("anomaly, half whose lot left"), 1}, {QStringLiteral("anomaly removed, half whose lot left"), 1},
          {QStringLiteral("lot leaves the chamber, left"), 1}, {QStringLiteral("lot leaves the chamber, back"), 1},
          {QStringLiteral("pH meter packet, reading on a half whose lot left"), 1}}},
        {"the scale unplugged with a weight armed",
         {{Tipo::Dispositivo, 4}, {Tipo::Confirma}, {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0150000")}, {Tipo::Dispositivo, 5},
          {Tipo::Confirma}, {Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0150000")}, {Tipo::Confirma}},
         {{QStringLiteral("F5, weight armed before the scale was lost"), 2}, {QStringLiteral("scale frame, scale unplugged: nothing read"), 1},
          {QStringLiteral("F5, armed"), 1}}},
    };
    for (const auto& c : casos) {
        std::vector<Passo> passos(std::begin(pesa), std::end(pesa));
        passos.insert(passos.end(), c.depois.begin(), c.depois.end());
        for (const bool tela : {false, true}) {
            SCOPED_TRACE(std::string(c.caso) + (tela ? ", through the screen" : ", headless"));
            const Resultado r = executaCiclo(passos, {}, tela);
            EXPECT_EQ(r.passosExecutados, int(passos.size()));
            for (const auto& [causa, quantos] : c.causas)
                EXPECT_EQ(r.passosPorCausa.count(causa) ? r.passosPorCausa.at(causa) : 0, quantos) << causa.toStdString();
            for (const Violacao& v : r.violacoes)
                ADD_FAILURE() << "\"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << " (" << v.causa.toStdString()
                              << "): " << v.detalhe.toStdString();
        }
    }
}

// The weighing opened while the scale is gone sets the scale up again, and with it the company's tare
// in the tare box, over a tare the operator typed: a write-off then takes that tare, in both modes.
TEST(OperatorRun, TheScaleSetUpAgainWhenTheWeighingOpensPutsTheCompanysTareInTheBox)
{
    const std::vector<Passo> passos{{Tipo::Tara, 0, 0, QStringLiteral("abc")}, {Tipo::Dispositivo, 4}, {Tipo::Pesagem},
                                    {Tipo::Baixa, 5, 2, QStringLiteral("2")}};
    for (const bool tela : {false, true}) {
        SCOPED_TRACE(tela ? "through the screen" : "headless");
        const Resultado r = executaCiclo(passos, {}, tela);
        EXPECT_EQ(r.passosExecutados, int(passos.size()));
        for (const Violacao& v : r.violacoes)
            ADD_FAILURE() << "\"" << nome(v.invariante) << "\" broken at step " << v.passo + 1 << " (" << v.causa.toStdString()
                          << "): " << v.detalhe.toStdString();
    }
}

// Every kind of cycle step is drawn, so the run walks the whole cycle.
TEST(OperatorRun, TheCycleStepsCoverEveryKind)
{
    std::set<Tipo> tipos;
    for (const Passo& p : geraPassosCiclo(11, 2000)) tipos.insert(p.tipo);
    for (Tipo t : {Tipo::EtiquetaValida, Tipo::EtiquetaOutraMeia, Tipo::EtiquetaMalformada, Tipo::LeituraPh, Tipo::Pesagem,
                   Tipo::QuadroBalanca, Tipo::Tara, Tipo::Confirma, Tipo::Estorno, Tipo::Baixa, Tipo::OutraEstacaoPesa,
                   Tipo::OutraEstacaoEstorna, Tipo::Dispositivo, Tipo::OutraEstacaoPh, Tipo::Idioma, Tipo::EscolheBalanca, Tipo::Rajada,
                   Tipo::MedidorCortado, Tipo::Anomalia, Tipo::AnomaliaExclui, Tipo::SaidaLote})
        EXPECT_TRUE(tipos.count(t)) << nome(t);
    std::set<int> dispositivos;
    for (const Passo& p : geraPassosCiclo(11, 2000))
        if (p.tipo == Tipo::Dispositivo) dispositivos.insert(p.alvo);
    EXPECT_EQ(dispositivos, (std::set<int>{0, 1, 2, 3, 4, 5})) << "each device unplugged and back";
}

TEST(OperatorRun, ASeedGivesTheSameStepsEveryTime)
{
    const auto a = geraPassos(7, 300), b = geraPassos(7, 300), c = geraPassos(8, 300);
    EXPECT_EQ(descreve(a), descreve(b));
    EXPECT_NE(descreve(a), descreve(c));
}

} // namespace
