// Hock labels and pH readings on the detail screen: every malformed label
// with its message, locating the half, collector mode, typed entry.
#include "tests/ph/ph_fixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Feeds label strings and pH packets straight into the detail form's packet handlers, as if a
// scanner or meter had sent them, then checks messages, grid position, cycle state and stored
// rows. A label has 16 positions: "R", 13 digits of key, the half (1 or 2) and the origin (1 to
// 3). A good label makes its half the target of the next pH packet, and a refused one takes that
// target away. The form is used inside comDetalhe, so settings read at opening are changed before
// that call. Between steps the tests clear the recorded messages, because they compare the whole
// list.
class PhLeituraTest : public PhScreenTest {
protected:
    // The base SetUp comes first because abreLista works on what it prepares. A fatal failure here
    // makes GoogleTest skip the test body, so no test runs against an empty session list.
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    // Reads the key by row number without moving the current record, so a test can place the grid
    // on one row and build a label for another. Rows count from 0.
    static qlonglong registro(TF_DigitacaoPHDetalhe& d, int linha)
    {
        return itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
    }
    // pH meter packets as the demo station sends them: 4 characters from 1, 2 decimals.
    static void medidorDemo(TF_DigitacaoPHDetalhe& d)
    {
        // These settings live on the open form, so call this inside comDetalhe before sending a pH
        // packet. With them "0581" is four digits with two implied decimals: 581 / 100 = 5.81.
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
    }
    // Joins the pH of the halves into one string in key order, so one comparison shows whether a
    // half changed. string_agg skips nulls, hence the '-': without it a row without pH would leave
    // no trace in the string.
    QString phsNoBanco() const
    {
        return scalar("select string_agg(coalesce(valor_ph::text, '-'), ',' order by id_hist_abertura_camara_item)"
                      " from vorta_pec.historico_abertura_camara_item");
    }
};

TEST_F(PhLeituraTest, MalformedLabelsGetTheirMessageAndLeaveTheGridWhereItWas)
{
    // An ASSERT that fails inside this lambda leaves just the lambda, not the test. The check on
    // errors after the call therefore still runs.
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // The grid waits on row 2 while the labels are built from row 5, so a refused label that
        // still moved the grid would show up as a changed recNo.
        itens(d).moveTo(2);
        const QString existente = etiqueta(registro(d, 5), 1);
        // Labels made from existente carry a real key, so the refusal can come only from the part
        // that was altered. left(14) keeps "R" and the 13 key digits, and the two characters added
        // are half and origin: "31" is half 3 with origin 1, "14" is half 1 with origin 4. The
        // last entry is well formed, with key 9999999, half 1 and origin 2, but matches no row.
        const struct { QString codigo; QString mensagem; } casos[] = {
            {"R00000001234561", "O Código de Barras deve ter 16 posições! "},          // 15 characters
            {"X" + existente.mid(1), "O Código de Barras deve ter 16 posições! "},     // not "R"
            {"r" + existente.mid(1), "O Código de Barras deve ter 16 posições! "},     // lower case
            {"R00000001234561" "23", "O Código de Barras deve ter 16 posições! "},     // 17 characters
            {existente.left(14) + "31", "Código de Barras com Banda (3) Inválida!"},
            {existente.left(14) + "01", "Código de Barras com Banda (0) Inválida!"},
            {existente.left(14) + "14", "Código de Barras com Origem (4) Inválida!"},
            {existente.left(14) + "10", "Código de Barras com Origem (0) Inválida!"},
            {existente.left(14) + "A1", "Código de Barras inválido! "},
            {"R0000000", "Código de Barras inválido! "},
            {"", "Código de Barras inválido! "},
            {"R000000999999912", "Registro Abate não localizado para Câmara e Data Abate selecionado!!!"},
        };
        // Taken before the first label and compared after the last, so a write by one of the
        // refused labels is noticed.
        const QString antes = phsNoBanco();
        for (const auto& c : casos) {
            SCOPED_TRACE(c.codigo.toStdString());
            scripted.clear();
            d.DataPacketLeitorPacket(d.DataPacketLeitor, c.codigo);
            // The expected text is trimmed, so the trailing spaces in the table play no part.
            // Comparing the whole list also proves that one label gives exactly one message.
            ASSERT_EQ(textos(), QStringList{c.mensagem.trimmed()});
            EXPECT_EQ(itens(d).recNo(), 2);
            EXPECT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Nenhum);
            EXPECT_EQ(d.lblMensagem->text(), "");
        }
        EXPECT_EQ(phsNoBanco(), antes);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhLeituraTest, LabelsThatDoNotConvertReachTheErrorDialogAndWriteNothing)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        itens(d).moveTo(1);
        const QString antes = phsNoBanco();
        // These have the right length and a valid half, so they get as far as the number
        // conversion. That raises an error instead of showing one of the label messages. The key
        // limit is that of a signed 32-bit integer.
        const QString casos[] = {
            "R00000001234561X",   // origin not a digit
            "R999999999999911",   // key beyond 2147483647
            "R000214748364811",   // 2147483648
        };
        for (const QString& codigo : casos) {
            SCOPED_TRACE(codigo.toStdString());
            errors.clear();
            scripted.clear();
            // runGuarded catches the conversion error and passes it on to errors. Without it the
            // exception would leave the handler and end the test.
            ui::runGuarded([&] { d.DataPacketLeitorPacket(d.DataPacketLeitor, codigo); });
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QString::fromUtf8("não é um valor inteiro válido"))) << errors[0].toStdString();
            // The two channels must stay apart: a conversion error arrives in errors and adds
            // nothing to the scripted messages.
            EXPECT_TRUE(textos().isEmpty());
            EXPECT_EQ(itens(d).recNo(), 1);
            EXPECT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Nenhum);
        }
        EXPECT_EQ(phsNoBanco(), antes);
        // 2147483647 is the largest key: read, not found.
        scripted.clear();
        errors.clear();
        // The upper edge of the key range: 0002147483647 followed by half 1 and origin 1. It
        // converts, so the answer is the ordinary not-found message, one below the value that
        // fails above.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, "R000214748364711");
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(textos(),
                  texto("Registro Abate não localizado para Câmara e Data Abate selecionado!!!"));
    });
}

