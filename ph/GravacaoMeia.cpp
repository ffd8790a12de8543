/*
 * Reads carcass labels, checks whether a half may be worked on, and writes weighings, write-offs,
 * reversals and anomaly removals to the database. gravaPesagem() and gravaBaixa() follow the same
 * path: inside numaTransacao() they mark the item with who did it and where, then hand the weights
 * to the server routine through gravaPesos(), so that the marks and the weights are stored
 * together or not at all. The checks return a message for the operator, empty when there is
 * nothing to refuse, while database failures leave as exceptions. The prepared queries are
 * members, set up once by the constructor and bound again at each use.
 */
#include "ph/GravacaoMeia.h"

#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Desfaz.h"

#include <QLocale>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// A text that does not read as a whole number is the operator's bad label:
// the error dialog reports it, as any conversion error.
int inteiroDaEtiqueta(const QString& texto)
{
    bool ok = false;
    const int n = texto.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto).toStdString());
    return n;
}

// `corpo` in one transaction (the caller's, when one is open); a failure rolls it back whole.
template <class F>
void numaTransacao(F corpo)
{
    db::Connection& conexao = db::dataBase();
    try {
        // An open transaction is joined rather than nested, and the commit below ends it too, so
        // what the caller wrote before in it is stored at the same moment.
        if (!conexao.inTransaction()) conexao.startTransaction();
        corpo();
        if (conexao.inTransaction()) conexao.commit();
    } catch (...) {
        db::desfazTransacao(conexao);
        // The caller must learn that nothing was stored, so the failure goes on after the
        // rollback.
        throw;
    }
}

} // namespace

// The label is R, thirteen digits of slaughter record, one of band and one of origin:
// R000000012345621 gives record 123456, band 2, origin 1. A refusal comes back in recusa, but an
// origin that is not a digit leaves as an exception from inteiroDaEtiqueta(), so callers meet
// both.
EtiquetaCarcaca LeEtiquetaCarcaca(const QString& codigo)
{
    EtiquetaCarcaca e;
    auto recusada = [&e](const QString& mensagem) {
        // Clears the band already read, so a refused label carries no half with it.
        e = {};
        e.recusa = mensagem;
        return e;
    };
    bool ok = false;
    // Runs before the length check: a code too short to have a band yields an empty text here,
    // which does not convert, and is refused as invalid rather than for its length.
    e.banda = codigo.mid(14, 1).toUpper().toInt(&ok);
    if (!ok) return recusada(QStringLiteral("Código de Barras inválido! "));
    if (codigo.size() != 16 || !codigo.startsWith(QLatin1Char('R')))
        return recusada(QStringLiteral("O Código de Barras deve ter 16 posições! "));
    const int origem = inteiroDaEtiqueta(codigo.mid(15, 1));
    if (origem < 1 || origem > 3)
        return recusada(QStringLiteral("Código de Barras com Origem (") + codigo.mid(15, 1) + QStringLiteral(") Inválida!"));
    if (e.banda != 1 && e.banda != 2)
        return recusada(QStringLiteral("Código de Barras com Banda (") + codigo.mid(14, 1) + QStringLiteral(") Inválida!"));
    // "+" or a blank would still read as a number and locate some carcass.
    static const QRegularExpression chaveAbate(QStringLiteral("^[0-9]{13}$"));
    if (!chaveAbate.match(codigo.mid(1, 13)).hasMatch()) return recusada(QStringLiteral("Código de Barras inválido! "));
    // Thirteen digits can exceed an int; above 2147483647 the conversion fails and throws instead
    // of wrapping round to another carcass.
    e.registroAbate = inteiroDaEtiqueta(codigo.mid(1, 13));
    return e;
}

QString RecusaFaixaPH(double valor, double minimo, double maximo)
{
    // Both ends are accepted. Written as the accepting test, it also refuses a NaN, which fails
    // both comparisons.
    if (valor >= minimo && valor <= maximo) return {};
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("Leitura de PH fora da faixa permitida (%1 a %2): %3")
        .arg(br.toString(minimo, 'f', 2), br.toString(maximo, 'f', 2), br.toString(valor, 'f', 2));
}

// Moves the cursor of the caller's dataset: it ends on the row that caused the refusal, or past
// the last one. An empty dataset refuses nothing, and within a row the shipped flag is tested
// before the cancelled one.
QString RecusaMeiaQueSaiu(db::Dataset& lotes)
{
    for (lotes.first(); !lotes.eof(); lotes.next()) {
        if (lotes.fieldByName(QStringLiteral("expedido")).asInteger() == 1)
            return QStringLiteral("Operação não permitida! Carcaça já foi Expedida!");
        if (lotes.fieldByName(QStringLiteral("cancelado")).asInteger() == 1)
            return QStringLiteral("Operação não permitida! Carcaça já foi Desossada ou Cancelada no Sistema!");
    }
    return {};
}

