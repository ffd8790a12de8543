// Speed of the pH analysis, on a private cluster (. DIR/env && bench_analysis):
// a generated year of one plant (365 days x 1,000 halves, 400 suppliers, half of
// the chambers matured with their temperature logs) and the analysis screen's
// figures (the four tables through the dataset layer, and the control charts
// drawn from the days) for the last 30 days and for the whole year, against the
// same statement run raw through libpq in the same run.
// Goals: ours at most 1.5x raw; the year's figures within 2 s.
// Ends with status 1 when a run aggregated no halves.
#include "bench/support/DemoDatabase.h"
#include "ph/AnalisePH.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using analiseph::Agrupamento;

// The order matters: the benchmark reads index 0 as the day table, which feeds the control charts
// and the totals, and index 2 as the lot table for its counter.
const Agrupamento kTabelas[] = {Agrupamento::Dia, Agrupamento::Fornecedor, Agrupamento::Lote, Agrupamento::Camara};
// Must match the date literal in kAno, where day d is 2024-01-01 + d.
const QDate kPrimeiroDia(2024, 1, 1);
// Must match generate_series(0, 364) in kAno. As 2024 is a leap year, the last generated day is 30
// December.
constexpr int kDias = 365;

// One slaughter line, four chambers, 400 suppliers; each day ten lots of 50 carcasses
// (1,000 halves), a session per chamber, every half with a pH (one in twenty high).
const char* kAno = R"SQL(
SET session_replication_role = replica;
INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social, sif) VALUES (1, 'Frigorífico Ano', '1234');
INSERT INTO vorta_pcp.parametros (codigo_empresa, bloqueia_quarteio_pesagem_conf, ph_minimo, ph_maximo, ph_maximo_nao_maturado)
VALUES (1, 2, 5.40, 5.90, 0.50);
INSERT INTO vorta_pec.grupo_especie (id_grupo_especie, descricao) VALUES (1, 'Bovinos');
INSERT INTO vorta_pec.especie_gado (id_especie_gado, descricao, id_grupo_especie) VALUES (1, 'Bovino', 1);
INSERT INTO vorta_pec.destino_abate (id_destino_abate, sigla, descricao, desclassifica_ph) VALUES (1, 'MI', 'Mercado Interno', 0);
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES (1, 1, 'Abate', 'M');
INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa)
SELECT c, c, 'Câmara ' || c, 1 FROM generate_series(1, 4) c;
INSERT INTO vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_empresa, id_camara, descricao)
SELECT c * 10 + 1, 1, c, 'C' || c FROM generate_series(1, 4) c;
INSERT INTO vorta_ven.entidade (id_entidade, codigo_entidade, nome, tipo_pessoa)
SELECT f, 10000 + f, 'Fornecedor ' || f, 'F' FROM generate_series(1, 400) f;
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_entidade_fornecedor, data_abate)
SELECT d * 10 + l, 1, 1, (d * 10 + l) % 400 + 1, date '2024-01-01' + d FROM generate_series(0, 364) d, generate_series(1, 10) l;
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia)
SELECT d * 10 + l, d * 10 + l, 1, date '2024-01-01' + d, l FROM generate_series(0, 364) d, generate_series(1, 10) l;
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_especie, data_abate, sequencia_abate,
       cracha, sexo, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado)
SELECT d * 500 + n, 1, d * 10 + (n - 1) / 50 + 1, 1, date '2024-01-01' + d, n, lpad(n::text, 4, '0') || 'A', 'M', 'EX', 1,
       ((n - 1) % 4 + 1) * 10 + 1
  FROM generate_series(0, 364) d, generate_series(1, 500) n;
INSERT INTO vorta_pec.historico_abertura_camara (id_historico_abertura_camara, id_linha_producao, id_camara, data_abate, maturacao)
SELECT d * 4 + c, 1, c, date '2024-01-01' + d, c % 2 FROM generate_series(0, 364) d, generate_series(1, 4) c;
INSERT INTO vorta_pec.historico_abertura_camara_item (id_historico_abertura_camara, id_registro_abate, banda, valor_ph)
SELECT d * 4 + (n - 1) % 4 + 1, d * 500 + n, b,
       round((5.40 + random() * 0.80 + CASE WHEN random() < 0.05 THEN 0.60 ELSE 0 END)::numeric, 2)
  FROM generate_series(0, 364) d, generate_series(1, 500) n, generate_series(1, 2) b;
-- Read the next morning; the matured chambers logged every 4 h over the 24 h after slaughter.
UPDATE vorta_pec.historico_abertura_camara_item i SET data_leitura_ph = h.data_abate + interval '30 hours'
  FROM vorta_pec.historico_abertura_camara h WHERE h.id_historico_abertura_camara = i.id_historico_abertura_camara;
INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro)
SELECT h.id_historico_abertura_camara, h.data_abate + make_interval(hours => 4 * n), 3.0 + (n % 3) * 0.5, 'I', 'CARGA',
       h.data_abate + interval '30 hours'
  FROM vorta_pec.historico_abertura_camara h, generate_series(0, 6) n WHERE h.maturacao = 1;
SET session_replication_role = origin;
ANALYZE;
)SQL";

// The generated database with its two connections, kept for the whole program. Both sides query
// the same clone, each through its own session, so they work on identical data and statistics.
struct Ano {
    // The process id in the name keeps two runs on one cluster apart.
    Ano() : nome("bench_analysis_" + std::to_string(getpid()))
    {
        // A database can be neither created from nor dropped by a session connected to it, so this
        // is done from "postgres".
        PGconn* admin = benchdb::connectTo("postgres");
        benchdb::run(admin, "drop database if exists " + nome + " with (force)");
        benchdb::run(admin, "create database " + nome + " template vorta_template");
        // A database's search_path setting reaches only sessions opened later, so it comes before
        // both connections to the clone.
        benchdb::run(admin, "alter database " + nome + " set search_path = \"$user\", public, oracle, vorta_compat");
        PQfinish(admin);
        conn = benchdb::connectTo(nome);
        benchdb::run(conn, kAno);
        // Expected count: 365 days x 500 carcasses x 2 sides = 365,000; main compares it with that
        // figure.
        meias = std::stol(benchdb::scalar(conn, "select count(*) from vorta_pec.historico_abertura_camara_item"));
        nosso = benchdb::connectTo(nome);
        // base works on a handle opened here; the destructor finishes that handle itself, after
        // closing base.
        base.adoptHandle(nosso);
        db::registerAlias("Data_Base", &base);
    }
    // Takes things down in reverse: first the alias that points to base, then its datasets and
    // base itself, then the handle below it. Both sessions end before the database is dropped.
    ~Ano()
    {
        db::unregisterAlias("Data_Base");
        base.closeDatasets();
        base.close();
        PQfinish(nosso);
        PQfinish(conn);
        PGconn* admin = benchdb::connectTo("postgres");
        benchdb::run(admin, "drop database if exists " + nome + " with (force)");
        PQfinish(admin);
    }
    std::string nome;
    PGconn* conn = nullptr;    // the raw side
    PGconn* nosso = nullptr;   // the module's side, under the dataset layer
    db::Connection base;
    long meias = 0;
};

// Benchmark functions receive only a State, so they reach the data through this pointer. main sets
// it before the runs and it does not own the object; after ano.reset() it must not be used.
Ano* g_ano = nullptr;
// SkipWithError marks a run in the report but leaves the exit status alone; this flag carries the
// failure to main.
bool g_semMeias = false;

analiseph::Filtro periodo(int dias)
{
    analiseph::Filtro f;
    f.fim = kPrimeiroDia.addDays(kDias - 1);
    // Both ends count, hence the 1: for 30 days the period runs from 2024-12-01 to 2024-12-30, and
    // for 365 it starts on 2024-01-01.
    f.inicio = f.fim.addDays(1 - dias);
    return f;
}

