// The pH session detail: header on the list's row, item save rules, bulk
// marks and the weight-check flag.
#include "platform/ui/DataControls.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QLabel>

namespace {

// Each test starts from an open list with at least one session and works on the detail inside the
// comDetalhe callback. What a test expects is checked in up to three places: the datasets behind
// the screen, the stored row read with scalar or noBanco, and the messages read through textos()
// and errors.
class PhDetalheTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        // A fatal failure in SetUp keeps the test body from running, so the tests can read the
        // current session's fields without checking for an empty list themselves.
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }

    // Returns the dataset the screen itself works on, not a copy: a move, an edit or an afterOpen
    // hook set through this reference acts on the open detail.
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }

    // Records a pH on the current row as a typed value would.
    static void gravaPh(TF_DigitacaoPHDetalhe& d, const QVariant& ph)
    {
        // The value goes to whichever row is current, so a test that wants another half must move
        // there first. The post reaches the database at once, which is why callers can read the
        // result with noBanco on the next line.
        ui::runGuarded([&] {
            itens(d).edit();
            itens(d).fieldByName("VALOR_PH").setValue(ph);
            itens(d).post();
        });
    }

    // Reads the stored value for the dataset's current row, so the cursor decides which half is
    // checked. The column text goes into the select as it stands, which lets callers pass whole
    // expressions such as coalesce(valor_ph::text, '-').
    QString noBanco(const char* coluna, TF_DigitacaoPHDetalhe& d) const
    {
        return scalar(QStringLiteral("select %1 from vorta_pec.historico_abertura_camara_item"
                                     " where id_hist_abertura_camara_item = %2")
                          .arg(QString::fromLatin1(coluna), itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString()));
    }

    // The current half quartered into an entry lot with these flags.
    void quarteia(TF_DigitacaoPHDetalhe& d, int expedido, int cancelado)
    {
        // One statement makes both rows: the inner insert returns the new lot's id and the outer
        // one uses it, so no id has to be read back. Each arg call fills the lowest marker still
        // left, so the chain must keep the order of %1 to %4.
        tdb.exec(QStringLiteral("with le as (insert into vorta_pcp.lote_entrada (codigo_empresa, expedido, cancelado)"
                                "            values (1, %1, %2) returning id_lote_entrada)"
                                " insert into vorta_pcp.quarteio (id_registro_abate, banda, id_lote_entrada, origem)"
                                " select %3, %4, id_lote_entrada, 'H' from le")
                     .arg(expedido)
                     .arg(cancelado)
                     .arg(itens(d).fieldByName("ID_REGISTRO_ABATE").asString())
                     .arg(itens(d).fieldByName("BANDA").asString()));
    }
};

TEST_F(PhDetalheTest, OpensTheSessionWithItsHalvesAndHeader)
{
    const QString sessao = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Detalhes da Digitação de PH"));
        // The detail shares the list's header dataset. A change made to the header here is
        // therefore a change to the list's row, and tests can read it through either one.
        EXPECT_EQ(d.MainTable, lista->MainTable);
        EXPECT_EQ(d.edtDescricaoLinha->text(), "Abate Bovinos");
        EXPECT_FALSE(d.DBEdit1->isEnabled());
        // The count comes from the table and not from a fixed number, so the test holds when the
        // demo data gains or loses halves. The next check rules out that both counts are zero.
        EXPECT_EQ(QString::number(itens(d).recordCount()),
                  scalar("select count(*) from vorta_pec.historico_abertura_camara_item where id_historico_abertura_camara = "
                         + sessao));
        EXPECT_GT(itens(d).recordCount(), 0);
        // Row numbers start at 0, here and in every moveTo and value call of these tests.
        EXPECT_EQ(itens(d).recNo(), 0);
        EXPECT_EQ(d.nomeTerminal, "ESTACAO-TESTE");
        EXPECT_FALSE(d.parametroPeriferico.Parametrizado);
        // No station parameters: barcodes are typed and pH too.
        EXPECT_FALSE(d.pnlCodigoBarra->isHidden());
        EXPECT_TRUE(d.phColumnEditable());
        // The demo company checks weighings: the "Conferir" column shows.
        EXPECT_FALSE(d.cxGrid1DBTableView1->isColumnHidden(d.gridColumn("CONFERIR_PESAGEM")));
        // isHidden asks for the widget's own hidden state. isVisible would also depend on its
        // parents being shown.
        EXPECT_TRUE(d.grbPesagem->isHidden());
        EXPECT_EQ(d.lblMensagem->text(), "Mensagem de Leitura");
        // Rows ordered by lot, sequence and band.
        const QString primeira = itens(d).value(0, itens(d).fieldIndex("LOTE_SEQ_BANDA")).toString();
        // The text ends with the band, so the first row in this order must be a band 1 half.
        EXPECT_TRUE(primeira.endsWith("-1")) << primeira.toStdString();
    });
    // Checked after comDetalhe has returned, so an error reported at any point of the callback
    // fails the test.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Three saves cover the three cases: the first pH of the session sets both dates to the same time,
