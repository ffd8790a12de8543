// Chilled weighing on the pH detail screen through a real serial scale (a
// pseudo-terminal) and a real TCP scale: automatic confirmation, the 20 kg
// arming rule, two stations on one half, the scale choice, reversal and
// manual write-off.
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "ph/U_DigitacaoPHDetalheBalanca.h"
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "framework/U_VerificaSenha.h"
#include "platform/io/ClientSocket.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/Screenshot.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/ph/ph_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QRadioButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Builds one scale telegram for a gross weight, and estavel = false marks the reading as still
// moving. The tests send the bytes through a real link, or turn them into a QString and hand them
// straight to ProcessaLeituraBalanca when timing must not matter.
QByteArray quadro(double kg, bool estavel = true) { return testsupport::quadroBalanca(kg, estavel); }

using testsupport::espera;

// Fixture shared by the weighing, reversal and write-off tests. It adds helpers that drive the
// detail screen through its own handlers, and others that check the outcome in the database
// instead of trusting what the screen shows. The simulated scale, the scripted dialogs and the
// collected errors come from the base fixture.
class PesagemTest : public EstacaoComBalancaTest {
protected:
    void SetUp() override
    {
        EstacaoComBalancaTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp still
        // returns here. Without this check abreLista would run on a station that was not set up.
        if (HasFatalFailure()) return;
        abreLista(1);
    }

    // Weighing opened on the current session, automatic confirmation ticked.
    void abrePesagem(TF_DigitacaoPHDetalhe& d)
    {
        // Automatic confirmation means that a stable reading above 20 kg stores the weighing by
        // itself. Tests that need to look at the armed state, or confirm by hand, must untick it
        // again. The ASSERTs below leave this helper but not the calling test, unless the caller
        // wraps the call in ASSERT_NO_FATAL_FAILURE.
        d.chkPesagemAuto->setChecked(true);
        d.btnAbrirPesagemClick();
        ASSERT_TRUE(d.pesagemAberta());
        ASSERT_TRUE(d.btnConfirma->isVisibleTo(&d));
    }

    // Identity of one carcass half, copied out of the dataset so that it stays usable after the
    // cursor moves or the rows are reloaded. registro and banda form the label and find the
    // quarteio, while item is the key of the row that receives the weight.
    struct Meia {
        qlonglong registro;
        int banda;
        qlonglong item;
    };
    // Reads whatever row the dataset stands on, so place the cursor with moveTo or locate before
    // calling it.
    Meia meiaAtual(TF_DigitacaoPHDetalhe& d) const
    {
        auto& i = *d.Q_Historico_Abertura_Camara_Item;
        return {i.fieldByName("ID_REGISTRO_ABATE").asInteger(), int(i.fieldByName("BANDA").asInteger()),
                i.fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asInteger()};
    }
    QString coluna(const Meia& m, const char* col) const
    {
        return scalar(QStringLiteral("select %1 from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = %2")
                          .arg(QLatin1String(col)).arg(m.item));
    }
    // Counts the half's quarteio rows that have not been reversed. A stored weighing gives 1 and a
    // reversed one 0, because a reversal fills data_estorno; a 2 would mean the same half was
    // stored twice.
    int quarteiosAtivos(const Meia& m) const
    {
        return scalar(QStringLiteral("select count(*) from vorta_pcp.quarteio where id_registro_abate = %1 and banda = %2"
                                     " and data_estorno is null").arg(m.registro).arg(m.banda)).toInt();
    }
    // The half's weighing through the screen's own confirmation.
    void pesa(TF_DigitacaoPHDetalhe& d, const Meia& m, double liquido)
    {
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        // The scale empties, then takes the half; the confirm is the operator's.
        const bool automatica = d.chkPesagemAuto->isChecked();
        // With automatic confirmation on, the loaded reading would store the weighing itself and
        // btnConfirmaClick would then come on top of it. It is switched off for the two readings
        // and put back afterwards, so the caller's setting survives.
        d.chkPesagemAuto->setChecked(false);
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(0)));
        // The caller gives the net weight, but a scale reports gross, so the tare of the running
        // cycle is added first: 118.0 net with a tare of 2.5 is sent as 120.5. A cycle without a
        // tare counts as 0.
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(liquido + d.ciclo().tara().value_or(0))));
        d.btnConfirmaClick();
        d.chkPesagemAuto->setChecked(automatica);
        ASSERT_EQ(quarteiosAtivos(m), 1);
    }
    QStringList mensagens() const { return scripted.texts(); }
};

// Covers the full serial path for two halves in a row: label, stable weight, automatic storage,
// then a second label while the old load is still on the scale. The weight of the first half must
// not be stored for the second.
TEST_F(PesagemTest, BalancaSerialConfirmaSozinhaEArmaSoDepoisDeEsvaziar)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        ASSERT_TRUE(d.ComPortBalanca->connected());
        const Meia a = meiaAtual(d);
        // The bands are 1 and 2, so 3 - banda gives the opposite half: 3 - 1 = 2 and 3 - 2 = 1.
        // Its row key is fetched by SQL, which leaves the dataset cursor on the first half. The
        // session id is part of the filter, so a row of another session cannot match.
        const Meia b{a.registro, 3 - a.banda, scalar(QStringLiteral(
            "select id_hist_abertura_camara_item from vorta_pec.historico_abertura_camara_item where id_registro_abate = %1"
            " and banda = %2 and id_historico_abertura_camara = %3").arg(a.registro).arg(3 - a.banda)
            .arg(d.MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asInteger())).toLongLong()};

        // The label handler is called directly in place of a reader. It starts the weighing cycle
        // for this half and fills in the tare, which must be in place before the weight arrives.
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        EXPECT_EQ(d.lblMensagem->text(), QStringLiteral("Aguardando Pesagem Carcaça..."));
        EXPECT_EQ(d.edtTara->text(), QStringLiteral("2,500"));
        balanca.send(quadro(120.5));
        // The telegram travels through the pseudo-terminal and is handled by the event loop, so
        // the result is polled for. The stored values must agree with each other: 120.5 gross less
        // 2.5 tare gives 118.0 net.
        ASSERT_TRUE(espera([&] { return !coluna(a, "peso_liquido").isEmpty(); }));
        EXPECT_EQ(coluna(a, "peso_liquido").toDouble(), 118.0);
        EXPECT_EQ(coluna(a, "peso_bruto").toDouble(), 120.5);
        EXPECT_EQ(coluna(a, "tara").toDouble(), 2.5);
        EXPECT_EQ(coluna(a, "tipo_pesagem"), "B");
        EXPECT_EQ(coluna(a, "nome_terminal"), estacao);
        EXPECT_EQ(coluna(a, "usuario_pesagem"), role);
        EXPECT_EQ(quarteiosAtivos(a), 1);
        EXPECT_EQ(d.lblMensagem->text(), QStringLiteral("Aguardando Leitura da Carcaça..."));
        EXPECT_FALSE(d.btnConfirma->isEnabled());

        // The next label is read while the first half still hangs on the scale.
        d.DataPacketLeitorPacket(nullptr, etiqueta(b.registro, b.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        // The repeated 120.5 readings are stable and far above 20 kg, so weight alone would
        // confirm the second half. They must be ignored because the scale has not been emptied
        // since the last weighing.
        for (int i = 0; i < 5; ++i) balanca.send(quadro(120.5));
        ASSERT_TRUE(espera([&] { return d.txtPesoBruto->text() == QStringLiteral("120,500"); }));
        // A condition that is false on purpose makes espera run for its full time. The pause lets
        // a wrong automatic confirmation happen before the checks below look for one; without it
        // they could pass simply by being early.
        espera([] { return false; }, 300);
        EXPECT_TRUE(coluna(b, "peso_liquido").isEmpty());
        EXPECT_FALSE(d.btnConfirma->isEnabled());
        EXPECT_FALSE(d.LedConfirma->isLit());

        // Emptied, then the second half: now it arms and confirms.
        balanca.send(quadro(0));
        // Seeing 0,000 on the display proves the empty reading was processed before the next load
        // is sent. The second half can be armed only after that. Then 95.0 gross less 2.5 gives
        // the 92.5 expected below.
        ASSERT_TRUE(espera([&] { return d.txtPesoBruto->text() == QStringLiteral("0,000"); }));
        balanca.send(quadro(95.0));
        ASSERT_TRUE(espera([&] { return !coluna(b, "peso_liquido").isEmpty(); }));
        EXPECT_EQ(coluna(b, "peso_liquido").toDouble(), 92.5);
        // The first half is read again to show that the second confirmation wrote to its own row
        // and left this one alone.
        EXPECT_EQ(coluna(a, "peso_liquido").toDouble(), 118.0);
        ui::saveScreenshot(&d, QStringLiteral("ph_pesagem"));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// One arming case: quadros are fed in order and armado is the state expected after the last of
// them. nome becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct CasoArmacao {
    const char* nome;
    QList<QByteArray> quadros;
    bool armado;
};

class ArmacaoTest : public PesagemTest, public ::testing::WithParamInterface<CasoArmacao> {};

TEST_P(ArmacaoTest, ConfirmaSoComPesoEstavelAcimaDeVinteQuilos)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Opened without abrePesagem, which would tick automatic confirmation; an armed reading
        // would then be stored at once and the button could not be observed in its armed state.
        d.btnAbrirPesagemClick();
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        for (const QByteArray& q : GetParam().quadros) d.ProcessaLeituraBalanca(QString::fromLatin1(q));
        EXPECT_EQ(d.btnConfirma->isEnabled(), GetParam().armado);
        EXPECT_EQ(d.LedConfirma->isLit(), GetParam().armado);
        EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty());   // nothing stored without F5
    });
}

