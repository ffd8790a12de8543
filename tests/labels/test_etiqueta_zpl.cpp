// Label parameter list, ZPL templates and the destinations a label goes to.
#include "labels/U_EtiquetaZPL.h"
#include "labels_fixture.h"
#include "platform/io/PrinterPort.h"
#include "platform/io/PrinterSpool.h"
#include "tests/io/ImpressoraDefeituosa.h"
#include <QLocale>
#include <QRegularExpression>

namespace {
TParametrosEtiqueta* param(const char* nome, QVariant valor, quint8 tipo)
{
    return new TParametrosEtiqueta{QString::fromUtf8(nome), std::move(valor), tipo};
}
}

// Add returns the position of the new entry and keeps a name that is already present, so the list
// grows to 3. The later twin can be reached by position but not by name, and a name that is absent
// gives a null pointer, which callers must expect.
TEST(ParametrosEtiqueta, NamesMatchWithoutCaseAndTheFirstOfTwinsWins)
{
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(param("Numero_Caixa", "00000001", tdTexto)), 0);
    EXPECT_EQ(lista.Add(param("NUMERO_CAIXA", "00000002", tdTexto)), 1);
    EXPECT_EQ(lista.Add(param("peso", 12.5, tdFlutuante)), 2);
    ASSERT_NE(lista.GetParam("numero_caixa"), nullptr);
    EXPECT_EQ(lista.GetParam("numero_caixa")->valor.toString(), "00000001");
    EXPECT_EQ(lista.Params("PESO"), lista.Items(2));
    EXPECT_EQ(lista.GetParam("TARA"), nullptr);
    EXPECT_EQ(lista.Count(), 3);
}

// A column fills placeholders written exactly like its name and, once one such is found, those in
// other letter cases too. So peso fills <<PESO>> when <<peso>> is also in the template, but a
// column named PESO leaves a lone <<peso>> alone. A placeholder that matches no column stays in
// the text.
struct CasoModelo {
    // The name becomes part of the test's name, so it must be unique in the suite and use just
    // ASCII letters and digits.
    const char* nome;
    QString modelo;
    QStringList colunas;
    QStringList valores;
    QString esperado;
    // Expected value of the output flag: true when a <<UNICODE ...>> placeholder was filled,
    // whatever characters the value decodes to.
    bool unicode;
};

// GoogleTest finds this overload by argument type and shows the case name in its reports; without
// it, it would print the raw bytes of the struct.
void PrintTo(const CasoModelo& c, std::ostream* os) { *os << c.nome; }

class PreenchimentoModelo : public ::testing::TestWithParam<CasoModelo> {};

TEST_P(PreenchimentoModelo, FillsPlaceholdersAsTheLayoutNamesThem)
{
    const CasoModelo& c = GetParam();
    // Starting from false, the flag shows whether the call set it.
    bool unicode = false;
    EXPECT_EQ(PreencheLayoutZPL(c.modelo, c.colunas, c.valores, &unicode), c.esperado);
    EXPECT_EQ(unicode, c.unicode);
}