// a change of an existing pH sets neither, and the first pH of another half moves the end alone.
TEST_F(PhDetalheTest, FirstPhFillsTheCollectionDatesLaterOnesMoveOnlyTheEnd)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        db::Query& h = *d.MainTable;
        // The session must start without a collection date, or the first save would already be the
        // case of a later half.
        ASSERT_TRUE(h.fieldByName("DATA_INICIO_COLETA").isNull());
        gravaPh(d, 5.62);
        EXPECT_EQ(noBanco("valor_ph", d), "5.62");
        const QDateTime inicio = h.fieldByName("DATA_INICIO_COLETA").asDateTime();
        ASSERT_TRUE(inicio.isValid());
        EXPECT_EQ(h.fieldByName("DATA_FIM_COLETA").asDateTime(), inicio);
        // Both times are compared on the server's clock, with a minute allowed for the time the
        // test itself takes.
        EXPECT_LT(qAbs(inicio.secsTo(DataHoraServidor())), 60);

        // Known dates, saved with the header at the next item post.
        const QDateTime antigo(QDate(2026, 1, 2), QTime(3, 4, 5));
        // Dates far from now make an unwanted rewrite visible; against the time saved a moment
        // ago, a date set again within the same second would look unchanged. No edit call is
        // needed because the header is still in edit from the save before.
        h.fieldByName("DATA_INICIO_COLETA").setValue(antigo);
        h.fieldByName("DATA_FIM_COLETA").setValue(antigo);
        gravaPh(d, 5.80);   // a change of an existing pH moves neither date
        EXPECT_EQ(noBanco("valor_ph", d), "5.80");
        EXPECT_EQ(h.fieldByName("DATA_INICIO_COLETA").asDateTime(), antigo);
        EXPECT_EQ(h.fieldByName("DATA_FIM_COLETA").asDateTime(), antigo);
        const QString sessao = h.fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
        // The old dates were only set in memory, so finding them in the table proves that the
        // item's post also wrote the header.
        EXPECT_EQ(scalar("select to_char(data_fim_coleta, 'YYYY-MM-DD HH24:MI:SS') from vorta_pec.historico_abertura_camara"
                         " where id_historico_abertura_camara = " + sessao),
                  "2026-01-02 03:04:05");
        EXPECT_TRUE(h.editing());   // saved and put back into edit

        itens(d).next();
        gravaPh(d, 5.55);   // the first pH of another half moves only the end
        EXPECT_EQ(h.fieldByName("DATA_INICIO_COLETA").asDateTime(), antigo);
        EXPECT_GT(h.fieldByName("DATA_FIM_COLETA").asDateTime(), antigo);
        EXPECT_EQ(itens(d).recNo(), 1);   // back on the row after the refresh
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A temperature typed in the grid goes with the half's reading; a company that requires one
// refuses a typed pH without it.
TEST_F(PhDetalheTest, TypedTemperatureGoesWithTheReadingAndIsRequiredWhenTheCompanySays)
{
    // Set before the detail opens, because the screen works with the parameters it has read.
    tdb.exec("update vorta_pec.parametros set temperatura_ph_obrigatoria = 1");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.phColumnEditable());
        ASSERT_EQ(d.MainTable->fieldByName("MATURACAO").asInteger(), 0);
        EXPECT_TRUE(d.txtResumoConformes->isHidden());   // no maturation: no compliance counts
        // The row is remembered by number because the typing helper addresses cells by row and the
        // test has to return to it.
        const int linha = itens(d).recNo();
        d.btnMarcarTodosClick();   // typed cells are those of ticked rows
        scripted.clear();
        gravaPh(d, 5.62);
        EXPECT_EQ(textos(), texto("Informe a temperatura da meia carcaça: a empresa exige a temperatura com cada leitura "
                                  "de pH."));
        // A null pH comes back as "-", so the check can tell "nothing stored" from any stored
        // value.
        EXPECT_EQ(noBanco("coalesce(valor_ph::text, '-')", d), "-");

        // The operator types the temperature in its cell, then the pH.
        auto digitaTemperatura = [&](const char* texto) {
            // The whole path of a typed value is used: the view opens its editor, keys are sent to
            // it, and the value is taken when the current cell changes.
            const QModelIndex celula = d.DS_Historico_Abertura_Camara_Item->index(linha, d.gridColumn("TEMPERATURA_PH"));
            ASSERT_TRUE(celula.flags() & Qt::ItemIsEditable);
            d.cxGrid1DBTableView1->setCurrentIndex(celula);
            // Named through the base class so that an edit function declared in the grid's own
            // class cannot hide the one that takes just an index.
            d.cxGrid1DBTableView1->QAbstractItemView::edit(celula);
            auto* editor = d.cxGrid1DBTableView1->findChild<QLineEdit*>("edtTemperaturaPH");
            // A failed assertion here returns from this lambda only; the test goes on with the
            // next line after the call.
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, QString::fromLatin1(texto));
            // The operator moves on to the row's pH cell: the typed value is taken.
            d.cxGrid1DBTableView1->setCurrentIndex(d.DS_Historico_Abertura_Camara_Item->index(linha, d.gridColumn("VALOR_PH")));
            // The view removes a closed editor through a deferred delete. Without this step the
            // second call could find the old editor by its object name and type into that one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the closed editor goes
        };
        scripted.clear();
        digitaTemperatura("4,5");
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        // The temperature is saved on its own while the pH is still null: the company's rule stops
        // a pH without a temperature, not the reverse. "4,5" typed with a comma is stored as 4.5.
        EXPECT_EQ(noBanco("coalesce(valor_ph::text, '-') || '|' || temperatura_ph", d), "-|4.5");
        itens(d).moveTo(linha);
        // The same call that was refused above now passes, because the row already holds its
        // temperature.
        gravaPh(d, 5.62);
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(noBanco("valor_ph || '|' || temperatura_ph || '|' || (data_leitura_ph is not null)", d), "5.62|4.5|true");
        // Shown in the grid with the time of reading.
        EXPECT_DOUBLE_EQ(itens(d).fieldByName("TEMPERATURA_PH").asFloat(), 4.5);
        EXPECT_FALSE(itens(d).fieldByName("DATA_LEITURA_PH").isNull());
        EXPECT_FALSE(itens(d).fieldByName("HORAS_POS_ABATE").isNull());
        // A temperature no carcass has is refused before it reaches the server.
        scripted.clear();
        digitaTemperatura("75");
        EXPECT_EQ(textos(), texto("Temperatura inválida (de -5,0 a 50,0 °C): 75"));
        // 75 is above the upper limit of 50,0, so the row keeps the 4.5 saved before.
        EXPECT_EQ(noBanco("temperatura_ph", d), "4.5");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhDetalheTest, ChangedPhRefreshesTheListOnceAndReturnsToTheRow)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        int aberturas = 0;
        // The hook counts how often the list is read again. It is set once the detail is open, so
        // the first opening is not counted.
        itens(d).afterOpen = [&](db::Dataset&) { ++aberturas; };
        // A row other than the first is used on purpose: a refresh that lost its place and went
        // back to row 0 would otherwise pass unnoticed.
        itens(d).moveTo(3);
        const QString chave = itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString();
        // The server's classification arrives with the refresh.
        tdb.exec("update vorta_pec.destino_abate set desclassifica_ph = 1, limite_ph = null");
        gravaPh(d, 7.10);
        EXPECT_EQ(aberturas, 1);
        // The row is compared by its key and not by its number, so the check holds even if the
        // refresh gave the rows another order.
        EXPECT_EQ(itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString(), chave);
        EXPECT_EQ(itens(d).fieldByName("RESULTADO_CLASSIFICACAO").asString(), "NE");
        gravaPh(d, 7.10);   // the same value: nothing to re-read
        EXPECT_EQ(aberturas, 1);
    });
}

