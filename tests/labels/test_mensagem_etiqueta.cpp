// The label message dialogs: destination and ticks stored for the reprint,
// and the yes/OK/no box.
#include "labels/U_ImpressaoEtiquetasMensagem.h"
#include "labels/U_MensagemEtiqueta.h"
#include "labels_fixture.h"
#include "module/U_VORTA.h"
#include "platform/db/Query.h"
#include "platform/io/ComPort.h"
#include "platform/io/PrinterPort.h"
#include "platform/ui/Screenshot.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/io/WorkingFolder.h"
#include "tests/support/Traducao.h"
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Drives the two label message dialogs through a scripted modal loop and checks what each answer
// leaves behind: the dialog code, the chosen port, the rows in vorta.clausula_in and the recorded
// messages. A test sets the dialog up first, then hands mostra an action that clicks, ticks or
// closes while the dialog is up, and compares the state afterwards. The yes/OK/no box is run
// directly, since its answer is read from resultado. The pallet-assembly test does without this
// fixture and checks which scans still arrive from a barcode reader after the answer.
class MensagemEtiquetaTest : public LabelTest {
protected:
    // The dialog as the reprint opens it: destination list and pH mode.
    static void modoPH(TF_MensagemEtiqueta& d, QString& porta)
    {
        d.Panel1->setText("Selecione a porta da Impressora                 ");
        d.ComboBox1->setVisible(true);
        d.p_DigitacaoPH = true;
        // The dialog gets a pointer, so OK writes the choice straight into the caller's string,
        // which has to stay alive until the dialog is answered.
        d.p_Porta = &porta;
    }
    // Key, number and text of the session's IN-list rows.
    QStringList clausulaIn()
    {
        db::Query q(&db::dataBase());
        // A row holds either a number or a text, and coalesce shows whichever is set: key 1 with
        // number 3 reads "1:3", key 2 with text B reads "2:B". The fixed order lets tests compare
        // whole lists.
        q.setSql("select chave || ':' || coalesce(numero::text, caracter) from vorta.clausula_in order by chave, numero, caracter");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) out << q.field(0).asString();
        return out;
    }
    // Registers the action as the modal handler, then runs the dialog. The handler returns
    // d.result(), so an action that closes the dialog decides the code the caller sees. Both
    // lambdas capture by reference, which holds because runModal ends before this method does.
    int mostra(TF_MensagemEtiqueta& d, const std::function<void(TF_MensagemEtiqueta&)>& acao)
    {
        scripted.onModal([&](QDialog*) {
            acao(d);
            return d.result();
        });
        return ui::interaction().runModal(&d);
    }
    // Keeps only the Information records, in the order they were shown, each as "title|text", so a
    // test can check both wording and sequence.
    QStringList informacoes() const
    {
        QStringList out;
        for (const auto& r : scripted.records())
            if (r.kind == ui::MessageKind::Information) out << r.title + "|" + r.text;
        return out;
    }
};

TEST_F(MensagemEtiquetaTest, OkStoresTheDestinationAndTheTicks)
{
    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    modoPH(d, porta);
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        // The box opens on the value the caller's string already had.
        EXPECT_EQ(m.ComboBox1->currentText(), "PRN");
        EXPECT_EQ(m.ComboBox1->pos(), QPoint(485, 35));
        EXPECT_TRUE(m.pnlParametros->isVisible());
        ui::saveScreenshot(&m, "etiqueta_mensagem");
        m.ComboBox1->setCurrentText("TSPRN");
        m.chkBandaA->setChecked(false);
        m.chkPontaAgulha->setChecked(false);
        QTest::mouseClick(m.SpeedButton1, Qt::LeftButton);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(porta, "TSPRN");
    // Unticking the plate cut drops 1:2. Unticking half A drops two rows, 2:A and 3:1, because
    // each half is stored once as a letter under key 2 and once as a number under key 3.
    EXPECT_EQ(clausulaIn(), (QStringList{"1:1", "1:3", "2:B", "3:2"}));
    EXPECT_GE(scripted.beeps(), 1);   // the error sound, a beep without its file
}

