// The data work a label job can switch on, run by a plant login on the demo
// plant: the production checks, the box's stock lot, its slaughter-lot
// counts, its shelf, and the undoing of all of it when the label fails.
#include "labels_fixture.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include <functional>

namespace {
// The statement hands the box number straight back, so each printed line is a key for finding that
// box's lot. It is pasted between single quotes in SetUp and must not contain any itself.
const char* kLayoutCaixa = "select :NUMERO_CAIXA as caixa";
}

// Tests take the valid label from caixa(), change the fields under study, run it with executa and
// then compare the printed file with the lot tables. Order 2 with item 21 is the working order;
// order 3 with item 31 serves the case of an order that was not started.
class EtiquetaDadosTest : public LabelTest {
protected:
    void SetUp() override
    {
        LabelTest::SetUp();
        // A deboning order with one item: 100 kg planned, 10 % tolerance, and the raw
        // material that entered it (10 pieces, 200 kg).
        tdb.exec("insert into vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao,"
                 " descricao) values (2, 1, 4, 'D', localtimestamp(0), 'Desossa'),"
                 " (3, 1, 4, 'D', localtimestamp(0), 'Desossa sem início')");
        // Order 2 gets a history row with a start time and order 3 gets none. That difference is
        // what the yield check for an order not started relies on.
        tdb.exec("insert into vorta_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio)"
                 " values (2, 'A', localtimestamp(0))");
        // For item 21 the plan and tolerance give 100 + 10 % = 110 kg, the limit that the generic
        // order test crosses with its fourth box.
        tdb.exec("insert into vorta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,"
                 " quantidade_programada, tolerancia) values (21, 2, 1, 100, 10), (31, 3, 1, 100, 0)");
        // Later tests step over both amounts: 11 pieces for the traced raw material check and 250
        // kg for the return to stock.
        tdb.exec("insert into vorta_pcp.item_tabela_pcp_materia_prima (id_item_tabela_pcp, sequencial_produto, quantidade_pecas, peso)"
                 " values (21, 2, 10, 200)");
        // Language 1 is registered for product 1 and language 2 is not, so the language case needs
        // to change nothing but idIdioma.
        tdb.exec("insert into vorta_ven.produto_idioma (sequencial_produto, id_idioma) values (1, 1)");
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta)"
                                " values (501, 'caixa', '%1', 1, '<<caixa>>')").arg(QLatin1String(kLayoutCaixa)));
        // The lot parameter is looked up for today because caixa() also dates its production
        // today; a fixed id would tie the tests to the order in which the demo data is generated.
        parametroLote = scalar("select id_parametro_lote from vorta_pcp.parametro_lote"
                               " where codigo_empresa = 1 and data_producao = date_trunc('day', localtimestamp)").toDouble();
    }

    // A valid box label of the deboning order, printed to a file.
    TEtiqueta caixa(int quantidade = 1)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        // This switches on the checks made before a lot is created. The test of a lot that cannot
        // be created turns it off so that a bad product gets past them.
        e.validaTesteira = true;
        e.geraLoteEntrada = true;
        e.idLayoutImpressao = 501;
        e.portaImpressora = destino;
        e.qtdEtiquetas = quantidade;
        e.idTabelaPcp = 2;
        e.idItemTabelaPcp = 21;
        e.numeroLote = 26001;
        e.idParametroLote = parametroLote;
        e.sequencialProduto = 1;
        e.codigoProduto = "1001";
        e.unidadeMedidaProduto = "KG";
        // Four pieces lie between the limits of two failing cases, a minimum of 5 and a maximum of
        // 3, and equal the 3 + 1 pieces of the slaughter-lot test.
        e.qtdPC = 4;
        // The weights agree with each other: 25.5 net + 1.2 tare = 26.7 gross, and the tare is 1.0
        // for the box + 0.2 for the packaging. Change them together.
        e.pesoLiquido = 25.5;
        e.pesoBruto = 26.7;
        e.tara = 1.2;
        e.taraCaixa = 1.0;
        e.taraEmbalagem = 0.2;
        // The time of day is there on purpose: the first test expects the lot to hold 00:00, which
        // shows that the hour is dropped when the lot is stored.
        e.dataProducao = QDateTime(QDate::currentDate(), QTime(10, 30));
        e.dataImpressa = e.dataProducao;
        e.dataValidade = e.dataProducao.addDays(7);
        e.idLinhaProducao = 4;
        e.codigoEmpresa = 1;
        e.origemProcessoLinha = "D";
        e.tipoMovimento = 1;
        e.especieMovimento = "PRD";
        e.nomeTerminal = "ESTACAO-ETIQUETA";
        e.idIdioma = 1;
        return e;
    }

    void executa(const TEtiqueta& e)
    {
        // The job can outlast this call, so the wait below is needed before anything is read. A
        // failed wait leaves executa but not the calling test.
        TGeraEtiquetaTesteira::CriarEtq(e, false);
        ASSERT_TRUE(aguardaEtiquetas());
    }

    // Each label written to a file ends in CR LF, so splitting there gives one entry per label in
    // print order. Skipping empty parts drops the piece after the last line end, and a missing
    // file gives an empty list.
    QStringList impressas() const { return QString::fromUtf8(conteudo(destino)).split("\r\n", Qt::SkipEmptyParts); }
    // This counts the whole table without a filter, so the expected numbers rest on the demo data
    // bringing no lots of its own.
    int lotes() const { return scalar("select count(*) from vorta_pcp.lote_entrada").toInt(); }

    // The initializer calls arquivo(), which needs the temporary folder of the base class; bases
    // are built before members, so the folder is already there.
    const QString destino = arquivo("caixas.prn");
    double parametroLote = 0;
};

