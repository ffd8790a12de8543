// A station as a plant runs it: barcode reader and pH meter on serial ports
// (pseudo-terminals here), the list generating the day's sessions, a session
// opened, halves scanned and their pH recorded, the header refusals.
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/Screenshot.h"
#include "tests/io/PseudoTerminal.h"
#include "platform/ui/Translation.h"
#include "tests/ph/ph_fixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

namespace {

using testsupport::espera;

// Both pseudo-terminals live as long as the fixture, so they outlast the screens opened in a test.
// Tests write bytes into them as the devices would, then check the result in the dialog, in the
// database or in the recorded messages.
class PhEstacaoTest : public PhScreenTest {
protected:
    // Set in the constructor so the name is in place before the base class runs its SetUp. It must
    // equal the station in the where clauses that change parametro_balanca.
    PhEstacaoTest() { estacao = QStringLiteral("DEMO-STATION"); }

    void SetUp() override
    {
        PhScreenTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without both lines.
        ASSERT_TRUE(leitor.ok() && medidor.ok());
        apontaPortas(leitor.path(), medidor.path());
    }

    // Only updates an existing row for the station, and must run before the screen opens its
    // ports. A test that needs other ports calls it again before abreLista, replacing what SetUp
    // wrote.
    void apontaPortas(const QString& portaLeitor, const QString& portaMedidor)
    {
        tdb.exec(QStringLiteral("update vorta_pcp.parametro_balanca set porta_leitor = '%1', porta_leitor_ph = '%2'"
                                " where estacao = 'DEMO-STATION'")
                     .arg(portaLeitor, portaMedidor));
    }

    static db::Query& itens(TF_DigitacaoPHDetalhe& d) { return *d.Q_Historico_Abertura_Camara_Item; }
    // Rows count from 0 and are read by index, without going through the current record.
    static qlonglong registro(TF_DigitacaoPHDetalhe& d, int linha)
    {
        return itens(d).value(linha, itens(d).fieldIndex("ID_REGISTRO_ABATE")).toLongLong();
    }
    // Reads the stored value and not the grid, so it proves the reading was saved. The comparison
    // is on text, so expected values need the stored form, such as "5.90" and not "5.9"; a null pH
    // comes back as "-".
    QString ph(qlonglong reg, int banda) const
    {
        return scalar(QStringLiteral("select coalesce(valor_ph::text, '-') from vorta_pec.historico_abertura_camara_item"
                                     " where id_registro_abate = %1 and banda = %2").arg(reg).arg(banda));
    }

