#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace db { class Dataset; class MemoryTable; class Query; }

// The pH analysis over a period: which halves (the filters), how they are
// grouped, the figures of each group as the server aggregates them, and the
// control charts drawn from the daily figures.
namespace analiseph {

// What the analysis looks at; a null filter takes everything.
struct Filtro {
    QDate inicio;
    QDate fim;   // included
    QVariant empresa;
    QVariant linha;
    QVariant camara;
    QVariant fornecedor;
    QVariant maturacao;   // 1 with, 0 without maturation
};
// The last 30 days up to the given day.
Filtro ultimos30Dias(const QDate& hoje);

enum class Agrupamento { Dia, Fornecedor, Lote, Camara, Sessao, Faixa, Total };
// The grouping's name as the server routine knows it.
QString nomeNoServidor(Agrupamento a);

// The statement over the server routine, with its parameters bound for the
// grouping and filters. Columns: the group's figures first (descricao,
// sessoes, meias_lidas, sem_ph, media_ph, desvio_padrao, acima_6, pct_acima_6,
// meias_com_limites, dentro_limites, pct_dentro_limites, meias_maturacao,
// conformes, pct_conformes), then its key (chave, and dia for days and sessions).
inline constexpr int kColunasDeFiguras = 14;
QString sqlAnalise();
void preparaConsulta(db::Query& q, Agrupamento a, const Filtro& f);

// Several groupings in one pass over the period's halves (what a screen of
// tables asks for): the same columns after a first one, agrupamento, that
// names each row's grouping. A table of one grouping is filled from it.
QString sqlTabelas();
void preparaTabelas(db::Query& q, const QVector<Agrupamento>& agrupamentos, const Filtro& f);
// A table for one grouping's rows, with the columns of sqlAnalise().
db::MemoryTable* novaTabelaDeFiguras(QObject* parent);
// Puts the rows of the grouping, in the server's order, into its table.
void preencheTabela(db::Dataset& tabelas, Agrupamento a, db::MemoryTable& tabela);

// A group's figures. The standard deviation needs two halves; the share
// within limits needs a company with limits; the compliant share, halves read
// in sessions marked for maturation.
struct Figura {
    QVariant chave;
    QDate dia;
    QString descricao;
    int sessoes = 0;
    int meias = 0;   // halves with a pH
    int semPh = 0;
    double media = 0;
    std::optional<double> desvio;
    int acima6 = 0;
    double pctAcima6 = 0;
    int comLimites = 0;
    int dentroLimites = 0;
    std::optional<double> pctDentroLimites;
    int meiasMaturacao = 0;
    int conformes = 0;
    std::optional<double> pctConformes;
};
QVector<Figura> leFiguras(db::Dataset& ds);

// One day on a control chart: its value, its limits (they narrow as the
// day's halves grow) and whether it falls outside them.
struct PontoControle {
    QDate dia;
    double valor = 0;
    double limiteInferior = 0;
    double limiteSuperior = 0;
    bool fora = false;
};
struct CartaControle {
    double centro = 0;
    QVector<PontoControle> pontos;
};
// Mean chart (X-bar) of the daily means: the centre is the period's mean of
// the halves, sigma the pooled standard deviation within days, limits at
// three standard errors of each day's mean.
CartaControle cartaMedias(const QVector<Figura>& dias);
// p-chart of the daily share of halves above 6.0 (0..1).
CartaControle cartaAcima6(const QVector<Figura>& dias);

} // namespace analiseph
