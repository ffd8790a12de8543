// Opening and walking the pH item statement of the session detail over the
// 2,000 halves of a demo session, through the dataset layer and through raw
// libpq on the same statement, in one run. With a cluster running:
//   . DIR/env && bench_dataset_walk
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "bench/support/DemoDatabase.h"
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The detail screen's own statement for the halves of a session.
QString itens() { return SqlItensSessaoPH().join(QLatin1Char('\n')); }

using benchdb::run;

// A demo plant in a clone of the template: one slaughter day of 3,000
// carcasses, whose first chamber session holds 2,000 halves.
struct Fixture {
    benchdb::DemoClone demo{"bench_dataset", 3000};
    PGconn* conn = demo.conn;
    std::string sessao = demo.sessionWith(2000);
    Fixture() { run(conn, "analyze"); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The raw limit: the statement through libpq, every value touched once.
void BM_RawLibpq(benchmark::State& state)
{
    PGconn* c = fixture().conn;
    const db::ParsedSql sql = db::parseNamedParameters(itens());
    const QByteArray text = sql.text.toUtf8();
    if (sql.names != QStringList{QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")}) state.SkipWithError("unexpected parameters");
    const char* values[] = {fixture().sessao.c_str()};
    int rows = 0;
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, text.constData(), 1, nullptr, values, nullptr, nullptr, 0);
        size_t total = 0;
        rows = PQntuples(r);
        const int cols = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) total += std::strlen(PQgetvalue(r, i, j));
        benchmark::DoNotOptimize(total);
        PQclear(r);
    }
    if (rows != 2000) state.SkipWithError("expected 2,000 rows");
}

// Walks every row; reads either the row key only (how screens move through
// a list) or every column as typed values (the full conversion cost).
void walkDataset(benchmark::State& state, bool everyColumn)
{
    db::Connection conn;
    conn.adoptHandle(fixture().conn);
    db::Query q(&conn);
    q.setSql(itens());
    q.setParam("id_historico_abertura_camara", QString::fromStdString(fixture().sessao).toDouble());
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

void BM_DatasetKeyWalk(benchmark::State& state) { walkDataset(state, false); }
void BM_DatasetEveryColumnWalk(benchmark::State& state) { walkDataset(state, true); }

} // namespace

BENCHMARK(BM_RawLibpq)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DatasetKeyWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DatasetEveryColumnWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
