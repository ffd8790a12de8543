// The session's figures on the detail screen while it fills: they follow each stored reading,
// they are the printed map's figures for the same session, their captions follow the
// language, and the header's date boxes show their whole value.
#include "ph/U_DigitacaoPHPlanilhaPreenchida.h"
#include "ph/U_DigitacaoPHResumo.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"
#include "tests/report/report_support.h"
#include "tests/support/Traducao.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <iterator>

namespace {

// Gives the tests an open, non-empty list, and a way to feed readings through the same two packet
// handlers the devices use.
class PhResumoTest : public PhScreenTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests can take a current list
    // row for granted.
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    // The meter's reading of a row's half, as the station takes it.
    static void le(TF_DigitacaoPHDetalhe& d, int linha, const QString& ph)
    {
        // Start 1 with length 4 covers the whole of a text such as "5.50".
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        // Record and band are both taken from the row before any packet is sent, so the label
        // names that row's half and not whichever row is current.
        const qlonglong registro = itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
        const int banda = itens(d).value(linha, itens(d).fieldIndex("BANDA")).toInt();
        // The label goes first because it locates the half that the reading is then stored on. The
        // handlers are called directly, so an exception from them reaches the test.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(registro, banda));
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, ph);
    }
    // Turns each run of whitespace, line breaks included, into one space, so that text taken from
    // a PDF compares with screen text however it was wrapped.
    static QString simples(QString t) { return t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }
};

