// Opening and walking the pH item statement of the session detail over the
// 2,000 halves of a demo session, through the dataset layer and through raw
// libpq on the same statement, in one run. With a cluster running:
//   . DIR/env && bench_dataset_walk
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "bench/support/DemoDatabase.h"
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The items of one session, band 1 and band 2, as the detail screen reads them.
const char* kItens = R"SQL(select /*PRG# 8011*/ h.id_hist_abertura_camara_item, h.id_historico_abertura_camara,
       h.id_registro_abate, h.id_destino_abate, h.valor_ph, h.banda, h.resultado_classificacao, h.desclassificado_ph,
       h.peso_bruto, h.peso_liquido, h.tara, h.id_tabela_pcp_tendal, h.usuario_pesagem, h.tipo_pesagem,
       h.quebra_manual, h.usuario_baixa, h.data_baixa, substr(h.justificativa, 1, 500) justificativa,
       to_char(l.sequencia, '00') || '-' || to_char(r.sequencia_abate, '0000') || '-' || h.banda lote_seq_banda,
       d.numero_dia, dt.sigla status, r.resultado_classificacao resultado_classificacao_abate,
       coalesce(dr.desclassifica_ph, dt.desclassifica_ph) desclassifica_ph,
       coalesce(dr.limite_ph, dt.limite_ph) limite_ph, coalesce(dr.sigla, dt.sigla) sigla_destino,
       r.data_abate, r.codigo_empresa, r.cracha, r.id_carcaca_pesagem, 0 selecionado,
       decode(h.banda, 1, cp.peso1, cp.peso2) peso_abate, h.nome_terminal, nvl(h.conferir_pesagem, 0) conferir_pesagem
  from vorta_pec.historico_abertura_camara_item h
  join vorta_pec.registro_abate r on h.id_registro_abate = r.id_registro_abate
  join vorta_pec.lote_abate l on r.id_lote_abate = l.id_lote_abate
  left join vorta_pec.dia d on r.id_dia = d.id_dia
  left join vorta_pec.destino_abate dt on h.id_destino_abate = dt.id_destino_abate
  left join vorta_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem
  left join vorta_pec.destino_abate dr on r.procedencia_final = dr.id_destino_abate
 where h.banda = 1 and h.id_historico_abertura_camara = :sessao
union
select h.id_hist_abertura_camara_item, h.id_historico_abertura_camara,
       h.id_registro_abate, h.id_destino_abate, h.valor_ph, h.banda, h.resultado_classificacao, h.desclassificado_ph,
       h.peso_bruto, h.peso_liquido, h.tara, h.id_tabela_pcp_tendal, h.usuario_pesagem, h.tipo_pesagem,
       h.quebra_manual, h.usuario_baixa, h.data_baixa, substr(h.justificativa, 1, 500) justificativa,
       to_char(l.sequencia, '00') || '-' || to_char(r.sequencia_abate, '0000') || '-' || h.banda lote_seq_banda,
       d.numero_dia, dt.sigla status, r.resultado_classificacao resultado_classificacao_abate,
       coalesce(dr.desclassifica_ph, dt.desclassifica_ph) desclassifica_ph,
       coalesce(dr.limite_ph, dt.limite_ph) limite_ph, coalesce(dr.sigla, dt.sigla) sigla_destino,
       r.data_abate, r.codigo_empresa, r.cracha, r.id_carcaca_pesagem, 0 selecionado,
       decode(h.banda, 1, cp.peso1, cp.peso2) peso_abate, h.nome_terminal, nvl(h.conferir_pesagem, 0) conferir_pesagem
  from vorta_pec.historico_abertura_camara_item h
  join vorta_pec.registro_abate r on h.id_registro_abate = r.id_registro_abate
  join vorta_pec.lote_abate l on r.id_lote_abate = l.id_lote_abate
  left join vorta_pec.dia d on r.id_dia = d.id_dia
  left join vorta_pec.destino_abate dt on h.id_destino_abate = dt.id_destino_abate
  left join vorta_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem
  left join vorta_pec.destino_abate dr on nvl(r.procedencia_final_b, r.procedencia_final) = dr.id_destino_abate
 where h.banda = 2 and h.id_historico_abertura_camara = :sessao
 order by lote_seq_banda, status)SQL";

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
    std::string text = kItens;
    for (size_t at; (at = text.find(":sessao")) != std::string::npos;) text.replace(at, 7, "$1");
    const char* values[] = {fixture().sessao.c_str()};
    int rows = 0;
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, text.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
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
    q.setSql(QString::fromUtf8(kItens));
    q.setParam("sessao", QString::fromStdString(fixture().sessao).toDouble());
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