// A value in UNICODE form is hexadecimal UTF-16 with the low byte first: 4100 E900 E700 gives A,
// é, ç. Characters that a printer would take as commands are written as hex: ^ becomes _5E and ~
// becomes _7E, with ^FH put before the field so that the printer decodes them. Once a field has
// ^FH, its indicator must be escaped in values too, so 1^2_3 becomes 1_5E2_5F3, while A_B in a
// field without it is left as it is. A template's own indicator, such as the backslash, is used in
// place of the underscore.
INSTANTIATE_TEST_SUITE_P(
    Casos, PreenchimentoModelo,
    ::testing::Values(
        CasoModelo{"exact", "^FD<<peso>>^FS", {"peso"}, {"123,5"}, "^FD123,5^FS", false},
        CasoModelo{"onceFoundEveryCase", "<<peso>>|<<PESO>>|<<Peso>>", {"peso"}, {"7"}, "7|7|7", false},
        CasoModelo{"otherCaseOnlyIsLeft", "^FD<<peso>>^FS", {"PESO"}, {"7"}, "^FD<<peso>>^FS", false},
        CasoModelo{"unknownColumnStays", "<<lote>> <<peso>>", {"peso"}, {"1"}, "<<lote>> 1", false},
        CasoModelo{"columnWithoutPlaceholder", "^XA^XZ", {"peso", "lote"}, {"1", "2"}, "^XA^XZ", false},
        CasoModelo{"unicodeDecoded", "^FD<<UNICODE nome>>^FS", {"nome"}, {"4100E900E700"}, QString::fromUtf8("^FDAéç^FS"), true},
        CasoModelo{"plainAndUnicode", "<<nome>>=<<UNICODE nome>>", {"nome"}, {"4100"}, "4100=A", true},
        // Values are text on the label, never commands: the field takes the hex indicator.
        CasoModelo{"forgedFormatStaysText", "^XA^FO0,0^FD<<empresa>>^FS^XZ", {"empresa"}, {"ACME ^XZ^XA^FO0,0^FDX~JA"},
                   "^XA^FO0,0^FH^FDACME _5EXZ_5EXA_5EFO0,0_5EFDX_7EJA^FS^XZ", false},
        CasoModelo{"underscoreAloneNeedsNothing", "^FD<<v>>^FS", {"v"}, {"A_B"}, "^FDA_B^FS", false},
        CasoModelo{"templateUnderscoreFollowsTheIndicator", "^FDLOTE_<<v>>^FS", {"v"}, {"1^2_3"}, "^FH^FDLOTE_5F1_5E2_5F3^FS", false},
        CasoModelo{"controlCharacters", "^FD<<v>>^FS", {"v"}, {"L1\r\nL2\t"}, "^FH^FDL1_0D_0AL2_09^FS", false},
        CasoModelo{"templateIndicatorKept", "^FH\\^FD<<v>>^FS", {"v"}, {"a\\b^_"}, "^FH\\^FDa\\5Cb\\5E_^FS", false},
        CasoModelo{"templateHexFieldEscapesItsIndicator", "^FO1,1^FH^FDx_41<<v>>^FS", {"v"}, {"_"}, "^FO1,1^FH^FDx_41_5F^FS", false},
        CasoModelo{"valueIsNeverAPlaceholder", "^FD<<a>>|<<b>>^FS", {"a", "b"}, {"<<b>>", "2"}, "^FD<<b>>|2^FS", false},
        CasoModelo{"commandParameterCannotEndTheFormat", "^XA^PQ<<n>>^XZ", {"n"}, {"1^XZ~JA"}, "^XA^PQ1_5EXZ_7EJA^XZ", false},
        CasoModelo{"unicodeValueEncodedToo", "^FD<<UNICODE n>>^FS", {"n"}, {"5E00"}, "^FH^FD_5E^FS", true},
        // Text beyond ASCII is UTF-8: a template that names no encoding gets it declared.
        CasoModelo{"utf8DeclaredWhenNeeded", "^XA^FD<<e>>^FS^XZ^XA^FD2^FS^XZ", {"e"}, {QString::fromUtf8("Frigorífico São José")},
                   QString::fromUtf8("^XA^CI28^FDFrigorífico São José^FS^XZ^XA^CI28^FD2^FS^XZ"), false},
        CasoModelo{"declaredEncodingKept", "^XA^CI27^FD<<e>>^FS^XZ", {"e"}, {QString::fromUtf8("São")},
                   QString::fromUtf8("^XA^CI27^FDSão^FS^XZ"), false},
        CasoModelo{"asciiNeedsNoDeclaration", "^XA^FD<<e>>^FS^XZ", {"e"}, {"Sao"}, "^XA^FDSao^FS^XZ", false}),
    [](const auto& info) { return std::string(info.param.nome); });

// The bytes a printer gets follow the code page the layout declares.
struct CasoCodificacao {
    // As in the previous table, this names the test and must be unique and alphanumeric.
    const char* nome;
    const char* modelo;        // UTF-8
    const char* valor;         // UTF-8, the column "v"
    // Kept as bytes because text in code page 1252 or 850 is not valid UTF-8 and could not be
    // compared as a string.
    QByteArray esperado;       // the printer's bytes
    // Characters that the code page lacks are printed as a question mark and listed here in the
    // order they occur.
    const char* substituidos;  // characters reported, joined
    // The control prefix in force after the template has been read: ~ unless a ^CT command changes
    // it.
    char controle;
};

void PrintTo(const CasoCodificacao& c, std::ostream* os) { *os << c.nome; }

class CodificacaoModelo : public ::testing::TestWithParam<CasoCodificacao> {};

TEST_P(CodificacaoModelo, ValuesTakeTheLayoutsCodePage)
{
    const CasoCodificacao& c = GetParam();
    // The template and the column names are given once; bytes() then takes the values of one label
    // in the same order as the columns.
    const ModeloZPL modelo(QString::fromUtf8(c.modelo), {"v"});
    QStringList substituidos;
    EXPECT_EQ(modelo.bytes({QString::fromUtf8(c.valor)}, &substituidos), c.esperado);
    EXPECT_EQ(substituidos.join(""), QString::fromUtf8(c.substituidos));
    EXPECT_EQ(modelo.prefixoControle(), c.controle);
}