TEST_F(PhLeituraTest, ALabelLocatesItsHalfAndSetsTheTare)
{
    tdb.exec("update vorta_pec.tara_grupo_especie set tara = 2.75 where id_grupo_especie = 1");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const qlonglong alvo = registro(d, 4);
        // Starting with half 2 and going back to 1 shows that the half is taken from the label.
        // The origin varies as well and must not change which row is found.
        for (int banda : {2, 1}) {
            for (int origem : {1, 2, 3}) {
                // Back to the first row before each label, so a match left over from the previous
                // pass cannot make the checks succeed.
                itens(d).first();
                scripted.clear();
                // The blanks in front and the line end behind stand for what a scanner may add.
                // They must be stripped before the 16 positions are counted.
                d.DataPacketLeitorPacket(d.DataPacketLeitor, "  " + etiqueta(alvo, banda, origem) + "\r\n");
                EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
                EXPECT_EQ(itens(d).fieldByName("ID_REGISTRO_ABATE").asInteger(), alvo);
                EXPECT_EQ(itens(d).fieldByName("BANDA").asInteger(), banda);
                // Etiqueta is the state a located label leaves behind, and the waiting text goes
                // with it. Refused labels put the state back to Nenhum.
                EXPECT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Etiqueta);
                EXPECT_EQ(d.lblMensagem->text(), QString::fromUtf8("Aguardando Pesagem Carcaça..."));
                // The tare of 2.75 set for species group 1 appears with three decimals and a
                // decimal comma.
                EXPECT_EQ(d.edtTara->text(), "2,750");
                EXPECT_FALSE(itens(d).editing());   // typed mode: the row is only focused
            }
        }
        // A species without a group tare takes the plant's default.
        tdb.exec("delete from vorta_pec.tara_grupo_especie");
        // The group tare was deleted while the form was open, and the next label already shows the
        // default. The tare must therefore be looked up again for a label, not kept from the
        // opening.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 1));
        EXPECT_EQ(d.edtTara->text(), "2,500");
        // Key 0: not found, quietly.
        scripted.clear();
        // Thirteen zeros, half 1, origin 1. Unlike other unknown keys this gives no message, but
        // it still clears the state and the waiting text that the label before it had set.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, "R000000000000011");
        EXPECT_TRUE(textos().isEmpty());
        EXPECT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Nenhum);
        EXPECT_EQ(d.lblMensagem->text(), "");
    });
}

