/*
 * Checks the routines that turn station settings into working scale, bar code reader and pH meter
 * connections. Plain value tables cover the text mapping, field extraction and serial settings.
 * The database tests insert station and item rows, load them with CarregaParametrizacaoPeriferico
 * and hand the record to the opening routines, which work against pseudo terminals or a local TCP
 * server. Messages to the user land in a scripted dialog recorder, so silence is checked as
 * strictly as a warning. The port detection tests build on the same fixture and add a thread that
 * plays a sending scale.
 */
#include "devices/Rotinas.h"
#include "platform/io/ClientSocket.h"
#include "platform/io/ComPort.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/module/module_fixture.h"
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using testsupport::PseudoTerminal;

namespace {

// The workstation folder lives in a private temporary folder for each test.
class WorkingFolder {
public:
    // Members are built in declaration order, so m_dir is created under the previous TMPDIR and
    // its own path is put in the variable afterwards. QDir::tempPath reads TMPDIR on Unix, which
    // is how the code under test ends up in this folder.
    WorkingFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
    // An empty old value is treated as "was not set", so the variable is removed rather than left
    // empty. This runs before m_dir deletes its folder, so TMPDIR no longer points there by then.
    ~WorkingFolder() { m_old.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_old); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// ---------------------------------------------------------------------------------------------
// Routines without a database

struct ParidadeCase { const char* texto; TParidadePeriferico esperado; };
// Matching ignores case, also for the accented letter, but the accent itself counts: "IMPAR"
// without it is not odd parity. Unrecognised text, the empty string included, falls to ppEspaco
// and not to ppNenhum.
class Paridade : public ::testing::TestWithParam<ParidadeCase> {};
TEST_P(Paridade, MapsText)
{
    // The table holds UTF-8 bytes, so fromUtf8 is needed for "ÍMPAR" and "ESPAÇO" to arrive as
    // real accented letters.
    EXPECT_EQ(MapeiaParidade(QString::fromUtf8(GetParam().texto)), GetParam().esperado) << GetParam().texto;
}
INSTANTIATE_TEST_SUITE_P(Textos, Paridade,
                         ::testing::Values(ParidadeCase{"NENHUM", ppNenhum}, ParidadeCase{"nenhum", ppNenhum},
                                           ParidadeCase{"PAR", ppPar}, ParidadeCase{"ÍMPAR", ppImpar},
                                           ParidadeCase{"ímpar", ppImpar}, ParidadeCase{"IMPAR", ppEspaco},
                                           ParidadeCase{"Marca", ppMarca}, ParidadeCase{"ESPAÇO", ppEspaco},
                                           ParidadeCase{"", ppEspaco}));

struct FluxoCase { const char* texto; TControleFluxo esperado; };
// Unlike parity, the fallback here is the neutral value: "XON" and the empty string both give
// cfNenhum.
class Fluxo : public ::testing::TestWithParam<FluxoCase> {};
TEST_P(Fluxo, MapsText)
{
    EXPECT_EQ(MapeiaControleFluxo(QString::fromUtf8(GetParam().texto)), GetParam().esperado) << GetParam().texto;
}
INSTANTIATE_TEST_SUITE_P(Textos, Fluxo,
                         ::testing::Values(FluxoCase{"NENHUM", cfNenhum}, FluxoCase{"Hardware", cfHardware},
                                           FluxoCase{"software", cfSoftware}, FluxoCase{"XON", cfNenhum},
                                           FluxoCase{"", cfNenhum}));

struct MedicaoCase {
    // Becomes part of the GoogleTest name, so it must be unique in its table and hold only letters
    // and digits.
    const char* nome;
    // The start position counts from 1, and 0 is read as 1. The number of decimals matters only
    // when the field has no written separator.
    int inicio, tamanho, decimais;
    const char* pacote;
    double valor;
    bool converte;
};
class Medicao : public ::testing::TestWithParam<MedicaoCase> {};
TEST_P(Medicao, ExtractsThePh)
{
    const MedicaoCase& c = GetParam();
    TParametrizacaoPeriferico r;
    r.PosicaoInicioMedicaoPH = c.inicio;
    r.TamanhoMedicaoPH = c.tamanho;
    r.NumeroDecimaisMedicaoPH = c.decimais;
    // ExtraiMedicaoPH reports an unreadable packet as 0.0, which looks the same as a measured
    // zero. LeMedicaoPH returns an empty optional instead, so the next check is the one that tells
    // the two apart.
    EXPECT_DOUBLE_EQ(ExtraiMedicaoPH(r, QString::fromLatin1(c.pacote)), c.valor);
    EXPECT_EQ(LeMedicaoPH(r, QString::fromLatin1(c.pacote)).has_value(), c.converte);
}
// In "pH 06.45 C", start 4 and length 5 cut out "06.45". Without a separator the decimals are
// implied: "0562" with 2 decimals is 562 / 100 = 5.62, and a lone "7" is 0.07. A written separator
// wins, so "14.5" stays 14.5 although 2 decimals are set. A line break inside the packet rejects
// it even when the field itself is complete, as in "5.62\r7.10", because two readings have run
// together.
INSTANTIATE_TEST_SUITE_P(
    Pacotes, Medicao,
    ::testing::Values(MedicaoCase{"PontoNoMeio", 4, 5, 2, "pH 06.45 C", 6.45, true},
                      MedicaoCase{"Simulador", 1, 4, 2, "5.62", 5.62, true},
                      MedicaoCase{"Virgula", 1, 4, 2, "6,45", 6.45, true},
                      MedicaoCase{"VirgulaEPonto", 1, 5, 2, "1,2.3", 0.0, false},
                      MedicaoCase{"UmaCasaEscrita", 1, 4, 2, "5.6", 5.6, true},
                      MedicaoCase{"DuasCasasEscritas", 1, 4, 2, "14.5", 14.5, true},
                      MedicaoCase{"SoDigitos", 1, 4, 2, "0562", 5.62, true},
                      MedicaoCase{"UmDigito", 1, 4, 2, "7", 0.07, true},
                      MedicaoCase{"DuasLeiturasJuntas", 1, 4, 2, "5.6\r5.8", 0.0, false},
                      MedicaoCase{"QuebraDeLinhaDepois", 1, 4, 2, "5.62\r7.10", 0.0, false},
                      MedicaoCase{"SemDecimais", 1, 2, 0, "07", 7.0, true},
                      MedicaoCase{"PosicaoZeroComoUm", 0, 4, 2, "5.80xx", 5.80, true},
                      MedicaoCase{"PacoteCurto", 8, 4, 2, "5.62", 0.0, false},
                      MedicaoCase{"DigitosInvalidos", 1, 4, 2, "ab.c", 0.0, false},
                      MedicaoCase{"DoisPontos", 1, 5, 2, "5..62", 0.0, false},
                      MedicaoCase{"Vazio", 1, 4, 2, "", 0.0, false},
                      MedicaoCase{"NaoNumero", 1, 3, 0, "nan", 0.0, false},
                      MedicaoCase{"Expoente", 1, 4, 2, "5e10", 0.0, false},
                      MedicaoCase{"BrancosEmVolta", 1, 6, 2, " 5.62 ", 5.62, true},
                      MedicaoCase{"TamanhoZero", 1, 0, 2, "5.62", 0.0, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// Meter formats with a temperature: the station's settings give where each value sits.
struct LeituraCase {
    const char* nome;
    int inicioPh, tamanhoPh, decimaisPh;
    // A temperature length of 0 means the meter sends none; the tests derive the expected
    // MedidorEnviaTemperatura result from this field alone.
    int inicioTemp, tamanhoTemp, decimaisTemp;
    const char* pacote;   // Latin-1 bytes as the port delivers them
    // An empty optional means the value must be refused. The two are independent: an unreadable
    // temperature leaves a good pH valid.
    std::optional<double> ph, temperatura;
};
class LeituraMedidor : public ::testing::TestWithParam<LeituraCase> {};
TEST_P(LeituraMedidor, ExtractsPhAndTemperature)
{
    const LeituraCase& c = GetParam();
    TParametrizacaoPeriferico r;
    r.PosicaoInicioMedicaoPH = c.inicioPh;
    r.TamanhoMedicaoPH = c.tamanhoPh;
    r.NumeroDecimaisMedicaoPH = c.decimaisPh;
    r.PosicaoInicioTemperaturaPH = c.inicioTemp;
    r.TamanhoTemperaturaPH = c.tamanhoTemp;
    r.NumeroDecimaisTemperaturaPH = c.decimaisTemp;
    const QString pacote = QString::fromLatin1(c.pacote);
    EXPECT_EQ(MedidorEnviaTemperatura(r), c.tamanhoTemp > 0);
    const std::optional<double> ph = LeMedicaoPH(r, pacote);
    // ASSERT stops the test on a mismatch, so the dereference of c.ph below happens only when both
    // sides hold a value.
    ASSERT_EQ(ph.has_value(), c.ph.has_value());
    if (ph) EXPECT_DOUBLE_EQ(*ph, *c.ph);
    const std::optional<double> t = LeTemperaturaMedidor(r, pacote);
    ASSERT_EQ(t.has_value(), c.temperatura.has_value());
    if (t) EXPECT_DOUBLE_EQ(*t, *c.temperatura);
}
// In "T=+4.1 pH5.71" the temperature takes positions 3 to 6 and the pH 10 to 13, so the order in
// the packet is free. "562038" splits into 562 / 100 = 5.62 and 038 / 10 = 3.8. A field may run
// past the end of the packet, and a trailing degree sign, ordinal sign or C is dropped, while an F
// makes the temperature unreadable. A UTF-8 degree sign arrives as two Latin-1 characters, hence
// length 7. The literals are split before "C" because a hex escape would swallow it as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Formatos, LeituraMedidor,
    ::testing::Values(
        LeituraCase{"SoPH", 1, 4, 2, 0, 0, 0, "5.62", 5.62, std::nullopt},
        LeituraCase{"PhDepoisTemperatura", 1, 4, 2, 6, 4, 1, "5.62 03.8", 5.62, 3.8},
        LeituraCase{"PhDepoisTemperaturaComGrau", 1, 4, 2, 6, 6, 1, "5.62 3.8\xB0" "C", 5.62, 3.8},
        LeituraCase{"GrauEmUtf8", 1, 4, 2, 6, 7, 1, "5.62 3.8\xC2\xB0" "C", 5.62, 3.8},
        LeituraCase{"UnidadeSoC", 1, 4, 2, 6, 6, 1, "5.62 12.5C", 5.62, 12.5},
        LeituraCase{"UnidadeComEspaco", 1, 4, 2, 6, 8, 1, "5.62 4.5 \xBA" "C", 5.62, 4.5},
        LeituraCase{"TemperaturaPrimeiro", 10, 4, 2, 3, 4, 1, "T=+4.1 pH5.71", 5.71, 4.1},
        LeituraCase{"TemperaturaNegativa", 1, 4, 2, 6, 5, 1, "5.80 -01.5", 5.80, -1.5},
        LeituraCase{"DigitosComCasasImplicitas", 1, 3, 2, 4, 3, 1, "562038", 5.62, 3.8},
        LeituraCase{"TemperaturaVirgula", 1, 4, 2, 6, 3, 1, "5.62 3,8", 5.62, 3.8},
        LeituraCase{"TemperaturaIlegivel", 1, 4, 2, 6, 4, 1, "5.62 --.-", 5.62, std::nullopt},
        LeituraCase{"SoUnidade", 1, 4, 2, 6, 2, 1, "5.62 \xB0" "C", 5.62, std::nullopt},
        LeituraCase{"PacoteSemTemperatura", 1, 4, 2, 6, 4, 1, "5.62", 5.62, std::nullopt},
        LeituraCase{"DuasLeiturasJuntas", 1, 4, 2, 6, 3, 1, "5.62 3.8\r5.9", std::nullopt, std::nullopt},
        LeituraCase{"OutraLetraNaoEUnidade", 1, 4, 2, 6, 4, 1, "5.62 3.8F", 5.62, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

// Separators and signs are dropped too, so a decimal value loses its point: "5.6" contributes
// "56".
TEST(SomenteNumerosTest, KeepsOnlyDigits)
{
    EXPECT_EQ(SomenteNumeros("a1b2 3-4,5.6"), "123456");
    EXPECT_EQ(SomenteNumeros(""), "");
    EXPECT_EQ(SomenteNumeros("kg"), "");
    EXPECT_EQ(SomenteNumeros(QString::fromUtf8("０9")), "9");   // only ASCII digits
}

// A name such as com3 may be typed in either case, but a device path is case-sensitive on Unix,
// and changing it would point to another file.
TEST(NomePortaTest, UpperCasesNamesButNotPaths)
{
    EXPECT_EQ(NomePorta("com3"), "COM3");
    EXPECT_EQ(NomePorta("/dev/pts/7"), "/dev/pts/7");
    EXPECT_EQ(NomePorta(""), "");
}

// The first group is what the record holds, the second what the port must report afterwards. They
// differ where a value is not accepted and the port keeps its earlier setting.
struct SerialCase {
    const char* nome;
    TDispositivoSerial dispositivo;
    int baud, dados;
    double parada;
    TParidadePeriferico paridade;
    TControleFluxo fluxo;
    qint32 baudEsperado;
    QSerialPort::DataBits dadosEsperados;
    QSerialPort::StopBits paradaEsperada;
    QSerialPort::Parity paridadeEsperada;
    QSerialPort::FlowControl fluxoEsperado;
};
// The three devices keep their serial fields under separate names in one record, so each row also
// checks that the right set of fields is read.
class ConfiguracaoSerial : public ::testing::TestWithParam<SerialCase> {};
TEST_P(ConfiguracaoSerial, AppliesTheDevicesFields)
{
    const SerialCase& c = GetParam();
    TParametrizacaoPeriferico r;
    r.PortaComunicacao = "COM3";
    r.PortaComunicacaoLeitor = "COM4";
    r.PortaComunicacaoLeitorPH = "/dev/pts/9";
    // Takes references so that one body can fill whichever device's five fields the switch picks.
    // The other devices keep their initial values, and mixing up the sets would show in the
    // results.
    auto set = [&](int& baud, int& dados, double& parada, TParidadePeriferico& p, TControleFluxo& f) {
        baud = c.baud; dados = c.dados; parada = c.parada; p = c.paridade; f = c.fluxo;
    };
    switch (c.dispositivo) {
    case TDispositivoSerial::Balanca: set(r.BitsSegundos, r.BitsDados, r.BitsParada, r.Paridade, r.ControleFluxo); break;
    case TDispositivoSerial::Leitor:
        set(r.BitsSegundosLeitor, r.BitsDadosLeitor, r.BitsParadaLeitor, r.ParidadeLeitor, r.ControleFluxoLeitor);
        break;
    case TDispositivoSerial::LeitorPH:
        set(r.BitsSegundosLeitorPH, r.BitsDadosLeitorPH, r.BitsParadaLeitorPH, r.ParidadeLeitorPH, r.ControleFluxoLeitorPH);
        break;
    }
    io::ComPort porta;   // starts at 9600 8 N 1, no flow control
    AplicaConfiguracaoSerial(porta, r, c.dispositivo);
    const io::SerialSettings s = porta.settings();
    // Indexed by the enumerator's value, so this order has to stay Balanca, Leitor, LeitorPH.
    const char* nomes[] = {"COM3", "COM4", "/dev/pts/9"};
    EXPECT_EQ(s.portName, nomes[int(c.dispositivo)]);
    EXPECT_EQ(s.baudRate, c.baudEsperado);
    EXPECT_EQ(s.dataBits, c.dadosEsperados);
    EXPECT_EQ(s.stopBits, c.paradaEsperada);
    EXPECT_EQ(s.parity, c.paridadeEsperada);
    EXPECT_EQ(s.flowControl, c.fluxoEsperado);
}
using D = TDispositivoSerial;
using SP = QSerialPort;
// 57600 is applied for the scale only; the reader and the pH meter ignore it and stay at the
// port's initial 9600. Unknown values such as 12345 baud, or 9 and 4 data bits, also leave the
// initial setting in place. For stop bits, 1 and 1.5 map to themselves and the other values shown,
// 2 and 0, give two stop bits.
INSTANTIATE_TEST_SUITE_P(
    Dispositivos, ConfiguracaoSerial,
    ::testing::Values(
        SerialCase{"Balanca57600", D::Balanca, 57600, 7, 1, ppPar, cfHardware, 57600, SP::Data7, SP::OneStop, SP::EvenParity, SP::HardwareControl},
        SerialCase{"Leitor57600MantemVelocidade", D::Leitor, 57600, 8, 1, ppNenhum, cfNenhum, 9600, SP::Data8, SP::OneStop, SP::NoParity, SP::NoFlowControl},
        SerialCase{"PH57600MantemVelocidade", D::LeitorPH, 57600, 8, 1, ppNenhum, cfNenhum, 9600, SP::Data8, SP::OneStop, SP::NoParity, SP::NoFlowControl},
        SerialCase{"Leitor19200", D::Leitor, 19200, 8, 1.5, ppImpar, cfSoftware, 19200, SP::Data8, SP::OneAndHalfStop, SP::OddParity, SP::SoftwareControl},
        SerialCase{"Balanca110", D::Balanca, 110, 5, 2, ppMarca, cfNenhum, 110, SP::Data5, SP::TwoStop, SP::MarkParity, SP::NoFlowControl},
        SerialCase{"PH2400", D::LeitorPH, 2400, 6, 0, ppEspaco, cfNenhum, 2400, SP::Data6, SP::TwoStop, SP::SpaceParity, SP::NoFlowControl},
        SerialCase{"VelocidadeEDadosInvalidos", D::Balanca, 12345, 9, 1, ppNenhum, cfNenhum, 9600, SP::Data8, SP::OneStop, SP::NoParity, SP::NoFlowControl},
        SerialCase{"Balanca256000", D::Balanca, 256000, 4, 1, ppNenhum, cfNenhum, 256000, SP::Data8, SP::OneStop, SP::NoParity, SP::NoFlowControl}),
    [](const auto& info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------------------------------------
// Routines on the database and on real ports

class Rotinas : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        DBSync(nullptr, host, nullptr);
        // The first model has no routine and the second has a lower-case one, so the tests can see
        // both the "G" fallback and the upper-casing. Model 1 also carries weighing fields that an
        // item may leave null.
        tdb.exec("insert into vorta_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,"
                 " posicao_inicio_seq_pesagem, tamanho_seq_pesagem) values"
                 " (1, 'toledo 9091', null, 1, 4, 2), (2, 'filizola', 'p', 0, null, null)");
    }

    // The station's general row with the given extra columns.
    void estacao(const QString& colunas = {}, const QString& valores = {}, const QString& nome = "ESTACAO-1")
    {
        // The leading comma is added only when there are extra columns, so a call without
        // arguments still gives valid SQL. The values are spliced in as SQL text, so callers write
        // their own quotes. The fixed id 10 is the one item() links to.
        tdb.exec(QStringLiteral("insert into vorta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao%1)"
                                " values (10, 1, '%2'%3)")
                     .arg(colunas.isEmpty() ? "" : ", " + colunas, nome, valores.isEmpty() ? "" : ", " + valores));
    }
    void item(int id, const QString& colunas, const QString& valores)
    {
        // Chained arg calls each fill the lowest marker still left, so the calls must stay in the
        // order columns, id, values.
        tdb.exec(QStringLiteral("insert into vorta_pcp.parametro_balanca_item (id_parametro_balanca_item,"
                                " id_parametro_balanca, %1) values (%2, 10, %3)")
                     .arg(colunas).arg(id).arg(valores));
    }
    // A record read from the station's scale row whose reader and pH meter sit on ptys.
    TParametrizacaoPeriferico registroLeitores(const PseudoTerminal& leitor, const PseudoTerminal& ph)
    {
        // The two devices get different speeds, data bits, stop bits and parity, so settings
        // applied to the wrong port would fail the tests. The '\r' is a C++ escape: the database
        // receives a real carriage return as the pH meter's end string.
        estacao("porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor,"
                " bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,"
                " porta_leitor_ph, tipo_leitor_ph, bits_segundos_leitor_ph, bits_dados_leitor_ph,"
                " bits_parada_leitor_ph, paridade_leitor_ph, controle_fluxo_leitor_ph, string_fim_leitor_ph,"
                " tamanho_medicao_ph, posicao_inicio_medicao_ph, numero_decimais_medicao_ph",
                QStringLiteral("'%1', 'S', '', '#', 19200, 8, 1, 'PAR', 'NENHUM', '%2', 'S', 4800, 7, 2, 'nenhum',"
                               " 'nenhum', '\r', 4, 1, 2")
                    .arg(leitor.path(), ph.path()));
        // Item 0 with no item rows loads the general row alone, which is where the reader and pH
        // meter columns are.
        return CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    }

    // Built together with the fixture object, before SetUp runs, so TMPDIR is already redirected
    // when a test first writes PORT.INI.
    WorkingFolder pasta;
    // Collects the messages the routines raise instead of waiting for a user. Tests that expect
    // silence check that its records are empty.
    ui::ScriptedInteraction dialogs;
};

// With no matching station the record keeps its starting values, and these are not all zero: both
// stabilisation flags start at 1. Parametrizado is what tells callers that nothing was loaded.
TEST_F(Rotinas, NoRowKeepsTheInitialValues)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "NINGUEM", 0);
    EXPECT_FALSE(r.Parametrizado);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(r.id_parametro_balanca_item.toInt(), 0);
    EXPECT_EQ(r.id_parametro_balanca.toInt(), 0);
    EXPECT_TRUE(r.PortaComunicacao.isEmpty());
    EXPECT_EQ(r.Paridade, ppNenhum);
    EXPECT_EQ(r.ControleFluxo, cfNenhum);
}

TEST_F(Rotinas, ItemValuesWinOverTheGeneralRow)
{
    // Each value here is either the expected result or a decoy that the item or the model must
    // override: 9600 baud gives way to 4800, and 'modelo geral' to the model's name. Both
    // stabilisation flags are 0 because their starting value is 1, so a column that was not read
    // would show.
    estacao("balanca, porta, bits_segundos, bits_dados, bits_parada, caracter_estab, caracter_zerada, paridade,"
            " controle_fluxo, variacao_verificacao_peso, inicio_string, fim_string, posicoes_peso, tamanho_string,"
            " numero_decimais, sleep, utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao, armazena_buffer,"
            " porta_leitor, porta_leitor_ph, tipo_leitor_ph, utiliza_leitor_ph, tamanho_medicao_ph,"
            " posicao_inicio_medicao_ph, numero_decimais_medicao_ph, usa_spool_impressao_etiqueta,"
            " terminal_sem_porta_serial, porta_impressora_1, equip_clas_bits_parada, equip_clas_porta,"
            " equip_clas_inicio_pcm, terminal_dif",
            "'modelo geral', 'com3', 9600, 8, 1.5, 'SX', 'Z', null, 'Hardware', 2.7, 2, 13, 3, 7, 3, 150, 0, 0, 1,"
            " '/dev/pts/7', 'com2', 'S', 1, 4, 1, 2, 1, 0, 'GENERIC', 1.6, 'com9', 12, 1");
    // Columns not named here stay null, and a null does not override: the port still comes from
    // the general row. tamanho_seq_pesagem is given while the position is not, which separates the
    // item's value from the model's.
    item(1, "id_balanca, padrao, bits_segundos, paridade, comunicacao, ip, ip_porta, detectar_porta_serial,"
            " protocolo_captura_peso, comando_leitura_balanca, tamanho_seq_pesagem",
         "1, 1, 4800, 'ímpar', 'S', '10.0.0.5', 9100, 1, 2, 5, 6");

    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.Balanca, "TOLEDO 9091");
    EXPECT_EQ(r.TipoRotinaBalanca, "G");              // the model has no routine
    EXPECT_EQ(r.PortaComunicacao, "COM3");             // general value, upper-cased
    EXPECT_EQ(r.BitsSegundos, 4800);                   // the item's
    EXPECT_EQ(r.BitsDados, 8);
    EXPECT_DOUBLE_EQ(r.BitsParada, 1.5);
    // The column holds 'SX'; only its first character is kept.
    EXPECT_EQ(r.CaracterEstab, "S");
    // Filled from caracter_zerada, despite the field's name.
    EXPECT_EQ(r.CaracterOsc, "Z");
    EXPECT_EQ(r.Paridade, ppImpar);
    EXPECT_EQ(r.ControleFluxo, cfHardware);
    // The conversion rounds and does not cut off: the stored 2.7 becomes 3, and the 1.6 of
    // equip_clas_bits_parada further down becomes 2.
    EXPECT_DOUBLE_EQ(r.VariacaoVerificacaoPeso, 3.0);  // read as an integer
    EXPECT_EQ(r.CaracterInicio, 2);
    EXPECT_EQ(r.CaracterFim, 13);
    EXPECT_EQ(r.PosicoesInicioPeso, 3);
    EXPECT_EQ(r.TamanhoString, 7);
    EXPECT_EQ(r.NumeroDecimais, 3);
    EXPECT_EQ(r.TempoEspera, 150);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_TRUE(r.ArmazenaBuffer);
    EXPECT_EQ(r.TamanhoBuffer, 0);                     // null item buffer
    EXPECT_EQ(r.FormaEnvioPeso, 1);                    // from the model
    EXPECT_EQ(r.PosicaoInicioIndicadorPesagem, 4);     // from the model
    EXPECT_EQ(r.TamanhoIndicadorPesagem, 6);           // the item's
    EXPECT_EQ(r.PortaComunicacaoLeitor, "/dev/pts/7"); // a path keeps its case
    EXPECT_EQ(r.PortaComunicacaoLeitorPH, "COM2");
    EXPECT_EQ(r.TipoLeitorPH, "S");
    EXPECT_EQ(r.TerminalPossuiLeitorPH, 1);
    EXPECT_EQ(r.TamanhoMedicaoPH, 4);
    EXPECT_EQ(r.NumeroDecimaisMedicaoPH, 2);
    EXPECT_TRUE(r.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(r.portaImpressora1, "GENERIC");
    EXPECT_DOUBLE_EQ(r.EquipClasBitsParada, 2.0);      // read as an integer
    EXPECT_EQ(r.EquipClasPortaComunicacao, "COM9");
    // Filled from equip_clas_inicio_pcm.
    EXPECT_EQ(r.PosicaoCarneMagra, 12);
    EXPECT_EQ(r.terminalDIF, 1);
    EXPECT_EQ(r.balancaComunicacao, "S");
    EXPECT_EQ(r.balancaIP, "10.0.0.5");
    EXPECT_EQ(r.balancaIpPorta, 9100);
    EXPECT_EQ(r.detectar_porta_serial, 1);
    EXPECT_EQ(r.protocoloCapturaPeso, 2);
    // The item's protocolo_captura_peso of 2 is expected in both protocol fields, so code reading
    // either one sees the same protocol.
    EXPECT_EQ(r.protocoloBalancaPrix, 2);
    EXPECT_EQ(r.ComandoLeituraPrix, 5);
    EXPECT_EQ(r.ParidadeLeitor, ppEspaco);             // null parity
    EXPECT_EQ(r.id_parametro_balanca_item.toInt(), 1);
    EXPECT_EQ(r.id_parametro_balanca.toInt(), 10);
}

TEST_F(Rotinas, ScaleItemChoice)
{
    estacao("balanca, bits_segundos", "'geral', 9600");
    item(1, "id_balanca, padrao, bits_segundos", "1, null, 2400");
    item(2, "id_balanca, padrao, bits_segundos", "2, 1, 19200");
    item(3, "id_balanca, padrao, bits_segundos", "2, 0, 38400");

    // Item 0: every default or unmarked item qualifies.
    const TParametrizacaoPeriferico padrao = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    EXPECT_TRUE(padrao.Parametrizado);
    // Item 1 has a null padrao and item 2 has 1, so both qualify and either may come back. Item 3
    // with padrao 0 must not.
    EXPECT_TRUE(padrao.id_parametro_balanca_item.toInt() == 1 || padrao.id_parametro_balanca_item.toInt() == 2);

    // Asking for an item by its id skips the default test: item 3 is marked 0 and still loads,
    // with its own speed and model.
    const TParametrizacaoPeriferico tres = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 3);
    EXPECT_TRUE(tres.Parametrizado);
    EXPECT_EQ(tres.BitsSegundos, 38400);
    EXPECT_EQ(tres.Balanca, "FILIZOLA");
    EXPECT_EQ(tres.TipoRotinaBalanca, "P");

    // A station that has items does not fall back to its general row when the requested item is
    // missing; the record stays unloaded.
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 99).Parametrizado);
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(2, "ESTACAO-1", 0).Parametrizado);   // other company
}

// The general row stands in for the scale only when the station has no items at all. The item id
// then stays 0, which tells this case from a loaded item.
TEST_F(Rotinas, StationWithoutScaleItemsUsesItsGeneralRow)
{
    estacao("balanca, porta", "'modelo antigo', 'com1'");
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    EXPECT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.Balanca, "MODELO ANTIGO");
    EXPECT_EQ(r.PortaComunicacao, "COM1");
    EXPECT_EQ(r.id_parametro_balanca_item.toInt(), 0);
}