TEST_F(EtiquetaDadosTest, ValidLabelCreatesTheLotOfItsBoxWithItsEntryMovement)
{
    executa(caixa());
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
    ASSERT_EQ(impressas().size(), 1);
    const QString numero = impressas()[0];
    // The columns are joined into one string so that a single comparison covers them. concat_ws
    // skips nulls, so a column left empty would shorten the result and fail the test. The 7 is the
    // number of days from production to expiry, and the last word shows that the plant login, not
    // the database owner, created the lot.
    EXPECT_EQ(scalar(QStringLiteral(
                  "select concat_ws(' ', codigo_empresa, peso, quantidade, tara_total, id_tabela_pcp, id_item_tabela_pcp, producao,"
                  " to_char(data_producao, 'HH24:MI'), data_validade::date - data_producao::date, id_linha_producao,"
                  " especie_movimento, nome_terminal, usuario_criacao)"
                  " from vorta_pcp.lote_entrada where numero_caixa = '%1'").arg(numero)),
              QStringLiteral("1 25.500 4 1.200 2 21 1 00:00 7 4 PRD ESTACAO-ETIQUETA %1").arg(role));
    // The lot must come with one movement of type E that carries the box's own 4 pieces and 25.500
    // kg; a second movement would show up as a different result or be missed by none of the later
    // tests that list the types.
    EXPECT_EQ(scalar(QStringLiteral("select concat_ws(' ', c.tipo, c.quantidade, c.peso) from vorta_pcp.conta_corrente_lote c"
                                    " join vorta_pcp.lote_entrada l using (id_lote_entrada) where l.numero_caixa = '%1'").arg(numero)),
              "E 4 25.500");
}

