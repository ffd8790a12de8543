/*
 * Checks how TBalanca turns the text sent by a scale into a weight, a stability flag and a flag
 * for whether the last string was accepted. Most checks are rows of one table: a row configures a
 * new object, feeds it strings in order and compares the reading after the last one. The object
 * keeps its reading between strings, so earlier strings in a row set up the state that the last
 * one must change or leave alone. The tests after the table follow a reading step by step and
 * check how frames are cut out of text that arrives in pieces.
 */
#include "devices/U_RotinaBalanca.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

namespace {

struct Leitura {
    double peso;
    bool estavel;
    // False means the last string was refused. The weight is then still the earlier one, so {10.0,
    // true, false} reads as "the old 10.0 was kept".
    bool processada;
};

struct Caso {
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* nome;
    std::function<void(TBalanca&)> configura;
    QStringList strings;   // fed in order; the expectation is after the last
    Leitura esperado;
};

// inicio counts from 1, and decimais is the number of digits behind the implied point: "012345"
// with 3 decimals reads as 12.345.
void posicoes(TBalanca& b, int inicio, int tamanho, int decimais)
{
    b.setPosicaoInicioPeso(static_cast<std::int16_t>(inicio));
    b.setTamanhoPeso(static_cast<std::int16_t>(tamanho));
    b.setCasasDecimaisPeso(static_cast<std::int16_t>(decimais));
}

// Fixed field at 2..7, 3 decimals, stability by "S" at position 1.
void porCaracter(TBalanca& b)
{
    posicoes(b, 2, 6, 3);
    b.setUtilizaEstabilizacaoBalanca(1);
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel("S");
}

// Field at 1..6, 1 decimal, stable after n identical readings.
std::function<void(TBalanca&)> porRepeticoes(int n)
{
    // n is captured by value because the returned function runs long after this call has ended.
    return [n](TBalanca& b) {
        posicoes(b, 1, 6, 1);
        b.setUtilizaEstabilizacaoBalanca(0);
        b.setQuantidadeVerificacoesPeso(static_cast<std::int16_t>(n));
    };
}

// No field position is set, since the weight is whatever stands between the brackets and carries
// its own decimal point.
void colchetes(TBalanca& b)
{
    b.setProtocoloCapturaPeso(2);
    b.setUtilizaEstabilizacaoBalanca(1);
}

// The start position 1 given here does not last: in this mode the object works out where the
// weight starts from where the indicator ends. In "0001 012345" the indicator with its blank takes
// positions 1 to 5, so the weight is read from position 6 as 1234.5.
void indicador(TBalanca& b)
{
    posicoes(b, 1, 6, 1);
    b.setFormaEnvioPeso(1);
    b.setPosicaoInicioIndicadorPesagem(1);
    b.setUtilizaEstabilizacaoBalanca(1);
}

class BalancaCasos : public ::testing::TestWithParam<Caso> {};

TEST_P(BalancaCasos, LeituraDepoisDaUltimaString)
{
    const Caso& caso = GetParam();
    // A new object for each row, so that no reading or setting leaks from one case into the next.
    TBalanca balanca;
    caso.configura(balanca);
    for (const QString& s : caso.strings)
        balanca.processarString(s);
    EXPECT_DOUBLE_EQ(balanca.Peso(), caso.esperado.peso);
    EXPECT_EQ(balanca.PesoEstavel(), caso.esperado.estavel);
    EXPECT_EQ(balanca.StringProcessada(), caso.esperado.processada);
}

const QString cr = QStringLiteral("\r");

// Some rows need working out. "S1.23.4" loses its first point and becomes 123.4, which three
// decimals turn into 0.1234. "S1,23.4" loses both marks and becomes 1234, so 1.234. With three
// checks, the first "000100" after "000050" only starts the count and three repeats must follow,
// so the fourth is the first stable one. Junk between equal readings adds nothing to that count.
// In the bracket rows, three "[7]" frames first establish 7.0, so that a refused frame has a
// reading to leave in place.
INSTANTIATE_TEST_SUITE_P(
    Tabela, BalancaCasos,
    ::testing::Values(
        // Fixed positions.
        Caso{"CampoFixoComUnidade", porCaracter, {"S012345kg"}, {12.345, true, true}},
        Caso{"SemCaracterDeEstabilidade", porCaracter, {"M012345kg"}, {12.345, false, true}},
        Caso{"SinalNegativoMantemPesoAnterior", porCaracter, {"S012345", "S-12345"}, {12.345, true, false}},
        Caso{"BrancoAntesDosDigitosPassa", porCaracter, {"S 12345"}, {12.345, true, true}},
        Caso{"BrancoNoMeioNaoConverte", porCaracter, {"S010000", "S12 345"}, {10.0, true, false}},
        Caso{"QuebrasDeLinhaNaoContamPosicao", porCaracter, {"\r\nS\r012345" + cr}, {12.345, true, true}},
        Caso{"PrimeiroPontoSaiSegundoEDecimal", porCaracter, {"S1.23.4"}, {0.1234, true, true}},
        Caso{"PrimeiraVirgulaEPrimeiroPontoSaem", porCaracter, {"S1,23.4"}, {1.234, true, true}},
        Caso{"DuasVirgulasRecusadas", porCaracter, {"S010000", "S1,2,34"}, {10.0, true, false}},
        Caso{"TresPontosRecusados", porCaracter, {"S010000", "S1.2.3."}, {10.0, true, false}},
        Caso{"LetraRecusada", porCaracter, {"S010000", "S01A000"}, {10.0, true, false}},
        Caso{"CampoCurtoMantemLeitura", porCaracter, {"S010000", "S01"}, {10.0, true, false}},
        Caso{"CampoForaDaStringRecusado", porCaracter, {"S010000", "S"}, {10.0, true, false}},
        Caso{"SoBrancosRecusados", porCaracter, {"S010000", "S      "}, {10.0, true, false}},
        Caso{"BinarioRecusado", porCaracter, {"S010000", QString::fromLatin1("S\x01\xff\x00\x7f\x80", 7)}, {10.0, true, false}},
        Caso{"CaracterNaoConfiguradoNuncaEstabiliza",
             [](TBalanca& b) { porCaracter(b); b.setCaracterPesoEstavel(""); b.setPosicaoCaracterEstabilizacao(40); },
             {"S012345"}, {12.345, false, true}},
        // Stability by identical readings.
        Caso{"TresVerificacoesQuartoDezEstavel", porRepeticoes(3), {"000050", "000100", "000100", "000100", "000100"}, {10.0, true, true}},
        Caso{"TresVerificacoesTerceiroDezInstavel", porRepeticoes(3), {"000050", "000100", "000100", "000100"}, {10.0, false, true}},
        Caso{"ZeroVerificacoesNuncaEstavel", porRepeticoes(0), {"000100", "000100", "000100", "000100"}, {10.0, false, true}},
        Caso{"ZeroVerificacoesComPrt1Estavel",
             [](TBalanca& b) { porRepeticoes(0)(b); b.setUtilizaProtocoloPrt1(true); }, {"000100"}, {10.0, true, true}},
        Caso{"LixoNaoContaComoLeituraIgual", porRepeticoes(2), {"000050", "000100", "xx", "??????", "0001-0", "", "000100"}, {10.0, false, true}},
        Caso{"OutroModoNuncaEstavel", [](TBalanca& b) { porRepeticoes(1)(b); b.setUtilizaEstabilizacaoBalanca(2); },
             {"000100", "000100", "000100"}, {10.0, false, true}},
        // Length rule.
        Caso{"StringCurtaMantemLeitura", [](TBalanca& b) { porCaracter(b); b.setTamanhoBuffer(8); },
             {"S012345kg", "S013000"}, {12.345, true, false}},
        Caso{"StringLongaCortada", [](TBalanca& b) { posicoes(b, 1, 4, 0); b.setUtilizaProtocoloPrt1(true); b.setTamanhoBuffer(4); },
             {"12345678"}, {1234.0, true, true}},
        // Bracket protocol (a value stands on its third identical frame).
        Caso{"ColchetesComUInstavel", colchetes, {"[U12.5]", "[U12.5]", "[U12.5]"}, {12.5, false, true}},
        Caso{"ColchetesComBrancoInstavel", colchetes, {"[ 12.5]", "[ 12.5]", "[ 12.5]"}, {12.5, false, true}},
        Caso{"ColchetesComDigitoEstavel", colchetes, {"[12.5]\r\n", "[12.5]\r\n", "[12.5]\r\n"}, {12.5, true, true}},
        Caso{"ColchetesComMenosEstavel", colchetes, {"[-1.5]", "[-1.5]", "[-1.5]"}, {-1.5, true, true}},
        Caso{"ColchetesSegundoQuadroAindaNaoMostra", colchetes, {"[12.5]", "[12.5]"}, {0.0, false, false}},
        Caso{"ColchetesDuplosMantemLeitura", colchetes, {"[7]", "[7]", "[7]", "[[12.5]"}, {7.0, true, false}},
        Caso{"ColchetesDoisPontosMantemLeitura", colchetes, {"[7]", "[7]", "[7]", "[12.5.0]"}, {7.0, true, false}},
        Caso{"ColchetesUNoMeioMantemLeitura", colchetes, {"[7]", "[7]", "[7]", "[1U2.5]"}, {7.0, true, false}},
        Caso{"ColchetesTextoNaoConverte", colchetes, {"[7]", "[7]", "[7]", "[12.5kg]"}, {7.0, true, false}},
        Caso{"ColchetesMovendoDepoisDeEstavelTiraEstabilidade", colchetes,
             {"[120.5]", "[120.5]", "[120.5]", "[U118.0]"}, {120.5, false, false}},
        Caso{"ColchetesMovendoSoVoltaAEstavelNoTerceiroQuadro", colchetes,
             {"[120.5]", "[120.5]", "[120.5]", "[U118.0]", "[118.0]"}, {120.5, false, false}},
        Caso{"ColchetesQuadroNovoNaoEmprestaEstabilidade", colchetes,
             {"[U125.0]", "[U125.0]", "[U125.0]", "[130.0]"}, {125.0, false, false}},
        // Sequence indicator.
        Caso{"IndicadorNovoZeraEstavel", indicador, {"0001 012345"}, {0.0, true, true}},
        Caso{"IndicadorIgualLePesoDepoisDoBranco", indicador, {"0001 012345", "0001 012345"}, {1234.5, true, true}},
        Caso{"IndicadorSeguinteZeraDeNovo", indicador, {"0001 012345", "0001 012345", "0002 013000"}, {0.0, true, true}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

TEST(Balanca, EstabilidadePorCaracterIndependeDoPeso)
{
    TBalanca b;
    porCaracter(b);
    // One object goes through the whole sequence. An "M" frame still updates the weight, as 10.5
    // shows, and clears stability even when the weight stays at 11.0.
    const struct { const char* s; double peso; bool estavel; } seq[] = {
        {"S010000", 10.0, true}, {"M010500", 10.5, false}, {"S011000", 11.0, true}, {"S011000", 11.0, true},
        {"M011000", 11.0, false}, {"S000000", 0.0, true},
    };
    for (const auto& l : seq) {
        b.processarString(QString::fromLatin1(l.s));
        EXPECT_DOUBLE_EQ(b.Peso(), l.peso) << l.s;
        EXPECT_EQ(b.PesoEstavel(), l.estavel) << l.s;
    }
}

TEST(Balanca, IndicadorLocalizaOCampoDoPeso)
{
    TBalanca b;
    indicador(b);
    // The indicator starts after the "#", so "12 " covers positions 2 to 4 and the weight starts
    // at 2 + 3 = 5.
    b.setPosicaoInicioIndicadorPesagem(2);
    b.processarString(QStringLiteral("#12 000875kg"));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 3);   // "12 " with its blank
    EXPECT_EQ(b.PosicaoInicioPeso(), 5);
    // The first string brought a new indicator, which only sets the weight to zero. The same
    // indicator again lets the field be read: 000875 with one decimal is 87.5.
    b.processarString(QStringLiteral("#12 000875kg"));
    EXPECT_DOUBLE_EQ(b.Peso(), 87.5);
}

TEST(Balanca, GeraStringLeituraMontaQuadroPeloCaracterInicial)
{
    TBalanca b;
    // The start character is given by its code and is not part of the returned frame. No buffer
    // size is set, so a frame is complete at 25 characters: the 24 sevens wait, and the "8"
    // completes them.
    b.setCaracterInicioString(2);
    const QString digitos24(24, u'7');
    EXPECT_EQ(b.geraStringLeitura(u"xx"), QString());
    EXPECT_EQ(b.geraStringLeitura(QString(QChar(2))), QString());
    EXPECT_EQ(b.geraStringLeitura(digitos24), QString());
    EXPECT_EQ(b.geraStringLeitura(u"8"), digitos24 + "8");
    // The buffer was emptied: a new frame needs its own start character.
    EXPECT_EQ(b.geraStringLeitura(QString(30, u'9')), QString());
}

TEST(Balanca, GeraStringLeituraComTamanhoProprio)
{
    TBalanca b;
    b.setCaracterInicioString(2);
    b.setTamanhoBuffer(5);
    EXPECT_EQ(b.geraStringLeitura(u"ab"), QString());
    // The "c" is dropped, "12345" fills the five-character frame, and the second start character
    // with "67" stays buffered until "890" completes it. The literal is split because digits right
    // after \x02 would be read as part of the hex escape.
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("c\x02" "12345\x02" "67")), QStringLiteral("12345"));
    EXPECT_EQ(b.geraStringLeitura(u"890"), QStringLiteral("67890"));
}

TEST(Balanca, GeraStringLeituraDescartaOQueVemAntesDoInicio)
{
    TBalanca b;
    b.setCaracterInicioString(2);
    // Sends 5,000 characters with no start character among them.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.geraStringLeitura(QString(50, u'a')), QString());
    // Junk without a start character never makes a frame; a later start
    // character begins one and the junk before it is dropped.
    EXPECT_EQ(b.geraStringLeitura(QString(QChar(2)) + QString(24, u'1')), QString());
    // This is the 25th character after the start character, so the frame is complete.
    EXPECT_EQ(b.geraStringLeitura(u"2"), QString(24, u'1') + "2");
}

} // namespace
