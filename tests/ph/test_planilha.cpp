// The pH session sheets on the test plant: the pH map and the PSO/PHS
// check, filled and for collection, read back from the PDF.
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHPlanilhaPreenchida.h"
#include "platform/db/Query.h"
#include "tests/report/report_db_fixture.h"
#include "tests/report/report_support.h"
#include "tests/support/Traducao.h"

#include "framework/U_Preview.h"
#include "platform/report/PageViewer.h"
#include "tests/labels/labels_fixture.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace reportsupport;

namespace {

// SOURCE_DIR is a string macro, joined to the relative path at compile time. An open failure is
// recorded with EXPECT because ASSERT needs a void function; readAll() then yields an empty script
// and the test goes on, so the later failures follow from this one.
QString plantaSql()
{
    QFile f(QStringLiteral(SOURCE_DIR "/database/tests/lib/planta.sql"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QString::fromUtf8(f.readAll());
}

// Readings of chamber 1's session (line 1, 10/03/2024): ten halves with a
// pH, 107-B without one.
constexpr const char* kLeituras =
    "(101,1,5.50),(101,2,5.60),(102,1,6.10),(104,1,5.45),(104,2,6.30),(105,1,5.80),(105,2,6.05),"
    "(106,1,5.70),(106,2,5.80),(107,1,5.30)";

// Builds the plant, two chamber sessions and the dialog again for each test. Tests choose sessions
// with marca(), set the dialog's options, then call imprime() and compare the returned text.
// Expected counts throughout the tests rest on the rows loaded in SetUp(), so a change there
// shifts many of them.
class PlanilhaTest : public ReportDbTest {
protected:
    // The order matters: the plant script comes first, then the session for the day, then its
    // items, and after that the updates. Each update matches rows the earlier calls created; run
    // too soon it would touch nothing and raise no error.
    void SetUp() override
    {
        ReportDbTest::SetUp();
        tdb.exec(plantaSql());
        // The apostrophe, the double quotes and the length are deliberate test data: the sheet
        // must print O'Brien intact and still fit a long company name and a logo in its heading.
        // The doubled '' is SQL quoting for a single apostrophe.
        tdb.exec("update vorta_fis.empresa set razao_social = 'Frigorífico O''Brien \"Vale Verde\" Indústria e "
                 "Comércio de Carnes e Derivados do Brasil Central Ltda', logotipo = vorta.logotipo_demo()"
                 " where codigo_empresa = 1");
        tdb.exec("update vorta_pec.parametros set observacao_checagem_ph = 'Medir o pH de 100% das meias "
                 "carcaças após 24 h de resfriamento; registrar \"fora do padrão\" e avisar o SIF.'");
        tdb.exec("insert into vorta_ven.entidade (id_entidade, codigo_entidade, nome, tipo_pessoa)"
                 " values (900, 900, 'Ana D''Ávila', 'F')");
        tdb.exec("call vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10')");
        tdb.exec("call vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1))");
        tdb.exec("call vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2))");
        // The readings are joined in as a values list of record, band and pH, band 1 being half A
        // and 2 half B. (107,1,5.30) sets 107-A; there is no (107,2), so 107-B keeps no pH and
        // becomes the one pending half in the figures.
        tdb.exec(QStringLiteral("update vorta_pec.historico_abertura_camara_item i set valor_ph = v.ph"
                                " from (values %1) v (r, b, ph)"
                                " where i.id_registro_abate = v.r and i.banda = v.b"
                                "   and i.id_historico_abertura_camara = teste.sessao(1)")
                     .arg(kLeituras));
        // Opening and closing fall on different days from each other. The tests can so tell the
        // check's date, taken from the opening (11/03), from the slaughter date (10/03) and the
        // closing time (10/03 18:40).
        tdb.exec("update vorta_pec.historico_abertura_camara set id_entidade_funcionario = 900,"
                 " sequencia_abertura = 3, data_abertura_camara = '2024-03-11 06:15:00',"
                 " data_fechamento_camara = '2024-03-10 18:40:00' where id_camara = 1");
        // This single row is the sanitary slaughter on the sheets. With the six heads hanging in
        // chamber 1 it makes the total of 7.
        tdb.exec("insert into vorta_pec.abate_sanitario (codigo_empresa, id_linha_producao, data_abate, sequencia,"
                 " id_endereco_almoxarifado) values (1, 1, '2024-03-10', 1, 11)");
        // The third argument, false, keeps the setting for the rest of the connection instead of
        // the current transaction. PQexec returns a result the caller owns, hence the PQclear
        // around it.
        PQclear(PQexec(handle, "select set_config('vorta.empresa', '1', false)"));
        dialogo = std::make_unique<TF_DigitacaoPHPlanilhaPreenchida>();
        dialogo->idLinhaProducao = 1;
        dialogo->dataAbate = QDateTime(QDate(2024, 3, 10), QTime(0, 0));
    }
    // The dialog goes first because it holds queries such as Q_Total, which should not outlive
    // what the base fixture takes down.
    void TearDown() override
    {
        dialogo.reset();
        ReportDbTest::TearDown();
    }

    // Fills selection list 0 with the session ids of the given chambers. The list is cleared
    // first, so a second call replaces the earlier choice instead of adding to it.
    void marca(const QList<int>& camaras)
    {
        ApagaClausulaIn(0);
        for (int c : camaras)
            GravaClausulaIn(0, tdb.scalar(QStringLiteral("select teste.sessao(%1)").arg(c)).toDouble());
    }

    // Prints the sheet as the dialog stands, on a PDF printer chosen in the
    // print dialog (the file kept with the test artifacts), and returns its text.
    QString imprime(const QString& nome)
    {
        pdf = artifactsDir() + "/planilha_" + nome + ".pdf";
        // A file left by an earlier run would satisfy the existence check below even if nothing
        // was printed now.
        QFile::remove(pdf);
        // The handler has to be in place before the click: the print dialog is modal, and click()
        // does not return until it is closed. Setting the format and file name here turns the job
        // into a PDF on disk, with no printer involved.
        scripted.onModal("QPrintDialog", [this](QDialog* d) {
            QPrinter* impressora = static_cast<QPrintDialog*>(d)->printer();
            impressora->setOutputFormat(QPrinter::PdfFormat);
            impressora->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        dialogo->B_Imprime->click();
        // Errors are checked before the file, so a failed query shows its own message and not just
        // a missing PDF.
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(QFile::exists(pdf));
        return pdfText(pdf);
    }

    // Text of one page of the last PDF, counted from 1. It reads the path held in pdf, so
    // imprime() must have run first.
    QString pagina(int n) const
    {
        return pdfText(pdf, n);
    }

    // Compares the first occurrence of each text. Both must be present: indexOf gives -1 for a
    // missing one, which would otherwise pass as coming before.
    static bool antes(const QString& text, const QString& a, const QString& b)
    {
        const int i = text.indexOf(a), j = text.indexOf(b);
        return i >= 0 && j >= 0 && i < j;
    }

    std::unique_ptr<TF_DigitacaoPHPlanilhaPreenchida> dialogo;
    // Path of the last printed sheet. It is a member so that the print dialog's handler can read
    // it, and so that page counts and page images can be taken after imprime() returns.
    QString pdf;
};

} // namespace

// The ten readings are those loaded for chamber 1, so the figures worked out here are the ones the
// printed sheets must show as well, apart from the limits.
TEST(EstatisticaPH, FiguresOfKnownReadings)
{
    // With maturation true the 0.50 allowance is not applied, and the maximum stays 5.90. The
    // sheets of a session without maturation use 6.40, which is why they print 90% where this test
    // expects 60%.
    const LimitesPH limites = limitesDaChecagem(5.40, 5.90, 0.50, true);
    const QVector<QVariant> valores = {5.50, 5.60, 6.10, 5.45, 6.30, 5.80, QVariant(), 6.05, 5.70, 5.80, 5.30};
    const EstatisticaPH e = calculaEstatisticaPH(valores, limites);
    EXPECT_EQ(e.leituras, 10);
    EXPECT_EQ(e.pendentes, 1);
    // The readings add up to 57.60, and 57.60 / 10 = 5.76. The empty value is left out of the
    // divisor.
    EXPECT_NEAR(e.media, 5.76, 1e-9);
    // With an even count the median is the mean of the two middle readings: sorted, the fifth is
    // 5.70 and the sixth 5.80, giving 5.75.
    EXPECT_NEAR(e.mediana, 5.75, 1e-9);
    // The squared differences from 5.76 add up to 0.899, divided by n - 1 = 9, not by 10: this is
    // the sample deviation, about 0.316, printed as 0,32.
    EXPECT_NEAR(e.desvio, std::sqrt(0.899 / 9), 1e-9);
    EXPECT_NEAR(e.percentualDentroLimites, 60.0, 1e-9);   // 5.45 .. 5.80, limits included
    // 6.10, 6.30 and 6.05 are above 6.0, so 3 of 10.
    EXPECT_NEAR(e.percentualAcima6, 30.0, 1e-9);
    // Each pair is a band in tenths of pH and its number of halves. A reading falls in the band it
    // starts: 6.05 goes to 60 and 5.45 to 54, while the two 5.80 share 58. Bands without a
    // reading, here 59 and 62, are left out of the list.
    const QVector<QPair<int, int>> faixas = {{53, 1}, {54, 1}, {55, 1}, {56, 1}, {57, 1}, {58, 2}, {60, 1}, {61, 1}, {63, 1}};
    EXPECT_EQ(e.faixas, faixas);

    // With one reading n - 1 is zero, so the deviation must come out as 0 and not as a division by
    // zero. The value 5.9 also sits exactly on the maximum and still counts as within.
    const EstatisticaPH um = calculaEstatisticaPH({5.9}, limites);
    EXPECT_EQ(um.mediana, 5.9);
    EXPECT_EQ(um.desvio, 0);
    EXPECT_EQ(um.percentualDentroLimites, 100);
    const EstatisticaPH nada = calculaEstatisticaPH({QVariant(), QVariant()}, limites);
    EXPECT_EQ(nada.leituras, 0);
    EXPECT_EQ(nada.pendentes, 2);
    EXPECT_TRUE(nada.faixas.isEmpty());
}

// The second list runs parallel to the readings and flags the halves written off. Calls that omit
// it, as in the test above, count a half without pH as pending.
TEST(EstatisticaPH, WrittenOffHalvesWithoutPhAreNotPending)
{
    const LimitesPH limites = limitesDaChecagem(5.40, 5.90, 0.50, true);
    // A half written off with its pH read counts as a reading; without one it is listed as written off.
    const EstatisticaPH e = calculaEstatisticaPH({5.50, QVariant(), QVariant(), 5.70, QVariant()}, limites,
                                                 {false, true, false, true, true});
    // Item by item: 5.50 is a reading; the second is empty and written off; the third is empty and
    // not written off, so pending; 5.70 is a reading although written off; the last is empty and
    // written off. That gives 2, 1 and 2.
    EXPECT_EQ(e.leituras, 2);
    EXPECT_EQ(e.pendentes, 1);
    EXPECT_EQ(e.baixadasSemPH, 2);
    EXPECT_TRUE(descreveEstatisticaPH(e).first().contains("Pendentes: 1   Baixadas sem pH: 2")) << descreveEstatisticaPH(e).first().toStdString();
    // With nothing read the averages give way to a fixed sentence, but both counts stay on the
    // line, the pending one even at zero.
    const EstatisticaPH nada = calculaEstatisticaPH({QVariant()}, limites, {true});
    EXPECT_EQ(descreveEstatisticaPH(nada), QStringList{QString::fromUtf8("Nenhuma leitura de pH registrada.   Pendentes: 0   Baixadas sem pH: 1")});
}

TEST(EstatisticaPH, LimitsAreTheChecksOwn)
{
    // Without maturation the check rejects only above the maximum widened by
    // the plant's allowance; with maturation the maximum stands.
    struct Caso {
        // The limits are QVariant so that an unset one can stand for a column left null in the
        // plant's parameters.
        QVariant minimo, maximo, naoMaturado;
        bool maturacao;
        bool definidos;
        // Expected minimum and maximum. They mean nothing when definidos is false, and the loop
        // then skips them.
        double de, ate;
        double dentro;   // share of the readings below within the limits
        const char* texto;
    };
    // 5.90 and 6.40 sit exactly on the plain and the widened maximum, so the cases also prove that
    // the limits themselves count as within.
    const QVector<QVariant> valores = {5.30, 5.45, 5.90, 6.10, 6.40, 6.45};
    // Without maturation 5.90 + 0.50 = 6.40 admits 5.45, 5.90, 6.10 and 6.40, 4 of 6. With it the
    // maximum stays 5.90 and 2 of 6 remain. A null allowance widens by nothing. A null minimum
    // leaves the limits undefined as a pair: the share is 0 and a notice replaces the line.
    const Caso casos[] = {
        {5.40, 5.90, 0.50, false, true, 5.40, 6.40, 4 * 100.0 / 6, "Dentro dos limites da checagem (5,40 a 6,40, sem maturação): 66,7%"},
        {5.40, 5.90, 0.50, true, true, 5.40, 5.90, 2 * 100.0 / 6, "Dentro dos limites da checagem (5,40 a 5,90, com maturação): 33,3%"},
        {5.40, 5.90, QVariant(), false, true, 5.40, 5.90, 2 * 100.0 / 6, "(5,40 a 5,90, sem maturação)"},
        {QVariant(), 5.90, 0.50, false, false, 0, 0, 0, "Limites de pH da planta não cadastrados"},
    };
    for (const Caso& c : casos) {
        const LimitesPH l = limitesDaChecagem(c.minimo, c.maximo, c.naoMaturado, c.maturacao);
        EXPECT_EQ(l.definidos, c.definidos) << c.texto;
        if (c.definidos) {
            EXPECT_NEAR(l.minimo, c.de, 1e-9) << c.texto;
            EXPECT_NEAR(l.maximo, c.ate, 1e-9) << c.texto;
        }
        const EstatisticaPH e = calculaEstatisticaPH(valores, l);
        EXPECT_NEAR(e.percentualDentroLimites, c.dentro, 1e-9) << c.texto;
        const QString linhas = descreveEstatisticaPH(e).join('\n');
        EXPECT_TRUE(linhas.contains(QString::fromUtf8(c.texto))) << linhas.toStdString();
    }
}

TEST_F(PlanilhaTest, FilledMapTotalsPerStatusFiguresAndDistributionPage)
{
    marca({1});
    dialogo->preenchido = 1;
    const QString text = imprime("mapa_preenchido");
    EXPECT_TRUE(text.contains("Mapa de Registro de pH em Meia Carcaça"));
    EXPECT_TRUE(text.contains("O'Brien"));
    EXPECT_TRUE(text.contains("Serviço de Inspeção Federal - SIF 1234"));
    EXPECT_TRUE(text.contains("Câmara 01"));
    // Columns in the extracted text are parted by a varying run of blanks, so labels and values
    // are matched with \\s+ and not with a fixed number of spaces.
    EXPECT_TRUE(text.contains(QRegularExpression("Data Abate:\\s+10/03/2024")));
    EXPECT_TRUE(text.contains(QRegularExpression("Sequência Abertura:\\s+3")));
    EXPECT_TRUE(text.contains(QRegularExpression("Data/Hora/Abertura:\\s+11/03/2024 06:15:00")));
    EXPECT_TRUE(text.contains(QRegularExpression("01-0001-A\\s+0012345\\s+5,50\\s+EX")));
    EXPECT_TRUE(text.contains(QRegularExpression("01-0007-A\\s+0012345\\s+5,30\\s+NE")));
    // Heads (band A) per status, sanitary slaughter, and the chamber's sum.
    EXPECT_TRUE(text.contains("TOTAL DE CARCAÇAS:"));
    // The closing \\n pins the end of the number: without it a 4 would also match 40. The counts
    // are 4 EX, 2 NE and 1 sanitary, which add up to the chamber's 7.
    EXPECT_TRUE(text.contains(QRegularExpression("EX\\s+:\\s+4\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("NE\\s+:\\s+2\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Abate Sanitário\\s+:\\s+1\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("TOTAL NA CÂMARA:\\s+7\\n")));
    EXPECT_TRUE(text.contains("PROCEDIMENTO/FREQUÊNCIA:"));
    EXPECT_TRUE(text.contains("\"fora do padrão\""));
    EXPECT_TRUE(text.contains("Garantia de Qualidade"));
    EXPECT_TRUE(text.contains("Supervisor de Qualidade"));
    EXPECT_TRUE(text.contains("Inspetor de Qualidade"));
    EXPECT_TRUE(text.contains("Ana D'Ávila"));
    EXPECT_TRUE(text.contains(QRegularExpression("Usuário: \\S+")));
    // The session's figures, then its distribution on the last page.
    // The share within limits is by the check's own limits: 5,40 to 5,90 widened
    // by 0,50 for a chamber without maturation, as its rejected count is.
    const QString simples = QString(text).replace(QRegularExpression(" +"), " ");
    EXPECT_TRUE(simples.contains("Leituras: 10 Pendentes: 1 Média: 5,76 Mediana: 5,75 Desvio padrão: 0,32\n"))
        << text.toStdString();
    // 5.30 is the one reading outside 5.40 to 6.40, so 9 of 10 are within.
    EXPECT_TRUE(simples.contains("Dentro dos limites da checagem (5,40 a 6,40, sem maturação): 90,0% Acima de 6,0: 30,0%"));
    const int paginas = pdfPages(pdf);
    // ASSERT, because the checks that follow read page 2.
    ASSERT_EQ(paginas, 2);
    const QString ultima = pagina(2);
    EXPECT_TRUE(ultima.contains("Distribuição do pH - Câmara 01"));
    EXPECT_TRUE(ultima.contains("Meias carcaças por faixa de 0,1 de pH"));
    // Unlike the list of bands, the chart's axis is continuous: 5,9 and 6,2 appear although no
    // half falls there.
    EXPECT_TRUE(ultima.contains(QRegularExpression("5,3\\s+5,4\\s+5,5\\s+5,6\\s+5,7\\s+5,8\\s+5,9\\s+6,0\\s+6,1\\s+6,2\\s+6,3\\s+6,4")));
    // The chart marks the check's limits.
    EXPECT_TRUE(ultima.contains("Limite mínimo 5,40")) << ultima.toStdString();
    EXPECT_TRUE(ultima.contains("Limite máximo 6,40"));
    EXPECT_FALSE(ultima.contains("01-0001-A"));
    firstPagePng(pdf, "planilha_mapa_preenchido");
    pagePng(pdf, 2, "planilha_mapa_distribuicao");
}

// A half written off before its pH (106-B here) went to quartering and is never read: the
// printed figures list it as written off, not as pending.
TEST_F(PlanilhaTest, FilledMapCountsAWrittenOffHalfApartFromThePending)
{
    // 106-B loses its 5.80 before being written off. Of the ten readings nine remain, 107-B is
    // still the one pending half, and 106-B is counted apart.
    tdb.exec("update vorta_pec.historico_abertura_camara_item set valor_ph = null where id_hist_abertura_camara_item = teste.item(106, 2)");
    tdb.writeOffHalf(tdb.scalar("select teste.item(106, 2)").toLongLong());
    // Confirms that the write-off reached the item before the sheet is judged; otherwise the half
    // would simply be pending and the failure below would mislead.
    ASSERT_EQ(tdb.scalar("select tipo_pesagem from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = teste.item(106, 2)"),
              "M");
    marca({1});
    dialogo->preenchido = 1;
    const QString simples = imprime("mapa_baixada").replace(QRegularExpression(" +"), " ");
    EXPECT_TRUE(simples.contains("Leituras: 9 Pendentes: 1 Baixadas sem pH: 1 Média:")) << simples.toStdString();
}

// A session marked for maturation: both sheets print each half's temperature and time of
// reading, the compliance counts and the non-compliant halves with their reasons.
TEST_F(PlanilhaTest, SheetsOfAMaturedSessionPrintComplianceCountsAndTheNonCompliantHalves)
{
    // Read 24 h after the hot weighing (10/03 08:00), one half a minute early; the chamber
    // above +2 °C all along.
    tdb.exec("update vorta_pec.historico_abertura_camara set maturacao = 1 where id_camara = 1");
    // Puts each half that has a pH at exactly 24 h. The next statement then moves 106-A back one
    // minute, so the two must stay in this order: 23 h 59 min is printed as 23.98 h.
    tdb.exec("update vorta_pec.historico_abertura_camara_item set data_leitura_ph = '2024-03-11 08:00'"
             " where valor_ph is not null and id_historico_abertura_camara = teste.sessao(1)");
    tdb.exec("update vorta_pec.historico_abertura_camara_item set data_leitura_ph = '2024-03-11 07:59'"
             " where id_hist_abertura_camara_item = teste.item(106, 1)");
    tdb.exec("update vorta_pec.historico_abertura_camara_item set temperatura_ph = 3.8"
             " where id_hist_abertura_camara_item = teste.item(101, 1)");
    // Thirteen readings, one each two hours from 08:00 on the 10th to 08:00 on the 11th, cover the
    // whole 24 h at a steady 3.0.
    tdb.exec("insert into vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem,"
             " usuario, data_registro) select teste.sessao(1), timestamp '2024-03-10 08:00' + g * interval '2 hours', 3.0,"
             " 'I', 'CARGA', localtimestamp(0) from generate_series(0, 12) g");
    marca({1});
    // Eleven halves: 102-A, 104-B and 105-B fail by pH and 106-A by time, which makes 4; 107-B has
    // no pH and so no decision; the other 6 comply. The entries are used as regular expressions,
    // hence the escaped parentheses.
    const QString esperados[] = {
        // the company's limit 6.0; half 104 goes to CH (6.20)
        "Conformes:\\s+6\\s+Não conformes:\\s+4\\s+Sem decisão:\\s+1",
        "Não conforme 01-0002-A: pH 6.10 não está abaixo de 6.00",
        "Não conforme 01-0004-B: pH 6.30 não está abaixo de 6.20",
        "Não conforme 01-0005-B: pH 6.05 não está abaixo de 6.00",
        "Não conforme 01-0006-A: lido 23.98 h após o abate \\(mínimo 24.00 h\\)",
    };
    const QString mapa = imprime("mapa_maturacao");
    EXPECT_TRUE(mapa.contains("MATURAÇÃO POR MEIA CARCAÇA:"));
    for (const QString& e : esperados) EXPECT_TRUE(mapa.contains(QRegularExpression(e))) << e.toStdString();
    EXPECT_FALSE(mapa.contains("Não conforme 01-0001-A"));
    EXPECT_FALSE(mapa.contains("Não conforme 01-0007-B"));   // unknown (no pH), counted apart
    EXPECT_TRUE(mapa.contains(QRegularExpression("01-0001-A\\s+0012345\\s+5,50\\s+EX\\s+3,8\\s+11/03 08:00")))
        << mapa.toStdString();

    // CheckBox1 switches the same dialog from the map to the check. The same expected lines are
    // then applied, so the two sheets cannot disagree on a half.
    dialogo->CheckBox1->setChecked(true);
    const QString checagem = imprime("checagem_maturacao");
    EXPECT_TRUE(checagem.contains("MATURAÇÃO POR MEIA CARCAÇA:"));
    for (const QString& e : esperados) EXPECT_TRUE(checagem.contains(QRegularExpression(e))) << e.toStdString();
    EXPECT_TRUE(checagem.contains(QRegularExpression("01\\s+0001A\\s+5,50\\s+3,8\\s+11/03 08:00"))) << checagem.toStdString();
    firstPagePng(pdf, "planilha_checagem_maturacao");
}

// Without maturation there is no compliance to print.
TEST_F(PlanilhaTest, SheetsOfASessionWithoutMaturationPrintNoCompliance)
{
    marca({1});
    // This is the heading that the matured session must print on both sheets, so its absence on
    // the map and on the check shows that the block is dropped from each.
    EXPECT_FALSE(imprime("mapa_sem_maturacao").contains("MATURAÇÃO POR MEIA CARCAÇA:"));
    dialogo->CheckBox1->setChecked(true);
    EXPECT_FALSE(imprime("checagem_sem_maturacao").contains("MATURAÇÃO POR MEIA CARCAÇA:"));
}

TEST_F(PlanilhaTest, MapOrderFollowsTheChosenSort)
{
    marca({1});
    const QString porLote = imprime("mapa_lote");
    EXPECT_TRUE(antes(porLote, "01-0001-A", "01-0006-A"));
    // button(1) looks the option up by its id in the group, not by its place on screen; 0 is lot
    // order and 1 is status.
    static_cast<QRadioButton*>(dialogo->rdgOrdenarItens->button(1))->setChecked(true);
    const QString porStatus = imprime("mapa_status");
    // Descending status: the NE halves come before the EX ones, then by lot/sequence/band.
    EXPECT_TRUE(antes(porStatus, "01-0006-A", "01-0001-A"));
    // Both halves are NE, so here the order comes from the sequence number alone.
    EXPECT_TRUE(antes(porStatus, "01-0006-A", "01-0007-A"));
}

TEST_F(PlanilhaTest, CollectionSheetListsEveryHalfOfTheChamberWithoutPh)
{
    marca({1});
    dialogo->preenchido = 0;
    const QString text = imprime("mapa_coleta");
    // Five carcasses with both halves in the chamber give ten rows, each with a dash where the
    // filled map has the pH.
    for (const char* carcaca : {"0001", "0004", "0005", "0006", "0007"})
        for (const char* banda : {"A", "B"})
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("01-%1-%2\\s+0012345\\s+-").arg(carcaca, banda))))
                << carcaca << banda;
    // 102 hangs with half A in this chamber and half B in chamber 2.
    EXPECT_TRUE(text.contains("01-0002-A"));
    EXPECT_FALSE(text.contains("01-0002-B"));
    EXPECT_FALSE(text.contains("5,50"));    // readings never show on the blank sheet
    EXPECT_FALSE(text.contains("TOTAL NA CÂMARA:"));
    // On the collection sheet the total is a single figure on the heading's own line, with no
    // split by status: six heads and the sanitary one.
    EXPECT_TRUE(text.contains(QRegularExpression("TOTAL DE CARCAÇAS:\\s+7\\n")));
    EXPECT_FALSE(text.contains(QRegularExpression("EX\\s+:")));
    EXPECT_EQ(pdfPages(pdf), 1);   // no distribution page without readings
    firstPagePng(pdf, "planilha_mapa_coleta");
}

TEST_F(PlanilhaTest, CheckRecountsOutOfRangePhWithoutMaturationAndPrintsTheDestination)
{
    marca({1});
    dialogo->CheckBox1->setChecked(true);
    // The check has its own layout, so choosing it disables the sort options, enables the
    // frequency option and brings up the destination field.
    EXPECT_FALSE(dialogo->rdgOrdenar->isEnabled());
    EXPECT_TRUE(dialogo->chkFrequenciaPadrao->isEnabled());
    // isHidden() is used because the dialog has not been shown: isVisible() is false for a child
    // while its window is closed, whatever the child's own state.
    EXPECT_FALSE(dialogo->Edit1->isHidden());
    // Typing through key events, not setText(), puts the text through the field's input handling,
    // where lower case becomes upper case.
    QTest::keyClicks(dialogo->Edit1, "uniao europeia");
    EXPECT_EQ(dialogo->Edit1->text(), "UNIAO EUROPEIA");
    const QString text = imprime("checagem");
    EXPECT_TRUE(text.contains("Checagem do PH das Carcaças"));
    EXPECT_TRUE(text.contains("PSO/PHS"));
    EXPECT_TRUE(text.contains("Setor: Quarteio"));
    EXPECT_TRUE(text.contains("Data: 11/03/2024"));
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças na Câmara:\\s+7")));
    EXPECT_TRUE(text.contains(QRegularExpression("Data/Hora/Fechamento:\\s+10/03/2024 18:40:00")));
    EXPECT_TRUE(text.contains(QRegularExpression("Identificação dos Lotes:\\s*\\n\\s*01\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Nro da\\s+Temp\\.\\s+Hora da\\s+Nro da")));
    EXPECT_TRUE(text.contains(QRegularExpression("Lote\\s+pH\\s+Lote\\s+pH")));
    EXPECT_TRUE(text.contains(QRegularExpression("Carcaça\\s+\\(°C\\)\\s+Leitura\\s+Carcaça")));
    EXPECT_TRUE(text.contains(QRegularExpression("01\\s+0001A\\s+5,50")));
    // Without maturation only the out-of-range half (5.30 < 5.40) is rejected;
    // the other heads, NE included, count as approved.
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Aprovadas:\\s+5\\s+Destino: UNIAO EUROPEIA")));
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Reprovadas:\\s+1\\s+Destino: Outras Listas e MI")));
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Abate Sanitário:\\s+1\\s+Destino: Outras Listas e MI")));
    // The same figures as the pH map of this session.
    // With 1 rejected half of 10 read, 90 % are within the check's limits.
    const QString simples = QString(text).replace(QRegularExpression(" +"), " ");
    EXPECT_TRUE(simples.contains("Leituras: 10 Pendentes: 1 Média: 5,76 Mediana: 5,75 Desvio padrão: 0,32\n"))
        << text.toStdString();
    EXPECT_TRUE(simples.contains("Dentro dos limites da checagem (5,40 a 6,40, sem maturação): 90,0% Acima de 6,0: 30,0%"));
    EXPECT_TRUE(text.contains("Garantia da Qualidade"));
    EXPECT_TRUE(text.contains("PSO 008"));
    EXPECT_TRUE(text.contains("Frequência: Avaliar 100% das peças após abertura da câmara e antes do corte."));
    // The standard line prints the plant's plain range; the widened maximum of 6,40 appears in the
    // figures' line instead.
    EXPECT_TRUE(text.contains("Padrão: 5,4 - 5,9"));
    firstPagePng(pdf, "planilha_checagem");
}

TEST_F(PlanilhaTest, OptionsFollowTheLanguageTheSheetsStayPortuguese)
{
    dialogo->CheckBox1->setChecked(true);   // the destination shows
    TF_DigitacaoPHPlanilhaPreenchida* d = dialogo.get();
    d->show();   // its toolbar lays its commands out
    // Each row holds a name for the failure message, a getter and the caption expected in
    // Portuguese, Spanish and English. Getters are passed, not texts, because the caption has to
    // be read again after each change of language.
    testsupport::verificaLegendas(
        {{"window title", [&] { return d->windowTitle(); }, "Imprimir Planilha Coleta/Preenchida",
          "Imprimir Planilla Colecta/Llena", "Print Collection/Filled Sheet"},
         {"check", [&] { return d->CheckBox1->text(); }, "Checagem do PH das Carcaças PSO/PHS",
          "Verificación del pH de las Canales PSO/PHS", "Carcass pH Check PSO/PHS"},
         {"frequency", [&] { return d->chkFrequenciaPadrao->text(); }, "Imprime Frequência e Padrão",
          "Imprime Frecuencia y Estándar", "Print Frequency and Standard"},
         {"sort group", [&] { return d->rdgOrdenar->title(); }, "Ordenar por ", "Ordenar por ", "Sort by "},
         {"lot order", [&] { return d->rdgOrdenarItens->button(0)->text(); }, "Lote/Seq./Banda", "Lote/Sec./Banda",
          "Lot/Seq./Half"},
         {"status order", [&] { return d->rdgOrdenarItens->button(1)->text(); }, "Status", "Estado", "Status"},
         {"destination", [&] { return d->Label1->text(); }, "Destino", "Destino", "Destination"},
         {"preview", [&] { return d->B_Visualiza->text(); }, "&Visualiza", "&Visualiza", "&Preview"}});
    testsupport::verificaTelaTraduzida(d, {"Ordenar por ", "Destino", "&Visualiza", "&Imprime"});

    // Printed from the dialog in English, the sheets are still the inspection service's Portuguese forms.
    testsupport::VoltaParaPortugues volta;
    ui::languageDispatcher().setActiveLanguage(ui::English);
    marca({1});
    const QString checagem = imprime("checagem_ingles");
    EXPECT_TRUE(checagem.contains("Checagem do PH das Carcaças"));
    EXPECT_TRUE(checagem.contains("Identificação dos Lotes:"));
    EXPECT_TRUE(checagem.contains("Número de Carcaças Aprovadas:"));
    // "Carcass" cannot occur inside "Carcaça", so finding it would mean that a translated caption
    // had reached the sheet.
    EXPECT_FALSE(checagem.contains("Carcass")) << checagem.toStdString();
    d->CheckBox1->setChecked(false);
    const QString mapa = imprime("mapa_ingles");
    EXPECT_TRUE(mapa.contains("Mapa de Registro de pH em Meia Carcaça"));
    EXPECT_TRUE(mapa.contains("TOTAL DE CARCAÇAS:"));
    EXPECT_TRUE(mapa.contains("Garantia de Qualidade"));
    EXPECT_FALSE(mapa.contains("Chamber")) << mapa.toStdString();
}

TEST_F(PlanilhaTest, CheckWithMaturationCountsByStatusAndKeepsTheRejectedLine)
{
    tdb.exec("update vorta_pec.historico_abertura_camara set maturacao = 1 where id_camara = 1");
    marca({1});
    dialogo->CheckBox1->setChecked(true);
    const QString text = imprime("checagem_maturacao");
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Aprovadas:\\s+\\d+\\s+Destino:")));
    // Once maturation applies, approved means status EX among the A halves, whatever the pH. The
    // expected number is read from the database, so the test holds if the plant's statuses change.
    const QString aprovadas = tdb.scalar("select count(*) from vorta_pec.historico_abertura_camara_item"
                                         " where id_historico_abertura_camara = teste.sessao(1) and banda = 1"
                                         " and resultado_classificacao = 'EX'");
    // The blank after the number stops a shorter count from matching the start of a longer one.
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Aprovadas:\\s+" + aprovadas + "\\s")));
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Reprovadas:\\s+\\d+\\s+Destino: Outras Listas e MI")));
}

TEST_F(PlanilhaTest, CollectionCheckHasNoRejectedHeadsAndSkipsNeLots)
{
    marca({1});
    dialogo->preenchido = 0;
    dialogo->CheckBox1->setChecked(true);
    const QString text = imprime("checagem_coleta");
    // The filled check approves 5 because 107-A is rejected by its reading. With no readings to
    // judge by, nothing is rejected and the six heads count as approved.
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Aprovadas:\\s+6\\s+Destino:")));
    EXPECT_TRUE(text.contains(QRegularExpression("Número de Carcaças Abate Sanitário:\\s+1")));
    EXPECT_TRUE(text.contains(QRegularExpression("01\\s+0006B\\s")));
}

TEST_F(PlanilhaTest, PreviewAppliesTheFrequencyChoiceAndPrintKeepsIt)
{
    marca({1});
    dialogo->CheckBox1->setChecked(true);
    dialogo->chkFrequenciaPadrao->setChecked(false);
    int paginas = 0;
    // Returning Rejected closes the preview without printing. Since paginas starts at 0, the 1
    // expected below also proves that the preview was opened.
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        paginas = d->findChild<report::PageViewer*>()->pageCount();
        return int(QDialog::Rejected);
    });
    dialogo->B_Visualiza->click();
    EXPECT_EQ(paginas, 1);
    // The frequency region was hidden during the preview. The print that follows goes through the
    // same dialog and must leave it hidden too.
    EXPECT_FALSE(dialogo->regiaoFrequenciaVisivel);
    const QString text = imprime("checagem_sem_frequencia");
    EXPECT_FALSE(text.contains("PSO 008"));
    EXPECT_TRUE(text.contains("Garantia da Qualidade"));
    // Q_Total gets its own statement back after the check.
    EXPECT_FALSE(dialogo->Q_Total->sqlText().contains("ph_maximo_nao_maturado"));
}

