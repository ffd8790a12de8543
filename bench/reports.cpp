// Speed of the pH map, on a private cluster (. DIR/env && bench_reports):
// - BM_PhMapPdf: the filled pH map of a 1,000-carcass session (2,000 halves)
//   from its statements to a PDF file through "&Imprime", the print dialog
//   accepted at once with a PDF printer (target: at most 1 s);
// - BM_PhMapLayout: the statements and the layout of every page, without
//   printing: what happens before anything reaches a printer;
// - BM_PhMapQueries: the report's statements alone, the database's share.
// Works in its own clone of vorta_template with the test plant, dropped at the end.
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHPlanilhaPreenchida.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

void run(PGconn* c, const QString& sql)
{
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    const std::string erro = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(sql.left(80).toStdString() + ": " + erro);
}

PGconn* connect(const QString& dbname)
{
    PGconn* c = PQconnectdb(("dbname=" + dbname).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK)
        throw std::runtime_error(std::string("connection failed: ") + PQerrorMessage(c));
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return c;
}

// The plant with one chamber holding 1,000 carcasses with a pH on each half,
// the session marked for printing, and the print dialog on it.
class Plant {
public:
    Plant()
        : m_name(QStringLiteral("bench_reports_%1").arg(getpid())), m_admin(connect("postgres"))
    {
        run(m_admin, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        run(m_admin, "CREATE DATABASE " + m_name + " TEMPLATE vorta_template");
        m_conn = connect(m_name);
        run(m_conn, "set search_path = \"$user\", public, oracle, vorta_compat");
        QFile planta(QStringLiteral(SOURCE_DIR "/database/tests/lib/planta.sql"));
        if (!planta.open(QIODevice::ReadOnly))
            throw std::runtime_error("planta.sql not found");
        run(m_conn, QString::fromUtf8(planta.readAll()));
        run(m_conn, "insert into vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_dia, id_especie,"
                    " data_abate, sequencia_abate, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado)"
                    " select 10000 + g, 1, 1, 1, 1, '2024-03-10', 1000 + g, 'EX', 2, 31 from generate_series(1, 1000) g");
        run(m_conn, "call vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10')");
        run(m_conn, "call vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(3))");
        run(m_conn, "update vorta_pec.historico_abertura_camara_item set valor_ph = 5.30 + (id_registro_abate % 13) / 10.0"
                    " where id_historico_abertura_camara = teste.sessao(3)");
        m_db.adoptHandle(m_conn);
        db::registerAlias("Data_Base", &m_db);
        ApagaClausulaIn(0);
        GravaClausulaIn(0, 3.0);
        dialogo = std::make_unique<TF_DigitacaoPHPlanilhaPreenchida>();
        dialogo->preenchido = 1;
        dialogo->idLinhaProducao = 1;
        dialogo->dataAbate = QDateTime(QDate(2024, 3, 10), QTime(0, 0));
        arquivo = m_dir.filePath("mapa.pdf");
        QPrinter* impressora = dialogo->PrintDialog1->printer();
        impressora->setOutputFormat(QPrinter::PdfFormat);
        impressora->setOutputFileName(arquivo);
        m_interacao.onModal(QStringLiteral("QPrintDialog"), [](QDialog*) { return int(QDialog::Accepted); });
    }
    ~Plant()
    {
        dialogo.reset();
        db::unregisterAlias("Data_Base");
        m_db.closeDatasets();
        m_db.close();
        PQfinish(m_conn);
        try {
            run(m_admin, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
        }
        PQfinish(m_admin);
    }

    std::unique_ptr<TF_DigitacaoPHPlanilhaPreenchida> dialogo;
    QString arquivo;

private:
    ui::ScriptedInteraction m_interacao;
    QString m_name;
    PGconn* m_admin;
    PGconn* m_conn = nullptr;
    db::Connection m_db;
    QTemporaryDir m_dir;
};

Plant* g_plant = nullptr;   // lives inside main, while the application does

Plant& plant() { return *g_plant; }

bool g_semTrabalho = false;   // a benchmark that produced nothing: the run fails

// A figure of a run that made nothing is no figure.
void exige(benchmark::State& state, bool feito, const char* oQue)
{
    if (feito) return;
    g_semTrabalho = true;
    state.SkipWithError(oQue);
}

void BM_PhMapPdf(benchmark::State& state)
{
    Plant& p = plant();
    QFile::remove(p.arquivo);
    for (auto _ : state)
        p.dialogo->B_ImprimeClick(p.dialogo->B_Imprime);
    state.counters["halves"] = double(p.dialogo->Q_RelatorioItem->recordCount());
    state.counters["pdf_kB"] = QFileInfo(p.arquivo).size() / 1024.0;
    exige(state, QFileInfo(p.arquivo).size() > 0 && p.dialogo->Q_RelatorioItem->recordCount() > 0,
          "no PDF or no halves in it");
}
BENCHMARK(BM_PhMapPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PhMapLayout(benchmark::State& state)
{
    Plant& p = plant();
    size_t pages = 0;
    for (auto _ : state) {
        p.dialogo->AbreConsultas();
        pages = p.dialogo->ppReport1().record().size();
    }
    state.counters["pages"] = double(pages);
    exige(state, pages > 0, "no page laid out");
}
BENCHMARK(BM_PhMapLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PhMapQueries(benchmark::State& state)
{
    Plant& p = plant();
    for (auto _ : state)
        p.dialogo->AbreConsultas();
    state.counters["halves"] = double(p.dialogo->Q_RelatorioItem->recordCount());
    exige(state, p.dialogo->Q_RelatorioItem->recordCount() > 0, "no halves read");
}
BENCHMARK(BM_PhMapQueries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto p = std::make_unique<Plant>();
    g_plant = p.get();
    const size_t rodados = benchmark::RunSpecifiedBenchmarks();
    p.reset();
    benchmark::Shutdown();
    if (rodados == 0 || g_semTrabalho) {
        std::fprintf(stderr, "bench_reports: %s\n", rodados == 0 ? "no benchmark matched" : "a benchmark produced nothing");
        return 1;
    }
    return 0;
}
