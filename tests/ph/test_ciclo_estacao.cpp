// The station's cycle through the real screen and devices: a weight lands only on
// the half of the last accepted label, with one frame's gross and the tare in force
// at the confirm; a lost reader, a cut frame or input piled up while the screen was
// busy never puts a value on another half.
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "framework/U_VerificaSenha.h"
#include "platform/io/ComPort.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/ph/ph_fixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QToolButton>

namespace {

using testsupport::espera;

// The condition never holds, so espera uses up the full ms. It serves where a test must give
// something unwanted the time to happen and has no event to wait for.
void deixaCorrer(int ms)
{
    espera([] { return false; }, ms);
}

QByteArray quadro(double kg, bool estavel = true) { return testsupport::quadroBalanca(kg, estavel); }

// Takes a baseline of the stored weights and quarterings in SetUp, so that pesosGravados() and
// quarteios() report only what the running test added.
class CicloPesagemTest : public EstacaoComBalancaTest {
protected:
    void SetUp() override
    {
        EstacaoComBalancaTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the queries below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        abreLista(1);
        // Earlier days of the demo plant are weighed already.
        jaPesadas = scalar("select coalesce(string_agg(id_hist_abertura_camara_item::text, ','), '0')"
                           " from vorta_pec.historico_abertura_camara_item where peso_liquido is not null");
        // Uses the same filter as quarteios(), so the two counts can be subtracted. A row given a
        // data_estorno during the test drops out of the later count.
        quarteiosAntes = scalar("select count(*) from vorta_pcp.quarteio where data_estorno is null").toInt();
    }

