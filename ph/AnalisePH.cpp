/*
 * Prepares the pH analysis queries, turns their grouped rows into figures and computes two control
 * charts from the daily ones. A caller prepares a query for one grouping with preparaConsulta, or
 * for several at once with preparaTabelas, and then opens it; preencheTabela splits the combined
 * result into one memory table per grouping. leFiguras reads an open dataset into Figura records,
 * the input of cartaMedias and cartaAcima6. The select lists, the memory tables and the copying
 * all derive from the single list in colunas(), which keeps names and order in step.
 */
#include "ph/AnalisePH.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <cmath>

namespace analiseph {

Filtro ultimos30Dias(const QDate& hoje)
{
    Filtro f;
    // Minus 29 because today counts too: on 30 June the range starts on 1 June.
    f.inicio = hoje.addDays(-29);
    f.fim = hoje;
    return f;
}

// These words are sent to the server as the grouping and compared with the agrupamento column in
// preencheTabela, so changing one here alone would leave its table empty.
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

namespace {

// The columns of a grouping's figures, as the routines return them.
const QVector<db::FieldDef>& colunas()
{
    using T = db::FieldType;
    // The order matters: preencheTabela pairs source and target columns by their position in this
    // list.
    static const QVector<db::FieldDef> c = {
        {QStringLiteral("descricao"), T::String},       {QStringLiteral("sessoes"), T::Integer},
        {QStringLiteral("meias_lidas"), T::Integer},    {QStringLiteral("sem_ph"), T::Integer},
        {QStringLiteral("media_ph"), T::Float},         {QStringLiteral("desvio_padrao"), T::Float},
        {QStringLiteral("acima_6"), T::Integer},        {QStringLiteral("pct_acima_6"), T::Float},
        {QStringLiteral("meias_com_limites"), T::Integer}, {QStringLiteral("dentro_limites"), T::Integer},
        {QStringLiteral("pct_dentro_limites"), T::Float}, {QStringLiteral("meias_maturacao"), T::Integer},
        {QStringLiteral("conformes"), T::Integer},      {QStringLiteral("pct_conformes"), T::Float},
        {QStringLiteral("chave"), T::Float},            {QStringLiteral("dia"), T::DateTime},
    };
    return c;
}

QString listaDeColunas()
{
    // The "a." prefix refers to the alias at the end of kFiltros.
    QStringList nomes;
    for (const db::FieldDef& d : colunas()) nomes << QStringLiteral("a.") + d.name;
    return nomes.join(QStringLiteral(", "));
}

// Closes the function call that sqlAnalise and sqlTabelas leave open, and names it a. The casts
// give each parameter a type even when its value is null.
const QString kFiltros = QStringLiteral(
    "cast(:inicio as timestamp), cast(:fim as timestamp), cast(:empresa as numeric), cast(:linha as numeric),\n"
    "       cast(:camara as numeric), cast(:fornecedor as numeric), cast(:maturacao as numeric)) a");

void defineFiltros(db::Query& q, const Filtro& f)
{
    // Both dates travel as midnight, so fim marks the start of the last day, not its end.
    q.setParam(QStringLiteral("inicio"), QDateTime(f.inicio, QTime(0, 0)));
    q.setParam(QStringLiteral("fim"), QDateTime(f.fim, QTime(0, 0)));
    q.setParam(QStringLiteral("empresa"), f.empresa);
    q.setParam(QStringLiteral("linha"), f.linha);
    q.setParam(QStringLiteral("camara"), f.camara);
    q.setParam(QStringLiteral("fornecedor"), f.fornecedor);
    q.setParam(QStringLiteral("maturacao"), f.maturacao);
}

} // namespace

QString sqlAnalise()
{
    return QStringLiteral("select /*PRG# 8010*/ ") + listaDeColunas()
           + QStringLiteral("\n  from vorta_pec.analise_ph(cast(:agrupamento as text), ") + kFiltros;
}

// Leaves the query closed with its values set; the caller opens it.
void preparaConsulta(db::Query& q, Agrupamento a, const Filtro& f)
{
    q.close();
    // The text is set only once, so a query object must not be shared with preparaTabelas: it
    // would keep the first statement, whose grouping parameter has another name.
    if (q.sql().isEmpty()) q.setSql(sqlAnalise());
    q.setParam(QStringLiteral("agrupamento"), nomeNoServidor(a));
    defineFiltros(q, f);
}

QString sqlTabelas()
{
    // The extra agrupamento column tells which grouping each row of the combined result belongs
    // to.
    return QStringLiteral("select /*PRG# 8010*/ a.agrupamento, ") + listaDeColunas()
           + QStringLiteral("\n  from vorta_pec.analise_ph_tabelas(cast(:agrupamentos as text[]), ") + kFiltros;
}

void preparaTabelas(db::Query& q, const QVector<Agrupamento>& agrupamentos, const Filtro& f)
{
    q.close();
    if (q.sql().isEmpty()) q.setSql(sqlTabelas());
    QStringList nomes;
    // Day and lot give "{DIA,LOTE}"; an empty list gives "{}".
    for (Agrupamento a : agrupamentos) nomes << nomeNoServidor(a);
    // An array literal of fixed words: no value of the operator's goes into it.
    q.setParam(QStringLiteral("agrupamentos"), QStringLiteral("{") + nomes.join(QLatin1Char(',')) + QLatin1Char('}'));
    defineFiltros(q, f);
}

db::MemoryTable* novaTabelaDeFiguras(QObject* parent) { return new db::MemoryTable(colunas(), parent); }

// Copies the rows of one grouping. Rows are read by number, so the same open result can serve one
// call per grouping. The target must come from novaTabelaDeFiguras, since its fields are addressed
// by position.
void preencheTabela(db::Dataset& tabelas, Agrupamento a, db::MemoryTable& tabela)
{
    tabela.close();
    tabela.open();
    const QString nome = nomeNoServidor(a);
    const int cAgrupamento = tabelas.fieldIndex(QStringLiteral("agrupamento"));
    QVector<int> origem;
    for (const db::FieldDef& d : colunas()) origem << tabelas.fieldIndex(d.name);
    // Keeps attached views from following each appended row; they are released once the table is
    // full.
    tabela.disableControls();
    for (int r = 0; r < tabelas.recordCount(); ++r) {
        if (tabelas.value(r, cAgrupamento).toString() != nome) continue;
        tabela.append();
        for (int c = 0; c < origem.size(); ++c) tabela.field(c).setValue(tabelas.value(r, origem[c]));
        tabela.post();
    }
    tabela.enableControls();
    tabela.first();
}

QVector<Figura> leFiguras(db::Dataset& ds)
{
    QVector<Figura> figuras;
    // Columns are found by name, once before the loop, so the results of both statements can be
    // read despite the extra column in one.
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
        // A null dia gives an invalid date.
        f.dia = ds.value(r, cDia).toDateTime().date();
        f.descricao = ds.value(r, cDescricao).toString();
        f.sessoes = ds.value(r, cSessoes).toInt();
        f.meias = ds.value(r, cMeias).toInt();
        f.semPh = ds.value(r, cSemPh).toInt();
        f.media = ds.value(r, cMedia).toDouble();
        // Null leaves the optional unset, which cartaMedias tells apart from a deviation of 0. The
        // same goes for the two percentages below, while a null in the plain numbers reads as 0.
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

// Chart of daily means with limits three standard errors from the centre. With sigma 0.2 and
// centre 5.76, a day of 4 readings gets 5.46 to 6.06 and a day of 16 gets 5.61 to 5.91: more
// readings, narrower limits.
CartaControle cartaMedias(const QVector<Figura>& dias)
{
    CartaControle carta;
    double soma = 0, quadrados = 0;
    int meias = 0, graus = 0;
    for (const Figura& d : dias) {
        if (d.meias == 0) continue;
        // Weighted by readings: 4 at 5.6 and 16 at 5.8 give a centre of 115.2 / 20 = 5.76, not
        // 5.7.
        soma += d.media * d.meias;
        meias += d.meias;
        // Pools the spread within days. A single reading has no spread and would add zero degrees
        // of freedom, but its day still counts in the centre and gets a point.
        if (d.desvio && d.meias > 1) {
            quadrados += (d.meias - 1) * *d.desvio * *d.desvio;
            graus += d.meias - 1;
        }
    }
    // No readings at all: returns a chart without points instead of dividing by zero.
    if (meias == 0) return carta;
    carta.centro = soma / meias;
    // When no day has a usable deviation, sigma is 0 and both limits fall on the centre.
    const double sigma = graus > 0 ? std::sqrt(quadrados / graus) : 0;
    for (const Figura& d : dias) {
        if (d.meias == 0) continue;
        const double margem = 3 * sigma / std::sqrt(double(d.meias));
        PontoControle p{d.dia, d.media, carta.centro - margem, carta.centro + margem, false};
        // A value exactly on a limit is still inside.
        p.fora = p.valor < p.limiteInferior || p.valor > p.limiteSuperior;
        carta.pontos.append(p);
    }
    return carta;
}

// Chart of the daily share in acima6, with binomial limits. For p = 0.1, a day of 100 gets 0.1 ±
// 0.09, while a day of 25 gets ± 0.18, whose lower limit of -0.08 is raised to 0.
CartaControle cartaAcima6(const QVector<Figura>& dias)
{
    CartaControle carta;
    int acima = 0, meias = 0;
    for (const Figura& d : dias) {
        acima += d.acima6;
        meias += d.meias;
    }
    if (meias == 0) return carta;
    // Overall share from the summed counts, so large days weigh more than in an average of daily
    // percentages.
    const double p = double(acima) / meias;
    carta.centro = p;
    for (const Figura& d : dias) {
        // Days without readings get no point; the share and the margin both divide by this count.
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