TEST_F(PhDetalheTest, PhOfAShippedOrDebonedHalfIsRefusedAndTheRowKept)
{
    // Each case pairs the flags of the entry lot with the one message they must lead to.
    const struct { int expedido, cancelado; const char* mensagem; } casos[] = {
        {1, 0, "Operação não permitida! Carcaça já foi Expedida!"},
        {0, 1, "Operação não permitida! Carcaça já foi Desossada ou Cancelada no Sistema!"},
    };
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        for (const auto& c : casos) {
            SCOPED_TRACE(c.mensagem);
            // The quartering of the case before must go first, or the second case would still find
            // the shipped lot of the first.
            tdb.exec("delete from vorta_pcp.quarteio");
            // The lot is added while the detail is open, so the refusal cannot come from what the
            // screen read on opening.
            quarteia(d, c.expedido, c.cancelado);
            scripted.clear();
            gravaPh(d, 5.90);
            EXPECT_EQ(textos(), QStringList{QString::fromUtf8(c.mensagem)});
            // A refusal has to end the edit and bring back the old value on the screen as well as
            // leave the table alone.
            EXPECT_FALSE(itens(d).editing());
            EXPECT_TRUE(itens(d).fieldByName("VALOR_PH").isNull());
            EXPECT_EQ(noBanco("coalesce(valor_ph::text, 'null')", d), "null");
            // No change may stay queued, since a later save of another half would send it along.
            EXPECT_FALSE(itens(d).updatesPending());
        }
    });
}

