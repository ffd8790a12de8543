// The detail screen when the database session is lost between a label and its
// reading (the server process ended, the server restarted) or during the item
// re-read: the operator is told, nothing is shown that is not stored, the screen
// comes back by itself on the same row, and the next label and reading land once.
#include "tests/ph/ph_fixture.h"
#include "tests/support/ServidorDeTeste.h"

#include "module/DataModule_Library.h"
#include "platform/ui/Translation.h"

#include <QTest>

namespace {

using testsupport::ServidorDeTeste;

const QString kPerdida = QString::fromUtf8("Conexão com o banco de dados perdida. Reconectando…");

class ReconexaoTelaTest : public PhScreenTest {
protected:
    void SetUp() override
    {
        QString motivo;
        if (!ServidorDeTeste::disponivel(&motivo)) FAIL() << motivo.toStdString();
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
    }
    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    static qlonglong registro(TF_DigitacaoPHDetalhe& d, int linha)
    {
        return itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
    }
    static QString idAtual(TF_DigitacaoPHDetalhe& d) { return itens(d).fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asString(); }
    QString phNoBanco(const QString& item) const
    {
        return scalar("select coalesce(valor_ph::text, '-') from vorta_pec.historico_abertura_camara_item"
                      " where id_hist_abertura_camara_item = " + item);
    }
    // Every row on screen holds what the database holds.
    void telaIgualAoBanco(TF_DigitacaoPHDetalhe& d) const
    {
        ASSERT_TRUE(itens(d).active());
        for (int r = 0; r < itens(d).recordCount(); ++r) {
            const QVariant v = itens(d).value(r, itens(d).fieldIndex("VALOR_PH"));
            const QString item = itens(d).value(r, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toString();
            ASSERT_EQ(v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 2), phNoBanco(item)) << "row " << r;
        }
        EXPECT_FALSE(itens(d).editing());
        EXPECT_FALSE(itens(d).updatesPending());
    }
    // Device events reach the screen as a guarded action, as the channels deliver them.
    void etiqueta(TF_DigitacaoPHDetalhe& d, qlonglong reg) { ui::runGuarded([&] { d.DataPacketLeitorPacket(d.DataPacketLeitor, PhScreenTest::etiqueta(reg, 1)); }); }
    void leitura(TF_DigitacaoPHDetalhe& d, const char* ph) { ui::runGuarded([&] { d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, ph); }); }
    bool voltou(TF_DigitacaoPHDetalhe& d)
    {
        return QTest::qWaitFor([&] { return db::dataBase().link() == db::Connection::Link::Up && itens(d).active(); }, 10000);
    }
    int pidDoModulo() const { return PQbackendPID(host); }
};

TEST_F(ReconexaoTelaTest, ASessionLostBetweenALabelAndItsReadingRecoversAndTheNextReadingsLandOnce)
{
    const struct {
        const char* nome;
        std::function<void()> perde;
        std::function<void()> volta;
    } casos[] = {
        {"server process ended", [this] {
             PGconn* su = tdb.connect();
             ServidorDeTeste::encerraSessao(su, pidDoModulo());
             PQfinish(su);
         }, [] {}},
        {"server restarted", [] { ServidorDeTeste::para(); }, [] { ServidorDeTeste::inicia(); }},
    };
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        int linha = 2;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            errors.clear();
            etiqueta(d, registro(d, linha));
            const QString meia = idAtual(d);
            ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

            c.perde();
            // The save finds the session gone, and while it is down nothing is taken: at once
            // (before the screen's event loop turns) the row shows no value that was not stored.
            for (const char* ph : {"5.62", "5.63"}) {
                leitura(d, ph);
                ASSERT_TRUE(itens(d).active());
                EXPECT_FALSE(itens(d).editing()) << ph;
                EXPECT_TRUE(itens(d).fieldByName("VALOR_PH").isNull()) << ph;
            }
            EXPECT_EQ(errors, (QStringList{kPerdida, kPerdida}));
            c.volta();

            ASSERT_TRUE(voltou(d)) << "the screen did not come back within 10 s";
            EXPECT_EQ(phNoBanco(meia), "-");
            ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
            EXPECT_EQ(idAtual(d), meia) << "the operator is not back on the row";

            // The half located before the loss takes the next reading; the next label and reading land.
            leitura(d, "5.64");
            EXPECT_EQ(phNoBanco(meia), "5.64");
            etiqueta(d, registro(d, linha + 1));
            const QString seguinte = idAtual(d);
            leitura(d, "5.71");
            EXPECT_EQ(phNoBanco(seguinte), "5.71");
            EXPECT_EQ(errors, (QStringList{kPerdida, kPerdida}));
            ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
            // Refused readings left nothing; each stored one is in the half's history once, under
            // this station's name (the session's settings came back with it).
            EXPECT_EQ(scalar("select count(*) from vorta_pec.historico_abertura_camara_item where valor_ph in (5.62, 5.63)"), "0");
            EXPECT_EQ(scalar("select string_agg(h.valor_novo || '@' || h.estacao, ',' order by h.id_historico_alteracao_carcaca)"
                             " from vorta_pec.historico_alteracao_carcaca h where h.campo = 'VALOR_PH'"
                             " and h.id_hist_abertura_camara_item in (" + meia + ", " + seguinte + ")"),
                      "5.64@" + estacao + ",5.71@" + estacao);
            linha += 2;
        }
    });
}

