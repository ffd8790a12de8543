// Chilled weighing, each against its limit in the same run:
// - scale strings through the interpreter in every reading mode, against only
//   copying the same strings;
// - F5 on the pH detail screen until the row is saved and the server routine
//   is done, against the same writes and routine through raw libpq. These need
//   a private cluster (. DIR/env) and work in their own clone of vorta_template.
//   bench_weighing [--benchmark_filter=Strings]
#include "devices/U_RotinaBalanca.h"
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Interaction.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One reading mode: the settings and the frame generator must agree, because the positions and
// lengths set in configura describe the text that quadro builds.
struct ModoLeitura {
    const char* nome;
    std::function<void(TBalanca&)> configura;
    std::function<QString(int)> quadro;   // frame i of a realistic stream
};

// Frames go in cycles of 16: 11800, 11837, 11874 and 11911 while moving, then 12050 twelve times.
// Zeros on the left keep the width fixed, so 12050 in 7 digits is "0012050".
QString peso(int i, int digitos)
{
    // A carcass settling on the platform: a few moving values, then repeats.
    const int valor = (i % 16) < 4 ? 11800 + 37 * (i % 16) : 12050;
    return QString::number(valor).rightJustified(digitos, u'0');
}

// The index in this list is the benchmark argument, and nomeia registers one run per entry, so a
// mode added here is measured by both string benchmarks without further changes.
const std::vector<ModoLeitura>& modos()
{
    static const std::vector<ModoLeitura> m = {
        {"caracter",
         [](TBalanca& b) {
             // Positions count from 1: the 0x02 byte is 1, the letter M or E is 2 and the seven
             // digits are 3 to 9. The letter turns to E on the fifth frame of a cycle, together
             // with the first 12050.
             b.setPosicaoInicioPeso(3); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1); b.setPosicaoCaracterEstabilizacao(2); b.setCaracterPesoEstavel("E");
         },
         [](int i) { return "\x02" + QString((i % 16) < 4 ? u'M' : u'E') + peso(i, 7) + "kg\r"; }},
        {"repeticoes",
         [](TBalanca& b) {
             // These frames have a blank where the letter would be, so only the repeated value
             // shows that the weight has settled; twelve equal frames in a row exceed the three
             // set here.
             b.setPosicaoInicioPeso(3); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2);
             b.setUtilizaEstabilizacaoBalanca(0); b.setQuantidadeVerificacoesPeso(3);
         },
         [](int i) { return "\x02 " + peso(i, 7) + "kg\r"; }},
        {"tamanho",
         [](TBalanca& b) {
             b.setPosicaoInicioPeso(2); b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setTamanhoBuffer(9);
             b.setUtilizaProtocoloPrt1(true);
         },
         [](int i) { return "+" + peso(i, 7) + "kg\r\n"; }},
        {"indicador",
         [](TBalanca& b) {
             // The leading number changes every 16 frames, in step with peso: frames 0 to 15 carry
             // 1000, frames 16 to 31 carry 1001, so each new number starts with moving values.
             b.setTamanhoPeso(7); b.setCasasDecimaisPeso(2); b.setFormaEnvioPeso(1);
             b.setPosicaoInicioIndicadorPesagem(1); b.setUtilizaEstabilizacaoBalanca(1);
         },
         [](int i) { return QString::number(1000 + i / 16) + " " + peso(i, 7) + "\r\n"; }},
        {"colchetes",
         [](TBalanca& b) { b.setProtocoloCapturaPeso(2); b.setUtilizaEstabilizacaoBalanca(1); },
         [](int i) {
             // The five digits are split after the third: 12050 becomes "[120.50]", and a moving
             // 11800 becomes "[U118.00]".
             const QString v = peso(i, 5);
             return QString((i % 16) < 4 ? "[U" : "[") + v.left(3) + "." + v.mid(3) + "]\r\n";
         }},
    };
    return m;
}

std::vector<QString> quadros(const ModoLeitura& modo)
{
    std::vector<QString> q;
    // Frames are built beforehand so that formatting stays out of the timed loops. The count must
    // remain 1024 to match the mask 1023 there, and as 64 whole cycles of 16 it wraps without
    // breaking a cycle.
    for (int i = 0; i < 1024; ++i)
        q.push_back(modo.quadro(i));
    return q;
}