TEST_F(PhDetalheTest, WeightSavedKeepsThePhAnotherStationRecordedMeanwhile)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // The screen must hold a null pH here. That old null is what a careless save of the weight
        // would write over the other station's value.
        ASSERT_TRUE(itens(d).fieldByName("VALOR_PH").isNull());
        // Another station records this half's pH and weighs it after our list was read.
        tdb.exec(QStringLiteral("update vorta_pec.historico_abertura_camara_item set valor_ph = 5.91,"
                                " usuario_pesagem = 'OUTRA', nome_terminal = 'ESTACAO-2', tipo_pesagem = 'B'"
                                " where id_hist_abertura_camara_item = %1")
                     .arg(itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString()));
        // Only the weight is set. If the post wrote the whole row as the screen knows it, 5.91
        // would turn back into null.
        ui::runGuarded([&] {
            itens(d).edit();
            itens(d).fieldByName("PESO_LIQUIDO").setValue(118.0);
            itens(d).post();
        });
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The post also brings the other station's pH to the screen, although no field of this
        // edit touched it.
        EXPECT_DOUBLE_EQ(itens(d).fieldByName("VALOR_PH").asFloat(), 5.91);
        EXPECT_EQ(noBanco("valor_ph", d), "5.91");
        // Nor does a save undo the other station's weighing data.
        EXPECT_EQ(noBanco("usuario_pesagem || '/' || nome_terminal || '/' || tipo_pesagem", d), "OUTRA/ESTACAO-2/B");

        // A pH typed here afterwards wins, and the weighing data stays.
        itens(d).next();
        itens(d).prior();
        // The pH goes from 5.91, stored by the other station, to 5.44, while usuario_pesagem keeps
        // OUTRA.
        gravaPh(d, 5.44);
        EXPECT_EQ(noBanco("valor_ph || '/' || usuario_pesagem", d), "5.44/OUTRA");
    });
}