TEST_F(PlanilhaTest, SeveralSessionsEachStartAPageAndASessionWithoutReadingsStillRenders)
{
    marca({1, 2});
    const QString text = imprime("mapa_duas");
    // Each session takes a map page and a distribution page, so chamber 1 has pages 1 and 2, and
    // chamber 2 has 3 and 4. Page 4 exists although chamber 2 has no pH: it carries a notice in
    // place of the chart.
    ASSERT_EQ(pdfPages(pdf), 4);
    EXPECT_TRUE(pagina(1).contains("Câmara 01"));
    EXPECT_TRUE(pagina(3).contains("Câmara 02"));
    EXPECT_TRUE(pagina(3).contains("01-0002-B"));
    EXPECT_FALSE(pagina(3).contains("01-0001-A"));
    EXPECT_TRUE(pagina(4).contains("Nenhuma leitura de pH registrada."));
}

TEST_F(PlanilhaTest, FiveThousandHalvesPaginateAndTotal)
{
    // Sequences run from 1001 to 3500, so they stay at four digits, as the row pattern counted
    // below requires, and clear of the plant's own low numbers.
    tdb.exec("insert into vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_dia, id_especie, data_abate,"
             " sequencia_abate, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado)"
             " select 10000 + g, 1, 1, 1, 1, '2024-03-10', 1000 + g, 'EX', 2, 31 from generate_series(1, 2500) g");
    // The generator is run again because the call in SetUp() came before these carcasses existed.
    tdb.exec("call vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10')");
    tdb.exec("call vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(3))");
    // Spreads the pH from 5.40 to 6.30 by the last digit of the id: 10007 gets 5.40 + 0.7 = 6.10.
    // Dividing by 10.0 matters, as 10 would be an integer division and give 0 for each digit.
    tdb.exec("update vorta_pec.historico_abertura_camara_item set valor_ph = 5.40 + (id_registro_abate % 10) / 10.0"
             " where id_historico_abertura_camara = teste.sessao(3)");
    marca({3});
    const QString text = imprime("mapa_5000");
    EXPECT_GT(pdfPages(pdf), 20);
    // Continuation pages name the chamber, the opening and the date; the first does not need to.
    EXPECT_FALSE(pagina(1).contains("(continuação)"));
    for (int p : {2, 20}) {
        const QString continua = pagina(p);
        // The opening sequence is blank here because SetUp() fills in the opening for chamber 1
        // alone; the pattern therefore runs from that label straight to the next.
        EXPECT_TRUE(continua.contains(QRegularExpression("Câmara 03 \\(continuação\\)\\s+Câmara:\\s+103\\s+Sequência Abertura:"
                                                          "\\s+Data Abate: 10/03/2024\\s+Abertura:")))
            << continua.left(600).toStdString();
    }
    // 2500 carcasses of two halves each. An exact count shows that no row is lost or printed twice
    // where a page breaks.
    EXPECT_EQ(text.count(QRegularExpression("01-\\d{4}-[AB]")), 5000);
    EXPECT_TRUE(text.contains(QRegularExpression("TOTAL NA CÂMARA:\\s+2500\\n")));
    EXPECT_TRUE(text.contains("Leituras: 5000"));
    pagePng(pdf, 2, "planilha_mapa_continuacao");
}