TEST_F(Rotinas, ReaderAndPhMeterOpenWithTheirFramingAndSettings)
{
    PseudoTerminal leitor, ph;
    const TParametrizacaoPeriferico r = registroLeitores(leitor, ph);
    io::ComPort ComPortLeitor, ComPortLeitorPH;
    io::ComDataPacket DataPacketLeitor, DataPacketLeitorPH;
    // The spies are connected before the ports open, so a packet cannot slip by uncounted.
    QSignalSpy codigos(&DataPacketLeitor, &io::ComDataPacket::packet);
    QSignalSpy medicoes(&DataPacketLeitorPH, &io::ComDataPacket::packet);

    ASSERT_TRUE(AbrePortaLeitor(&ComPortLeitor, &DataPacketLeitor, r));
    ASSERT_TRUE(AbrePortaLeitorPH(&ComPortLeitorPH, &DataPacketLeitorPH, r));
    EXPECT_TRUE(dialogs.records().isEmpty());
    // The packet object was created without delimiters; AbrePortaLeitor copied the end string from
    // the record.
    EXPECT_EQ(DataPacketLeitor.stopString(), "#");
    EXPECT_EQ(ComPortLeitor.settings().baudRate, 19200);
    EXPECT_EQ(ComPortLeitor.settings().parity, QSerialPort::EvenParity);
    EXPECT_EQ(ComPortLeitorPH.settings().baudRate, 4800);
    EXPECT_EQ(ComPortLeitorPH.settings().dataBits, QSerialPort::Data7);
    EXPECT_EQ(ComPortLeitorPH.settings().stopBits, QSerialPort::TwoStop);

    leitor.send("R000000012345612#");
    ph.send("5.62\r");
    // Waiting this way keeps the event loop running, which the ports need to receive bytes and
    // emit packets. A plain sleep would see neither.
    ASSERT_TRUE(QTest::qWaitFor([&] { return codigos.count() == 1 && medicoes.count() == 1; }, 3000));
    // The end string "#" is cut off before the packet is delivered.
    EXPECT_EQ(codigos.at(0).at(0).toString(), "R000000012345612");
    EXPECT_DOUBLE_EQ(ExtraiMedicaoPH(r, medicoes.at(0).at(0).toString()), 5.62);
    FechaPorta(&ComPortLeitor);
    FechaPorta(&ComPortLeitorPH);
    EXPECT_FALSE(ComPortLeitor.connected());
}