TEST_F(EtiquetaDadosTest, EachFailingCheckShowsItsMessageAndLeavesNoLotAndNoLabel)
{
    struct Caso {
        const char* nome;
        std::function<void(TEtiqueta&)> muda;
        const char* sql;      // run before the job as the owner; undone after it
        const char* mensagem; // start of the only message
    };
    // Each case breaks one rule of an otherwise valid box. Where a check is optional, the case
    // sets its flag together with the offending value: validaPesoMinimoMaximo with the range 30 to
    // 40, for example, rejects the 25.5 kg box. States that live in the database, such as a paused
    // item, are set through sql instead of muda.
    const std::vector<Caso> casos{
        {"no order", [](TEtiqueta& e) { e.idTabelaPcp = QVariant(); }, nullptr, "Ordem de Produção não informada!"},
        {"no lot number", [](TEtiqueta& e) { e.numeroLote = 0; }, nullptr, "Informe o Lote!"},
        {"no product", [](TEtiqueta& e) { e.sequencialProduto = 0; }, nullptr, "Informe o Produto!"},
        {"no pieces", [](TEtiqueta& e) { e.qtdPC = 0; }, nullptr, "Informe a Quantidade de Peças!"},
        {"negative tare", [](TEtiqueta& e) { e.validaTara = true; e.tara = -0.1; }, nullptr, "Tara inválida, não pode ser negativa!"},
        {"zero weight", [](TEtiqueta& e) { e.validaPeso = true; e.pesoLiquido = 0; }, nullptr, "Peso inválido!"},
        {"pieces below minimum", [](TEtiqueta& e) { e.validaQtdMinima = true; e.qtdPcMinima = 5; }, nullptr,
         "Quantidade de peças abaixo do mínimo! Peças: 4, mínimo: 5."},
        {"pieces above maximum", [](TEtiqueta& e) { e.validaQtdMaxima = true; e.qtdPcMaxima = 3; }, nullptr,
         "Quantidade de peças acima do máximo! Peças: 4, máximo: 3."},
        {"item paused", [](TEtiqueta&) {}, "update vorta_pcp.item_tabela_pcp set situacao = 'P' where id_item_tabela_pcp = 21",
         "Item em Pausa!"},
        {"item concluded", [](TEtiqueta&) {}, "update vorta_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 21",
         "Item já concluído!"},
        {"manual production", [](TEtiqueta&) {},
         "insert into vorta_pcp.producao_manual (id_item_tabela_pcp, sequencial_produto, quantidade) values (21, 1, 3)",
         "Operação não permitida! Já existe lançamento de produção manual para este produto 1001"},
        {"language", [](TEtiqueta& e) { e.validaIdiomaProduto = true; e.idIdioma = 2; }, nullptr,
         "Idioma não cadastrado para o produto selecionado!"},
        {"weight range", [](TEtiqueta& e) { e.validaPesoMinimoMaximo = true; e.pesoMinimo = 30; e.pesoMaximo = 40; }, nullptr,
         "Peso inválido! Peso líquido de 25,500 kg fora da faixa de 30,000 a 40,000 kg."},
        {"production date beyond the accepted days",
         [](TEtiqueta& e) { e.validarDataValidade = true; e.dataProducao = e.dataProducao.addDays(2); }, nullptr, "Data de Produção("},
        {"expiry before production",
         [](TEtiqueta& e) { e.validarDataValidade = true; e.dataValidade = e.dataProducao.addDays(-1); }, nullptr, "Data de Validade("},
        {"yield without parameters", [](TEtiqueta& e) { e.utilizaRendimento = true; }, nullptr, "Rendimento ativado!!!"},
        {"yield on an order not started",
         [](TEtiqueta& e) { e.utilizaRendimento = true; e.idTabelaPcp = 3; e.idItemTabelaPcp = 31; }, nullptr,
         "Ordem de Produção não Iniciada pelo Controle de Produção!"},
        {"traced raw material short of pieces",
         [](TEtiqueta& e) { e.validaPcPrdRastreabilidade = true; e.qtdPC = 11; }, nullptr, "Rastreabilidade Ativada para esta OP!"},
        {"tendal line without factory code",
         [](TEtiqueta& e) { e.origemProcessoLinha = "T"; e.imprimeCodigoFabricaCodBar = true; e.numeroCaixa = "ISENTO"; }, nullptr,
         "É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 4"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.sql) tdb.exec(c.sql);
        // Messages and the output file are cleared for each case, so the single message and the
        // absent file below can come from this case alone.
        scripted.clear();
        QFile::remove(destino);
        // A new label is built each time, so what one case changes does not reach the next.
        TEtiqueta e = caixa();
        c.muda(e);
        executa(e);
        // One message is right because one label is asked for; a failed check is reported once per
        // label.
        ASSERT_EQ(mensagens().size(), 1) << mensagens().join('|').toStdString();
        // Just the start is compared, since some messages go on with values such as dates that
        // differ from run to run.
        EXPECT_TRUE(mensagens()[0].startsWith(QString::fromUtf8(c.mensagem))) << mensagens()[0].toStdString();
        EXPECT_EQ(lotes(), 0);
        EXPECT_FALSE(QFile::exists(destino));
        // The case's changes are undone here. Every item is set to A, whichever one the case
        // touched, so a new case that relies on another state must set it in its own sql.
        tdb.exec("update vorta_pcp.item_tabela_pcp set situacao = 'A'");
        tdb.exec("delete from vorta_pcp.producao_manual");
    }
}