TEST_F(PhDetalheTest, CheckFlagReachesBothHalvesUnlessTheCarcassWasQuarteredOrChecked)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        auto* modelo = d.DS_Historico_Abertura_Camara_Item;
        const int coluna = d.gridColumn("CONFERIR_PESAGEM");
        const QString registro = itens(d).fieldByName("ID_REGISTRO_ABATE").asString();
        // Gives the flags of both halves of one carcass as a single text in band order: "0,0"
        // before the tick, "1,1" after it. A null flag counts as 0.
        const QString ambas = "select string_agg(coalesce(conferir_pesagem, 0)::text, ',' order by banda)"
                              " from vorta_pec.historico_abertura_camara_item where id_registro_abate = " + registro;
        ASSERT_EQ(scalar(ambas), "0,0");
        // Only row 0 is ticked, yet both halves must end up with 1.
        EXPECT_TRUE(modelo->setData(modelo->index(0, coluna), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(scalar(ambas), "1,1");
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();

        // Each statement blocks the change in its own way. The first quarters band 2 while the
        // test unticks band 1, so the refusal has to look at the whole carcass and not just at the
        // marked half.
        const char* recusas[] = {
            "insert into vorta_pcp.quarteio (id_registro_abate, banda, origem) values (%1, 2, 'H')",
            "insert into vorta_pec.carcaca_pesagem_conferencia (id_registro_abate, banda, peso) values (%1, 1, 120)"};
        for (const char* sql : recusas) {
            SCOPED_TRACE(sql);
            // Both tables are emptied each time, so each case is refused for its own reason alone.
            tdb.exec("delete from vorta_pcp.quarteio; delete from vorta_pec.carcaca_pesagem_conferencia");
            tdb.exec(QString::fromLatin1(sql).arg(registro));
            scripted.clear();
            // Finds the band 1 half by a key of two fields; the values must come in the order of
            // the names.
            itens(d).locate("ID_REGISTRO_ABATE;BANDA", {registro.toLongLong(), 1});
            EXPECT_FALSE(modelo->setData(modelo->index(itens(d).recNo(), coluna), Qt::Unchecked, Qt::CheckStateRole));
            EXPECT_EQ(textos(),
                      texto("Operação não permitida! Carcaça já foi quarteada ou conferida a pesagem!"));
            EXPECT_EQ(scalar(ambas), "1,1");
            // The screen must keep the tick as well, or it would show a flag that the table does
            // not hold.
            EXPECT_EQ(itens(d).fieldByName("CONFERIR_PESAGEM").asInteger(), 1);
        }
    });
}

TEST_F(PhDetalheTest, BulkMarksDoNotRereadTheListNorTouchThePh)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        gravaPh(d, 5.50);
        // The counter starts after the pH above has been saved, because that save reads the list
        // again and would be counted.
        int aberturas = 0;
        itens(d).afterOpen = [&](db::Dataset&) { ++aberturas; };
        const QString antes = scalar("select string_agg(coalesce(valor_ph::text, '-'), ',' order by 1)"
                                     " from vorta_pec.historico_abertura_camara_item");
        // Counts the ticks by row number without moving the cursor, so the counting cannot disturb
        // the state under test.
        auto marcas = [&] {
            int n = 0;
            for (int r = 0; r < itens(d).recordCount(); ++r) n += itens(d).value(r, itens(d).fieldIndex("SELECIONADO")).toInt();
            return n;
        };
        d.btnMarcarTodos->click();
        EXPECT_EQ(marcas(), itens(d).recordCount());
        itens(d).first();
        // Inverting a fully ticked list leaves no tick, while a button that ticked everything
        // would be caught here.
        d.btnInverterTodos->click();
        EXPECT_EQ(marcas(), 0);
        // Ticks all the rows again, so that the clear below has something to remove.
        d.btnInverterTodos->click();
        d.btnDesmarcarTodos->click();
        EXPECT_EQ(marcas(), 0);
        EXPECT_EQ(aberturas, 0);
        EXPECT_TRUE(d.atualizandoPH);
        EXPECT_FALSE(d.v_selecionando_registros);
        EXPECT_DOUBLE_EQ(itens(d).value(0, itens(d).fieldIndex("VALOR_PH")).toDouble(), 5.50);
        EXPECT_EQ(scalar("select string_agg(coalesce(valor_ph::text, '-'), ',' order by 1)"
                         " from vorta_pec.historico_abertura_camara_item"),
                  antes);
        // A ticked "..." opens the pH cell for typing, an unticked one keeps it shut.
        auto* modelo = d.DS_Historico_Abertura_Camara_Item;
        // The index stays valid because none of the marks reads the list again.
        const QModelIndex ph = modelo->index(0, d.gridColumn("VALOR_PH"));
        EXPECT_FALSE(modelo->flags(ph) & Qt::ItemIsEditable);
        d.btnMarcarTodos->click();
        EXPECT_TRUE(modelo->flags(ph) & Qt::ItemIsEditable);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhDetalheTest, RightsAreReadPerScreenAndALockedDetailRecordsNothing)
{
    tdb.exec(QStringLiteral("insert into vorta.permissao_programa (usuario, programa, no_update) values ('%1', 8011, 1)")
                 .arg(role));
    // SetUp opened the list before the right was inserted, so it is closed and opened again to
    // read it.
    lista.reset();
    abreLista();
    // The list stays free while the detail is locked, which shows that one right does not spill
    // over to the other screen.
    EXPECT_FALSE(lista->NO_Update);
    const QString antes = scalar("select count(valor_ph) from vorta_pec.historico_abertura_camara_item");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_TRUE(d.NO_Update);
        EXPECT_TRUE(d.cxGrid1DBTableView1->readOnly());
        EXPECT_FALSE(d.B_Grava->isEnabled());
        // Start 1 and length 4 cover the whole of "5.60", so the packet can be read and the
        // refusal below must come from the missing right.
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        scripted.clear();
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.60");
        EXPECT_EQ(textos(), texto("Usuário sem permissão para alterar a Digitação de PH."));
        EXPECT_FALSE(itens(d).editing());
    });
    // count skips nulls, so an equal number means that no half gained a pH.
    EXPECT_EQ(scalar("select count(valor_ph) from vorta_pec.historico_abertura_camara_item"), antes);
}