TEST_F(PlanilhaTest, PrintingFromThePreviewGivesThePagesThePreviewShows)
{
    // Two sessions opened on different days: each page of the check carries
    // its own session's date, also when the report is laid out again to print.
    tdb.exec("update vorta_pec.historico_abertura_camara set data_abertura_camara = '2024-03-12 07:30:00'"
             " where id_camara = 2");
    marca({1, 2});
    dialogo->CheckBox1->setChecked(true);
    // This test prints from inside the preview and does not use imprime(), so it sets the path and
    // clears the old file itself.
    pdf = artifactsDir() + "/planilha_checagem_da_visualizacao.pdf";
    const QString novamente = artifactsDir() + "/planilha_checagem_relatorio_de_novo.pdf";
    QFile::remove(pdf);
    // Registered before the preview opens, because the print dialog comes up while the preview's
    // own handler is still running.
    scripted.onModal("QPrintDialog", [&](QDialog* d) {
        QPrinter* impressora = static_cast<QPrintDialog*>(d)->printer();
        impressora->setOutputFormat(QPrinter::PdfFormat);
        impressora->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    int paginas = 0;
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        auto* p = static_cast<TF_Preview*>(d);
        paginas = p->ppViewer1->pageCount();
        // Lays the report out a second time while the preview is open; the click after it prints
        // through the preview's own button. Both files must then agree with the pages on screen.
        p->Report().printToPdf(novamente);
        p->B_Imprime->click();
        return int(QDialog::Rejected);
    });
    dialogo->B_Visualiza->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(paginas, 2);
    // The check takes one page per session, so page 1 must carry the 11th and page 2 the 12th in
    // either file. A date kept from the previous layout would show up here.
    for (const QString& arquivo : {novamente, pdf}) {
        ASSERT_EQ(pdfPages(arquivo), paginas) << arquivo.toStdString();
        EXPECT_TRUE(pdfText(arquivo, 1).contains("Data: 11/03/2024")) << arquivo.toStdString();
        EXPECT_TRUE(pdfText(arquivo, 1).contains("Câmara 01"));
        EXPECT_TRUE(pdfText(arquivo, 2).contains("Data: 12/03/2024")) << arquivo.toStdString();
        EXPECT_TRUE(pdfText(arquivo, 2).contains("Câmara 02"));
    }
}

