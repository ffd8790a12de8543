#include "ph/AnalisePH.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <cmath>

namespace analiseph {

Filtro ultimos30Dias(const QDate& hoje)
{
    Filtro f;
    f.inicio = hoje.addDays(-29);
    f.fim = hoje;
    return f;
}

QString nomeNoServidor(Agrupamento a)
{
    switch (a) {
    case Agrupamento::Dia: return QStringLiteral("DIA");
    case Agrupamento::Fornecedor: return QStringLiteral("FORNECEDOR");
    case Agrupamento::Lote: return QStringLiteral("LOTE");
    case Agrupamento::Camara: return QStringLiteral("CAMARA");
    case Agrupamento::Sessao: return QStringLiteral("SESSAO");
    case Agrupamento::Faixa: return QStringLiteral("FAIXA");
    case Agrupamento::Total: return QStringLiteral("TOTAL");
    }
    return {};
}

QString sqlAnalise()
{
    return QStringLiteral(
        "select /*PRG# 8010*/ a.descricao, a.sessoes, a.meias_lidas, a.sem_ph, a.media_ph, a.desvio_padrao, a.acima_6,\n"
        "       a.pct_acima_6, a.meias_com_limites, a.dentro_limites, a.pct_dentro_limites, a.meias_maturacao,\n"
        "       a.conformes, a.pct_conformes, a.chave, a.dia\n"
        "  from vorta_pec.analise_ph(cast(:agrupamento as text), cast(:inicio as timestamp),\n"
        "       cast(:fim as timestamp), cast(:empresa as numeric), cast(:linha as numeric), cast(:camara as numeric),\n"
        "       cast(:fornecedor as numeric), cast(:maturacao as numeric)) a");
}

void preparaConsulta(db::Query& q, Agrupamento a, const Filtro& f)
{
    q.close();
    if (q.sql().isEmpty()) q.setSql(sqlAnalise());
    q.setParam(QStringLiteral("agrupamento"), nomeNoServidor(a));
    q.setParam(QStringLiteral("inicio"), QDateTime(f.inicio, QTime(0, 0)));
    q.setParam(QStringLiteral("fim"), QDateTime(f.fim, QTime(0, 0)));
    q.setParam(QStringLiteral("empresa"), f.empresa);
    q.setParam(QStringLiteral("linha"), f.linha);
    q.setParam(QStringLiteral("camara"), f.camara);
    q.setParam(QStringLiteral("fornecedor"), f.fornecedor);
    q.setParam(QStringLiteral("maturacao"), f.maturacao);
}

QVector<Figura> leFiguras(db::Dataset& ds)
{
    QVector<Figura> figuras;
    const auto coluna = [&](const char* nome) { return ds.fieldIndex(QLatin1String(nome)); };
    const int cChave = coluna("chave"), cDia = coluna("dia"), cDescricao = coluna("descricao"),
              cSessoes = coluna("sessoes"), cMeias = coluna("meias_lidas"), cSemPh = coluna("sem_ph"),
              cMedia = coluna("media_ph"), cDesvio = coluna("desvio_padrao"), cAcima = coluna("acima_6"),
              cPctAcima = coluna("pct_acima_6"), cComLimites = coluna("meias_com_limites"),
              cDentro = coluna("dentro_limites"), cPctDentro = coluna("pct_dentro_limites"),
              cMaturacao = coluna("meias_maturacao"), cConformes = coluna("conformes"),
              cPctConformes = coluna("pct_conformes");
    figuras.reserve(ds.recordCount());
    for (int r = 0; r < ds.recordCount(); ++r) {
        Figura f;
        f.chave = ds.value(r, cChave);
        f.dia = ds.value(r, cDia).toDateTime().date();
        f.descricao = ds.value(r, cDescricao).toString();
        f.sessoes = ds.value(r, cSessoes).toInt();
        f.meias = ds.value(r, cMeias).toInt();
        f.semPh = ds.value(r, cSemPh).toInt();
        f.media = ds.value(r, cMedia).toDouble();
        if (!ds.value(r, cDesvio).isNull()) f.desvio = ds.value(r, cDesvio).toDouble();
        f.acima6 = ds.value(r, cAcima).toInt();
        f.pctAcima6 = ds.value(r, cPctAcima).toDouble();
        f.comLimites = ds.value(r, cComLimites).toInt();
        f.dentroLimites = ds.value(r, cDentro).toInt();
        if (!ds.value(r, cPctDentro).isNull()) f.pctDentroLimites = ds.value(r, cPctDentro).toDouble();
        f.meiasMaturacao = ds.value(r, cMaturacao).toInt();
        f.conformes = ds.value(r, cConformes).toInt();
        if (!ds.value(r, cPctConformes).isNull()) f.pctConformes = ds.value(r, cPctConformes).toDouble();
        figuras.append(f);
    }
    return figuras;
}

CartaControle cartaMedias(const QVector<Figura>& dias)
{
    CartaControle carta;
    double soma = 0, quadrados = 0;
    int meias = 0, graus = 0;
    for (const Figura& d : dias) {
        if (d.meias == 0) continue;
        soma += d.media * d.meias;
        meias += d.meias;
        if (d.desvio && d.meias > 1) {
            quadrados += (d.meias - 1) * *d.desvio * *d.desvio;
            graus += d.meias - 1;
        }
    }
    if (meias == 0) return carta;
    carta.centro = soma / meias;
    const double sigma = graus > 0 ? std::sqrt(quadrados / graus) : 0;
    for (const Figura& d : dias) {
        if (d.meias == 0) continue;
        const double margem = 3 * sigma / std::sqrt(double(d.meias));
        PontoControle p{d.dia, d.media, carta.centro - margem, carta.centro + margem, false};
        p.fora = p.valor < p.limiteInferior || p.valor > p.limiteSuperior;
        carta.pontos.append(p);
    }
    return carta;
}

CartaControle cartaAcima6(const QVector<Figura>& dias)
{
    CartaControle carta;
    int acima = 0, meias = 0;
    for (const Figura& d : dias) {
        acima += d.acima6;
        meias += d.meias;
    }
    if (meias == 0) return carta;
    const double p = double(acima) / meias;
    carta.centro = p;
    for (const Figura& d : dias) {
        if (d.meias == 0) continue;
        const double margem = 3 * std::sqrt(p * (1 - p) / d.meias);
        PontoControle ponto{d.dia, double(d.acima6) / d.meias, std::max(0.0, p - margem), std::min(1.0, p + margem),
                            false};
        ponto.fora = ponto.valor < ponto.limiteInferior || ponto.valor > ponto.limiteSuperior;
        carta.pontos.append(ponto);
    }
    return carta;
}

} // namespace analiseph
