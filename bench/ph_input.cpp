// Barcode and pH input on the pH detail screen, a session of 1,000 carcasses
// (2,000 halves) of the demo plant:
// - BM_BarcodeToLocated: a label packet to its half located and the message shown;
// - BM_PhPacketPosted: a pH packet posted, applied and the list re-read, against
//   BM_PhPostRawLibpq: raw libpq running the same item update and item statement.
// With a cluster running:  . DIR/env && bench_ph_input
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include "bench/support/DemoDatabase.h"
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using benchdb::run;
using benchdb::scalar;

// The demo plant (one day of 3,000 carcasses, whose first chamber holds 2,000
// halves, every one with a pH already), the list on that session and the
// detail screen shown on it, as the station has them.
struct Fixture {
    benchdb::DemoClone demo{"bench_ph_input", 3000};
    PGconn* conn = demo.conn;
    std::string sessao = demo.sessionWith(2000);
    std::unique_ptr<ui::ScriptedInteraction> scripted;
    std::unique_ptr<TF_DigitacaoPH> lista;
    std::unique_ptr<TF_DigitacaoPHDetalhe> detalhe;
    QVector<qlonglong> registros;   // slaughter records of the session's halves

    Fixture()
    {
        run(conn, "update vorta.config_vorta set gerar_estoque_abate = 'N'");
        run(conn, "update vorta_pec.historico_abertura_camara_item set valor_ph = 5.55 where id_historico_abertura_camara = "
                      + sessao);
        run(conn, "update vorta_pec.historico_abertura_camara set data_inicio_coleta = localtimestamp(0),"
                  " data_fim_coleta = localtimestamp(0) where id_historico_abertura_camara = " + sessao);
        // The bench's meter was calibrated at the start of the shift: readings are stored, not refused.
        run(conn, "select set_config('vorta.estacao', 'BANCADA-PH', false)");
        run(conn, "select vorta_pec.calibracao_ph_registra(1, 'medidor-bancada', '{4.01,7.00}', '{4.01,7.00}', 25)");
        run(conn, "analyze");
        scripted = std::make_unique<ui::ScriptedInteraction>();
        ModuleStartup();
        DBSync(nullptr, conn, nullptr);
        lista = std::make_unique<TF_DigitacaoPH>();
        lista->show();
        lista->MainTable->locate("ID_HISTORICO_ABERTURA_CAMARA", QString::fromStdString(sessao).toDouble());
        detalhe = std::make_unique<TF_DigitacaoPHDetalhe>();
        detalhe->setListaSessoes(lista.get());
        detalhe->MainTable = lista->MainTable;
        lista->MainTable->edit();
        detalhe->show();
        // pH packets as the demo station's meter sends them.
        detalhe->parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        detalhe->parametroPeriferico.TamanhoMedicaoPH = 4;
        detalhe->parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        db::Query& item = *detalhe->Q_Historico_Abertura_Camara_Item;
        if (item.recordCount() != 2000) {
            std::fprintf(stderr, "the detail shows %d halves\n", item.recordCount());
            std::exit(1);
        }
        for (int r = 0; r < item.recordCount(); ++r)
            registros << item.value(r, item.fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
    }
    ~Fixture()
    {
        detalhe.reset();
        lista.reset();
        LibExit();
        scripted.reset();
    }
};

// Made on first use, released before the application ends.
std::unique_ptr<Fixture> g_fixture;
Fixture& fixture()
{
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

QString etiqueta(qlonglong registro, int banda)
{
    return QStringLiteral("R%1%2%3\r\n").arg(registro, 13, 10, QLatin1Char('0')).arg(banda).arg(1);
}

void BM_BarcodeToLocated(benchmark::State& state)
{
    Fixture& f = fixture();
    TF_DigitacaoPHDetalhe& d = *f.detalhe;
    int i = 0;
    for (auto _ : state) {
        const int linha = (i++ * 733) % 2000;
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(f.registros[linha], linha % 2 == 0 ? 1 : 2));
        if (!d.ciclo().leuEtiqueta() || d.lblMensagem->text().isEmpty()) {
            state.SkipWithError("the label did not locate its half");
            break;
        }
    }
}
BENCHMARK(BM_BarcodeToLocated)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PhPacketPosted(benchmark::State& state)
{
    Fixture& f = fixture();
    TF_DigitacaoPHDetalhe& d = *f.detalhe;
    db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
    // Readings go to the half of the last accepted label.
    d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(f.registros[1000], 1));
    const QVariant chave = item.fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").value();
    if (d.ciclo().meiaLeitura().item != chave) {
        state.SkipWithError("the label did not locate its half");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const bool par = i++ % 2 == 0;
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, par ? QStringLiteral("5.62\r\n") : QStringLiteral("5.71\r\n"));
        if (item.fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").value() != chave || item.recordCount() != 2000) {
            state.SkipWithError("the list did not come back to the half");
            break;
        }
        // The re-read row shows what the server holds: a refused reading measures nothing.
        if (std::fabs(item.fieldByName("VALOR_PH").asFloat() - (par ? 5.62 : 5.71)) > 0.0005) {
            state.SkipWithError("the reading was not stored");
            break;
        }
    }
}
BENCHMARK(BM_PhPacketPosted)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The raw limit: the same item update and the same item statement through
// libpq, every row fetched.
void BM_PhPostRawLibpq(benchmark::State& state)
{
    Fixture& f = fixture();
    const QStringList sql = f.detalhe->Q_Historico_Abertura_Camara_Item->sql();
    const std::string itens = sql.join('\n').replace(QRegularExpression(":id_historico_abertura_camara\\b"), "$1").toStdString();
    const std::string chave = scalar(f.conn, "select min(id_hist_abertura_camara_item) from vorta_pec.historico_abertura_camara_item"
                                             " where id_historico_abertura_camara = " + f.sessao);
    const char* atualiza = "update vorta_pec.historico_abertura_camara_item set valor_ph = $1::numeric"
                           " where id_hist_abertura_camara_item = $2::numeric";
    int i = 0;
    for (auto _ : state) {
        const char* ph = (i++ % 2 == 0) ? "5.62" : "5.71";
        const char* up[] = {ph, chave.c_str()};
        PGresult* r = PQexecParams(f.conn, atualiza, 2, nullptr, up, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
        const char* sel[] = {f.sessao.c_str()};
        r = PQexecParams(f.conn, itens.c_str(), 1, nullptr, sel, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 2000) state.SkipWithError("item statement");
        // Read every value, as a list shown on a screen needs them.
        std::size_t n = 0;
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col) n += std::strlen(PQgetvalue(r, row, col));
        benchmark::DoNotOptimize(n);
        PQclear(r);
    }
}
BENCHMARK(BM_PhPostRawLibpq)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ClientName", "BANCADA-PH");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