// Apply calls this while the benchmarks are being registered, before main; modos() builds its list
// on first use, so it is ready by then.
void nomeia(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(modos().size()); ++i)
        b->Arg(i);
}

void BM_ScaleStrings(benchmark::State& state)
{
    const ModoLeitura& modo = modos()[static_cast<std::size_t>(state.range(0))];
    const auto q = quadros(modo);
    // One interpreter serves the whole run, so it sees the frames as one continuous stream and
    // keeps its state from frame to frame.
    TBalanca balanca;
    modo.configura(balanca);
    std::size_t i = 0;
    for (auto _ : state) {
        balanca.processarString(q[i++ & 1023]);
        benchmark::DoNotOptimize(balanca.Peso());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(modo.nome);
}
BENCHMARK(BM_ScaleStrings)->Apply(nomeia);

// The limit: each string's characters copied once, nothing interpreted.
void BM_CopyStrings(benchmark::State& state)
{
    const ModoLeitura& modo = modos()[static_cast<std::size_t>(state.range(0))];
    const auto q = quadros(modo);
    // The copy has no length check, so frames must stay within 64 characters; the longest now, in
    // "indicador", has 14.
    char16_t destino[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& s = q[i++ & 1023];
        std::memcpy(destino, s.utf16(), static_cast<std::size_t>(s.size()) * sizeof(char16_t));
        benchmark::DoNotOptimize(destino);
        // Makes the compiler treat the copied characters as read, otherwise it could drop the
        // copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(modo.nome);
}
BENCHMARK(BM_CopyStrings)->Apply(nomeia);

// ---------------------------------------------------------------- confirmation

constexpr int kPesagens = 150;   // per benchmark; a session of the demo holds 320 or more halves
// Ties three places together: the estacao of the scale parameters, the ClientName environment
// variable and the nome_terminal written by the raw benchmark.
const char* const kEstacao = "BENCH-STATION";

// Host, port, superuser and password file come from the environment (DIR/env);
// a plant user connects with its own name and password.
PGconn* conecta(const std::string& dbname, const std::string& usuario = {}, const std::string& senha = {})
{
    // libpq stops at the first null keyword, so without a user the password entry is ignored as
    // well and both come from the environment. The two arrays must stay parallel.
    const char* chaves[] = {"dbname", usuario.empty() ? nullptr : "user", "password", nullptr};
    const char* valores[] = {dbname.c_str(), usuario.c_str(), senha.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(chaves, valores, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        const std::string erro = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("connection failed: " + erro);
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return c;
}

std::string executa(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    // Value and error text are both copied before PQclear, which comes before the throw so that a
    // failing statement does not leak its result.
    std::string valor = st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string erro = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql.substr(0, 80) + ": " + erro);
    return valor;
}

// A demo plant in its own clone, the module started on a session of it
// (handed over as the host does) and the pH list on line 1.
class Planta {
public:
    Planta()
        : m_nome("bench_weighing_" + std::to_string(getpid())), m_usuario("BENCH_PESAGEM_" + std::to_string(getpid())),
          m_senha("bench-" + std::to_string(getpid()) + "-" + std::to_string(std::rand())), m_admin(conecta("postgres"))
    {
        // Roles belong to the cluster, not to the database, so the clone's removal leaves the role
        // behind and it needs its own drop. The database goes first, because PostgreSQL refuses to
        // drop a role that objects or privileges still refer to.
        executa(m_admin, "DROP DATABASE IF EXISTS " + m_nome + " WITH (FORCE)");
        executa(m_admin, "DROP ROLE IF EXISTS \"" + m_usuario + "\"");
        executa(m_admin, "CREATE ROLE \"" + m_usuario + "\" LOGIN PASSWORD '" + m_senha + "' IN ROLE \"VORTA_USER\"");
        executa(m_admin, "CREATE DATABASE " + m_nome + " TEMPLATE vorta_template");
        executa(m_admin, "ALTER DATABASE " + m_nome + " SET search_path = \"$user\", public, oracle, vorta_compat");
        PGconn* c = conecta(m_nome);
        executa(c, "SELECT vorta.gera_demo(1, 600)");
        executa(c, "INSERT INTO vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao) VALUES ('" + m_usuario + "', 1, 1)");
        executa(c, "INSERT INTO vorta_pcp.usuario_linha_producao (id_linha_producao, usuario) VALUES (3, '" + m_usuario + "')");
        // The station has the demo's scales, none of them reachable: the benchmark confirms without one.
        executa(c, std::string("UPDATE vorta_pcp.parametro_balanca SET estacao = '") + kEstacao
                       + "', tipo_leitor = 'T', utiliza_leitor_ph = 0");
        executa(c, "UPDATE vorta_pcp.parametro_balanca_item SET comunicacao = 'S', porta = '/nonexistent/balanca'");
        PQfinish(c);
        qputenv("ClientName", kEstacao);
        ModuleStartup();
        m_host = conecta(m_nome, m_usuario, m_senha);
        DBSync(nullptr, m_host, nullptr);
        m_lista = std::make_unique<TF_DigitacaoPH>();
        m_lista->show();
        m_lista->selecionaLinha(1);
        m_lista->B_LocalizaClick();
    }
    ~Planta()
    {
        // The list goes before the module it runs on, and the handed-over connection is closed
        // here once LibExit has returned. A failed drop is only printed, since an exception
        // leaving a destructor would end the program.
        m_lista.reset();
        LibExit();
        PQfinish(m_host);
        try {
            executa(m_admin, "DROP DATABASE IF EXISTS " + m_nome + " WITH (FORCE)");
            executa(m_admin, "DROP ROLE IF EXISTS \"" + m_usuario + "\"");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        PQfinish(m_admin);
    }
    // A second session of the same plant user.
    PGconn* sessao() const { return conecta(m_nome, m_usuario, m_senha); }
    TF_DigitacaoPH& lista() { return *m_lista; }

private:
    std::string m_nome;
    std::string m_usuario;
    std::string m_senha;
    // Stays on the postgres database for the whole life of the plant, as the clone cannot be
    // dropped from a session inside it.
    PGconn* m_admin;
    PGconn* m_host = nullptr;
    std::unique_ptr<TF_DigitacaoPH> m_lista;
};

// Stays null while PGHOST is unset, which the database benchmarks test in order to skip. The
// pointer is returned by reference so that main can destroy the plant while QApplication still
// exists.
std::unique_ptr<Planta>& planta()
{
    static std::unique_ptr<Planta> p;
    if (!p && !qEnvironmentVariableIsEmpty("PGHOST")) p = std::make_unique<Planta>();
    return p;
}

// The carcass number is padded to 13 digits, then come the side and a fixed 1: registro 10001 with
// banda 2 gives "R000000001000121".
QString etiqueta(qlonglong registro, qlonglong banda)
{
    return QStringLiteral("R%1%2%3").arg(registro, 13, 10, QLatin1Char('0')).arg(banda).arg(1);
}

// The timed loop runs inside the modal callback: B_AlteraClick opens the detail screen, and the
// scripted interaction hands it to the lambda in place of a user. The handler must therefore be
// set before that click.
void BM_ConfirmWeighing(benchmark::State& state)
{
    if (!planta()) {
        state.SkipWithError("no cluster: source DIR/env first");
        return;
    }
    ui::ScriptedInteraction roteiro;
    roteiro.onModal([&](QDialog* janela) {
        auto& d = *qobject_cast<TF_DigitacaoPHDetalhe*>(janela);
        d.btnAbrirPesagemClick();
        db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
        // Kept across iterations, so each search goes on from the last half instead of scanning
        // the weighed ones again.
        int linha = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (item.editing()) item.post();
            while (linha < item.recordCount() && !item.value(linha, item.fieldIndex("PESO_LIQUIDO")).isNull()) ++linha;
            if (linha >= item.recordCount()) {
                // SkipWithError only marks the run as failed; the loop has to be left explicitly.
                state.SkipWithError("the session ran out of halves");
                break;
            }
            // The label is built from the current row, so the move must come first for the scanned
            // half to be the one found above.
            item.moveTo(linha);
            d.DataPacketLeitorPacket(nullptr, etiqueta(item.fieldByName("ID_REGISTRO_ABATE").asInteger(),
                                                       item.fieldByName("BANDA").asInteger()));
            // The scale empties and takes the half: one stable frame of 120.5 kg, tare 2.5.
            d.ProcessaLeituraBalanca(QStringLiteral("\x02S0000000\r"));
            d.ProcessaLeituraBalanca(QStringLiteral("\x02S0120500\r"));
            // Finding the half, the label and the scale frames stay outside the measurement; only
            // the confirmation is timed.
            state.ResumeTiming();
            d.btnConfirmaClick();
        }
        // Every confirmation must have stored its weighing.
        if (item.editing()) item.post();
        int pesadas = 0;
        for (int r = 0; r < item.recordCount(); ++r)
            pesadas += item.value(r, item.fieldIndex("PESO_LIQUIDO")).isNull() ? 0 : 1;
        if (pesadas < int(state.iterations())) state.SkipWithError("a confirmation did not store its weighing");
        return int(QDialog::Rejected);
    });
    planta()->lista().B_AlteraClick();
    state.SetItemsProcessed(state.iterations());
}
// Each iteration uses up a half, so the count is fixed instead of being left to the library.
BENCHMARK(BM_ConfirmWeighing)->Iterations(kPesagens)->Unit(benchmark::kMillisecond);

// The limit: the row's weighing columns and the server routine in one
// transaction, on another half of the same session.
void BM_ConfirmRawLibpq(benchmark::State& state)
{
    if (!planta()) {
        state.SkipWithError("no cluster: source DIR/env first");
        return;
    }
    PGconn* c = planta()->sessao();
    // The session is the list's current one, which both benchmarks draw on: 150 halves each make
    // 300, within the 320 a session holds at least.
    const std::string sessao = planta()->lista().MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString().toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        PGresult* r = PQexec(c, ("SELECT id_hist_abertura_camara_item, id_registro_abate, banda"
                                 "  FROM vorta_pec.historico_abertura_camara_item"
                                 " WHERE peso_liquido IS NULL AND id_historico_abertura_camara = " + sessao + " LIMIT 1").c_str());
        // A failed query also reports zero rows, so it ends the run here too.
        if (PQntuples(r) != 1) {
            PQclear(r);
            state.SkipWithError("the session ran out of halves");
            break;
        }
        // Copies, because the parameter arrays below point into these strings after the result has
        // been cleared.
        const std::string item = PQgetvalue(r, 0, 0), registro = PQgetvalue(r, 0, 1), banda = PQgetvalue(r, 0, 2);
        PQclear(r);
        state.ResumeTiming();
        executa(c, "BEGIN");
        const char* valores[] = {item.c_str(), kEstacao};
        r = PQexecParams(c,
                         "UPDATE vorta_pec.historico_abertura_camara_item SET id_tabela_pcp_tendal = 1,"
                         " usuario_pesagem = current_user, tipo_pesagem = 'B', nome_terminal = $2"
                         " WHERE id_hist_abertura_camara_item = $1",
                         2, nullptr, valores, nullptr, nullptr, 0);
        // A failed update aborts the transaction, so the routine's call then fails as well and ok
        // covers both statements.
        PQclear(r);
        // Gross 120.5 less tare 2.5 gives the net 118.0, the same weighing the screen benchmark
        // feeds in. The order must follow $1 to $6.
        const char* pesagem[] = {item.c_str(), "120.5", "118.0", "2.5", registro.c_str(), banda.c_str()};
        r = PQexecParams(c, "SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara($1, $2, $3, $4, $5, $6)", 6,
                         nullptr, pesagem, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        const std::string erro = PQresultErrorMessage(r);
        PQclear(r);
        // The commit is inside the timed part, so the cost of making the weighing durable counts.
        executa(c, ok ? "COMMIT" : "ROLLBACK");
        if (!ok) {
            state.SkipWithError(erro.c_str());
            break;
        }
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfirmRawLibpq)->Iterations(kPesagens)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Left to static destruction, the plant's widgets would outlive the QApplication declared
    // above.
    planta().reset();
    benchmark::Shutdown();
    return 0;
}
