// pH meter calibration: slope, offset and verdict from the buffers, the server's record
// agreeing with them, the due rule on meter and typed readings, the F7 dialog fed by the
// meter, the reading's calibration in the history and the halves read under one.
#include "ph/U_CalibracaoPH.h"
#include "ph/U_DigitacaoPHCalibracao.h"
#include "ph/U_DigitacaoPHHistorico.h"
#include "ph/U_DigitacaoPHRemedicao.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"
#include "tests/report/report_support.h"
#include "tests/support/Traducao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Checks the calibration of the pH meter first as plain calculation, then as the server records
// it, then through the screens. One table of cases feeds calcula in both the calculation test and
// the server test, so dialog and database are held to the same figures. leiturasDoMedidor adds
// artificial meters over the whole temperature range. The screen tests hand label and pH packets
// directly to the detail's handlers: a label must be scanned before a reading, and F7 diverts the
// packets to the calibration dialog while it is open.
struct CasoCalibracao {
    const char* nome;
    // In °C. It decides what each buffer is really worth, so the same readings can pass at one
    // temperature and fail at another: 4.00, 7.09 and 10.25 are approved at 5 °C and refused at 25
    // °C.
    double temperatura;
    // Nominal buffer values and the readings taken in them, paired by position; they need not be
    // in ascending order.
    std::vector<double> tampoes, leituras;
    // Slope in percent to two decimals and offset in pH to three. For 4.08 and 7.00 read in the
    // 4.01 and 7.00 buffers the slope is 2.92 / 2.99 = 97.66 % and the offset 0.000.
    double inclinacao, desvio;
    // Two separate verdicts, both needed for approval: each reading close enough to its buffer,
    // and the slope within its range. The 97.66 % case has a good slope but a reading 0.07 off, so
    // it is refused.
    bool naTolerancia, naFaixa;
};

// One table of cases for the dialog's figures and the server's record. At 25 °C the buffers are
// their nominal values; in a chilled room the 7.00 and 10.01 buffers read higher.
const CasoCalibracao kCasos[] = {
    {"two buffers read exactly", 25, {4.01, 7.00}, {4.01, 7.00}, 100.00, 0.000, true, true},
    {"two buffers, a common offset", 25, {4.01, 7.00}, {4.03, 7.02}, 100.00, 0.020, true, true},
    {"three buffers in any order: the offset read at 7.00", 25, {7.00, 4.01, 10.01}, {6.98, 4.03, 10.00}, 99.50, -0.020, true, true},
    {"a buffer out of tolerance", 25, {4.01, 7.00}, {4.08, 7.00}, 97.66, 0.000, false, true},
    {"both ends at the tolerance itself, no neutral buffer", 25, {4.01, 10.01}, {3.96, 10.06}, 101.67, 0.000, true, true},
    {"three buffers, one just out", 25, {4.01, 7.00, 10.01}, {4.01, 7.06, 10.01}, 100.00, 0.060, false, true},
    {"a weak probe: slope low", 25, {4.01, 7.00}, {4.30, 7.00}, 90.30, 0.000, false, false},
    {"a steep slope", 25, {4.01, 7.00}, {3.70, 7.00}, 110.37, 0.000, false, false},
    {"a good meter in a cold room, 5 °C", 5, {4.01, 7.00, 10.01}, {4.00, 7.09, 10.25}, 100.00, -0.010, true, true},
    {"the same readings judged as if at 25 °C", 25, {4.01, 7.00, 10.01}, {4.00, 7.09, 10.25}, 104.17, 0.090, false, true},
    {"nominal values typed at 5 °C", 5, {4.01, 7.00, 10.01}, {4.01, 7.00, 10.01}, 96.00, -0.100, false, true},
    {"a chamber at 2 °C, between the table's rows", 2, {4.01, 7.00}, {4.01, 7.12}, 99.94, 0.002, true, true},
    {"a weak probe at 0 °C", 0, {4.01, 7.00, 10.01}, {4.32, 7.13, 9.99}, 89.86, 0.000, false, false},
    {"a good meter at 40 °C", 40, {4.01, 7.00, 10.01}, {4.03, 6.98, 9.88}, 99.83, 0.010, true, true},
};

// Looks up what the buffers are worth at the case's temperature, then judges the readings against
// those values. At 2 °C the 7.00 buffer is worth 7.118, so a reading of 7.12 gives the offset
// 0.002. The result is empty when a buffer has no value at that temperature or the points give no
// line.
std::optional<ResultadoCalibracaoPH> calcula(const TabelaTampoesPH& tabela, const CasoCalibracao& c, const RegraCalibracaoPH& regra = {})
{
    const auto pontos = PontosNaTemperatura(tabela, c.tampoes, c.leituras, c.temperatura);
    return pontos ? CalculaCalibracaoPH(*pontos, regra) : std::nullopt;
}