TEST_F(PhLeituraTest, TypedLabelsGoThroughTheBarcodeBoxWhichEmptiesAfterEachOne)
{
    // setText does not move the focus, so the exit handler is called by hand. That is the step
    // that hands the typed text on as a label.
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_FALSE(d.pnlCodigoBarra->isHidden());
        const qlonglong alvo = registro(d, 3);
        d.edtCodBar->setText(etiqueta(alvo, 2));
        d.edtCodBarExit();
        EXPECT_EQ(itens(d).fieldByName("ID_REGISTRO_ABATE").asInteger(), alvo);
        EXPECT_EQ(itens(d).fieldByName("BANDA").asInteger(), 2);
        EXPECT_EQ(d.edtCodBar->text(), "");
        // Same key but half 3. The box must be emptied after a refusal too, or the rejected text
        // would stay in front of the next label.
        d.edtCodBar->setText(etiqueta(alvo, 3));
        d.edtCodBarExit();
        EXPECT_EQ(textos(), texto("Código de Barras com Banda (3) Inválida!"));
        EXPECT_EQ(d.edtCodBar->text(), "");
        scripted.clear();
        d.edtCodBarExit();   // an empty box delivers nothing
        EXPECT_TRUE(textos().isEmpty());
    });
}

TEST_F(PhLeituraTest, WithChilledWeighingAWeighedHalfIsRefused)
{
    tdb.exec("update vorta.config_vorta set gerar_estoque_abate = 'A'");
    // The setting is changed before the form opens, so the form starts with chilled weighing on.
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // The weighing, when shown, must be open before labels are read.
        if (d.commandVisible(d.btnAbrirPesagem)) d.btnAbrirPesagemClick();
        scripted.clear();
        const qlonglong alvo = registro(d, 0);
        // A net weight on half 2 is what marks it as weighed. Half 1 of the same carcass keeps its
        // state and serves as the counter-check below.
        tdb.exec(QStringLiteral("update vorta_pec.historico_abertura_camara_item set peso_liquido = 118"
                                " where id_registro_abate = %1 and banda = 2").arg(alvo));
        // The weight was written behind the form's back, so the query is reopened to bring it into
        // the loaded rows.
        itens(d).close();
        itens(d).open();
        scripted.clear();
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 2));
        EXPECT_EQ(textos(), texto("Carcaça já Pesada!"));
        scripted.clear();
        // The refusal concerns the half, not the carcass: with half 2 weighed, half 1 of the same
        // key is still accepted and located.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 1));
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(itens(d).fieldByName("BANDA").asInteger(), 1);
    });
}

