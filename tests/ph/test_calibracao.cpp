// pH meter calibration: slope, offset and verdict from the buffers, the server's record
// agreeing with them, the due rule on meter and typed readings, the F7 dialog fed by the
// meter, the reading's calibration in the history and the halves read under one.
#include "ph/U_CalibracaoPH.h"
#include "ph/U_DigitacaoPHCalibracao.h"
#include "ph/U_DigitacaoPHHistorico.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"
#include "tests/support/Traducao.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

struct CasoCalibracao {
    const char* nome;
    std::vector<PontoCalibracaoPH> pontos;
    double inclinacao, desvio;
    bool naTolerancia, naFaixa;
};

// The same buffers the server's own test records, and some more.
const CasoCalibracao kCasos[] = {
    {"two buffers read exactly", {{4.01, 4.01}, {7.00, 7.00}}, 100.00, 0.000, true, true},
    {"two buffers, a common offset", {{4.01, 4.03}, {7.00, 7.02}}, 100.00, 0.020, true, true},
    {"three buffers in any order", {{7.00, 6.98}, {4.01, 4.03}, {10.01, 10.00}}, 99.50, -0.003, true, true},
    {"a buffer out of tolerance", {{4.01, 4.08}, {7.00, 7.00}}, 97.66, 0.000, false, true},
    {"both ends at the tolerance itself", {{4.01, 3.96}, {10.01, 10.06}}, 101.67, 0.000, true, true},
    {"three buffers, one just out", {{4.01, 4.01}, {7.00, 7.06}, {10.01, 10.01}}, 100.00, 0.020, false, true},
    {"a weak probe: slope low", {{4.01, 4.30}, {7.00, 7.00}}, 90.30, 0.000, false, false},
    {"a steep slope", {{4.01, 3.70}, {7.00, 7.00}}, 110.37, 0.000, false, false},
};

TEST(CalibracaoPH, SlopeOffsetAndVerdictFromTheBuffers)
{
    for (const CasoCalibracao& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const std::optional<ResultadoCalibracaoPH> r = CalculaCalibracaoPH(c.pontos, RegraCalibracaoPH{});
        ASSERT_TRUE(r.has_value());
        EXPECT_DOUBLE_EQ(r->inclinacao, c.inclinacao);
        EXPECT_DOUBLE_EQ(r->desvio, c.desvio);
        EXPECT_EQ(r->leiturasNaTolerancia, c.naTolerancia);
        EXPECT_EQ(r->inclinacaoNaFaixa, c.naFaixa);
        EXPECT_EQ(r->aprovada(), c.naTolerancia && c.naFaixa);
    }
    // The company's rule: a wide tolerance lets the weak probe's readings pass, the slope still refuses it.
    const std::optional<ResultadoCalibracaoPH> largo = CalculaCalibracaoPH({{4.01, 4.30}, {7.00, 7.00}}, {0.5, 95, 105});
    ASSERT_TRUE(largo);
    EXPECT_TRUE(largo->leiturasNaTolerancia);
    EXPECT_FALSE(largo->aprovada());
    EXPECT_TRUE(CalculaCalibracaoPH({{4.01, 4.30}, {7.00, 7.00}}, {0.5, 90, 105})->aprovada());
    // One buffer, or the same one twice, gives no line.
    EXPECT_FALSE(CalculaCalibracaoPH({{7.00, 7.00}}, {}));
    EXPECT_FALSE(CalculaCalibracaoPH({{7.00, 7.00}, {7.00, 7.01}}, {}));
    EXPECT_FALSE(CalculaCalibracaoPH({}, {}));
}

TEST(CalibracaoPH, DueRuleForMeterAndTypedReadings)
{
    const QDateTime ontem = QDateTime::currentDateTime().addDays(-1);
    SituacaoCalibracaoPH nunca;
    nunca.vencida = true;
    SituacaoCalibracaoPH reprovada{true, false, ontem, {}, true, true};
    SituacaoCalibracaoPH venceu{true, true, ontem, ontem.addSecs(8 * 3600), true, true};
    SituacaoCalibracaoPH valida{true, true, QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(3600), false, false};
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
    }
}

class PhCalibracaoTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    static void medidorDemo(TF_DigitacaoPHDetalhe& d)
    {
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
    }
    // Scans the label of a row's half; returns that half's item key.
    QString leEtiqueta(TF_DigitacaoPHDetalhe& d, int linha)
    {
        const qlonglong registro = itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
        const int banda = itens(d).value(linha, itens(d).fieldIndex("BANDA")).toInt();
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(registro, banda));
        return itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
    }
    QString item(const QString& chave, const char* coluna) const
    {
        return scalar(QStringLiteral("select %1 from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = %2")
                          .arg(QLatin1String(coluna), chave));
    }
};

TEST_F(PhCalibracaoTest, TheServerRecordsTheSameFiguresAsTheDialogShows)
{
    for (const CasoCalibracao& c : kCasos) {
        SCOPED_TRACE(c.nome);
        QStringList tampoes, leituras;
        for (const PontoCalibracaoPH& p : c.pontos) {
            tampoes << QString::number(p.tampao, 'f', 2);
            leituras << QString::number(p.leitura, 'f', 3);
        }
        // One connection: the station is a setting of the session; the new row is read by the next statement.
        const QString linha = scalar(QStringLiteral("select set_config('vorta.estacao', 'OUTRA', false);"
                                                    " create temp table nova as"
                                                    "  select vorta_pec.calibracao_ph_registra(1, 'm', '{%1}', '{%2}', null) id;"
                                                    " select concat_ws(' ', inclinacao, desvio, aprovada)"
                                                    "   from vorta_pec.calibracao_ph c join nova n on n.id = c.id_calibracao_ph")
                                         .arg(tampoes.join(','), leituras.join(',')));
        const ResultadoCalibracaoPH r = *CalculaCalibracaoPH(c.pontos, {});
        EXPECT_EQ(linha, QStringLiteral("%1 %2 %3").arg(QString::number(r.inclinacao, 'f', 2), QString::number(r.desvio, 'f', 3))
                             .arg(r.aprovada() ? 1 : 0));
    }
}

TEST_F(PhCalibracaoTest, ReadingsWaitForAGoodCalibrationAndKeepIt)
{
    // The last calibration of the station was refused: the meter is due.
    calibraEstacao({4.30, 7.00});
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        EXPECT_FALSE(d.ComLedCalibracao->isLit());
        EXPECT_EQ(d.lblCalibracao->text(), QString::fromUtf8("Calibração pH vencida (F7)"));
        const QString chave = leEtiqueta(d, 2);
        scripted.clear();
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        ASSERT_EQ(textos().size(), 1);
        EXPECT_TRUE(textos().first().startsWith(QString::fromUtf8("A última calibração do medidor de pH ("))) << textos().first().toStdString();
        EXPECT_TRUE(textos().first().endsWith(QString::fromUtf8("Calibre-o com F7-Calibrar pH (tampões de pH) antes de registrar leituras.")));
        EXPECT_EQ(item(chave, "coalesce(valor_ph::text, '-')"), "-");

        // F7: the meter's packets fill the buffers in order, the verdict shows, "&Gravar" records it.
        QString idCalibracao;
        bool mostrou = false;
        scripted.onModal("TF_DigitacaoPHCalibracao", [&](QDialog* dlg) {
            auto* c = static_cast<TF_DigitacaoPHCalibracao*>(dlg);
            mostrou = true;
            EXPECT_EQ(c->tampoes(), (QVector<double>{4.01, 7.00}));
            EXPECT_FALSE(c->btnGravar->isEnabled());
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "4.02");
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "7.01");
            EXPECT_EQ(c->edtLeitura.at(0)->text(), "4,02");
            EXPECT_EQ(c->edtLeitura.at(1)->text(), "7,01");
            EXPECT_EQ(c->txtInclinacao->text(), "100,00");
            EXPECT_EQ(c->txtDesvio->text(), "0,010");
            EXPECT_EQ(c->txtResultado->text(), "APROVADA");
            // No meter port on this station: the meter's name is typed.
            EXPECT_EQ(c->edtMedidor->text(), "");
            c->edtMedidor->setText("medidor-teste");
            c->edtTemperatura->setText("21,5");
            c->btnGravarClick();
            idCalibracao = c->idCalibracao.toString();
            return int(QDialog::Accepted);
        });
        QTest::keyClick(&d, Qt::Key_F7);
        ASSERT_TRUE(mostrou);
        ASSERT_FALSE(idCalibracao.isEmpty());
        EXPECT_EQ(scalar("select count(*) from vorta_pec.calibracao_ph"), "3") << "the shift's, the refused one and this one";
        EXPECT_EQ(scalar("select concat_ws(' ', estacao, medidor, temperatura, leitura_1, leitura_2, inclinacao, desvio, aprovada)"
                         " from vorta_pec.calibracao_ph where id_calibracao_ph = " + idCalibracao),
                  estacao + " medidor-teste 21.5 4.020 7.010 100.00 0.010 1");
        // The packets went to the dialog only; the light is green until the server's time + 8 hours.
        EXPECT_EQ(item(chave, "coalesce(valor_ph::text, '-')"), "-");
        EXPECT_TRUE(d.ComLedCalibracao->isLit());
        EXPECT_EQ(d.lblCalibracao->text(),
                  QString::fromUtf8("Calibração pH válida até ")
                      + scalar("select to_char(data_hora + interval '8 hours', 'HH24:MI') from vorta_pec.calibracao_ph"
                               " where id_calibracao_ph = " + idCalibracao));

        // Now the reading is taken and keeps the calibration, in the item and its history.
        scripted.clear();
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