// The limit is exclusive and applies to the gross weight: 20.0 does not arm, while 20.001 does
// although its net weight is just 17.501 with a 2.5 tare. An unstable reading takes back an arming
// already given. Telegrams that cannot be read as a weight leave the state as it was, so the
// button stays armed after the two garbage frames.
INSTANTIATE_TEST_SUITE_P(
    Regra, ArmacaoTest,
    ::testing::Values(CasoArmacao{"Estavel120", {quadro(120.5)}, true},
                      CasoArmacao{"Estavel20", {quadro(20.0)}, false},
                      CasoArmacao{"Estavel20_001", {quadro(20.001)}, true},
                      CasoArmacao{"Estavel19_9", {quadro(19.9)}, false},
                      CasoArmacao{"Instavel120", {quadro(120.5, false)}, false},
                      CasoArmacao{"InstavelDepoisDeArmado", {quadro(120.5), quadro(121.0, false)}, false},
                      CasoArmacao{"LixoNaoMudaNada", {quadro(120.5), "\x02S01\r", "\x02Sxx,,--1\r"}, true}),
    [](const ::testing::TestParamInfo<CasoArmacao>& i) { return std::string(i.param.nome); });

// Checks the exact boundary across two labels. At 20 kg the same reading must not count both as an
// emptied scale and as a confirmable load, or one weight could end up on two halves.
TEST_F(PesagemTest, VinteQuilosExatosNaoConfirmamNemNaEtiquetaSeguinte)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia a = meiaAtual(d);
        const Meia b{a.registro, 3 - a.banda, scalar(QStringLiteral(
            "select id_hist_abertura_camara_item from vorta_pec.historico_abertura_camara_item where id_registro_abate = %1"
            " and banda = %2 and id_historico_abertura_camara = %3").arg(a.registro).arg(3 - a.banda)
            .arg(d.MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asInteger())).toLongLong()};
        // 20 kg re-arms the scale, so it must not also confirm: the next label
        // would take the same weight.
        d.DataPacketLeitorPacket(nullptr, etiqueta(a.registro, a.banda));
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(20.0)));
        d.DataPacketLeitorPacket(nullptr, etiqueta(b.registro, b.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(20.0)));
        EXPECT_TRUE(coluna(a, "peso_liquido").isEmpty());
        EXPECT_TRUE(coluna(b, "peso_liquido").isEmpty());
        EXPECT_FALSE(d.btnConfirma->isEnabled());
        // This is the first reading above the limit, and it comes after the label of b. The weight
        // therefore belongs to b (120.5 - 2.5 = 118.0), and a, whose cycle was replaced by that
        // label, stays unweighed.
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(120.5)));
        EXPECT_EQ(coluna(b, "peso_liquido").toDouble(), 118.0);
        EXPECT_TRUE(coluna(a, "peso_liquido").isEmpty());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PesagemTest, F5ConfirmaTambemComOGrupoDePesagemOculto)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.btnAbrirPesagemClick();
        // Automatic confirmation is off so that the 120.5 reading further down just arms the
        // button and F5 is what stores the weighing.
        d.chkPesagemAuto->setChecked(false);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(19.0)));
        d.grbPesagem->hide();
        // The key event is handed to FormKeyDown directly, so its return value can be checked:
        // false when F5 did nothing, true when it confirmed. The same event object serves both
        // presses, and focus or the visibility of the button plays no part.
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        EXPECT_FALSE(d.FormKeyDown(&f5)) << "not armed below 20 kg";
        EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty());
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(120.5)));
        ASSERT_TRUE(d.btnConfirma->isEnabled());
        EXPECT_TRUE(d.FormKeyDown(&f5));
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 118.0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Both stations have read the same label, and the other one stores first. The server has to refuse
// the second weighing, and the screen has to show the operator the values that were kept.
TEST_F(PesagemTest, DuasEstacoesNaMesmaMeiaGuardamUmaPesagem)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        // Another station weighs the same half first.
        PGconn* outra = connectAsPlantUser();
        // The rival weighing uses other figures, 100.5 gross and 98.0 net, so the checks below can
        // tell which station's values survived. The statement runs outside an explicit transaction
        // and is therefore committed by the time PQexec returns, before the scale sends anything
        // here.
        const QByteArray sql = QStringLiteral("select vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1, 100.5, 98.0, 2.5, %2, %3)")
                                   .arg(m.item).arg(m.registro).arg(m.banda).toUtf8();
        PGresult* r = PQexec(outra, sql.constData());
        ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(outra);

        balanca.send(quadro(120.5));
        ASSERT_TRUE(espera([&] {
            // Waits for exactly one error message. Automatic confirmation is on, so a screen that
            // kept retrying the refused half would add more of them.
            return mensagens().filter(QStringLiteral("Erro ao Executar a pesagem : ")).size() == 1;
        }));
        // The operator reads the server's wording; support finds the technical text on the clipboard.
        const QString aviso = mensagens().filter(QStringLiteral("Erro ao Executar a pesagem : ")).first();
        EXPECT_TRUE(aviso.startsWith(QStringLiteral("Erro ao Executar a pesagem : Carcaça já pesada"))) << aviso.toStdString();
        EXPECT_FALSE(aviso.contains("ERROR") || aviso.contains("CONTEXT") || aviso.contains("VORTA-")) << aviso.toStdString();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("VORTA-201"));
        EXPECT_EQ(quarteiosAtivos(m), 1);
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 98.0);
        EXPECT_EQ(coluna(m, "usuario_pesagem"), role);
        // The row shows what the server holds.
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        // The dataset must still stand on the refused half and carry the 98.0 of the other
        // station, not the 118.0 this station tried to store. The cycle has ended too, so a
        // further reading has no half to go to.
        EXPECT_EQ(item.fieldByName("ID_HIST_ABERTURA_CAMARA_ITEM").asInteger(), m.item);
        EXPECT_EQ(item.fieldByName("PESO_LIQUIDO").asFloat(), 98.0);
        EXPECT_FALSE(d.ciclo().Pesando());
    });
}