TEST_F(EtiquetaDadosTest, ReworkAndOtherScreensSkipTheOrderChecks)
{
    // Without an order and with zero pieces, this label would fail two of the checks in the
    // previous test. With either of these operation codes it prints without a message.
    for (const char* operacao : {"RE", "RP"}) {
        SCOPED_TRACE(operacao);
        QFile::remove(destino);
        TEtiqueta e = caixa();
        e.operacaoProcessoTela = operacao;
        e.idTabelaPcp = QVariant();
        e.idItemTabelaPcp = QVariant();
        e.qtdPC = 0;
        executa(e);
        EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
        EXPECT_EQ(impressas().size(), 1);
    }
    // Skipping the checks does not skip the lot: each of the two operations still leaves one.
    EXPECT_EQ(lotes(), 2);
}

TEST_F(EtiquetaDadosTest, FailedCheckRepeatsForEachLabelButARawMaterialReturnStops)
{
    TEtiqueta e = caixa(3);
    // The lot number is checked again for each label, so three labels asked for give three
    // messages and the job does not stop at the first.
    e.numeroLote = 0;
    executa(e);
    EXPECT_EQ(mensagens().size(), 3);

    scripted.clear();
    TEtiqueta retorno = caixa(3);
    retorno.etiquetaRetornoMateriaPrima = true;
    retorno.pesoLiquido = 250;   // the order holds 200 kg of raw material
    // The total belongs to the whole job: 3 labels of 250 kg make 750 kg. Already the first label
    // exceeds the 200 kg available, and the single message shows that the other two were not
    // tried.
    retorno.pesoRetornoMateriaPrima = 750;
    executa(retorno);
    ASSERT_EQ(mensagens().size(), 1) << mensagens().join('|').toStdString();
    EXPECT_TRUE(mensagens()[0].startsWith("Atenção! Não há saldo para realizar o Retorno de Estoque.")) << mensagens()[0].toStdString();
    EXPECT_EQ(lotes(), 0);
}

TEST_F(EtiquetaDadosTest, GenericOrderConcludesItsItemOnceALabelPassesPlanAndTolerance)
{
    // 100 kg planned + 10 %: the fourth 30 kg box reaches 120 kg and concludes the item.
    TEtiqueta e = caixa(4);
    e.OrdemProducaoGenerica = true;
    // The running total is 30, 60, 90 and then 120 kg, so the item stays open through the third
    // box.
    e.pesoLiquido = 30;
    executa(e);
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
    // The box that takes the total past the limit is still printed and keeps its lot; conclusion
    // affects what comes after it.
    EXPECT_EQ(impressas().size(), 4);
    EXPECT_EQ(scalar("select situacao from vorta_pcp.item_tabela_pcp where id_item_tabela_pcp = 21"), "C");

    executa(e);
    ASSERT_FALSE(mensagens().isEmpty());
    // Messages were not cleared between the runs, but none existed after the first, so the first
    // entry here belongs to the second run.
    EXPECT_EQ(mensagens()[0], "Item já concluído!");
    EXPECT_EQ(lotes(), 4);
}

