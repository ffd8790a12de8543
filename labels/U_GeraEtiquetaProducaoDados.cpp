// Data work of a label that a caller can switch on: the production checks,
// the stock lot of the box, its slaughter-lot counts, its shelf, and undoing
// them when the label fails. Lots, stock and shelves are written only by the
// server's routines; the checks read with the user's own rights.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_SincronizaTela.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <utility>

namespace {

// Fixed to Brazilian Portuguese so that weights in messages look the same whatever language the
// station is set to.
const QLocale& brasil()
{
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}
// Three decimals with Brazilian separators: 1234.5 becomes "1.234,500".
QString kg(double v) { return brasil().toString(v, 'f', 3); }
QString dia(const QDateTime& d) { return d.date().toString(QStringLiteral("dd/MM/yyyy")); }
QString inteiro(double v) { return QString::number(v, 'f', 0); }

// The two known error types carry their text as a QString, which is taken directly; for others
// what() is read as UTF-8.
QString textoDoErro(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::DbError*>(&e)) return d->message();
    if (const auto* t = dynamic_cast<const ErroEtiqueta*>(&e)) return t->mensagem();
    return QString::fromUtf8(e.what());
}

// Text made only of spaces counts as empty, but a zero does not; nuloOuZero() is the test for keys
// where zero also means none.
bool vazio(const QVariant& v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }
bool nuloOuZero(const QVariant& v) { return vazio(v) || v.toDouble() == 0; }
// For plain double fields, which cannot be null themselves: zero stands for "not informed" and
// goes out as JSON null. numeroJson() differs in that it keeps a zero.
QJsonValue nuloSeZero(double v) { return v == 0 ? QJsonValue() : QJsonValue(v); }
QJsonValue numeroJson(const QVariant& v) { return vazio(v) ? QJsonValue() : QJsonValue(v.toDouble()); }
QJsonValue textoJson(const QVariant& v) { return vazio(v) ? QJsonValue() : QJsonValue(v.toString()); }
// An unset date (day zero) is stored as no date.
QJsonValue dataJson(const QDateTime& d, bool soDia)
{
    if (!d.isValid() || d == DiaZero()) return QJsonValue();
    return d.toString(soDia ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// Dates held as variants keep their time of day, unlike the day-only fields of the lot.
QJsonValue dataJson(const QVariant& v) { return vazio(v) ? QJsonValue() : dataJson(v.toDateTime(), false); }

// First column of the first row, null without rows; runs on the job's connection.
QVariant valor(const QString& alias, const QString& sql, const QVariantMap& parametros)
{
    // Stays invalid when the statement gives no row, which callers then read as 0 or as empty
    // text. The query lives entirely inside the screen step, so the connection is used on that
    // thread alone.
    QVariant v;
    ExecutaNaTela([&] {
        db::Query q(&db::byAlias(alias));
        q.setSql(sql);
        for (auto it = parametros.begin(); it != parametros.end(); ++it) q.setParam(it.key(), it.value());
        q.open();
        if (!q.isEmpty()) v = q.field(0).value();
    });
    return v;
}

// For statements run for their effect; whatever they return is dropped.
void executa(const QString& alias, const QString& sql, const QVariantMap& parametros)
{
    ExecutaNaTela([&] { db::byAlias(alias).exec(sql, parametros); });
}

enum class SaldoEm { Pecas, Quilos };

// Raw material that entered the order item, less what its lots already took.
double saldoMateriaPrima(const QString& alias, const QVariant& item, SaldoEm em)
{
    // Chooses the pair of columns to sum, pieces or kilos. Column names cannot be bound as
    // parameters, so they are placed in the text, while the item is bound. With 500 kg entered and
    // 480 kg in lots that are not cancelled, the result is 20. A null item matches no row and
    // gives 0.
    const bool pecas = em == SaldoEm::Pecas;
    const QString entrou = pecas ? QStringLiteral("mp.quantidade_pecas") : QStringLiteral("mp.peso");
    const QString saiu = pecas ? QStringLiteral("l.quantidade") : QStringLiteral("l.peso");
    return valor(alias, QStringLiteral(
        "SELECT (SELECT coalesce(sum(%1), 0) FROM vorta_pcp.item_tabela_pcp_materia_prima mp\n"
        "         WHERE mp.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP)\n"
        "     - (SELECT coalesce(sum(%2), 0) FROM vorta_pcp.lote_entrada l\n"
        "         WHERE l.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP AND l.cancelado = 0)").arg(entrou, saiu),
        {{"ID_ITEM_TABELA_PCP", item}}).toDouble();
}

// One history row is enough for the order to count as started; a null order matches none and so
// counts as not started.
const QString kOrdemIniciada = QStringLiteral(
    "SELECT count(*) FROM vorta_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = :ID_TABELA_PCP");

} // namespace

// Fails the label with its message; later checks see it already failed.
bool TGeraEtiquetaTesteira::verificacao(bool passou, const QString& texto, int tamanho)
{
    // Only the first failure is shown to the operator. If both the lot and the piece count are
    // missing, "Informe o Lote!" appears and the later check returns here without a message.
    if (!validouEtq) return false;
    if (!passou) {
        validouEtq = false;
        mensagem(texto, tamanho);
    }
    return passou;
}

// Goes through the checks in groups and leaves the verdict in validouEtq, which the caller sets to
// true beforehand. The process origin and the operation choose the group of order checks; the
// dates, yield, origin balance and return balance have conditions of their own and come after it.
// Groups that query the database first test validouEtq, so a label already refused costs no more
// statements there.
void TGeraEtiquetaTesteira::ValidarEtiqueta()
{
    const TEtiqueta& e = etiqueta;
    const QString& base = dataBaseNameThread;
    const bool retorno = e.etiquetaRetornoMateriaPrima;
    const QString operacao = e.operacaoProcessoTela.trimmed().toUpper();
    const QVariant item = numeroOuNulo(e.idItemTabelaPcp);
    const QVariant ordem = numeroOuNulo(e.idTabelaPcp);
    // A lambda, so the statement runs only in the groups that need it, at the moment they call it.
    const auto ordemIniciada = [&] { return valor(base, kOrdemIniciada, {{"ID_TABELA_PCP", ordem}}).toDouble() > 0; };

    if (e.validaPcPrdRastreabilidade) {
        try {
            const double disponivel = saldoMateriaPrima(base, item, SaldoEm::Pecas);
            // A return is measured for the whole job at one piece per label, other labels by their
            // own pieces: a return of 10 labels needs 10 pieces available, while a normal label of
            // 6 pieces needs 6.
            const int pedidas = retorno ? e.qtdEtiquetas : e.qtdPC;
            verificacao(disponivel >= pedidas,
                        QStringLiteral("Rastreabilidade Ativada para esta OP!\rPeças disponíveis da matéria-prima: %1\r"
                                       "Peças da etiqueta: %2").arg(inteiro(disponivel)).arg(pedidas), 18);
        } catch (const ModuloEncerrado&) {
            // Caught ahead of the general handler so that it is not taken for a failed check; it
            // travels up to run() and ends the job. The same pair of handlers recurs below for the
            // same reason.
            throw;
        } catch (const std::exception&) {
            // Without a known balance the label cannot be approved, so a failed query refuses it.
            validouEtq = false;
        }
    }

    if (e.origemProcessoLinha == QLatin1String("T")) {
        // Jobs of origin "T" get only this check from the group, and only when the factory code
        // goes into the bar code; the order, piece and weight checks of the next branch are not
        // applied to them.
        if (e.imprimeCodigoFabricaCodBar)
            verificacao(!e.codigoFabricaCodBar.trimmed().isEmpty(),
                        QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                                       "Linha código => %1").arg(inteiro(e.idLinhaProducao)), 20);
    } else if (operacao != QLatin1String("RE") && operacao != QLatin1String("RP")) {
        // The required fields are checked from the order down to the pieces, so the operator is
        // asked for the order first.
        verificacao(!nuloOuZero(ordem), QStringLiteral("Ordem de Produção não informada! Selecione a Ordem de Produção "
                                                       "antes de imprimir a etiqueta."), 24);
        verificacao(e.numeroLote > 0, QStringLiteral("Informe o Lote!"), 35);
        verificacao(e.sequencialProduto > 0, QStringLiteral("Informe o Produto!"), 35);
        verificacao(e.qtdPC > 0, QStringLiteral("Informe a Quantidade de Peças!"), 35);
        if (e.validaTara) verificacao(e.tara >= 0, QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        if (e.validaPeso) verificacao(e.pesoLiquido != 0, QStringLiteral("Peso inválido! O peso líquido está zerado."), 30);
        // Both piece limits are inclusive: with a minimum of 5 and a maximum of 10, labels of 5
        // and of 10 pieces pass. Each limit has its own switch, so a job can use just one.
        if (e.validaQtdMinima)
            verificacao(e.qtdPC >= e.qtdPcMinima, QStringLiteral("Quantidade de peças abaixo do mínimo! Peças: %1, mínimo: %2.")
                                                      .arg(e.qtdPC).arg(e.qtdPcMinima), 20);
        if (e.validaQtdMaxima)
            verificacao(e.qtdPC <= e.qtdPcMaxima, QStringLiteral("Quantidade de peças acima do máximo! Peças: %1, máximo: %2.")
                                                      .arg(e.qtdPC).arg(e.qtdPcMaxima), 20);
        // The item is optional; a null or zero key skips the checks on its state.
        if (validouEtq && !nuloOuZero(item)) {
            try {
                const QString situacao = valor(base, QStringLiteral(
                    "SELECT situacao FROM vorta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :ID_ITEM_TABELA_PCP"),
                    {{"ID_ITEM_TABELA_PCP", item}}).toString();
                verificacao(situacao != QLatin1String("P"), QStringLiteral("Item em Pausa!"), 35);
                verificacao(situacao != QLatin1String("C"), QStringLiteral("Item já concluído!"), 35);
                if (validouEtq) {
                    // An item whose production of this product was already entered by hand takes
                    // no labels for it, so one entry is enough to refuse.
                    const double manuais = valor(base, QStringLiteral(
                        "SELECT count(*) FROM vorta_pcp.producao_manual\n"
                        " WHERE id_item_tabela_pcp = :ID_ITEM_TABELA_PCP AND sequencial_produto = :SEQUENCIAL_PRODUTO"),
                        {{"ID_ITEM_TABELA_PCP", item}, {"SEQUENCIAL_PRODUTO", e.sequencialProduto}}).toDouble();
                    verificacao(manuais == 0, QStringLiteral("Operação não permitida! Já existe lançamento de produção manual "
                                                             "para este produto %1 neste item da Ordem de Produção!")
                                                  .arg(e.codigoProduto), 18);
                }
            } catch (const ModuloEncerrado&) {
                throw;
            } catch (const std::exception& x) {
                // Unlike the piece balance above, a database error here is shown to the operator
                // as the reason for the refusal.
                verificacao(false, textoDoErro(x), 12);
            }
        }
        if (validouEtq && e.OrdemProducaoGenerica && !nuloOuZero(item)) {
            // Concludes the order item once this label takes it past plan and tolerance.
            const bool unidades = e.unidadeMedidaProduto.trimmed().toUpper() == QLatin1String("U");
            // What the label adds to the item, in the product's own unit. A return is taken as a
            // whole, other labels singly: a return of 4 labels and 100 kg adds 4 for unit "U" and
            // 100 otherwise, while a normal label of 25 kg adds 1 or 25.
            const double acrescimo = unidades ? (retorno ? e.qtdEtiquetas : 1) : (retorno ? e.pesoRetornoMateriaPrima : e.pesoLiquido);
            try {
                // The CASE turns the routine's boolean into 1 or 0, which is read here as a
                // number.
                const bool excedeu = valor(base, QStringLiteral(
                    "SELECT CASE WHEN vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(:ID_ITEM_TABELA_PCP, :ACRESCIMO)\n"
                    "            THEN 1 ELSE 0 END"),
                    {{"ID_ITEM_TABELA_PCP", item}, {"ACRESCIMO", acrescimo}}).toDouble() > 0;
                // Going past the plan refuses only a return; a normal label goes on. An error in
                // this step leaves the verdict as it was.
                if (excedeu && retorno)
                    verificacao(false, QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35);
            } catch (const ModuloEncerrado&) {
                throw;
            } catch (const std::exception&) {
            }
        }
        if (validouEtq && e.validaIdiomaProduto) {
            // A null language matches no row, so with this check switched on a job without a
            // language is refused.
            const double idiomas = valor(base, QStringLiteral(
                "SELECT count(*) FROM vorta_ven.produto_idioma\n"
                " WHERE sequencial_produto = :SEQUENCIAL_PRODUTO AND id_idioma = :ID_IDIOMA"),
                {{"SEQUENCIAL_PRODUTO", e.sequencialProduto}, {"ID_IDIOMA", numeroOuNulo(e.idIdioma)}}).toDouble();
            verificacao(idiomas > 0, QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
        }
        // Both ends of the range are accepted: for 10 to 12 kg, a label of exactly 12 kg passes.
        if (e.validaPesoMinimoMaximo)
            verificacao(e.pesoLiquido >= e.pesoMinimo && e.pesoLiquido <= e.pesoMaximo,
                        QStringLiteral("Peso inválido! Peso líquido de %1 kg fora da faixa de %2 a %3 kg.")
                            .arg(kg(e.pesoLiquido), kg(e.pesoMinimo), kg(e.pesoMaximo)), 23);
    }

    if (validouEtq && e.validarDataValidade) {
        QDateTime servidor;
        ExecutaNaTela([&] { servidor = DataHoraServidor(); });
        // The production line decides the company when the job names one; otherwise the job's own
        // company is used.
        const QVariant empresa = e.idLinhaProducao != 0 ? numeroOuNulo(empresaDaLinha()) : numeroOuNulo(e.codigoEmpresa);
        const double dias = valor(base, QStringLiteral(
            "SELECT dias_futuros_estoque FROM vorta_mat.parametros WHERE codigo_empresa = :CODIGO_EMPRESA"),
            {{"CODIGO_EMPRESA", empresa}}).toDouble();
        // The setting is cut to whole days, and a company without a row gives 0, which makes the
        // server's current day the limit. With a setting of 3, production may be dated up to three
        // days ahead.
        const QDate limite = servidor.date().addDays(qint64(dias));
        verificacao(e.dataProducao.date() <= limite,
                    QStringLiteral("Data de Produção(%1) posterior à data permitida(%2)!").arg(dia(e.dataProducao), limite.toString("dd/MM/yyyy")), 20);
        // Only the days are compared, so a product may expire on the day it was produced.
        verificacao(e.dataValidade.date() >= e.dataProducao.date(),
                    QStringLiteral("Data de Validade(%1) anterior à Data de Produção(%2)!").arg(dia(e.dataValidade), dia(e.dataProducao)), 20);
    }

    // Here only "RE" is exempt; an "RP" job, which skips the order checks above, still has to pass
    // these when it uses yield on a "D" process.
    if (validouEtq && e.utilizaRendimento && e.origemProcessoLinha == QLatin1String("D") && operacao != QLatin1String("RE")) {
        verificacao(ordemIniciada(), QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
        if (validouEtq) {
            const double parametros = valor(base, QStringLiteral(
                "SELECT count(*) FROM vorta_pcp.parametro_rendimento WHERE sequencial_produto = :SEQUENCIAL_PRODUTO"),
                {{"SEQUENCIAL_PRODUTO", e.sequencialProduto}}).toDouble();
            // One yield parameter for the product is enough.
            verificacao(parametros > 0, QStringLiteral("Rendimento ativado!!! O produto %1 não tem parâmetros de rendimento "
                                                       "cadastrados.").arg(e.codigoProduto), 25);
        }
    }

    // The origin balance is kept in kilos, so only products sold in "KG" can be compared with it.
    // A balance of 40 kg accepts a label of 40 kg and refuses one of 41.
    if (validouEtq && !nuloOuZero(e.idRastreioOrigem) && e.unidadeMedidaProduto.trimmed().toUpper() == QLatin1String("KG")) {
        TRastreioOrigem rastreio;
        ExecutaNaTela([&] { BuscarRastreioOrigem(rastreio, e.idRastreioOrigem.toDouble()); });
        verificacao(rastreio.saldoProduzir >= e.pesoLiquido,
                    QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: %1 kg, produzida: %2 kg, "
                                   "saldo: %3 kg, etiqueta: %4 kg.")
                        .arg(kg(rastreio.pesoRecepcionado), kg(rastreio.pesoProduzido), kg(rastreio.saldoProduzir), kg(e.pesoLiquido)), 18);
    }

    // A return needs a started order and enough raw material left on its item, this time in kilos:
    // with 20 kg left, a label of 25 kg is refused. The test covers the current label alone,
    // because each label of the job comes through here again.
    if (validouEtq && retorno) {
        verificacao(ordemIniciada(), QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
        if (validouEtq) {
            const double saldo = saldoMateriaPrima(base, item, SaldoEm::Quilos);
            verificacao(saldo >= e.pesoLiquido,
                        QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário "
                                       "que exista ao menos %1 kg de saldo da matéria-prima na Ordem de Produção. Saldo atual: %2 kg.")
                            .arg(kg(e.pesoLiquido), kg(saldo)), 25);
        }
    }
}

// A lot that cannot be made or counted ends the job once its label is undone.
void TGeraEtiquetaTesteira::encerraPorFalhaNoLote(const std::exception& erro, const QString& codigo)
{
    const QString m = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + textoDoErro(erro);
    // The operator is told first, then the data is undone, and the throw comes last because
    // nothing after it would run. The code in front of the stored reason tells which step failed,
    // "05-" for the lot and "06-" for the slaughter-lot counts.
    mensagem(m, 12);
    CancelarEtiqueta(codigo + m);
    // Caught in produzEtiquetas() outside the label loop, so no further label is made and the
    // remaining steps of this one are skipped.
    throw FimDoTrabalho{};
}

void TGeraEtiquetaTesteira::GerarLoteEntrada()
{
    if (!validouEtq) return;
    TEtiqueta& e = etiqueta;
    try {
        // The id is drawn before the lot exists, because the internal labels, the slaughter-lot
        // counts and the undoing all refer to it.
        const double id = valor(dataBaseNameThread, QStringLiteral("SELECT nextval('vorta_pcp.sq_lote_entrada')"), {}).toDouble();
        // Stored before the lot is created, so that CancelarEtiqueta() has the id even when the
        // creation itself fails.
        e.idLoteEntradaGerado = id;
        // The helpers decide what reaches the server as null: zero for plain numbers that mean
        // "not informed", empty variants, and dates at day zero. Weights, tares and quantities go
        // as they are, since zero is a real value for them. The two origin ids become null for
        // zero as well as for empty, which numeroJson() alone would not do.
        const QJsonObject dados{
            {"numero_caixa", e.numeroCaixa},
            {"data_producao", dataJson(e.dataProducao, true)},
            {"sequencial_produto", nuloSeZero(e.sequencialProduto)},
            {"peso", e.pesoLiquido},
            {"tipo_movimento", nuloSeZero(e.tipoMovimento)},
            {"especie_movimento", textoJson(e.especieMovimento)},
            {"id_parametro_lote", nuloSeZero(e.idParametroLote)},
            {"data_validade", dataJson(e.dataValidade, true)},
            {"quantidade", e.qtdPC},
            {"tipo_embalagem", numeroJson(e.tipoEmbalagem)},
            {"tara_total", e.tara},
            {"reimpressao", e.reimpressao},
            {"producao", e.producao},
            {"reprocessamento", e.reprocessamento},
            {"tara_embalagem", e.taraEmbalagem},
            {"tara_caixa", e.taraCaixa},
            {"id_tabela_pcp", numeroJson(e.idTabelaPcp)},
            {"id_idioma", numeroJson(e.idIdioma)},
            {"id_item_tabela_pcp", numeroJson(e.idItemTabelaPcp)},
            {"data_impressa", dataJson(e.dataImpressa, true)},
            {"data_abate", dataJson(e.dataAbate)},
            {"id_lote_anterior", numeroJson(e.idLoteAnteriorRep)},
            {"data_congelamento", dataJson(e.dataCongelamento)},
            {"sexo", textoJson(e.sexo)},
            {"codigo_sif", textoJson(e.codigoSif)},
            {"id_local_producao", numeroJson(e.idLocalProducao)},
            {"id_linha_producao", nuloSeZero(e.idLinhaProducao)},
            {"id_ordem_venda", numeroJson(e.idOrdemVenda)},
            {"id_pallet", numeroJson(e.idPallet)},
            {"nome_terminal", e.nomeTerminal},
            {"peso_padrao_real", nuloSeZero(e.pesoPadraoReal)},
            {"id_processo", nuloSeZero(e.idProcesso)},
            {"agruparprocesso", textoJson(e.agruparProcesso)},
            {"utiliza_processo_producao", e.utilizaProcessoProducao ? 1 : 0},
            {"qtde_vara", e.qtdeVara},
            {"id_recipiente_industrial", nuloSeZero(e.idRecipienteIndustrial)},
            {"tara_total_vara", e.taraTotalVara},
            {"peso_recipiente", e.pesoRecipiente},
            {"id_recepcao_origem", nuloOuZero(e.idRecepcaoOrigem) ? QJsonValue() : numeroJson(e.idRecepcaoOrigem)},
            {"id_rastreio_origem", nuloOuZero(e.idRastreioOrigem) ? QJsonValue() : numeroJson(e.idRastreioOrigem)},
            {"id_gancheira", numeroJson(e.idGancheira)},
            {"cracha", textoJson(e.cracha)},
            {"id_carcaca_pesagem", numeroJson(e.idCarcacaPesagem)},
            {"codigo_empresa", numeroJson(e.codigoEmpresa)},
        };
        // The lot's fields travel as one compact JSON text, so a new field needs a key here that
        // the server's routine knows, not another parameter.
        executa(dataBaseNameThread, QStringLiteral("SELECT vorta_pcp.pkg_lote_entrada_gera_lote(:ID_LOTE_ENTRADA, CAST(:DADOS AS jsonb))"),
                {{"ID_LOTE_ENTRADA", id}, {"DADOS", QString::fromUtf8(QJsonDocument(dados).toJson(QJsonDocument::Compact))}});
        // The whole walk is one screen step because the dataset belongs to the caller's screen. It
        // links one internal label per row; a dataset that is missing or closed means there is
        // nothing to link.
        ExecutaNaTela([&] {
            db::Dataset* internas = e.Q_EtiquetaInterna;
            if (!internas || !internas->active()) return;
            db::Connection& c = db::byAlias(dataBaseNameThread);
            for (internas->first(); !internas->eof(); internas->next())
                c.exec(QStringLiteral("SELECT vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(:ID_LOTE_ENTRADA, :ID_ETIQUETA_INTERNA)"),
                       {{"ID_LOTE_ENTRADA", id},
                        {"ID_ETIQUETA_INTERNA", internas->fieldByName(QStringLiteral("ID_ETIQUETA_INTERNA")).asFloat()}});
            // Fetches the rows again after linking, so the screen shows the state the server now
            // has.
            internas->close();
            internas->open();
        });
        // Runs last because it works on the lot created above; a pre-label id of zero is sent as
        // null.
        if (e.geraProducaoAutomatica)
            executa(dataBaseNameThread, QStringLiteral(
                "SELECT vorta_pcp.pkg_lote_entrada_producao_automatica(:ID_LOTE_ENTRADA, :ID_PRE_ETIQUETA, :QUANTIDADE_PECAS, :LEITURA)"),
                {{"ID_LOTE_ENTRADA", id}, {"ID_PRE_ETIQUETA", nuloSeZero(e.PreEtiquetaID).toVariant()},
                 {"QUANTIDADE_PECAS", e.PreEtiquetaQtdePecas}, {"LEITURA", e.PreEtiquetasLeitura}});
    } catch (const ModuloEncerrado&) {
        throw;
    } catch (const std::exception& x) {
        encerraPorFalhaNoLote(x, QStringLiteral("05-"));
    }
}

void TGeraEtiquetaTesteira::AtualizarLoteAbate()
{
    // A refused label returns before the list is taken, so the pieces stay in the job.
    if (!validouEtq) return;
    // The list is the job's once: a later label finds it empty.
    const QList<TLoteAbate> lista = std::exchange(etiqueta.listaLoteAbate, {});
    try {
        // One call per slaughter lot, all against the lot just generated: a box with pieces from
        // two slaughter lots makes two calls with the same ID_LOTE_ENTRADA.
        for (const TLoteAbate& l : lista)
            executa(dataBaseNameThread, QStringLiteral(
                "SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(:ID_LOTE_ENTRADA, :ID_LOTE_ABATE, :QUANTIDADE_PECA)"),
                {{"ID_LOTE_ENTRADA", numeroOuNulo(etiqueta.idLoteEntradaGerado)}, {"ID_LOTE_ABATE", numeroOuNulo(l.idLoteAbate)},
                 {"QUANTIDADE_PECA", numeroOuNulo(l.quantidadePeca)}});
    } catch (const ModuloEncerrado&) {
        throw;
    } catch (const std::exception& x) {
        encerraPorFalhaNoLote(x, QStringLiteral("06-"));
    }
}

// Finds the box by its number, so it has to come after the lot that carries that number. A failure
// here undoes the label's data but, unlike a failure of the lot, does not end the job.
void TGeraEtiquetaTesteira::AtualizarPrateleira()
{
    try {
        executa(dataBaseNameThread, QStringLiteral("SELECT vorta_pcp.pkg_prateleira_armazena(:NUMERO_CAIXA, :TIPO)"),
                {{"NUMERO_CAIXA", etiqueta.numeroCaixa}, {"TIPO", etiqueta.tipoPrateleira.trimmed().toUpper()}});
    } catch (const ModuloEncerrado&) {
        throw;
    } catch (const std::exception& x) {
        const QString erro = textoDoErro(x);
        // The undoing comes before the verdict. When the job made the lot, the label is then
        // refused and not printed; when it did not, the label stays valid and can still be
        // printed.
        CancelarEtiqueta(QStringLiteral("01-") + erro);
        // Undoing removed the box's lot: a label for it would name stock that does not exist.
        if (etiqueta.geraLoteEntrada) verificacao(false, QStringLiteral("Problemas ao armazenar a caixa na prateleira! \r") + erro, 12);
    }
}

void TGeraEtiquetaTesteira::CancelarEtiqueta(const QString& motivo)
{
    const bool reprocessa = etiqueta.reprocessamento == 1;
    // A job that stores no shelf, makes no lot and reprocesses nothing has left no data to undo.
    if (!etiqueta.atualizaPrateleira && !etiqueta.geraLoteEntrada && !reprocessa) return;
    try {
        // One routine undoes all parts, and the three flags tell it which ones this job had
        // switched on. Comparing each bound flag with 1 gives the routine the booleans it takes.
        executa(dataBaseNameThread, QStringLiteral(
            "SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(:ID_LOTE_ENTRADA, :MOTIVO, :PRATELEIRA = 1, :LOTE = 1,\n"
            "                                                  :REPROCESSAMENTO = 1)"),
            {{"ID_LOTE_ENTRADA", numeroOuNulo(etiqueta.idLoteEntradaGerado)}, {"MOTIVO", motivo},
             {"PRATELEIRA", etiqueta.atualizaPrateleira}, {"LOTE", etiqueta.geraLoteEntrada}, {"REPROCESSAMENTO", reprocessa}});
    } catch (const ModuloEncerrado&) {
        throw;
    } catch (const std::exception& x) {
        // Reported and not passed on, so a caller in the middle of handling the first failure can
        // finish; encerraPorFalhaNoLote() still reaches its throw.
        mensagem(QStringLiteral("Problemas ao desfazer os dados da etiqueta! \r") + textoDoErro(x), 12);
    }
}
