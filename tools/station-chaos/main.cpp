// station-chaos: stations recording pH through the module while the database server is
// restarted, the stations' server processes are ended and their network stalls or is cut.
//
//   station-chaos [--stations N] [--minutes M] [--cluster DIR]
//
// Works on the private cluster named by --cluster (or PGCLUSTER_DIR, as scripts/pgcluster
// writes it) and the libpq environment of its superuser (PGHOST, PGPORT, PGUSER, PGPASSFILE).
// It makes a demo plant in a database of its own, calibrates N stations' meters and starts N
// station processes (this program with --station), each reaching the server through a loopback
// TCP proxy of the run's own and opening the pH detail of the same chamber session: a label,
// then a reading, each a new value for a half of its own share. The stations' wait bounds are
// short (a command 5 s), so a stall longer than that is a lost session. A station writes down
// what it was told: stored, or refused with a message; when the session fell during a save it
// waits for the station's own look-up once it is back. At the end every reading is looked up
// in the halves' change history, which the server writes with each stored change:
//   sent, stored, refused with a message, told refused but stored, told stored but absent,
//   stored twice, screen differs from database, longest freeze of a station's screen
// It exits 1 when a station process failed, when nothing was stored, when any of the failure
// counts is above 0, or when a freeze outlasted the stations' bound.
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/support/ProxyTcp.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <libpq-fe.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the cluster

PGconn* conecta(const QString& dbname, const QString& user = {}, const QString& password = {}, int porta = 0)
{
    const QString info = porta ? QStringLiteral("host=127.0.0.1 port=%1 dbname=%2").arg(porta).arg(dbname) : "dbname=" + dbname;
    const QByteArray db = info.toUtf8(), u = user.toUtf8(), pw = password.toUtf8();
    std::vector<const char*> keys{"dbname"}, values{db.constData()};
    if (!user.isEmpty()) { keys.push_back("user"); values.push_back(u.constData()); }
    if (!password.isEmpty()) { keys.push_back("password"); values.push_back(pw.constData()); }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string erro = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect to " + dbname.toStdString() + ": " + erro);
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return c;
}

QString executa(PGconn* c, const QString& sql)
{
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    QString out;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    const std::string erro = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(erro + " in " + sql.toStdString());
    return out;
}

// pg_ctl as the cluster's owner (the server refuses to run as root).
bool pgCtl(const QString& cluster, const QStringList& args)
{
    QStringList comando{qEnvironmentVariable("PGBIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + QStringLiteral("/pg_ctl"),
                        QStringLiteral("-D"), cluster + QStringLiteral("/data")};
    comando << args;
    QString programa = comando.takeFirst();
    if (geteuid() == 0) {
        comando = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), programa} + comando;
        programa = QStringLiteral("runuser");
    }
    QProcess p;
    p.start(programa, comando);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