TEST_F(MensagemEtiquetaTest, PiecesAndHalvesAreRequiredBeforeClosing)
{
    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    d.ComboBox1->setVisible(true);
    d.p_DigitacaoPH = true;
    d.p_Porta = &porta;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        // With no piece ticked, OK must refuse and leave the dialog open. The same dialog is then
        // corrected step by step, so the later checks start from the state the earlier refusal
        // left.
        for (QCheckBox* c : {m.chkTraserio, m.chkPontaAgulha, m.chkDianteiro}) c->setChecked(false);
        m.SpeedButton1Click();
        EXPECT_TRUE(m.isVisible());
        m.chkDianteiro->setChecked(true);
        // A piece is ticked now, so this second refusal can only come from the missing halves.
        m.chkBandaA->setChecked(false);
        m.chkBandaB->setChecked(false);
        m.SpeedButton1Click();
        EXPECT_TRUE(m.isVisible());
        m.chkBandaB->setChecked(true);
        m.SpeedButton1Click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // One message for each refusal, pieces first and then halves; the third, accepted OK adds
    // none.
    EXPECT_EQ(informacoes(), (QStringList{"..::Informação::..|É necessário informar uma das peças para realizar a impressão!",
                                          "..::Informação::..|É necessário informar uma das bandas para realizar a impressão!"}));
    // Forequarter alone gives 1:3, and half B alone gives the pair 2:B and 3:2.
    EXPECT_EQ(clausulaIn(), (QStringList{"1:3", "2:B", "3:2"}));
}

TEST_F(MensagemEtiquetaTest, ClosingTheWindowChangesNothing)
{
    // A row from before the dialog. It has to survive the close, which shows that nothing is
    // cleared or rewritten unless the dialog is accepted.
    GravaClausulaIn(1, 9);
    TF_MensagemEtiqueta d;
    QString porta = "LPT1";
    d.ComboBox1->setVisible(true);
    d.p_DigitacaoPH = true;
    d.p_Porta = &porta;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        // The choice is changed before closing, so an unchanged porta proves that the port is
        // handed over on OK and not on selection.
        m.ComboBox1->setCurrentText("COM2");
        m.close();
    });
    EXPECT_NE(r, QDialog::Accepted);
    EXPECT_EQ(porta, "LPT1");
    EXPECT_EQ(clausulaIn(), QStringList{"1:9"});
}

TEST_F(MensagemEtiquetaTest, PlainMessageHidesTheChoices)
{
    // Neither the pH mode nor the port pointer is set here, so OK has to work without a
    // destination and without storing any ticks.
    TF_MensagemEtiqueta d;
    d.Panel1->setText("Aviso");
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        EXPECT_FALSE(m.pnlParametros->isVisible());
        EXPECT_FALSE(m.ComboBox1->isVisible());
        m.SpeedButton1Click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_TRUE(clausulaIn().isEmpty());
}

TEST_F(MensagemEtiquetaTest, YesOkAndNoAnswerTheirCodes)
{
    // Two results are checked for each answer: resultado tells yes (6), OK (1) and no (7) apart,
    // while the window's own result only separates accepted from rejected. Escape must give the
    // same pair as the no button.
    const struct { const char* nome; std::function<void(TF_ImpressaoEtiquetasMensagem&)> acao; int resultado; int janela; } casos[] = {
        {"sim", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton2, Qt::LeftButton); }, 6, QDialog::Accepted},
        {"ok", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton1, Qt::LeftButton); }, 1, QDialog::Accepted},
        {"nao", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton3, Qt::LeftButton); }, 7, QDialog::Rejected},
        {"esc", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::keyClick(&m, Qt::Key_Escape); }, 7, QDialog::Rejected},
    };
    for (const auto& c : casos) {
        TF_ImpressaoEtiquetasMensagem d;
        d.Panel1->setText("Número de Etiqueta inexistente!");
        // Registered anew in each round because the handler refers to this round's dialog and
        // case, which are gone when the round ends.
        scripted.onModal([&](QDialog*) {
            if (QLatin1String(c.nome) == QLatin1String("sim")) ui::saveScreenshot(&d, "etiqueta_impressao_mensagem");
            c.acao(d);
            return d.result();
        });
        EXPECT_EQ(ui::interaction().runModal(&d), c.janela) << c.nome;
        EXPECT_EQ(d.resultado, c.resultado) << c.nome;
    }
    // At least one beep for each of the four boxes shown.
    EXPECT_GE(scripted.beeps(), 4);
}