// The code page decides the byte: Ç is C7 under ^CI27 but 80 under ^CI13, where C7 is Ã. In Łódź €
// under ^CI27, ó is F3 and € is 80, while Ł and ź have no byte. The literal is split after F3
// because a C++ hex escape would also take the d that follows. When text beyond ASCII stands
// before any declaration, ^CI28 goes in right after ^XA. After ^CC+ the plus sign starts commands,
// so a value's + is escaped as 2B, and the inserted commands begin with + as well.
INSTANTIATE_TEST_SUITE_P(
    Tabela, CodificacaoModelo,
    ::testing::Values(
        CasoCodificacao{"declared1252", "^XA^CI27^FD<<v>>^FS^XZ", "AÇOUGUE", "^XA^CI27^FDA\xC7OUGUE^FS^XZ", "", '~'},
        CasoCodificacao{"declared1252Lacks", "^XA^CI27^FD<<v>>^FS^XZ", "Łódź €", "^XA^CI27^FD?\xF3" "d? \x80^FS^XZ", "Łź", '~'},
        CasoCodificacao{"declared850", "^XA^CI13^FDAç: <<v>>^FS^XZ", "ÇÃ", "^XA^CI13^FDA\x87: \x80\xC7^FS^XZ", "", '~'},
        CasoCodificacao{"declaredUtf8", "^XA^CI28^FD<<v>>^FS^XZ", "Ç", "^XA^CI28^FD\xC3\x87^FS^XZ", "", '~'},
        CasoCodificacao{"declaredAfterTheFirstField", "^XA^FDProdução:^FS^CI28^FD<<v>>^FS^XZ", "Ç",
                        "^XA^CI28^FDProdu\xC3\xA7\xC3\xA3o:^FS^CI28^FD\xC3\x87^FS^XZ", "", '~'},
        CasoCodificacao{"noneAccentedHeading", "^XA^FDProdução: <<v>>^FS^XZ", "X",
                        "^XA^CI28^FDProdu\xC3\xA7\xC3\xA3o: X^FS^XZ", "", '~'},
        CasoCodificacao{"noneAccentedValue", "^XA^FDLote: <<v>>^FS^XZ", "Ç", "^XA^CI28^FDLote: \xC3\x87^FS^XZ", "", '~'},
        CasoCodificacao{"noneAscii", "^XA^FDLote: <<v>>^FS^XZ", "X", "^XA^FDLote: X^FS^XZ", "", '~'},
        CasoCodificacao{"formatPrefixChanged", "^XA^CC+\n+FO1,1+FD<<v>>+FS+XZ", "a+b^c",
                        "^XA^CC+\n+FO1,1+FH+FDa_2Bb_5Ec+FS+XZ", "", '~'},
        CasoCodificacao{"formatPrefixChangedByTilde", "~CC!^XA!FD<<v>>!FS!XZ", "1!2", "~CC!^XA!FH!FD1_212!FS!XZ", "", '~'},
        CasoCodificacao{"controlPrefixChanged", "^XA^CT#^FD<<v>>^FS^XZ", "x#JA", "^XA^CT#^FH^FDx_23JA^FS^XZ", "", '#'},
        // ^FH holds for the next field only: a later field gets its own "_".
        CasoCodificacao{"earlierFieldsIndicatorNotCarried", "^XA^FH\\^FDa\\7E^FS^FO1,1^FD<<v>>^FS^XZ", "x^y",
                        "^XA^FH\\^FDa\\7E^FS^FO1,1^FH^FDx_5Ey^FS^XZ", "", '~'},
        CasoCodificacao{"insertedEncodingTakesThePrefix", "^CC+\n+XA+FD<<v>>+FS+XZ", "é", "^CC+\n+XA+CI28+FD\xC3\xA9+FS+XZ", "", '~'}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TextoValorColuna, DefaultTextOfEachKindOfValue)
{
    // The decimal comma expected below comes from the default locale, which applies to the whole
    // process.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(TextoValorColuna(QVariant()), "");
    EXPECT_EQ(TextoValorColuna(2.5), "2,5");
    // Whole numbers carry neither decimals nor thousands separators, which this locale would
    // otherwise write as dots.
    EXPECT_EQ(TextoValorColuna(1234567.0), "1234567");
    EXPECT_EQ(TextoValorColuna(qlonglong(42)), "42");
    // A time of exactly midnight is left out, so a pure date prints without zeros; the next case
    // shows that another time is kept.
    EXPECT_EQ(TextoValorColuna(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), "04/03/2026");
    EXPECT_EQ(TextoValorColuna(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), "04/03/2026 05:06:07");
    EXPECT_EQ(TextoValorColuna(QStringLiteral("ABC")), "ABC");
}

class LayoutZplTest : public LabelTest {
protected:
    // A new-kind layout; the statement and templates as given.
    void layout(int id, const QString& sql, const QString& t203, const QString& t300 = {}, const QString& t600 = {},
                int novo = 1)
    {
        // A null QString becomes SQL null and an empty one becomes an empty string, so leaving a
        // template out and passing "" store different values. Single quotes are doubled to stay
        // inside the literal.
        const auto q = [](const QString& s) { return s.isNull() ? QStringLiteral("null") : "'" + QString(s).replace("'", "''") + "'"; };
        // The statement is inserted before later arguments are filled in, so it must not contain a
        // percent sign followed by a digit.
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta,"
                                " layout_etiqueta_300dpi, layout_etiqueta_600dpi) values (%1, 'teste', %2, %3, %4, %5, %6)")
                     .arg(id).arg(q(sql)).arg(novo).arg(q(t203), q(t300), q(t600)));
    }
    QString falhaDe(const std::function<void()>& f)
    {
        // Returns the message of an ErroEtiqueta, or an empty string when nothing is thrown.
        // Another exception gets the prefix "outro: ", so it cannot pass for an expected message.
        try {
            f();
        } catch (const ErroEtiqueta& e) {
            return e.mensagem();
        } catch (const std::exception& e) {
            return "outro: " + QString::fromUtf8(e.what());
        }
        return {};
    }
    // A list without parameters, for layouts whose statement names none.
    TParametrosEtiquetaList vazia;
};

