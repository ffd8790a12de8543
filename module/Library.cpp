#include "module/Library.h"
#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "module/DataModule_Library.h"
#include "module/U_Erro.h"
#include "module/U_VORTA.h"
#include "ph/U_AnalisePH.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/db/Query.h"
#include "platform/io/ComPort.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Translation.h"
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cstdio>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;
TF_Erro* F_Erro = nullptr;
TDataModule_Library* DataModule_Library = nullptr;
QPointer<TF_DigitacaoPH> F_DigitacaoPH;
QPointer<TF_AnalisePH> F_AnalisePH;

namespace {
// A host without a Qt application of its own gets one owned by the module.
QApplication* ownApplication = nullptr;
std::function<QDateTime()> localClock = [] { return QDateTime::currentDateTime(); };

void initialiseUiPlatform()
{
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "digitacaoph";
    static char* argv[] = {name, nullptr};
    ownApplication = new QApplication(argc, argv);
}

void finaliseUiPlatform()
{
    delete ownApplication;
    ownApplication = nullptr;
}

// The server records the station with what a session changes.
void informaEstacao(db::Connection& conn)
{
    QString estacao;
    ObtemNomeTerminal(estacao);
    db::Query q(&conn);
    q.setSql(QStringLiteral("select set_config('vorta.estacao', :estacao, false) from dual"));
    q.setParam(QStringLiteral("estacao"), estacao);
    q.execSql();
}

// The station's bounds on every wait for the server, section "Conexao" of PORT.INI; a value
// missing or out of its range keeps the default.
db::WaitBounds limitesDeEspera()
{
    QSettings ini(io::workingFolder() + QStringLiteral("PORT.INI"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Conexao"));
    db::WaitBounds b;
    const struct { const char* chave; int* valor; int maximo; } campos[] = {
        {"ServidorSemRespostaSegundos", &b.deadPeerSeconds, 600}, {"ComandoSegundos", &b.statementSeconds, 3600},
        {"TravaSegundos", &b.lockSeconds, 600}, {"TransacaoAbandonadaSegundos", &b.orphanSeconds, 3600}};
    for (const auto& c : campos) {
        bool ok = false;
        const int v = ini.value(QLatin1String(c.chave)).toInt(&ok);
        if (ok && v >= 1 && v <= c.maximo) *c.valor = v;
    }
    return b;
}

int idiomaAtivo()
{
    return DataModule_Library ? DataModule_Library->siLangDispatcher_Main->activeLanguage() : ui::Portuguese;
}

// The operator's words for a wait the server did not answer within its bound, or "".
QString avisoEspera(const std::exception& e)
{
    static const ui::Texts semResposta{QStringLiteral("O servidor não respondeu em %1 s. Reconectando…"),
                                       QStringLiteral("El servidor no respondió en %1 s. Reconectando…"),
                                       QStringLiteral("The server did not answer within %1 s. Reconnecting…")};
    static const ui::Texts comando{QStringLiteral("O servidor não respondeu em %1 s. Tente de novo."),
                                   QStringLiteral("El servidor no respondió en %1 s. Intente de nuevo."),
                                   QStringLiteral("The server did not answer within %1 s. Try again.")};
    static const ui::Texts trava{
        QStringLiteral("Outra estação está gravando este registro há mais de %1 s. Tente de novo em instantes."),
        QStringLiteral("Otra estación está grabando este registro hace más de %1 s. Intente de nuevo en instantes."),
        QStringLiteral("Another station has been writing this record for over %1 s. Try again in a moment.")};
    if (const auto* parada = dynamic_cast<const db::ConnectionStalled*>(&e))
        return semResposta.in(idiomaAtivo()).arg(parada->seconds());
    const auto* erro = dynamic_cast<const db::DbError*>(&e);
    if (!erro || !DataModule_Library) return {};
    const db::WaitBounds& limites = DataModule_Library->Database1.waitBounds();
    // Cancelled by the session's statement timeout, or a lock held past the lock timeout.
    if (erro->sqlState() == QLatin1String("57014")) return comando.in(idiomaAtivo()).arg(limites.statementSeconds);
    if (erro->sqlState() == QLatin1String("55P03")) return trava.in(idiomaAtivo()).arg(limites.lockSeconds);
    return {};
}

// The operator's words for a lost session, in the module's language.
QString avisoConexao(bool desistiu)
{
    static const ui::Texts perdida{QStringLiteral("Conexão com o banco de dados perdida. Reconectando…"),
                                   QStringLiteral("Conexión con la base de datos perdida. Reconectando…"),
                                   QStringLiteral("Database connection lost. Reconnecting…")};
    static const ui::Texts semRetorno{
        QStringLiteral("Não foi possível restabelecer a conexão com o banco de dados. Verifique a rede e o servidor; "
                       "a próxima operação tenta de novo."),
        QStringLiteral("No fue posible restablecer la conexión con la base de datos. Verifique la red y el servidor; "
                       "la próxima operación lo intenta de nuevo."),
        QStringLiteral("The database connection could not be restored. Check the network and the server; "
                       "the next operation tries again.")};
    return (desistiu ? semRetorno : perdida).in(idiomaAtivo());
}

QString avisoRestabelecida()
{
    static const ui::Texts restabelecida{QStringLiteral("Conexão com o banco de dados restabelecida."),
                                         QStringLiteral("Conexión con la base de datos restablecida."),
                                         QStringLiteral("Database connection restored.")};
    return restabelecida.in(idiomaAtivo());
}

// The link's state as the screens show it: a notice, never a dialog, so that the devices
// keep being read and nothing waits for the operator to close a box the outage has outlived.
QString avisoAtual;
void avisa(const QString& texto)
{
    if (texto == avisoAtual) return;
    avisoAtual = texto;
    ui::interaction().notice(texto);
}

void avisaRestabelecida()
{
    const QString texto = avisoRestabelecida();
    avisa(texto);
    QTimer::singleShot(4000, &DataModule_Library->Database1, [texto] {
        if (avisoAtual == texto) avisa(QString());
    });
}

// One dialog at a time: while one of the module's error or connection dialogs
// is open (its own event loop still delivers device packets and retries),
// what else fails is written to the log instead of stacking another dialog.
bool dialogoDeErroAberto = false;

void mostraErro(const std::exception& e)
{
    if (dynamic_cast<const db::ConnectionLost*>(&e)) {
        const QString espera = avisoEspera(e);
        avisa(espera.isEmpty() ? avisoConexao(false) : espera);
        return;
    }
    if (dialogoDeErroAberto || (F_Erro && F_Erro->isVisible())) {
        std::fprintf(stderr, "error while an error dialog is open: %s\n", e.what());
        return;
    }
    dialogoDeErroAberto = true;
    try {
        if (const QString espera = avisoEspera(e); !espera.isEmpty())
            ui::interaction().message(ui::MessageKind::Warning, QStringLiteral("Aviso"), espera);
        else if (F_Erro)
            F_Erro->Translate(e);
    } catch (...) {
        dialogoDeErroAberto = false;
        throw;
    }
    dialogoDeErroAberto = false;
}

template <typename T>
void release(T*& reference)
{
    T* object = reference;
    reference = nullptr;
    delete object;
}
}

void setLocalClock(std::function<QDateTime()> clock) { localClock = std::move(clock); }

bool ModuleStarted() { return DataModule_Library != nullptr; }

void ModuleStartup()
{
    if (ModuleStarted()) return;
    initialiseUiPlatform();
    F_PesquisaGlobal = new TF_PesquisaGlobal();
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
    F_PesquisaGlobal5 = new TF_PesquisaGlobal5();
    F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
    F_Erro = new TF_Erro();
    DataModule_Library = new TDataModule_Library();
    db::Connection& conexao = DataModule_Library->Database1;
    QObject::connect(&conexao, &db::Connection::gaveUp, &conexao, [] { avisa(avisoConexao(true)); });
    QObject::connect(&conexao, &db::Connection::reconnected, &conexao, &avisaRestabelecida);
    // Short dates are "dd/mm/yyyy" inside the module only (ShortDateFormat):
    // the host's default locale is the host's.
}

void DBSync(void*, void* handle, void*)
{
    // A module loaded again after LibExit is already mapped: start it here.
    ModuleStartup();
    ui::setErrorHandler(&mostraErro);
    db::Connection& conn = DataModule_Library->Database1;
    conn.closeDatasets();
    conn.close();
    auto* pg = static_cast<PGconn*>(handle);
    conn.adoptHandle(pg);
    QString parametros;
    LeParametrosSessao(parametros);
    // The list is only replaced while the connection holds no handle.
    conn.adoptHandle(nullptr);
    conn.setParams(parametros.isEmpty() ? QStringList() : parametros.split('\n'));
    conn.adoptHandle(pg);
    bool ok = false;
    const int idioma = conn.param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(ok ? idioma : ui::Portuguese);
    informaEstacao(conn);
    conn.setWaitBounds(limitesDeEspera());
    // The host set the company and formats, the module the station: all come back after a reconnect.
    conn.captureSessionSettings();
}

namespace {
// Opens a screen of the module: without the modal flag it lives until closed;
// with it, only when the server's clock agrees with the station's.
template <typename Tela>
void abreTela(unsigned char modal, QPointer<Tela>* aberta)
{
    ui::runGuarded([modal, aberta] {
        auto* tela = new Tela();
        if (aberta) *aberta = tela;
        if (!modal) {
            tela->setAttribute(Qt::WA_DeleteOnClose);
            tela->show();
            return;
        }
        std::unique_ptr<Tela> dono(tela);
        const QDateTime servidor = DataHoraServidor();
        const qint64 diferenca = qAbs(localClock().secsTo(servidor));
        if (diferenca > 3 * 60 * 60) {
            ui::interaction().message(ui::MessageKind::Warning, QStringLiteral("Aviso"),
                                      QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            return;
        }
        ui::interaction().runModal(tela);
    });
}
} // namespace

void Ex_F_DigitacaoPH(void*, unsigned char modal) { abreTela<TF_DigitacaoPH>(modal, &F_DigitacaoPH); }

void Ex_F_AnalisePH(void*, unsigned char modal) { abreTela<TF_AnalisePH>(modal, &F_AnalisePH); }

void LibExit()
{
    if (F_DigitacaoPH) delete F_DigitacaoPH.data();
    if (F_AnalisePH) delete F_AnalisePH.data();
    avisa(QString());
    ui::setErrorHandler(nullptr);
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_PesquisaGlobal5Report);
    release(F_Erro);
    release(DataModule_Library);
    finaliseUiPlatform();
}