// What a meter reads at a temperature: a correct one the buffers' values (two decimals), a
// weak probe 90 % of the way from the neutral one, a drifted one 0.08 high.
enum class Medidor { Correto, Fraco, Desviado };
// Returns one reading per buffer, in the order of kTampoesCalibracaoPH, so callers must pass the
// buffers in that order. At 25 °C the weak probe reads 4.31, 7.00 and 9.71, a slope of 90 %. The
// drifted one reads 4.09, 7.08 and 10.09: its slope is 100 %, and only the tolerance refuses it.
std::vector<double> leiturasDoMedidor(const TabelaTampoesPH& tabela, Medidor medidor, double temperatura)
{
    // The optional is dereferenced unchecked, so the temperature must lie within the table, from 0
    // to 40 °C.
    const double neutro = *ValorTampaoPH(tabela, kTampaoNeutroPH, temperatura);
    std::vector<double> leituras;
    for (double tampao : kTampoesCalibracaoPH) {
        const double valor = *ValorTampaoPH(tabela, tampao, temperatura);
        const double lido = medidor == Medidor::Correto ? valor : medidor == Medidor::Fraco ? neutro + 0.9 * (valor - neutro) : valor + 0.08;
        // Two decimals, as the meter shows them. Rounding moves a reading by at most about 0.005,
        // far less than the 0.05 tolerance, so a correct meter still passes.
        leituras.push_back(std::round(lido * 100) / 100);
    }
    return leituras;
}

// Values between two rows of the table are interpolated, as with 7.085 at 7.5 °C. The comparison
// with the literal is exact, so the function has to deliver a value that is equal to it, not
// merely close. Both ends of the range, 0 and 40 °C, count as inside.
TEST(CalibracaoPH, BufferValuesByTemperature)
{
    const TabelaTampoesPH& t = TabelaTampoesPHPadrao();
    EXPECT_EQ(ValorTampaoPH(t, 7.00, 5), 7.10);
    EXPECT_EQ(ValorTampaoPH(t, 7.00, 7.5), 7.085);
    EXPECT_EQ(ValorTampaoPH(t, 10.01, 37.5), 9.91);
    EXPECT_EQ(ValorTampaoPH(t, 4.01, 0), 4.01);
    EXPECT_EQ(ValorTampaoPH(t, 4.01, 40), 4.03);
    // Half a degree outside the table there is no value at all; it is neither extrapolated nor
    // held at the last row.
    EXPECT_FALSE(ValorTampaoPH(t, 7.00, 40.5));
    EXPECT_FALSE(ValorTampaoPH(t, 7.00, -0.5));
    EXPECT_FALSE(ValorTampaoPH(t, 6.86, 25)) << "a buffer without a table";
    // One buffer without a value empties the whole set, so a calibration is never judged on only
    // some of its points.
    EXPECT_FALSE(PontosNaTemperatura(t, {4.01, 7.00}, {4.0, 7.1}, 45));
}

TEST(CalibracaoPH, SlopeOffsetAndVerdictFromTheBuffersAtTheirTemperature)
{
    for (const CasoCalibracao& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const std::optional<ResultadoCalibracaoPH> r = calcula(TabelaTampoesPHPadrao(), c);
        ASSERT_TRUE(r.has_value());
        // The expected figures have two and three decimals, so this holds only because the
        // calculation rounds its own result: 2.70 / 2.99 is 90.301..., and 90.30 must come back.
        EXPECT_DOUBLE_EQ(r->inclinacao, c.inclinacao);
        EXPECT_DOUBLE_EQ(r->desvio, c.desvio);
        EXPECT_EQ(r->leiturasNaTolerancia, c.naTolerancia);
        EXPECT_EQ(r->inclinacaoNaFaixa, c.naFaixa);
        EXPECT_EQ(r->aprovada(), c.naTolerancia && c.naFaixa);
    }
    // A correct meter passes at every temperature of the tables; a weak or drifted probe never does.
    for (double t = 0; t <= 40; t += 2.5) {
        // Steps of 2.5 are exact in binary, so the loop really ends on 40 and covers 17
        // temperatures, including ones between the table's rows.
        SCOPED_TRACE(t);
        const std::vector<double> tampoes(std::begin(kTampoesCalibracaoPH), std::end(kTampoesCalibracaoPH));
        for (Medidor m : {Medidor::Correto, Medidor::Fraco, Medidor::Desviado}) {
            const auto p = PontosNaTemperatura(TabelaTampoesPHPadrao(), tampoes, leiturasDoMedidor(TabelaTampoesPHPadrao(), m, t), t);
            ASSERT_TRUE(p);
            EXPECT_EQ(CalculaCalibracaoPH(*p, {})->aprovada(), m == Medidor::Correto);
        }
    }
    // The company's rule: a wide tolerance lets the weak probe's readings pass, the slope still refuses it.
    const std::vector<PontoCalibracaoPH> fraca{{4.01, 4.30, 4.01}, {7.00, 7.00, 7.00}};
    // The rule holds the tolerance, the lowest and the highest slope. With 0.5 allowed, the
    // reading 0.29 off passes, but the slope of 90.30 % is still under 95. Lowering the limit to
    // 90, as below, is what lets the probe through.
    const std::optional<ResultadoCalibracaoPH> largo = CalculaCalibracaoPH(fraca, {0.5, 95, 105});
    ASSERT_TRUE(largo);
    EXPECT_TRUE(largo->leiturasNaTolerancia);
    EXPECT_FALSE(largo->aprovada());
    EXPECT_TRUE(CalculaCalibracaoPH(fraca, {0.5, 90, 105})->aprovada());
    // One buffer, or the same one twice, gives no line.
    EXPECT_FALSE(CalculaCalibracaoPH({{7.00, 7.00, 7.00}}, {}));
    // Two points in the same buffer have no distance between them to take a slope from, so there
    // is no result, even though two readings were given.
    EXPECT_FALSE(CalculaCalibracaoPH({{7.00, 7.00, 7.00}, {7.00, 7.01, 7.00}}, {}));
    EXPECT_FALSE(CalculaCalibracaoPH({}, {}));
    // A check: the error read in its buffer, within the tolerance or not (at the tolerance itself: within).
    EXPECT_EQ(JulgaVerificacaoPH({7.00, 7.12, 7.10}, {}).aprovada, true);
    // The offset of a check is taken against the buffer's value at the temperature, the third
    // figure, and not against its nominal one: 7.12 - 7.10 = 0.02, where 7.00 would give 0.12.
    EXPECT_DOUBLE_EQ(JulgaVerificacaoPH({7.00, 7.12, 7.10}, {}).desvio, 0.02);
    EXPECT_EQ(JulgaVerificacaoPH({4.01, 4.05, 4.00}, {}).aprovada, true);
    // 4.09 against 4.00 is 0.09 off, beyond the default tolerance of 0.05; the 4.05 above lies
    // exactly on it and passes.
    EXPECT_EQ(JulgaVerificacaoPH({4.01, 4.09, 4.00}, {}).aprovada, false);
}

