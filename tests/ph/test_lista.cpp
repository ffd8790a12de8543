// The pH session list: sessions of a line and date, header checks, marks
// for printing.
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"

#include <QTableView>

namespace {

// Drives the session list through its own controls and its main query, then compares messages, the
// state of the row and the database. Tests open the list for a date, prepare special cases in SQL
// and change a header field through edit, set and post, where the list's checks run. A refusal may
// leave the row in edit, and then it has to be cancelled before the next change. sessao() follows
// the current row, so moving in the list changes which session the SQL helpers act on.
class PhListaTest : public PhScreenTest {
protected:
    // Today's first session with its halves generated.
    void abreSessaoDeHoje()
    {
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
        // The halves are generated by the database procedure for the current session. Tests that
        // count on existing items need this call first.
        tdb.exec(QStringLiteral("call vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(%1)")
                     .arg(sessao()));
    }
    QString sessao() const { return lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString(); }

    // A half of the session quartered into an entry lot with these flags.
    void quarteiaMeia(int expedido, int cancelado)
    {
        tdb.exec(QStringLiteral(
                     "with le as (insert into vorta_pcp.lote_entrada (codigo_empresa, expedido, cancelado)"
                     "            values (1, %1, %2) returning id_lote_entrada),"
                     " i as (select id_registro_abate, banda from vorta_pec.historico_abertura_camara_item"
                     "        where id_historico_abertura_camara = %3 order by 1, 2 limit 1)"
                     " insert into vorta_pcp.quarteio (id_registro_abate, banda, id_lote_entrada, origem)"
                     " select i.id_registro_abate, i.banda, le.id_lote_entrada, 'H' from i, le")
                     .arg(expedido).arg(cancelado).arg(sessao()));
    }