TEST_F(LayoutZplTest, EachCheckHasItsMessageInOrder)
{
    // Both the statement and the template are blank here, yet the message names the statement,
    // which shows that it is checked first. In the other layouts the earlier fields are filled, so
    // each fails at its own step.
    layout(101, "  ", "");
    layout(102, "select 1 as a", " ");
    layout(103, "select 1 as a", "^XA^XZ", "");
    layout(104, "select 1 as a", "^XA^XZ", "^XA^XZ", "");
    const QString f = arquivo("saida.zpl");
    // The codes 1, 2 and 3 select the 203, 300 and 600 dpi templates. A layout of the old kind is
    // reported as not found, just like an id that does not exist.
    const struct { double id; const char* res; QString msg; } casos[] = {
        {999, "1", "Layout Etiqueta (999) não localizado. Por favor verifique."},
        {2, "1", "Layout Etiqueta (2) não localizado. Por favor verifique."},   // the demo's old-kind layout
        {101, "1", "O campo Comando SQL do Layout Etiqueta (101) está vazio. Por favor verifique."},
        {102, "1", "O campo Código ZPL 203 dpi do Layout Etiqueta (102) está vazio. Por favor verifique."},
        {103, "2", "O campo Código ZPL 300 dpi do Layout Etiqueta (103) está vazio. Por favor verifique."},
        {104, "3", "O campo Código ZPL 600 dpi do Layout Etiqueta (104) está vazio. Por favor verifique."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, {}, QString::fromLatin1(c.res), c.id); }), c.msg) << c.id;
    EXPECT_FALSE(QFile::exists(f));
}

TEST_F(LayoutZplTest, ResolutionPicksItsTemplateAndAnUnknownOnePrintsNothing)
{
    // The 203 dpi template is empty and printing still works, because only the template of the
    // chosen resolution has to be filled.
    layout(110, "select 'x' as v", "", "^XA300<<v>>^XZ", "^XA600<<v>>^XZ");
    const QString f = arquivo("res.zpl");
    EXPECT_TRUE(ImprimirLayoutZPL(vazia, f, {}, "2", 110));
    EXPECT_EQ(conteudo(f), "^XA300x^XZ\r\n");
    EXPECT_TRUE(ImprimirLayoutZPL(vazia, f, {}, "3", 110));
    EXPECT_TRUE(ImprimirLayoutZPL(vazia, f, {}, "4", 110));
    // The file is appended to, so it shows the calls in order: one label for code 2, one for code
    // 3 and nothing for code 4, although that call also returned true.
    EXPECT_EQ(conteudo(f), "^XA300x^XZ\r\n^XA600x^XZ\r\n");
}

TEST_F(LayoutZplTest, StationWithoutScaleRowPrintsAt203Dpi)
{
    layout(111, "select 'x' as v", "^XA203<<v>>^XZ", "^XA300<<v>>^XZ");
    const QString f = arquivo("estacao.zpl");
    // An empty resolution means that the station's own setting is looked up. Here the station has
    // no row; a row with an empty resolution is an error instead, as a later test shows.
    EXPECT_TRUE(ImprimirLayoutZPL(vazia, f, {}, {}, 111));
    EXPECT_EQ(conteudo(f), "^XA203x^XZ\r\n");
}

TEST_F(LayoutZplTest, ParametersMatchWithoutCaseAndBindInTheirType)
{
    // The names in the statement differ in case from those in the list, and the casts fix the type
    // of the parameters that need one.
    layout(120, "select CAST(:numero_caixa AS text) as caixa, :Peso + 1 as peso, :Data as data,"
                " CAST(:qtd AS integer) * 2 as qtd", "^XA<<caixa>>|<<peso>>|<<data>>|<<qtd>>^XZ");
    TParametrosEtiquetaList lista;
    lista.Add(param("NUMERO_CAIXA", "00000123", tdTexto));
    // The text 10.25 is converted to a number with a decimal point; adding 1 gives 11.25, which is
    // printed with a comma.
    lista.Add(param("PESO", "10.25", tdFlutuante));
    lista.Add(param("DATA", QDateTime(QDate(2026, 1, 2), QTime(0, 0)), tdDataHora));
    // As an integer 3.4 becomes 3, and doubling it in the statement gives 6.
    lista.Add(param("QTD", 3.4, tdInteiro));
    // A parameter that the statement does not mention is ignored, so a caller can pass one full
    // list to different layouts.
    lista.Add(param("SOBRA", "ignorado", tdTexto));
    const QString f = arquivo("param.zpl");
    EXPECT_TRUE(ImprimirLayoutZPL(lista, f, {}, {}, 120));
    EXPECT_EQ(conteudo(f), "^XA00000123|11,25|02/01/2026|6^XZ\r\n");
}

