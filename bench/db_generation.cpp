// Speed of the database's generating routines, on a private cluster:
//   . DIR/env && bench_db_generation
// - item generation of a pH session for a chamber holding 1,000 carcasses (2,000 halves),
//   against the raw limit: a plain INSERT ... SELECT of the same 2,000 rows;
// - the demo plant generator for 30 days of 500 carcasses a day.
// Each benchmark works in its own clone of vorta_template, dropped at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// Opens a session that closes itself when the Conn goes out of scope; throws if the connection
// fails.
Conn connect(const std::string& dbname) {
    // Host, port, user and password file come from the environment (DIR/env).
    const std::string conninfo = "dbname=" + dbname;
    // libpq returns an object even for a failed connection, and it must be finished too; wrapping
    // it before the status check frees it when the exception leaves.
    Conn c(PQconnectdb(conninfo.c_str()), &PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("connection failed: ") + PQerrorMessage(c.get()));
    }
    // By default libpq prints notices to stderr, such as the one DROP DATABASE IF EXISTS gives for
    // a missing database; this silences them.
    PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);
    return c;
}

// Runs one statement or a whole script and throws on an error. PQexec runs several statements in
// one string as a single transaction unless they control it themselves, so a failing script leaves
// nothing half loaded.
void run(PGconn* c, const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c, sql.c_str()), &PQclear);
    const auto st = PQresultStatus(r.get());
    // Both statuses are success: the scripts end in, or consist of, a SELECT that calls a
    // function, which returns rows.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        // Only the first 80 characters are quoted, as a fixture script is long.
        throw std::runtime_error(sql.substr(0, 80) + ": " + PQresultErrorMessage(r.get()));
    }
}

// Returns the single row's first column as text and throws on zero or several rows. An SQL null
// comes back as an empty string, which a number conversion would reject.
std::string scalar(PGconn* c, const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c, sql.c_str()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
        throw std::runtime_error(sql.substr(0, 80) + ": " + PQresultErrorMessage(r.get()));
    }
    return PQgetvalue(r.get(), 0, 0);
}

// A clone of the template for one benchmark; dropped when it goes out of scope.
class Clone {
public:
    // The members are initialised in declaration order, name first. The statements go one by one
    // because CREATE and DROP DATABASE cannot run inside a transaction, and the search_path set
    // here applies only to sessions opened after the constructor.
    explicit Clone(const std::string& tag)
        : name_("bench_" + tag + "_" + std::to_string(getpid())), admin_(connect("postgres")) {
        run(admin_.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        run(admin_.get(), "CREATE DATABASE " + name_ + " TEMPLATE vorta_template");
        run(admin_.get(), "ALTER DATABASE " + name_ + " SET search_path = \"$user\", public, oracle, vorta_compat");
    }
    ~Clone() {
        try {
            // An exception leaving a destructor would end the program, so a failed drop is only
            // printed. FORCE ends sessions still connected to the clone.
            run(admin_.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    // Stays open for the clone's whole life, since the drop has to come from a session outside it.
    Conn admin_;
};

// One company, a slaughter line and one chamber holding n carcasses of one day, and
// the session of that chamber.
std::string fixture_chamber(int n) {
    // For n = 1000 the script makes 1,500 carcasses. Numbers 1 to 1000 have both sides at
    // addresses 11 to 14, in chamber 1; the other 500 have one side at address 21, in chamber 2,
    // and no second address. They are rows the generation must leave out.
    const std::string ns = std::to_string(n);
    return R"SQL(
INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Bench');
INSERT INTO vorta_pcp.parametros (codigo_empresa, ph_minimo, ph_maximo, ph_maximo_nao_maturado) VALUES (1, 5.4, 5.9, 0.5);
INSERT INTO vorta_ven.produto (sequencial_produto, codigo_produto, descricao) VALUES (1, 1, 'Meia carcaça');
INSERT INTO vorta_pec.especie_gado (id_especie_gado, descricao, sequencial_produto) VALUES (1, 'Bovino', 1);
INSERT INTO vorta_pec.destino_abate (id_destino_abate, sigla, descricao, desclassifica_ph) VALUES (1, 'UE', 'UE', 1), (2, 'MI', 'MI', 0);
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES (1, 1, 'Abate', 'M');
INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa) VALUES (1, 1, 'C1', 1), (2, 2, 'C2', 1);
INSERT INTO vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_empresa, id_camara, descricao)
SELECT c * 10 + t, 1, c, 'C' || c || 'T' || t FROM generate_series(1, 2) c, generate_series(1, 4) t;
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao) VALUES (1, 1, 1);
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia)
SELECT g, 1, 1, '2024-03-10', g FROM generate_series(1, 50) g;
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_especie, data_abate, sequencia_abate,
       resultado_classificacao, id_destino_abate, id_endereco_almoxarifado, id_endereco_almoxarifado_b)