    // Changes one header field through the list's post.
    void postaCabecalho(const char* campo, const QVariant& valor)
    {
        // A refused post is raised as an exception or abort, and runGuarded absorbs it so the
        // caller can look at the message and at the state of the row.
        ui::runGuarded([&] {
            lista->MainTable->edit();
            lista->MainTable->fieldByName(campo).setValue(valor);
            lista->MainTable->post();
        });
    }
};

TEST_F(PhListaTest, RefreshGeneratesTheSessionsOfTheLineAndDate)
{
    abreLista();
    const QString esperado = scalar(
        "select count(distinct e.id_camara) from vorta_pec.registro_abate r"
        " join vorta_pec.lote_abate la on la.id_lote_abate = r.id_lote_abate"
        " join vorta_pec.ordem_compra_gado o on o.id_ordem_compra_gado = la.id_ordem_compra_gado"
        " join vorta_mat.endereco_almoxarifado e on e.id_endereco_almoxarifado = r.id_endereco_almoxarifado"
        " where o.id_linha_producao = 1 and r.data_abate = current_date");
    // Guards against an empty comparison: with no carcasses today, 0 sessions would equal 0
    // chambers and prove nothing.
    ASSERT_GT(esperado.toInt(), 0);
    EXPECT_EQ(lista->MainTable->recordCount(), esperado.toInt());
    EXPECT_EQ(lista->cxDateEdit1->date(), QDate::currentDate());
    EXPECT_EQ(lista->empresaLinha.toInt(), 1);
    EXPECT_TRUE(lista->columnVisible("LIBERADA"));   // the demo company releases chambers
    EXPECT_EQ(lista->MainTable->fieldByName("DESCRICAO_LINHA").asString(), "Abate Bovinos");
    EXPECT_EQ(lista->MainTable->fieldByName("IMPRIMIR").asInteger(), 0);
    // Yesterday's sessions come from the server too, and a second refresh adds none.
    lista->cxDateEdit1->setDate(QDate::currentDate().addDays(-1));
    // Changing the date is enough to reload the list; the search button has not been pressed at
    // this point.
    EXPECT_GT(lista->MainTable->recordCount(), 0);
    EXPECT_EQ(lista->MainTable->fieldByName("ID_ENTIDADE_FUNCIONARIO").asInteger(), 103);
    EXPECT_EQ(lista->MainTable->fieldByName("NOME_ENTIDADE").asString(), "Ana Lima (Inspetora de Qualidade)");
    const QString antes = scalar("select count(*) from vorta_pec.historico_abertura_camara");
    lista->B_LocalizaClick();
    // The refresh creates sessions that do not exist yet, so running it twice for the same date
    // must leave the row count alone.
    EXPECT_EQ(scalar("select count(*) from vorta_pec.historico_abertura_camara"), antes);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(ui::saveScreenshot(lista.get(), "ph_lista").isEmpty());
}

TEST_F(PhListaTest, ReleaseColumnFollowsTheLinesCompany)
{
    tdb.exec("update vorta_pec.parametros set utiliza_liberacao_camara = 0");
    // The parameter is changed before the list opens. The second check shows that just the release
    // column goes and the print mark stays.
    abreLista();
    EXPECT_FALSE(lista->columnVisible("LIBERADA"));
    EXPECT_TRUE(lista->columnVisible("IMPRIMIR"));
}

TEST_F(PhListaTest, MaturationChangeIsRefusedOnceAHalfWasShippedOrDeboned)
{
    // The flags of the lot decide the message: a shipped lot (1, 0) gives the shipping text, and
    // one that is cancelled and not shipped (0, 1) gives the deboning text.
    const struct { int expedido, cancelado; const char* mensagem; } casos[] = {
        {1, 0, "Não é possível alterar o indicativo de Maturação da Câmara, pois já existem carcaças expedidas!"},
        {0, 1, "Não é possível alterar o indicativo de Maturação da Câmara, pois já existem carcaças desossadas!"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        // Removes the half quartered by the previous case. Otherwise its shipped lot would still
        // count and could answer for the second case.
        tdb.exec("delete from vorta_pcp.quarteio");
        abreSessaoDeHoje();
        quarteiaMeia(c.expedido, c.cancelado);
        scripted.clear();
        postaCabecalho("MATURACAO", 1);
        ASSERT_EQ(textos(), QStringList{QString::fromUtf8(c.mensagem)});
        EXPECT_TRUE(lista->MainTable->editing());   // the post was aborted, the row stays in edit
        // The refused change must not have reached the database, even though the row on screen
        // still holds it.
        EXPECT_EQ(scalar("select max(maturacao) from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = "
                         + sessao()), "0");
        // Drops the pending edit, so the next pass does not reopen the list with a change waiting
        // to be posted.
        lista->MainTable->cancel();
    }
}

TEST_F(PhListaTest, MaturationWithHalvesLackingPhIsRefusedAndAcceptedOnceAllHavePh)
{
    abreSessaoDeHoje();
    const QString mensagem = QString::fromUtf8("Não é possível realizar o fechamento da câmara, pois existem carcaças sem "
                                               "digitação de PH,\ne a câmara está marcada como maturação.");
    // The halves were just generated and have no pH, so the first attempt must fail.
    postaCabecalho("MATURACAO", 1);
    ASSERT_EQ(textos(), QStringList{mensagem});
    lista->MainTable->cancel();

    // Fills in the pH in SQL without refreshing the list. The second attempt is accepted all the
    // same, so the check must look at the stored halves when the row is posted.
    tdb.exec("update vorta_pec.historico_abertura_camara_item set valor_ph = 5.70 where id_historico_abertura_camara = "
             + sessao());
    scripted.clear();
    postaCabecalho("MATURACAO", 1);
    EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
    EXPECT_EQ(scalar("select maturacao from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = "
                     + sessao()), "1");
}

TEST_F(PhListaTest, MarkingAMaturationSessionWithoutPhIsRefused)
{
    abreSessaoDeHoje();
    // Set in SQL because the list would refuse this change while halves lack pH. The refresh
    // afterwards brings the flag into the loaded row.
    tdb.exec("update vorta_pec.historico_abertura_camara set maturacao = 1 where id_historico_abertura_camara = " + sessao());
    lista->B_LocalizaClick();
    const int linha = lista->MainTable->recNo();
    auto* modelo = lista->DS_MainTable;
    const QModelIndex marca = modelo->index(linha, 5);
    // The index above uses a fixed column number. This check fails clearly if the column order
    // changes, instead of letting the test tick some other column.
    ASSERT_EQ(modelo->columns()[5].field, "IMPRIMIR");
    // Setting the check state on the model is what a click on the box does, so the refusal is
    // tested along the path the user takes.
    modelo->setData(marca, Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(textos().size(), 1);
    EXPECT_TRUE(textos()[0].startsWith(QString::fromUtf8("Não é possível realizar o fechamento da câmara")));
}

TEST_F(PhListaTest, ReleaseUndoIsRefusedWhileTodaysCarcassesAreAddressedToTheChamber)
{
    // Yesterday's sessions: chambers that hold today's carcasses and one that holds none.
    abreLista(1, QDate::currentDate().addDays(-1));
    // Marks yesterday's sessions as released directly in the database. The list has to be
    // refreshed after it, or the row would not show a release to undo.
    tdb.exec("update vorta_pec.historico_abertura_camara set liberada = 1, data_liberacao = localtimestamp(0),"
             " usuario_liberacao = 'QUALIDADE' where data_abate = current_date - 1");
    lista->B_LocalizaClick();
    // Hangs one of today's carcasses in the chamber of the current row, the same row the next call
    // edits.
    penduraCarcacaDeHojeNaCamara(lista->MainTable->fieldByName("ID_CAMARA").value());
    postaCabecalho("LIBERADA", 0);
    EXPECT_EQ(textos(),
              texto("Atenção não foi possivel desfazer a liberação da Câmara, pois já existe "
                                            "carcaças endereçadas com data posterior!"));
    EXPECT_FALSE(lista->MainTable->editing());   // the edit was cancelled
    // Cancelling the edit brings the field back to 1, so the screen agrees with the database
    // again.
    EXPECT_EQ(lista->MainTable->fieldByName("LIBERADA").asInteger(), 1);

    // With nothing addressed from today on, the undo clears who released and when.
    tdb.exec("update vorta_pec.registro_abate set id_endereco_almoxarifado = null, id_endereco_almoxarifado_b = null"
             " where data_abate >= current_date");
    scripted.clear();
    postaCabecalho("LIBERADA", 0);
    EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
    const QString id = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
    // Each nullable part goes through coalesce, because in SQL joining a null makes the whole text
    // null. "0/-/-" means not released, no user, no time.
    EXPECT_EQ(scalar("select liberada || '/' || coalesce(usuario_liberacao, '-') || '/' || coalesce(data_liberacao::text, '-')"
                     " from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = " + id),
              "0/-/-");

    // Releasing again records the database user and the server time.
    postaCabecalho("LIBERADA", 1);
    EXPECT_EQ(scalar("select usuario_liberacao from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = "
                     + id), role);
    // The time is compared with the server's own clock inside the query, so a difference between
    // the clocks of client and server does not matter. Up to 60 seconds is allowed.
    EXPECT_EQ(scalar("select (abs(extract(epoch from data_liberacao - localtimestamp)) < 60)::text"
                     " from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = " + id),
              "true");
}

TEST_F(PhListaTest, BulkMarksSelectClearAndInvert)
{
    abreLista(1, QDate::currentDate().addDays(-1));   // sessions with pH recorded
    db::Query& t = *lista->MainTable;
    // With a single session an inversion could not be told from a plain select or clear, so at
    // least two are needed.
    ASSERT_GE(t.recordCount(), 2);
    auto marcas = [&] {
        QList<int> m;
        // Reads by row number, which leaves the current record where it is while the marks are
        // collected.
        for (int r = 0; r < t.recordCount(); ++r) m << t.value(r, t.fieldIndex("IMPRIMIR")).toInt();
        return m;
    };
    lista->b_SelecionarTodos->click();
    EXPECT_EQ(marcas(), QList<int>(t.recordCount(), 1));
    // Clears the first mark to get a mixed state. With three sessions the marks go from 1, 1, 1 to
    // 0, 1, 1, and inverting must give 1, 0, 0.
    t.first();
    t.edit();
    t.fieldByName("IMPRIMIR").setValue(0);
    t.post();
    lista->b_InverterSelecao->click();
    QList<int> invertido(t.recordCount(), 0);
    invertido[0] = 1;
    EXPECT_EQ(marcas(), invertido);
    lista->b_DesmarcarTodos->click();
    EXPECT_EQ(marcas(), QList<int>(t.recordCount(), 0));
    EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
}

TEST_F(PhListaTest, PrintCommandsNeedAMarkedSessionAndListTheMarkedOnes)
{
    abreLista(1, QDate::currentDate().addDays(-1));
    // Both commands must refuse with the same error while nothing is marked. The messages are
    // cleared in each pass so the second button is judged on its own.
    for (QToolButton* b : {lista->B_Filtro, lista->B_Print}) {
        scripted.clear();
        b->click();
        ASSERT_EQ(scripted.records().size(), 1);
        EXPECT_EQ(scripted.records()[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(scripted.records()[0].text,
                  QString::fromUtf8("É necessário selecionar o(s) histórico(s) que deseja Imprimir."));
    }
    db::Query& t = *lista->MainTable;
    // Marks the last session instead of the first, so a print that simply took the first row would
    // be caught by the key compared below.
    t.last();
    t.edit();
    t.fieldByName("IMPRIMIR").setValue(1);
    t.post();
    scripted.clear();
    lista->ImprimirPlanilha(1);
    // Checks just that the message about marking is gone. Other messages from printing are
    // tolerated here.
    EXPECT_FALSE(textos().contains(QString::fromUtf8("É necessário selecionar o(s) histórico(s) que deseja Imprimir.")));
    EXPECT_EQ(lista->preenchido, 1);
    // The marked session waits in the session's IN list, key 0.
    PGresult* r = PQexec(host, "select string_agg(numero::text, ',') from vorta.clausula_in where chave = 0");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    // The text belongs to the result and is gone after PQclear, so it is copied into a QString
    // before that call.
    EXPECT_EQ(QString::fromUtf8(PQgetvalue(r, 0, 0)), t.fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString());
    PQclear(r);
}

} // namespace
