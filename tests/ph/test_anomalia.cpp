// Anomalies on the pH detail and the change history of a half, on the demo plant.
#include "framework/C_PesquisaMultiplaSelecao.h"
#include "ph/U_DigitacaoPHHistorico.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"

#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

namespace {

// Drives the anomaly commands of the pH detail screen against a real demo database and reads the
// outcome back by SQL. Each test opens the screen through comDetalhe, marks rows with marca,
// focuses a half with focaMeia and queues the lookup's answer with escolheMotivos before it calls
// the button's handler. That order matters: the lookup is modal, so its script has to be waiting
// when the handler opens it. The tests then compare anomalias and status, which query the tables,
// with what the screen lists. The history test edits pH values instead and reads the F9 dialog.
class PhAnomaliaTest : public PhScreenTest {
protected:
    // Marks the item rows of these carcasses ("..." = 1), as a click on the box does.
    static void marca(TF_DigitacaoPHDetalhe& d, const QList<qlonglong>& carcacas)
    {
        db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
        for (int r = 0; r < item.recordCount(); ++r) {
            if (!carcacas.contains(item.value(r, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong())) continue;
            // value(r, ...) reads a row without moving, but edit and post work on the current
            // record, so the cursor has to be put on r first.
            item.moveTo(r);
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.post();
        }
    }
    static void focaMeia(TF_DigitacaoPHDetalhe& d, qlonglong carcaca, int banda)
    {
        // Both keys are needed because a carcass has one row per half. A failed ASSERT leaves only
        // this helper, so the caller goes on without the list having been opened for the half.
        ASSERT_TRUE(d.Q_Historico_Abertura_Camara_Item->locate("ID_REGISTRO_ABATE;BANDA", QVariantList{carcaca, banda}));
        d.AbreAnomalias();
    }
    // The carcasses of the session, in the grid's order, each once.
    static QList<qlonglong> carcacas(TF_DigitacaoPHDetalhe& d)
    {
        QList<qlonglong> ids;
        db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
        for (int r = 0; r < item.recordCount(); ++r) {
            const qlonglong id = item.value(r, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
            // The two halves of a carcass carry the same ID_REGISTRO_ABATE; keeping the first
            // occurrence preserves the grid's order.
            if (!ids.contains(id)) ids << id;
        }
        return ids;
    }
    // The next motive lookup offers what `oferecidos` receives and picks `escolhe`.
    void escolheMotivos(const QStringList& escolhe, QStringList* oferecidos = nullptr, const char* foto = nullptr)
    {
        // Captured by copy because the script runs when a later click opens the lookup, after this
        // method has returned. Only the pointers are copied for `oferecidos` and `foto`, so the
        // caller's list must live until then.
        scripted.onModal("TF_PesquisaMultiplaSelecao", [=](QDialog* dlg) {
            auto* p = static_cast<TF_PesquisaMultiplaSelecao*>(dlg);
            db::Query& q = p->QueryConsulta();
            for (int r = 0; r < q.recordCount(); ++r) {
                // Column 1 of the query is the motive's code, while the check box sits in column 0
                // of the model. Row r is taken to be the same motive in both.
                const QString codigo = q.value(r, 1).toString();
                if (oferecidos) *oferecidos << codigo;
                if (escolhe.contains(codigo))
                    p->modelo()->setData(p->modelo()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
            }
            if (foto) ui::saveScreenshot(dlg, QString::fromLatin1(foto));
            // An empty choice means the operator cancels. Otherwise Return in the grid confirms,
            // and the dialog's own result is passed on, so a lookup that did not accept the key is
            // not reported as accepted.
            if (escolhe.isEmpty()) return int(QDialog::Rejected);
            QTest::keyClick(p->DBGrid1, Qt::Key_Return);
            return p->result();
        });
    }
    QString anomalias(qlonglong carcaca) const
    {
        // One text for all manual motives of a carcass, such as "A:CON:CAM B:CON:CAM". The fixed
        // order lets tests compare it whole, whatever order the motives were picked in. With no
        // rows the aggregate is null, which the tests compare with an empty QString.
        return scalar(QStringLiteral("select string_agg(banda || ':' || motivo_desclassificacao || ':' || ponto_controle, ' '"
                                     " order by banda, motivo_desclassificacao) from vorta_pec.historico_anomalia"
                                     " where manual = 1 and id_registro_abate = %1").arg(carcaca));
    }
    // The half went out in a shipped entry lot.
    void expede(qlonglong carcaca, int banda) const
    {
        // The lot and the row tying the half to it are written in one statement, so the generated
        // lot key passes straight from the first insert to the second.
        tdb.exec(QStringLiteral("with le as (insert into vorta_pcp.lote_entrada (codigo_empresa, expedido, cancelado)"
                                " values (1, 1, 0) returning id_lote_entrada)"
                                " insert into vorta_pcp.quarteio (id_registro_abate, banda, id_lote_entrada, origem)"
                                " select %1, %2, id_lote_entrada, 'H' from le").arg(carcaca).arg(banda));
    }
    QString status(qlonglong carcaca) const
    {
        // string_agg skips nulls, so an unclassified half is written as "-"; otherwise a carcass
        // with one classified half would give "NE" and hide the other.
        return scalar(QStringLiteral("select string_agg(coalesce(resultado_classificacao, '-'), ' ' order by banda)"
                                     " from vorta_pec.historico_abertura_camara_item where id_registro_abate = %1").arg(carcaca));
    }
};

// With utiliza_desclassificacao_banda at 0, each motive is stored once under band AB, so two
// motives give two rows. At 1 it is stored for each half, which gives four. HEM is picked first
// but CON is expected first, because anomalias sorts by motive within the band.
TEST_F(PhAnomaliaTest, BandRuleRecordsTheWholeCarcassOnceOrEachHalf)
{
    const struct { int porBanda; const char* esperado; } casos[] = {
        {0, "AB:CON:CAM AB:HEM:CAM"},
        {1, "A:CON:CAM A:HEM:CAM B:CON:CAM B:HEM:CAM"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.porBanda);
        // Both cases share one database, so the rows of the first would be counted in the second.
        // The setting is written before the list and the detail open.
        tdb.exec("delete from vorta_pec.historico_anomalia");
        tdb.exec(QStringLiteral("update vorta_pec.parametros set utiliza_desclassificacao_banda = %1").arg(c.porBanda));
        abreLista();
        comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
            const qlonglong carcaca = carcacas(d).first();
            marca(d, {carcaca});
            focaMeia(d, carcaca, 1);
            escolheMotivos({"HEM", "CON"});
            d.btnAdicionaAnomaliaClick();
            EXPECT_EQ(anomalias(carcaca), QString::fromLatin1(c.esperado));
            EXPECT_EQ(status(carcaca), QStringLiteral("NE NE")) << "the halves are classified again";
            EXPECT_FALSE(d.ProgressBar1->isVisible());
            // Two in both cases: either the two AB rows, which apply to both halves, or the two
            // rows of half A out of the four stored.
            EXPECT_EQ(d.Q_HistoricoAnomalia->recordCount(), 2) << "the list shows the focused half's motives";
        });
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Three lookups are opened and cancelled to see what they offer: the chamber point on the half
// that has HEM, the pH point on the same half, and the chamber point on the other half. The rule
// is per half here, so HEM recorded on B must still be offered on A.
TEST_F(PhAnomaliaTest, MotiveListOffersActiveUnrecordedMotivesOfTheChosenPoint)
{
    tdb.exec("update vorta_pec.parametros set utiliza_desclassificacao_banda = 1");
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const qlonglong carcaca = carcacas(d).first();
        focaMeia(d, carcaca, 2);
        escolheMotivos({"HEM"});
        d.btnAdicionaAnomaliaClick();

        QStringList camara, ph, outraMeia;
        focaMeia(d, carcaca, 2);
        escolheMotivos({}, &camara, "ph_anomalia_lookup");
        d.btnAdicionaAnomaliaClick();
        // The radio button chooses the control point whose motives the next lookup offers, so it
        // is set before the click. It goes back to the chamber below, so that the last lookup
        // differs from the first only by the half.
        d.RbPH->setChecked(true);
        escolheMotivos({}, &ph);
        d.btnAdicionaAnomaliaClick();
        d.RBCamara->setChecked(true);
        focaMeia(d, carcaca, 1);
        escolheMotivos({}, &outraMeia);
        d.btnAdicionaAnomaliaClick();

        // Only the set of motives is checked here, not the order in which the lookup lists them.
        camara.sort(), ph.sort(), outraMeia.sort();
        EXPECT_EQ(camara, (QStringList{"ABS", "CON", "ESC"})) << "HEM is recorded on this half; FRA is inactive";
        EXPECT_EQ(ph, (QStringList{"ESC", "PHA", "PHB"}));
        EXPECT_EQ(outraMeia, (QStringList{"ABS", "CON", "ESC", "HEM"})) << "the other half has no motive yet";
        EXPECT_EQ(anomalias(carcaca), QStringLiteral("B:HEM:CAM")) << "cancelled lookups record nothing";
    });
}

// Three carcasses cover the bulk rules: c[0] starts without a motive, c[1] already has HEM and
// c[2] has CON. Adding HEM to the first two must leave one row on each; removing HEM with all
// three marked must leave CON on c[2].
TEST_F(PhAnomaliaTest, BulkAddSkipsWhatIsRecordedAndBulkRemoveTakesOnlyTheFocusedMotive)
{
    tdb.exec("update vorta_pec.parametros set utiliza_desclassificacao_banda = 0");
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const QList<qlonglong> c = carcacas(d).mid(0, 3);
        ASSERT_EQ(c.size(), 3);
        // Taken before any anomaly is added, so that after the removal the classification can be
        // compared with the one the carcass started from.
        const QString statusAntes = status(c[0]);
        // Written straight to the table with band AB and manual = 1, the form the whole-carcass
        // rule stores, so that the screen finds HEM on c[1] already recorded.
        tdb.exec(QStringLiteral("insert into vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao,"
                                " resultado_classificacao, ponto_controle, banda, manual) values"
                                " (%1, 'HEM', 'NE', 'CAM', 'AB', 1), (%2, 'CON', 'NE', 'CAM', 'AB', 1)")
                     .arg(c[1]).arg(c[2]));
        marca(d, {c[0], c[1]});
        focaMeia(d, c[0], 1);
        escolheMotivos({"HEM"});
        d.btnAdicionaAnomaliaClick();
        EXPECT_EQ(anomalias(c[0]), QStringLiteral("AB:HEM:CAM"));
        EXPECT_EQ(anomalias(c[1]), QStringLiteral("AB:HEM:CAM")) << "recorded once, not twice";
        EXPECT_TRUE(scripted.texts().contains("Deseja inserir esta Anomalia para todos os resgistros selecionados ?"));

        // Re-reading the list after the add cleared the marks.
        marca(d, {c[0], c[1], c[2]});
        // The motive was added with half 1 focused; half 2 must list it too, since an AB row
        // belongs to the whole carcass. The focused line of this list decides which motive the
        // removal takes.
        focaMeia(d, c[0], 2);
        ASSERT_EQ(d.Q_HistoricoAnomalia->recordCount(), 1);
        d.btnExcluiAnomaliaClick();
        EXPECT_TRUE(scripted.texts().contains("Deseja Excluir esta Anomalia para todos os resgistros selecionados ?"));
        EXPECT_EQ(anomalias(c[0]), QString()) << scripted.texts().join('\n').toStdString();
        EXPECT_EQ(anomalias(c[1]), QString());
        EXPECT_EQ(anomalias(c[2]), QStringLiteral("AB:CON:CAM")) << "another motive stays";
        EXPECT_EQ(status(c[0]), statusAntes) << "the server classified the halves again";
        EXPECT_EQ(d.Q_HistoricoAnomalia->recordCount(), 0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhAnomaliaTest, AnsweringNoToTheBulkQuestionChangesNothing)
{
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const QList<qlonglong> c = carcacas(d).mid(0, 2);
        marca(d, c);
        focaMeia(d, c[0], 1);
        escolheMotivos({"ABS"});
        // Queued before the click, like the lookup's choice. Everything up to the question is
        // answered as for a real add, so the No alone has to stop the recording.
        scripted.answer(QMessageBox::No);
        d.btnAdicionaAnomaliaClick();
        EXPECT_EQ(anomalias(c[0]) + anomalias(c[1]), QString());
    });
}

// The marked carcasses are saved one after the other, not as one unit: c[0] is written before c[1]
// is refused, and its two rows stay. Shipping only half 1 of c[1] is enough to leave both its
// halves without the motive.
TEST_F(PhAnomaliaTest, ShippedCarcassRefusesTheAnomalyAndKeepsTheOnesSavedBefore)
{
    tdb.exec("update vorta_pec.parametros set utiliza_desclassificacao_banda = 1");
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const QList<qlonglong> c = carcacas(d).mid(0, 2);
        expede(c[1], 1);
        marca(d, c);
        focaMeia(d, c[1], 1);
        escolheMotivos({"CON"});
        d.btnAdicionaAnomaliaClick();
        const QStringList textos = scripted.texts();
        // indexOf looks for the whole message and gives -1 when it was not shown. The error text
        // has to be the very next message, and value() gives an empty string if there is none.
        const int recusa = textos.indexOf("Operação não permitida! Carcaça já foi Expedida!");
        ASSERT_GE(recusa, 0) << textos.join('\n').toStdString();
        EXPECT_TRUE(textos.value(recusa + 1).startsWith("Erro ")) << textos.value(recusa + 1).toStdString();
        EXPECT_EQ(anomalias(c[0]), QStringLiteral("A:CON:CAM B:CON:CAM")) << "the motives saved before stay";
        EXPECT_EQ(anomalias(c[1]), QString());
        EXPECT_FALSE(d.ProgressBar1->isVisible());
    });
}