// Runs the weighing over TCP, with the scale picked by the station's INI file. The test plays the
// scale: it listens, the screen connects to it, and the readings are written to the accepted
// socket.
TEST_F(PesagemTest, BalancaTcpEscolhidaPeloArquivoDaEstacao)
{
    QTcpServer servidor;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The chosen number
    // is written to the row of scale 2 before the screen opens, because the screen takes the
    // address from there.
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca_item = 2")
                 .arg(servidor.serverPort()));
    {
        // The inner block matters: QSettings writes its pending changes when it is destroyed, so
        // the file is complete before the detail screen reads its choice of scale.
        QSettings ini(QDir(DiretorioTemporario()).filePath("VORTA_BALANCA_ANTENA.INI"), QSettings::IniFormat);
        ini.setValue("F_DigitacaoPHDetalhe/BALANCA", "2");
    }
    QTcpSocket* cliente = nullptr;
    // The handler stores each new connection in cliente, which stays null until the screen
    // connects. The socket belongs to servidor, so the test does not delete it.
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] { cliente = servidor.nextPendingConnection(); });
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_EQ(d.balanca, "2");
        ASSERT_TRUE(espera([&] { return cliente != nullptr && d.ssClientBalanca->active(); }));
        EXPECT_FALSE(d.ComPortBalanca->connected());
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        // write merely queues the bytes. They leave while espera runs the event loop, which also
        // lets the screen receive them and confirm on its own.
        cliente->write(quadro(120.5));
        ASSERT_TRUE(espera([&] { return !coluna(m, "peso_liquido").isEmpty(); }));
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 118.0);

        // The scale drops: the screen goes on; F6 brings it back.
        cliente->abort();
        ASSERT_TRUE(espera([&] { return !d.ssClientBalanca->opening(); }));
        // Cleared so that the wait after F6 can be satisfied only by a new connection. With the
        // old pointer kept, the first half of that condition would hold at once.
        cliente = nullptr;
        d.btnBalancaClick();
        ASSERT_TRUE(espera([&] { return cliente != nullptr && d.ssClientBalanca->active(); }));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// TCP keeps no message borders, so one arrival can hold several telegrams or a piece of one. When
// several come together the last one counts, and a piece has to be held until the rest arrives.
TEST_F(PesagemTest, BalancaTcpJuntaQuadroPartidoEUsaOUltimoDeDois)
{
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca_item = 2")
                 .arg(servidor.serverPort()));
    {
        QSettings ini(QDir(DiretorioTemporario()).filePath("VORTA_BALANCA_ANTENA.INI"), QSettings::IniFormat);
        ini.setValue("F_DigitacaoPHDetalhe/BALANCA", "2");
    }
    QTcpSocket* cliente = nullptr;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] { cliente = servidor.nextPendingConnection(); });
    // Sends the bytes and then waits a fixed 300, so two calls reach the screen as two arrivals
    // and not as one merged block. The wait also gives a wrong confirmation time to show before
    // the checks.
    auto envia = [&](const QByteArray& bytes) {
        cliente->write(bytes);
        cliente->flush();
        espera([] { return false; }, 300);
    };
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(espera([&] { return cliente != nullptr && d.ssClientBalanca->active(); }));
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        // Two readings in one arrival: the scale now says empty.
        envia(quadro(120.5) + quadro(0));
        EXPECT_EQ(d.txtPesoBruto->text(), QStringLiteral("0,000"));
        EXPECT_FALSE(d.btnConfirma->isEnabled());
        EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty());
        // One reading in two arrivals.
        const QByteArray q = quadro(120.5);
        // The telegram is cut after four bytes, and left(4) followed by mid(4) gives back the
        // whole of it. The first piece must neither store anything nor be thrown away, because the
        // second piece is no telegram on its own.
        envia(q.left(4));
        EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty());
        envia(q.mid(4));
        ASSERT_TRUE(espera([&] { return !coluna(m, "peso_liquido").isEmpty(); }));
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 118.0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// F6 is refused until weighing has been opened. After that it shows the list of scales, moves the
// screen from the serial scale to the TCP one and writes the choice to the station's file.
TEST_F(PesagemTest, F6TrocaABalancaELembraNoArquivo)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.btnBalancaClick();
        EXPECT_TRUE(mensagens().contains(QStringLiteral("É Necessário Abrir a Pesagem!")));
        abrePesagem(d);
        EXPECT_EQ(d.balanca, "1");
        scripted.onModal("TF_DigitacaoPHDetalheBalanca", [](QDialog* dlg) {
            auto* b = qobject_cast<TF_DigitacaoPHDetalheBalanca*>(dlg);
            EXPECT_EQ(b->cmbBalancas->count(), 2);
            EXPECT_EQ(b->cmbBalancas->currentData().toInt(), 1);
            // cmbBalancasCloseUp takes a list position, not a scale id, so findData turns id 2
            // into its index first. The call stands in for the operator closing the drop-down
            // list.
            b->cmbBalancasCloseUp(b->cmbBalancas->findData(2));
            return int(QDialog::Accepted);
        });
        d.btnBalancaClick();
        EXPECT_EQ(d.balanca, "2");
        EXPECT_EQ(d.parametroPeriferico.balancaComunicacao, "I");
        EXPECT_FALSE(d.ComPortBalanca->connected());
    });
    // Opened after the screen has finished, so the object reads what was really written. The
    // antenna key is checked as well, because saving the scale must leave a valid antenna choice
    // beside it.
    QSettings ini(QDir(DiretorioTemporario()).filePath("VORTA_BALANCA_ANTENA.INI"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("F_DigitacaoPHDetalhe/BALANCA").toString(), "2");
    EXPECT_EQ(ini.value("F_DigitacaoPHDetalhe/ANTENARFID").toString(), "1");
}

// The file names scale 99, which is not in the table. The screen falls back to scale 1 and
// connects to it, but must not write that fallback to the file; the stored 99 is still there
// afterwards.
TEST_F(PesagemTest, EscolhaDeBalancaApagadaFicaNaPrimeiraEGuardaAChave)
{
    {
        QSettings ini(QDir(DiretorioTemporario()).filePath("VORTA_BALANCA_ANTENA.INI"), QSettings::IniFormat);
        ini.setValue("F_DigitacaoPHDetalhe/BALANCA", "99");
    }
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_EQ(d.parametroPeriferico.id_parametro_balanca_item.toInt(), 1);
        EXPECT_TRUE(d.ComPortBalanca->connected());
    });
    QSettings ini(QDir(DiretorioTemporario()).filePath("VORTA_BALANCA_ANTENA.INI"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("F_DigitacaoPHDetalhe/BALANCA").toString(), "99");
}