TEST_F(PhCalibracaoTest, TypedReadingsWhileDueFollowTheCompany)
{
    calibraEstacao({4.30, 7.00});
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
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
        EXPECT_EQ(item(tomada, "concat_ws(' ', valor_ph, coalesce(id_calibracao_ph::text, 'sem'))"), "5.70 sem");

        tdb.exec("update vorta_pec.parametros set ph_digitado_sem_calibracao = 0");
        scripted.clear();
        const QString recusada = digita(3, 5.80);
        ASSERT_EQ(textos().size(), 1);
        EXPECT_TRUE(textos().first().startsWith(QString::fromUtf8("A última calibração do medidor de pH ("))) << textos().first().toStdString();
        EXPECT_EQ(item(recusada, "coalesce(valor_ph::text, '-')"), "-");
        EXPECT_FALSE(itens(d).editing());
    });
}

QString sufixo(int idioma) { return idioma == ui::Spanish ? "es" : idioma == ui::English ? "en" : "pt"; }

// The dialog and the detail with its calibration light, in the three languages (pictures).
TEST_F(PhCalibracaoTest, DialogAndLightFollowTheLanguage)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.resize(1380, 800);
        const QString ate = scalar("select to_char(max(data_hora) + interval '8 hours', 'HH24:MI') from vorta_pec.calibracao_ph");
        testsupport::verificaLegendas(
            {{"F7 command", [&] { return d.btnCalibracao->text(); }, "F7-Calibrar pH", QString::fromUtf8("F7-Calibración pH"),
              "F7-Calibrate pH"},
             {"light", [&] { return d.lblCalibracao->text(); }, QString::fromUtf8("Calibração pH válida até ") + ate,
              QString::fromUtf8("Calibración pH válida hasta ") + ate, "pH calibration valid until " + ate}},
            [&](int idioma) {
                QCoreApplication::processEvents();
                EXPECT_FALSE(ui::saveScreenshot(&d, "ph_detalhe_calibracao_" + sufixo(idioma)).isEmpty());
            });
        bool mostrou = false;
        scripted.onModal("TF_DigitacaoPHCalibracao", [&](QDialog* dlg) {
            auto* c = static_cast<TF_DigitacaoPHCalibracao*>(dlg);
            mostrou = true;
            c->show();
            c->edtMedidor->setText("/dev/ttyUSB0");
            c->LeituraMedidor(4.03);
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
            testsupport::verificaTelaTraduzida(c, {"Medidor", "Temperatura (°C)"}, {},
                                               {"txtInclinacao", "txtDesvio"});
            return int(QDialog::Rejected);
        });
        d.btnCalibracaoClick();
        EXPECT_TRUE(mostrou);
        EXPECT_EQ(scalar("select count(*) from vorta_pec.calibracao_ph"), "1") << "a dialog left without saving records nothing";
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