void espera(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------- one station

const QString kItem = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");
constexpr int kComandoSegundos = 5;   // the stations' statement bound

const QString kGravada = QStringLiteral("A leitura foi gravada.");
const QString kNaoGravada = QStringLiteral("A leitura não foi gravada: leia novamente.");

// Records for the given seconds and prints one line per reading: "S item value" when the
// screen took it without a message (or said so once back), "R item value" when it was
// refused with one; then "F ms", its longest freeze, and "D n", its rows that differ from
// the database at the end.
int estacao(int numero, int total, const QString& banco, const QString& papel, double segundos, int porta)
{
    qputenv("ClientName", QStringLiteral("CAOS-%1").arg(numero).toUtf8());
    PGconn* host = conecta(banco, papel, qEnvironmentVariable("STATION_CHAOS_PASSWORD"), porta);
    ModuleStartup();
    DBSync(nullptr, host, nullptr);
    QStringList erros;
    bool perdeuSessao = false;
    ui::setErrorHandler([&](const std::exception& e) {
        erros << QString::fromUtf8(e.what());
        if (dynamic_cast<const db::ConnectionLost*>(&e)) perdeuSessao = true;
    });
    qint64 maiorParada = 0;
    // Each thing the station does runs on the screen's thread: how long it held the screen.
    auto age = [&](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        ui::runGuarded(f);
        maiorParada = qMax(maiorParada, t.elapsed());
    };
    int diferentes = 0;
    ui::ScriptedInteraction interacao;

    auto lista = std::make_unique<TF_DigitacaoPH>();
    lista->show();
    lista->selecionaLinha(1);
    lista->B_LocalizaClick();
    QHash<QString, int> leiturasDaMeia;
    interacao.onModal([&](QDialog* dialogo) {
        auto* d = qobject_cast<TF_DigitacaoPHDetalhe*>(dialogo);
        if (!d) return int(QDialog::Rejected);
        d->parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d->parametroPeriferico.TamanhoMedicaoPH = 4;
        d->parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        db::Query& itens = *d->Q_Historico_Abertura_Camara_Item;
        QElapsedTimer relogio;
        relogio.start();
        int vez = 0;
        while (relogio.elapsed() < segundos * 1000) {
            espera(20 + int(QRandomGenerator::global()->bounded(60)));
            if (!itens.active() || itens.recordCount() <= numero) continue;
            const int linhas = (itens.recordCount() - numero + total - 1) / total;
            const int linha = numero + total * (vez++ % linhas);
            const QString item = itens.value(linha, itens.fieldIndex(kItem)).toString();
            const qlonglong registro = itens.value(linha, itens.fieldIndex(QStringLiteral("ID_REGISTRO_ABATE"))).toLongLong();
            const int banda = itens.value(linha, itens.fieldIndex(QStringLiteral("BANDA"))).toInt();
            erros.clear();
            interacao.clear();
            const QString etiqueta = QStringLiteral("R%1%2%3").arg(registro, 13, 10, QLatin1Char('0')).arg(banda).arg(1);
            age([&] { d->DataPacketLeitorPacket(d->DataPacketLeitor, etiqueta); });
            if (!erros.isEmpty() || d->meiaLocalizada().toString() != item) continue;   // no half located: no reading
            // A new value for the half at each reading (4,60 upwards), so each is one change in its history.
            const int n = leiturasDaMeia[item]++;
            const QString valor = QString::number(4.60 + (n % 340) * 0.01, 'f', 2);
            interacao.clear();
            perdeuSessao = false;
            age([&] { d->DataPacketLeitorPHPacket(d->DataPacketLeitorPH, valor); });
            // A notice is the link's state (lost, restored), not an answer to this reading.
            const auto recusou = [&] {
                return std::any_of(interacao.records().cbegin(), interacao.records().cend(),
                                   [](const ui::ScriptedInteraction::Record& r) { return r.kind != ui::MessageKind::Notice; });
            };
            bool recusada = !erros.isEmpty() || recusou();
            if (perdeuSessao) {
                // What the station says once it is back is what it told the operator.
                QElapsedTimer limite;
                limite.start();
                while (limite.elapsed() < 60000 && !interacao.texts().contains(kGravada)
                       && !interacao.texts().contains(kNaoGravada))
                    espera(50);
                recusada = !interacao.texts().contains(kGravada);
            }
            // With STATION_CHAOS_TRACE set, what each station was told about each refused reading.
            if (recusada && qEnvironmentVariableIsSet("STATION_CHAOS_TRACE"))
                std::fprintf(stderr, "refused %s %s (session lost: %d) errors: %s | shown: %s\n", qPrintable(item),
                             qPrintable(valor), int(perdeuSessao), qPrintable(erros.join(" / ")),
                             qPrintable(interacao.texts().join(" / ")));
            std::printf("%s %s %s\n", recusada ? "R" : "S", qPrintable(item), qPrintable(valor));
        }
        // The screen against the database once the session is up: the station's own rows.
        QElapsedTimer limite;
        limite.start();
        while (limite.elapsed() < 60000 && db::dataBase().link() != db::Connection::Link::Up) espera(100);
        espera(500);
        for (int linha = numero; itens.active() && linha < itens.recordCount(); linha += total) {
            const QString item = itens.value(linha, itens.fieldIndex(kItem)).toString();
            const QVariant naTela = itens.value(linha, itens.fieldIndex(QStringLiteral("VALOR_PH")));
            ui::runGuarded([&] {
                db::Query q(&db::dataBase());
                q.setSql(QStringLiteral("select valor_ph from vorta_pec.historico_abertura_camara_item"
                                        " where id_hist_abertura_camara_item = :item"));
                q.setParam(QStringLiteral("item"), item);
                q.open();
                const QVariant noBanco = q.fieldByName(QStringLiteral("VALOR_PH")).value();
                if (naTela.isNull() != noBanco.isNull()
                    || (!naTela.isNull() && qRound(naTela.toDouble() * 100) != qRound(noBanco.toDouble() * 100)))
                    ++diferentes;
            });
        }
        std::printf("F %lld\nD %d\n", maiorParada, diferentes);
        std::fflush(stdout);
        return int(QDialog::Rejected);
    });
    lista->B_AlteraClick();
    lista.reset();
    ui::setErrorHandler(nullptr);
    LibExit();
    PQfinish(host);
    return 0;
}

// ---------------------------------------------------------------- the run

int conduz(int estacoes, double minutos, const QString& cluster)
{
    const QString banco = QStringLiteral("station_chaos_%1").arg(getpid());
    const QString papel = QStringLiteral("CAOS_%1").arg(getpid());
    const QString senha = QUuid::createUuid().toString(QUuid::Id128);
    QString inicioHistorico;
    {
        PGconn* admin = conecta(QStringLiteral("postgres"));
        executa(admin, QStringLiteral("drop database if exists %1").arg(banco));
        executa(admin, QStringLiteral("create database %1 template vorta_template").arg(banco));
        executa(admin, QStringLiteral("drop role if exists \"%1\"").arg(papel));
        executa(admin, QStringLiteral("create role \"%1\" login password '%2' in role \"VORTA_USER\"").arg(papel, senha));
        PQfinish(admin);
        PGconn* c = conecta(banco);
        executa(c, QStringLiteral("select vorta.gera_demo(2, 40)"));
        executa(c, QStringLiteral("update vorta.config_vorta set gerar_estoque_abate = 'N'"));
        executa(c, QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao) values ('%1', 1, 1)").arg(papel));
        executa(c, QStringLiteral("insert into vorta_pcp.usuario_linha_producao (id_linha_producao, usuario) values (3, '%1')").arg(papel));
        // Every half starts with a pH: the readings change values only, never the session's header.
        executa(c, QStringLiteral("update vorta_pec.historico_abertura_camara_item set valor_ph = 5.00"));
        // Every station's meter calibrated now, as the plant does before the shift.
        for (int k = 0; k < estacoes; ++k)
            executa(c, QStringLiteral("select set_config('vorta.estacao', 'CAOS-%1', false),"
                                      " vorta_pec.calibracao_ph_registra(1, 'caos-%1', '{4.01,7.00}', '{4.01,7.00}', 25)")
                           .arg(k));
        // The history is never changed: only what the run adds counts.
        inicioHistorico = executa(c, QStringLiteral("select coalesce(max(id_historico_alteracao_carcaca), 0) from vorta_pec.historico_alteracao_carcaca"));
        PQfinish(c);
    }
    // The stations' short bounds: their station settings in a folder of the run's own.
    QTemporaryDir pastaEstacoes;
    QDir().mkpath(pastaEstacoes.path() + QStringLiteral("/QUILLANE"));
    {
        QFile ini(pastaEstacoes.path() + QStringLiteral("/QUILLANE/PORT.INI"));
        if (!ini.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the stations' settings");
        ini.write("[Conexao]\nServidorSemRespostaSegundos=5\nComandoSegundos=" + QByteArray::number(kComandoSegundos)
                  + "\nTravaSegundos=3\nTransacaoAbandonadaSegundos=10\n");
    }
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")), qEnvironmentVariableIntValue("PGPORT")};
    if (!proxy.ok()) throw std::runtime_error("cannot start the proxy");
    const double segundos = minutos * 60;
    std::vector<std::unique_ptr<QProcess>> filhos;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("STATION_CHAOS_PASSWORD"), senha);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("TMPDIR"), pastaEstacoes.path());
    for (int k = 0; k < estacoes; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(ambiente);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), QString::number(k), QStringLiteral("--stations"), QString::number(estacoes),
                  QStringLiteral("--database"), banco, QStringLiteral("--role"), papel, QStringLiteral("--seconds"),
                  QString::number(segundos), QStringLiteral("--port"), QString::number(proxy.port())});
        filhos.push_back(std::move(p));
    }

    // The chaos: every 2 to 8 seconds one of: the server restarts (down for 0,3 to 2 s), every
    // station's server process is ended, the network stalls both ways or only on the way back
    // (1 to 12 s: past the stations' bound or not), or every connection is cut.
    int reinicios = 0, encerramentos = 0, paradas = 0, respostasPerdidas = 0, cortes = 0;
    QElapsedTimer relogio;
    relogio.start();
    auto* gerador = QRandomGenerator::global();
    while (relogio.elapsed() < segundos * 1000 - 3000) {
        espera(2000 + int(gerador->bounded(6000)));
        if (relogio.elapsed() >= segundos * 1000 - 3000) break;
        const int falha = int(gerador->bounded(5));
        if (falha == 2 || falha == 3) {
            (falha == 2 ? proxy.stall(true) : proxy.stallReplies(true));
            espera(1000 + int(gerador->bounded(11000)));
            proxy.stall(false);
            proxy.stallReplies(false);
            ++(falha == 2 ? paradas : respostasPerdidas);
        } else if (falha == 4) {
            proxy.cutAll();
            ++cortes;
        } else if (falha == 0) {
            if (!pgCtl(cluster, {QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}))
                std::fprintf(stderr, "station-chaos: pg_ctl stop failed\n");
            espera(300 + int(gerador->bounded(1700)));
            if (!pgCtl(cluster, {QStringLiteral("-l"), cluster + QStringLiteral("/server.log"), QStringLiteral("-w"),
                                 QStringLiteral("start")}))
                std::fprintf(stderr, "station-chaos: pg_ctl start failed\n");
            ++reinicios;
        } else {
            PGconn* admin = conecta(QStringLiteral("postgres"));
            executa(admin, QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where usename = '%1'").arg(papel));
            PQfinish(admin);
            ++encerramentos;
        }
    }

    // Each half belongs to one station, so its readings are in the order they were sent.
    QHash<QString, QVector<QPair<bool, QString>>> leituras;   // item -> (told stored, value)
    long enviadas = 0, telaDiferente = 0;
    qint64 maiorParada = 0;
    int estacoesFalharam = 0;
    for (auto& p : filhos) {
        const bool terminou = p->waitForFinished(int(segundos * 1000) + 180000);
        if (!terminou || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            ++estacoesFalharam;
            std::fprintf(stderr, "station-chaos: a station %s\n",
                         !terminou ? "did not finish"
                                   : p->exitStatus() != QProcess::NormalExit ? "crashed"
                                                                           : qPrintable(QStringLiteral("ended with %1").arg(p->exitCode())));
            if (!terminou) p->kill();
        }
        const QStringList linhas = QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (const QString& l : linhas) {
            const QStringList partes = l.split(' ');
            if (partes.size() == 2 && partes[0] == QLatin1String("F")) maiorParada = qMax(maiorParada, partes[1].toLongLong());
            if (partes.size() == 2 && partes[0] == QLatin1String("D")) telaDiferente += partes[1].toLong();
            if (partes.size() != 3) continue;
            ++enviadas;
            leituras[partes[1]].append({partes[0] == QLatin1String("S"), partes[2]});
        }
    }

    // What the server holds: each change of a half's pH, in order.
    PGconn* c = conecta(banco);
    const QByteArray desde = inicioHistorico.toLatin1();
    const char* valores[] = {desde.constData()};
    PGresult* r = PQexecParams(c, "select id_hist_abertura_camara_item::text, valor_novo from vorta_pec.historico_alteracao_carcaca"
                                  " where campo = 'VALOR_PH' and id_historico_alteracao_carcaca > $1::numeric"
                                  " order by id_historico_alteracao_carcaca",
                               1, nullptr, valores, nullptr, nullptr, 0);
    QHash<QString, QStringList> historico;
    for (int i = 0; i < PQntuples(r); ++i)
        historico[QString::fromUtf8(PQgetvalue(r, i, 0))] << QString::number(QByteArray(PQgetvalue(r, i, 1)).toDouble(), 'f', 2);
    PQclear(r);
    PQfinish(c);
    // Walks each half's readings along its history: a reading told stored must be the next
    // change; a refused one may be (its answer was lost, not its save). Changes left over
    // were stored without a reading of their own: stored twice.
    long guardadas = 0, recusadas = 0, recusadasGuardadas = 0, perdidas = 0, duplicadas = 0;
    QSet<QString> meias(leituras.keyBegin(), leituras.keyEnd());
    for (auto it = historico.keyBegin(); it != historico.keyEnd(); ++it) meias.insert(*it);
    for (const QString& meia : meias) {
        const QStringList mudancas = historico.value(meia);
        qsizetype proxima = 0;
        for (const auto& [contada, valor] : leituras.value(meia)) {
            const bool noBanco = proxima < mudancas.size() && mudancas[proxima] == valor;
            if (noBanco) ++proxima;
            if (contada) {
                ++guardadas;
                if (!noBanco) ++perdidas;
            } else {
                ++recusadas;
                if (noBanco) ++recusadasGuardadas;
            }
        }
        duplicadas += mudancas.size() - proxima;
    }
    std::printf("stations %d (%d failed), minutes %.1f, server restarts %d, station sessions ended %d, network stalls %d,"
                " answers held %d, connections cut %d\n",
                estacoes, estacoesFalharam, minutos, reinicios, encerramentos, paradas, respostasPerdidas, cortes);
    std::printf("readings sent %ld, stored %ld, refused with a message %ld, told refused but stored %ld, told stored but absent %ld,"
                " stored twice %ld, screen differs from database %ld\n",
                enviadas, guardadas, recusadas, recusadasGuardadas, perdidas, duplicadas, telaDiferente);
    // A station's screen may be held for the command's bound, the 5 s the module waits past it
    // for an answer, and the reset that follows.
    const qint64 limiteParada = (kComandoSegundos + 5 + 5) * 1000;
    std::printf("longest freeze of a station's screen %lld ms (bound %lld ms)\n", maiorParada, limiteParada);
    const bool falhou = estacoesFalharam > 0 || guardadas == 0 || recusadasGuardadas > 0 || perdidas > 0 || duplicadas > 0
                        || telaDiferente > 0 || maiorParada > limiteParada;
    {
        PGconn* admin = conecta(QStringLiteral("postgres"));
        executa(admin, QStringLiteral("drop database if exists %1 with (force)").arg(banco));
        executa(admin, QStringLiteral("drop role if exists \"%1\"").arg(papel));
        PQfinish(admin);
    }
    if (falhou) std::fprintf(stderr, "station-chaos: FAILED\n");
    return falhou ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Stations recording pH while the database server blinks."));
    opcoes.addHelpOption();
    opcoes.addOption({QStringLiteral("stations"), QStringLiteral("Simulated stations."), QStringLiteral("N"), QStringLiteral("4")});
    opcoes.addOption({QStringLiteral("minutes"), QStringLiteral("Length of the run."), QStringLiteral("M"), QStringLiteral("1")});
    opcoes.addOption({QStringLiteral("cluster"), QStringLiteral("Cluster folder (default PGCLUSTER_DIR)."), QStringLiteral("DIR")});
    // A station process, started by the run itself.
    opcoes.addOption({QStringLiteral("station"), QStringLiteral("(internal)"), QStringLiteral("K")});
    opcoes.addOption({QStringLiteral("database"), QStringLiteral("(internal)"), QStringLiteral("NAME")});
    opcoes.addOption({QStringLiteral("role"), QStringLiteral("(internal)"), QStringLiteral("ROLE")});
    opcoes.addOption({QStringLiteral("seconds"), QStringLiteral("(internal)"), QStringLiteral("S")});
    opcoes.addOption({QStringLiteral("port"), QStringLiteral("(internal)"), QStringLiteral("P")});
    opcoes.process(app);
    try {
        const int estacoes = qMax(1, opcoes.value(QStringLiteral("stations")).toInt());
        if (opcoes.isSet(QStringLiteral("station")))
            return estacao(opcoes.value(QStringLiteral("station")).toInt(), estacoes, opcoes.value(QStringLiteral("database")),
                           opcoes.value(QStringLiteral("role")), opcoes.value(QStringLiteral("seconds")).toDouble(),
                           opcoes.value(QStringLiteral("port")).toInt());
        const QString cluster = opcoes.isSet(QStringLiteral("cluster")) ? opcoes.value(QStringLiteral("cluster"))
                                                                        : qEnvironmentVariable("PGCLUSTER_DIR");
        if (cluster.isEmpty()) {
            std::fprintf(stderr, "station-chaos: name the cluster folder (--cluster or PGCLUSTER_DIR)\n");
            return 2;
        }
        return conduz(estacoes, opcoes.value(QStringLiteral("minutes")).toDouble(), cluster);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station-chaos: %s\n", e.what());
        return 2;
    }
}