TEST_F(PlanilhaTest, CollectionSheetHasEveryHalfOfTheDayWhateverTheTimeOfSlaughter)
{
    // Slaughtered at 14:30 of the same day: the session holds the carcass,
    // and so must every statement of the collection sheet.
    tdb.exec("update vorta_pec.registro_abate set data_abate = '2024-03-10 14:30:00' where id_registro_abate = 105");
    // The time was changed after the session was built, so the item is already in it. A statement
    // comparing the slaughter date for equality with midnight would drop carcass 105 from the
    // sheet while the session still holds it.
    marca({1});
    EXPECT_TRUE(imprime("mapa_dia_preenchido").contains("01-0005-A"));
    dialogo->preenchido = 0;
    const QString coleta = imprime("mapa_dia_coleta");
    EXPECT_TRUE(coleta.contains(QRegularExpression("01-0005-A\\s+0012345\\s+-")));
    EXPECT_TRUE(coleta.contains(QRegularExpression("01-0005-B\\s+0012345\\s+-")));
    EXPECT_TRUE(coleta.contains(QRegularExpression("TOTAL DE CARCAÇAS:\\s+7\\n")));
    dialogo->CheckBox1->setChecked(true);
    const QString checagem = imprime("checagem_dia_coleta");
    EXPECT_TRUE(checagem.contains(QRegularExpression("01\\s+0005A\\s")));
    // Still six heads: were 105 lost from this statement, the count would be 5.
    EXPECT_TRUE(checagem.contains(QRegularExpression("Número de Carcaças Aprovadas:\\s+6\\s+Destino:")));
}