// An empty text means the reading may be taken; otherwise the text tells the operator why not. A
// meter's reading needs a valid calibration. A typed one is also taken while the calibration is
// due, unless permiteDigitada is off.
TEST(CalibracaoPH, DueRuleForMeterAndTypedReadings)
{
    // A full day back, so that a validity of eight hours from then ended sixteen hours ago.
    const QDateTime ontem = QDateTime::currentDateTime().addDays(-1);
    SituacaoCalibracaoPH nunca;
    nunca.vencida = true;
    SituacaoCalibracaoPH reprovada{true, false, ontem, {}, true, true};
    SituacaoCalibracaoPH venceu{true, true, ontem, ontem.addSecs(8 * 3600), true, true};
    // Both last flags are off: the calibration is not due, and typed readings have no exemption.
    // The last case therefore shows that a valid calibration alone is enough for a typed pH.
    SituacaoCalibracaoPH valida{true, true, QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(3600), false, false};
    // Differs from `venceu` only in this permission, so the pair of typed cases isolates its
    // effect.
    SituacaoCalibracaoPH semDigitada = venceu;
    semDigitada.permiteDigitada = false;
    const QString calibre = QString::fromUtf8(" Calibre-o com F7-Calibrar pH (tampões de pH) antes de registrar leituras.");
    const struct {
        const char* nome;
        SituacaoCalibracaoPH situacao;
        bool digitada;
        QString recusa;
    } casos[] = {
        {"never calibrated, meter", nunca, false, QString::fromUtf8("O medidor de pH desta estação não foi calibrado.") + calibre},
        {"last one refused, meter", reprovada, false,
         QString::fromUtf8("A última calibração do medidor de pH (%1) foi reprovada.").arg(ontem.toString("dd/MM/yyyy HH:mm"))
             + calibre},
        {"ran out, meter", venceu, false,
         QString::fromUtf8("A calibração do medidor de pH venceu em %1.").arg(ontem.addSecs(8 * 3600).toString("dd/MM/yyyy HH:mm"))
             + calibre},
        {"ran out, typed and allowed", venceu, true, {}},
        {"ran out, typed and not allowed", semDigitada, true,
         QString::fromUtf8("A calibração do medidor de pH venceu em %1.").arg(ontem.addSecs(8 * 3600).toString("dd/MM/yyyy HH:mm"))
             + calibre},
        {"valid, meter", valida, false, {}},
        {"valid, typed even where typed pH needs it", valida, true, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(RecusaCalibracaoPH(c.situacao, c.digitada), c.recusa);
        // The station's cycle decides on the state it last read.
        TCicloEstacao ciclo;
        ciclo.calibracaoLida(c.situacao);
        // The cycle has to refuse with the very text of the plain function, so the rule cannot
        // differ between the two.
        EXPECT_EQ(ciclo.recusaCalibracao(c.digitada), c.recusa);
    }
}

// Opens each test on the list of today's sessions, at a station whose set-up calibration was good.
// Tests that need a due meter record a refused calibration before opening the detail. Stored
// values are checked through item, which asks the database and not the screen's dataset.
class PhCalibracaoTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        // The detail opens on the list's current session, so an empty list would leave the tests
        // nothing to work on.
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    // Tells the screen where the value lies in a packet: four characters from position 1, with two
    // decimals, which takes "5.62" whole. It has to be set before the first pH packet.
    static void medidorDemo(TF_DigitacaoPHDetalhe& d)
    {
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
    }
    // Scans the label of a row's half; returns that half's item key.
    QString leEtiqueta(TF_DigitacaoPHDetalhe& d, int linha)
    {
        // Read by row number, without moving the cursor; it is the scan that must find the half.
        const qlonglong registro = itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
        const int banda = itens(d).value(linha, itens(d).fieldIndex("BANDA")).toInt();
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(registro, banda));
        // Taken from the current record, so the key is right only if the scanned label has moved
        // the dataset to that half.
        return itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
    }
    QString item(const QString& chave, const char* coluna) const
    {
        // The column goes into the statement as plain SQL, so callers may pass an expression. They
        // use coalesce(valor_ph::text, '-') to make an unread half show as "-".
        return scalar(QStringLiteral("select %1 from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = %2")
                          .arg(QLatin1String(coluna), chave));
    }
};

