// Long randomized operator runs:
//   operator-soak --steps N --seed S              the pH path through the detail screen
//   operator-soak --steps N --seed S --headless   the station's whole cycle without widgets
//   operator-soak --steps N --seed S --cycle      the station's whole cycle through the detail screen
//   operator-soak --steps N --seed S --compare    the cycle through the screen, then headless, and their ratio
// Needs the test cluster's environment (source the env file scripts/pgcluster writes).
// Prints the seed first, steps per second, violations per invariant with the shortest
// step list that still breaks each, and last "N steps, V invariant violations"; exits 1
// when V > 0 and 2 when a run did not run its steps.
#include "tests/ph/operator_run.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRandomGenerator>
#include <cstdio>
#include <map>

using namespace operatorrun;

namespace {

void linha(const QString& texto)
{
    std::printf("%s\n", texto.toLocal8Bit().constData());
    // Flushed at each line, so a long run sent to a file or pipe shows its progress as it happens.
    std::fflush(stdout);
}

// One run of a mode; its steps per second, 0 when it measured nothing.
double roda(const char* modo, bool ciclo, bool tela, quint64 seed, int n, int tentativas, bool porTipo, int& violacoes,
            double& estacaoPorSegundo)
{
    // ciclo picks the generator here, the runner below and the kind of replay in encolhe; the
    // three have to agree.
    const std::vector<Passo> passos = ciclo ? geraPassosCiclo(seed, n) : geraPassos(seed, n);
    Opcoes opcoes;
    opcoes.progresso = [](int feitos, int violacoes) {
        linha(QStringLiteral("  %1 steps, %2 invariant violations so far").arg(feitos).arg(violacoes));
    };
    Resultado r;
    try {
        // tela matters only for the whole cycle; the pH path is run without it.
        r = ciclo ? executaCiclo(passos, opcoes, tela) : executa(passos, opcoes);
    } catch (const std::exception& e) {
        linha(QStringLiteral("%1, seed %2: the run stopped: %3").arg(QLatin1String(modo), QString::number(seed), QString::fromUtf8(e.what())));
        // A return of 0 makes main stop with exit code 2; violacoes is left as it was.
        return 0;
    }
    // A run that did not run its steps, or took no time, measured nothing.
    if (r.passosExecutados != n || r.msPorPasso <= 0) {
        linha(QStringLiteral("%1: %2 of %3 steps ran in %4 ms per step: nothing measured")
                  .arg(QLatin1String(modo)).arg(r.passosExecutados).arg(n).arg(r.msPorPasso));
        return 0;
    }
    // 4 ms per step gives 250 steps per second. The check above has already ruled out a zero
    // divisor.
    const double porSegundo = 1000.0 / r.msPorPasso;
    linha(QStringLiteral("%1: %2 steps, %3 steps per second (%4 ms per step)")
              .arg(QLatin1String(modo)).arg(r.passosExecutados).arg(porSegundo, 0, 'f', 1).arg(r.msPorPasso, 0, 'f', 2));
    // Without this figure estacaoPorSegundo keeps the caller's 0, and main then prints no ratio
    // for the station alone.
    if (r.msPorPassoSemConferencia > 0) {
        estacaoPorSegundo = 1000.0 / r.msPorPassoSemConferencia;
        linha(QStringLiteral("%1: the station alone, without the checks after each step: %2 steps per second (%3 ms per step)")
                  .arg(QLatin1String(modo)).arg(estacaoPorSegundo, 0, 'f', 1).arg(r.msPorPassoSemConferencia, 0, 'f', 3));
    }
    for (Invariante i : kInvariantes)
        linha(QStringLiteral("  \"%1\": %2 violations").arg(QString::fromLatin1(nome(i))).arg(r.contagem(i)));
    for (const auto& [causa, quantos] : r.passosPorCausa) linha(QStringLiteral("  step %1: %2").arg(causa).arg(quantos));
    for (Invariante i : kInvariantes) {
        Violacao v;
        if (!r.primeira(i, v)) continue;
        // passo counts from 0 and the report from 1, so passo 0 is printed as step 1.
        linha(QStringLiteral("seed %1: \"%2\" broken %3 times; first at step %4: %5")
                  .arg(seed).arg(QString::fromLatin1(nome(i))).arg(r.contagem(i)).arg(v.passo + 1).arg(v.detalhe));
        // The causes (kind of step, what the model made of it), each with its first violation.
        std::map<QString, std::pair<int, Violacao>> porPasso;
        for (const Violacao& c : r.violacoes) {
            if (c.invariante != i) continue;
            // A cause seen for the first time gets a zero count from the map, so the test below is
            // true once per cause and keeps its first violation. The bindings are references: they
            // write into the map.
            auto& [quantas, primeira] = porPasso[c.causa];
            if (quantas++ == 0) primeira = c;
        }
        for (const auto& [tipo, contagem] : porPasso)
            linha(QStringLiteral("    after %1: %2").arg(tipo).arg(contagem.first));
        // With --shrink-tries 0 the report of this invariant ends at its causes and nothing is
        // replayed.
        if (tentativas == 0) continue;
        // Normally one example, the invariant's first violation; --by-cause replaces it with the
        // first of each cause.
        std::vector<Violacao> exemplos{v};
        if (porTipo) {
            exemplos.clear();
            for (const auto& [tipo, contagem] : porPasso) exemplos.push_back(contagem.second);
        }
        for (const Violacao& e : exemplos) {
            // Guarded one example at a time, so a replay that throws loses that example and not
            // the rest of the report.
            try {
                // Steps after the violation cannot have caused it, so the list is cut just past
                // it: for passo 41 it holds steps 0 to 41, 42 in all. With --by-cause the cause is
                // handed over as well; otherwise nullopt leaves it open.
                const std::vector<Passo> menor =
                    encolhe(std::vector<Passo>(passos.begin(), passos.begin() + e.passo + 1), i, tentativas, 0,
                            porTipo ? std::optional<QString>(e.causa) : std::nullopt, ciclo, tela);
                linha(QStringLiteral("  example (step %1, after %2: %3)\n  shortest failing step list found (%4 steps):\n%5")
                          .arg(e.passo + 1).arg(e.causa, e.detalhe)
                          .arg(menor.size()).arg(descreve(menor)));
            } catch (const std::exception& ex) {
                linha(QStringLiteral("shrinking stopped: %1").arg(QString::fromUtf8(ex.what())));
            }
        }
    }
    linha(QStringLiteral("%1: %2 steps, %3 invariant violations").arg(QLatin1String(modo)).arg(r.passosExecutados).arg(r.violacoes.size()));
    // Added up over the modes, since --compare runs two and the exit code rests on the sum.
    violacoes += int(r.violacoes.size());
    return porSegundo;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which loads the platform plugin when built. A platform the
    // caller already named is kept, so a run can also be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's note on window size hints, once per window, would bury the report.
    qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        if (texto.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) return;
        // Other Qt messages go to stderr, leaving stdout to the report.
        std::fprintf(stderr, "%s\n", qFormatLogMessage(tipo, contexto, texto).toLocal8Bit().constData());
    });
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Randomized operator run on the pH detail screen"));
    args.addHelpOption();
    args.addOption({QStringLiteral("steps"), QStringLiteral("Number of steps (default 100000)."), QStringLiteral("N"),
                    QStringLiteral("100000")});
    args.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the step list (default: a new one)."), QStringLiteral("S")});
    args.addOption({QStringLiteral("shrink-tries"), QStringLiteral("Replays allowed to shrink each broken invariant (default 80)."),
                    QStringLiteral("T"), QStringLiteral("80")});
    args.addOption({QStringLiteral("by-cause"),
                    QStringLiteral("Shrinks one example for every cause (kind of step and what the model made of it), not one per invariant.")});
    args.addOption({QStringLiteral("headless"), QStringLiteral("Runs the station's whole cycle without widgets.")});
    args.addOption({QStringLiteral("cycle"), QStringLiteral("Runs the station's whole cycle through the detail screen.")});
    args.addOption({QStringLiteral("compare"),
                    QStringLiteral("Runs the screen and the headless station one after the other and prints the ratio of their steps per second.")});
    args.addOption({QStringLiteral("screen-steps"), QStringLiteral("Screen steps with --compare (default: a tenth of --steps)."),
                    QStringLiteral("N")});
    // Ends the process itself after --help or an unknown option, so the code below sees only
    // options declared above.
    args.process(app);

    bool ok = false;
    const int n = args.value(QStringLiteral("steps")).toInt(&ok);
    // Text that is no number, or one too large for an int, leaves ok false.
    if (!ok || n <= 0) {
        linha(QStringLiteral("--steps needs a positive number"));
        return 2;
    }
    // Without --seed, ok is still true from the check of --steps, so the test below passes. The
    // drawn seed is below 1000000000, at most nine digits to type when repeating a run.
    const quint64 seed = args.isSet(QStringLiteral("seed")) ? args.value(QStringLiteral("seed")).toULongLong(&ok)
                                                            : QRandomGenerator::system()->generate64() % 1000000000;
    if (!ok) {
        linha(QStringLiteral("--seed needs a number"));
        return 2;
    }
    // Text that is no number reads as 0 and a negative value is raised to 0; either one turns
    // shrinking off.
    const int tentativas = qMax(0, args.value(QStringLiteral("shrink-tries")).toInt());
    linha(QStringLiteral("operator-soak: seed %1, %2 steps").arg(seed).arg(n));

    const bool porTipo = args.isSet(QStringLiteral("by-cause"));
    // One run to make: its name in the report, whether it covers the whole cycle, whether it goes
    // through the widgets, and its number of steps.
    struct Modo {
        const char* nome;
        bool ciclo;
        bool tela;
        int passos;
    };
    std::vector<Modo> modos;
    // The first option found wins, --compare before --headless before --cycle; with none of them
    // the pH path runs.
    if (args.isSet(QStringLiteral("compare"))) {
        // Here tela is a number of steps: --steps 1000 gives the screen 100, and --steps 5 would
        // give 0 but is raised to 1.
        const int tela = args.isSet(QStringLiteral("screen-steps")) ? args.value(QStringLiteral("screen-steps")).toInt() : qMax(1, n / 10);
        // The screen has to come first, because the ratios below divide the second entry by the
        // first.
        modos = {{"screen", true, true, tela}, {"headless", true, false, n}};
    } else if (args.isSet(QStringLiteral("headless"))) {
        modos = {{"headless", true, false, n}};
    } else if (args.isSet(QStringLiteral("cycle"))) {
        modos = {{"screen", true, true, n}};
    } else {
        modos = {{"screen, pH path", false, true, n}};
    }
    std::vector<double> passosPorSegundo, estacaoPorSegundo;
    int violacoes = 0;
    for (const Modo& modo : modos) {
        double estacao = 0;
        const double porSegundo = roda(modo.nome, modo.ciclo, modo.tela, seed, modo.passos, tentativas, porTipo, violacoes, estacao);
        // A mode that measured nothing ends the program at once, so no ratio is worked out from
        // half a comparison.
        if (porSegundo <= 0) return 2;
        passosPorSegundo.push_back(porSegundo);
        estacaoPorSegundo.push_back(estacao);
    }
    // Two entries exist only after --compare. With 50 steps per second on the screen and 400
    // headless, the line says 8.0x.
    if (passosPorSegundo.size() == 2) {
        linha(QStringLiteral("headless / screen: %1x (%2 against %3 steps per second, checks included)")
                  .arg(passosPorSegundo[1] / passosPorSegundo[0], 0, 'f', 1)
                  .arg(passosPorSegundo[1], 0, 'f', 1).arg(passosPorSegundo[0], 0, 'f', 1));
        // Either figure may still be 0 when its run gave no time for the station alone, and the
        // screen's is the divisor.
        if (estacaoPorSegundo[0] > 0 && estacaoPorSegundo[1] > 0)
            linha(QStringLiteral("headless / screen, the station alone: %1x (%2 against %3 steps per second)")
                      .arg(estacaoPorSegundo[1] / estacaoPorSegundo[0], 0, 'f', 1)
                      .arg(estacaoPorSegundo[1], 0, 'f', 1).arg(estacaoPorSegundo[0], 0, 'f', 1));
    }
    return violacoes == 0 ? 0 : 1;
}