namespace {

// The copies a job asked for, from the scheduler's record of the job.
int copiasDoTrabalho(const QString& controle)
{
    // Latin-1 gives one byte per character, so positions in the text are byte offsets in the
    // record.
    const QByteArray bytes = controle.toLatin1();
    const int i = bytes.indexOf("copies");
    // A job without the attribute is taken as a single copy.
    if (i < 0)
        return 1;
    // In the IPP encoding an attribute's name is followed by a two-byte length and then the value.
    // The 6 skips "copies" and the 2 skips that length, leaving v on a four-byte integer, most
    // significant byte first: 00 00 00 02 is 2. Unsigned bytes keep values of 128 and above from
    // turning negative.
    const auto* v = reinterpret_cast<const unsigned char*>(bytes.constData() + i + 6 + 2);
    return int(v[0]) << 24 | int(v[1]) << 16 | int(v[2]) << 8 | int(v[3]);
}

// Writes the job's data to a temporary file, since the PDF helpers take a path. With a page number
// it returns that page's text followed by a form feed and the job's page count; with 0 it returns
// the whole text without a count.
QString textoDoTrabalho(const QByteArray& dados, int pagina = 0)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("trabalho.pdf");
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dados);
    // Closing flushes the data to disk before the file is read back. The directory is removed on
    // return, so the text has to be extracted inside this function.
    f.close();
    EXPECT_TRUE(dados.startsWith("%PDF"));
    return pagina > 0 ? pdfText(arquivo, pagina) + QStringLiteral("\f%1").arg(pdfPages(arquivo)) : pdfText(arquivo);
}

} // namespace

