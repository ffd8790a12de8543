// What the operator sees is what the database holds: refused saves leave no trace, the header
// another user changed stays changed, ticks survive a re-read, the weighing gate holds in
// every language, and whole-carcass anomalies reach the carcass whichever half is marked.
#include "framework/C_PesquisaMultiplaSelecao.h"
#include "tests/ph/ph_fixture.h"
#include "tests/support/Traducao.h"

#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {

// The helpers read a pH from two sides, phNaTela from the screen's dataset and phNoBanco from the
// table. Both give "-" for null and two decimals otherwise, so the texts can be compared directly.
class IntegridadeTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }

    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    // Turns a field name into the grid's column number; the row is the same number the dataset
    // uses.
    static QModelIndex celula(TF_DigitacaoPHDetalhe& d, int linha, const char* campo)
    {
        return d.DS_Historico_Abertura_Camara_Item->index(linha, d.gridColumn(QString::fromLatin1(campo)));
    }
    // Types a pH into a row's cell through the grid's own editor.
    static void digitaPh(TF_DigitacaoPHDetalhe& d, int linha, const QString& texto)
    {
        const QModelIndex indice = celula(d, linha, "VALOR_PH");
        QAbstractItemDelegate* delegado = d.cxGrid1DBTableView1->itemDelegateForIndex(indice);
        // The test owns this editor, not the view, so it is deleted when the helper returns.
        std::unique_ptr<QWidget> editor(delegado->createEditor(d.cxGrid1DBTableView1->viewport(), {}, indice));
        // The cast relies on the delegate giving a line edit for this column; another kind of
        // editor would make it invalid.
        static_cast<QLineEdit*>(editor.get())->setText(texto);
        // Hands the text to the model as the grid would. The helper never looks at the cell's
        // flags, so it also types into rows that are not ticked; a test about editable cells must
        // check the flags itself.
        delegado->setModelData(editor.get(), d.DS_Historico_Abertura_Camara_Item, indice);
    }
    // Reads the key by row number and leaves the cursor alone. Tests take it before typing, since
    // a save can read the list again.
    static QString idItem(TF_DigitacaoPHDetalhe& d, int linha)
    {
        return itens(d).value(linha, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toString();
    }
    QString phNoBanco(const QString& item) const
    {
        return scalar("select coalesce(valor_ph::text, '-') from vorta_pec.historico_abertura_camara_item"
                      " where id_hist_abertura_camara_item = " + item);
    }
    static QString phNaTela(TF_DigitacaoPHDetalhe& d, int linha)
    {
        const QVariant v = itens(d).value(linha, itens(d).fieldIndex("VALOR_PH"));
        // Two decimals match the text of the stored column: 5.8 becomes "5.80".
        return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 2);
    }
    QString sessao() const { return lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString(); }
    // Reads a header column from the table for the list's current session, with "-" for null, so
    // it shows what was stored and not what the screen believes.
    QString cabecalho(const char* coluna) const
    {
        return scalar(QStringLiteral("select coalesce(%1::text, '-') from vorta_pec.historico_abertura_camara"
                                     " where id_historico_abertura_camara = %2")
                          .arg(QString::fromLatin1(coluna), sessao()));
    }
};

TEST_F(IntegridadeTest, ASaveTheServerRefusesLeavesNoTraceAndLaterSavesGoThrough)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // The server's window narrowed after the screen read its own: 7,00 passes here and is refused there.
        tdb.exec("update vorta_pec.parametros set ph_maximo_leitura = 6.00");
        // The value is typed into row 3 and then another into row 4, so that the second save shows
        // whether the first left something behind.
        const QString recusado = idItem(d, 3), seguinte = idItem(d, 4);
        digitaPh(d, 3, "7,00");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8("fora da faixa permitida"))) << errors[0].toStdString();
        EXPECT_EQ(phNoBanco(recusado), "-");
        // A refused change that stayed in the queue would be sent again with the next save and
        // make that one fail too.
        EXPECT_FALSE(itens(d).updatesPending());
        EXPECT_FALSE(itens(d).editing());

        digitaPh(d, 4, "5.55");
        // The count is still 1, the refusal from before: the second save raised no error of its
        // own.
        EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_EQ(phNoBanco(seguinte), "5.55");
        EXPECT_EQ(phNoBanco(recusado), "-");
        // Every row shows what the database holds.
        for (int r = 0; r < itens(d).recordCount(); ++r)
            ASSERT_EQ(phNaTela(d, r), phNoBanco(idItem(d, r))) << "row " << r;
    });
}