TEST_F(PhResumoTest, FiguresFollowEachStoredReading)
{
    // Set before the detail opens. The range expected on screen is 5,40 – 6,40: the upper end is
    // 5.90 + 0.50.
    tdb.exec("update vorta_pcp.parametros set ph_minimo = 5.40, ph_maximo = 5.90, ph_maximo_nao_maturado = 0.50");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const int total = itens(d).recordCount();
        ASSERT_GT(total, 4);
        EXPECT_EQ(d.txtResumoLidas->text(), "0");
        EXPECT_EQ(d.txtResumoPendentes->text(), QString::number(total));
        EXPECT_EQ(d.txtResumoMedia->text(), "-");
        // Worked through: (5.50 + 6.20) / 2 = 5.85, then 18.30 / 3 = 6.10 with two of three above
        // 6. The last step puts 5.30 in place of 6.60, so the count stays 3, the mean is 17.00 / 3
        // = 5.67 and one of three is above 6. Within limits stays at two of three, since 6.60 was
        // over the range and 5.30 is under it.
        const struct { int linha; const char* ph; const char* lidas; const char* media; const char* acima; const char* limites; } passos[] = {
            {0, "5.50", "1", "5,50", "0,0%", "100,0% (5,40 – 6,40)"},
            {1, "6.20", "2", "5,85", "50,0%", "100,0% (5,40 – 6,40)"},
            {2, "6.60", "3", "6,10", "66,7%", "66,7% (5,40 – 6,40)"},
            // measured again: the half's new value replaces its first
            {2, "5.30", "3", "5,67", "33,3%", "66,7% (5,40 – 6,40)"},
        };
        for (const auto& p : passos) {
            SCOPED_TRACE(p.ph);
            // Cleared per step, so a message found below belongs to this reading.
            scripted.clear();
            le(d, p.linha, p.ph);
            ASSERT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
            EXPECT_EQ(d.txtResumoLidas->text(), p.lidas);
            EXPECT_EQ(d.txtResumoPendentes->text(), QString::number(total - QString(p.lidas).toInt()));
            EXPECT_EQ(d.txtResumoMedia->text(), p.media);
            EXPECT_EQ(d.txtResumoAcima6->text(), p.acima);
            EXPECT_EQ(d.txtResumoLimites->text(), QString::fromUtf8(p.limites));
        }
        // The chart has the same bands: 5.3, 5.5 and 6.2 once each.
        EXPECT_EQ(d.grfFaixasPH->estatistica().faixas, (QVector<QPair<int, int>>{{53, 1}, {55, 1}, {62, 1}}));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Compares the two outputs as text: the lines are taken while the detail is open, then the same
// session is printed and searched for them.
TEST_F(PhResumoTest, FiguresAreThoseOfThePrintedMap)
{
    tdb.exec("update vorta_pcp.parametros set ph_minimo = 5.40, ph_maximo = 5.90, ph_maximo_nao_maturado = 0.50");
    QStringList naTela;
    QVariant sessao;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Copied out now because the printing below runs after the detail is done.
        sessao = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").value();
        const char* leituras[] = {"5.50", "5.62", "6.05", "5.41", "6.48", "5.90", "6.01"};
        for (int i = 0; i < int(std::size(leituras)); ++i) le(d, i, leituras[i]);
        ASSERT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        // The last half, never read, is written off: it goes to quartering and waits for no pH.
        const int total = itens(d).recordCount();
        // Needs nine rows or more: seven read, the last written off, and one at least still
        // pending so that the pending figure is not trivially zero.
        ASSERT_GT(total, int(std::size(leituras)) + 1);
        const int ultima = total - 1;
        tdb.exec(QStringLiteral("update vorta_pec.carcaca_pesagem set peso1 = 130.0, peso2 = 130.0 where id_carcaca_pesagem ="
                                " (select id_carcaca_pesagem from vorta_pec.registro_abate where id_registro_abate = %1)")
                     .arg(itens(d).value(ultima, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong()));
        tdb.writeOffHalf(itens(d).value(ultima, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toLongLong());
        // The write-off was made straight in the database, so the screen has to read its items
        // again before its figures can show it.
        d.AtualizaItens();
        // The written-off half leaves the pending count without joining the read ones: with 9
        // rows, 9 - 7 - 1 = 1.
        EXPECT_EQ(d.txtResumoPendentes->text(), QString::number(total - int(std::size(leituras)) - 1));
        const QLabel* baixadas = d.findChild<QLabel*>("txtResumoBaixadas");
        ASSERT_NE(baixadas, nullptr);
        EXPECT_EQ(baixadas->text(), "1");
        naTela = descreveEstatisticaPH(d.estatisticaSessao());
    });
    // Fatal, as the lines are indexed next.
    ASSERT_EQ(naTela.size(), 2);
    ASSERT_TRUE(naTela[0].startsWith("Leituras: 7 ")) << naTela[0].toStdString();
    EXPECT_TRUE(naTela[0].contains("Baixadas sem pH: 1")) << naTela[0].toStdString();

    // The filled map of that session, printed to a PDF.
    ApagaClausulaIn(0);
    // Stored under the same 0 that was just cleared, and before the print button is clicked.
    GravaClausulaIn(0, sessao);
    TF_DigitacaoPHPlanilhaPreenchida mapa;
    mapa.idLinhaProducao = lista->Q_LinhaProducao->fieldByName("ID_LINHA_PRODUCAO").value();
    mapa.dataAbate = QDateTime(QDate::currentDate(), QTime(0, 0));
    mapa.preenchido = 1;
    const QString pdf = reportsupport::artifactsDir() + "/ph_resumo_mapa.pdf";
    // A PDF left by an earlier run would satisfy the existence check below even if nothing were
    // printed now.
    QFile::remove(pdf);
    // Registered before the click, since the dialog is answered from within it. The handler sends
    // the output to a file and accepts, so no real printer is needed.
    scripted.onModal("QPrintDialog", [&](QDialog* dlg) {
        QPrinter* impressora = static_cast<QPrintDialog*>(dlg)->printer();
        impressora->setOutputFormat(QPrinter::PdfFormat);
        impressora->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    mapa.B_Imprime->click();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString impresso = simples(reportsupport::pdfText(pdf));
    // Both sides are normalised the same way, and the map may hold more text around the lines.
    for (const QString& linha : naTela) EXPECT_TRUE(impresso.contains(simples(linha))) << linha.toStdString() << "\n" << impresso.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Values other than Spanish and English give "pt". The suffix keeps the three pictures from
// overwriting one another.
QString sufixo(int idioma) { return idioma == ui::Spanish ? "es" : idioma == ui::English ? "en" : "pt"; }

// The detail with the live figures in the three languages (pictures); the date boxes of the
// header show their whole value in each.
TEST_F(PhResumoTest, PanelAndHeaderBoxesInTheThreeLanguages)
{
    tdb.exec("update vorta_pcp.parametros set ph_minimo = 5.40, ph_maximo = 5.90, ph_maximo_nao_maturado = 0.50");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // A fixed size, so that the box widths measured below and the pictures share the same
        // layout.
        d.resize(1280, 760);
        // Mixed on purpose of the figures: 6.05, 6.48 and 6.01 are above 6, while 6.48 and 5.36
        // fall outside 5.40 to 6.40.
        const char* leituras[] = {"5.50", "5.62", "6.05", "5.41", "6.48", "5.90", "6.01", "5.75", "5.78", "5.36"};
        for (int i = 0; i < int(std::size(leituras)); ++i) le(d, i, leituras[i]);
        ASSERT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        ASSERT_FALSE(d.cxDBDateEditFimColeta->text().isEmpty());
        // Captions are passed as functions, not strings, so they can be read afresh after a
        // language change. The expected texts go in the order Portuguese, Spanish, English.
        testsupport::verificaLegendas(
            {{"panel", [&] { return d.grbResumo->title(); }, QString::fromUtf8("Resumo da Sessão"),
              QString::fromUtf8("Resumen de la Sesión"), "Session Figures"},
             {"read", [&] { return d.findChild<QLabel*>("lblResumoLidas")->text(); }, "Lidas", QString::fromUtf8("Leídas"), "Read"},
             {"above 6", [&] { return d.findChild<QLabel*>("lblResumoAcima6")->text(); }, "Acima de 6,0", "Sobre 6,0",
              "Above 6.0"},
             {"within limits", [&] { return d.findChild<QLabel*>("lblResumoLimites")->text(); }, "Dentro dos limites",
              QString::fromUtf8("Dentro de los límites"), "Within limits"},
             {"written off", [&] { return d.findChild<QLabel*>("lblResumoBaixadas")->text(); }, "Baixadas sem pH",
              "Bajas sin pH", "Written off without pH"}},
            [&](int idioma) {
                // Lets pending layout and paint events run before widths are measured and the
                // picture is taken.
                QCoreApplication::processEvents();
                for (ui::DBEdit* caixa : {d.cxDBDateEditFechamento, d.cxDBDateEditAbertura, d.cxDBDateEditInicioColeta,
                                          d.cxDBDateEditFimColeta}) {
                    // An empty box is measured against a full date and time, so it must have room
                    // for a value it does not hold yet.
                    const QString valor = caixa->text().isEmpty() ? QStringLiteral("00/00/0000 00:00:00") : caixa->text();
                    // The 4 pixels are kept back as a margin, so a text that just touches the
                    // edges fails.
                    EXPECT_GE(caixa->contentsRect().width() - 4, caixa->fontMetrics().horizontalAdvance(valor))
                        << caixa->objectName().toStdString() << " in " << testsupport::nomeIdioma(idioma);
                }
                EXPECT_FALSE(ui::saveScreenshot(&d, "ph_detalhe_resumo_" + sufixo(idioma)).isEmpty());
            });
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