TEST_F(LayoutZplTest, MissingOrUnconvertibleParametersAreNamed)
{
    // The messages spell the parameter as the statement does, Caixa, even when the list holds it
    // as CAIXA.
    layout(130, "select 1 as a where :Caixa is not null", "^XA^XZ");
    layout(131, "select 1 as a", "^XA<<a>>^XZ");
    const QString f = arquivo("p.zpl");
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, {}, {}, 130); }),
              "Parâmetro (Caixa) informado no SQL do Layout de Etiqueta (130) não previsto na Rotina de Impressão");
    TParametrosEtiquetaList lista;
    // The text abc cannot become an integer. The 3 at the end of the expected message is the
    // numeric value of tdInteiro.
    lista.Add(param("CAIXA", "abc", tdInteiro));
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(lista, f, {}, {}, 130); }),
              "Atenção Problemas no parâmetro Caixa com valor abc e tipo de dados 3");
    // The layout's own statement needs nothing; the override does.
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, "select 1 as a where :LOTE = 1", {}, 131); }),
              "Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (131) não previsto na Rotina de Impressão");
    EXPECT_FALSE(QFile::exists(f));
}

TEST_F(LayoutZplTest, EveryRowIsALabelAndItsUseIsRecorded)
{
    // The parameter sets the number of rows: 0 gives none and 3 gives three, so one layout covers
    // both halves of the test.
    layout(140, "select g as n from generate_series(1, 3) g where g <= :ate", "^XA<<n>>^XZ");
    TParametrosEtiquetaList lista;
    lista.Add(param("ATE", 0, tdInteiro));
    const QString f = arquivo("linhas.zpl");
    EXPECT_TRUE(ImprimirLayoutZPL(lista, f, {}, {}, 140));
    // No rows is not an error: the call returns true, but no file is created and the date of last
    // use stays empty.
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(scalar("select data_utilizacao is null from vorta_ven.layout_exp where id_layout_exp = 140"), "t");
    // The value is changed in place. Adding a second ATE would have no effect, because the first
    // entry of a name wins.
    lista.GetParam("ATE")->valor = 3;
    EXPECT_TRUE(ImprimirLayoutZPL(lista, f, {}, {}, 140));
    EXPECT_EQ(conteudo(f), "^XA1^XZ\r\n^XA2^XZ\r\n^XA3^XZ\r\n");
    EXPECT_EQ(scalar("select data_utilizacao is not null from vorta_ven.layout_exp where id_layout_exp = 140"), "t");
}

TEST_F(LayoutZplTest, PlaceholderWithoutItsColumnStopsTheLabel)
{
    // The quotes keep the capital P of the alias; PostgreSQL would otherwise fold it to lower case
    // and <<peso>> would match. Filling a template directly leaves unknown placeholders in the
    // text, whereas here they stop the label before anything is written.
    layout(150, "select 1 as n, 2 as \"Peso\"", "^XA^FD<<n>> <<lote>>^FS^XZ");
    layout(151, "select 1 as n, 2 as \"Peso\"", "^XA^FD<<n>> <<peso>>^FS^XZ");
    const QString f = arquivo("marcador.zpl");
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, {}, {}, 150); }),
              "O marcador <<lote>> do Layout Etiqueta (150) não corresponde a nenhuma coluna do comando SQL. Por favor verifique.");
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, {}, {}, 151); }),
              "O marcador <<peso>> do Layout Etiqueta (151) não corresponde a nenhuma coluna do comando SQL. Por favor verifique.");
    EXPECT_FALSE(QFile::exists(f));
}

TEST_F(LayoutZplTest, StationRowWithoutResolutionStopsTheLabel)
{
    layout(160, "select 'x' as v", "^XA<<v>>^XZ");
    // The row is found because estacao equals the station name that the fixture puts in
    // ClientName. Its null resolution must give an error and not the 203 dpi used when there is no
    // row.
    tdb.exec("insert into vorta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, resolucao_impressora_zebra)"
             " values (900, 1, 'ESTACAO-ETIQUETA', null)");
    const QString f = arquivo("semresolucao.zpl");
    EXPECT_EQ(falhaDe([&] { ImprimirLayoutZPL(vazia, f, {}, {}, 160); }),
              "O campo Resolução da Impressora Zebra da estação ESTACAO-ETIQUETA está vazio. Por favor verifique.");
    EXPECT_FALSE(QFile::exists(f));
}