TEST_F(IntegridadeTest, TypedValuesMeetTheSameChecksAsTheMeter)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // In each case "-" stands for nothing stored and an empty message for an accepted value.
        // Comma and point both work as the decimal sign, so "5,62" and "5.71" pass, while "562" is
        // read as 562,00 and falls outside the range.
        const struct { const char* texto; const char* gravado; const char* mensagem; } casos[] = {
            {"562", "-", "Leitura de PH fora da faixa permitida (4,50 a 8,00): 562,00"},
            {"0,56", "-", "Leitura de PH fora da faixa permitida (4,50 a 8,00): 0,56"},
            {"9.99", "-", "Leitura de PH fora da faixa permitida (4,50 a 8,00): 9,99"},
            {"5,625", "-", "Informe no máximo 2 casas decimais."},
            {"1.005,5", "-", "Não use separador de milhar: informe o valor só com a vírgula decimal (ex.: 1250,5)."},
            {"cinco", "-", "Valor inválido: informe só algarismos e a vírgula decimal."},
            {"5,62", "5.62", ""},
            {"5.71", "5.71", ""},
        };
        // Each of the eight cases gets a row of its own, 2 to 9, so a value saved by one cannot
        // affect the next. The session must have at least ten halves.
        int linha = 2;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.texto);
            scripted.clear();
            const QString item = idItem(d, linha);
            digitaPh(d, linha, QString::fromLatin1(c.texto));
            EXPECT_EQ(phNoBanco(item), QString::fromLatin1(c.gravado));
            EXPECT_EQ(textos(), *c.mensagem ? texto(c.mensagem) : QStringList{});
            EXPECT_FALSE(itens(d).editing());
            // Compares the row the cursor stands on after typing, wherever the save has left it.
            EXPECT_EQ(phNaTela(d, itens(d).recNo()), phNoBanco(idItem(d, itens(d).recNo())));
            ++linha;
        }
    });
    // The refusals here are messages from the screen. None of them may arrive as an error, as the
    // server's refusal does in the test before.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(IntegridadeTest, AHeaderSaveKeepsWhatAnotherUserChanged)
{
    const QString s = sessao();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Another user releases the chamber, marks maturation and closes it while this screen is open.
        tdb.exec("update vorta_pec.historico_abertura_camara set liberada = 1, data_liberacao = localtimestamp(0),"
                 " usuario_liberacao = 'OUTRO', maturacao = 1, sequencia_fechamento = 7,"
                 " data_fechamento_camara = date_trunc('day', localtimestamp(0)) where id_historico_abertura_camara = " + s);
        // The first pH of a half leaves the collection dates pending; the next save writes them.
        digitaPh(d, 2, "5.62");
        digitaPh(d, 3, "5.64");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The header on the screen still holds the old values of these columns. They survive only
        // if the save writes the columns changed here, not the whole row.
        EXPECT_EQ(cabecalho("liberada"), "1");
        EXPECT_EQ(cabecalho("usuario_liberacao"), "OUTRO");
        EXPECT_EQ(cabecalho("maturacao"), "1");
        EXPECT_EQ(cabecalho("sequencia_fechamento"), "7");
        EXPECT_NE(cabecalho("data_fechamento_camara"), "-");
        // The other half of the rule: the change made on this screen, the collection date, must
        // still get through.
        EXPECT_NE(cabecalho("data_inicio_coleta"), "-");

        // A value changed here and there too is refused, and the screen shows the server's.
        tdb.exec("update vorta_pec.historico_abertura_camara set sequencia_abertura = 3 where id_historico_abertura_camara = " + s);
        // The item saves may have left the header in edit already, so edit is called only when it
        // is not.
        if (!d.MainTable->editing()) d.MainTable->edit();
        // Now both sides change the same column: the table holds 3 and the screen wants 5. That is
        // a real conflict, unlike the separate columns above.
        d.MainTable->fieldByName("SEQUENCIA_ABERTURA").setValue(5);
        // Emptied so that the count below belongs to this save alone.
        errors.clear();
        ui::runGuarded([&] { d.B_GravaClick(); });
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8("alterado ou excluído por outro usuário"))) << errors[0].toStdString();
        EXPECT_EQ(cabecalho("sequencia_abertura"), "3");
        // After the refusal the header shows the stored 3 instead of the typed 5, and the release
        // by the other user has arrived with it.
        EXPECT_EQ(d.MainTable->fieldByName("SEQUENCIA_ABERTURA").asString(), "3");
        EXPECT_EQ(d.MainTable->fieldByName("LIBERADA").asInteger(), 1);
        // Leaves no edit open for when the detail closes.
        if (d.MainTable->editing()) d.MainTable->cancel();
    });
}