TEST_F(MensagemEtiquetaTest, PieceAndHalfChoicesFollowTheLanguage)
{
    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    modoPH(d, porta);
    mostra(d, [&](TF_MensagemEtiqueta& m) {
        testsupport::verificaLegendas(
            {{"window title", [&] { return m.windowTitle(); }, "Mensagem", "Mensaje", "Message"},
             {"piece", [&] { return m.findChild<QLabel*>("lblPeca")->text(); }, "Peça:", "Pieza:", "Cut:"},
             {"hindquarter", [&] { return m.chkTraserio->text(); }, "Traseiro", "Trasero", "Hindquarter"},
             {"plate", [&] { return m.chkPontaAgulha->text(); }, "Ponta De Agulha", "Costillar", "Plate"},
             {"forequarter", [&] { return m.chkDianteiro->text(); }, "Dianteiro", "Delantero", "Forequarter"},
             {"half", [&] { return m.findChild<QLabel*>("lblBanda")->text(); }, "Banda:", "Banda:", "Half:"},
             {"half A", [&] { return m.chkBandaA->text(); }, "A", "A", "A"},
             {"OK", [&] { return m.SpeedButton1->text(); }, "&OK", "&OK", "&OK"},
             // The message is the caller's, in its own words.
             {"message", [&] { return m.Panel1->text(); }, "Selecione a porta da Impressora                 ",
              "Selecione a porta da Impressora                 ", "Selecione a porta da Impressora                 "}});
        // "Banda:" reads the same in Portuguese and Spanish, "A" and "&OK" are the same in all
        // three languages, and Panel1 carries the caller's text.
        testsupport::verificaTelaTraduzida(&m, {"Banda:"}, {"A", "B", "&OK"}, {"Panel1"});
        QTest::mouseClick(m.SpeedButton1, Qt::LeftButton);
    });
    // No box was unticked, so this is the full set: three pieces, two halves as letters and the
    // same two as numbers.
    EXPECT_EQ(clausulaIn(), (QStringList{"1:1", "1:2", "1:3", "2:A", "2:B", "3:1", "3:2"}));
}