    testsupport::PseudoTerminal leitor;
    testsupport::PseudoTerminal medidor;
};

TEST_F(PhEstacaoTest, ScanAndMeterRecordThePhOfEachHalf)
{
    tdb.exec("update vorta_pec.parametros set digita_ph_coletor = 1");
    abreLista();
    ASSERT_FALSE(lista->MainTable->isEmpty()) << "the list generates the day's sessions";
    const QString sessao = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
    // With the session emptied first, the rows found in the detail screen can only have been
    // generated by opening it.
    tdb.exec("delete from vorta_pec.historico_abertura_camara_item where id_historico_abertura_camara = " + sessao);
    // A failed ASSERT inside the lambda leaves only the lambda, and a lambda that is never called
    // checks nothing. This flag, tested after comDetalhe, catches the second case.
    bool mostrou = false;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        mostrou = true;
        ASSERT_GT(itens(d).recordCount(), 0) << "opening the session generates its halves";
        ASSERT_TRUE(d.parametroPeriferico.Parametrizado);
        ASSERT_TRUE(d.ComPortLeitor->connected()) << d.ComPortLeitor->errorString().toStdString();
        ASSERT_TRUE(d.ComPortLeitorPH->connected()) << d.ComPortLeitorPH->errorString().toStdString();
        EXPECT_TRUE(d.ComLed3->isLit());
        EXPECT_TRUE(d.ComLedPH->isLit());
        EXPECT_TRUE(d.pnlCodigoBarra->isHidden());
        EXPECT_FALSE(d.phColumnEditable());   // values come from the meter
        EXPECT_EQ(d.DataPacketLeitor->stopString(), "\r\n");

        // Rows 2 and 7 require at least eight halves in the session. The two carcasses must
        // differ, or the later wait for the second one would be satisfied before its label
        // arrived.
        const qlonglong primeiro = registro(d, 2), segundo = registro(d, 7);
        // A label arrives in two pieces; the packet ends at CR LF.
        leitor.send(etiqueta(primeiro, 1).left(6).toLatin1());
        leitor.send(etiqueta(primeiro, 1).mid(6).toLatin1() + "\r\n");
        ASSERT_TRUE(espera([&] { return d.ciclo().leuEtiqueta(); }));
        EXPECT_EQ(itens(d).fieldByName("ID_REGISTRO_ABATE").asInteger(), primeiro);
        EXPECT_EQ(itens(d).fieldByName("BANDA").asInteger(), 1);
        EXPECT_TRUE(itens(d).editing());   // collector mode: the pH cell waits for the meter
        EXPECT_EQ(d.lblMensagem->text(), QString::fromUtf8("Aguardando Pesagem Carcaça..."));

        medidor.send("5.62\r\n");
        // Serial input is handled asynchronously, so the test waits for the stored value; the
        // checks below rely on the save having happened.
        ASSERT_TRUE(espera([&] { return ph(primeiro, 1) == "5.62"; }));
        // One reading is enough to fill both the start and the end of the collection, although
        // other halves are still unmeasured.
        EXPECT_FALSE(d.MainTable->fieldByName("DATA_INICIO_COLETA").isNull());
        EXPECT_FALSE(d.MainTable->fieldByName("DATA_FIM_COLETA").isNull());
        // The carcass's other band must stay empty: a reading belongs to one carcass and band
        // together.
        EXPECT_EQ(ph(primeiro, 2), "-");

        // The next scan moves on; a bad reading changes nothing.
        leitor.send(etiqueta(segundo, 2, 3).toLatin1() + "\r\n");
        ASSERT_TRUE(espera([&] { return itens(d).fieldByName("ID_REGISTRO_ABATE").asInteger() == segundo; }));
        // Empties the recorded messages; otherwise an older one could end the wait below before
        // the bad reading is handled.
        scripted.clear();
        medidor.send("x.yz\r\n");
        ASSERT_TRUE(espera([&] { return !textos().isEmpty(); }));
        EXPECT_EQ(textos(), texto("Leitura de PH inválida: x.yz"));
        EXPECT_EQ(ph(segundo, 2), "-");
        // Without a decimal point the last two digits are decimals, so 0598 is stored as 5.98. No
        // label is scanned again, which shows that the invalid reading left the half located.
        medidor.send("0598\r\n");
        ASSERT_TRUE(espera([&] { return ph(segundo, 2) == "5.98"; }));

        // A malformed label: its message, the grid stays on the half.
        scripted.clear();
        leitor.send(etiqueta(segundo, 3).toLatin1() + "\r\n");
        ASSERT_TRUE(espera([&] { return !textos().isEmpty(); }));
        EXPECT_EQ(textos(), texto("Código de Barras com Banda (3) Inválida!"));
        // Only the grid position is kept. A reading sent after such a label is refused until a
        // good one is scanned, as the next test checks.
        EXPECT_EQ(itens(d).fieldByName("ID_REGISTRO_ABATE").asInteger(), segundo);
        EXPECT_FALSE(ui::saveScreenshot(&d, "ph_detalhe_leitura").isEmpty());

        // Maturation cannot close a chamber with halves still without pH.
        scripted.clear();
        // Only two halves have been measured by now, so the session is still incomplete when the
        // save is tried.
        d.chkMaturacao->click();
        ui::runGuarded([&] { d.B_GravaClick(); });
        EXPECT_TRUE(textos().join('|').startsWith(
            QString::fromUtf8("Não é possível realizar o fechamento da câmara, pois existem carcaças sem digitação de PH")))
            << textos().join('|').toStdString();
        // Drops the header edit that the refused save left pending, before the screen closes.
        d.MainTable->cancel();
    });
    ASSERT_TRUE(mostrou);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Closing the screen closed both ports: the devices see a free line again.
    EXPECT_TRUE(io::deviceAvailable(leitor.path()));
    EXPECT_TRUE(io::deviceAvailable(medidor.path()));

    // The release of yesterday's chamber cannot be undone while today's carcasses hang in it.
    lista->cxDateEdit1->setDate(QDate::currentDate().addDays(-1));
    // Must precede B_LocalizaClick, which loads the row; with LIBERADA already 1, unticking it is
    // a real change.
    tdb.exec("update vorta_pec.historico_abertura_camara set liberada = 1 where data_abate = current_date - 1");
    lista->B_LocalizaClick();
    penduraCarcacaDeHojeNaCamara(lista->MainTable->fieldByName("ID_CAMARA").value());
    scripted.clear();
    auto* modelo = lista->DS_MainTable;
    // Unticks the LIBERADA box, column 6, through the model as the grid would. The refusal has to
    // leave the field at 1.
    modelo->setData(modelo->index(lista->MainTable->recNo(), 6), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(textos(),
              texto("Atenção não foi possivel desfazer a liberação da Câmara, pois já existe "
                                            "carcaças endereçadas com data posterior!"));
    EXPECT_EQ(lista->MainTable->fieldByName("LIBERADA").asInteger(), 1);
}