TEST_F(PesagemTest, BalancaDesligadaNaoParaATelaEVoltaPeloF6)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        // 8.5 kg proves that the link works without reaching the 20 kg limit, so the cycle stays
        // open with nothing stored when the scale is cut off.
        balanca.send(quadro(8.5));
        ASSERT_TRUE(espera([&] { return d.txtPesoBruto->text() == QStringLiteral("8,500"); }));
        // Closing the master end of the pseudo-terminal is what the port sees as an unplugged
        // scale. The screen must notice by itself and drop the connection without leaving the
        // weighing.
        balanca.closeMaster();
        ASSERT_TRUE(espera([&] { return !d.ComPortBalanca->connected(); }));
        // Labels are still read; the weight display stays where it was.
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        EXPECT_TRUE(d.ciclo().Pesando());
        // The scale is plugged in again (on another device) and F6 takes it back.
        testsupport::PseudoTerminal nova;
        // The new pseudo-terminal has another device path, so the scale's row is changed to match.
        // F6 can reconnect only if it reads that row again; the settings loaded when the screen
        // opened still hold the old path.
        tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca_item set porta = '%1' where id_parametro_balanca_item = 1")
                     .arg(nova.path()));
        d.btnBalancaClick();
        ASSERT_TRUE(d.ComPortBalanca->connected());
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        nova.send(quadro(120.5));
        ASSERT_TRUE(espera([&] { return !coluna(m, "peso_liquido").isEmpty(); }));
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 118.0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// With this setting the chilled weight is taken from the slaughter weighing, so the scale group is
// hidden and reading the label is enough to store the half.
TEST_F(PesagemTest, PesoDeAbateNoLugarDaBalanca)
{
    tdb.exec("update vorta.config_vorta set utiliza_peso_abate_quarteio = 1");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_FALSE(d.grbPesagem->isVisibleTo(&d));
        d.btnAbrirPesagemClick();
        const Meia m = meiaAtual(d);
        // The first placeholder becomes part of the column name: band 1 updates peso1 and band 2
        // updates peso2. The weight is set after the screen has opened, so the label handler has
        // to fetch it from the server.
        tdb.exec(QStringLiteral("update vorta_pec.carcaca_pesagem set peso%1 = 130.2 where id_carcaca_pesagem ="
                                " (select id_carcaca_pesagem from vorta_pec.registro_abate where id_registro_abate = %2)")
                     .arg(m.banda).arg(m.registro));
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        // The slaughter weight is stored as net and the tare is added to get the gross, the
        // reverse of a scale weighing: 130.2 + 2.5 = 132.7.
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 130.2);
        EXPECT_EQ(coluna(m, "peso_bruto").toDouble(), 132.7);
        EXPECT_EQ(coluna(m, "tara").toDouble(), 2.5);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PesagemTest, LinhaSemOrdemTendalAtivaDesabilitaF1EF2)
{
    // There is no where clause, so every order in the table is ended and none is left active for
    // the line. This has to happen before the screen opens, as the checks expect the buttons to be
    // disabled from the start.
    tdb.exec("update vorta_pcp.historico_horas_tabela_pcp set data_fim = localtimestamp(0)");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_FALSE(d.btnAbrirPesagem->isEnabled());
        EXPECT_FALSE(d.btnEstorno->isEnabled());
        EXPECT_EQ(d.id_tabela_pcp, 0.0);
        EXPECT_EQ(mensagens().filter(QStringLiteral("Não existe Ordem de Produção Tendal ativa  para a empresa 1 !")).size(), 1);
    });
}

// Calls both receiving handlers directly with the same telegram. Once the terminal is flagged as
// having no serial port, the serial handler must ignore it while the TCP handler still shows the
// weight and arms the button.
TEST_F(PesagemTest, SemPortaSerialSoABalancaTcpEntrega)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        // Left on, automatic confirmation would store the 120.5 as soon as it arrived, and the
        // armed button and the three displayed weights could not be checked.
        d.chkPesagemAuto->setChecked(false);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        d.parametroPeriferico.TerminalSemPortaSerial = 1;
        d.ComDataPacketBalancaPacket(d.ComDataPacketBalanca, QString::fromLatin1(quadro(120.5)));
        EXPECT_EQ(d.txtPesoBruto->text(), QStringLiteral("0,000"));
        d.ssClientBalancaRead(d.ssClientBalanca, QString::fromLatin1(quadro(120.5)));
        EXPECT_EQ(d.txtPesoBruto->text(), QStringLiteral("120,500"));
        EXPECT_EQ(d.txtPesoLiquido->text(), QStringLiteral("118,000"));
        // The tare is displayed as a negative amount, so the three fields read as a sum: 120,500
        // and -2,500 give 118,000.
        EXPECT_EQ(d.txtTara->text(), QStringLiteral("-2,500"));
        EXPECT_TRUE(d.btnConfirma->isEnabled());
    });
}

TEST_F(PesagemTest, RespostaNaoNoEstornoFechaSemEstornarELeitorSoPreencheOCampo)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        pesa(d, m, 118.0);
        // A cycle is started on the opposite half after the first has been weighed. It gives the
        // reversal something to reset, which the checks at the end look for, and it shows that the
        // reversal offers the last stored weighing and not the half now waiting.
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, 3 - m.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        scripted.answer(QMessageBox::No);
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            // The reader's packet ends in CR and LF, which must not reach the field. Reading a
            // label here just fills in the text; the weighing selected for reversal and its band
            // do not change.
            e->ComDataPacketLeitorPacket(etiqueta(m.registro, 3 - m.banda) + "\r\n");
            EXPECT_EQ(e->edtEtiqueta->text(), etiqueta(m.registro, 3 - m.banda));
            EXPECT_EQ(e->lblSerie->text(), QString::number(m.registro));   // still the last weighing
            EXPECT_EQ(e->banda, m.banda);
            // The scripted No declines the confirmation, yet the dialog still closes with
            // Accepted. The caller therefore cannot take that result as proof of a reversal, which
            // is why the quarteio count is checked afterwards.
            e->SpeedButton2Click();
            EXPECT_EQ(e->result(), int(QDialog::Accepted));
            return e->result();
        });
        d.btnEstornoClick();
        EXPECT_EQ(quarteiosAtivos(m), 1);
        EXPECT_FALSE(d.ciclo().Pesando());   // the weighing display was reset
        EXPECT_EQ(d.lblMensagem->text(), QString());
    });
}