// Runs every case twice, once through the calculation the dialog uses and once through the
// server's routine, and compares the figures as text. If either side changed its rounding or its
// buffer values, the operator would see one verdict and the database keep another.
TEST_F(PhCalibracaoTest, TheServerRecordsTheSameFiguresAsTheDialogShows)
{
    // The dialog judges with the tables the server keeps: with no table of its own, the company's are the defaults.
    const TabelaTampoesPH tabela = LeTabelaTampoesPH(1);
    // The sizes must agree before the rows are compared by index; a shorter table would otherwise
    // be read past its end.
    ASSERT_EQ(tabela.size(), TabelaTampoesPHPadrao().size());
    for (size_t i = 0; i < tabela.size(); ++i) {
        EXPECT_DOUBLE_EQ(tabela[i].tampao, TabelaTampoesPHPadrao()[i].tampao);
        EXPECT_DOUBLE_EQ(tabela[i].temperatura, TabelaTampoesPHPadrao()[i].temperatura);
        EXPECT_DOUBLE_EQ(tabela[i].valor, TabelaTampoesPHPadrao()[i].valor);
    }
    // Returns slope, offset and verdict as the server stored them, such as "97.66 0.000 0". The
    // temporary table carries the new key from one statement to the next. Its name is the same for
    // every case, so each call needs a session of its own. The records go to station OUTRA, away
    // from the one the fixture calibrated.
    auto registra = [&](const CasoCalibracao& c) {
        QStringList tampoes, leituras;
        for (double t : c.tampoes) tampoes << QString::number(t, 'f', 2);
        for (double l : c.leituras) leituras << QString::number(l, 'f', 3);
        // One connection: the station is a setting of the session; the new row is read by the next statement.
        return scalar(QStringLiteral("select set_config('vorta.estacao', 'OUTRA', false);"
                                     " create temp table nova as"
                                     "  select vorta_pec.calibracao_ph_registra(1, 'm', '{%1}', '{%2}', %3) id;"
                                     " select concat_ws(' ', inclinacao, desvio, aprovada)"
                                     "   from vorta_pec.calibracao_ph c join nova n on n.id = c.id_calibracao_ph")
                          .arg(tampoes.join(','), leituras.join(','), QString::number(c.temperatura)));
    };
    // Must print exactly as the server's columns do, two decimals, three decimals and 1 or 0,
    // because the two sides are compared as strings.
    auto figuras = [](const ResultadoCalibracaoPH& r) {
        return QStringLiteral("%1 %2 %3").arg(QString::number(r.inclinacao, 'f', 2), QString::number(r.desvio, 'f', 3)).arg(r.aprovada() ? 1 : 0);
    };
    for (const CasoCalibracao& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const ResultadoCalibracaoPH r = *calcula(tabela, c);
        EXPECT_EQ(registra(c), figuras(r));
        EXPECT_EQ(r.aprovada(), c.naTolerancia && c.naFaixa);
    }
    // The meters of every temperature, judged alike by both.
    for (double t = 0; t <= 40; t += 2.5)
        for (Medidor m : {Medidor::Correto, Medidor::Fraco, Medidor::Desviado}) {
            // The four expected figures at the end are not read in this loop: the verdict follows
            // from the kind of meter, and slope and offset are only compared between the two
            // calculations.
            const CasoCalibracao c{"meter", t, {4.01, 7.00, 10.01}, leiturasDoMedidor(tabela, m, t), 0, 0, false, false};
            SCOPED_TRACE(t);
            const ResultadoCalibracaoPH r = *calcula(tabela, c);
            EXPECT_EQ(r.aprovada(), m == Medidor::Correto);
            EXPECT_EQ(registra(c), figuras(r));
        }
}

