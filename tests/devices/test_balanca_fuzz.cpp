// Seeded fuzz run of the scale interpreter: random and mutated frames in
// every reading mode. No crash, no hang, and a weight only ever comes from a
// frame that an independent reading of the rules accepts.
#include "devices/U_RotinaBalanca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>

namespace {

// The total check at the end of the run depends on this: five modes would give only 850,000 frames
// and fail it.
constexpr int kFramesPorModo = 170000;   // six modes: a little over 1,000,000 frames

// Setting FUZZ_SEED runs other frames or repeats a failing run; without it the seed is fixed. Text
// that is not a number counts as seed 0.
std::uint64_t semente()
{
    if (const char* s = std::getenv("FUZZ_SEED"))
        return std::strtoull(s, nullptr, 10);
    return 20261215;
}

// The rules, read independently. A number: blanks around it, an optional
// minus sign where allowed, digits with at most one point.
std::optional<double> numeroSimples(const QString& texto, bool aceitaSinal)
{
    qsizetype i = 0;
    qsizetype f = texto.size();
    while (i < f && texto.at(i) == u' ')
        ++i;
    while (f > i && texto.at(f - 1) == u' ')
        --f;
    // Only outer blanks are cut. A blank inside, as in "12 345", stays and is refused by the loop
    // below.
    const QString nucleo = texto.mid(i, f - i);
    int digitos = 0;
    int pontos = 0;
    for (qsizetype k = 0; k < nucleo.size(); ++k) {
        const QChar c = nucleo.at(k);
        // Compares code values rather than asking Qt for a digit, because the random frames can
        // hold digits of other scripts, which must not count.
        if (c.unicode() >= '0' && c.unicode() <= '9')
            ++digitos;
        else if (c == u'.')
            ++pontos;
        else if (!(aceitaSinal && k == 0 && c == u'-'))
            return std::nullopt;
    }
    // A lone minus sign or point gets through the loop, but has no digit and is no number.
    if (digitos == 0 || pontos > 1)
        return std::nullopt;
    bool ok = false;
    const double v = nucleo.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Works on its own copy, so the caller's frame keeps its line breaks.
QString semQuebras(QString s)
{
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

// A weight field: its first comma and first point are dropped, another
// point is the decimal point; the whole field must be in the string.
std::optional<double> pesoFixo(const QString& frame, int inicio, int tamanho, int decimais)
{
    const QString t = semQuebras(frame);
    // Without this test mid() would quietly return a shorter field. A start of 2 and a length of 7
    // need at least 8 characters once line breaks are gone.
    if (inicio < 1 || t.size() < inicio - 1 + tamanho)
        return std::nullopt;
    QString campo = t.mid(inicio - 1, tamanho);
    // One comma and one point go, independently of each other. "1.23.45" becomes 123.45 and, with
    // two decimals, 1.2345; a second comma stays and makes the number invalid.
    if (const auto p = campo.indexOf(u','); p >= 0)
        campo.remove(p, 1);
    if (const auto p = campo.indexOf(u'.'); p >= 0)
        campo.remove(p, 1);
    const auto v = numeroSimples(campo, false);
    if (!v)
        return std::nullopt;
    // The test compares this result exactly, so it must stay a division: multiplying by 0.01 could
    // round differently.
    return *v / std::pow(10.0, decimais);
}

// "[" value "]" with at most one of each bracket and one point; a "U" may
// only lead the value.
std::optional<double> pesoColchetes(const QString& frame)
{
    QString t = frame;
    if (t.count(u'[') > 1 || t.count(u']') > 1 || t.count(u'.') > 1)
        return std::nullopt;
    t.remove(u'[');
    t.remove(u']');
    // Looks for the "U" before line breaks are removed, so a "U" that follows a line break counts
    // as inside the value and the frame is refused.
    if (t.indexOf(u'U', 1) >= 0)
        return std::nullopt;
    t = semQuebras(t);
    if (t.startsWith(u'U'))
        t.remove(0, 1);
    return numeroSimples(t, true);
}

// A readable bracket frame of a scale that says it is moving.
bool colchetesMovendo(const QString& frame)
{
    // Only a leading "U" on a frame that also reads as a number counts: "[U118.0]" is moving,
    // while "[118.0]" and "[U1.1.8]" are not.
    QString t = frame;
    t.remove(u'[');
    t.remove(u']');
    return pesoColchetes(frame).has_value() && semQuebras(t).startsWith(u'U');
}

// All random choices come from one engine, so an extra draw anywhere changes every later frame of
// the same seed.
class Gerador {
public:
    explicit Gerador(std::uint64_t s) : m_rng(s) {}

    // Gives 0 to n - 1. n must be at least 1, since the range would otherwise be invalid.
    int ate(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    QString digitos(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s.append(QChar(u'0' + ate(10)));
        return s;
    }

    QChar caracter()
    {
        static const char16_t especiais[] = u"0123456789 .,-U[]\r\nSMkg\x02\x03";
        // A quarter of the characters are below 256, a quarter are any 16-bit unit, including
        // halves of surrogate pairs, and the other half come from the list of characters that
        // matter to the readings.
        switch (ate(4)) {
        case 0: return QChar(static_cast<char16_t>(ate(256)));
        case 1: return QChar(static_cast<char16_t>(ate(0x10000)));
        // The array size counts the literal's closing null, hence the - 1.
        default: return QChar(especiais[ate(static_cast<int>(std::size(especiais)) - 1)]);
        }
    }

    QString aleatoria()
    {
        QString s;
        const int n = ate(40);
        for (int i = 0; i < n; ++i)
            s.append(caracter());
        return s;
    }

    QString mutada(QString s)
    {
        const int mutacoes = 1 + ate(3);
        for (int m = 0; m < mutacoes; ++m) {
            // An earlier mutation may have emptied the string, so p falls back to 0 and the cases
            // that index or remove check again.
            const int p = s.isEmpty() ? 0 : ate(static_cast<int>(s.size()));
            switch (ate(6)) {
            case 0: if (!s.isEmpty()) s[p] = caracter(); break;
            case 1: s.insert(p, caracter()); break;
            case 2: if (!s.isEmpty()) s.remove(p, 1); break;
            case 3: s.truncate(p); break;
            // Repeats a random tail inside the string. The + 1 allows an empty tail and keeps the
            // argument of ate() valid for an empty string.
            case 4: s.insert(p, s.mid(ate(static_cast<int>(s.size()) + 1))); break;
            default: s.append(s.left(p)); break;
            }
        }
        return s;
    }

private:
    std::mt19937_64 m_rng;
};

// Ties a configuration to a generator and an expectation. The positions and lengths in all three
// must agree, so change them together.
struct Modo {
    const char* nome;
    std::function<void(TBalanca&)> configura;
    std::function<QString(Gerador&)> quadroValido;
    // The weight a processed frame must show, or nullopt when none may.
    std::function<std::optional<double>(const QString&, const TBalanca&)> pesoEsperado;
};

// One time in three a digit is replaced by a point, not joined by one, so the length and the
// positions after it hold.
QString comPonto(Gerador& g, int digitos)
{
    QString s = g.digitos(digitos);
    if (g.ate(3) == 0)
        s[g.ate(digitos)] = u'.';
    return s;
}

std::vector<Modo> modos()
{
    // Shared by the modes that set start 2, length 7 and two decimals.
    const auto fixo = [](const QString& f, const TBalanca&) { return pesoFixo(f, 2, 7, 2); };
    return {
        {"caracter",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1); b.setPosicaoCaracterEstabilizacao(1); b.setCaracterPesoEstavel("S");
         },
         [](Gerador& g) { return QString(g.ate(2) ? u'S' : u'M') + comPonto(g, 7) + "kg\r\n"; }, fixo},
        {"repeticoes",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             // Half of the valid frames carry the same "0012050", so runs of equal readings long
             // enough for three checks do occur.
             b.setUtilizaEstabilizacaoBalanca(0); b.setQuantidadeVerificacoesPeso(3);
         },
         [](Gerador& g) { return "\x02" + (g.ate(2) ? QString("0012050") : comPonto(g, 7)) + "\r"; }, fixo},
        {"prt1",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setUtilizaProtocoloPrt1(true);
         },
         [](Gerador& g) { return " " + comPonto(g, 7); }, fixo},
        {"tamanho",
         [](TBalanca& b) {
             // A valid frame fills the buffer size exactly: "+", seven characters and two letters
             // make 10, with the stability letter at position 9.
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setTamanhoBuffer(10);
             b.setUtilizaEstabilizacaoBalanca(1); b.setPosicaoCaracterEstabilizacao(9); b.setCaracterPesoEstavel("E");
         },
         [](Gerador& g) { return "+" + comPonto(g, 7) + (g.ate(2) ? "EE" : "OO") + "\r\n"; },
         [](const QString& f, const TBalanca&) -> std::optional<double> {
             // The length rule looks at the raw string, line breaks included: shorter than 10 is
             // refused, longer is cut to 10 before the field is read.
             return f.size() < 10 ? std::nullopt : pesoFixo(f.left(10), 2, 7, 2);
         }},
        {"indicador",
         [](TBalanca& b) {
             b.setTamanhoPeso(6); b.setCasasDecimaisPeso(1); b.setFormaEnvioPeso(1); b.setPosicaoInicioIndicadorPesagem(1);
         },
         [](Gerador& g) { return g.digitos(1 + g.ate(2)) + " " + g.digitos(6) + "\r\n"; },
         [](const QString& f, const TBalanca& b) -> std::optional<double> {
             // The field start moves with the length of the indicator, so it is asked from the
             // object after it has processed the frame.
             return pesoFixo(f, b.PosicaoInicioPeso(), 6, 1);
         }},
        {"colchetes",
         [](TBalanca& b) { b.setProtocoloCapturaPeso(2); b.setUtilizaEstabilizacaoBalanca(1); },
         [](Gerador& g) {
             static const char* inicios[] = {"", "U", " ", "-"};
             return "[" + QString(inicios[g.ate(4)]) + (g.ate(2) ? QString("125.5") : comPonto(g, 4)) + "]\r\n";
         },
         [](const QString& f, const TBalanca&) { return pesoColchetes(f); }},
    };
}