// The dialog opens with the user's last weighing loaded and OK enabled, so a single click and a
// Yes reverse it. Afterwards the half has no active quarteio and its row on the screen is back to
// a net weight of 0.
TEST_F(PesagemTest, EstornoDaUltimaPesagemPeloLeitor)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        pesa(d, m, 118.0);
        scripted.answer(QMessageBox::Yes);
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            EXPECT_TRUE(e->rdbEntradaLeitor->isChecked());
            EXPECT_FALSE(e->rdbEtiqueta->isEnabled());
            EXPECT_TRUE(e->SpeedButton2->isEnabled());
            EXPECT_EQ(e->lblSerie->text(), QString::number(m.registro));
            EXPECT_EQ(e->lblPesoLiquido->text(), QStringLiteral("118,0"));
            e->SpeedButton2Click();
            return e->result();
        });
        d.btnEstornoClick();
        EXPECT_EQ(quarteiosAtivos(m), 0);
        EXPECT_TRUE(mensagens().contains(QStringLiteral("Estorno de Etiqueta realizado com sucesso!")));
        EXPECT_TRUE(mensagens().contains(QStringLiteral("Confirma o estorno da Última Pesagem?")));
        // The cycle is marked as busy with a dialog while one is open, and that mark has to be
        // gone once the reversal returns.
        EXPECT_FALSE(d.ciclo().emDialogo());
        EXPECT_EQ(d.Q_Historico_Abertura_Camara_Item->fieldByName("PESO_LIQUIDO").asFloat(), 0.0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// One reversal by typed label: preparo changes the freshly stored weighing so that the reversal
// should be refused, and mensagem is the text expected then. An empty preparo leaves the weighing
// alone, which is the case that succeeds.
struct CasoEstorno {
    const char* nome;
    const char* preparo;   // %1 = slaughter record, %2 = band
    const char* mensagem;  // nullptr: reversed
};

class EstornoEtiquetaTest : public PesagemTest, public ::testing::WithParamInterface<CasoEstorno> {};

TEST_P(EstornoEtiquetaTest, EtiquetaDigitadaEstornadaOuRecusada)
{
    // With this reader type the dialog disables input by reader and starts on manual entry, which
    // is the route these cases need. The row is changed before the screen opens, because the
    // setting is loaded with it.
    tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca set tipo_leitor = 'L' where id_parametro_balanca = 1"));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        pesa(d, m, 118.0);
        // Runs after the weighing because it alters the quarteio and the lot that the weighing has
        // just created. The placeholders are filled with the record and the band, in that order.
        if (*GetParam().preparo) tdb.exec(QString::fromLatin1(GetParam().preparo).arg(m.registro).arg(m.banda));
        scripted.answer(QMessageBox::Yes);
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            EXPECT_FALSE(e->rdbEntradaLeitor->isEnabled());
            EXPECT_TRUE(e->rdbEntradaManual->isChecked());
            e->rdbEtiqueta->setChecked(true);
            e->rdbEtiquetaClick();
            EXPECT_FALSE(e->SpeedButton2->isEnabled());
            e->edtEtiqueta->setText(etiqueta(m.registro, m.banda));
            // Setting the text from code does not move the focus, so the exit handler is called by
            // hand. It looks the label up, and OK stays disabled until that has found a weighing.
            e->edtEtiquetaExit();
            EXPECT_TRUE(e->SpeedButton2->isEnabled());
            e->SpeedButton2Click();
            return e->result();
        });
        d.btnEstornoClick();
        if (GetParam().mensagem) {
            EXPECT_EQ(quarteiosAtivos(m), 1);
            // The filter matches part of a message, so an expected text may stop before a variable
            // ending, as the other-order case does with its date. A refusal must appear once and
            // leave the quarteio active.
            EXPECT_TRUE(mensagens().filter(QString::fromUtf8(GetParam().mensagem)).size() == 1)
                << mensagens().join('\n').toStdString();
        } else {
            EXPECT_EQ(quarteiosAtivos(m), 0);
            EXPECT_TRUE(mensagens().contains(QStringLiteral("Confirma o estorno da Etiqueta Informada?")));
        }
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Three cases change the origin of the quarteio, and each has its own message naming the place
// where the reversal must be made. The others cover a lot already read in deboning, a cancelled
// lot and a lot moved to order 2 while the screen works on order 1. The origin cases have no
// filter on data_estorno, which makes no difference with one weighing per half.
INSTANTIATE_TEST_SUITE_P(
    Casos, EstornoEtiquetaTest,
    ::testing::Values(
        CasoEstorno{"Estornada", "", nullptr},
        CasoEstorno{"Expedicao", "update vorta_pcp.quarteio set origem = 'E' where id_registro_abate = %1 and banda = %2",
                    "Etiqueta gerada pela Expedição. Efetue o estorno pela Expedição!!"},
        CasoEstorno{"Recepcao", "update vorta_pcp.quarteio set origem = 'R' where id_registro_abate = %1 and banda = %2",
                    "Etiqueta gerada pela Recepção Produto. Efetue o estorno pela Recepção!!"},
        CasoEstorno{"Gancheira", "update vorta_pcp.quarteio set origem = 'G' where id_registro_abate = %1 and banda = %2",
                    "Etiqueta gerada na Gancheira. Efetue o estorno na Tela de Pesagem Gancheira!"},
        CasoEstorno{"Desossa",
                    "insert into vorta_pec.pesagem_desossa (id_lote_entrada) select id_lote_entrada from vorta_pcp.quarteio"
                    " where id_registro_abate = %1 and banda = %2 and data_estorno is null",
                    "Não é possível fazer o estorno, pois a etiqueta já foi lida na Desossa!"},
        CasoEstorno{"Cancelada",
                    "update vorta_pcp.lote_entrada set cancelado = 1 where id_lote_entrada = (select id_lote_entrada from"
                    " vorta_pcp.quarteio where id_registro_abate = %1 and banda = %2 and data_estorno is null)",
                    "Esta etiqueta está cancelada no sistema!"},
        CasoEstorno{"OutraOrdem",
                    "insert into vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao,"
                    " descricao) values (2, 1, 3, 'T', current_date, 'Outra'); update vorta_pcp.lote_entrada set id_tabela_pcp = 2"
                    " where id_lote_entrada = (select id_lote_entrada from vorta_pcp.quarteio where id_registro_abate = %1"
                    " and banda = %2 and data_estorno is null)",
                    "Não é possível estornar! Etiqueta não foi produzida na OP 1, pertence a OP 2 do dia "}),
    [](const ::testing::TestParamInfo<CasoEstorno>& i) { return std::string(i.param.nome); });

// The half has a valid label but was not weighed, so there is nothing to reverse. OK must stay
// disabled, and the operator is told through a message dialog of its own class, found here among
// the recorded dialogs.
TEST_F(PesagemTest, EtiquetaInexistenteNoEstornoNaoHabilitaOk)
{
    tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca set tipo_leitor = 'L' where id_parametro_balanca = 1"));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            EXPECT_FALSE(e->SpeedButton2->isEnabled());   // no weighing of this user in the session
            e->rdbEtiqueta->setChecked(true);
            e->rdbEtiquetaClick();
            e->edtEtiqueta->setText(etiqueta(m.registro, m.banda));
            e->edtEtiquetaExit();
            EXPECT_FALSE(e->SpeedButton2->isEnabled());
            return int(QDialog::Rejected);
        });
        d.btnEstornoClick();
        QStringList dialogos;
        for (const auto& r : scripted.records()) dialogos << r.dialogClass;
        EXPECT_TRUE(dialogos.contains(QStringLiteral("TF_DigitacaoPHDetalheEstorno")));
        EXPECT_TRUE(dialogos.contains(QStringLiteral("TF_ImpressaoEtiquetasMensagem"))) << dialogos.join(' ').toStdString();
        EXPECT_EQ(quarteiosAtivos(m), 0);
    });
}