// In a session marked for maturation each half shows the server's compliance: a half read
// now is not compliant (too soon after slaughter, no chamber log), one without pH undecided.
TEST_F(PhDetalheTest, EachHalfOfAMaturationSessionShowsItsCompliance)
{
    const QString sessao = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
    tdb.exec("update vorta_pec.historico_abertura_camara set maturacao = 1 where id_historico_abertura_camara = " + sessao);
    // The detail takes its header from the list's row, which was read before the update, so the
    // list must be read again first.
    lista->B_LocalizaClick();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Two halves are needed: row 0 receives a pH and row 1 stays without one.
        ASSERT_GE(itens(d).recordCount(), 2);
        itens(d).moveTo(0);
        gravaPh(d, 5.62);
        // fieldIndex numbers the dataset's columns and gridColumn those of the grid. The values
        // are read by the first; the second only proves that the grid has the column.
        const int coluna = itens(d).fieldIndex("CONFORMIDADE_MATURACAO");
        ASSERT_GE(d.gridColumn("CONFORMIDADE_MATURACAO"), 0);
        const QString lida = itens(d).value(0, coluna).toString(), semPh = itens(d).value(1, coluna).toString();
        // Only the start and one reason are compared, since the text in between depends on the
        // time of the reading.
        EXPECT_TRUE(lida.startsWith(QString::fromUtf8("Não conforme: lido "))) << lida.toStdString();
        EXPECT_TRUE(lida.contains(QString::fromUtf8("sem temperatura da câmara no período"))) << lida.toStdString();
        EXPECT_TRUE(semPh.startsWith(QString::fromUtf8("Sem decisão: sem pH"))) << semPh.toStdString();
        // The session's summary counts them.
        const int total = itens(d).recordCount();
        EXPECT_EQ(d.txtResumoConformes->text(), "0");
        EXPECT_EQ(d.txtResumoNaoConformes->text(), "1");
        // The three counts add up to the number of halves: with 10 halves, 0 comply, 1 does not
        // and 9 are undecided.
        EXPECT_EQ(d.txtResumoSemDecisao->text(), QString::number(total - 1));
        EXPECT_FALSE(d.txtResumoNaoConformes->isHidden());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhDetalheTest, ScreenOfASessionWithRecordedPh)
{
    // Goes back one day to reach a session that already has readings; the count below confirms
    // that it does.
    lista->cxDateEdit1->setDate(QDate::currentDate().addDays(-1));
    ASSERT_FALSE(lista->MainTable->isEmpty());
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // A fixed size keeps the picture's dimensions from depending on the default window size.
        d.resize(1280, 800);
        int comPh = 0;
        for (int r = 0; r < itens(d).recordCount(); ++r) comPh += itens(d).value(r, itens(d).fieldIndex("VALOR_PH")).isNull() ? 0 : 1;
        EXPECT_GT(comPh, 0);
        EXPECT_FALSE(ui::saveScreenshot(&d, "ph_detalhe").isEmpty());
    });
}

} // namespace