TEST_F(LayoutZplTest, CompanyNameCannotForgeTheLabel)
{
    // The name closes the format, opens another one and adds a control command, so it would change
    // the printout if it were copied as it stands.
    tdb.exec("update vorta_fis.empresa set razao_social = 'ACME ^XZ^XA^FO0,0^FDX~JA' where codigo_empresa = 1");
    const QString registro = scalar("select id_registro_abate from vorta_pec.registro_abate where cracha is not null"
                                    " order by id_registro_abate limit 1");
    const QString cracha = scalar("select cracha from vorta_pec.registro_abate where id_registro_abate = " + registro);
    // The date is read without a time, so the parameter is midnight of the slaughter day.
    const QDateTime abate = QDateTime::fromString(
        scalar("select to_char(data_abate, 'YYYY-MM-DD') from vorta_pec.registro_abate where id_registro_abate = " + registro), "yyyy-MM-dd");
    TParametrosEtiquetaList lista;
    lista.Add(param("CRACHA", cracha, tdTexto));
    lista.Add(param("DATA_ABATE", abate, tdDataHora));
    lista.Add(param("EMPRESA", 1, tdFlutuante));
    const QString f = arquivo("forjada.zpl");
    ASSERT_TRUE(ImprimirLayoutZPL(lista, f, {}, {}, 1));
    const QString texto = QString::fromUtf8(conteudo(f));
    // The real end of a label is ^PQ1^XZ with CR LF. A ^XZ from the name would be followed by ^XA,
    // so it cannot raise this count.
    const int etiquetas = texto.count("^PQ1^XZ\r\n");
    ASSERT_GT(etiquetas, 0);
    // One format per label, and no command from the name.
    EXPECT_EQ(texto.count("^XA"), etiquetas);
    // Equal numbers of openings, closings and real ends mean that the name added no format of its
    // own.
    EXPECT_EQ(texto.count("^XZ"), etiquetas);
    EXPECT_FALSE(texto.contains("~JA"));
    // The name must appear on each label in full, with its commands as hex: it is neither dropped
    // nor cut short.
    EXPECT_EQ(texto.count("^FH^FDACME _5EXZ_5EXA_5EFO0,0_5EFDX_7EJA^FS"), etiquetas);
}

TEST_F(LayoutZplTest, DemoClassificationLabelCarriesTheHalfsData)
{
    const QString registro = scalar("select id_registro_abate from vorta_pec.registro_abate where cracha is not null"
                                    " order by id_registro_abate limit 1");
    const QString cracha = scalar("select cracha from vorta_pec.registro_abate where id_registro_abate = " + registro);
    const QDateTime abate = QDateTime::fromString(
        scalar("select to_char(data_abate, 'YYYY-MM-DD') from vorta_pec.registro_abate where id_registro_abate = " + registro), "yyyy-MM-dd");
    TParametrosEtiquetaList lista;
    lista.Add(param("CRACHA", cracha, tdTexto));
    lista.Add(param("DATA_ABATE", abate, tdDataHora));
    lista.Add(param("EMPRESA", 1, tdFlutuante));
    const QString f = arquivo("demo.zpl");
    ASSERT_TRUE(ImprimirLayoutZPL(lista, f, {}, {}, 1));
    // Splitting at the end of each format gives one entry per label, without its final ^XZ.
    const QStringList etiquetas = QString::fromUtf8(conteudo(f)).split("^XZ\r\n", Qt::SkipEmptyParts);
    // Counts the slaughter records that share the first four characters of the badge, the date and
    // the company. The layout prints six labels for each, so two such records would give 12.
    const int carcacas = scalar("select count(*) from vorta_pec.registro_abate where substr(cracha, 1, 4) = substr('" + cracha
                                + "', 1, 4) and data_abate = date '" + abate.toString("yyyy-MM-dd") + "' and codigo_empresa = 1").toInt();
    ASSERT_EQ(etiquetas.size(), carcacas * 6);
    // Labels come in the statement's order: band A first, hindquarter first.
    const QString primeira = etiquetas.first();
    const QString empresa = scalar("select razao_social from vorta_fis.empresa where codigo_empresa = 1");
    const QString sif = scalar("select sif from vorta_fis.empresa where codigo_empresa = 1");
    EXPECT_TRUE(primeira.contains("^FD" + empresa + "^FS")) << primeira.toStdString();
    EXPECT_TRUE(primeira.contains("^FDSIF " + sif + "^FS"));
    EXPECT_TRUE(primeira.contains("^FDMEIA CARCACA A - TRASEIRO^FS"));
    EXPECT_TRUE(primeira.contains("Abate: " + abate.toString("dd/MM/yyyy")));
    EXPECT_FALSE(primeira.contains("<<"));
    for (const QString& e : etiquetas) EXPECT_FALSE(e.contains("<<")) << e.toStdString();
    // A code is R followed by the id padded to 13 digits, 14 characters in all, which is why the
    // barcode is cut with left(14) below. Which record comes first is left open, so the code just
    // has to be in this list.
    const QString codigos = scalar("select string_agg('R' || lpad(id_registro_abate::text, 13, '0'), ',') from vorta_pec.registro_abate"
                                   " where substr(cracha, 1, 4) = substr('" + cracha + "', 1, 4) and data_abate = date '"
                                   + abate.toString("yyyy-MM-dd") + "' and codigo_empresa = 1");
    EXPECT_TRUE(codigos.split(',').contains(primeira.section("^BCN,160,Y,N,N^FD", 1).left(14)));
    // The two digits after the 14-character code must be 11 on the first label of the run.
    EXPECT_TRUE(primeira.section("^BCN,160,Y,N,N^FD", 1).mid(14, 2) == "11");
    EXPECT_TRUE(etiquetas.last().contains("^FDMEIA CARCACA B - DIANTEIRO^FS"));
}