// "Excluir Anomalia" on a half that was shipped: the server refuses it, the operator is told,
// and the half keeps its motive and its classification.
TEST_F(PhAnomaliaTest, ShippedHalfKeepsTheAnomalyTheOperatorRemoves)
{
    tdb.exec("update vorta_pec.parametros set utiliza_desclassificacao_banda = 1");
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        const qlonglong carcaca = carcacas(d).first();
        focaMeia(d, carcaca, 1);
        escolheMotivos({"HEM"});
        d.btnAdicionaAnomaliaClick();
        ASSERT_EQ(anomalias(carcaca), QStringLiteral("A:HEM:CAM"));
        // Read after the motive was added, since a refused removal must keep the classification
        // that the motive led to, not the earlier one.
        const QString classificacao = status(carcaca);
        // The half is shipped only after its motive is recorded, because the server would refuse
        // the add on a shipped half.
        expede(carcaca, 1);
        focaMeia(d, carcaca, 1);
        ASSERT_EQ(d.Q_HistoricoAnomalia->recordCount(), 1);
        // Drops the messages of the add, so that the count of one below covers the removal alone.
        scripted.clear();
        d.btnExcluiAnomalia->click();
        const QStringList textos = scripted.texts();
        EXPECT_TRUE(textos.filter("Carcaça já foi Expedida").size() == 1) << textos.join('\n').toStdString();
        EXPECT_EQ(anomalias(carcaca), QStringLiteral("A:HEM:CAM"));
        EXPECT_EQ(status(carcaca), classificacao);
        EXPECT_EQ(d.Q_HistoricoAnomalia->recordCount(), 1) << "the list still shows it";
        EXPECT_FALSE(d.ProgressBar1->isVisible());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhAnomaliaTest, HistoryListsEveryChangeOfTheFocusedHalf)
{
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
        const qlonglong carcaca = item.fieldByName("ID_REGISTRO_ABATE").asInteger();
        const int banda = item.fieldByName("BANDA").asInteger();
        // Three changes in a row: a first value, a correction and an emptied field. They should
        // appear as ">5.62", "5.62>6.05" and "6.05>", the empty side being the null.
        for (const QVariant& ph : {QVariant(5.62), QVariant(6.05), QVariant()}) {
            // Located anew on each turn, so the edit reaches the same half whatever row the
            // previous post left current.
            ASSERT_TRUE(item.locate("ID_REGISTRO_ABATE;BANDA", QVariantList{carcaca, banda}));
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.fieldByName("VALOR_PH").setValue(ph);
            item.post();
        }
        ASSERT_TRUE(item.locate("ID_REGISTRO_ABATE;BANDA", QVariantList{carcaca, banda}));

        QStringList linhas;
        scripted.onModal("TF_DigitacaoPHHistorico", [&](QDialog* dlg) {
            auto* h = static_cast<TF_DigitacaoPHHistorico*>(dlg);
            db::Query& q = *h->Q_Historico;
            // The history also holds changes of other fields, so only the VALOR_PH lines are
            // collected; that is also why the row count below is checked as at least three.
            for (q.first(); !q.eof(); q.next())
                if (q.fieldByName("CAMPO").asString() == "VALOR_PH")
                    linhas << q.fieldByName("VALOR_ANTERIOR").asString() + ">" + q.fieldByName("VALOR_NOVO").asString()
                                  + "@" + q.fieldByName("USUARIO").asString() + "@" + q.fieldByName("ESTACAO").asString();
            EXPECT_TRUE(h->grdHistorico->model()->rowCount() >= 3);
            ui::saveScreenshot(dlg, QStringLiteral("ph_historico"));
            return int(QDialog::Rejected);
        });
        // The key opens the dialog modally, so the script has run and `linhas` is filled by the
        // time this call returns.
        QTest::keyClick(&d, Qt::Key_F9);
        ASSERT_EQ(linhas.size(), 3) << linhas.join('\n').toStdString();
        EXPECT_TRUE(linhas[0].startsWith(">5.62@" + role + "@" + estacao)) << linhas[0].toStdString();
        EXPECT_TRUE(linhas[1].startsWith("5.62>6.05@")) << linhas[1].toStdString();
        EXPECT_TRUE(linhas[2].startsWith("6.05>@")) << linhas[2].toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
