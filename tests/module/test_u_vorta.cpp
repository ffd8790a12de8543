/*
 * Runs the module's shared routines against a test database and compares what they return, raise
 * or leave in the tables. The fixture hands the host connection over before each database test,
 * and results are read back through the module's own connection, so a test sees what the routine
 * itself would see. The tests declared without the fixture cover text handling, the terminal's
 * name and the one company lookup that has to work with no database at hand.
 */
#include "module/U_VORTA.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/module/module_fixture.h"
#include <QBuffer>

namespace {

class CommonRoutines : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        DBSync(nullptr, host, nullptr);
    }
    // An empty result gives a null QString, which still compares equal to "", so a missing row and
    // an empty text look the same to a test.
    QString one(const QString& sql)
    {
        db::Query q(&database());
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QString() : q.field(0).asString();
    }
};

TEST_F(CommonRoutines, SessionParametersComeInOrderWithoutThePrefix)
{
    // Starts with some text so that the check below proves the routine empties it when there are
    // no rows.
    QString text = "não tocado";
    LeParametrosSessao(text);
    EXPECT_EQ(text, "");   // no rows: empty text

    leaveParameters({"USER NAME=OPERADOR", "LANGUAGE=2"});
    // A name that only contains the prefix later does not match.
    hostExec("insert into vorta.vorta_session (name, c_value, n_value) values ('X*BDE*', 'fica', 0)");
    LeParametrosSessao(text);
    EXPECT_EQ(text, "USER NAME=OPERADOR\nLANGUAGE=2");
    // One row is left, the one whose name does not start with the prefix: reading the parameters
    // also removes them from the table.
    EXPECT_EQ(one("select count(*) from vorta.vorta_session"), "1");
}

TEST_F(CommonRoutines, ServerReadings)
{
    EXPECT_LE(qAbs(DataHoraServidor().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(UsuarioBanco(), role);           // upper-case login, as the plant's users are
    EXPECT_EQ(EmpresaAtual(), QVariant(1));
    EXPECT_EQ(NomeEmpresa(2), "FRIGORÍFICO SERRA AZUL");
    EXPECT_EQ(NomeEmpresa(99), "");
}

TEST(CommonRoutinesOffline, CompanyZeroNeedsNoDatabase)
{
    // Without this check a pass could come from a connection that an earlier test left registered.
    // Codes of zero and below must be answered before a query is tried.
    ASSERT_EQ(db::findAlias("Data_Base"), nullptr);
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
}

TEST_F(CommonRoutines, LogoIsOptional)
{
    EXPECT_FALSE(LogotipoEmpresa().has_value());   // null column
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    img.save(&buf, "PNG");
    tdb.exec(QStringLiteral("update vorta_fis.empresa set logotipo = '\\x%1' where codigo_empresa = 1")
                 .arg(QString::fromLatin1(png.toHex())));
    const auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(8, 4));
    database().adoptHandle(nullptr);          // even a lost connection gives no picture, no error
    database().setParams({"SERVER NAME=host=127.0.0.1 port=1 dbname=nada"});
    EXPECT_FALSE(LogotipoEmpresa().has_value());
}

TEST_F(CommonRoutines, LookUpsBindTheKey)
{
    QVariant r;
    BuscaCampo("VORTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", r, 2);
    EXPECT_EQ(r.toString(), "Frigorífico Serra Azul");
    // Company 2 matches the key but not the extra condition, so both have to hold; the null also
    // shows that the name left in r by the first call is replaced.
    BuscaCampo("VORTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", r, 2, "CODIGO_EMPRESA > 5");
    EXPECT_TRUE(r.isNull());
    BuscaCampo("VORTA_FIS.EMPRESA", "RAZAO_SOCIAL", "RAZAO_SOCIAL", r, "x' or '1'='1");
    EXPECT_TRUE(r.isNull());                   // the value is compared, never run

    tdb.exec("insert into vorta.config_vorta (id_config_vorta, gerar_estoque_abate) values (1, 'A')"
             " on conflict (id_config_vorta) do update set gerar_estoque_abate = 'A'");
    LeConfiguracao("GERAR_ESTOQUE_ABATE", r);
    EXPECT_EQ(r.toString(), "A");
}

TEST_F(CommonRoutines, SequencesAndTheirAbsence)
{
    // Both spellings must reach the same sequence, the blanks around the name being dropped, so
    // the second number is the first plus one.
    const double a = ProximoValorSequencia("  VORTA_PEC.SQ_HISTORICO_ANOMALIA ");
    const double b = ProximoValorSequencia("VORTA_PEC.SQ_HISTORICO_ANOMALIA");
    EXPECT_EQ(b, a + 1);
    try {
        ProximoValorSequencia(" VORTA_PEC.SQ_NAO_EXISTE ");
        FAIL();
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), "Sequence VORTA_PEC.SQ_NAO_EXISTE não existe!");
    }
}