    // One half of a carcass: registro and banda are what its label carries, item is the key of its
    // database row.
    struct Meia {
        qlonglong registro = 0;
        int banda = 0;
        qlonglong item = 0;
    };
    // Reads by row number and leaves the current record alone. The tests call it once the weighing
    // is open, because opening re-reads the rows.
    static Meia meiaNaLinha(TF_DigitacaoPHDetalhe& d, int linha)
    {
        auto& i = *d.Q_Historico_Abertura_Camara_Item;
        return {i.value(linha, i.fieldIndex("ID_REGISTRO_ABATE")).toLongLong(), i.value(linha, i.fieldIndex("BANDA")).toInt(),
                i.value(linha, i.fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toLongLong()};
    }
    // Asks the database, not the screen. The col text goes into the statement as it is, so an
    // expression such as coalesce(peso_bruto::text, '-') works too; a null weight is expected back
    // as an empty string.
    QString coluna(const Meia& m, const char* col) const
    {
        return scalar(QStringLiteral("select %1 from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = %2")
                          .arg(QLatin1String(col)).arg(m.item));
    }
    // Every weight the test stored, on any half, as "item:gross/tare/net".
    QString pesosGravados() const
    {
        // The ordering by id keeps the text the same from run to run. A gross of 120.5 with a tare
        // of 2.5 reads "item:120.500/2.500/118.000", and no new weight at all reads "".
        return scalar("select coalesce(string_agg(id_hist_abertura_camara_item || ':' || peso_bruto || '/' || tara || '/' || peso_liquido,"
                      " ',' order by id_hist_abertura_camara_item), '') from vorta_pec.historico_abertura_camara_item"
                      " where peso_liquido is not null and id_hist_abertura_camara_item not in (" + jaPesadas + ")");
    }
    // Quarterings the test made.
    int quarteios() const
    {
        return scalar("select count(*) from vorta_pcp.quarteio where data_estorno is null").toInt() - quarteiosAntes;
    }
    // Ids joined by commas for the "not in" list. With none it holds 0, because an empty list
    // would be a syntax error in the statement.
    QString jaPesadas;
    int quarteiosAntes = 0;
    // The weighing open, automatic confirmation off: F5 is the operator's.
    static void abrePesagem(TF_DigitacaoPHDetalhe& d)
    {
        // Switched off before the weighing opens, so no frame can be confirmed before a test has
        // looked at the armed state.
        d.chkPesagemAuto->setChecked(false);
        // This click is a toggle: a second call closes the weighing again.
        d.btnAbrirPesagemClick();
    }
    // The scale sends one frame and the screen takes it.
    void envia(TF_DigitacaoPHDetalhe& d, const QByteArray& q)
    {
        // Sampled before sending, so that a frame taken quickly still counts as a change.
        const QString antes = d.txtPesoBruto->text();
        balanca.send(q);
        // The result is not checked. A frame that leaves the text as it was just costs the full
        // 1500 ms, and callers judge the outcome by the confirm button.
        espera([&] { return d.txtPesoBruto->text() != antes; }, 1500);
        // The changed text is only the first sign of the frame; this leaves time for whatever the
        // screen does after it.
        deixaCorrer(50);
    }
    // The operator types into the tare box, as F8 leaves it.
    static void digitaTara(TF_DigitacaoPHDetalhe& d, const QString& texto)
    {
        // Key events are used instead of setText because QLineEdit reports only user edits through
        // textEdited. An empty texto sends no keys after the Delete and leaves the box empty.
        d.edtTara->selectAll();
        QTest::keyClick(d.edtTara, Qt::Key_Delete);
        QTest::keyClicks(d.edtTara, texto);
    }
};

// The half is labelled and its 120.5 kg armed before the weighing is toggled shut and open.
// Neither step may leave anything that a later confirm could store.
TEST_F(CicloPesagemTest, ClosingAndReopeningTheWeighingDisarmsTheConfirm)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia a = meiaNaLinha(d, 3);
        // The label goes straight into the reader's handler, with no port in between, so the test
        // sends the frame without waiting first.
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        envia(d, quadro(120.5));
        // Inside the lambda a failed ASSERT leaves only the lambda; the check of errors after
        // comDetalhe still runs.
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        d.btnAbrirPesagemClick();   // closed
        EXPECT_FALSE(d.btnConfirma->isEnabled());
        EXPECT_FALSE(d.LedConfirma->isLit());
        d.btnAbrirPesagemClick();   // open again: the rows re-read, the cursor on the first
        EXPECT_FALSE(d.btnConfirma->isEnabled());
        EXPECT_FALSE(d.LedConfirma->isLit());
        scripted.clear();
        // Calling the handler directly gets past the disabled button, so this shows that the
        // handler itself refuses and not merely that the button is grey.
        d.btnConfirmaClick();
        EXPECT_EQ(pesosGravados(), "");
        EXPECT_EQ(quarteios(), 0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Same armed state as in the closing test, but here the weight has to be dropped because its
// source disappears while the weighing stays open.
TEST_F(CicloPesagemTest, AScaleUnpluggedTakesItsArmedWeightWithIt)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia a = meiaNaLinha(d, 3);
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        envia(d, quadro(120.5));
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        // Closing the master end of the pseudo-terminal is what the screen's port experiences as
        // an unplugged device.
        balanca.closeMaster();
        // The port notices the loss some time later. The wait is an ASSERT because the checks
        // below mean nothing while it still counts as connected.
        ASSERT_TRUE(espera([&] { return !d.ComPortBalanca->connected(); }));
        EXPECT_FALSE(d.btnConfirma->isEnabled()) << "the weight of a scale that is gone waits for F5";
        EXPECT_FALSE(d.LedConfirma->isLit());
        scripted.clear();
        d.btnConfirmaClick();
        EXPECT_EQ(pesosGravados(), "");
        EXPECT_EQ(quarteios(), 0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The scale arms above the company's smallest weighing, not above a fixed 20 kg: a frame the
// server would refuse never arms, one above it arms and its weight is stored.
TEST_F(CicloPesagemTest, TheScaleArmsAboveTheCompanysSmallestWeighing)
{
    // The limit itself does not arm: at 35 kg a frame of 35 is refused and 36 is taken. The pairs
    // 35/30 and 5/10 rule out a fixed 20 kg, since 30 is above it yet must not arm and 10 is below
    // it yet must.
    const struct { double minimo; double kg; bool arma; } casos[] = {
        {35, 30, false}, {35, 35, false}, {35, 36, true}, {5, 5, false}, {5, 10, true}};
    // Moves on by one row per case, so a weight stored in one case cannot be mistaken for the
    // result of the next.
    int linha = 1;
    for (const auto& c : casos) {
        SCOPED_TRACE(QStringLiteral("smallest weighing %1 kg, frame %2 kg").arg(c.minimo).arg(c.kg).toStdString());
        // Changed before the list and the detail are opened again, so each case runs on a screen
        // opened under its own minimum.
        tdb.exec(QStringLiteral("update vorta_pec.parametros set peso_minimo_pesagem = %1").arg(c.minimo));
        abreLista(1);
        comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
            abrePesagem(d);
            const Meia m = meiaNaLinha(d, linha++);
            d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
            envia(d, quadro(c.kg));
            EXPECT_EQ(d.btnConfirma->isEnabled(), c.arma);
            scripted.clear();
            d.btnConfirmaClick();
            // Three decimals match the stored text, so 36 is compared as "36.000". The "-" stands
            // for a gross that is still null.
            EXPECT_EQ(coluna(m, "coalesce(peso_bruto::text, '-')"), c.arma ? QString::number(c.kg, 'f', 3) : "-")
                << scripted.texts().join('|').toStdString();
        });
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloPesagemTest, TheWeightGoesToTheLabelledHalfWhateverRowIsPicked)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        // Row 3 gets the label and row 6 is the one clicked later; both are noted now so that each
        // can be checked by its own item.
        const Meia a = meiaNaLinha(d, 3), outra = meiaNaLinha(d, 6);
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        envia(d, quadro(120.5));
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        // The operator clicks another row before F5.
        const QModelIndex linha = d.DS_Historico_Abertura_Camara_Item->index(6, 1);
        // Setting the current index alone does not emit pressed, which the view sends on a mouse
        // press, so the signal is emitted by hand to complete the click.
        d.cxGrid1DBTableView1->setCurrentIndex(linha);
        emit d.cxGrid1DBTableView1->pressed(linha);
        d.btnConfirmaClick();
        // 120.500 less the label's tare of 2.500 gives 118.000, on the labelled half and on no
        // other.
        EXPECT_EQ(pesosGravados(), QStringLiteral("%1:120.500/2.500/118.000").arg(a.item));
        EXPECT_TRUE(coluna(outra, "peso_liquido").isEmpty());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloPesagemTest, ARefusedLabelStoresNoSlaughterWeight)
{
    // With this setting an accepted label stores the slaughter weight at once, with no scale frame
    // and no confirm, so a wrongly accepted label would show up as a stored weight.
    tdb.exec("update vorta.config_vorta set utiliza_peso_abate_quarteio = 1");
    // The two values differ so that a mix-up between the halves is visible: banda 1 takes peso1,
    // the other takes peso2.
    tdb.exec("update vorta_pec.carcaca_pesagem set peso1 = 130.2, peso2 = 131.4");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.btnAbrirPesagemClick();
        const QString sessao = d.MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
        // A half of another chamber's session, same day.
        const QString fora = scalar("select id_registro_abate || ',' || banda from vorta_pec.historico_abertura_camara_item i"
                                    " join vorta_pec.historico_abertura_camara h using (id_historico_abertura_camara)"
                                    " where h.id_historico_abertura_camara <> " + sessao
                                    + " and h.data_abate = (select data_abate from vorta_pec.historico_abertura_camara"
                                      " where id_historico_abertura_camara = " + sessao + ") limit 1");
        // Without this check an empty result would turn into label 0/0, and its refusal would
        // prove nothing about another session's half.
        ASSERT_FALSE(fora.isEmpty()) << "the demo plant has a second session that day";
        // Puts the cursor on a half of this session. If a refused label fell through to the
        // current row, the weight would land here and be seen.
        d.Q_Historico_Abertura_Camara_Item->moveTo(2);
        scripted.clear();
        // fora is "registro,banda", so section 0 is the record and section 1 the half.
        d.DataPacketLeitorPacket(nullptr, etiqueta(fora.section(',', 0, 0).toLongLong(), fora.section(',', 1).toInt()));
        EXPECT_EQ(textos(), texto("Registro Abate não localizado para Câmara e Data Abate selecionado!!!"));
        EXPECT_EQ(pesosGravados(), "");
        EXPECT_EQ(quarteios(), 0);
        // A label that parses into nothing stores nothing either.
        d.DataPacketLeitorPacket(nullptr, "R000000000000011");
        EXPECT_EQ(pesosGravados(), "");
        // The half's own label still takes its slaughter weight.
        const Meia a = meiaNaLinha(d, 4);
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        EXPECT_EQ(coluna(a, "peso_liquido").toDouble(), a.banda == 1 ? 130.2 : 131.4);
        // Exactly one quartering: the accepted label made it and the two refused ones added none.
        EXPECT_EQ(quarteios(), 1);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloPesagemTest, TheConfirmTakesTheFramesGrossAndTheTareInForceThen)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia a = meiaNaLinha(d, 2);
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        envia(d, quadro(120.5));   // one frame, with the label's tare of 2,500
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        // The tare changes after the frame has armed and no new frame follows, so the net has to
        // be worked out again from the kept gross: 120.5 - 5 = 115.5.
        digitaTara(d, "5,000");
        EXPECT_EQ(d.txtPesoLiquido->text(), QStringLiteral("115,500"));
        d.btnConfirmaClick();
        // The screen shows a decimal comma, while the database text has a point.
        EXPECT_EQ(pesosGravados(), QStringLiteral("%1:120.500/5.000/115.500").arg(a.item));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloPesagemTest, AnUnreadableTareIsRefusedAndAnEmptyOneIsNoTare)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia a = meiaNaLinha(d, 2);
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        envia(d, quadro(120.5));
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        // Four ways to be unreadable: a unit after the number, a fourth decimal, a thousands point
        // together with a comma, and a negative value.
        for (const char* tara : {"2,5 kg", "2,5555", "2.500,0", "-1"}) {
            SCOPED_TRACE(tara);
            digitaTara(d, QString::fromUtf8(tara));
            // Cleared on every pass, so the count of one message below belongs to this tare alone.
            scripted.clear();
            d.btnConfirmaClick();
            EXPECT_EQ(pesosGravados(), "");
            ASSERT_EQ(textos().size(), 1) << textos().join('|').toStdString();
            EXPECT_TRUE(textos().first().startsWith(QString::fromUtf8("Tara inválida"))) << textos().first().toStdString();
            // Still armed: the operator mends the tare and confirms.
            EXPECT_TRUE(d.btnConfirma->isEnabled());
        }
        // The single frame sent before the loop is still armed here. No tare counts as zero, so
        // the net equals the gross of 120.500.
        digitaTara(d, "");
        d.btnConfirmaClick();
        EXPECT_EQ(pesosGravados(), QStringLiteral("%1:120.500/0.000/120.500").arg(a.item));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloPesagemTest, TheWriteOffRefusesAnUnreadableTare)
{
    // Ties the username in role to permite_baixa_carcaca_manual = 1, so that a missing permission
    // cannot be what stops the write-off. The min() merely borrows an entity that exists.
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        const Meia m = meiaNaLinha(d, 1);
        // edit() works on the current record, so the cursor must be on the chosen half before it
        // is marked as selected.
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", m.item));
        item.edit();
        item.fieldByName("SELECIONADO").setValue(1);
        item.post();
        // The bad tare sits in the detail screen's box, not in the write-off dialog, which is
        // given that screen when it is built.
        digitaTara(d, "2,5 kg");
        TF_DigitacaoPHDetalheBaixaManual b(&d);
        // Reason and loss percentage are filled in properly, leaving the tare as the one thing to
        // refuse.
        b.edtJustificativa->setPlainText("Balança parada");
        b.edtPercQuebra->setText("2");
        scripted.clear();
        // Queued before the click, because a question raised during the call needs its answer
        // ready.
        scripted.answer(QMessageBox::Yes);
        b.btnConfirmarClick();
        EXPECT_EQ(pesosGravados(), "");
        // Filtered because the confirmation question may be among the texts as well; the tare
        // complaint itself must appear once.
        EXPECT_EQ(scripted.texts().filter(QString::fromUtf8("Tara inválida")).size(), 1) << scripted.texts().join('|').toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The demo station: barcode reader and pH meter on pseudo-terminals, no weighing.
class CicloDispositivosTest : public PhScreenTest {
protected:
    // Set in the constructor because the test framework runs it before SetUp, so the base SetUp
    // already finds the station chosen.
    CicloDispositivosTest() { estacao = QStringLiteral("DEMO-STATION"); }
    void SetUp() override
    {
        PhScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(leitor.ok() && medidor.ok());
        // Both port paths must be in the station's row before the list opens, so that the screen
        // connects to the pseudo-terminals.
        tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca set porta_leitor = '%1', porta_leitor_ph = '%2'"
                                " where estacao = 'DEMO-STATION'").arg(leitor.path(), medidor.path()));
        abreLista();
    }
    static qlonglong registro(TF_DigitacaoPHDetalhe& d, int linha)
    {
        auto& i = *d.Q_Historico_Abertura_Camara_Item;
        return i.value(linha, i.fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
    }
    // Reads the stored value, with "-" for a half that has no reading yet, so tests can wait for
    // it to change.
    QString ph(qlonglong reg, int banda) const
    {
        return scalar(QStringLiteral("select coalesce(valor_ph::text, '-') from vorta_pec.historico_abertura_camara_item"
                                     " where id_registro_abate = %1 and banda = %2").arg(reg).arg(banda));
    }
    // Sends the label through the reader's port and waits until the current record is that half;
    // false means it never got there. The half should not be current already, or the wait can end
    // before the label is read.
    bool localiza(TF_DigitacaoPHDetalhe& d, qlonglong reg, int banda)
    {
        leitor.send(etiqueta(reg, banda).toLatin1() + "\r\n");
        return espera([&] {
            auto& i = *d.Q_Historico_Abertura_Camara_Item;
            return i.fieldByName("ID_REGISTRO_ABATE").asInteger() == reg && i.fieldByName("BANDA").asInteger() == banda;
        });
    }
    testsupport::PseudoTerminal leitor;
    testsupport::PseudoTerminal medidor;
};