TEST_F(EtiquetaDadosTest, FailedPrintUndoesTheLotAndReopensTheLotItReplaced)
{
    // This is the only lot so far, which is why the query for its id needs no condition.
    executa(caixa());
    const QString anterior = scalar("select id_lote_entrada from vorta_pcp.lote_entrada");

    // Reprocessing closes the replaced lot with an exit movement.
    TEtiqueta refeita = caixa();
    // Both fields are needed for a replacement: the flag marks the label as reprocessed and the id
    // names the lot that it takes the place of.
    refeita.reprocessamento = 1;
    refeita.idLoteAnteriorRep = anterior.toDouble();
    executa(refeita);
    EXPECT_EQ(scalar("select concat_ws(' ', reprocessamento, cancelado) from vorta_pcp.lote_entrada where id_lote_entrada = " + anterior),
              "1 1");
    // Movements are joined in the order of their ids, so ES means the original entry followed by
    // the exit that closed it.
    EXPECT_EQ(scalar("select string_agg(tipo, '' order by id_conta_corrente_lote) from vorta_pcp.conta_corrente_lote"
                     " where id_lote_entrada = " + anterior), "ES");
    const QString novo = scalar("select id_lote_entrada from vorta_pcp.lote_entrada where id_lote_anterior = " + anterior);

    // Undo it as a failed print would, then reprocess again to a printer that cannot be written.
    tdb.exec("delete from vorta_pcp.lote_entrada where id_lote_entrada = " + novo);
    // With the new lot deleted, the flags back at 0 and the S movement removed, the old lot is
    // again as the first job left it. Without this reset the failing job would start from a lot
    // already closed.
    tdb.exec("update vorta_pcp.lote_entrada set reprocessamento = 0, cancelado = 0 where id_lote_entrada = " + anterior);
    tdb.exec("delete from vorta_pcp.conta_corrente_lote where tipo = 'S'");
    // An old-kind layout goes through the temporary file; its sending fails.
    tdb.exec("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout)"
             " values (502, 'caixa antiga', 'select CAST(:NUMERO_CAIXA AS text) as caixa', 1, 0)");
    // A layout with novo_layout 0 has no template; its output is described by a record and the
    // fields below it. One record with one field, filled from the column caixa, is enough here.
    tdb.exec("insert into vorta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (5021, 502, 1, 1)");
    tdb.exec("insert into vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, tamanho, conteudo)"
             " values (5021, 1, 'V', 20, 'caixa')");
    scripted.clear();
    // The copy keeps the reference to the replaced lot, so this job repeats the earlier
    // replacement with another layout and destination.
    TEtiqueta falha = refeita;
    falha.idLayoutImpressao = 502;
    falha.portaImpressora = pasta.path() + "/nao/existe/impressora.prn";
    executa(falha);
    EXPECT_FALSE(mensagens().isEmpty());
    // The new lot is deleted, not just marked as cancelled. What remains of the attempt is the
    // reason kept in lote_entrada_nao_impresso.
    EXPECT_EQ(scalar("select count(*) from vorta_pcp.lote_entrada where id_lote_anterior = " + anterior), "0");
    EXPECT_EQ(scalar("select motivo from vorta_pcp.lote_entrada_nao_impresso"), "04-Falha na impressão");
    EXPECT_EQ(scalar("select concat_ws(' ', reprocessamento, cancelado) from vorta_pcp.lote_entrada where id_lote_entrada = " + anterior),
              "0 0");
    // The exit movement must be gone too; a second entry that balanced it would read ESE and fail.
    EXPECT_EQ(scalar("select string_agg(tipo, '' order by id_conta_corrente_lote) from vorta_pcp.conta_corrente_lote"
                     " where id_lote_entrada = " + anterior), "E");
}

