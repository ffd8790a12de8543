// Long randomized operator runs on the pH detail screen:
//   operator-soak --steps N --seed S
// Needs the test cluster's environment (source the env file scripts/pgcluster writes).
// Prints the seed first, each broken invariant with the shortest step list that still
// breaks it, and last "N steps, V invariant violations"; exits 1 when V > 0.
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
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's note on window size hints, once per window, would bury the report.
    qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        if (texto.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) return;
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
    args.process(app);

    bool ok = false;
    const int n = args.value(QStringLiteral("steps")).toInt(&ok);
    if (!ok || n <= 0) {
        linha(QStringLiteral("--steps needs a positive number"));
        return 2;
    }
    const quint64 seed = args.isSet(QStringLiteral("seed")) ? args.value(QStringLiteral("seed")).toULongLong(&ok)
                                                            : QRandomGenerator::system()->generate64() % 1000000000;
    if (!ok) {
        linha(QStringLiteral("--seed needs a number"));
        return 2;
    }
    const int tentativas = qMax(0, args.value(QStringLiteral("shrink-tries")).toInt());
    linha(QStringLiteral("operator-soak: seed %1, %2 steps").arg(seed).arg(n));

    const std::vector<Passo> passos = geraPassos(seed, n);
    Opcoes opcoes;
    opcoes.progresso = [](int feitos, int violacoes) {
        linha(QStringLiteral("  %1 steps, %2 invariant violations so far").arg(feitos).arg(violacoes));
    };
    Resultado r;
    try {
        r = executa(passos, opcoes);
    } catch (const std::exception& e) {
        linha(QStringLiteral("seed %1: the run stopped: %2").arg(seed).arg(QString::fromUtf8(e.what())));
        return 2;
    }
    linha(QStringLiteral("%1 ms per step").arg(r.msPorPasso, 0, 'f', 1));
    const bool porTipo = args.isSet(QStringLiteral("by-cause"));
    for (Invariante i : {Invariante::Ph, Invariante::Grade, Invariante::Cabecalho, Invariante::Historico, Invariante::Mensagem}) {
        Violacao v;
        if (!r.primeira(i, v)) continue;
        linha(QStringLiteral("seed %1: \"%2\" broken %3 times; first at step %4: %5")
                  .arg(seed).arg(QString::fromLatin1(nome(i))).arg(r.contagem(i)).arg(v.passo + 1).arg(v.detalhe));
        // The causes (kind of step, what the model made of it), each with its first violation.
        std::map<QString, std::pair<int, Violacao>> porPasso;
        for (const Violacao& c : r.violacoes) {
            if (c.invariante != i) continue;
            auto& [quantas, primeira] = porPasso[c.causa];
            if (quantas++ == 0) primeira = c;
        }
        for (const auto& [tipo, contagem] : porPasso)
            linha(QStringLiteral("    after %1: %2").arg(tipo).arg(contagem.first));
        if (tentativas == 0) continue;
        std::vector<Violacao> exemplos{v};
        if (porTipo) {
            exemplos.clear();
            for (const auto& [tipo, contagem] : porPasso) exemplos.push_back(contagem.second);
        }
        for (const Violacao& e : exemplos) {
            try {
                const std::vector<Passo> menor =
                    encolhe(std::vector<Passo>(passos.begin(), passos.begin() + e.passo + 1), i, tentativas, 0,
                            porTipo ? std::optional<QString>(e.causa) : std::nullopt);
                linha(QStringLiteral("  example (step %1, after %2: %3)\n  shortest failing step list found (%4 steps):\n%5")
                          .arg(e.passo + 1).arg(e.causa, e.detalhe)
                          .arg(menor.size()).arg(descreve(menor)));
            } catch (const std::exception& ex) {
                linha(QStringLiteral("shrinking stopped: %1").arg(QString::fromUtf8(ex.what())));
            }
        }
    }
    linha(QStringLiteral("%1 steps, %2 invariant violations").arg(r.passosExecutados).arg(r.violacoes.size()));
    return r.violacoes.empty() ? 0 : 1;
}