TEST_F(CicloDispositivosTest, AReaderUnpluggedMidCycleLocatesNoHalfAndSaysSo)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.ComPortLeitor->connected());
        const qlonglong a = registro(d, 3);
        ASSERT_TRUE(localiza(d, a, 1));
        medidor.send("5.61\r\n");
        // This first value is stored so that a later reading landing on the same half by mistake
        // would visibly replace it.
        ASSERT_TRUE(espera([&] { return ph(a, 1) == "5.61"; }));
        scripted.clear();
        leitor.closeMaster();
        ASSERT_TRUE(espera([&] { return !d.ComPortLeitor->connected(); }));
        // The message may come a moment after the port reports itself disconnected, so it gets a
        // wait of its own.
        EXPECT_TRUE(espera([&] { return !textos().isEmpty(); }, 1000));
        EXPECT_EQ(textos(), texto("Leitor de código de barras desconectado: leia a etiqueta novamente ou selecione a meia."));
        scripted.clear();
        // The cursor may still be on the half read last, but that no longer counts as located:
        // 6.20 must be refused and 5.61 must stay.
        medidor.send("6.20\r\n");
        ASSERT_TRUE(espera([&] { return !textos().isEmpty(); }));
        EXPECT_EQ(textos(), texto("Leia a etiqueta da carcaça antes da leitura de pH."));
        EXPECT_EQ(ph(a, 1), "5.61");
        // Picked by hand after that, the row counts.
        const QModelIndex linha = d.DS_Historico_Abertura_Camara_Item->index(5, 1);
        d.cxGrid1DBTableView1->setCurrentIndex(linha);
        emit d.cxGrid1DBTableView1->pressed(linha);
        const qlonglong b = registro(d, 5);
        // Row 5 can be either half of its record, so the banda is read from the row and not
        // assumed.
        const int bandaB = d.Q_Historico_Abertura_Camara_Item->value(5, d.Q_Historico_Abertura_Camara_Item->fieldIndex("BANDA")).toInt();
        medidor.send("6.25\r\n");
        ASSERT_TRUE(espera([&] { return ph(b, bandaB) == "6.25"; }));
        EXPECT_EQ(ph(a, 1), "5.61");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A reading that comes through the meter's port is stored as the meter's, under the