TEST_F(ReconexaoTelaTest, ASessionLostDuringTheItemReReadComesBackOnTheSameRow)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        itens(d).moveTo(4);
        const QString linha = idAtual(d);
        PGconn* su = tdb.connect();
        ServidorDeTeste::encerraSessao(su, pidDoModulo());
        PQfinish(su);
        ui::runGuarded([&] { d.AtualizaItens(); });
        EXPECT_EQ(errors, QStringList{kPerdida});
        ASSERT_TRUE(voltou(d));
        ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
        EXPECT_EQ(idAtual(d), linha);
        // The list behind the detail came back on its session too.
        EXPECT_TRUE(lista->MainTable->active());
    });
}

// The module's own error handling (installed by DBSync): a lost session is a notice in the
// operator's language, never a dialog, so nothing stacks on an open one and nothing waits for
// the operator to close what the outage has outlived.
TEST_F(ReconexaoTelaTest, TheOperatorIsToldInTheirLanguageAndNoDialogIsStackedOnAnother)
{
    DBSync(nullptr, host, nullptr);   // the module's handler instead of the fixture's
    const struct { ui::Language idioma; const char* perdida; const char* desistiu; const char* voltou; } casos[] = {
        {ui::Portuguese, "Conexão com o banco de dados perdida. Reconectando…",
         "Não foi possível restabelecer a conexão com o banco de dados.", "Conexão com o banco de dados restabelecida."},
        {ui::Spanish, "Conexión con la base de datos perdida. Reconectando…",
         "No fue posible restablecer la conexión con la base de datos.", "Conexión con la base de datos restablecida."},
        {ui::English, "Database connection lost. Reconnecting…", "The database connection could not be restored.",
         "Database connection restored."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(int(c.idioma));
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(c.idioma);
        scripted.clear();
        ui::handleError(db::ConnectionLost());
        ui::handleError(db::ConnectionLost());   // the same state: told once
        emit DataModule_Library->Database1.gaveUp();
        emit DataModule_Library->Database1.reconnected();
        ASSERT_EQ(scripted.records().size(), 3);
        for (const auto& r : scripted.records()) EXPECT_EQ(r.kind, ui::MessageKind::Notice) << r.text.toStdString();
        EXPECT_EQ(scripted.records()[0].text, QString::fromUtf8(c.perdida));
        EXPECT_TRUE(scripted.records()[1].text.startsWith(QString::fromUtf8(c.desistiu))) << scripted.records()[1].text.toStdString();
        EXPECT_EQ(scripted.records()[2].text, QString::fromUtf8(c.voltou));
        // The restored notice goes away by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scripted.currentNotice().isEmpty(); }, 6000));
    }
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(ui::Portuguese);

    // While the error dialog is open (its loop still delivers device events), a lost session is
    // a notice and any other failure shows nothing more.
    scripted.clear();
    int dentro = 0;
    scripted.onModal(QStringLiteral("TF_Erro"), [&](QDialog*) {
        ++dentro;
        ui::handleError(db::ConnectionLost());
        ui::handleError(std::runtime_error("segundo erro"));
        return int(QDialog::Accepted);
    });
    ui::handleError(std::runtime_error("primeiro erro"));
    EXPECT_EQ(dentro, 1);
    ASSERT_EQ(scripted.records().size(), 2);
    EXPECT_EQ(scripted.records()[0].dialogClass, "TF_Erro");
    EXPECT_EQ(scripted.records()[1].kind, ui::MessageKind::Notice);
    EXPECT_EQ(scripted.currentNotice(), kPerdida);
}

// A server restarted under an open detail while labels are scanned: each label in the outage
// is refused with the notice standing, nothing modal opens, the notice clears by itself when
// the station is back, and the first label after it locates its half and takes its reading.
TEST_F(ReconexaoTelaTest, LabelsScannedWhileTheServerComesBackAreRefusedAndTheNextOneWorks)
{
    DBSync(nullptr, host, nullptr);   // closes what was open on the session: the list opens again
    abreLista();
    ASSERT_FALSE(lista->MainTable->isEmpty());
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        etiqueta(d, registro(d, 1));
        scripted.clear();
        ServidorDeTeste::para();
        leitura(d, "5.60");   // finds the session gone
        EXPECT_EQ(scripted.currentNotice(), kPerdida);
        for (int linha : {1, 2}) {
            etiqueta(d, registro(d, linha));
            EXPECT_EQ(scripted.currentNotice(), kPerdida);
        }
        for (const auto& r : scripted.records()) EXPECT_EQ(r.kind, ui::MessageKind::Notice) << r.text.toStdString();
        ServidorDeTeste::inicia();
        ASSERT_TRUE(voltou(d)) << "the screen did not come back within 10 s";
        EXPECT_EQ(scripted.currentNotice(), QStringLiteral("Conexão com o banco de dados restabelecida."));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scripted.currentNotice().isEmpty(); }, 6000));

        // The labels of the outage located nothing: a reading now has no half to go to.
        scripted.clear();
        leitura(d, "5.65");
        EXPECT_EQ(textos(), texto("Leia a etiqueta da carcaça antes da leitura de pH."));
        EXPECT_EQ(scalar("select count(*) from vorta_pec.historico_abertura_camara_item where valor_ph = 5.65"), "0");
        scripted.clear();

        etiqueta(d, registro(d, 3));
        const QString meia = idAtual(d);
        EXPECT_EQ(itens(d).value(itens(d).recNo(), itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong(), registro(d, 3));
        leitura(d, "5.66");
        EXPECT_EQ(phNoBanco(meia), "5.66");
        for (const auto& r : scripted.records()) EXPECT_EQ(r.kind, ui::MessageKind::Notice) << r.text.toStdString();
        ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// A reading whose save went down with the session may have landed or not: once the station is
// back, the operator is told what the database holds, not a refusal of a stored value.
TEST_F(ReconexaoTelaTest, AReadingWhoseAnswerWasLostIsToldAsTheDatabaseHoldsIt)
{
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        const struct {
            const char* nome;
            std::function<void()> perde;
            std::function<void()> volta;
            const char* guardado;
            const char* dito;
        } casos[] = {
            {"the answer held on its way back", [&] { proxy.stallRepliesAfter("valor_ph"); }, [&] { proxy.stallReplies(false); }, "5.62",
             "A leitura foi gravada."},
            {"the session ended before the save", [&] {
                 PGconn* su = tdb.connect();
                 ServidorDeTeste::encerraSessao(su, PQbackendPID(host));
                 PQfinish(su);
             }, [] {}, "-", "A leitura não foi gravada: leia novamente."},
        };
        int linha = 1;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            etiqueta(d, registro(d, linha));
            const QString meia = idAtual(d);
            scripted.clear();
            c.perde();
            leitura(d, "5.62");
            c.volta();
            ASSERT_TRUE(voltou(d)) << "the screen did not come back within 10 s";
            EXPECT_EQ(phNoBanco(meia), c.guardado);
            EXPECT_TRUE(textos().contains(QString::fromUtf8(c.dito))) << textos().join(" | ").toStdString();
            ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
            linha += 1;
        }
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// A reading sent on a path that died may reach the server after the station came back on a new
// session and looked it up: what the operator was told must stay what the database holds. The
// station ends its lost session's server process before it looks, so a late request finds no
// one to run it.
TEST_F(ReconexaoTelaTest, AReadingHeldOnTheDeadPathNeverLandsAfterTheStationSaidItWasNotStored)
{
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        etiqueta(d, registro(d, 1));
        const QString meia = idAtual(d);
        scripted.clear();
        proxy.holdConnectionAfter("valor_ph");
        leitura(d, "5.62");
        const QString gravada = QStringLiteral("A leitura foi gravada."), naoGravada = QStringLiteral("A leitura não foi gravada: leia novamente.");
        ASSERT_TRUE(QTest::qWaitFor([&] { return textos().contains(gravada) || textos().contains(naoGravada); }, 20000))
            << textos().join(" | ").toStdString();
        // The dead path comes back: what it held goes on to the server.
        proxy.releaseHeld();
        QTest::qWaitFor([&] { return phNoBanco(meia) != "-"; }, 3000);
        EXPECT_EQ(phNoBanco(meia), QString(textos().contains(gravada) ? "5.62" : "-")) << textos().join(" | ").toStdString();
        ASSERT_TRUE(voltou(d));
        // The half located before the loss takes the next reading.
        etiqueta(d, registro(d, 1));
        leitura(d, "5.64");
        EXPECT_EQ(phNoBanco(meia), "5.64");
        ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// A network that stops forwarding without closing (a switch reboot, a roam): the screen's call
// comes back while the path is still dead (the session taken as lost), nothing it did not store
// is shown, and it comes back by itself on the same row once the path does.
TEST_F(ReconexaoTelaTest, AStalledNetworkIsALostSessionAndTheScreenComesBackByItself)
{
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        d.parametroPeriferico.PosicaoInicioMedicaoPH = 1;
        d.parametroPeriferico.TamanhoMedicaoPH = 4;
        d.parametroPeriferico.NumeroDecimaisMedicaoPH = 2;
        const QString gravada = QStringLiteral("A leitura foi gravada."), naoGravada = QStringLiteral("A leitura não foi gravada: leia novamente.");
        const struct {
            const char* nome;
            std::function<void()> naParada;   // what the operator does while the path is dead
            bool salva;                       // a save whose answer was lost: looked up once back
        } casos[] = {
            {"between a label and its reading", [&] { leitura(d, "5.62"); }, true},
            {"during the list re-read", [&] { ui::runGuarded([&] { d.AtualizaItens(); }); }, false},
        };
        int linha = 1;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            etiqueta(d, registro(d, linha));
            const QString meia = idAtual(d);
            scripted.clear();
            proxy.stall(true);
            c.naParada();
            EXPECT_NE(db::dataBase().link(), db::Connection::Link::Up) << "the call returned with the path dead but not as a loss";
            proxy.stall(false);
            ASSERT_TRUE(voltou(d)) << "the screen did not come back within 10 s";
            // The request held on the dead path may reach the server when it comes back: the
            // operator is told what the database holds, either way.
            if (c.salva) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return textos().contains(gravada) || textos().contains(naoGravada); }, 5000))
                    << textos().join(" | ").toStdString();
                EXPECT_EQ(phNoBanco(meia), QString(textos().contains(gravada) ? "5.62" : "-")) << textos().join(" | ").toStdString();
            } else {
                EXPECT_EQ(phNoBanco(meia), "-");
            }
            EXPECT_EQ(idAtual(d), meia) << "the operator is not back on the row";
            ASSERT_NO_FATAL_FAILURE(telaIgualAoBanco(d));
            // The half located before the stall takes the next reading.
            leitura(d, "5.64");
            EXPECT_EQ(phNoBanco(meia), "5.64");
            linha += 1;
        }
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

} // namespace