TEST(BalancaFuzz, PesoSoVemDeQuadroValido)
{
    Gerador g(semente());
    long quadros = 0;
    for (const Modo& modo : modos()) {
        // One object lives through all frames of a mode, so state left by bad frames meets the
        // good ones that follow.
        TBalanca balanca;
        modo.configura(balanca);
        QString anterior = modo.quadroValido(g);
        long processados = 0;
        for (int i = 0; i < kFramesPorModo; ++i, ++quadros) {
            QString quadro;
            // Out of ten draws, three give a valid frame, two repeat the last one, one is random
            // and four are mutated.
            switch (g.ate(10)) {
            case 0: case 1: case 2: quadro = modo.quadroValido(g); break;
            case 3: case 4: quadro = anterior; break;   // repeated frames reach stability
            case 5: quadro = g.aleatoria(); break;
            default: quadro = g.mutada(modo.quadroValido(g)); break;
            }
            anterior = quadro;
            // Taken before the call, because a refused frame must leave the weight as it was.
            const double pesoAntes = balanca.Peso();
            const bool estavelAntes = balanca.PesoEstavel();
            balanca.processarString(quadro);
            ASSERT_TRUE(std::isfinite(balanca.Peso())) << modo.nome;
            if (!balanca.StringProcessada()) {
                ASSERT_EQ(balanca.Peso(), pesoAntes) << modo.nome << " " << quadro.toStdString();
                // A moving frame clears stability even before its weight shows.
                const bool movendo = std::string_view(modo.nome) == "colchetes" && colchetesMovendo(quadro);
                ASSERT_EQ(balanca.PesoEstavel(), estavelAntes && !movendo) << modo.nome << " " << quadro.toStdString();
                continue;
            }
            ++processados;
            const auto esperado = modo.pesoEsperado(quadro, balanca);
            // A new indicator sets the weight to zero without reading the field, so a zero in this
            // mode cannot be compared with the field's value.
            const bool novaPesagem = std::string_view(modo.nome) == "indicador" && balanca.Peso() == 0;
            if (!novaPesagem) {
                ASSERT_TRUE(esperado.has_value()) << modo.nome << " accepted " << quadro.toStdString();
                ASSERT_EQ(balanca.Peso(), *esperado) << modo.nome << " " << quadro.toStdString();
            }
        }
        // The run really exercised the readings, not only the refusals.
        EXPECT_GT(processados, kFramesPorModo / 50) << modo.nome;
    }
    EXPECT_GE(quadros, 1000000);
}

TEST(BalancaFuzz, GeraStringLeituraDevolveSoQuadrosCompletos)
{
    Gerador g(semente() + 1);
    for (int tamanho : {0, 1, 5, 25, 300}) {
        TBalanca balanca;
        balanca.setCaracterInicioString(2);
        balanca.setTamanhoBuffer(static_cast<std::int16_t>(tamanho));
        // A size of 0 stands for the standard length of 25.
        const qsizetype n = tamanho > 0 ? tamanho : 25;
        int quadros = 0;
        for (int i = 0; i < 40000; ++i) {
            // Three pieces in four begin with the start character and have 0 to n + 4 digits, so
            // frames arrive short, exact and too long.
            QString pedaco = g.ate(4) == 0 ? g.aleatoria() : QString(QChar(2)) + g.digitos(g.ate(static_cast<int>(n) + 5));
            const QString quadro = balanca.geraStringLeitura(pedaco);
            if (!quadro.isEmpty()) {
                ASSERT_EQ(quadro.size(), n);
                ++quadros;
            }
        }
        // For size 300 only the length of returned frames is checked, not that one turns up.
        if (tamanho <= 25)
            EXPECT_GT(quadros, 0) << tamanho;
    }
}

} // namespace