TEST_F(MensagemEtiquetaTest, YesOkAndNoFollowTheLanguageAndKeepTheirAnswers)
{
    TF_ImpressaoEtiquetasMensagem d;
    d.Panel1->setText("Número de Etiqueta inexistente!");
    scripted.onModal([&](QDialog*) {
        testsupport::verificaLegendas(
            {{"yes", [&] { return d.SpeedButton2->text(); }, "&Sim", "&Sí", "&Yes"},
             {"OK", [&] { return d.SpeedButton1->text(); }, "&OK", "&OK", "&OK"},
             {"no", [&] { return d.SpeedButton3->text(); }, "&Não", "&No", "&No"},
             {"Esc", [&] { return d.No2->text(); }, "&Não", "&No", "&No"},
             {"message", [&] { return d.Panel1->text(); }, "Número de Etiqueta inexistente!",
              "Número de Etiqueta inexistente!", "Número de Etiqueta inexistente!"}});
        testsupport::verificaTelaTraduzida(&d, {}, {"&OK"}, {"Panel1", "Label1"});
        // In Spanish "&Sí" still answers yes.
        testsupport::VoltaParaPortugues volta;
        // The switch is made while the box is open, so the click lands on a button whose caption
        // has already changed. The answer must depend on the button and not on its text.
        ui::languageDispatcher().setActiveLanguage(ui::Spanish);
        QTest::mouseClick(d.SpeedButton2, Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(ui::interaction().runModal(&d), QDialog::Accepted);
    EXPECT_EQ(d.resultado, 6);
    // The guard declared in the handler went out of scope when it returned, so Portuguese has to
    // be active again for the tests that follow.
    EXPECT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese);
}

TEST_F(MensagemEtiquetaTest, NetworkPrintersOfTheStationFollowTheStationNames)
{
    testsupport::WorkingFolder estacao;
    // QFile creates the file but not its folder, so the folder has to exist before the open.
    QDir().mkpath(estacao.path() + "/QUILLANE");
    QFile ini(io::stationPortIni());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only "Expedição" and "Balança 2" may reach the list. "prn" differs from the station name PRN
    // only in case, "Sem porta" has no port, 70000 is above the highest TCP port, 65535, and the
    // last host contains characters no host name may have.
    ini.write("[Impressoras]\n"
              "PRN=/dev/usb/lp1\n"
              "[ImpressorasRede]\n"
              "Expedição=tcp://10.20.0.15:9100\n"
              "Balança 2=tcp://zebra-balanca-2:9100\n"
              "prn=tcp://10.20.0.16:9100\n"
              "Sem porta=tcp://10.20.0.17\n"
              "Porta alta=tcp://10.20.0.18:70000\n"
              "Comando=tcp://`reboot`:9100\n");
    ini.close();

    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    modoPH(d, porta);
    // Leaves the box on its last entry, so finding PRN once the dialog is up shows that the
    // selection follows porta and not what was selected earlier.
    d.ComboBox1->setCurrentIndex(d.ComboBox1->count() - 1);
    QStringList itens;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        for (int i = 0; i < m.ComboBox1->count(); ++i) itens << m.ComboBox1->itemText(i);
        EXPECT_EQ(m.ComboBox1->currentText(), "PRN");
        m.ComboBox1->setCurrentIndex(m.ComboBox1->findText("Expedição"));
        // The list shows the name, and the address travels with the item as its tooltip.
        EXPECT_EQ(m.ComboBox1->itemData(m.ComboBox1->currentIndex(), Qt::ToolTipRole).toString(), "tcp://10.20.0.15:9100");
        // The box keeps inside the message panel; its list shows the whole names.
        EXPECT_LE(m.ComboBox1->geometry().right(), m.Panel1->contentsRect().right());
        ui::saveScreenshot(&m, "etiqueta_mensagem_rede");
        m.ComboBox1->showPopup();
        EXPECT_GE(m.ComboBox1->view()->width(), m.ComboBox1->view()->sizeHintForColumn(0));
        ui::saveScreenshot(m.ComboBox1->view()->window(), "etiqueta_mensagem_rede_lista");
        m.ComboBox1->hidePopup();
        QTest::mouseClick(m.SpeedButton1, Qt::LeftButton);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // The station names first and in their order, then the well-formed network printers by name.
    EXPECT_EQ(itens, (QStringList{"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "Balança 2", "Expedição"}));
    // For a network printer the caller receives the address, not the name shown; a station name
    // such as TSPRN is handed over as it stands.
    EXPECT_EQ(porta, "tcp://10.20.0.15:9100");
    EXPECT_EQ(clausulaIn(), (QStringList{"1:1", "1:2", "1:3", "2:A", "2:B", "3:1", "3:2"}));
}

// The pallet-assembly barcode reader on a pseudo-terminal: what it received
// while the message was up and nobody had taken yet.
TEST(MontagemPallet, EveryAnswerEmptiesTheReaderOnlyInPalletAssembly)
{
    ui::ScriptedInteraction scripted;
    using Acao = std::function<void(TF_ImpressaoEtiquetasMensagem&)>;
    // Answered synchronously, so the port is not read between the scan and the answer.
    const Acao sim = [](TF_ImpressaoEtiquetasMensagem& m) { m.SpeedButton2->click(); };
    const Acao ok = [](TF_ImpressaoEtiquetasMensagem& m) { m.SpeedButton1->click(); };
    const Acao nao = [](TF_ImpressaoEtiquetasMensagem& m) { m.SpeedButton3->click(); };
    // Triggers the No2 action directly instead of sending an Escape key, which keeps this answer
    // synchronous like the others.
    const Acao esc = [](TF_ImpressaoEtiquetasMensagem& m) { m.No2->trigger(); };
    // In pallet assembly the pending scan and the fragment are both dropped, so only the later
    // scan arrives. Otherwise the pending scan is delivered, and the fragment "R000000" joins the
    // next one into "R000000R000000099999921", because only the line ending closes a packet.
    const struct { const char* nome; bool montagem; Acao acao; int resultado; QStringList lidos; } casos[] = {
        {"sim", true, sim, 6, {"R000000099999921"}},
        {"ok", true, ok, 1, {"R000000099999921"}},
        {"nao", true, nao, 7, {"R000000099999921"}},
        {"esc", true, esc, 7, {"R000000099999921"}},
        {"sim sem montagem", false, sim, 6, {"R000000012345612", "R000000R000000099999921"}},
        {"ok sem montagem", false, ok, 1, {"R000000012345612", "R000000R000000099999921"}},
        {"nao sem montagem", false, nao, 7, {"R000000012345612", "R000000R000000099999921"}},
        {"esc sem montagem", false, esc, 7, {"R000000012345612", "R000000R000000099999921"}},
    };
    for (const auto& c : casos) {
        testsupport::PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        io::ComPort leitor;
        leitor.setPortName(pty.path());
        io::ComDataPacket pacotes;
        pacotes.setComPort(&leitor);
        pacotes.setStopString("\r\n");
        QStringList lidos;
        QObject::connect(&pacotes, &io::ComDataPacket::packet, [&](const QString& p) { lidos << p; });
        ASSERT_TRUE(leitor.open()) << leitor.errorString().toStdString();

        TF_ImpressaoEtiquetasMensagem d;
        EXPECT_FALSE(d.montagem_pallet) << c.nome;
        d.montagem_pallet = c.montagem;
        d.setLeitorMontagemPallet(&leitor);
        scripted.onModal([&](QDialog*) {
            // A whole scan and the start of another, not yet read by the screen.
            EXPECT_TRUE(pty.send("R000000012345612\r\nR000000"));
            c.acao(d);
            return d.result();
        });
        ui::interaction().runModal(&d);
        EXPECT_EQ(d.resultado, c.resultado) << c.nome;
        // Emptying the reader must not close it; the scan sent next has to come through the same
        // open port.
        EXPECT_TRUE(leitor.connected()) << c.nome;

        EXPECT_TRUE(pty.send("R000000099999921\r\n"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return lidos.size() >= c.lidos.size(); }, 2000)) << c.nome;
        // The wait above ends as soon as enough packets are in. This extra pause gives a surplus
        // packet time to show up and fail the comparison.
        QTest::qWait(50);
        EXPECT_EQ(lidos, c.lidos) << c.nome;
    }

    // A reader that went away before the answer is left alone.
    TF_ImpressaoEtiquetasMensagem d;
    d.montagem_pallet = true;
    {
        // The port lives only in this block, so it is destroyed while the dialog still refers to
        // it. The dialog's pointer must then read null, and OK must still set its answer.
        io::ComPort leitor;
        d.setLeitorMontagemPallet(&leitor);
    }
    EXPECT_EQ(d.leitorMontagemPallet(), nullptr);
    d.SpeedButton1Click();
    EXPECT_EQ(d.resultado, 1);
}