TEST_F(PlanilhaTest, PrintGoesToTheChosenPrinterWithItsCopiesAndPages)
{
    CupsPrivado cups({"Expedicao", "Qualidade"}, "Expedicao");
    marca({1});
    int ultimaPagina = 0;
    scripted.onModal("QPrintDialog", [&](QDialog* d) {
        auto* janela = static_cast<QPrintDialog*>(d);
        ultimaPagina = janela->maxPage();
        QPrinter* impressora = janela->printer();
        impressora->setPrinterName("Qualidade");
        impressora->setCopyCount(2);
        // The range applies only with both calls: PageRange tells the printer to use the limits,
        // and setFromTo(2, 2) supplies them.
        impressora->setPrintRange(QPrinter::PageRange);
        impressora->setFromTo(2, 2);
        return int(QDialog::Accepted);
    });
    dialogo->B_Imprime->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ultimaPagina, 2);   // the dialog offers the sheet's pages
    const QList<QByteArray> trabalhos = cups.trabalhos(1);
    // ASSERT, because the first job is indexed below.
    ASSERT_EQ(trabalhos.size(), 1);
    const QString controle = cups.controleDoTrabalho(1);
    EXPECT_TRUE(controle.contains("/printers/Qualidade")) << controle.toStdString();
    EXPECT_EQ(copiasDoTrabalho(controle), 2);
    // Page 2 alone, once: the scheduler makes the copies.
    const QString texto = textoDoTrabalho(trabalhos[0], 1);
    // The text ends with the page count, so "\\f1" means the job holds one page. That page was
    // number 2 of the sheet, the distribution, and is number 1 in the job.
    EXPECT_TRUE(texto.endsWith("\f1")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Distribuição do pH - Câmara 01"));
    EXPECT_FALSE(texto.contains("01-0001-A"));
}

