// station-chaos: stations recording pH and weighing halves through the module while the
// database server is restarted, the stations' server processes are ended and their network
// stalls or is cut.
//
//   station-chaos [--stations N] [--minutes M] [--cluster DIR]
//
// Works on the private cluster named by --cluster (or PGCLUSTER_DIR, as scripts/pgcluster
// writes it) and the libpq environment of its superuser (PGHOST, PGPORT, PGUSER, PGPASSFILE).
// It makes a demo plant in a database of its own with weighing on, gives N stations a login, a
// terminal record with a serial scale and a calibrated meter each, and starts N station
// processes (this program with --station), each reaching the server through a loopback TCP
// proxy of the run's own and opening the pH detail of the same chamber session with the
// weighing open. On a half of its own share a station reads a label, then a pH reading (a new
// value each time); on the next half of its share it reads the label, sends the scale's frames
// through its pseudo-terminal and confirms the weighing (F5), and now and then reverses the
// last weighing ("Última Pesagem"); a half found weighed is reversed first. The stations' wait
// bounds are short (a command 5 s), so a stall longer than that is a lost session. A station
// writes down what it was told about each act: done, or refused with a message; when the session
// fell during an act it waits for the station's own look-up once it is back. At the end every
// act is looked up in what the server holds: the halves' pH change history (written by the
// server with each stored change) and the halves' stock rows, reversed or not. Per act:
//   sent, stored, refused with a message, told refused but stored, told stored but absent;
// then stored twice, screen differs from database, longest freeze of a station's screen.
// It exits 1 when a station process failed, when no reading or no weighing was stored, when
// any of the failure counts is above 0, or when a freeze outlasted the stations' bound.
// STATION_CHAOS_TRACE=1 prints, timed, each fault the run causes, each station's session
// losses and returns, each refused act with what the station was told, and each act whose
// outcome differs from what it was told.
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/QuadroBalanca.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTime>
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

// The time of day for traces, the same clock in every process of the run.
QString agora() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