void InformaOrigemPH(QChar origem)
{
    db::Query q(&db::dataBase());
    // The false makes the setting last for the session and not just the transaction, so it stays
    // on this connection until it is set again.
    q.setSql(QStringLiteral("select set_config('vorta.origem_ph', :origem, false) from dual"));
    q.setParam(QStringLiteral("origem"), QString(origem));
    q.execSql();
}

TGravacaoMeia::TGravacaoMeia()
    : qryTaraGrupoEspecie(&db::dataBase()), Q_GravaPesagem(&db::dataBase()), Q_ExcluiAnomalia(&db::dataBase())
{
    // The delete sits inside a select, so it is run with open() and yields one row with the count,
    // 0 when the id no longer exists.
    Q_ExcluiAnomalia.setSql({QStringLiteral("with excluida as (delete /*PRG# 8011*/ from vorta_pec.historico_anomalia h"),
                             QStringLiteral("                   where h.id_historico_anomalia = :id_historico_anomalia returning 1)"),
                             QStringLiteral("select count(*) from excluida")});
    // The tare belongs to a species group within a company, so the carcass reaches it through its
    // species, with the company taken from the slaughter record.
    qryTaraGrupoEspecie.setSql({QStringLiteral("select /*PRG# 8011*/ t.tara"),
                                QStringLiteral("  from vorta_pec.registro_abate r, vorta_pec.especie_gado e, vorta_pec.tara_grupo_especie t"),
                                QStringLiteral(" where r.id_especie = e.id_especie_gado"),
                                QStringLiteral("   and e.id_grupo_especie = t.id_grupo_especie"),
                                QStringLiteral("   and r.codigo_empresa = t.codigo_empresa"),
                                QStringLiteral("   and r.id_registro_abate = :p_id_registro_abate")});
    Q_GravaPesagem.setSql({QStringLiteral("SELECT /*PRG# 8011*/ vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara("),
                           QStringLiteral("  :id_hist_abertura_camara_item, :peso_bruto, :peso_liquido, :tara, :id_registro_abate, :banda)")});
}

double TGravacaoMeia::taraCarcaca(qlonglong registroAbate, double padrao)
{
    // Closed first so that the query runs again for this carcass instead of keeping the rows of
    // the one before.
    qryTaraGrupoEspecie.close();
    qryTaraGrupoEspecie.setParam(QStringLiteral("p_id_registro_abate"), registroAbate);
    qryTaraGrupoEspecie.open();
    return qryTaraGrupoEspecie.isEmpty() ? padrao : qryTaraGrupoEspecie.fieldByName(QStringLiteral("tara")).asFloat();
}

bool TGravacaoMeia::pesadaNoServidor(const QVariant& item)
{
    db::Query pesada(&db::dataBase());
    // A null and a zero net weight both count as not weighed.
    pesada.setSql({QStringLiteral("select /*PRG# 8011*/ 1 from vorta_pec.historico_abertura_camara_item"),
                   QStringLiteral(" where id_hist_abertura_camara_item = :item and coalesce(peso_liquido, 0) <> 0")});
    pesada.setParam(QStringLiteral("item"), item);
    pesada.open();
    return !pesada.isEmpty();
}

// Opens no transaction itself: both callers run it inside numaTransacao(), together with their
// update of the same item.
void TGravacaoMeia::gravaPesos(const QVariant& item, qlonglong registroAbate, int banda, double bruto, double liquido,
                               double tara)
{
    Q_GravaPesagem.setParam(QStringLiteral("id_hist_abertura_camara_item"), item);
    Q_GravaPesagem.setParam(QStringLiteral("peso_liquido"), liquido);
    Q_GravaPesagem.setParam(QStringLiteral("peso_bruto"), bruto);
    Q_GravaPesagem.setParam(QStringLiteral("tara"), tara);
    Q_GravaPesagem.setParam(QStringLiteral("id_registro_abate"), registroAbate);
    Q_GravaPesagem.setParam(QStringLiteral("banda"), banda);
    Q_GravaPesagem.execSql();
}

void TGravacaoMeia::gravaPesagem(const TCicloEstacao::Pesagem& p, const QVariant& tabelaPcp, const QString& terminal)
{
    numaTransacao([&] {
        db::Query quemPesou(&db::dataBase());
        quemPesou.setSql({QStringLiteral("update /*PRG# 8011*/ vorta_pec.historico_abertura_camara_item"),
                     QStringLiteral("   set usuario_pesagem = :usuario, tipo_pesagem = 'B', nome_terminal = :terminal,"),
                     QStringLiteral("       id_tabela_pcp_tendal = :tabela"),
                     QStringLiteral(" where id_hist_abertura_camara_item = :item")});
        quemPesou.setParam(QStringLiteral("usuario"), UsuarioBanco());
        quemPesou.setParam(QStringLiteral("terminal"), terminal);
        quemPesou.setParam(QStringLiteral("tabela"), tabelaPcp);
        quemPesou.setParam(QStringLiteral("item"), p.meia.item);
        quemPesou.execSql();
        // The weights go as they come in p; confirma() has already rounded them so that gross
        // equals net plus tare.
        gravaPesos(p.meia.item, p.meia.registroAbate, p.meia.banda, p.bruto, p.liquido, p.tara);
    });
}