TEST_F(PesagemTest, BaixaManualComQuebraETaraDoParametro)
{
    // Gives the logged-in user the right to write carcasses off by hand. Without this row the
    // screen refuses after the password has been entered.
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        const Meia m = meiaAtual(d);
        tdb.exec(QStringLiteral("update vorta_pec.carcaca_pesagem set peso1 = 130.0, peso2 = 130.0 where id_carcaca_pesagem ="
                                " (select id_carcaca_pesagem from vorta_pec.registro_abate where id_registro_abate = %1)")
                     .arg(m.registro));
        // The slaughter weights were changed behind the dataset, so it is reloaded. A reload can
        // leave the cursor on another row, which is why the half is located again before it is
        // marked.
        d.AtualizaItens();
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", m.item));
        ASSERT_EQ(item.fieldByName("PESO_ABATE").asFloat(), 130.0);
        item.edit();
        item.fieldByName("SELECIONADO").setValue(1);
        item.post();
        EXPECT_EQ(d.edtTara->text(), QStringLiteral("2,500"));

        scripted.onModal("TF_VerificaSenha", [&](QDialog* dlg) {
            auto* s = qobject_cast<TF_VerificaSenha*>(dlg);
            EXPECT_EQ(s->Usuario->text(), role);
            s->Senha->setText(password);
            s->SpeedButton2Click();
            return s->result();
        });
        scripted.onModal("TF_DigitacaoPHDetalheBaixaManual", [&](QDialog* dlg) {
            auto* b = qobject_cast<TF_DigitacaoPHDetalheBaixaManual*>(dlg);
            // The loss is a percentage taken off the slaughter weight to give the net, and the
            // tare is then added for the gross: 130.0 less 2% is 127.4, plus 2.5 is 129.9.
            b->edtPercQuebra->setText("2,00");
            b->edtJustificativa->setPlainText("Carcaça caiu do trilho");
            scripted.answer(QMessageBox::Yes);
            b->btnConfirmarClick();
            return int(QDialog::Accepted);
        });
        d.btnBaixarCarcacaClick();
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 127.4);
        EXPECT_EQ(coluna(m, "peso_bruto").toDouble(), 129.9);
        EXPECT_EQ(coluna(m, "tara").toDouble(), 2.5);
        EXPECT_EQ(coluna(m, "quebra_manual").toDouble(), 2.0);
        EXPECT_EQ(coluna(m, "tipo_pesagem"), "M");
        EXPECT_EQ(coluna(m, "usuario_baixa"), role);
        EXPECT_EQ(coluna(m, "justificativa"), QStringLiteral("Carcaça caiu do trilho"));
        EXPECT_EQ(quarteiosAtivos(m), 1);
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", m.item));
        // A half that has been written off loses its mark, so a second run over the marked rows
        // does not pick it up again.
        EXPECT_EQ(item.fieldByName("SELECIONADO").asInteger(), 0);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PesagemTest, BaixaManualLeQuebraETaraComPontoOuVirgula)
{
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        const Meia m = meiaAtual(d);
        tdb.exec(QStringLiteral("update vorta_pec.carcaca_pesagem set peso1 = 130.0, peso2 = 130.0 where id_carcaca_pesagem ="
                                " (select id_carcaca_pesagem from vorta_pec.registro_abate where id_registro_abate = %1)")
                     .arg(m.registro));
        d.AtualizaItens();
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", m.item));
        item.edit();
        item.fieldByName("SELECIONADO").setValue(1);
        item.post();
        // The tare is typed with a dot and three decimals. It has to be read as 2.5 kg and not as
        // 2500, which the stored tare at the end confirms.
        d.edtTara->setText("2.500");

        // The dialog is created directly on the screen, which skips the password step and lets one
        // instance be confirmed several times with different inputs.
        TF_DigitacaoPHDetalheBaixaManual b(&d);
        b.edtJustificativa->setPlainText("Balança parada");
        const struct { const char* quebra; const char* mensagem; } recusas[] = {
            {"0.125", "Informe no máximo 2 casas decimais."},
            {"1.000,5", "Não use separador de milhar"},
            {"2.555", "Informe no máximo 2 casas decimais."}};
        for (const auto& r : recusas) {
            // Messages of the previous input are dropped so that the count of 1 belongs to this
            // one. The Yes is scripted afresh for each input, so that an input wrongly accepted
            // would go through and store a weight, which the check on peso_liquido would catch.
            scripted.clear();
            scripted.answer(QMessageBox::Yes);
            b.edtPercQuebra->setText(QString::fromLatin1(r.quebra));
            b.btnConfirmarClick();
            EXPECT_EQ(mensagens().filter(QString::fromUtf8(r.mensagem)).size(), 1) << r.quebra << ": "
                << mensagens().join('|').toStdString();
            EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty()) << r.quebra;
        }
        scripted.clear();
        scripted.answer(QMessageBox::Yes);
        // Three decimals are accepted here because the last is a zero: 0.050 is the same as 0.05,
        // while 0.125 is refused above. The result is 130.0 x 0.9995 = 129.935 net, and 132.435
        // gross with the tare.
        b.edtPercQuebra->setText("0.050");
        b.btnConfirmarClick();
        EXPECT_EQ(coluna(m, "quebra_manual").toDouble(), 0.05);
        EXPECT_EQ(coluna(m, "peso_liquido").toDouble(), 129.935);
        EXPECT_EQ(coluna(m, "tara").toDouble(), 2.5);
        EXPECT_EQ(coluna(m, "peso_bruto").toDouble(), 132.435);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PesagemTest, BaixaManualComErroRelePeloServidorSemApagarAPesagemDeOutraEstacao)
{
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        ASSERT_GE(item.recordCount(), 2);
        QList<Meia> meias;
        for (int r = 0; r < 2; ++r) {
            item.moveTo(r);
            // Both halves are marked while still unweighed, and the dataset is not reloaded before
            // the write-off. The screen thus has no sign of the rival weighing, and the refusal
            // must come from the server.
            meias << meiaAtual(d);
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.post();
        }
        const Meia pesada = meias[0];
        // Another station weighs the first half while the supervisor fills the dialog.
        PGconn* outra = connectAsPlantUser();
        // The rival station works in one transaction: it fills in its own columns, has the
        // quarteio generated and commits. Its station name and its 98.0 kg differ from anything
        // this station would write, so a partial overwrite would show.
        for (const QString& sql : {
                 QStringLiteral("begin"),
                 QStringLiteral("update vorta_pec.historico_abertura_camara_item set tipo_pesagem = 'B', nome_terminal = 'ESTACAO-2',"
                                " id_tabela_pcp_tendal = 1, usuario_pesagem = user where id_hist_abertura_camara_item = %1").arg(pesada.item),
                 QStringLiteral("select vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1, 100.5, 98.0, 2.5, %2, %3)")
                     .arg(pesada.item).arg(pesada.registro).arg(pesada.banda),
                 QStringLiteral("commit")}) {
            PGresult* r = PQexec(outra, sql.toUtf8().constData());
            // The list mixes commands and a query, which end in different success states, so the
            // check is for a fatal error instead of one fixed status.
            ASSERT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(outra);

        TF_DigitacaoPHDetalheBaixaManual b(&d);
        b.edtJustificativa->setPlainText("Sem balança");
        b.edtPercQuebra->setText("2");
        scripted.answer(QMessageBox::Yes);
        b.btnConfirmarClick();

        // The other station's weighing is whole on the server.
        EXPECT_EQ(coluna(pesada, "tipo_pesagem"), "B");
        EXPECT_EQ(coluna(pesada, "nome_terminal"), "ESTACAO-2");
        EXPECT_EQ(coluna(pesada, "id_tabela_pcp_tendal"), "1");
        EXPECT_EQ(coluna(pesada, "usuario_pesagem"), role);
        EXPECT_EQ(coluna(pesada, "peso_liquido").toDouble(), 98.0);
        EXPECT_TRUE(coluna(pesada, "usuario_baixa").isEmpty());
        EXPECT_EQ(quarteiosAtivos(pesada), 1);
        // The other half was written off, and the failure was worded for the operator.
        EXPECT_EQ(coluna(meias[1], "tipo_pesagem"), "M");
        // The error on the first half does not stop the run: the second is written off all the
        // same, and one message reports the failure.
        const QStringList erros = mensagens().filter(QStringLiteral("Erro: "));
        ASSERT_EQ(erros.size(), 1) << mensagens().join('|').toStdString();
        EXPECT_TRUE(erros.first().startsWith(QStringLiteral("Erro: Carcaça já pesada"))) << erros.first().toStdString();
        EXPECT_FALSE(erros.first().contains("CONTEXT") || erros.first().contains("ERROR")) << erros.first().toStdString();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("VORTA-201"));
        // The row shows what the server holds and keeps its mark.
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", pesada.item));
        EXPECT_EQ(item.fieldByName("TIPO_PESAGEM").asString(), "B");
        EXPECT_EQ(item.fieldByName("PESO_LIQUIDO").asFloat(), 98.0);
        EXPECT_EQ(item.fieldByName("SELECIONADO").asInteger(), 1);
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", meias[1].item));
        EXPECT_EQ(item.fieldByName("SELECIONADO").asInteger(), 0);
    });
}

