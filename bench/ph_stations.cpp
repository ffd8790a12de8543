// Eight workstations recording pH on one 2,000-half session at once, each on
// its own connection and thread with the detail screen's own statements (post,
// apply through the item update statement, re-read the list), while a ninth
// adds and removes anomalies on the same halves. Compared with one station
// alone in the same run; afterwards every half must hold exactly the pH its
// station sent. With a cluster running:
//   . DIR/env && bench_ph_stations
#include "module/Library.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QApplication>
#include "bench/support/DemoDatabase.h"
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using benchdb::connectTo;
using benchdb::run;
using benchdb::scalar;

// The pH a station sends for a half, from its key: neighbours get different readings.
double phDaMeia(qlonglong chave) { return 5.40 + double(chave % 97) * 0.01; }

// The demo plant in a clone of the template (one day of 3,000 carcasses, whose
// first chamber holds 2,000 halves) and the detail screen's statements.
struct Fixture {
    benchdb::DemoClone demo{"bench_ph_stations", 3000};
    const std::string& name = demo.name;
    PGconn* conn = demo.conn;
    std::string sessao = demo.sessionWith(2000);
    QStringList itens;          // the item list statement
    QStringList atualizaItem;   // the item update statement
    Fixture()
    {
        run(conn, "analyze");
        // The statements as the screen builds them.
        ModuleStartup();
        DBSync(nullptr, conn, nullptr);
        {
            TF_DigitacaoPHDetalhe detalhe;
            itens = detalhe.Q_Historico_Abertura_Camara_Item->sql();
            atualizaItem = detalhe.Q_Historico_Abertura_Camara_Item->updateSql.modifySql;
        }
        LibExit();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One workstation: its own session, the item list open, and for each of its
// halves the pH posted, applied and the list re-read, as the screen does.
void estacao(int numero, int estacoes)
{
    const Fixture& f = fixture();
    PGconn* c = connectTo(f.name);
    {
        db::Connection conexao;
        conexao.adoptHandle(c);
        db::Query item(&conexao);
        item.setSql(f.itens);
        item.updateSql.modifySql = f.atualizaItem;
        item.setCachedUpdates(true);
        item.setParam("id_historico_abertura_camara", QString::fromStdString(f.sessao).toDouble());
        item.open();
        const int total = item.recordCount();
        const int chave = item.fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM");
        QVector<QVariant> chaves;
        for (int r = 0; r < total; ++r) chaves << item.value(r, chave);
        for (int i = numero; i < total; i += estacoes) {
            item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", chaves[i]);
            item.edit();
            item.fieldByName("VALOR_PH").setValue(phDaMeia(chaves[i].toLongLong()));
            item.post();
            item.applyUpdates();
            item.commitUpdates();
            item.close();
            item.open();
        }
    }
    PQfinish(c);
}

// The ninth station: adds and removes an anomaly on the session's carcasses,
// which classifies their halves again on the server, until told to stop.
void anomalias(const std::atomic<bool>& parar, std::atomic<int>& feitas)
{
    const Fixture& f = fixture();
    PGconn* c = connectTo(f.name);
    const std::string carcacas = "select id_registro_abate from vorta_pec.historico_abertura_camara_item"
                                 " where banda = 1 and id_historico_abertura_camara = " + f.sessao +
                                 " order by id_registro_abate";
    PGresult* r = PQexec(c, carcacas.c_str());
    std::vector<std::string> ids;
    for (int i = 0; i < PQntuples(r); ++i) ids.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    for (size_t i = 0; !parar && !ids.empty(); ++i) {
        const std::string& id = ids[(i * 37) % ids.size()];
        run(c, "insert into vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao,"
               " resultado_classificacao, ponto_controle, banda, manual) values (" + id + ", 'HEM', 'NE', 'CAM', 'AB', 1)");
        run(c, "delete from vorta_pec.historico_anomalia where manual = 1 and id_registro_abate = " + id);
        feitas += 2;
    }
    PQfinish(c);
}

void BM_PhStations(benchmark::State& state)
{
    const int estacoes = int(state.range(0));
    const bool comAnomalias = state.range(1) != 0;
    const Fixture& f = fixture();
    int perdidas = 0, anomaliasFeitas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run(f.conn, "update vorta_pec.historico_abertura_camara_item set valor_ph = null"
                    " where id_historico_abertura_camara = " + f.sessao);
        state.ResumeTiming();

        std::atomic<bool> parar{false};
        std::atomic<int> feitas{0};
        std::thread nona;
        if (comAnomalias) nona = std::thread(anomalias, std::cref(parar), std::ref(feitas));
        std::vector<std::thread> threads;
        for (int k = 0; k < estacoes; ++k) threads.emplace_back(estacao, k, estacoes);
        for (auto& t : threads) t.join();
        parar = true;
        if (nona.joinable()) nona.join();

        state.PauseTiming();
        anomaliasFeitas = feitas;
        // Every half holds the pH its station sent.
        perdidas = std::stoi(scalar(f.conn,
            "select count(*) from vorta_pec.historico_abertura_camara_item"
            " where id_historico_abertura_camara = " + f.sessao +
            "   and valor_ph is distinct from round(5.40 + (id_hist_abertura_camara_item % 97) * 0.01, 2)"));
        state.ResumeTiming();
    }
    state.counters["halves_per_s"] = benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["lost_updates"] = perdidas;
    state.counters["anomaly_changes"] = anomaliasFeitas;
    if (perdidas != 0) state.SkipWithError("a half lost the pH its station sent");
}

} // namespace

// One station alone (the reference), then eight stations and the anomaly station.
BENCHMARK(BM_PhStations)->Args({1, 0})->Args({8, 1})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
