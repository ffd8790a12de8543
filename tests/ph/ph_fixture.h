#pragma once
// The pH screens on a fresh demo plant: the module started as the host loads
// it, a plant login handed over through DBSync, and a scripted interaction
// service. Today's sessions are untouched, earlier days have pH recorded.
#include "labels/U_GeraEtiquetaProducao.h"
#include "module/DataModule_Library.h"
#include "module/Library.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "tests/io/PseudoTerminal.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/support/LabelJobs.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/QuadroBalanca.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTableView>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <functional>
#include <ostream>
#include <memory>
#include <typeinfo>

namespace testsupport {

// Lets the event loop deliver device data until the condition holds.
template <class F>
bool espera(F condicao, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condicao() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return condicao();
}

} // namespace testsupport

// QStrings in failure output as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class PhScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every step names itself when it fails, so a failed set-up says which one did.
        ASSERT_EQ(TGeraEtiquetaTesteira::trabalhosEmAndamento(), 0) << "set-up: label jobs of an earlier test still running";
        ASSERT_NO_FATAL_FAILURE(passo("demo plant", [&] { tdb.exec("select vorta.gera_demo(2, 40)"); }));
        // Labels locate halves without the weighing unless a test turns it on.
        ASSERT_NO_FATAL_FAILURE(passo("plant settings", [&] { tdb.exec("update vorta.config_vorta set gerar_estoque_abate = 'N'"); }));
        ASSERT_NO_FATAL_FAILURE(passo("login role", [&] { tdb.createLoginRole(role, password); }));
        ASSERT_NO_FATAL_FAILURE(passo("plant user and line", [&] {
            tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao)"
                                    " values ('%1', 1, 1)").arg(role));
            tdb.exec(QStringLiteral("insert into vorta_pcp.usuario_linha_producao (id_linha_producao, usuario)"
                                    " values (3, '%1')").arg(role));
        }));
        // The station's pH meter was calibrated at the start of the shift.
        ASSERT_NO_FATAL_FAILURE(passo("meter calibration", [&] { calibraEstacao({4.01, 7.00}); }));
        qputenv("ClientName", estacao.toUtf8());
        ASSERT_NO_FATAL_FAILURE(passo("module start", [&] { ModuleStartup(); }));
        ASSERT_NO_FATAL_FAILURE(passo("plant login", [&] { host = connectAsPlantUser(); }));
        ASSERT_EQ(PQstatus(host), CONNECTION_OK) << "set-up step \"plant login\" failed";
        ASSERT_NO_FATAL_FAILURE(passo("module session (DBSync)", [&] { DBSync(nullptr, host, nullptr); }));
        ui::setErrorHandler([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }

    void TearDown() override
    {
        lista.reset();
        // A label job left running would reach the next test's module.
        EXPECT_TRUE(aguardaEtiquetas()) << "tear-down: label jobs still running";
        ui::setErrorHandler(nullptr);
        LibExit();
        PQfinish(host);
        qunsetenv("ClientName");
    }

    // Runs one set-up step; what it throws becomes a failure naming the step.
    template <typename Corpo>
    static void passo(const char* nome, Corpo&& corpo)
    {
        try {
            corpo();
        } catch (const std::exception& e) {
            FAIL() << "set-up step \"" << nome << "\" failed: " << (*e.what() ? e.what() : "(exception without message)")
                   << " [" << typeid(e).name() << "]";
        } catch (...) {
            FAIL() << "set-up step \"" << nome << "\" failed with an exception of unknown type";
        }
    }

    static bool aguardaEtiquetas(int timeoutMs = 30000) { return testsupport::aguardaEtiquetas(timeoutMs); }

    PGconn* connectAsPlantUser() const
    {
        PGconn* c = tdb.connectAs(role, password);
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << "plant login " << role.toStdString() << ": " << PQerrorMessage(c);
        return c;
    }

    // The module's session through a proxy of the test's (a network that can stall), with
    // short wait bounds; the list opens again on it.
    void moduloPeloProxy(const testsupport::ProxyTcp& proxy)
    {
        const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2").arg(proxy.port()).arg(tdb.name()).toUtf8();
        const QByteArray u = role.toUtf8(), s = password.toUtf8();
        const char* keys[] = {"dbname", "user", "password", nullptr};
        const char* values[] = {info.constData(), u.constData(), s.constData(), nullptr};
        PGconn* pelaRede = PQconnectdbParams(keys, values, 1);
        ASSERT_EQ(PQstatus(pelaRede), CONNECTION_OK) << PQerrorMessage(pelaRede);
        PQfinish(host);
        host = pelaRede;   // ended with the fixture
        DBSync(nullptr, host, nullptr);
        DataModule_Library->Database1.setWaitBounds(db::WaitBounds{2, 2, 1, 2});
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }

    // The list shown for a line and date (today by default).
    TF_DigitacaoPH* abreLista(int linha = 1, QDate data = {})
    {
        lista = std::make_unique<TF_DigitacaoPH>();
        lista->show();
        EXPECT_TRUE(lista->selecionaLinha(linha));
        if (data.isValid())
            lista->cxDateEdit1->setDate(data);
        else
            lista->B_LocalizaClick();
        return lista.get();
    }

    // Opens the list's current session on the detail screen and runs `corpo`
    // while it is shown; the screen then closes as "&Sair" would.
    void comDetalhe(const std::function<void(TF_DigitacaoPHDetalhe&)>& corpo)
    {
        scripted.onModal([&](QDialog* d) {
            auto* detalhe = qobject_cast<TF_DigitacaoPHDetalhe*>(d);
            EXPECT_NE(detalhe, nullptr);
            if (detalhe) corpo(*detalhe);
            return int(QDialog::Rejected);
        });
        lista->B_AlteraClick();
    }

    // Moves the list to the session of a chamber.
    bool vaiParaCamara(int codigoCamara)
    {
        return lista->MainTable->locate("CODIGO_CAMARA", codigoCamara);
    }

    QString scalar(const QString& sql) const { return tdb.scalar(sql); }

    // A calibration of this station's meter as its routine records it (buffers 4.01 and 7.00
    // read as given at 25 °C, where they are their nominal values); returns its key.
    QString calibraEstacao(const QVector<double>& leituras) const
    {
        QStringList l;
        for (double v : leituras) l << QString::number(v, 'f', 3);
        // One connection: the station is a setting of the session that calls the routine.
        return tdb.scalar(QStringLiteral("select set_config('vorta.estacao', '%1', false);"
                                         " select vorta_pec.calibracao_ph_registra(1, 'medidor-teste', '{4.01,7.00}', '{%2}', 25)")
                              .arg(estacao, l.join(',')));
    }

    // What the operator was shown, without the detail screen's own modal
    // show; texts as the standard message shows them (trimmed).
    QStringList textos() const
    {
        QStringList t;
        for (const auto& r : scripted.records())
            if (r.dialogClass != QLatin1String("TF_DigitacaoPHDetalhe")) t << r.text.trimmed();
        return t;
    }
    static QStringList texto(const char* mensagem) { return {QString::fromUtf8(mensagem).trimmed()}; }

    // A carcass of today hung in a chamber (a release of that chamber stays).
    void penduraCarcacaDeHojeNaCamara(const QVariant& idCamara) const
    {
        tdb.exec(QStringLiteral("update vorta_pec.registro_abate set id_endereco_almoxarifado ="
                                " (select min(id_endereco_almoxarifado) from vorta_mat.endereco_almoxarifado where id_camara = %1)"
                                " where id_registro_abate = (select min(id_registro_abate) from vorta_pec.registro_abate"
                                "                             where data_abate = current_date)")
                     .arg(idCamara.toString()));
    }

    // The label of a half as the plant prints it.
    static QString etiqueta(qlonglong registro, int banda, int origem = 1)
    {
        return QStringLiteral("R%1%2%3").arg(registro, 13, 10, QLatin1Char('0')).arg(banda).arg(origem);
    }

    int id(const char* coluna, db::Dataset& ds) const { return ds.fieldByName(coluna).asInteger(); }

    testsupport::TestDatabase tdb;
    const QString role = "OPERADOR_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString password = "senha-de-teste";
    QString estacao = QStringLiteral("ESTACAO-TESTE");
    PGconn* host = nullptr;
    ui::ScriptedInteraction scripted;
    QStringList errors;
    std::unique_ptr<TF_DigitacaoPH> lista;
};

// The screens with the weighing on this station: the station takes the demo
// station's scale on a pseudo-terminal, labels are typed, and its PORT.INI
// lives in a temporary folder of the test's own.
class EstacaoComBalancaTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pastaTemporaria.isValid());
        tmpAnterior = qgetenv("TMPDIR");
        qputenv("TMPDIR", pastaTemporaria.path().toUtf8());
        PhScreenTest::SetUp();
        ASSERT_TRUE(balanca.ok());
        tdb.exec("update vorta.config_vorta set gerar_estoque_abate = 'A'");
        tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca set estacao = '%1', tipo_leitor = 'T', utiliza_leitor_ph = 0"
                                " where id_parametro_balanca = 1").arg(estacao));
        tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca_item set porta = '%1' where id_parametro_balanca_item = 1")
                     .arg(balanca.path()));
    }
    void TearDown() override
    {
        PhScreenTest::TearDown();
        qputenv("TMPDIR", tmpAnterior);
    }

    QTemporaryDir pastaTemporaria;
    QByteArray tmpAnterior;
    testsupport::PseudoTerminal balanca;
};