SELECT g, 1, 1 + (g - 1) % 50, 1, '2024-03-10', g, 'EX', 1 + g % 2,
       CASE WHEN g <= )SQL" + ns + R"SQL( THEN 11 + g % 4 ELSE 21 END, CASE WHEN g <= )SQL" + ns + R"SQL( THEN 11 + (g + 1) % 4 END
  FROM generate_series(1, )SQL" + ns + R"SQL( + 500) g;
SELECT vorta_pec.gera_sessoes_ph(1, '2024-03-10');
)SQL";
}

void BM_GeracaoItensSessao(benchmark::State& state) {
    const int carcacas = static_cast<int>(state.range(0));
    // Declared before the connection, so the connection closes first and the database is dropped
    // after it.
    Clone db("itens");
    Conn c = connect(db.name());
    run(c.get(), fixture_chamber(carcacas));
    // Requires exactly one session for chamber 1; scalar throws otherwise.
    const std::string sessao = scalar(c.get(),
        "SELECT id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara WHERE id_camara = 1");
    const std::string call = "CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(" + sessao + ")";
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from an empty item table, so each generates the full set of rows.
        run(c.get(), "DELETE FROM vorta_pec.historico_abertura_camara_item");
        // Clears the deleted rows so that 20 rounds do not work on an ever larger table. VACUUM
        // cannot run in a transaction, so it is sent separately from the DELETE.
        run(c.get(), "VACUUM ANALYZE vorta_pec.historico_abertura_camara_item");
        state.ResumeTiming();
        run(c.get(), call);
    }
    const std::string n = scalar(c.get(), "SELECT count(*) FROM vorta_pec.historico_abertura_camara_item");
    // Checks what the last iteration left: two halves per carcass, 2,000 for 1,000.
    if (std::stoi(n) != 2 * carcacas) {
        state.SkipWithError(("expected " + std::to_string(2 * carcacas) + " halves, got " + n).c_str());
    }
    state.counters["halves"] = std::stod(n);
}
BENCHMARK(BM_GeracaoItensSessao)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The raw limit: the same 2,000 rows by one plain INSERT ... SELECT, without addresses,
// classification or duplicate checks.
void BM_InsercaoBrutaItens(benchmark::State& state) {
    const int carcacas = static_cast<int>(state.range(0));
    Clone db("bruto");
    Conn c = connect(db.name());
    run(c.get(), fixture_chamber(carcacas));
    const std::string sessao = scalar(c.get(),
        "SELECT id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara WHERE id_camara = 1");
    // Carcasses 1 to n are those the fixture puts in chamber 1, so the id filter selects them
    // without reading addresses; the join with sides 1 and 2 gives 2 x 1,000 rows.
    const std::string insert =
        "INSERT INTO vorta_pec.historico_abertura_camara_item (id_historico_abertura_camara, id_registro_abate, banda, "
        "id_destino_abate, resultado_classificacao) SELECT " + sessao + ", r.id_registro_abate, b.banda, r.id_destino_abate, "
        "r.resultado_classificacao FROM vorta_pec.registro_abate r CROSS JOIN (VALUES (1), (2)) b (banda) "
        "WHERE r.id_registro_abate <= " + std::to_string(carcacas);
    for (auto _ : state) {
        state.PauseTiming();
        // The same untimed reset as in the generation benchmark, so both start from an equal
        // table.
        run(c.get(), "DELETE FROM vorta_pec.historico_abertura_camara_item");
        run(c.get(), "VACUUM ANALYZE vorta_pec.historico_abertura_camara_item");
        state.ResumeTiming();
        run(c.get(), insert);
    }
}
// Keep the size and iteration count equal to the generation benchmark's, or the two figures no
// longer compare.
BENCHMARK(BM_InsercaoBrutaItens)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GeradorDemo(benchmark::State& state) {
    const std::string dias = std::to_string(state.range(0));
    const std::string por_dia = std::to_string(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        // A new clone per iteration gives the generator an unfilled plant each time; held by
        // pointer so that it can be dropped while the timer is paused.
        auto db = std::make_unique<Clone>("demo");
        Conn c = connect(db->name());
        state.ResumeTiming();
        run(c.get(), "SELECT vorta.gera_demo(" + dias + ", " + por_dia + ")");
        state.PauseTiming();
        // Overwritten by each iteration, so the report shows the last one's count.
        state.counters["halves"] = std::stod(scalar(c.get(), "SELECT count(*) FROM vorta_pec.historico_abertura_camara_item"));
        // Closed before the drop, both untimed; nothing costly is then left for the end of the
        // scope, where the timer runs again.
        c.reset();
        db.reset();
        state.ResumeTiming();
    }
}
// 30 days of 500 carcasses, 15,000 in all, per iteration.
BENCHMARK(BM_GeradorDemo)->Args({30, 500})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