TEST_F(PesagemTest, BaixaManualParaNaMeiaPesadaPelaBalanca)
{
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        ASSERT_GE(item.recordCount(), 3);
        // Rows count from 0, so this is the second row. It is weighed before the marks are set,
        // and the screen therefore knows that this half is done when the write-off reaches it.
        item.moveTo(1);
        const Meia pesada = meiaAtual(d);
        pesa(d, pesada, 118.0);
        // Rows 1, 2 and 3 selected, row 2 weighed by the scale.
        QList<Meia> meias;
        for (int r = 0; r < 3; ++r) {
            item.moveTo(r);
            meias << meiaAtual(d);
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.post();
        }
        scripted.onModal("TF_VerificaSenha", [&](QDialog* dlg) {
            auto* s = qobject_cast<TF_VerificaSenha*>(dlg);
            s->Senha->setText(password);
            s->SpeedButton2Click();
            return s->result();
        });
        scripted.onModal("TF_DigitacaoPHDetalheBaixaManual", [&](QDialog* dlg) {
            auto* b = qobject_cast<TF_DigitacaoPHDetalheBaixaManual*>(dlg);
            b->edtPercQuebra->setText("1,5");
            b->edtJustificativa->setPlainText("Sem balança");
            scripted.answer(QMessageBox::Yes);
            b->btnConfirmarClick();
            return int(QDialog::Accepted);
        });
        d.btnBaixarCarcacaClick();
        // The run goes row by row and stops at the half already weighed. What was written off
        // before it stays, the weighed row keeps its 118.0 kg, and the third row is not reached.
        // This differs from a refusal by the server, after which the run goes on to the next half.
        EXPECT_EQ(coluna(meias[0], "tipo_pesagem"), "M");
        EXPECT_EQ(coluna(meias[1], "tipo_pesagem"), "B");
        EXPECT_EQ(coluna(meias[1], "peso_liquido").toDouble(), 118.0);
        EXPECT_TRUE(coluna(meias[2], "peso_liquido").isEmpty());
        EXPECT_TRUE(mensagens().contains(QStringLiteral("Operação não permitida! Existem registros já baixados selecionados!")));
    });
}

// The user has no employee row here, so a correct password still ends in a refusal. The rest
// creates the dialog directly and walks through its input checks, none of which needs that right.
TEST_F(PesagemTest, BaixaManualRecusaSemPermissaoEPercentualForaDaFaixa)
{
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abrePesagem(d);
        scripted.onModal("TF_VerificaSenha", [&](QDialog* dlg) {
            auto* s = qobject_cast<TF_VerificaSenha*>(dlg);
            s->Senha->setText(password);
            s->SpeedButton2Click();
            return s->result();
        });
        d.btnBaixarCarcacaClick();
        EXPECT_TRUE(mensagens().contains(QStringLiteral("Usuário sem permissão para esta operação!")));

        TF_DigitacaoPHDetalheBaixaManual b(&d);
        b.edtJustificativa->setPlainText("x");
        // One value just above the range, one below it and one that is no number. All three must
        // give the same message.
        for (const char* p : {"90,01", "-1", "abc"}) {
            scripted.clear();
            scripted.answer(QMessageBox::Yes);
            b.edtPercQuebra->setText(p);
            b.btnConfirmarClick();
            EXPECT_TRUE(mensagens().contains(QStringLiteral("É Necessário Informar a Quebra entre os percentuais de 0 a 90!"))) << p;
        }
        scripted.clear();
        scripted.answer(QMessageBox::Yes);
        // A justification made of blanks counts as missing. The percentage field still holds abc
        // from the loop, and the message about the justification is expected all the same.
        b.edtJustificativa->setPlainText("  ");
        b.btnConfirmarClick();
        EXPECT_TRUE(mensagens().contains(QStringLiteral("É Necessário Informar uma Justificativa!")));
        scripted.clear();
        scripted.answer(QMessageBox::Yes);
        b.edtJustificativa->setPlainText("x");
        // 90 is inside the range. No row is marked, so the complaint about the selection shows
        // that both the percentage and the justification were accepted.
        b.edtPercQuebra->setText("90");
        b.btnConfirmarClick();
        EXPECT_TRUE(mensagens().contains(QStringLiteral("É Necessário Selecionar os Registros para a Baixa!")));
    });
}