// The target of a reading is the last accepted label, not the row the grid happens to show. The
// test measures with no label, after an accepted one, after each refused one and after a label of
// another half.
TEST_F(PhEstacaoTest, AReadingGoesOnlyToTheHalfOfTheLastAcceptedLabel)
{
    abreLista();
    const QString leiaEtiqueta = QString::fromUtf8("Leia a etiqueta da carcaça antes da leitura de pH.");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.ComPortLeitor->connected() && d.ComPortLeitorPH->connected());
        const qlonglong a = registro(d, 2), outro = registro(d, 5);
        auto le = [&](const QString& etiquetaLida) {
            // Counts the messages instead of clearing them, so the caller can still inspect what
            // the label produced. A label that raises no message uses up the whole second wait.
            const int antes = scripted.records().size();
            leitor.send(etiquetaLida.toLatin1() + "\r\n");
            // Handled once the reader's line is empty and the screen had its turn.
            espera([&] { return d.ComPortLeitor->pendingBytes() == 0; });
            espera([&] { return scripted.records().size() > antes; }, 50);
        };
        // Returns on a new message or once band 1 of carcass A holds exactly this text, so the
        // packet must be written as stored. It cannot detect a value saved on another half; when
        // neither happens it gives up and the caller's checks fail.
        auto mede = [&](const char* pacote) {
            const int antes = scripted.records().size();
            medidor.send(QByteArray(pacote) + "\r\n");
            espera([&] { return scripted.records().size() > antes || ph(a, 1) == QString::fromLatin1(pacote); }, 3000);
        };

        // Before any label no half is located.
        scripted.clear();
        mede("5.44");
        EXPECT_EQ(textos(), QStringList{leiaEtiqueta});
        // Counts over the whole table, so a value saved on the wrong half would be found too.
        EXPECT_EQ(scalar("select count(valor_ph) from vorta_pec.historico_abertura_camara_item where valor_ph = 5.44"), "0");

        // A's label, its reading, and a re-measure of the same half.
        le(etiqueta(a, 1));
        mede("5.60");
        ASSERT_EQ(ph(a, 1), "5.60");
        // No new scan comes before this reading: the half stays located after its first value, and
        // the new one replaces it. The loop below expects 5.62 to survive.
        mede("5.62");
        ASSERT_EQ(ph(a, 1), "5.62");

        // Each refused label leaves no half located: the next reading is refused with its
        // message and lands nowhere.
        const QString malformada = etiqueta(a, 1).replace(1, 1, QLatin1Char('+'));
        const QString recusadas[] = {
            etiqueta(999999, 1),   // not in the session
            etiqueta(a, 3),        // wrong band
            QStringLiteral("R12"), // malformed
            malformada,            // "+" in the key
        };
        for (const QString& recusada : recusadas) {
            SCOPED_TRACE(recusada.toStdString());
            // Locates A again in each round. Without it, a later round's refusal could be left
            // over from the previous bad label and would prove nothing about this one.
            le(etiqueta(a, 1));
            scripted.clear();
            le(recusada);
            ASSERT_FALSE(textos().isEmpty()) << "the label was refused with a message";
            scripted.clear();
            mede("5.80");
            EXPECT_EQ(textos(), QStringList{leiaEtiqueta});
            EXPECT_EQ(ph(a, 1), "5.62");
            EXPECT_FALSE(itens(d).editing());
        }

        // A label of another half takes the next reading there, not on A.
        le(etiqueta(outro, 2));
        scripted.clear();
        // Sent directly because mede watches only A.
        medidor.send("5.91\r\n");
        ASSERT_TRUE(espera([&] { return ph(outro, 2) == "5.91"; }));
        EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
        EXPECT_EQ(ph(a, 1), "5.62");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Meters that send the sample's temperature with the pH, wherever the station's settings put