TEST_F(EtiquetaDadosTest, OldLayoutWithoutRowsUndoesTheLotWithItsReason)
{
    // No box number equals the word nenhuma, so the statement runs without error and returns no
    // rows. The doubled quotes are needed because the statement is itself inside an SQL string.
    tdb.exec("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout)"
             " values (503, 'sem linhas', 'select 1 as n where CAST(:NUMERO_CAIXA AS text) = ''nenhuma''', 1, 0)");
    tdb.exec("insert into vorta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (5031, 503, 1, 1)");
    tdb.exec("insert into vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo)"
             " values (5031, 1, 'V', '0', 3, 'n')");
    TEtiqueta e = caixa();
    e.idLayoutImpressao = 503;
    executa(e);
    EXPECT_EQ(lotes(), 0);
    // A job without rows is recorded under 02, apart from a failed print under 04 and a shelf
    // problem under 01.
    EXPECT_TRUE(scalar("select motivo from vorta_pcp.lote_entrada_nao_impresso").startsWith("02-Etiqueta não impressa"));
}

TEST_F(EtiquetaDadosTest, SlaughterLotCountsGoToTheFirstLabelOfTheJob)
{
    // Copying an existing lot with the next sequence number ensures that at least two exist. The
    // test then takes the two lowest ids, whether or not the copy is one of them.
    tdb.exec("insert into vorta_pec.lote_abate (id_ordem_compra_gado, codigo_empresa, data_abate, sequencia, id_dia, quantidade)"
             " select id_ordem_compra_gado, codigo_empresa, data_abate, sequencia + 1, id_dia, quantidade"
             " from vorta_pec.lote_abate order by id_lote_abate limit 1");
    const QStringList abate = scalar("select string_agg(id_lote_abate::text, ',' order by id_lote_abate)"
                                     " from (select id_lote_abate from vorta_pec.lote_abate order by 1 limit 2) x").split(',');
    ASSERT_EQ(abate.size(), 2);
    TEtiqueta e = caixa(2);
    e.atualizaLoteAbate = 1;
    // The counts add up to the box's 4 pieces: 3 from the first slaughter lot and 1 from the
    // second.
    e.listaLoteAbate = {{abate[0].toDouble(), 3}, {abate[1].toDouble(), 1}};
    executa(e);
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
    ASSERT_EQ(impressas().size(), 2);
    // The file keeps print order, so its first line is the number of the first box in the job.
    const QString primeira = impressas()[0], segunda = impressas()[1];
    // The list holds counts for the whole job. Repeating it on the second box would count the same
    // pieces twice, so that box must have no rows.
    EXPECT_EQ(scalar(QStringLiteral("select string_agg(a.id_lote_abate || ':' || a.quantidade_peca, ' ' order by a.id_lote_abate)"
                                    " from vorta_pcp.lote_entrada_lote_abate a join vorta_pcp.lote_entrada l using (id_lote_entrada)"
                                    " where l.numero_caixa = '%1'").arg(primeira)),
              QStringLiteral("%1:3 %2:1").arg(abate[0], abate[1]));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from vorta_pcp.lote_entrada_lote_abate a join vorta_pcp.lote_entrada l"
                                    " using (id_lote_entrada) where l.numero_caixa = '%1'").arg(segunda)), "0");
}