// A weighing whose commit reached the server but whose answer was lost with the network:
// once the station is back the operator is told the weighing is stored, and it is there once.
TEST_F(PesagemTest, AWeighingWhoseAnswerWasLostIsToldAsStored)
{
    // The proxy stands between the application and the database server, so replies can be held
    // back while requests still get through. It takes the server's address from the same
    // environment variables that the PostgreSQL client uses.
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    // The checks sit in a callback that does not run if the screen fails to open, and the test
    // would then pass without having checked anything. The flag is tested at the end to rule that
    // out.
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        abrePesagem(d);
        // The session's first weighing also opens the chamber; the second is the one cut.
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        ASSERT_GE(item.recordCount(), 2);
        item.moveTo(0);
        const Meia primeira = meiaAtual(d);
        ASSERT_NO_FATAL_FAILURE(pesa(d, primeira, 117.0));
        item.moveTo(1);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        d.chkPesagemAuto->setChecked(false);
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(0)));
        // Sent as 120.5, since the 2.5 tare is added to the 118.0 net. With automatic confirmation
        // off this just arms the button, so the proxy can be prepared before the click that stores
        // the weighing.
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(118.0 + d.ciclo().tara().value_or(0))));
        scripted.clear();
        // Replies stop once the commit has passed through, so the server stores the weighing but
        // the application does not hear of it. Setting this earlier could catch the commit of the
        // first weighing instead.
        proxy.stallRepliesAfter("commit");
        ui::runGuarded([&] { d.btnConfirmaClick(); });
        proxy.stallReplies(false);
        // Waits for the link to be up, the dataset to be open again and the outcome to be told.
        // All three are needed, because the checks that follow use the restored session.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return db::dataBase().link() == db::Connection::Link::Up && d.Q_Historico_Abertura_Camara_Item->active()
                   && textos().contains(QStringLiteral("A pesagem foi gravada."));
        }, 15000)) << textos().join(" | ").toStdString();
        EXPECT_FALSE(textos().join(' ').contains(QStringLiteral("Erro ao Executar a pesagem")));
        // Compared as text, so the three decimals of the stored value are part of the check.
        EXPECT_EQ(coluna(m, "peso_liquido"), "118.000");
        EXPECT_EQ(quarteiosAtivos(m), 1);
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// A write-off of three halves cut by the network while the second one's commit is on its way:
// once the station is back it names the two written off, which lose their marks, and the
// third keeps its mark to be written off again.
TEST_F(PesagemTest, AWriteOffCutByTheNetworkNamesWhatWasWrittenOffAndKeepsTheRestMarked)
{
    tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                            " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(role));
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        ASSERT_GE(item.recordCount(), 3);
        QList<Meia> meias;
        QStringList nomes;
        for (int r = 0; r < 3; ++r) {
            item.moveTo(r);
            meias << meiaAtual(d);
            // The names are collected before the cut, because the final message lists the halves
            // by this field and the rows are reloaded once the station is back.
            nomes << item.fieldByName("LOTE_SEQ_BANDA").asString();
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.post();
        }
        scripted.clear();
        {
            TF_DigitacaoPHDetalheBaixaManual b(&d);
            b.edtJustificativa->setPlainText("Sem balança");
            b.edtPercQuebra->setText("2");
            scripted.answer(QMessageBox::Yes);
            // The count of 2 lets the first half's commit be answered normally and holds the reply
            // to the second. The first is then known to be stored, the second is in doubt, and the
            // third has not been started.
            proxy.stallRepliesAfter("commit", 2);
            ui::runGuarded([&] { b.btnConfirmarClick(); });
            // Replies flow again so that the station can reconnect. The block then ends and
            // destroys the dialog, so a report that arrives during the wait below cannot depend on
            // it.
            proxy.stallReplies(false);
        }
        const QString esperado = QStringLiteral("A baixa foi interrompida pela perda da conexão.\rBaixadas: %1, %2\r"
                                                "Seguem marcadas para baixar: %3").arg(nomes[0], nomes[1], nomes[2]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return textos().contains(esperado); }, 15000)) << textos().join(" | ").toStdString();
        EXPECT_TRUE(mensagens().filter(QStringLiteral("Erro: ")).isEmpty()) << mensagens().join(" | ").toStdString();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The first two halves carry the manual type, and the third has none because nothing
            // was written for it. The marks on the screen must match: 0, 0 and 1.
            EXPECT_EQ(coluna(meias[i], "tipo_pesagem"), i < 2 ? "M" : "");
            ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", meias[i].item));
            EXPECT_EQ(item.fieldByName("SELECIONADO").asInteger(), i < 2 ? 0 : 1);
        }
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// A reversal whose call reached the server but whose answer was lost: once back, the operator
// is told it was done, and the half is unweighed on the server.
TEST_F(PesagemTest, AReversalWhoseAnswerWasLostIsToldAsDone)
{
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        abrePesagem(d);
        const Meia m = meiaAtual(d);
        ASSERT_NO_FATAL_FAILURE(pesa(d, m, 118.0));
        scripted.clear();
        scripted.answer(QMessageBox::Yes);
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = qobject_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            // Set inside the dialog, just before OK, so that the queries which open the dialog and
            // load the last weighing are answered normally. The match is on the name of the
            // reversal function, so its call reaches the server but the answer does not come back.
            proxy.stallRepliesAfter("pkg_quarteio_estorna");
            ui::runGuarded([&] { e->SpeedButton2Click(); });
            proxy.stallReplies(false);
            return e->result();
        });
        ui::runGuarded([&] { d.btnEstornoClick(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return textos().contains(QStringLiteral("O estorno foi gravado.")); }, 15000))
            << textos().join(" | ").toStdString();
        // The usual success message must not appear, because at the time of the click the outcome
        // was unknown. The operator gets the message given after reconnection instead.
        EXPECT_FALSE(textos().contains(QStringLiteral("Estorno de Etiqueta realizado com sucesso!")));
        EXPECT_EQ(quarteiosAtivos(m), 0);
        EXPECT_TRUE(coluna(m, "peso_liquido").isEmpty());
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

// The path dies while the weighing's transaction holds the half (its change sent, the answer
// never back): the session left behind on the server holds the row, yet once the station is
// back the operator's retry on that half is answered and stored once.
TEST_F(PesagemTest, AHalfHeldByAWeighingWhosePathDiedIsWeighedAgainOnTheRetry)
{
    testsupport::ProxyTcp proxy{qEnvironmentVariable("PGHOST"), qEnvironmentVariableIntValue("PGPORT")};
    ASSERT_TRUE(proxy.ok());
    ASSERT_NO_FATAL_FAILURE(moduloPeloProxy(proxy));
    bool abriu = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        abriu = true;
        abrePesagem(d);
        auto& item = *d.Q_Historico_Abertura_Camara_Item;
        ASSERT_GE(item.recordCount(), 2);
        // The session's first weighing also opens the chamber; the second is the one cut.
        item.moveTo(0);
        ASSERT_NO_FATAL_FAILURE(pesa(d, meiaAtual(d), 117.0));
        item.moveTo(1);
        const Meia m = meiaAtual(d);
        d.DataPacketLeitorPacket(nullptr, etiqueta(m.registro, m.banda));
        ASSERT_TRUE(d.ciclo().Pesando());
        d.chkPesagemAuto->setChecked(false);
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(0)));
        d.ProcessaLeituraBalanca(QString::fromLatin1(quadro(118.0 + d.ciclo().tara().value_or(0))));
        scripted.clear();
        // The match is on a column of the update that comes before the commit. The transaction is
        // therefore open and holds the row when the replies stop, unlike the lost-answer test,
        // where the commit itself has gone through.
        proxy.stallRepliesAfter("usuario_pesagem");
        ui::runGuarded([&] { d.btnConfirmaClick(); });
        proxy.stallReplies(false);
        // Here the outcome must be the opposite one: the commit was not sent, so the operator is
        // told to weigh again, and no quarteio may exist for the half.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return db::dataBase().link() == db::Connection::Link::Up && item.active()
                   && textos().contains(QStringLiteral("A pesagem não foi gravada: pese novamente."));
        }, 15000)) << textos().join(" | ").toStdString();
        EXPECT_EQ(quarteiosAtivos(m), 0);
        ASSERT_TRUE(item.locate("ID_HIST_ABERTURA_CAMARA_ITEM", m.item));
        scripted.clear();
        // The retry uses 119.0 instead of 118.0, so the stored value shows that it comes from this
        // weighing and not from the one that was cut off. It also fails if the row is still locked
        // by the session left behind.
        ASSERT_NO_FATAL_FAILURE(pesa(d, m, 119.0));
        EXPECT_EQ(coluna(m, "peso_liquido"), "119.000");
        EXPECT_TRUE(mensagens().filter(QStringLiteral("Erro")).isEmpty()) << mensagens().join(" | ").toStdString();
    });
    EXPECT_TRUE(abriu) << "the detail did not open";
}

} // namespace