// Closing a port saves its settings in PORT.INI, and opening one without a loaded record reads
// them back. The object name is the section key, so both port objects must carry the same name.
TEST_F(Rotinas, ClosedPortReopensTheSameFromPortIni)
{
    PseudoTerminal leitor, ph;
    const TParametrizacaoPeriferico r = registroLeitores(leitor, ph);
    {
        // The inner scope destroys the first port, so the second one can get its settings only
        // from the file.
        io::ComPort ComPortLeitor;
        ComPortLeitor.setObjectName("ComPortLeitor");
        io::ComDataPacket pacote;
        ASSERT_TRUE(AbrePortaLeitor(&ComPortLeitor, &pacote, r));
        FechaPorta(&ComPortLeitor);   // keeps PORT.INI
    }
    const QSettings ini(QDir(DiretorioTemporario()).filePath("PORT.INI"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("ComPortLeitor/Port").toString(), leitor.path());

    // Without a parameter row the port comes back as it was closed.
    io::ComPort ComPortLeitor;
    ComPortLeitor.setObjectName("ComPortLeitor");
    io::ComDataPacket pacote;
    QSignalSpy codigos(&pacote, &io::ComDataPacket::packet);
    // Parametrizado stays false here, which sends AbrePortaLeitor to PORT.INI for the port and its
    // settings. The end string still comes from the record, so it has to be set even in this case.
    TParametrizacaoPeriferico semParametro;
    semParametro.StringFimLeitor = "\r\n";
    ASSERT_TRUE(AbrePortaLeitor(&ComPortLeitor, &pacote, semParametro));
    EXPECT_EQ(ComPortLeitor.portName(), leitor.path());
    EXPECT_EQ(ComPortLeitor.settings().baudRate, 19200);
    // Even parity and 19200 come from the row used for the first opening; this record holds
    // neither.
    EXPECT_EQ(ComPortLeitor.settings().parity, QSerialPort::EvenParity);
    leitor.send("R000000012345622\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return codigos.count() == 1; }, 3000));
    EXPECT_EQ(codigos.at(0).at(0).toString(), "R000000012345622");
}

TEST_F(Rotinas, PortHeldByAnotherOpenIsRefusedWithTheWarning)
{
    PseudoTerminal leitor, ph;
    const TParametrizacaoPeriferico r = registroLeitores(leitor, ph);
    EXPECT_TRUE(PortaDisponivel(leitor.path()));
    // Opening a serial port takes it exclusively, so a second channel in the same process is
    // enough to make it unavailable.
    io::ComPort outro;   // another channel holds the reader
    outro.setPortName(leitor.path());
    ASSERT_TRUE(outro.open());
    EXPECT_FALSE(PortaDisponivel(leitor.path()));

    io::ComPort ComPortLeitor;
    io::ComDataPacket pacote;
    EXPECT_FALSE(AbrePortaLeitor(&ComPortLeitor, &pacote, r));
    EXPECT_FALSE(ComPortLeitor.connected());
    ASSERT_EQ(dialogs.records().size(), 1);
    EXPECT_EQ(dialogs.records()[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(dialogs.records()[0].title, ".:: Advertência ::.");
    EXPECT_EQ(dialogs.records()[0].text,
              QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(leitor.path()));
    outro.close();
    // The refused attempt must leave the port and packet objects reusable: the same pair opens
    // once the other channel lets go.
    EXPECT_TRUE(AbrePortaLeitor(&ComPortLeitor, &pacote, r));
}

TEST_F(Rotinas, MissingPortsWarnAndStayClosed)
{
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacao = "/dev/sem-balanca";
    r.PortaComunicacaoLeitor = "/dev/sem-leitor";
    r.PortaComunicacaoLeitorPH = "COM7";
    // The temporary QSettings object writes its change when it is destroyed at the end of this
    // statement, before the routines read the map. COM7 then resolves to a path that does not
    // exist.
    QSettings(io::portMapFile(), QSettings::IniFormat).setValue("Portas/COM7", "/dev/sem-ph");
    io::ComPort balanca, leitor, ph;
    io::ComDataPacket pacote;
    EXPECT_FALSE(AbrePortaBalanca(&balanca, r));
    EXPECT_FALSE(AbrePortaLeitor(&leitor, &pacote, r));
    EXPECT_FALSE(AbrePortaLeitorPH(&ph, &pacote, r));
    // Neither a serial port nor a socket, so both routines must refuse it with their own message
    // rather than fail on the type.
    QObject outraCoisa;
    EXPECT_FALSE(AbrePortaLeitor(&outraCoisa, &pacote, r));
    EXPECT_FALSE(AbrePortaBalanca(&outraCoisa, r));
    const QString fim = "\" não existe ou está indisponível.";
    // The texts are compared in call order. The third quotes COM7, the name set in the parameters,
    // and not the path it maps to, since that is the name the user can look up.
    EXPECT_EQ(dialogs.texts(),
              QStringList({"Porta de Comunicação parametrizada \"/dev/sem-balanca" + fim,
                           "Porta de Comunicação parametrizada \"/dev/sem-leitor" + fim,
                           "Porta de Comunicação parametrizada \"COM7" + fim,
                           "Dispositivo desconhecido.\nEntre em contato com o suporte técnico!",
                           "Dispositivo desconhecido.\nEntre em contato com o suporte técnico!"}));
    for (const auto& rec : dialogs.records()) EXPECT_EQ(rec.title, ".:: Advertência ::.");
    EXPECT_FALSE(balanca.connected() || leitor.connected() || ph.connected());
}

// A scale without a configured port is a normal state, not a fault: the result is false as for a
// missing port, but no message appears.
TEST_F(Rotinas, ScaleWithoutPortOpensNothingSilently)
{
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    io::ComPort balanca;
    EXPECT_FALSE(AbrePortaBalanca(&balanca, r));
    EXPECT_TRUE(dialogs.records().isEmpty());
}

TEST_F(Rotinas, SerialScaleOpensWithItsSettings)
{
    PseudoTerminal escala;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacao = escala.path();
    r.BitsSegundos = 2400;
    r.BitsDados = 8;
    r.BitsParada = 1;
    io::ComPort ComPortBalanca;
    io::ComDataPacket ComDataPacketBalanca;
    // AbrePortaBalanca takes no packet object, so for the scale the caller attaches the packet to
    // the port and sets the framing itself, before opening.
    ComDataPacketBalanca.setComPort(&ComPortBalanca);
    ComDataPacketBalanca.setStartString(QString(QChar(2)));
    ComDataPacketBalanca.setStopString(QString(QChar(13)));
    ComDataPacketBalanca.setIncludeDelimiters(true);
    QSignalSpy frames(&ComDataPacketBalanca, &io::ComDataPacket::packet);
    ASSERT_TRUE(AbrePortaBalanca(&ComPortBalanca, r));
    EXPECT_EQ(ComPortBalanca.settings().baudRate, 2400);
    // The leading "0\r" is the tail of a frame that was already under way when the port opened. No
    // start character precedes it, so it must be dropped and just one frame counted.
    escala.send("0\r\x02S0120500\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() == 1; }, 3000));
    // With includeDelimiters set, the start and end characters stay in the text, unlike in the
    // reader's packets.
    EXPECT_EQ(frames.at(0).at(0).toString(), "\x02S0120500\r");
}

TEST_F(Rotinas, TcpScaleConnectsAndIsVerified)
{
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.balancaIP = "127.0.0.1";
    // The field is a signed 16-bit number, so a port above 32767 is stored as negative: 40000
    // becomes -25536. The routines have to turn it back into an unsigned value before connecting.
    r.balancaIpPorta = std::int16_t(servidor.serverPort());
    io::ClientSocket ssClientBalanca;
    // For a socket, false does not mean failure: the connection is only started here, and
    // VerificaConexaoBalanca gives the real outcome. Callers must not treat the two kinds of
    // device alike.
    EXPECT_FALSE(AbrePortaBalanca(&ssClientBalanca, r));   // the connection is checked afterwards
    EXPECT_TRUE(VerificaConexaoBalanca(&ssClientBalanca));
    EXPECT_TRUE(dialogs.records().isEmpty());
    FechaPorta(&ssClientBalanca);
    EXPECT_FALSE(ssClientBalanca.opening());
}

TEST_F(Rotinas, UnreachableTcpScaleWarns)
{
    quint16 livre;
    {
        // Listening and closing again yields a port number that was free a moment ago, so a
        // connection to it should be refused.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    TParametrizacaoPeriferico r;
    r.balancaIP = "127.0.0.1";
    r.balancaIpPorta = std::int16_t(livre);
    io::ClientSocket ssClientBalanca;
    AbrePortaBalanca(&ssClientBalanca, r);
    EXPECT_FALSE(VerificaConexaoBalanca(&ssClientBalanca));
    ASSERT_EQ(dialogs.texts().size(), 1);
    // The message shows the unsigned port number even when the record's field holds it as
    // negative.
    EXPECT_EQ(dialogs.texts()[0],
              QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está indisponível.").arg(livre));

    // With an empty address the attempt fails at once, so AbrePortaBalanca itself warns and no
    // separate check is needed. Clearing the records first lets the next count start from zero.
    dialogs.clear();
    r.balancaIP.clear();
    EXPECT_FALSE(AbrePortaBalanca(&ssClientBalanca, r));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \":%1\n").arg(livre)));
}

// A scale that keeps sending, as real ones do, until stopped.
class EscalaEnviando {
public:
    // The thread keeps a reference to the terminal, so the PseudoTerminal must be declared before
    // this object and outlive it. The short pause spaces the frames without leaving the detection
    // long gaps of silence.
    explicit EscalaEnviando(const PseudoTerminal& pty)
        : m_thread([this, &pty] {
              while (!m_parar) {
                  pty.send("\x02S0120500\r");
                  std::this_thread::sleep_for(std::chrono::milliseconds(3));
              }
          })
    {
    }
    // The flag must be set before the join, or the loop would not end. Destroying a thread that is
    // still joinable would terminate the program.
    ~EscalaEnviando()
    {
        m_parar = true;
        m_thread.join();
    }

private:
    // Declared before m_thread so that it is initialised before the thread starts reading it. It
    // is atomic because two threads use it.
    std::atomic<bool> m_parar{false};
    std::thread m_thread;
};

// Starts each test from one station whose single item points to COM1 and asks for detection. A
// test then maps a COM name to a terminal to decide where the scale is.
class Deteccao : public Rotinas {
protected:
    void SetUp() override
    {
        Rotinas::SetUp();
        estacao();
        item(1, "padrao, porta, detectar_porta_serial", "1, 'COM1', 1");
        // Every candidate leads nowhere unless a test maps it to the scale.
        QSettings map(io::portMapFile(), QSettings::IniFormat);
        // Mapping COM1 to COM20 to missing paths keeps the search away from the real ports of the
        // machine running the tests.
        for (int i = 1; i <= 20; ++i) map.setValue(QStringLiteral("Portas/COM%1").arg(i), QStringLiteral("/dev/sem-porta-%1").arg(i));
    }
    void mapeia(const QString& com, const QString& caminho)
    {
        QSettings(io::portMapFile(), QSettings::IniFormat).setValue("Portas/" + com, caminho);
    }
    // Reads the item's row straight from the database, so it shows what detection stored and not
    // what a record in memory holds.
    QString portaGravada() { return tdb.scalar("select porta from vorta_pcp.parametro_balanca_item where id_parametro_balanca_item = 1"); }
};

TEST_F(Deteccao, FindsTheScaleOnAnotherPortAndStoresIt)
{
    PseudoTerminal escala;
    mapeia("COM5", escala.path());
    EscalaEnviando enviando(escala);
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_EQ(r.detectar_porta_serial, 1);
    io::ComPort ComPortBalanca;
    AbrePortaBalanca(&ComPortBalanca, r);   // COM1 is missing: warned
    // Drops the expected warning about COM1, so the check after detection sees only messages that
    // detection itself raised.
    dialogs.clear();
    DetectaPortaBalanca(r, &ComPortBalanca);
    EXPECT_TRUE(dialogs.records().isEmpty());
    EXPECT_EQ(portaGravada(), "COM5");
    EXPECT_TRUE(ComPortBalanca.connected());
    // The port keeps the COM name and not the terminal's path; the map is applied again each time
    // it opens.
    EXPECT_EQ(ComPortBalanca.portName(), "COM5");
}

// Frames already arrive on the configured port, so detection must leave the stored name and the
// port's name alone and say nothing.
TEST_F(Deteccao, ScaleOnItsConfiguredPortTouchesNothing)
{
    PseudoTerminal escala;
    mapeia("COM1", escala.path());
    EscalaEnviando enviando(escala);
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    io::ComPort ComPortBalanca;
    ASSERT_TRUE(AbrePortaBalanca(&ComPortBalanca, r));
    DetectaPortaBalanca(r, &ComPortBalanca);
    EXPECT_TRUE(dialogs.records().isEmpty());
    EXPECT_EQ(portaGravada(), "COM1");
    EXPECT_EQ(ComPortBalanca.portName(), "COM1");
}

TEST_F(Deteccao, NoScaleAnywhereWarns)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    io::ComPort ComPortBalanca;
    // The port is named but not opened, as it would be after a failed attempt on COM1.
    ComPortBalanca.setPortName("COM1");
    DetectaPortaBalanca(r, &ComPortBalanca);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_EQ(dialogs.texts()[0], "Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                                  "Estação de Trabalho!!");
    // A search that finds nothing must not overwrite the stored port with one of the names it
    // tried.
    EXPECT_EQ(portaGravada(), "COM1");
}

// The row asks for detection, so clearing the flag in the record shows that the record decides. No
// search means no warning either, although no scale is present.
TEST_F(Deteccao, OffWhenTheItemDoesNotAskForIt)
{
    TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    r.detectar_porta_serial = 0;
    io::ComPort ComPortBalanca;
    ComPortBalanca.setPortName("COM1");
    DetectaPortaBalanca(r, &ComPortBalanca);
    EXPECT_TRUE(dialogs.records().isEmpty());
    EXPECT_FALSE(ComPortBalanca.connected());
}

// The call itself creates the folder, as nothing else in this test does. The trailing slash is
// part of the result, so a file name can be appended directly.
TEST_F(Rotinas, WorkingFolderIsUnderTheTemporaryFolder)
{
    const QString pasta = DiretorioTemporario();
    EXPECT_TRUE(pasta.endsWith("/QUILLANE/"));
    EXPECT_TRUE(pasta.startsWith(QDir::tempPath()));
    EXPECT_TRUE(QDir(pasta).exists());
}

} // namespace