void TGravacaoMeia::gravaBaixa(const Baixa& meia, double percentual, double tara, const QString& justificativa,
                               const QVariant& tabelaPcp, const QString& terminal)
{
    // percentual is on a 0 to 100 scale: 120 kg less 2 gives a net of 117.6.
    const double liquido = PesoArredondado(meia.pesoAbate - percentual * meia.pesoAbate / 100);
    // Rounded before the gross is made from it, so the three stored weights agree: tare 2.35 and
    // net 117.6 give gross 119.95.
    const double taraGravar = PesoArredondado(tara);
    numaTransacao([&] {
        db::Query marcaBaixa(&db::dataBase());
        marcaBaixa.setSql({QStringLiteral("update /*PRG# 8011*/ vorta_pec.historico_abertura_camara_item"),
                      QStringLiteral("   set usuario_baixa = :usuario, tipo_pesagem = 'M', data_baixa = :data,"),
                      QStringLiteral("       quebra_manual = :quebra, id_tabela_pcp_tendal = :tabela, nome_terminal = :terminal"),
                      QStringLiteral(" where id_hist_abertura_camara_item = :item")});
        marcaBaixa.setParam(QStringLiteral("usuario"), UsuarioBanco());
        marcaBaixa.setParam(QStringLiteral("data"), DataHoraServidor());
        marcaBaixa.setParam(QStringLiteral("quebra"), percentual);
        marcaBaixa.setParam(QStringLiteral("tabela"), tabelaPcp);
        marcaBaixa.setParam(QStringLiteral("terminal"), terminal);
        marcaBaixa.setParam(QStringLiteral("item"), meia.item);
        marcaBaixa.execSql();
        gravaPesos(meia.item, meia.registroAbate, meia.banda, PesoArredondado(taraGravar + liquido), liquido, taraGravar);
        // The justification commits with the half's write-off.
        db::Query justifica(&db::dataBase());
        justifica.setSql({QStringLiteral("update /*PRG# 8011*/ vorta_pec.historico_abertura_camara_item"),
                      QStringLiteral("   set justificativa = :justificativa"),
                      QStringLiteral(" where id_hist_abertura_camara_item = :item")});
        justifica.setParam(QStringLiteral("justificativa"), justificativa);
        justifica.setParam(QStringLiteral("item"), meia.item);
        justifica.execSql();
    });
}

// Finds the half by slaughter record and band, not by its item. The single call is not wrapped in
// numaTransacao(), so it neither commits nor rolls back a transaction the caller has open.
void TGravacaoMeia::estornaPesagem(qlonglong registroAbate, int banda)
{
    db::Query rotinaEstorno(&db::dataBase());
    rotinaEstorno.setSql({QStringLiteral("CALL /*PRG# 8011*/ vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(:id_registro_abate, :banda)")});
    rotinaEstorno.setParam(QStringLiteral("id_registro_abate"), registroAbate);
    rotinaEstorno.setParam(QStringLiteral("banda"), banda);
    rotinaEstorno.execSql();
}

void TGravacaoMeia::excluiAnomalia(const QVariant& idAnomalia, const QVariant& idRegistroAbate, const QString& banda)
{
    // The classification runs after the delete and in the same transaction, so it works on data
    // without the anomaly, and a failure in it brings the anomaly back.
    numaTransacao([&] {
        Q_ExcluiAnomalia.close();
        Q_ExcluiAnomalia.setParam(QStringLiteral("id_historico_anomalia"), idAnomalia);
        Q_ExcluiAnomalia.open();
        Q_ExcluiAnomalia.close();
        db::Query classifica(&db::dataBase());
        classifica.setSql(QStringLiteral("select /*PRG# 8011*/ vorta_pec.pkg_registro_abate_classifica_ph(:id_registro_abate, :banda)"));
        classifica.setParam(QStringLiteral("id_registro_abate"), idRegistroAbate);
        // The band comes as a letter here while the routine takes a number: A is 1, B is 2, and
        // other texts, a lower-case a included, go as 0.
        classifica.setParam(QStringLiteral("banda"), banda == QLatin1String("A") ? 1 : banda == QLatin1String("B") ? 2 : 0);
        classifica.open();
    });
}
