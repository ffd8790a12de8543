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
    // The offscreen platform's notes on window hints would bury the report.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Randomized operator run on the pH detail screen"));
    args.addHelpOption();
    args.addOption({QStringLiteral("steps"), QStringLiteral("Number of steps (default 100000)."), QStringLiteral("N"),
                    QStringLiteral("100000")});
    args.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the step list (default: a new one)."), QStringLiteral("S")});
    args.addOption({QStringLiteral("shrink-tries"), QStringLiteral("Replays allowed to shrink each broken invariant (default 80)."),
                    QStringLiteral("T"), QStringLiteral("80")});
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
    for (Invariante i : {Invariante::Ph, Invariante::Grade, Invariante::Cabecalho, Invariante::Historico, Invariante::Mensagem}) {
        Violacao v;
        if (!r.primeira(i, v)) continue;
        linha(QStringLiteral("seed %1: \"%2\" broken %3 times; first at step %4: %5")
                  .arg(seed).arg(QString::fromLatin1(nome(i))).arg(r.contagem(i)).arg(v.passo + 1).arg(v.detalhe));
        if (tentativas == 0) continue;
        try {
            const std::vector<Passo> menor =
                encolhe(std::vector<Passo>(passos.begin(), passos.begin() + v.passo + 1), i, tentativas);
            linha(QStringLiteral("shortest failing step list found (%1 steps):\n%2").arg(menor.size()).arg(descreve(menor)));
        } catch (const std::exception& e) {
            linha(QStringLiteral("shrinking stopped: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    linha(QStringLiteral("%1 steps, %2 invariant violations").arg(r.passosExecutados).arg(r.violacoes.size()));
    return r.violacoes.empty() ? 0 : 1;
}