TEST_F(PlanilhaTest, AFailedPrintSendsNoJob)
{
    CupsPrivado cups({"Expedicao"}, "Expedicao");
    scripted.onModal("QPrintDialog", [](QDialog* d) {
        static_cast<QPrintDialog*>(d)->printer()->setPrinterName("Expedicao");
        return int(QDialog::Accepted);
    });
    marca({1, 2});
    // The item statement fails for the second session, after the first was laid out.
    const QString sql = dialogo->SQL;
    dialogo->SQL = QString(sql).replace("/*FILTRO*/", "WHERE 1 / (CASE WHEN h.id_camara = 2 THEN 0 ELSE 1 END) = 1\n/*FILTRO*/");
    dialogo->B_Imprime->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("division by zero")) << errors[0].toStdString();
    // The first session was already laid out when the error came, so an empty queue shows that its
    // pages were not sent on their own.
    EXPECT_TRUE(cups.trabalhos(1, 2000).isEmpty());
    // The same sheet without the fault is one whole job.
    dialogo->SQL = sql;
    // Printing again from the same dialog also proves that the failure left it usable; both
    // sessions must arrive in one job, not one job each.
    dialogo->B_Imprime->click();
    const QList<QByteArray> trabalhos = cups.trabalhos(1);
    ASSERT_EQ(trabalhos.size(), 1);
    EXPECT_TRUE(textoDoTrabalho(trabalhos[0]).contains("Câmara 02"));
}