// station's calibration.
TEST_F(CicloDispositivosTest, AMeterFrameIsStoredAsTheMetersUnderItsCalibration)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const qlonglong a = registro(d, 2);
        ASSERT_TRUE(localiza(d, a, 1));
        medidor.send("5.71\r\n");
        ASSERT_TRUE(espera([&] { return ph(a, 1) != "-"; }));
        // The three parts are the value, the origin M, and t for a calibration id that is present,
        // as the database prints a true boolean.
        EXPECT_EQ(scalar(QStringLiteral("select concat_ws(' ', valor_ph, origem_ph, id_calibracao_ph is not null)"
                                        " from vorta_pec.historico_abertura_camara_item where id_registro_abate = %1 and banda = 1")
                             .arg(a)),
                  "5.71 M t");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloDispositivosTest, ACutMeterFrameIsNeverGluedToTheNextReading)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const qlonglong a = registro(d, 2);
        ASSERT_TRUE(localiza(d, a, 2));
        // Sent without the line ending, so the frame stays unfinished.
        medidor.send("7.1");
        // The silence is what separates the two readings: the cut piece must be given up before
        // the next one starts, or the port would hold "7.15.64".
        deixaCorrer(1200);
        medidor.send("5.64\r\n");
        ASSERT_TRUE(espera([&] { return ph(a, 2) != "-"; }));
        EXPECT_EQ(ph(a, 2), "5.64");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(CicloDispositivosTest, InputPiledUpWhileTheScreenWasBusyNeverLandsOnAnotherHalf)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Three different records, so a reading that lands on the wrong half can be told from its
        // value.
        const qlonglong a = registro(d, 1), b = registro(d, 4), c = registro(d, 7);
        ASSERT_TRUE(localiza(d, a, 1));
        // The screen is busy (a slow statement): nothing is read while the operator works on.
        leitor.send(etiqueta(b, 1).toLatin1() + "\r\n");
        medidor.send("6.20\r\n");
        leitor.send(etiqueta(c, 2).toLatin1() + "\r\n");
        medidor.send("6.30\r\n");
        // Sleeping blocks this thread without running the event loop, so both ports are left with
        // input waiting when the screen resumes.
        QThread::msleep(300);
        scripted.clear();
        deixaCorrer(1500);
        const QString phB = ph(b, 1), phC = ph(c, 2), phA = ph(a, 1);
        // Reader and meter are separate ports with no order between them, so a reading may be
        // stored or refused. What fails is a crossing, such as B holding 6.30.
        EXPECT_TRUE(phB == "-" || phB == "6.20") << "B got " << phB.toStdString();
        EXPECT_TRUE(phC == "-" || phC == "6.30") << "C got " << phC.toStdString();
        EXPECT_EQ(phA, "-") << "A was located before the pile-up and read nothing";
        // If both readings were stored there is nothing to announce; a message is required only
        // when at least one was dropped.
        if (phB == "-" || phC == "-") EXPECT_FALSE(textos().isEmpty()) << "a refusal has its message";
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