// it; packets arrive in pieces as a slow line delivers them.
TEST_F(PhEstacaoTest, MeterTemperatureIsStoredWithTheReadingForEachPacketFormat)
{
    // Written before the screen opens, to prove that the settings are loaded from the database.
    // The cases below then change the loaded copy in memory.
    tdb.exec("update vorta_pcp.parametro_balanca set tamanho_temperatura_ph = 5, posicao_inicio_temperatura_ph = 6,"
             " numero_decimais_temperatura_ph = 1 where estacao = 'DEMO-STATION'");
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.ComPortLeitor->connected() && d.ComPortLeitorPH->connected());
        // The station's settings say where the temperature is.
        ASSERT_EQ(d.parametroPeriferico.PosicaoInicioTemperaturaPH, 6);
        ASSERT_EQ(d.parametroPeriferico.TamanhoTemperaturaPH, 5);
        ASSERT_EQ(d.parametroPeriferico.NumeroDecimaisTemperaturaPH, 1);
        const QString temperaturaInvalida = QString::fromUtf8("Temperatura inválida (de -5,0 a 50,0 °C): ");
        // Positions count from 1. In the first case the pieces join to "5.62 003.8": four
        // characters from position 1 give 5.62, and five from position 6 give "003.8", stored as
        // 3.8. A temperature size of 0 means the packet carries none.
        struct Caso {
            const char* nome;
            int inicioPh, tamanhoPh, inicioTemp, tamanhoTemp, decimaisTemp;
            QByteArray pedaco1, pedaco2;   // Latin-1, as the meter sends them
            const char* ph;                // stored, "-" none
            const char* temperatura;       // stored, "-" none
            QString mensagem;
        };
        // With one implied decimal, "112C" becomes 11.2 once the unit is dropped. The degree-sign
        // packet has five characters left for a width of six and is still accepted. A bad
        // temperature rejects the whole packet, so a valid 5.62 is not stored either.
        const Caso casos[] = {
            {"pH then temperature", 1, 4, 6, 5, 1, "5.62 0", "03.8\r\n", "5.62", "3.8", {}},
            {"with the degree sign", 1, 4, 6, 6, 1, "5.71 4.", "5\xB0" "C\r\n", "5.71", "4.5", {}},
            {"unit C alone, digits with implied decimals", 1, 4, 6, 4, 1, "0580 ", "112C\r\n", "5.80", "11.2", {}},
            {"temperature first", 7, 4, 1, 6, 1, "-01.5C", "5.55\r\n", "5.55", "-1.5", {}},
            {"pH only", 1, 4, 0, 0, 0, "5.9", "0\r\n", "5.90", "-", {}},
            {"temperature unreadable", 1, 4, 6, 4, 1, "5.62 ", "--.-\r\n", "-", "-", temperaturaInvalida + "5.62 --.-"},
            {"temperature no carcass has", 1, 4, 6, 4, 1, "5.62 ", "80.0\r\n", "-", "-", temperaturaInvalida + "5.62 80.0"},
        };
        int linha = 0;
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.nome);
            // A reference to the screen's own settings, so each case takes effect without
            // reopening the screen.
            TParametrizacaoPeriferico& r = d.parametroPeriferico;
            r.PosicaoInicioMedicaoPH = c.inicioPh;
            r.TamanhoMedicaoPH = c.tamanhoPh;
            r.NumeroDecimaisMedicaoPH = 2;
            r.PosicaoInicioTemperaturaPH = c.inicioTemp;
            r.TamanhoTemperaturaPH = c.tamanhoTemp;
            r.NumeroDecimaisTemperaturaPH = c.decimaisTemp;
            const qlonglong meia = registro(d, linha);
            const int banda = itens(d).value(linha, itens(d).fieldIndex("BANDA")).toInt();
            // The row advances only in this last read, after the carcass and band were taken from
            // the same row. Each case therefore gets its own half, and an earlier result cannot
            // pass for a new one.
            const QVariant item = itens(d).value(linha++, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM"));
            leitor.send(etiqueta(meia, banda).toLatin1() + "\r\n");
            // Reader and meter are separate lines with no order between them, so the half must be
            // located before the measurement is sent.
            ASSERT_TRUE(espera([&] { return d.meiaLocalizada() == item && d.ComPortLeitor->pendingBytes() == 0; }));
            scripted.clear();
            medidor.send(c.pedaco1);
            // Gives the first piece time to arrive alone; the packet is complete only with the CR
            // LF in the second.
            QThread::msleep(30);
            medidor.send(c.pedaco2);
            const QString leitura = QStringLiteral(
                "select coalesce(valor_ph::text, '-') || '|' || coalesce(temperatura_ph::text, '-') || '|'"
                " || (data_leitura_ph is not null) || '|' || (horas_pos_abate is not null)"
                "  from vorta_pec.historico_abertura_camara_item where id_hist_abertura_camara_item = %1").arg(item.toString());
            // Comparing with a QByteArray compares the characters, not the pointers. A refused
            // packet must also leave the reading time and the hours after slaughter null, while a
            // pH-only packet gives "5.90|-|true|true".
            const QString esperado = c.ph == QByteArray("-")
                ? QStringLiteral("-|-|false|false")
                : QStringLiteral("%1|%2|true|true").arg(QString::fromLatin1(c.ph), QString::fromLatin1(c.temperatura));
            if (c.mensagem.isEmpty()) {
                ASSERT_TRUE(espera([&] { return scalar(leitura) == esperado; }))
                    << scalar(leitura).toStdString() << " " << textos().join('|').toStdString();
                EXPECT_TRUE(textos().isEmpty()) << textos().join('|').toStdString();
            } else {
                // A refusal changes nothing in the row, which already equals the expected text, so
                // the message is the only sign that the packet was handled.
                ASSERT_TRUE(espera([&] { return !textos().isEmpty(); }));
                EXPECT_EQ(textos(), QStringList{c.mensagem});
                EXPECT_EQ(scalar(leitura), esperado);
            }
        }
        // The company requires the temperature: a meter that sends none is refused, in the
        // screen's language.
        tdb.exec("update vorta_pec.parametros set temperatura_ph_obrigatoria = 1");
        // The parameter changed while the screen was open; reopening the query makes it see the
        // new value.
        d.Q_ParametroGado->close();
        d.Q_ParametroGado->open();
        d.parametroPeriferico.TamanhoTemperaturaPH = 0;
        const qlonglong meia = registro(d, linha);
        const int banda = itens(d).value(linha, itens(d).fieldIndex("BANDA")).toInt();
        const QVariant item = itens(d).value(linha, itens(d).fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM"));
        leitor.send(etiqueta(meia, banda).toLatin1() + "\r\n");
        ASSERT_TRUE(espera([&] { return d.meiaLocalizada() == item && d.ComPortLeitor->pendingBytes() == 0; }));
        scripted.clear();
        // Switched after the label is handled, so that only the meter's refusal is produced in
        // Spanish.
        ui::languageDispatcher().setActiveLanguage(ui::Spanish);
        medidor.send("5.66\r\n");
        ASSERT_TRUE(espera([&] { return !textos().isEmpty(); }));
        ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
        EXPECT_EQ(textos(), texto("Informe la temperatura de la media canal: la empresa exige la temperatura con cada "
                                  "lectura de pH."));
        EXPECT_EQ(ph(meia, banda), "-");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhEstacaoTest, MissingOrBusyPortsWarnAndLeaveTheScreenUsable)
{
    testsupport::PseudoTerminal ocupado;
    io::ComPort outro;
    outro.setPortName(ocupado.path());
    // Stays open until the test ends, so the line is busy for the whole life of the screen.
    ASSERT_TRUE(outro.open());   // another program holds the pH meter's line
    apontaPortas("/dev/nao-existe-leitor", ocupado.path());
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_FALSE(d.ComPortLeitor->connected());
        EXPECT_FALSE(d.ComPortLeitorPH->connected());
        EXPECT_FALSE(d.ComLed3->isLit());
        const QStringList avisos = textos();
        EXPECT_TRUE(avisos.contains(QString::fromUtf8("Porta de Comunicação parametrizada \"/dev/nao-existe-leitor\" não existe "
                                                      "ou está indisponível.")))
            << avisos.join('|').toStdString();
        EXPECT_TRUE(avisos.contains(QString::fromUtf8("Porta de Comunicação parametrizada \"%1\" não existe ou está "
                                                      "indisponível.").arg(ocupado.path())))
            << avisos.join('|').toStdString();
        // pH by hand still works on the focused row.
        d.DataPacketLeitorPHPacket(d.DataPacketLeitorPH, "5.71");
        // No label was scanned and neither port is connected, yet the value is stored, while with
        // both ports connected a reading before any label is refused. The count of 1 shows that a
        // single half received it.
        EXPECT_EQ(scalar("select count(*) from vorta_pec.historico_abertura_camara_item where valor_ph = 5.71"), "1");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhEstacaoTest, AReaderThatDisappearsTurnsItsLightRed)
{
    abreLista();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_TRUE(d.ComPortLeitor->connected());
        ASSERT_TRUE(d.ComLed3->isLit());
        // Closing the terminal's controlling end is what the port sees when the device is
        // unplugged.
        leitor.closeMaster();
        ASSERT_TRUE(espera([&] { return !d.ComLed3->isLit(); }));
        EXPECT_FALSE(d.ComPortLeitor->connected());
        // The meter goes on.
        const qlonglong alvo = registro(d, 1);
        // The reader's line is gone, so the label goes straight to the packet handler, without the
        // CR LF that ends a packet on the line. The meter's reading still travels through its own
        // port.
        d.DataPacketLeitorPacket(d.DataPacketLeitor, etiqueta(alvo, 2));
        medidor.send("5.55\r\n");
        ASSERT_TRUE(espera([&] { return ph(alvo, 2) == "5.55"; }));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