// What the screen does on "&Atualizar", without the widgets: the four tables in one
// statement, each table filled from it, and the charts.
void BM_FigurasDaTela(benchmark::State& state)
{
    const analiseph::Filtro f = periodo(int(state.range(0)));
    const QVector<Agrupamento> agrupamentos(std::begin(kTabelas), std::end(kTabelas));
    db::Query consulta(&g_ano->base);
    std::unique_ptr<db::MemoryTable> tabelas[4];
    // Created before the timed loop and refilled by each iteration, so their construction is not
    // in the figure.
    for (auto& t : tabelas) t.reset(analiseph::novaTabelaDeFiguras(nullptr));
    long meias = 0, conformes = 0;
    for (auto _ : state) {
        // Restarted in each iteration, so the counters describe one pass and not the sum of them
        // all.
        meias = conformes = 0;
        analiseph::preparaTabelas(consulta, agrupamentos, f);
        consulta.open();
        // One open result feeds all four tables, so the query may close only after the last is
        // filled.
        for (int t = 0; t < 4; ++t) analiseph::preencheTabela(consulta, kTabelas[t], *tabelas[t]);
        consulta.close();
        const QVector<analiseph::Figura> dias = analiseph::leFiguras(*tabelas[0]);
        // These figures are not used further; reading them keeps their conversion in the measured
        // time, and DoNotOptimize keeps the compiler from removing it.
        for (int t = 1; t < 4; ++t) benchmark::DoNotOptimize(analiseph::leFiguras(*tabelas[t]));
        const analiseph::CartaControle medias = analiseph::cartaMedias(dias);
        benchmark::DoNotOptimize(analiseph::cartaAcima6(dias));
        for (const analiseph::Figura& d : dias) {
            // Only the day rows are summed. The other tables group the halves of the same period
            // again, so adding them would count a half several times.
            meias += d.meias;
            conformes += d.conformes;
        }
        benchmark::DoNotOptimize(medias);
    }
    // An empty result would be quick and look like a good figure, so it is reported as an error
    // instead.
    if (meias == 0 || conformes == 0) {
        g_semMeias = true;
        state.SkipWithError("no halves or no compliant halves were aggregated");
    }
    state.counters["halves"] = double(meias);
    state.counters["compliant"] = double(conformes);
    state.counters["days"] = double(tabelas[0]->recordCount());
    // The generator makes ten lots a day: 300 for the 30-day run and 3,650 for the year.
    state.counters["lots"] = double(tabelas[2]->recordCount());
}
// Wall time is used because the server aggregates in another process, whose work this program's
// CPU time does not include.
BENCHMARK(BM_FigurasDaTela)->Arg(30)->Arg(kDias)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The same statement of the four tables as a plain libpq statement, every value read.
void BM_AgregadoCru(benchmark::State& state)
{
    const analiseph::Filtro f = periodo(int(state.range(0)));
    // Columns are read by position below: 0 is the grouping, 3 the halves read. Keep those places
    // when changing the list.
    const std::string sql =
        "select a.agrupamento, a.descricao, a.sessoes, a.meias_lidas, a.sem_ph, a.media_ph, a.desvio_padrao, a.acima_6,"
        " a.pct_acima_6, a.meias_com_limites, a.dentro_limites, a.pct_dentro_limites, a.meias_maturacao,"
        " a.conformes, a.pct_conformes, a.chave, a.dia"
        " from vorta_pec.analise_ph_tabelas($1::text[], $2::timestamp, $3::timestamp, null, null, null, null, null) a";
    QStringList nomes;
    for (Agrupamento a : kTabelas) nomes << analiseph::nomeNoServidor(a);
    // Builds a PostgreSQL array literal such as {A,B}. The names are not quoted, so they must
    // contain no comma, brace or quote.
    const std::string agrupamentos = ("{" + nomes.join(',') + "}").toStdString();
    const std::string inicio = f.inicio.toString(Qt::ISODate).toStdString();
    const std::string fim = f.fim.toString(Qt::ISODate).toStdString();
    long meias = 0;
    for (auto _ : state) {
        meias = 0;
        const char* valores[] = {agrupamentos.c_str(), inicio.c_str(), fim.c_str()};
        // No parameter types are passed, as the casts in the statement give them. The final 0 asks
        // for text results, which atol below depends on.
        PGresult* r = PQexecParams(g_ano->conn, sql.c_str(), 3, nullptr, valores, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            // The message belongs to r, so it is handed over before r is cleared.
            state.SkipWithError(PQresultErrorMessage(r));
            PQclear(r);
            return;
        }
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int c = 0; c < PQnfields(r); ++c) benchmark::DoNotOptimize(PQgetvalue(r, i, c));
            // Rows of the four tables arrive in one result, told apart by column 0. Adding only
            // the day rows counts each half once; were the name to differ from the server's, the
            // total would stay 0 and the run would fail.
            if (std::string(PQgetvalue(r, i, 0)) == "DIA") meias += std::atol(PQgetvalue(r, i, 3));
        }
        PQclear(r);
    }
    if (meias == 0) {
        g_semMeias = true;
        state.SkipWithError("no halves were aggregated");
    }
    state.counters["halves"] = double(meias);
}
// Same periods and timing settings as the dataset benchmark, so the two can be divided pair by
// pair for the 1.5x goal.
BENCHMARK(BM_AgregadoCru)->Arg(30)->Arg(kDias)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Done before the year is generated, so that --help exits without loading anything.
    benchmark::Initialize(&argc, argv);
    auto ano = std::make_unique<Ano>();
    g_ano = ano.get();
    std::printf("generated year: %ld halves\n", ano->meias);
    // Stops before measuring if the load is incomplete; returning still destroys ano, which drops
    // the database.
    if (ano->meias != 365L * 1000) {
        std::fprintf(stderr, "bench_analysis: the generated year has %ld halves, not 365,000\n", ano->meias);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Drops the database while the Qt application still exists, and before the status is decided,
    // so a failed run leaves no database behind.
    ano.reset();
    benchmark::Shutdown();
    if (g_semMeias) {
        std::fprintf(stderr, "bench_analysis: a run aggregated no halves\n");
        return 1;
    }
    return 0;
}