TEST_F(PhLeituraTest, PhPacketsPostOnTheLocatedHalfAndBadOnesAreRefused)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        const qlonglong alvo = registro(d, 6);
        // One label is enough for the packets that follow. Posting a pH keeps the half located, so
        // later readings replace earlier ones on the same row.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 1));
        const QString chave = itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
        // A number the meter writes out is read as written; digits alone carry the
        // station's two implied decimals.
        const struct { QString pacote; QString gravado; } casos[] = {
            {"5.62", "5.62"}, {"0581\r\n", "5.81"}, {"5,47", "5.47"}, {"5.6", "5.60"}, {"7.1", "7.10"}, {" 6.03 ", "6.03"},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.pacote.toStdString());
            scripted.clear();
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, c.pacote);
            EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
            EXPECT_EQ(scalar("select valor_ph from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = "
                             + chave),
                      c.gravado);
            // Posting must not move the grid. If it did, the next packet would land on another
            // half.
            EXPECT_EQ(itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString(), chave);
        }
        // No reading, two readings run together, or a value no meat has: refused, nothing changes.
        const QString invalida = QString::fromUtf8("Leitura de PH inválida: ");
        const QString foraDaFaixa = QString::fromUtf8("Leitura de PH fora da faixa permitida (4,50 a 8,00): ");
        // The first three packets give no single number and are quoted back as received. The
        // others convert and then miss the range, and their message shows the converted value:
        // "9999" is 99,99 and "7" is 0,07. 8.01 and 4.49 lie one hundredth outside the limits.
        const struct { QString pacote; QString mensagem; } ruins[] = {
            {"ab.c", invalida + "ab.c"}, {"", invalida.trimmed()}, {"5.6\r5.8", invalida + "5.6\r5.8"},
            {"00.0", foraDaFaixa + "0,00"}, {"9999", foraDaFaixa + "99,99"}, {"0.56", foraDaFaixa + "0,56"},
            {"8.01", foraDaFaixa + "8,01"}, {"4.49", foraDaFaixa + "4,49"}, {"7", foraDaFaixa + "0,07"},
        };
        for (const auto& c : ruins) {
            SCOPED_TRACE(c.pacote.toStdString());
            scripted.clear();
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, c.pacote);
            EXPECT_EQ(textos(), QStringList{c.mensagem});
            EXPECT_EQ(scalar("select valor_ph from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = "
                             + chave),
                      "6.03");
            // A refused packet must not leave the row in edit, where a later post could write a
            // half-finished change.
            EXPECT_FALSE(itens(d).editing());
        }
        // The window is the company's.
        tdb.exec("update vorta_pec.parametros set ph_minimo_leitura = 5.00, ph_maximo_leitura = 6.50");
        // The limits come from a query that is already open, so it is reopened to pick up the new
        // ones. 6.60 lies inside the earlier 4,50 to 8,00, so this refusal can come only from the
        // new maximum of 6,50.
        d.Q_ParametroGado->close();
        d.Q_ParametroGado->open();
        scripted.clear();
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "6.60");
        EXPECT_EQ(textos(), texto("Leitura de PH fora da faixa permitida (5,00 a 6,50): 6,60"));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhLeituraTest, AReadingTheRowAlreadyShowsIsStoredOverAnotherStationsValue)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        const qlonglong alvo = registro(d, 6);
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 1));
        const QString chave = itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
        // Reads the stored value directly from the database, because the row in the grid may lag
        // behind it, and that gap is the subject of this test.
        const QString noBanco = "select valor_ph from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = " + chave;
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        ASSERT_EQ(scalar(noBanco), "5.62");
        // Another station measures the half again; this screen's row still shows 5,62.
        tdb.exec("update vorta_pec.historico_abertura_camara_item set valor_ph = 6.47 where id_hist_abertura_camara_item = " + chave);
        scripted.clear();
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 1));
        // The reading equals what this screen shows (5.62) but not what is stored (6.47). A post
        // that skipped fields unchanged on screen would leave 6.47 in the database.
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(scalar(noBanco), "5.62") << "the meter measured 5.62 now";
        // Finds the half again by its key before reading the field, so the check does not depend
        // on where the post left the grid.
        ASSERT_TRUE(itens(d).locate("ID_HIST_ABERTURA_CAMARA_ITEM", chave));
        EXPECT_EQ(itens(d).fieldByName("VALOR_PH").asString(), "5.62");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhLeituraTest, ARefusedLabelLeavesNoHalfForTheMeterUntilARowIsPicked)
{
    // Typed labels: the row picked by hand counts as located, a refused label does not.
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        ASSERT_FALSE(d.leituraPorEtiqueta());
        const qlonglong a = registro(d, 3);
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(a, 1));
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.62");
        const QString chave = itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
        const QString sql = "select valor_ph from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = "
                            + chave;
        ASSERT_EQ(scalar(sql), "5.62");
        // One label per kind of refusal: a half out of range, a sign and a blank in place of the
        // first key digit, and a label that is too short.
        const QString recusadas[] = {etiqueta(a, 3), "R+" + etiqueta(a, 1).mid(2), "R " + etiqueta(a, 1).mid(2), "R12"};
        for (const QString& recusada : recusadas) {
            SCOPED_TRACE(recusada.toStdString());
            scripted.clear();
            // Guarded so that an error raised by a label would not end the loop. The check that
            // follows still demands exactly one scripted message.
            ui::runGuarded([&] { d.DataPacketLeitorPacket(d.DataPacketLeitor, recusada); });
            ASSERT_EQ(textos().size(), 1);
            scripted.clear();
            // 5.80 is inside the range and differs from the stored 5.62. If the packet were
            // accepted for the half located earlier, the stored value would show it.
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.80");
            EXPECT_EQ(textos(), texto("Leia a etiqueta da carcaça antes da leitura de pH."));
            EXPECT_EQ(scalar(sql), "5.62");
        }
        // Picking the row by hand locates it again.
        emit d.cxGrid1DBTableView1->pressed(d.DS_Historico_Abertura_Camara_Item->index(itens(d).recNo(), 1));
        scripted.clear();
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.80");
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(scalar(sql), "5.80");
    });
}

