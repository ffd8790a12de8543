// station-chaos: stations recording pH through the module while the database
// server is restarted and the stations' server processes are ended at random.
//
//   station-chaos [--stations N] [--minutes M] [--cluster DIR]
//
// Works on the private cluster named by --cluster (or PGCLUSTER_DIR, as scripts/pgcluster
// writes it) and the libpq environment of its superuser (PGHOST, PGPORT, PGUSER, PGPASSFILE).
// It makes a demo plant in a database of its own, starts N station processes (this program
// with --station), each opening the pH detail of the same chamber session and recording
// readings on its own share of the halves: a label, then a reading, each a new value for
// that half. The station writes down what it was told: stored, or refused with a message.
// At the end every reading is looked up in the halves' change history, which the server
// writes with each stored change, and the figures are printed:
//   readings sent, stored, refused with a message, refused but stored, lost, stored twice
// "lost" (told stored, not in the history) and "stored twice" must be 0.
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <libpq-fe.h>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the cluster

PGconn* conecta(const QString& dbname, const QString& user = {}, const QString& password = {})
{
    const QByteArray db = ("dbname=" + dbname).toUtf8(), u = user.toUtf8(), pw = password.toUtf8();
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

// Records for the given seconds and prints one line per reading: "S item value" when the
// screen took it without a message, "R item value" when it was refused with one.
int estacao(int numero, int total, const QString& banco, const QString& papel, double segundos)
{
    qputenv("ClientName", QStringLiteral("CAOS-%1").arg(numero).toUtf8());
    PGconn* host = conecta(banco, papel, qEnvironmentVariable("STATION_CHAOS_PASSWORD"));
    ModuleStartup();
    DBSync(nullptr, host, nullptr);
    QStringList erros;
    ui::setErrorHandler([&](const std::exception& e) { erros << QString::fromUtf8(e.what()); });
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
            ui::runGuarded([&] { d->DataPacketLeitorPacket(d->DataPacketLeitor, etiqueta); });
            if (!erros.isEmpty() || d->meiaLocalizada().toString() != item) continue;   // no half located: no reading
            // A new value for the half at each reading (4,60 upwards), so each is one change in its history.
            const int n = leiturasDaMeia[item]++;
            const QString valor = QString::number(4.60 + (n % 340) * 0.01, 'f', 2);
            interacao.clear();
            ui::runGuarded([&] { d->DataPacketLeitorPHPacket(d->DataPacketLeitorPH, valor); });
            const bool recusada = !erros.isEmpty() || !interacao.records().isEmpty();
            std::printf("%s %s %s\n", recusada ? "R" : "S", qPrintable(item), qPrintable(valor));
        }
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
        // The history is never changed: only what the run adds counts.
        inicioHistorico = executa(c, QStringLiteral("select coalesce(max(id_historico_alteracao_carcaca), 0) from vorta_pec.historico_alteracao_carcaca"));
        PQfinish(c);
    }
    const double segundos = minutos * 60;
    std::vector<std::unique_ptr<QProcess>> filhos;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("STATION_CHAOS_PASSWORD"), senha);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int k = 0; k < estacoes; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(ambiente);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), QString::number(k), QStringLiteral("--stations"), QString::number(estacoes),
                  QStringLiteral("--database"), banco, QStringLiteral("--role"), papel, QStringLiteral("--seconds"),
                  QString::number(segundos)});
        filhos.push_back(std::move(p));
    }

    // The chaos: every 2 to 8 seconds either the server restarts (down for 0,3 to 2 s) or
    // every station's server process is ended.
    int reinicios = 0, encerramentos = 0;
    QElapsedTimer relogio;
    relogio.start();
    auto* gerador = QRandomGenerator::global();
    while (relogio.elapsed() < segundos * 1000 - 3000) {
        espera(2000 + int(gerador->bounded(6000)));
        if (relogio.elapsed() >= segundos * 1000 - 3000) break;
        if (gerador->bounded(2) == 0) {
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
    long enviadas = 0;
    for (auto& p : filhos) {
        p->waitForFinished(int(segundos * 1000) + 120000);
        const QStringList linhas = QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (const QString& l : linhas) {
            const QStringList partes = l.split(' ');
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
    std::printf("stations %d, minutes %.1f, server restarts %d, station sessions ended %d\n", estacoes, minutos, reinicios,
                encerramentos);
    std::printf("readings sent %ld, stored %ld, refused with a message %ld (of which stored all the same %ld), lost %ld, "
                "stored twice %ld\n",
                enviadas, guardadas, recusadas, recusadasGuardadas, perdidas, duplicadas);
    {
        PGconn* admin = conecta(QStringLiteral("postgres"));
        executa(admin, QStringLiteral("drop database if exists %1 with (force)").arg(banco));
        executa(admin, QStringLiteral("drop role if exists \"%1\"").arg(papel));
        PQfinish(admin);
    }
    return perdidas == 0 && duplicadas == 0 && guardadas > 0 ? 0 : 1;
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
    opcoes.process(app);
    try {
        const int estacoes = qMax(1, opcoes.value(QStringLiteral("stations")).toInt());
        if (opcoes.isSet(QStringLiteral("station")))
            return estacao(opcoes.value(QStringLiteral("station")).toInt(), estacoes, opcoes.value(QStringLiteral("database")),
                           opcoes.value(QStringLiteral("role")), opcoes.value(QStringLiteral("seconds")).toDouble());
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