TEST_F(CommonRoutines, InListRowsByValueType)
{
    GravaClausulaIn(7, 12);
    GravaClausulaIn(7, 5.25);
    GravaClausulaIn(7, QDateTime(QDate(2026, 12, 15), QTime(6, 30)));
    GravaClausulaIn(7, QString("O'Brien; drop table x"));
    GravaClausulaIn(8, QString("outra chave"));
    // Numbers of both types land in numero, a date in data and a text in caracter; nulls sort
    // last, so the order is 5.25, 12, the date, the text.
    EXPECT_EQ(one("select string_agg(coalesce(numero::text, '') || '|' || coalesce(to_char(data, 'YYYY-MM-DD HH24:MI'), '')"
                  " || '|' || coalesce(caracter, ''), ';' order by numero nulls last, data nulls last)"
                  " from vorta.clausula_in where chave = 7"),
              "5.25||;12||;|2026-12-15 06:30|;||O'Brien; drop table x");
    // The type has to match exactly: a 64-bit or an unsigned 16-bit integer is refused although an
    // int is taken, and so is an empty variant.
    for (const QVariant& bad : {QVariant(true), QVariant(qlonglong(1)), QVariant::fromValue(quint16(3)), QVariant()}) {
        try {
            GravaClausulaIn(7, bad);
            FAIL() << bad.typeName();
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.message(), "Tipo de dado inválido!");
        }
    }
    ApagaClausulaIn(7);
    EXPECT_EQ(one("select string_agg(chave::text, ',') from vorta.clausula_in"), "8");
}

TEST_F(CommonRoutines, ChangedRecordTest)
{
    EXPECT_FALSE(RegistroAlterado(nullptr));
    db::Query q(&database());
    q.setSql("select codigo_empresa, razao_social, logotipo from vorta_fis.empresa order by 1");
    EXPECT_FALSE(RegistroAlterado(&q));        // closed
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q));        // browsing
    q.edit();
    EXPECT_FALSE(RegistroAlterado(&q));
    // The routine compares values, not the fact that a field was set, so writing the same text
    // leaves the record unchanged.
    q.fieldByName("razao_social").setValue("Frigorífico Vale Verde");   // same text
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName("razao_social").setValue("Outro nome");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.cancel();
    q.edit();
    q.fieldByName("logotipo").setValue(QByteArray("\x89PNG"));
    EXPECT_TRUE(RegistroAlterado(&q));         // a modified blob counts
    q.cancel();
    q.append();
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName("codigo_empresa").setValue(3);
    EXPECT_TRUE(RegistroAlterado(&q));
    q.cancel();
    q.setSql("select * from vorta_fis.empresa where 1 = 0");
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q));        // empty
}

TEST(CommonTextRoutines, Replace)
{
    struct Case { const char* text; const char* search; const char* repl; const char* out; };
    // "aaa" with "aa" gives "ba", as matches do not overlap and the scan goes from the left; "xbx"
    // holds the searched "b" but is not scanned again. An empty search text changes nothing.
    for (const Case c : {Case{"aaa", "aa", "b", "ba"}, Case{"abcabc", "b", "xbx", "axbxcaxbxc"},
                         Case{"Abc", "a", "z", "Abc"}, Case{"sem", "", "z", "sem"}, Case{"", "a", "b", ""}}) {
        QString out;
        SubstituiTexto(c.text, c.search, c.repl, out);
        EXPECT_EQ(out, QString(c.out)) << c.text;
    }
}

TEST(CommonTextRoutines, HexToText)
{
    struct Case { QByteArray hex; QString out; };
    // Four hex digits make one character, low byte first: "4100" is 0x0041, "A". A group cut short
    // or holding other characters adds nothing.
    for (const Case& c : {Case{"410042004300", "ABC"}, Case{"E700E300", "çã"}, Case{"4100420", "A"},
                          Case{"4100ZZ00", "A"}, Case{"", ""}}) {
        QString out = "x";
        HexParaTexto(c.hex, out);
        EXPECT_EQ(out, c.out) << c.hex.constData();
    }
}

TEST(CommonTextRoutines, TerminalName)
{
    const QString computer = NomeComputador().toUpper();
    struct Case { const char* env; QString out; };
    // The literal with the final "a" is split in two because the hex escape would otherwise
    // swallow the letter as a further digit. " abcd " passes with its blanks kept, while blanks
    // alone fall back to the computer's name.
    for (const Case& c : {Case{"abc", computer}, Case{"Console", computer}, Case{"MS Sans Serif", computer},
                          Case{"   ", computer}, Case{"bal?nca", computer}, Case{"balan\xc3\xbf" "a", computer},
                          Case{"balanca", "BALANCA"}, Case{" abcd ", " ABCD "}}) {
        qputenv("ClientName", c.env);
        QString out;
        ObtemNomeTerminal(out);
        EXPECT_EQ(out, c.out) << c.env;
    }
    qunsetenv("ClientName");
    QString out;
    ObtemNomeTerminal(out);
    EXPECT_EQ(out, computer);
    EXPECT_LE(out.size(), 15);
}

TEST(CommonTextRoutines, Conditional)
{
    EXPECT_EQ(Condicional(true, 1, 2), QVariant(1));
    EXPECT_EQ(Condicional(0, "a", "b"), QVariant("b"));
}

} // namespace