TEST_F(PhLeituraTest, KeyPositionsMustAllBeDigits)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const QString valida = etiqueta(registro(d, 4), 2);
        // A plus sign or a blank in front of digits is something many integer conversions accept,
        // so those labels would otherwise be read as valid keys. The others spoil positions 6 and
        // 13, the last key digit, and a run of three in the middle.
        for (const QString& ruim : {"R+" + valida.mid(2), "R " + valida.mid(2), valida.left(6) + "-" + valida.mid(7),
                                    valida.left(13) + "x" + valida.mid(14), QStringLiteral("R0000000ABC45611")}) {
            SCOPED_TRACE(ruim.toStdString());
            scripted.clear();
            // A good label goes first in each pass, so the state really has to fall from Etiqueta
            // to Nenhum and is not already there.
            d.DataPacketLeitorPacket(d.DataPacketLeitor, valida);
            ASSERT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Etiqueta);
            scripted.clear();
            d.DataPacketLeitorPacket(d.DataPacketLeitor, ruim);
            EXPECT_EQ(textos(), texto("Código de Barras inválido! "));
            EXPECT_EQ(d.ciclo().motivo(), TCicloEstacao::Motivo::Nenhum);
        }
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhLeituraTest, CollectorModeOpensThePhCellOfTheScannedHalf)
{
    // Set before the form opens; the first assertion inside checks that the form took collector
    // mode from it.
    tdb.exec("update vorta_pec.parametros set digita_ph_coletor = 1");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_EQ(d.vFuncionamentoColetorPH, 1);
        medidorDemo(d);
        // Two rows, so the second scan has to leave the cell opened by the first. The row number
        // goes into the reading, giving 5.74 for row 4 and 5.79 for row 9, so a value stored on
        // the wrong half is recognised.
        for (int linha : {4, 9}) {
            const qlonglong alvo = registro(d, linha);
            d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 2));
            // The difference from typed mode, where a label just focuses the row: here the scan
            // puts it in edit with the pH cell current.
            EXPECT_TRUE(itens(d).editing());
            EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().column(), d.gridColumn("VALOR_PH"));
            EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().row(), itens(d).recNo());
            d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.7" + QString::number(linha));
            EXPECT_EQ(scalar(QStringLiteral("select valor_ph from vorta_pec.historico_abertura_camara_item"
                                            " where id_registro_abate = %1 and banda = 2").arg(alvo)),
                      "5.7" + QString::number(linha));
        }
        // Enter in the pH cell goes back to the barcode box for the next scan.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        EXPECT_TRUE(d.cxGrid1DBTableView1EditKeyDown(&enter));
        // A widget has focus only while its window is active, which a test run cannot count on.
        // When the window is not active, the focus part is not checked.
        EXPECT_TRUE(d.edtCodBar->hasFocus() || !d.isActiveWindow());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Each stored reading says where it came from, whatever came before on the station: the