// Follows one half from refusal to record: a due meter's reading is turned away, F7 calibrates the
// meter with two packets, and the same reading is then stored together with the calibration's key.
// A second half read afterwards shows that the server can list the halves belonging to a
// calibration.
TEST_F(PhCalibracaoTest, ReadingsWaitForAGoodCalibrationAndKeepIt)
{
    // The last calibration of the station was refused: the meter is due.
    calibraEstacao({4.30, 7.00});
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        EXPECT_FALSE(d.ComLedCalibracao->isLit());
        EXPECT_EQ(d.lblCalibracao->text(), QString::fromUtf8("Calibração pH vencida (F7)"));
        // A reading belongs to the half scanned before it. With the label read first, the only
        // reason left to refuse the packet is the calibration.
        const QString chave = leEtiqueta(d, 2);
        scripted.clear();
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        ASSERT_EQ(textos().size(), 1);
        // Only the start and the end of the message are compared; between them stands the time of
        // the refused calibration.
        EXPECT_TRUE(textos().first().startsWith(QString::fromUtf8("A última calibração do medidor de pH ("))) << textos().first().toStdString();
        EXPECT_TRUE(textos().first().endsWith(QString::fromUtf8("Calibre-o com F7-Calibrar pH (tampões de pH) antes de registrar leituras.")));
        EXPECT_EQ(item(chave, "coalesce(valor_ph::text, '-')"), "-");

        // F7: the meter's packets fill the buffers in order, the verdict shows, "&Gravar" records it.
        QString idCalibracao;
        // The checks inside the script run only if the dialog opens, so without this flag a dead
        // F7 key would not be noticed here.
        bool mostrou = false;
        scripted.onModal("TF_DigitacaoPHCalibracao", [&](QDialog* dlg) {
            auto* c = static_cast<TF_DigitacaoPHCalibracao*>(dlg);
            mostrou = true;
            EXPECT_EQ(c->tampoes(), (QVector<double>{4.01, 7.00}));
            // The located half waits: while the meter is calibrated no reading can reach it.
            EXPECT_TRUE(d.ciclo().calibrando());
            EXPECT_FALSE(d.ciclo().meiaLeitura().valida());
            EXPECT_FALSE(c->btnGravar->isEnabled());
            // The temperature is typed first because it decides what the buffers are worth. At 25
            // °C they have their nominal values, so 4.02 and 7.01 are both 0.01 high, which gives
            // a slope of 100 % and an offset of 0.010.
            QTest::keyClicks(c->edtTemperatura, "25");
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "4.02");
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "7.01");
            // The packet carries a decimal point, the field shows a comma.
            EXPECT_EQ(c->edtLeitura.at(0)->text(), "4,02");
            EXPECT_EQ(c->edtLeitura.at(1)->text(), "7,01");
            EXPECT_EQ(c->txtInclinacao->text(), "100,00");
            EXPECT_EQ(c->txtDesvio->text(), "0,010");
            EXPECT_EQ(c->txtResultado->text(), "APROVADA");
            // The company lists no meter: its serial is typed.
            EXPECT_TRUE(c->cbxInstrumento->isEditable());
            EXPECT_EQ(c->cbxInstrumento->currentText(), "");
            QTest::keyClicks(c->cbxInstrumento, "medidor-teste");
            c->btnGravarClick();
            // Kept as text while the dialog still exists; the checks after it closes need the key.
            idCalibracao = c->idCalibracao.toString();
            return int(QDialog::Accepted);
        });
        QTest::keyClick(&d, Qt::Key_F7);
        ASSERT_TRUE(mostrou);
        EXPECT_FALSE(d.ciclo().calibrando());
        ASSERT_FALSE(idCalibracao.isEmpty());
        EXPECT_EQ(scalar("select count(*) from vorta_pec.calibracao_ph"), "3") << "the shift's, the refused one and this one";
        EXPECT_EQ(scalar("select concat_ws(' ', estacao, medidor, temperatura, leitura_1, leitura_2, inclinacao, desvio, aprovada)"
                         " from vorta_pec.calibracao_ph where id_calibracao_ph = " + idCalibracao),
                  estacao + " medidor-teste 25.0 4.020 7.010 100.00 0.010 1");
        // The packets went to the dialog only; the light is green until the server's time + 8 hours.
        EXPECT_EQ(item(chave, "coalesce(valor_ph::text, '-')"), "-");
        EXPECT_TRUE(d.ComLedCalibracao->isLit());
        EXPECT_EQ(d.lblCalibracao->text(),
                  QString::fromUtf8("Calibração pH válida até ")
                      + scalar("select to_char(data_hora + interval '8 hours', 'HH24:MI') from vorta_pec.calibracao_ph"
                               " where id_calibracao_ph = " + idCalibracao));

        // Now the reading is taken and keeps the calibration, in the item and its history.
        scripted.clear();
        // The label is scanned again because starting the calibration dropped the located half;
        // without a new scan the packet would have no half to go to.
        leEtiqueta(d, 2);
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(item(chave, "valor_ph"), "5.62");
        EXPECT_EQ(item(chave, "id_calibracao_ph"), idCalibracao);
        const QString chave2 = leEtiqueta(d, 4);
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.90");
        EXPECT_EQ(scalar("select string_agg(id_hist_abertura_camara_item::text, ',' order by id_hist_abertura_camara_item)"
                         " from vorta_pec.calibracao_ph_meias(" + idCalibracao + ")"),
                  chave.toLongLong() < chave2.toLongLong() ? chave + "," + chave2 : chave2 + "," + chave)
            << "the halves read under the calibration";

        // F9 shows the calibration beside the pH change.
        itens(d).locate("ID_HIST_ABERTURA_CAMARA_ITEM", chave.toLongLong());
        QString calibracaoMostrada;
        scripted.onModal("TF_DigitacaoPHHistorico", [&](QDialog* dlg) {
            auto* h = static_cast<TF_DigitacaoPHHistorico*>(dlg);
            // The history of the half also has lines for other fields; the calibration is read
            // from the line of the pH change.
            h->Q_Historico->locate("CAMPO", "VALOR_PH");
            calibracaoMostrada = h->Q_Historico->fieldByName("CALIBRACAO").asString();
            return int(QDialog::Rejected);
        });
        QTest::keyClick(&d, Qt::Key_F9);
        EXPECT_TRUE(calibracaoMostrada.startsWith(idCalibracao + " - ")) << calibracaoMostrada.toStdString();
        EXPECT_TRUE(calibracaoMostrada.endsWith(" - medidor-teste")) << calibracaoMostrada.toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// In a chilled room: the plant's meter calibrated at 5 °C from its packets, halves read under it,