class DestinoTest : public LabelTest {
protected:
    QString falhaDe(const QString& texto, const QString& porta)
    {
        // Only ErroEtiqueta is turned into text. Another exception leaves this function and fails
        // the test, and an empty result means that the text was sent.
        try {
            EnviarImpressora(texto, porta, false);
        } catch (const ErroEtiqueta& e) {
            return e.mensagem();
        }
        return {};
    }
};

TEST_F(DestinoTest, FileKeepsEveryLabelAsUtf8WithCrLf)
{
    const QString f = arquivo("etiquetas.prn");
    EnviarImpressora(QString::fromUtf8("^XA^FDAção^FS^XZ"), f, false);
    EnviarImpressora("^XA^FD2^FS^XZ", f, false);
    // Text made of spaces and line ends counts as blank and adds nothing, not even a CR LF.
    EnviarImpressora("   \r\n ", f, false);
    EXPECT_EQ(conteudo(f), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ\r\n^XA^FD2^FS^XZ\r\n"));
}

TEST_F(DestinoTest, BlankTextIsNotSent)
{
    const QString f = arquivo("vazio.prn");
    EnviarImpressora("  \t ", f, false);
    EXPECT_FALSE(QFile::exists(f));
}

TEST_F(DestinoTest, DestinationsThatCannotBeOpenedAreNamed)
{
    // The folder does not exist and sending does not create it, so the file cannot be opened.
    const QString semPasta = arquivo("nao/existe/etq.prn");
    EXPECT_EQ(falhaDe("^XA^XZ", semPasta), "Problemas ao abrir a porta " + semPasta + " da impressora !");
    // LPT3 is the station's third parallel port, which this machine lacks.
    EXPECT_EQ(falhaDe("^XA^XZ", "LPT3"), "Problemas ao abrir a porta LPT3 da impressora !");
    // LPT ports count from 1 and the Linux lp devices from 0, so LPT3 is /dev/lp2. The failed
    // attempt must not leave an ordinary file under that name.
    EXPECT_FALSE(QFile::exists("/dev/lp2"));
}

TEST_F(DestinoTest, NetworkPrinterGetsTheJobOnItsOwnConnection)
{
    ImpressoraRede impressora;
    EnviarImpressora("^XA^FD1^FS^XZ", impressora.destino(), false);
    EnviarImpressora("^XA^FD2^FS^XZ", impressora.destino(), false);
    // Sending can return before the printer has recorded the bytes, so the test polls for up to 5
    // s.
    QElapsedTimer t;
    t.start();
    while (impressora.conexoes().size() < 2 && t.elapsed() < 5000) QThread::msleep(10);
    // Two entries with one label each show that a connection was closed before the next job opened
    // its own.
    EXPECT_EQ(impressora.conexoes(), (QList<QByteArray>{"^XA^FD1^FS^XZ\r\n", "^XA^FD2^FS^XZ\r\n"}));
}

TEST_F(DestinoTest, NetworkPrinterThatDoesNotAnswerFailsWithinTheTimeout)
{
    // The printer is destroyed at the end of the block. Its port number is then one where nobody
    // listens, so the connection is refused at once.
    int porta = 0;
    {
        ImpressoraRede fechada;
        porta = fechada.destino().section(':', -1).toInt();
    }
    const QString destino = QStringLiteral("tcp://127.0.0.1:%1").arg(porta);
    EXPECT_EQ(falhaDe("^XA^XZ", destino), "Problemas ao abrir a porta " + destino + " da impressora !\rconexão recusada pela impressora");
    // A printer that takes the connection but never reads: once its buffers
    // are full the job gives up at the timeout instead of hanging.
    int portaMuda = 0;
    // The socket listens but accept is never called. The kernel still completes the connection, so
    // opening succeeds and the failure has to come later, while writing.
    const int mudo = testsupport::listenOnLoopback(1, &portaMuda);
    ASSERT_GE(mudo, 0);
    QElapsedTimer t;
    t.start();
    try {
        // 64 << 20 is 64 MiB, far more than socket buffers take in, so writing must stall and run
        // into the 300 ms limit.
        io::writeToPrinterPort(QStringLiteral("tcp://127.0.0.1:%1").arg(portaMuda), QByteArray(64 << 20, 'Z'), 300);
        ADD_FAILURE() << "a job nobody reads was taken whole";
    } catch (const io::PortFailure& f) {
        EXPECT_EQ(f.stage(), io::PortStage::Write);
    }
    // The bound is ten times the timeout, which leaves room for a busy machine and still catches a
    // job that hangs.
    EXPECT_LT(t.elapsed(), 3000);
    ::close(mudo);
}

TEST_F(DestinoTest, PrinterThatDropsTheJobIsNamedWithItsReason)
{
    ImpressoraDefeituosa impressora(ImpressoraDefeituosa::Defeito::AceitaEDerruba);
    // A reset or a close, whichever reaches us first; either way the job failed.
    const QString falha = falhaDe("^XA^FDperdida^FS^XZ", impressora.destino());
    // Both endings begin with the same line about sending, not the one about opening the port,
    // because the printer did accept the connection.
    EXPECT_TRUE(QRegularExpression("^Problemas ao enviar dados para a impressora !\r"
                                   "(conexão reiniciada pela impressora|.*fechou a conexão sem informar sua situação)$")
                    .match(falha).hasMatch()) << falha.toStdString();
}

TEST_F(DestinoTest, GenericIsARawJobAndTsprnATextJobOnTheCurrentPrinter)
{
    // The scheduler has to exist before the current printer is chosen, since its constructor
    // points libcups at the private server.
    CupsPrivado cups({"Escritorio", "Zebra_Generic_Expedicao"}, "Escritorio");
    io::setCurrentPrinter("Escritorio");
    EnviarImpressora("linha de texto", "TSPRN", false);
    // The lower-case word is found inside Zebra_Generic_Expedicao, so neither the case nor the
    // full queue name matters.
    EnviarImpressora("^XA^FDraw^FS^XZ", "generic", false);
    // Besides printing, the raw job changed the current printer. The third job is there to show
    // the effect: it names no queue and must land on the new one.
    EXPECT_EQ(io::currentPrinter(), "Zebra_Generic_Expedicao");
    EnviarImpressora("depois", "TSPRN", false);
    const QList<QByteArray> jobs = cups.trabalhos(3);
    ASSERT_EQ(jobs.size(), 3);
    // A text job is spooled exactly as given, without the CR LF that files and network printers
    // receive after each label.
    EXPECT_EQ(jobs[0], "linha de texto");
    EXPECT_EQ(jobs[1], "^XA^FDraw^FS^XZ");
    EXPECT_EQ(jobs[2], "depois");
    // A new scheduler numbers its jobs from 1, so the numbers here follow the order of sending.
    EXPECT_TRUE(cups.controleDoTrabalho(1).contains("/printers/Escritorio"));
    EXPECT_TRUE(cups.controleDoTrabalho(1).contains("text/plain"));
    EXPECT_TRUE(cups.controleDoTrabalho(2).contains("/printers/Zebra_Generic_Expedicao"));
    EXPECT_TRUE(cups.controleDoTrabalho(2).contains("application/vnd.cups-raw"));
    EXPECT_TRUE(cups.controleDoTrabalho(3).contains("/printers/Zebra_Generic_Expedicao"));
}

TEST_F(DestinoTest, AHungSchedulerFailsTheJobWithinThePrinterDeadline)
{
    CupsPrivado cups({"Escritorio", "Zebra_Generic_Expedicao"}, "Escritorio");
    io::setCurrentPrinter("Escritorio");
    // The scheduler is stopped only after the current printer has been set, so the calls that
    // follow are the ones that meet a server which does not answer.
    cups.congela();
    QElapsedTimer t;
    t.start();
    const QString texto = falhaDe("texto", "TSPRN");
    // Two seconds are allowed on top of the deadline for a slow machine; the message itself names
    // the deadline in whole seconds.
    EXPECT_LT(t.elapsed(), io::kPrinterPortTimeoutMs + 2000);
    EXPECT_EQ(texto, QStringLiteral("Problemas ao enviar dados para a impressora !\r"
                                    "o servidor de impressão não respondeu em %1 s").arg(io::kPrinterPortTimeoutMs / 1000));
    // A raw job reports nothing, and waits no longer either.
    t.restart();
    // The call is not wrapped in falhaDe: an exception would fail the test, so this also checks
    // that none comes out.
    ImprimirRaw("ZEBRA", "^XA^XZ");
    EXPECT_LT(t.elapsed(), io::kPrinterPortTimeoutMs + 2000);
    cups.descongela();
    // Thawed on a busy machine, it first works off the connections it was left with.
    QElapsedTimer espera;
    // A list of printers that includes the queue again shows that the scheduler is answering.
    // Printing before that could run into the deadline once more.
    espera.start();
    while (!io::installedPrinters().contains("Escritorio") && espera.elapsed() < 20000) QThread::msleep(100);
    EnviarImpressora("depois", "TSPRN", false);
    const QList<QByteArray> jobs = cups.trabalhos(1);
    ASSERT_FALSE(jobs.isEmpty());
    // Jobs sent during the freeze may still be spooled after the thaw, so only the last one is
    // compared.
    EXPECT_EQ(jobs.last(), "depois");
}

TEST_F(DestinoTest, TextJobWithoutThatPrinterIsRefused)
{
    CupsPrivado cups({"Escritorio"}, "Escritorio");
    // The current printer is set to a queue that does not exist, although the default queue does.
    // A text job must be refused and not quietly moved to the default.
    io::setCurrentPrinter("Nao_Instalada");
    EXPECT_EQ(falhaDe("texto", "TSPRN"), "Problemas ao abrir a porta TSPRN da impressora !");
    // A raw job to no matching printer goes to the current one, which is not there: nothing, and no error.
    ImprimirRaw("ZEBRA", "^XA^XZ");
    // Nothing is expected, so the wait always runs to its end; 500 ms replaces the usual 10 s to
    // keep the test short.
    EXPECT_TRUE(cups.trabalhos(1, 500).isEmpty());
}