// meter's packet is the meter's ('M'), a value typed in the grid is typed ('D').
TEST_F(PhLeituraTest, EachReadingIsStoredWithItsSource)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        medidorDemo(d);
        ASSERT_TRUE(d.phColumnEditable());
        d.btnMarcarTodosClick();   // typed cells are those of ticked rows
        // Meter and keyboard alternate, so each source follows the other at least once and a
        // source remembered from the step before would be stored wrongly. Typed values use the
        // decimal comma.
        const struct { bool medidor; int linha; const char* leitura; const char* guardada; } passos[] = {
            {true, 0, "5.62", "5.62 M"}, {false, 1, "5,70", "5.70 D"}, {true, 2, "6.01", "6.01 M"}, {false, 3, "5,55", "5.55 D"}};
        for (const auto& p : passos) {
            SCOPED_TRACE(p.leitura);
            // The item key is read by row number up front, so the final query looks at the
            // intended half wherever the step leaves the grid.
            const QString item = itens(d).value(p.linha, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toString();
            scripted.clear();
            if (p.medidor) {
                const int banda = itens(d).value(p.linha, itens(d).fieldIndex("BANDA")).toInt();
                // The row may be either half of its carcass, so the half is read from the grid and
                // put on the label.
                d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(registro(d, p.linha), banda));
                d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, p.leitura);
            } else {
                const QModelIndex celula = d.DS_Historico_Abertura_Camara_Item->index(p.linha, d.gridColumn("VALOR_PH"));
                ASSERT_TRUE(celula.flags() & Qt::ItemIsEditable);
                d.cxGrid1DBTableView1->setCurrentIndex(celula);
                // The qualified call names the public one-argument edit of the base view, which an
                // overload in a derived class would hide.
                d.cxGrid1DBTableView1->QAbstractItemView::edit(celula);
                auto* editor = d.cxGrid1DBTableView1->findChild<QLineEdit*>("edtValorPH");
                ASSERT_NE(editor, nullptr);
                // With the content selected, the typed characters replace what the cell held
                // instead of being added to it.
                editor->selectAll();
                QTest::keyClicks(editor, QString::fromLatin1(p.leitura));
                QTest::keyClick(editor, Qt::Key_Return);
                // Qt removes a closed editor through a deferred delete, which waits for the event
                // loop. Without this flush the next findChild by the same name could return the
                // old editor.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the closed editor goes
            }
            EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
            // concat_ws leaves out nulls, so a reading stored without its source would come back
            // as "5.70" and fail against "5.70 D".
            EXPECT_EQ(scalar("select concat_ws(' ', valor_ph, origem_ph) from vorta_pec.historico_abertura_camara_item"
                             " where id_hist_abertura_camara_item = " + item),
                      p.guardada);
        }
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhLeituraTest, TypedModeEnterMovesDownThePhColumn)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        itens(d).moveTo(2);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The handler gets the event directly, and true means it consumed the key. From row 2 both
        // the query and the grid cursor must reach row 3 and stay in the pH column, since the two
        // positions could drift apart.
        EXPECT_TRUE(d.cxGrid1DBTableView1EditKeyDown(&enter));
        EXPECT_EQ(itens(d).recNo(), 3);
        EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().row(), 3);
        EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().column(), d.gridColumn("VALOR_PH"));
        QKeyEvent outra(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // Keys the handler has no use for return false, so that they still reach the cell editor
        // as typing.
        EXPECT_FALSE(d.cxGrid1DBTableView1EditKeyDown(&outra));
    });
}

TEST_F(PhLeituraTest, FunctionKeysActOnlyOnEnabledVisibleCommands)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        int historico = 0;
        // Counts real clicks of the button, so the test sees whether the key ran the command and
        // not just what FormKeyDown returned.
        QObject::connect(d.btnHistorico, &QToolButton::clicked, [&] { ++historico; });
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        EXPECT_TRUE(d.FormKeyDown(&f9));
        EXPECT_EQ(historico, 1);
        d.btnHistorico->setEnabled(false);
        // With the button disabled the key must be reported as not handled, and the count stays at
        // 1.
        EXPECT_FALSE(d.FormKeyDown(&f9));
        EXPECT_EQ(historico, 1);
        // Hidden weighing commands: F1, F2 and F6 do nothing.
        for (Qt::Key k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F6}) {
            if (d.commandVisible(k == Qt::Key_F1 ? d.btnAbrirPesagem : k == Qt::Key_F2 ? d.btnEstorno : d.btnBalanca))
                continue;
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            EXPECT_FALSE(d.FormKeyDown(&e));
        }
    });
}

} // namespace