TEST_F(IntegridadeTest, TickingPrintOnAListReadEarlierWritesNothingBack)
{
    const QString s = sessao();
    // Changes the session behind the list's back; the list is not read again, so its row still
    // holds the old values.
    tdb.exec("update vorta_pec.historico_abertura_camara set liberada = 1, data_liberacao = localtimestamp(0),"
             " usuario_liberacao = 'OUTRO', sequencia_fechamento = 9 where id_historico_abertura_camara = " + s);
    const int linha = lista->MainTable->recNo();
    auto* modelo = lista->DS_MainTable;
    int coluna = -1;
    // Looks the column up by field name, so the test does not depend on the column order. The -1
    // remains if there is none, and the assertion below stops there.
    for (int c = 0; c < modelo->columns().size(); ++c)
        if (modelo->columns()[c].field == "IMPRIMIR") coluna = c;
    ASSERT_GE(coluna, 0);
    // A tick that saved the whole row would put the old release data back into the table, which
    // the next checks would show.
    modelo->setData(modelo->index(linha, coluna), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(lista->MainTable->fieldByName("IMPRIMIR").asInteger(), 1);
    EXPECT_EQ(cabecalho("liberada"), "1");
    EXPECT_EQ(cabecalho("usuario_liberacao"), "OUTRO");
    EXPECT_EQ(cabecalho("sequencia_fechamento"), "9");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(IntegridadeTest, TicksSurviveTheRefreshSoValuesCanBeTypedDownTheColumn)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.phColumnEditable());
        // Rows 2 to 4 are ticked and row 5 is left out, to tell ticks that were kept from ticks
        // given to every row.
        for (int r : {2, 3, 4}) d.DS_Historico_Abertura_Camara_Item->setData(celula(d, r, "SELECIONADO"), Qt::Checked, Qt::CheckStateRole);
        const QString terceiro = idItem(d, 3);
        // Saving a pH reads the list again, and the ticks have to be carried over that refresh.
        digitaPh(d, 2, "5.80");
        for (int r : {2, 3, 4})
            EXPECT_EQ(itens(d).value(r, itens(d).fieldIndex("SELECIONADO")).toInt(), 1) << "row " << r;
        EXPECT_EQ(itens(d).value(5, itens(d).fieldIndex("SELECIONADO")).toInt(), 0);
        // Enter moved to the next row, which stays editable.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key goes straight to the handler, so neither focus nor an open editor is needed.
        d.cxGrid1DBTableView1EditKeyDown(&enter);
        EXPECT_EQ(itens(d).recNo(), 3);
        EXPECT_TRUE(d.DS_Historico_Abertura_Camara_Item->flags(celula(d, 3, "VALOR_PH")) & Qt::ItemIsEditable);
        digitaPh(d, 3, "5.81");
        EXPECT_EQ(phNoBanco(terceiro), "5.81");
        // The ticks are the screen's: nothing of them waits to be written.
        EXPECT_FALSE(itens(d).updatesPending());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(IntegridadeTest, WholeCarcassAnomalyIsRecordedWhicheverHalfIsMarked)
{
    // Emptied so that the texts compared at the end hold only what this test records.
    tdb.exec("delete from vorta_pec.historico_anomalia");
    tdb.exec("update vorta_pec.parametros set utiliza_desclassificacao_banda = 0");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        db::Query& item = itens(d);
        // Two carcasses with only their B half marked, one with both halves.
        QList<qlonglong> soB, ambas;
        // Takes the first two different carcasses into soB and the third into ambas, then stops.
        // With rows of carcasses 10, 10, 11, 11, 12 the result is soB = 10 and 11, ambas = 12;
        // repeated carcasses are skipped.
        for (int r = 0; r < item.recordCount() && (soB.size() < 2 || ambas.isEmpty()); ++r) {
            const qlonglong reg = item.value(r, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
            if (soB.contains(reg) || ambas.contains(reg)) continue;
            (soB.size() < 2 ? soB : ambas) << reg;
        }
        // In that example four rows are ticked: band 2 of 10, band 2 of 11, and both halves of 12.
        for (int r = 0; r < item.recordCount(); ++r) {
            const qlonglong reg = item.value(r, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
            const int banda = item.value(r, item.fieldIndex("BANDA")).toInt();
            if ((soB.contains(reg) && banda == 2) || ambas.contains(reg))
                d.DS_Historico_Abertura_Camara_Item->setData(celula(d, r, "SELECIONADO"), Qt::Checked, Qt::CheckStateRole);
        }
        // The handler is set up before the click, because the modal dialog holds the click until
        // it is closed.
        scripted.onModal("TF_PesquisaMultiplaSelecao", [](QDialog* dlg) {
            auto* p = static_cast<TF_PesquisaMultiplaSelecao*>(dlg);
            db::Query& q = p->QueryConsulta();
            // The code is read from column 1 of the query and the tick is set in column 0 of the
            // model.
            for (int r = 0; r < q.recordCount(); ++r)
                if (q.value(r, 1).toString() == "HEM") p->modelo()->setData(p->modelo()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
            QTest::keyClick(p->DBGrid1, Qt::Key_Return);
            return p->result();
        });
        // The answer to the question must also be ready before the click.
        scripted.answer(QMessageBox::Yes);
        d.btnAdicionaAnomaliaClick();
        // string_agg would join several records into a longer text, so "AB:HEM" also proves there
        // is exactly one record per carcass, even where both halves were ticked.
        for (qlonglong reg : soB + ambas)
            EXPECT_EQ(scalar(QStringLiteral("select string_agg(banda || ':' || motivo_desclassificacao, ' ')"
                                            " from vorta_pec.historico_anomalia where id_registro_abate = %1").arg(reg)),
                      "AB:HEM") << reg;
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

class PortaoDePesagemTest : public EstacaoComBalancaTest {
protected:
    // The active language belongs to the application and outlives the test. It is put back here,
    // where it also happens after a failed assertion, so later tests do not run in English.
    void TearDown() override
    {
        ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
        EstacaoComBalancaTest::TearDown();
    }
};

TEST_F(PortaoDePesagemTest, ALabelWithTheWeighingClosedIsRefusedInEveryLanguage)
{
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.commandVisible(d.btnAbrirPesagem));
        db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
        // The label is built for band 1 of the carcass in row 3, a half that is on the list, so an
        // unknown label cannot be the cause of the refusal.
        const QString rotulo = PhScreenTest::etiqueta(item.value(3, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong(), 1);
        for (int idioma : {ui::Portuguese, ui::Spanish, ui::English}) {
            SCOPED_TRACE(testsupport::nomeIdioma(idioma));
            // The language changes while the detail stays open, so one screen goes through all
            // three.
            ui::languageDispatcher().setActiveLanguage(idioma);
            // The refusal only means something if the weighing is closed, so this is confirmed
            // again for each language.
            ASSERT_FALSE(d.pesagemAberta());
            scripted.clear();
            d.DataPacketLeitorPacket(d.DataPacketLeitor, rotulo);
            EXPECT_EQ(textos(), texto("É Necessário Abrir a Pesagem! "));
            // Besides the message, the label must have no effect: no weighing cycle starts and no
            // half is located.
            EXPECT_FALSE(d.ciclo().Pesando());
            EXPECT_TRUE(d.meiaLocalizada().isNull());
        }
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