void espera(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------- one station

const QString kItem = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");
constexpr int kComandoSegundos = 5;   // the stations' statement bound
constexpr int kParametroEstacao = 100;   // the stations' terminal records: this plus the station's number

// What the station says once it is back after a save lost with the session, per act.
struct Conferencia {
    QString gravada, naoGravada;
};
const Conferencia kLeitura{QStringLiteral("A leitura foi gravada."), QStringLiteral("A leitura não foi gravada: leia novamente.")};
const Conferencia kPesagem{QStringLiteral("A pesagem foi gravada."), QStringLiteral("A pesagem não foi gravada: pese novamente.")};
const Conferencia kEstorno{QStringLiteral("O estorno foi gravado."), QStringLiteral("O estorno não foi gravado: estorne novamente.")};
const QString kEstornoFeito = QStringLiteral("Estorno de Etiqueta realizado com sucesso!");

// The act letters of the station's lines.
constexpr char kActoLeitura = 'P', kActoPesagem = 'W', kActoEstorno = 'E';

// Records for the given seconds and prints one line per act: "<act> S item value" when the
// screen said it was done (or said so once back), "<act> R item value" when it was refused
// with a message; acts are P (pH reading), W (weighing: the net) and E (reversal of the last
// weighing: "-"). Then "F ms", its longest freeze, and "D n", its rows that differ from the
// database at the end. Its share of the halves alternates: readings on one, weighings and
// reversals on the next (a weighed half takes no label for a reading).
int estacao(int numero, int total, const QString& banco, const QString& papel, double segundos, int porta)
{
    qputenv("ClientName", QStringLiteral("CAOS-%1").arg(numero).toUtf8());
    // The station's scale: a pseudo-terminal its terminal record names (set up by the plant).
    testsupport::PseudoTerminal balanca;
    if (!balanca.ok()) throw std::runtime_error("cannot open the scale's pseudo-terminal");
    {
        PGconn* admin = conecta(banco);
        executa(admin, QStringLiteral("update vorta_pcp.parametro_balanca_item set porta = '%1' where id_parametro_balanca_item = %2")
                           .arg(balanca.path()).arg(kParametroEstacao + numero));
        PQfinish(admin);
    }
    PGconn* host = conecta(banco, papel, qEnvironmentVariable("STATION_CHAOS_PASSWORD"), porta);
    ModuleStartup();
    DBSync(nullptr, host, nullptr);
    QStringList erros;
    bool perdeuSessao = false;
    // With STATION_CHAOS_TRACE set, the session's ups and downs, each error and each refused act, timed.
    const bool rastro = qEnvironmentVariableIsSet("STATION_CHAOS_TRACE");
    ui::setErrorHandler([&](const std::exception& e) {
        erros << QString::fromUtf8(e.what());
        if (dynamic_cast<const db::ConnectionLost*>(&e)) perdeuSessao = true;
        if (rastro)
            std::fprintf(stderr, "%s station %d: error (link %d): %s\n", qPrintable(agora()), numero, int(db::dataBase().link()), e.what());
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
    if (rastro) {
        const auto rastreia = [numero](const char* oque) {
            return [numero, oque] { std::fprintf(stderr, "%s station %d: %s\n", qPrintable(agora()), numero, oque); };
        };
        QObject::connect(&db::dataBase(), &db::Connection::connectionLost, rastreia("session lost"));
        QObject::connect(&db::dataBase(), &db::Connection::reconnected, rastreia("session back"));
        QObject::connect(&db::dataBase(), &db::Connection::gaveUp, rastreia("gave up"));
    }

    // What the screen told about the act just done: done, or refused. A notice is the link's
    // state (lost, restored), not an answer. When the session fell during the act, the station's
    // look-up once it is back says what the operator is told; an act lost before it sent anything
    // is looked up by no one (it was refused): the session up a while without a look-up says so.
    auto foiFeito = [&](const Conferencia& conferencia, const QString& feito) {
        if (perdeuSessao) {
            QElapsedTimer limite, deVolta;
            limite.start();
            while (limite.elapsed() < 60000 && !interacao.texts().contains(conferencia.gravada)
                   && !interacao.texts().contains(conferencia.naoGravada)) {
                if (db::dataBase().link() != db::Connection::Link::Up) deVolta.invalidate();
                else if (!deVolta.isValid()) deVolta.start();
                else if (deVolta.elapsed() > 2000) break;
                espera(50);
            }
            if (interacao.texts().contains(conferencia.gravada)) return true;
            if (interacao.texts().contains(conferencia.naoGravada)) return false;
        }
        if (!feito.isEmpty()) return interacao.texts().contains(feito);
        return !perdeuSessao && erros.isEmpty()
               && std::none_of(interacao.records().cbegin(), interacao.records().cend(),
                               [](const ui::ScriptedInteraction::Record& r) { return r.kind != ui::MessageKind::Notice; });
    };
    auto anota = [&](char acto, bool feito, const QString& item, const QString& valor) {
        if (!feito && rastro)
            std::fprintf(stderr, "%s station %d: refused %c %s %s (session lost: %d) errors: %s | shown: %s\n", qPrintable(agora()),
                         numero, acto, qPrintable(item),
                         qPrintable(valor), int(perdeuSessao), qPrintable(erros.join(" / ")),
                         qPrintable(interacao.texts().join(" / ")));
        std::printf("%c %s %s %s\n", acto, feito ? "S" : "R", qPrintable(item), qPrintable(valor));
    };
    auto novoActo = [&] {
        erros.clear();
        interacao.clear();
        perdeuSessao = false;
    };

    auto lista = std::make_unique<TF_DigitacaoPH>();
    lista->show();
    lista->selecionaLinha(1);
    lista->B_LocalizaClick();
    QHash<QString, int> actosDaMeia;
    // The reversal dialog: "Última Pesagem", confirmed; the half it names is the one reversed.
    QString estornada;
    interacao.onModal(QStringLiteral("TF_DigitacaoPHDetalheEstorno"), [&](QDialog* dialogo) {
        auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dialogo);
        if (!e) return int(QDialog::Rejected);
        // A dialog that could not load the last weighing names none.
        if (e->idRegistroAbate != 0) estornada = QStringLiteral("R%1%2").arg(qlonglong(e->idRegistroAbate)).arg(int(e->banda));
        interacao.answer(QMessageBox::Yes);
        ui::runGuarded([&] { e->SpeedButton2Click(); });
        return e->result();
    });
    interacao.onModal([&](QDialog* dialogo) {
        auto* d = qobject_cast<TF_DigitacaoPHDetalhe*>(dialogo);
        if (!d) return int(QDialog::Rejected);
        d->parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d->parametroPeriferico.TamanhoMedicaoPH = 4;
        d->parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        d->chkPesagemAuto->setChecked(false);
        age([&] { d->btnAbrirPesagemClick(); });
        if (!d->pesagemAberta()) throw std::runtime_error("the weighing did not open");
        db::Query& itens = *d->Q_Historico_Abertura_Camara_Item;
        auto valor = [&](int linha, const char* campo) { return itens.value(linha, itens.fieldIndex(QLatin1String(campo))); };
        // The half a reversal names, by its slaughter record and band, among the station's rows.
        auto itemDe = [&](const QString& chave) {
            for (int linha = numero; itens.active() && linha < itens.recordCount(); linha += total)
                if (QStringLiteral("R%1%2").arg(valor(linha, "ID_REGISTRO_ABATE").toLongLong()).arg(valor(linha, "BANDA").toInt()) == chave)
                    return valor(linha, "ID_HIST_ABERTURA_CAMARA_ITEM").toString();
            return QString();
        };
        auto estorna = [&] {
            novoActo();
            estornada.clear();
            age([&] { d->btnEstornoClick(); });
            const bool feito = foiFeito(kEstorno, kEstornoFeito);
            // A dialog that named no half reversed nothing: no act.
            if (!estornada.isEmpty()) anota(kActoEstorno, feito, itemDe(estornada), QStringLiteral("-"));
        };
        QElapsedTimer relogio;
        relogio.start();
        int vez = 0;
        while (relogio.elapsed() < segundos * 1000) {
            espera(20 + int(QRandomGenerator::global()->bounded(60)));
            if (!itens.active() || itens.recordCount() <= numero) continue;
            const int linhas = (itens.recordCount() - numero + total - 1) / total;
            const int j = vez++ % linhas;
            const int linha = numero + total * j;
            const bool pesa = j % 2 == 1;
            const QString item = valor(linha, "ID_HIST_ABERTURA_CAMARA_ITEM").toString();
            const qlonglong registro = valor(linha, "ID_REGISTRO_ABATE").toLongLong();
            const int banda = valor(linha, "BANDA").toInt();
            // A half weighed (told so or not) is reversed first: its last weighing is the station's.
            if (pesa && valor(linha, "PESO_LIQUIDO").toDouble() != 0) {
                estorna();
                continue;
            }
            novoActo();
            const QString etiqueta = QStringLiteral("R%1%2%3").arg(registro, 13, 10, QLatin1Char('0')).arg(banda).arg(1);
            age([&] { d->DataPacketLeitorPacket(d->DataPacketLeitor, etiqueta); });
            if (!erros.isEmpty() || d->meiaLocalizada().toString() != item) continue;   // no half located: no act
            const int n = actosDaMeia[item]++;
            if (!pesa) {
                // A new value for the half at each reading (4,60 upwards), so each is one change in its history.
                const QString ph = QString::number(4.60 + (n % 340) * 0.01, 'f', 2);
                novoActo();
                age([&] { d->DataPacketLeitorPHPacket(d->DataPacketLeitorPH, ph); });
                anota(kActoLeitura, foiFeito(kLeitura, {}), item, ph);
                continue;
            }
            // The scale empties, then takes the half; F5 confirms the net once a stable frame armed it.
            const double liquido = 110.0 + (n % 400) * 0.1;
            const double tara = d->ciclo().tara().value_or(0);
            balanca.send(testsupport::quadroBalanca(0) + testsupport::quadroBalanca(liquido + tara));
            QElapsedTimer limite;
            limite.start();
            while (limite.elapsed() < 3000 && !d->ciclo().armado()) espera(10);
            if (!d->ciclo().armado()) continue;   // the frames did not arm it: nothing to confirm
            novoActo();
            age([&] { d->btnConfirmaClick(); });
            const bool feito = foiFeito(kPesagem, {});
            anota(kActoPesagem, feito, item, QString::number(liquido, 'f', 1));
            // Now and then the weighing just told stored is reversed at once.
            if (feito && QRandomGenerator::global()->bounded(2) == 0) estorna();
        }
        // The screen against the database once the session is up: the station's own rows.
        QElapsedTimer limite;
        limite.start();
        while (limite.elapsed() < 60000 && db::dataBase().link() != db::Connection::Link::Up) espera(100);
        espera(500);
        for (int linha = numero; itens.active() && linha < itens.recordCount(); linha += total) {
            const QString item = valor(linha, "ID_HIST_ABERTURA_CAMARA_ITEM").toString();
            const QVariant ph = valor(linha, "VALOR_PH"), peso = valor(linha, "PESO_LIQUIDO");
            ui::runGuarded([&] {
                db::Query q(&db::dataBase());
                q.setSql(QStringLiteral("select valor_ph, peso_liquido from vorta_pec.historico_abertura_camara_item"
                                        " where id_hist_abertura_camara_item = :item"));
                q.setParam(QStringLiteral("item"), item);
                q.open();
                const auto difere = [](const QVariant& naTela, const QVariant& noBanco) {
                    return naTela.isNull() != noBanco.isNull()
                           || (!naTela.isNull() && qRound(naTela.toDouble() * 1000) != qRound(noBanco.toDouble() * 1000));
                };
                if (difere(ph, q.fieldByName(QStringLiteral("VALOR_PH")).value())
                    || difere(peso, q.fieldByName(QStringLiteral("PESO_LIQUIDO")).value()))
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

// ---------------------------------------------------------------- the tally

struct Acto {
    char tipo;
    bool dito;       // told done
    QString valor;   // the reading or the net; "-" for a reversal
};

struct Contagem {
    struct PorActo {
        long enviados = 0, feitos = 0, recusados = 0, recusadosFeitos = 0, ausentes = 0;
    };
    QHash<char, PorActo> porActo;
    long duplicadas = 0;   // changes no act asked for
    long guardadas() const
    {
        long n = 0;
        for (const PorActo& a : porActo) n += a.feitos - a.ausentes;
        return n;
    }
    long falhas() const
    {
        long n = duplicadas;
        for (const PorActo& a : porActo) n += a.recusadosFeitos + a.ausentes;
        return n;
    }
    void imprime(const char* nome, char tipo) const
    {
        const PorActo a = porActo.value(tipo);
        std::printf("%s sent %ld, stored %ld, refused with a message %ld, told refused but stored %ld, told stored but absent %ld\n",
                    nome, a.enviados, a.feitos - a.ausentes + a.recusadosFeitos, a.recusados, a.recusadosFeitos, a.ausentes);
    }
};

// Walks each half's acts of the given kinds along what the server holds for it, in order. A
// reading or a weighing told done must be the half's next change; one refused may be (its
// answer was lost, not its save). A reversal told done must have reversed the half's last
// weighing; one refused may have. Changes left over were made by no act: stored twice.
Contagem confere(const QHash<QString, QVector<Acto>>& actos, const QHash<QString, QVector<QPair<QString, bool>>>& noBanco,
                 const QVector<char>& tipos)
{
    Contagem conta;
    QSet<QString> meias(noBanco.keyBegin(), noBanco.keyEnd());
    for (auto it = actos.cbegin(); it != actos.cend(); ++it)
        if (std::any_of(it->cbegin(), it->cend(), [&](const Acto& a) { return tipos.contains(a.tipo); })) meias.insert(it.key());
    for (const QString& meia : meias) {
        const QVector<QPair<QString, bool>> mudancas = noBanco.value(meia);
        qsizetype proxima = 0, ultima = -1;
        QSet<qsizetype> estornosVistos;
        const QVector<Acto> lista = actos.value(meia);
        for (qsizetype i = 0; i < lista.size(); ++i) {
            const Acto& a = lista[i];
            if (!tipos.contains(a.tipo)) continue;
            Contagem::PorActo& c = conta.porActo[a.tipo];
            ++c.enviados;
            bool feito;
            if (a.tipo == kActoEstorno) {
                // A refused reversal did not do what a later one of the same weighing (no weighing
                // between) was told it did.
                qsizetype seguinte = i + 1;
                while (seguinte < lista.size() && !(lista[seguinte].tipo == kActoEstorno && lista[seguinte].dito)) ++seguinte;
                bool depoisFeito = !a.dito && seguinte < lista.size();
                for (qsizetype k = i + 1; depoisFeito && k < seguinte; ++k) depoisFeito = lista[k].tipo != kActoPesagem;
                feito = !depoisFeito && ultima >= 0 && mudancas[ultima].second && !estornosVistos.contains(ultima);
                if (feito) estornosVistos.insert(ultima);
            } else {
                feito = proxima < mudancas.size() && mudancas[proxima].first == a.valor;
                if (feito) ultima = proxima++;
            }
            if (a.dito) {
                ++c.feitos;
                if (!feito) ++c.ausentes;
            } else {
                ++c.recusados;
                if (feito) ++c.recusadosFeitos;
            }
            if (a.dito != feito && qEnvironmentVariableIsSet("STATION_CHAOS_TRACE"))
                std::fprintf(stderr, "told %s but %s: %c %s %s\n", a.dito ? "stored" : "refused", feito ? "stored" : "absent", a.tipo,
                             qPrintable(meia), qPrintable(a.valor));
        }
        conta.duplicadas += mudancas.size() - proxima;
        for (qsizetype i = 0; i < proxima; ++i)
            if (mudancas[i].second && !estornosVistos.contains(i)) ++conta.duplicadas;
    }
    return conta;
}

// ---------------------------------------------------------------- the run

int conduz(int estacoes, double minutos, const QString& cluster)
{
    const QString banco = QStringLiteral("station_chaos_%1").arg(getpid());
    // Each station logs in as a user of its own, as at the plant: its last weighing is its own.
    auto papel = [](int k) { return QStringLiteral("CAOS_%1_%2").arg(getpid()).arg(k); };
    const QString senha = QUuid::createUuid().toString(QUuid::Id128);
    QString inicioHistorico, inicioQuarteio;
    {
        PGconn* admin = conecta(QStringLiteral("postgres"));
        executa(admin, QStringLiteral("drop database if exists %1").arg(banco));
        executa(admin, QStringLiteral("create database %1 template vorta_template").arg(banco));
        for (int k = 0; k < estacoes; ++k) {
            executa(admin, QStringLiteral("drop role if exists \"%1\"").arg(papel(k)));
            executa(admin, QStringLiteral("create role \"%1\" login password '%2' in role \"VORTA_USER\"").arg(papel(k), senha));
        }
        PQfinish(admin);
        PGconn* c = conecta(banco);
        executa(c, QStringLiteral("select vorta.gera_demo(2, 40)"));
        // Weighing on: a weighing stores the half's stock.
        executa(c, QStringLiteral("update vorta.config_vorta set gerar_estoque_abate = 'A'"));
        // Every half starts with a pH and the chamber open: the acts change halves only, never the session's header.
        executa(c, QStringLiteral("update vorta_pec.historico_abertura_camara_item set valor_ph = 5.00"));
        executa(c, QStringLiteral("update vorta_pec.historico_abertura_camara set data_abertura_camara = localtimestamp(0)"
                                  " where data_abertura_camara is null"));
        for (int k = 0; k < estacoes; ++k) {
            executa(c, QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao) values ('%1', 1, 1)").arg(papel(k)));
            executa(c, QStringLiteral("insert into vorta_pcp.usuario_linha_producao (id_linha_producao, usuario) values (3, '%1')").arg(papel(k)));
            // The station's terminal record: the demo station's, labels typed, its serial scale on a
            // port the station names when it starts.
            executa(c, QStringLiteral("insert into vorta_pcp.parametro_balanca select (jsonb_populate_record(p, jsonb_build_object("
                                      "'id_parametro_balanca', %1, 'estacao', 'CAOS-%2', 'tipo_leitor', 'T', 'utiliza_leitor_ph', 0))).*"
                                      " from vorta_pcp.parametro_balanca p where id_parametro_balanca = 1").arg(kParametroEstacao + k).arg(k));
            executa(c, QStringLiteral("insert into vorta_pcp.parametro_balanca_item select (jsonb_populate_record(i, jsonb_build_object("
                                      "'id_parametro_balanca_item', %1, 'id_parametro_balanca', %1, 'porta', null))).*"
                                      " from vorta_pcp.parametro_balanca_item i where id_parametro_balanca_item = 1").arg(kParametroEstacao + k));
            // Every station's meter calibrated now, as the plant does before the shift.
            executa(c, QStringLiteral("select set_config('vorta.estacao', 'CAOS-%1', false),"
                                      " vorta_pec.calibracao_ph_registra(1, 'caos-%1', '{4.01,7.00}', '{4.01,7.00}', 25)")
                           .arg(k));
        }
        // The history and the stock are never changed: only what the run adds counts.
        inicioHistorico = executa(c, QStringLiteral("select coalesce(max(id_historico_alteracao_carcaca), 0) from vorta_pec.historico_alteracao_carcaca"));
        inicioQuarteio = executa(c, QStringLiteral("select coalesce(max(id_quarteio), 0) from vorta_pcp.quarteio"));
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
                  QStringLiteral("--database"), banco, QStringLiteral("--role"), papel(k), QStringLiteral("--seconds"),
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
        if (qEnvironmentVariableIsSet("STATION_CHAOS_TRACE"))
            std::fprintf(stderr, "%s chaos: %s\n", qPrintable(agora()),
                         falha == 0 ? "server restart" : falha == 1 ? "sessions ended" : falha == 2 ? "stall" : falha == 3 ? "answers held" : "cut");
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
            executa(admin, QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where usename like 'CAOS\\_%1\\_%%'")
                               .arg(getpid()));
            PQfinish(admin);
            ++encerramentos;
        }
    }

    // Each half belongs to one station, so its acts are in the order they were done.
    QHash<QString, QVector<Acto>> actos;   // item -> its acts
    long telaDiferente = 0;
    qint64 maiorParada = 0;
    int estacoesFalharam = 0;
    for (auto& p : filhos) {
        // One may have ended while the last fault was still being played.
        const bool terminou = p->state() == QProcess::NotRunning || p->waitForFinished(int(segundos * 1000) + 180000);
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
            if (partes.size() == 4 && partes[0].size() == 1)
                actos[partes[2]].append({partes[0][0].toLatin1(), partes[1] == QLatin1String("S"), partes[3]});
        }
    }

    // What the server holds: each change of a half's pH, in order, and each weighing of a half
    // (its stock row, reversed or not), in order.
    PGconn* c = conecta(banco);
    auto linhasDe = [&](const char* sql, const QString& desde) {
        const QByteArray d = desde.toLatin1();
        const char* valores[] = {d.constData()};
        PGresult* r = PQexecParams(c, sql, 1, nullptr, valores, nullptr, nullptr, 0);
        QHash<QString, QVector<QPair<QString, bool>>> porMeia;
        for (int i = 0; i < PQntuples(r); ++i)
            porMeia[QString::fromUtf8(PQgetvalue(r, i, 0))].append(
                {QString::fromUtf8(PQgetvalue(r, i, 1)), QByteArray(PQgetvalue(r, i, 2)) == "t"});
        PQclear(r);
        return porMeia;
    };
    const auto mudancasPH = linhasDe("select id_hist_abertura_camara_item::text, round(valor_novo::numeric, 2)::text, false"
                                     " from vorta_pec.historico_alteracao_carcaca"
                                     " where campo = 'VALOR_PH' and id_historico_alteracao_carcaca > $1::numeric"
                                     " order by id_historico_alteracao_carcaca",
                                     inicioHistorico);
    const auto pesagens = linhasDe("select id_hist_abertura_camara_item::text, round(peso_liquido, 1)::text, data_estorno is not null"
                                   " from vorta_pcp.quarteio where id_quarteio > $1::numeric order by id_quarteio",
                                   inicioQuarteio);
    PQfinish(c);
    const Contagem leituras = confere(actos, mudancasPH, {kActoLeitura});
    const Contagem pesadas = confere(actos, pesagens, {kActoPesagem, kActoEstorno});
    std::printf("stations %d (%d failed), minutes %.1f, server restarts %d, station sessions ended %d, network stalls %d,"
                " answers held %d, connections cut %d\n",
                estacoes, estacoesFalharam, minutos, reinicios, encerramentos, paradas, respostasPerdidas, cortes);
    leituras.imprime("readings", kActoLeitura);
    pesadas.imprime("weighings", kActoPesagem);
    pesadas.imprime("reversals", kActoEstorno);
    std::printf("stored twice: readings %ld, weighings or reversals %ld; screen differs from database %ld\n",
                leituras.duplicadas, pesadas.duplicadas, telaDiferente);
    // A station's screen may be held for the command's bound, the 5 s the module waits past it
    // for an answer, and the reset that follows.
    const qint64 limiteParada = (kComandoSegundos + 5 + 5) * 1000;
    std::printf("longest freeze of a station's screen %lld ms (bound %lld ms)\n", maiorParada, limiteParada);
    const bool falhou = estacoesFalharam > 0 || leituras.guardadas() == 0 || pesadas.guardadas() == 0 || leituras.falhas() > 0
                        || pesadas.falhas() > 0 || telaDiferente > 0 || maiorParada > limiteParada;
    {
        PGconn* admin = conecta(QStringLiteral("postgres"));
        executa(admin, QStringLiteral("drop database if exists %1 with (force)").arg(banco));
        for (int k = 0; k < estacoes; ++k) executa(admin, QStringLiteral("drop role if exists \"%1\"").arg(papel(k)));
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