// the shift's check fails, the halves are listed (screen and printed list) and each stays
// marked until it is read again under a new calibration.
TEST_F(PhCalibracaoTest, AFailedCheckListsTheHalvesToMeasureAgainUntilEachIsRead)
{
    // With a meter listed for the company, the dialog offers the list and no longer lets the
    // serial be typed, unlike in the test before.
    tdb.exec("insert into vorta_pec.instrumento_ph (codigo_empresa, serie_medidor, serie_eletrodo, descricao)"
             " values (1, 'HI-0001', 'EL-77', 'Sala de cortes')");
    // Written before the detail opens: F7 then asks for three buffers, not two, and needs three
    // packets.
    tdb.exec("update vorta_pec.parametros set tampoes_calibracao_ph = '{4.01,7.00,10.01}' where codigo_empresa = 1");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        d.parametroPeriferico.TamanhoMedicaoPH = 5;   // "10.25": the meter pads its readings to five characters
        // F7 with the dialog run by the step given; returns the record it wrote.
        auto calibra = [&](const std::function<void(TF_DigitacaoPHCalibracao*)>& passo) {
            QString id;
            scripted.onModal("TF_DigitacaoPHCalibracao", [&](QDialog* dlg) {
                auto* c = static_cast<TF_DigitacaoPHCalibracao*>(dlg);
                passo(c);
                id = c->idCalibracao.toString();
                return int(QDialog::Accepted);
            });
            QTest::keyClick(&d, Qt::Key_F7);
            return id;
        };
        const QString boa = calibra([&](TF_DigitacaoPHCalibracao* c) {
            EXPECT_FALSE(c->btnRemedicao->isEnabled()) << "no half to measure again yet";
            EXPECT_FALSE(c->cbxInstrumento->isEditable()) << "the plant lists its meters";
            EXPECT_EQ(c->cbxInstrumento->currentText(), "HI-0001 - eletrodo EL-77 - Sala de cortes");
            QTest::keyClicks(c->edtTemperatura, "5");
            // The packets fill the buffers in order. At 5 °C these are worth 4.00, 7.10 and 10.25,
            // so the slope is 6.25 / 6.25 = 100 % and the offset 7.09 - 7.10 = -0.01.
            for (const char* p : {"04.00", "07.09", "10.25"}) d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, p);
            EXPECT_EQ(c->lblEsperado.at(1)->text(), "7,100");
            EXPECT_EQ(c->txtInclinacao->text(), "100,00");
            EXPECT_EQ(c->txtDesvio->text(), "-0,010");
            EXPECT_EQ(c->txtResultado->text(), "APROVADA");
            QTest::keyClicks(c->edtLote, "L2411");
            c->btnGravarClick();
        });
        ASSERT_FALSE(boa.isEmpty());
        EXPECT_EQ(scalar("select concat_ws(' ', tipo, medidor, serie_eletrodo, temperatura, origem_temperatura, lote_tampoes, esperado_2,"
                         " inclinacao, desvio, aprovada) from vorta_pec.calibracao_ph where id_calibracao_ph = " + boa),
                  "C HI-0001 EL-77 5.0 D L2411 7.100 100.00 -0.010 1");
        EXPECT_TRUE(d.ComLedCalibracao->isLit());

        const QString primeira = leEtiqueta(d, 2);
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "05.62");
        const QString segunda = leEtiqueta(d, 4);
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "05.90");
        ASSERT_EQ(item(primeira, "id_calibracao_ph"), boa);

        // The shift's check in the 7.00 buffer reads 7.21 where it is 7.10: failed.
        QStringList mostradas;
        QString pdf;
        scripted.clear();
        // Queued before the check is made, because the list of halves opens by itself once the
        // failed check has been recorded.
        scripted.onModal("TF_DigitacaoPHRemedicao", [&](QDialog* dlg) {
            auto* r = static_cast<TF_DigitacaoPHRemedicao*>(dlg);
            // Each row becomes one text with its cells parted by "|", the form in which the query
            // further down builds the expected rows.
            for (int linha = 0; linha < r->grdMeias->rowCount(); ++linha) {
                QStringList celulas;
                for (int coluna = 0; coluna < r->grdMeias->columnCount(); ++coluna) celulas << r->grdMeias->item(linha, coluna)->text();
                mostradas << celulas.join('|');
            }
            pdf = QDir(reportsupport::artifactsDir()).filePath("ph_remedicao.pdf");
            r->relatorio().printToPdf(pdf);
            r->show();
            EXPECT_FALSE(ui::saveScreenshot(r, "ph_remedicao").isEmpty());
            testsupport::verificaTelaTraduzida(r, {"&Visualiza", "&Imprime"});
            return int(QDialog::Accepted);
        });
        const QString verificacao = calibra([&](TF_DigitacaoPHCalibracao* c) {
            QTest::mouseClick(c->chkVerificacao, Qt::LeftButton);
            EXPECT_TRUE(c->verificacao());
            // Positions start at 0, so 1 is the second buffer, 7.00. A check reads this one alone,
            // and the next packet has to go there although the first field is still empty.
            EXPECT_EQ(c->linhasLidas(), QVector<int>{1}) << "the neutral buffer";
            EXPECT_FALSE(c->edtLeitura.at(0)->isVisibleTo(c));
            QTest::keyClicks(c->edtTemperatura, "5");
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "07.21");
            EXPECT_EQ(c->edtLeitura.at(1)->text(), "7,21");
            // 7.21 read where the buffer is worth 7.10 at 5 °C is 0.11 off, over the tolerance of
            // 0.05. Against the nominal 7.00 it would have been 0.21.
            EXPECT_EQ(c->txtDesvio->text(), "0,110");
            EXPECT_EQ(c->txtResultado->text(), "REPROVADA");
            c->btnGravarClick();
        });
        ASSERT_FALSE(verificacao.isEmpty());
        const QStringList avisos = textos().filter(QString::fromUtf8("Verificação REPROVADA"));
        ASSERT_EQ(avisos.size(), 1) << textos().join('|').toStdString();
        EXPECT_TRUE(avisos.first().startsWith(QString::fromUtf8("Verificação REPROVADA (desvio 0,110)"))) << avisos.first().toStdString();
        EXPECT_FALSE(d.ComLedCalibracao->isLit()) << "the station is due after a failed check";

        // Builds the expected rows from the stored halves in the order the list should use, with
        // the date and the decimal comma as the operator sees them.
        const QString meias = "select string_agg(concat_ws('|', to_char(h.data_abate, 'DD/MM/YYYY'), c.descricao, i.id_registro_abate,"
                              " i.banda, replace(to_char(i.valor_ph, 'FM0.00'), '.', ',')), ';' order by h.data_abate,"
                              " i.id_registro_abate, i.banda)"
                              " from vorta_pec.historico_abertura_camara_item i"
                              " join vorta_pec.historico_abertura_camara h using (id_historico_abertura_camara)"
                              " left join vorta_mat.camara c on c.id_camara = h.id_camara"
                              " where i.id_hist_abertura_camara_item in (" + primeira + "," + segunda + ")";
        const QStringList esperadas = scalar(meias).split(';');
        ASSERT_EQ(mostradas.size(), 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(mostradas[i], esperadas[i] + "|PENDENTE");
        const QString texto = reportsupport::pdfText(pdf);
        EXPECT_TRUE(texto.contains(QString::fromUtf8("Meias a Medir Novamente")));
        // Text taken from a PDF has the spacing of its layout, so runs of blanks and line breaks
        // are reduced to single spaces before comparing.
        EXPECT_TRUE(texto.simplified().contains(QStringLiteral("Meias: 2 Pendentes: 2"))) << texto.toStdString();
        EXPECT_TRUE(texto.simplified().contains(
            QString::fromUtf8("estação %1, medidor HI-0001: tampão 7,00 lido 7,21 (7,100 a 5,0 °C), desvio 0,110").arg(estacao)))
            << texto.toStdString();
        for (const QString& m : esperadas) {
            const QStringList c = m.split('|');
            // concat_ws leaves out nulls, so a half whose chamber has no description would give
            // four parts and shift the indexes used in the pattern below.
            ASSERT_EQ(c.size(), 5) << m.toStdString();
            EXPECT_TRUE(texto.contains(QRegularExpression(c[2] + "\\s+" + c[3] + "\\s+" + QRegularExpression::escape(c[4])
                                                          + "\\s+PENDENTE")))
                << m.toStdString() << "\n" << texto.toStdString();
        }

        // Recalibrated (F7 offers the list while a half is pending), one half read again: its mark clears, the other stays.
        bool listou = false;
        // The script only counts the halves and closes the list; it is opened from the button
        // inside the dialog, so it has to be queued before calibra runs.
        scripted.onModal("TF_DigitacaoPHRemedicao", [&](QDialog* dlg) {
            listou = static_cast<TF_DigitacaoPHRemedicao*>(dlg)->meias().size() == 2;
            return int(QDialog::Rejected);
        });
        calibra([&](TF_DigitacaoPHCalibracao* c) {
            // The dialog knows the failed check that still has pending halves, and the button for
            // the list depends on it. This step saves nothing; the new calibration is recorded by
            // the statement further down.
            EXPECT_EQ(c->idVerificacaoPendente.toString(), verificacao);
            ASSERT_TRUE(c->btnRemedicao->isEnabled());
            QTest::mouseClick(c->btnRemedicao, Qt::LeftButton);
        });
        EXPECT_TRUE(listou);
        // Recorded through the server's routine, at the same station and for the same meter. The
        // readings are exactly what the two buffers are worth at 5 °C, so the calibration is
        // approved.
        scalar("select set_config('vorta.estacao', '" + estacao + "', false);"
               " select vorta_pec.calibracao_ph_grava(1, 'C', 'HI-0001', '{4.01,7.00}', '{4.00,7.10}', 5, 'D', null, null)");
        // The calibration was written behind the screen's back, so the screen must read its state
        // again; otherwise it would go on refusing readings as due.
        d.AtualizaCalibracao();
        EXPECT_TRUE(d.ComLedCalibracao->isLit());
        leEtiqueta(d, 2);
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "05.64");
        EXPECT_EQ(item(primeira, "valor_ph"), "5.64");
        // Sorting on "is null" puts false first, so the half read again leads with its new value.
        // The pending one shows only "f", because concat_ws drops its null reading.
        EXPECT_EQ(scalar("select string_agg(concat_ws(' ', id_hist_abertura_camara_item = " + primeira + ", valor_ph_releitura),"
                         " ',' order by data_hora_releitura is null) from vorta_pec.remedicao_ph where id_verificacao_ph = "
                         + verificacao),
                  "t 5.64,f");
        // Opened directly for the stored check, with no calibration dialog around it, to show that
        // the list is rebuilt from the database. The name hides the fixture's `lista` within this
        // block.
        TF_DigitacaoPHRemedicao lista(nullptr, verificacao);
        int relidas = 0;
        for (const MeiaRemedicaoPH& m : lista.meias()) relidas += m.pendente ? 0 : 1;
        EXPECT_EQ(relidas, 1);
        const QString pdf2 = QDir(reportsupport::artifactsDir()).filePath("ph_remedicao_relida.pdf");
        lista.relatorio().printToPdf(pdf2);
        const QString texto2 = reportsupport::pdfText(pdf2);
        EXPECT_TRUE(texto2.simplified().contains(QStringLiteral("Meias: 2 Pendentes: 1"))) << texto2.toStdString();
        EXPECT_TRUE(texto2.contains(QStringLiteral("Medida de novo: 5,64 em "))) << texto2.toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Typed values follow the company's setting while the meter is due. By default they are stored