TEST_F(EtiquetaDadosTest, BoxesTakeTheNextShelfPositionAndAFullShelfUndoesTheLabel)
{
    // Shelf 2 has five free positions but belongs to product 2. It is there to show that a full
    // shelf does not send the box to one meant for another product.
    tdb.exec("insert into vorta_pcp.prateleira (id_prateleira, codigo_empresa, corredor, numero, tipo, sequencial_produto, posicoes)"
             " values (1, 1, 1, 1, 'P', 1, 2), (2, 1, 1, 2, 'P', 2, 5)");
    TEtiqueta e = caixa(3);
    e.atualizaPrateleira = true;
    e.tipoPrateleira = "P";
    executa(e);
    // Two boxes fill the product's only shelf; the third is not labelled and its lot is undone.
    EXPECT_EQ(impressas().size(), 2);
    // Each entry reads shelf/position, so both boxes went to shelf 1, at positions 1 and 2.
    EXPECT_EQ(scalar("select string_agg(p.id_prateleira || '/' || p.posicao, ' ' order by p.posicao)"
                     " from vorta_pcp.prateleira_lote p"), "1/1 1/2");
    EXPECT_EQ(lotes(), 2);
    EXPECT_TRUE(scalar("select motivo from vorta_pcp.lote_entrada_nao_impresso").startsWith("01-"));
    // One message for three labels: the first two found a place and only the third reports a
    // problem.
    ASSERT_EQ(mensagens().size(), 1);
    EXPECT_TRUE(mensagens()[0].startsWith("Problemas ao armazenar a caixa na prateleira!")) << mensagens()[0].toStdString();
}

TEST_F(EtiquetaDadosTest, NewLotTakesTheInternalLabelsAndTheAutomaticProductionEntry)
{
    // Label 73 has a code outside the query's INT- pattern. It is free like the others and must
    // stay out of the new lot.
    tdb.exec("insert into vorta_pcp.etiqueta_interna (id_etiqueta_interna, codigo_empresa, codigo_barra)"
             " values (71, 1, 'INT-71'), (72, 1, 'INT-72'), (73, 1, 'OUTRA')");
    db::Query internas(&db::dataBase());
    // The condition on an empty id_lote_entrada makes the list shrink as labels are assigned:
    // after the job it matches nothing, which is how the reopened query comes to have 0 records.
    internas.setSql("select id_etiqueta_interna from vorta_pcp.etiqueta_interna where codigo_barra like 'INT-%' and id_lote_entrada is null");
    internas.open();
    ASSERT_EQ(internas.recordCount(), 2);
    TEtiqueta e = caixa();
    // The job receives a pointer to this local query, so the query must live until the job is
    // done; executa waits for that.
    e.Q_EtiquetaInterna = &internas;
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 9001;
    e.PreEtiquetaQtdePecas = 4;
    e.PreEtiquetasLeitura = "PRE-9001";
    executa(e);
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
    const QString lote = scalar("select id_lote_entrada from vorta_pcp.lote_entrada");
    EXPECT_EQ(scalar("select string_agg(id_etiqueta_interna::text, ',' order by 1) from vorta_pcp.etiqueta_interna"
                     " where id_lote_entrada = " + lote), "71,72");
    EXPECT_EQ(internas.recordCount(), 0) << "the caller's list is reopened";
    EXPECT_EQ(scalar("select concat_ws(' ', id_pre_etiqueta, quantidade_pecas, leitura) from vorta_pcp.producao_automatica"
                     " where id_lote_entrada = " + lote), "9001 4 PRE-9001");
}

TEST_F(EtiquetaDadosTest, LotThatCannotBeCreatedEndsTheJob)
{
    TEtiqueta e = caixa(3);
    // With the checks on, a bad product could be stopped before a lot is attempted. Turning them
    // off lets the failure happen while the lot is being created.
    e.validaTesteira = false;
    e.sequencialProduto = 999;   // no such product
    executa(e);
    // Three labels were asked for, yet there is one message: a lot that cannot be created ends the
    // job, unlike a failed check, which is repeated for each label.
    ASSERT_EQ(mensagens().size(), 1) << mensagens().join('|').toStdString();
    EXPECT_TRUE(mensagens()[0].startsWith("Problemas ao gerar Etiqueta Testeira! \r")) << mensagens()[0].toStdString();
    EXPECT_EQ(lotes(), 0);
    EXPECT_FALSE(QFile::exists(destino));
}
