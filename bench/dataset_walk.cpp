// Opening and walking a 2,000-row item query through the dataset layer,
// next to raw libpq on the same statement, in one run.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* kStatement =
    "select i.id_historico_abertura_camara_item, i.id_historico_abertura_camara, i.id_registro_abate, i.banda,"
    " i.valor_ph, i.data_leitura, i.classificacao, i.sequencial, i.observacao, i.peso_frio, i.conferido"
    " from bench_item i where i.id_historico_abertura_camara = $1 order by i.sequencial, i.banda";

void run(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

PGconn* connectTo(const char* dbname)
{
    const std::string info = std::string("dbname=") + dbname;
    PGconn* c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "source the cluster env first: %s", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

// A private database with 1,000 carcasses (2,000 halves) in one session.
struct Fixture {
    PGconn* conn = nullptr;
    Fixture()
    {
        PGconn* admin = connectTo("postgres");
        run(admin, "drop database if exists bench_dataset with (force)");
        run(admin, "create database bench_dataset");
        PQfinish(admin);
        conn = connectTo("bench_dataset");
        run(conn, "create table bench_item (id_historico_abertura_camara_item numeric primary key,"
                  " id_historico_abertura_camara numeric, id_registro_abate numeric, banda numeric,"
                  " valor_ph numeric(4,2), data_leitura timestamp(0), classificacao varchar(2),"
                  " sequencial numeric, observacao varchar(100), peso_frio numeric(10,3), conferido numeric(1))");
        run(conn, "insert into bench_item select g, 1, 1000000000000 + (g + 1) / 2, 2 - g % 2,"
                  " 5.5 + (g % 9) / 10.0, timestamp '2026-12-01 08:00' + g * interval '7 seconds',"
                  " case when g % 13 = 0 then 'NE' else 'EX' end, (g + 1) / 2, 'meia carcaça ' || g,"
                  " 120 + g % 40, g % 2 from generate_series(1, 2000) g");
        run(conn, "analyze bench_item");
    }
    ~Fixture()
    {
        PQfinish(conn);
        PGconn* admin = connectTo("postgres");
        run(admin, "drop database if exists bench_dataset with (force)");
        PQfinish(admin);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_RawLibpq(benchmark::State& state)
{
    PGconn* c = fixture().conn;
    const char* values[] = {"1"};
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, kStatement, 1, nullptr, values, nullptr, nullptr, 0);
        size_t total = 0;
        const int rows = PQntuples(r), cols = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) total += std::strlen(PQgetvalue(r, i, j));
        benchmark::DoNotOptimize(total);
        PQclear(r);
    }
}

// Walks every row; reads either the row key only (how screens move through
// a list) or every column (the full conversion cost).
void walkDataset(benchmark::State& state, bool everyColumn)
{
    db::Connection conn;
    conn.adoptHandle(fixture().conn);
    db::Query q(&conn);
    q.setSql(QString::fromLatin1(kStatement).replace("$1", ":sessao"));
    q.setParam("sessao", 1);
    for (auto _ : state) {
        q.close();
        q.open();
        double total = 0;
        for (q.first(); !q.eof(); q.next()) {
            if (everyColumn)
                for (int j = 0; j < q.fieldCount(); ++j) total += q.field(j).value().isNull() ? 0 : 1;
            else
                total += q.field(0).asFloat();
        }
        benchmark::DoNotOptimize(total);
    }
    if (q.recordCount() != 2000) state.SkipWithError("expected 2,000 rows");
}

void BM_DatasetLayer(benchmark::State& state) { walkDataset(state, false); }
void BM_DatasetLayerEveryColumn(benchmark::State& state) { walkDataset(state, true); }

} // namespace

BENCHMARK(BM_RawLibpq)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DatasetLayer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DatasetLayerEveryColumn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