// without a calibration; with ph_digitado_sem_calibracao at 0 they are refused with the same
// message a meter reading gets.
TEST_F(PhCalibracaoTest, TypedReadingsWhileDueFollowTheCompany)
{
    calibraEstacao({4.30, 7.00});
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Edits the row as typing in the grid would and returns its item key. The key is read by
        // row number after the guarded block, so the caller gets it whether the value was stored
        // or refused.
        auto digita = [&](int linha, double ph) {
            itens(d).moveTo(linha);
            ui::runGuarded([&] {
                itens(d).edit();
                itens(d).fieldByName("VALOR_PH").setValue(ph);
                itens(d).post();
            });
            return itens(d).value(linha, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toString();
        };
        // Allowed by default: stored, under no calibration.
        scripted.clear();
        const QString tomada = digita(1, 5.70);
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        // 'sem' marks a null calibration key; without it concat_ws would drop the column and the
        // text would be just "5.70".
        EXPECT_EQ(item(tomada, "concat_ws(' ', valor_ph, coalesce(id_calibracao_ph::text, 'sem'))"), "5.70 sem");

        // Changed while the detail stays open, so the next typed value must already follow the new
        // setting.
        tdb.exec("update vorta_pec.parametros set ph_digitado_sem_calibracao = 0");
        scripted.clear();
        const QString recusada = digita(3, 5.80);
        ASSERT_EQ(textos().size(), 1);
        EXPECT_TRUE(textos().first().startsWith(QString::fromUtf8("A última calibração do medidor de pH ("))) << textos().first().toStdString();
        EXPECT_EQ(item(recusada, "coalesce(valor_ph::text, '-')"), "-");
        // A refused value must not leave the row in edit mode, where a later post could still try
        // to store it.
        EXPECT_FALSE(itens(d).editing());
    });
}

// Suffix for the picture's name; a language other than Spanish or English falls to Portuguese.
QString sufixo(int idioma) { return idioma == ui::Spanish ? "es" : idioma == ui::English ? "en" : "pt"; }

// The dialog and the detail with its calibration light, in the three languages (pictures).
TEST_F(PhCalibracaoTest, DialogAndLightFollowTheLanguage)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.resize(1380, 800);
        // Only the set-up calibration exists here, so its time plus eight hours is the hour the
        // light must show. It is taken from the server's record and not from the local clock.
        const QString ate = scalar("select to_char(max(data_hora) + interval '8 hours', 'HH24:MI') from vorta_pec.calibracao_ph");
        // Each caption is given as a function, so it is read anew after every language change,
        // followed by its Portuguese, Spanish and English texts. The last argument runs once per
        // language to take the picture.
        testsupport::verificaLegendas(
            {{"F7 command", [&] { return d.btnCalibracao->text(); }, "F7-Calibrar pH", QString::fromUtf8("F7-Calibración pH"),
              "F7-Calibrate pH"},
             {"light", [&] { return d.lblCalibracao->text(); }, QString::fromUtf8("Calibração pH válida até ") + ate,
              QString::fromUtf8("Calibración pH válida hasta ") + ate, "pH calibration valid until " + ate}},
            [&](int idioma) {
                // Lets pending repaints happen first, so that the picture shows the language just
                // set.
                QCoreApplication::processEvents();
                EXPECT_FALSE(ui::saveScreenshot(&d, "ph_detalhe_calibracao_" + sufixo(idioma)).isEmpty());
            });
        bool mostrou = false;
        scripted.onModal("TF_DigitacaoPHCalibracao", [&](QDialog* dlg) {
            auto* c = static_cast<TF_DigitacaoPHCalibracao*>(dlg);
            mostrou = true;
            c->show();
            c->cbxInstrumento->setEditText("HI-0001");
            c->edtTemperatura->setText("25");
            c->LeituraMedidor(4.03);
            // 7.09 at 25 °C is 0.09 over its buffer, while the slope of 3.06 / 2.99, about 102.3
            // %, is in range. The tolerance alone gives the refused verdict whose word is checked
            // in the three languages.
            c->LeituraMedidor(7.09);
            testsupport::verificaLegendas(
                {{"window title", [&] { return c->windowTitle(); }, QString::fromUtf8("Calibração do Medidor de pH"),
                  QString::fromUtf8("Calibración del Medidor de pH"), "pH Meter Calibration"},
                 {"first buffer", [&] { return c->lblTampao.at(0)->text(); }, QString::fromUtf8("Tampão pH 4,01"),
                  QString::fromUtf8("Tampón pH 4,01"), "Buffer pH 4,01"},
                 {"verdict", [&] { return c->txtResultado->text(); }, "REPROVADA", "RECHAZADA", "REFUSED"},
                 {"rule", [&] { return c->lblRegra->text(); }, QString::fromUtf8("Tolerância ± 0,05 pH; inclinação 95 a 105 %"),
                  QString::fromUtf8("Tolerancia ± 0,05 pH; pendiente 95 a 105 %"),
                  QString::fromUtf8("Tolerance ± 0,05 pH; slope 95 to 105 %")},
                 {"save", [&] { return c->btnGravar->text(); }, "&Gravar", "&Grabar", "&Save"}},
                [&](int idioma) {
                    QCoreApplication::processEvents();
                    EXPECT_FALSE(ui::saveScreenshot(c, "ph_calibracao_" + sufixo(idioma)).isEmpty());
                });
            testsupport::verificaTelaTraduzida(c, {"Medidor", "Temperatura (°C)", "&Remedir"}, {},
                                               {"txtInclinacao", "txtDesvio", "lblEsperado1", "lblEsperado2"});
            return int(QDialog::Rejected);
        });
        // Called only after the script is queued, as the dialog is modal.
        d.btnCalibracaoClick();
        EXPECT_TRUE(mostrou);
        // The one record is the set-up's; the two readings entered above were never saved, since
        // the script closed the dialog as rejected.
        EXPECT_EQ(scalar("select count(*) from vorta_pec.calibracao_ph"), "1") << "a dialog left without saving records nothing";
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
