/*
 * Loads a workstation's peripheral parameters from the database into one flat record, then uses
 * that record to configure, open, check and close scale and reader channels. The SELECT text and
 * the code that reads its row share column names, so both must change together. Opening a channel
 * first closes it, which saves the settings of a connected serial port to an INI file; a record
 * without a database row makes the reader openers load that file instead. Scale detection probes
 * ports until one sends bytes and stores the port it found. The last functions cut pH and
 * temperature readings out of meter packets by the record's positions, lengths and decimals.
 */
#include "devices/Rotinas.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/io/ClientSocket.h"
#include "platform/io/ComPort.h"
#include "platform/ui/Interaction.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

// FechaPorta writes this file and the openers read it, so both sides must use the same name. Each
// serial port closed through FechaPorta writes to it, so it describes the last one closed,
// whichever device that was.
const QString kPortIni = QStringLiteral("PORT.INI");

QString portaIndisponivel(const QString& porta)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta);
}

void dispositivoDesconhecido()
{
    ui::warning(QStringLiteral("Dispositivo desconhecido.\nEntre em contato com o suporte técnico!"));
}

// Columns taken from the scale item when set, else from the station's general row.
const QStringList kColunasItemOuGeral = {
    "ARMAZENA_BUFFER", "BITS_DADOS", "BITS_PARADA", "BITS_SEGUNDOS", "CARACTER_ESTAB", "CARACTER_ZERADA",
    "CASAS_DECIMAIS_ARREDONDA_PESO", "CONTROLE_FLUXO", "FIM_STRING", "INICIO_STRING", "INTERVALO_PESO",
    "MASCARA_STRING_PESO", "NUMERO_DECIMAIS", "PARIDADE", "PORTA", "POSICOES_ESTAB", "POSICOES_PESO",
    "QUANTIDADE_VERIFICACAO_PESO", "SLEEP", "TAMANHO_STRING", "UTILIZA_ESTABILIZACAO_BALANCA",
    "VARIACAO_VERIFICACAO_PESO"};

// Columns of the station's general row only.
const QStringList kColunasGerais = {
    "UTILIZA_ESTABILIZACAO_BALANCAO",
    "PORTA_LEITOR", "TIPO_LEITOR", "STRING_INICIO_LEITOR", "STRING_FIM_LEITOR", "BITS_SEGUNDOS_LEITOR",
    "BITS_DADOS_LEITOR", "BITS_PARADA_LEITOR", "PARIDADE_LEITOR", "CONTROLE_FLUXO_LEITOR",
    "ENVIAR_FEEDBACK_LEITOR_SERIAL",
    "ATIVA_LEITOR_2", "PORTA_LEITOR_2", "TIPO_LEITOR_2", "STRING_INICIO_LEITOR_2", "STRING_FIM_LEITOR_2",
    "BITS_SEGUNDOS_LEITOR_2", "BITS_DADOS_LEITOR_2", "BITS_PARADA_LEITOR_2", "PARIDADE_LEITOR_2",
    "CONTROLE_FLUXO_LEITOR_2", "ENV_FEEDBACK_LEITOR_SERIAL_2",
    "PORTA_LEITOR_PH", "TIPO_LEITOR_PH", "BITS_SEGUNDOS_LEITOR_PH", "BITS_DADOS_LEITOR_PH",
    "BITS_PARADA_LEITOR_PH", "PARIDADE_LEITOR_PH", "CONTROLE_FLUXO_LEITOR_PH", "STRING_INICIO_LEITOR_PH",
    "STRING_FIM_LEITOR_PH", "TAMANHO_MEDICAO_PH", "POSICAO_INICIO_MEDICAO_PH", "NUMERO_DECIMAIS_MEDICAO_PH",
    "TAMANHO_TEMPERATURA_PH", "POSICAO_INICIO_TEMPERATURA_PH", "NUMERO_DECIMAIS_TEMPERATURA_PH",
    "USA_SPOOL_IMPRESSAO_ETIQUETA", "TERMINAL_SEM_PORTA_SERIAL", "UTILIZA_RFID", "UTILIZA_LEITOR_PH",
    "TAMANHO_STRING_LEITOR_PH", "TAMANHO_STRING_LEITOR_2",
    "EQUIP_CLAS_UTILIZA", "EQUIP_CLAS_CONFIRMACAO_AUTO", "EQUIP_CLAS_CARC_INI_STR", "EQUIP_CLAS_CARC_FIM_STR",
    "EQUIP_CLAS_PORTA", "EQUIP_CLAS_BITS_SEGUNDOS", "EQUIP_CLAS_BITS_DADOS", "EQUIP_CLAS_BITS_PARADA",
    "EQUIP_CLAS_PARIDADE", "EQUIP_CLAS_CONTROLE_FLUXO", "EQUIP_CLAS_INICIO_TOUCINHO",
    "EQUIP_CLAS_TAMANHO_TOUCINHO", "EQUIP_CLAS_INICIO_LOMBO", "EQUIP_CLAS_TAMANHO_LOMBO",
    "EQUIP_CLAS_INICIO_PCM", "EQUIP_CLAS_TAMANHO_PCM",
    "TROCAR_PROD_BALANCA_ZERADA", "PORTA_IMPRESSORA_1", "PORTA_IMPRESSORA_2", "TERMINAL_DIF",
    "ID_PARAMETRO_BALANCA"};

// Builds the query as a list of lines. Station P is the base row, PBI the scale item and B the
// scale model reached through the item. Both variants use the same three parameters, so the caller
// can bind them without knowing which one was built.
QStringList sqlCarregaParametrizacao(int itemBalanca)
{
    QStringList sql{QStringLiteral("/*ROTINASBALANCA*/"), QStringLiteral("SELECT")};
    // Each name is used three times: item column, station fallback and alias. PORTA becomes
    // "NVL(PBI.PORTA, P.PORTA) PORTA,", so the reader finds it under its plain name. The trailing
    // comma is valid only because more columns always follow.
    for (const QString& c : kColunasItemOuGeral) sql << QStringLiteral("  NVL(PBI.%1, P.%1) %1,").arg(c);
    // B is joined through the item, so a station without an item has no model row either; the name
    // then comes from P.BALANCA and the routine is 'G'.
    sql << QStringLiteral("  NVL(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,")
        << QStringLiteral("  NVL(B.ROTINA, 'G') ROTINA,");
    for (const QString& c : kColunasGerais) sql << QStringLiteral("  P.%1,").arg(c);
    sql << QStringLiteral("  PBI.COMANDO_LEITURA_BALANCA, PBI.PROTOCOLO_CAPTURA_PESO, PBI.COMUNICACAO,")
        << QStringLiteral("  PBI.id_parametro_balanca_item, PBI.detectar_porta_serial, PBI.IP, PBI.IP_PORTA,")
        << QStringLiteral("  NVL(PBI.TAMANHO_BUFFER,0) TAMANHO_BUFFER,")
        << QStringLiteral("  NVL(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO,")
        << QStringLiteral("  NVL(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) POSICAO_INICIO_SEQ_PESAGEM,")
        << QStringLiteral("  NVL(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) TAMANHO_SEQ_PESAGEM")
        << QStringLiteral("FROM vorta_pcp.parametro_balanca P")
        << QStringLiteral("LEFT JOIN vorta_pcp.parametro_balanca_item PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA")
        << QStringLiteral("LEFT JOIN vorta_pcp.balanca B ON PBI.ID_BALANCA = B.ID_BALANCA")
        << QStringLiteral("WHERE P.ESTACAO = :NOME_ESTACAO")
        << QStringLiteral("  AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA");
    // Asking for a specific item discards the rows where the LEFT JOIN found none, so an unknown
    // item yields no row at all, not the station's general values.
    if (itemBalanca != 0)
        sql << QStringLiteral("  AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA");
    else
        sql << QStringLiteral("  AND NVL(PBI.PADRAO,1) = 1") << QStringLiteral("  AND :ITEM_BALANCA = :ITEM_BALANCA");
    // In the default case NVL(PBI.PADRAO,1) = 1 also accepts a station with no item, whose PBI
    // columns are all null. The comparison of :ITEM_BALANCA with itself filters nothing for the
    // bound number; it keeps the parameter in the text so that binding it works in both variants.
    return sql;
}

// Reads the loaded row's columns by name.
struct Linha {
    // Held by reference: the query must outlive this reader and already stand on the row to read.
    db::Query& q;
    QString texto(const char* c) const { return q.fieldByName(QLatin1String(c)).asString(); }
    QString maiusculo(const char* c) const { return texto(c).toUpper(); }
    // Port columns go through NomePorta so that later comparisons see one spelling, such as "COM3"
    // for a stored "com3".
    QString porta(const char* c) const { return NomePorta(texto(c)); }
    // Keeps one character at most; an empty column gives an empty string, not a blank.
    QString primeiro(const char* c) const { return texto(c).left(1); }
    int inteiro(const char* c) const { return int(q.fieldByName(QLatin1String(c)).asInteger()); }
    // Narrows to 16 bits, so a value above 32767 comes out negative; whoever needs the unsigned
    // value has to cast it back.
    std::int16_t curto(const char* c) const { return std::int16_t(inteiro(c)); }
    double real(const char* c) const { return q.fieldByName(QLatin1String(c)).asFloat(); }
    // Only exactly 1 counts as true; any other number is false.
    bool um(const char* c) const { return inteiro(c) == 1; }
    TParidadePeriferico paridade(const char* c) const { return MapeiaParidade(texto(c)); }
    TControleFluxo fluxo(const char* c) const { return MapeiaControleFluxo(texto(c)); }
    // Replaces a database null with 0, so the id fields of a loaded record hold a number and can
    // be converted without a null check.
    QVariant numero(const char* c) const
    {
        const db::Field& f = q.fieldByName(QLatin1String(c));
        return f.isNull() ? QVariant(0) : QVariant(f.asFloat());
    }
};

// Copies the current row into the record. Every column named here must also be produced by
// sqlCarregaParametrizacao, so a new field needs its column in one of the two lists or in the
// fixed part of the SELECT.
void leRegistro(const Linha& l, TParametrizacaoPeriferico& r)
{
    // This flag tells the openers to trust the record's serial settings; while it is false they
    // turn to the INI file.
    r.Parametrizado = true;
    r.ArmazenaBuffer = l.um("ARMAZENA_BUFFER");
    r.Balanca = l.maiusculo("NOME_MODELO_BALANCA");
    r.TipoRotinaBalanca = l.maiusculo("ROTINA");
    r.PortaComunicacao = l.porta("PORTA");
    r.TempoEspera = l.inteiro("SLEEP");
    r.CaracterEstab = l.primeiro("CARACTER_ESTAB");
    r.CaracterOsc = l.primeiro("CARACTER_ZERADA");
    r.MascaraStringPeso = l.texto("MASCARA_STRING_PESO");
    r.UtilizaEstabilizacaoBalanca = l.inteiro("UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = l.inteiro("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = l.inteiro("TAMANHO_BUFFER");
    r.TamanhoString = l.inteiro("TAMANHO_STRING");
    r.NumeroDecimais = l.inteiro("NUMERO_DECIMAIS");
    r.CaracterInicio = l.inteiro("INICIO_STRING");
    r.CaracterFim = l.inteiro("FIM_STRING");
    r.PosicoesInicioPeso = l.inteiro("POSICOES_PESO");
    r.PosicoesInicioEstab = l.inteiro("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = l.inteiro("QUANTIDADE_VERIFICACAO_PESO");
    r.VariacaoVerificacaoPeso = l.inteiro("VARIACAO_VERIFICACAO_PESO");
    r.BitsSegundos = l.inteiro("BITS_SEGUNDOS");
    r.BitsDados = l.inteiro("BITS_DADOS");
    // Read as a real number because 1.5 stop bits is a valid setting that an integer read would
    // lose.
    r.BitsParada = l.real("BITS_PARADA");
    r.Paridade = l.paridade("PARIDADE");
    r.ControleFluxo = l.fluxo("CONTROLE_FLUXO");
    r.IntervaloPeso = l.inteiro("INTERVALO_PESO");
    r.PortaComunicacaoLeitor = l.porta("PORTA_LEITOR");
    r.TipoLeitor = l.texto("TIPO_LEITOR");
    r.StringInicioLeitor = l.texto("STRING_INICIO_LEITOR");
    r.StringFimLeitor = l.texto("STRING_FIM_LEITOR");
    r.BitsSegundosLeitor = l.inteiro("BITS_SEGUNDOS_LEITOR");
    r.BitsDadosLeitor = l.inteiro("BITS_DADOS_LEITOR");
    r.BitsParadaLeitor = l.real("BITS_PARADA_LEITOR");
    r.ParidadeLeitor = l.paridade("PARIDADE_LEITOR");
    r.ControleFluxoLeitor = l.fluxo("CONTROLE_FLUXO_LEITOR");
    r.EnviarFeedBackLeitorSerial = l.inteiro("ENVIAR_FEEDBACK_LEITOR_SERIAL");
    r.FormaEnvioPeso = l.inteiro("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = l.inteiro("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = l.inteiro("TAMANHO_SEQ_PESAGEM");
    r.AtivaLeitor2 = l.inteiro("ATIVA_LEITOR_2");
    r.PortaComunicacaoLeitor2 = l.porta("PORTA_LEITOR_2");
    r.TipoLeitor2 = l.texto("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = l.texto("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = l.texto("STRING_FIM_LEITOR_2");
    r.BitsSegundosLeitor2 = l.inteiro("BITS_SEGUNDOS_LEITOR_2");
    r.BitsDadosLeitor2 = l.inteiro("BITS_DADOS_LEITOR_2");
    r.BitsParadaLeitor2 = l.real("BITS_PARADA_LEITOR_2");
    r.ParidadeLeitor2 = l.paridade("PARIDADE_LEITOR_2");
    r.ControleFluxoLeitor2 = l.fluxo("CONTROLE_FLUXO_LEITOR_2");
    r.EnviarFeedBackLeitorSerial2 = l.inteiro("ENV_FEEDBACK_LEITOR_SERIAL_2");
    r.PortaComunicacaoLeitorPH = l.porta("PORTA_LEITOR_PH");
    r.TipoLeitorPH = l.texto("TIPO_LEITOR_PH");
    r.BitsSegundosLeitorPH = l.inteiro("BITS_SEGUNDOS_LEITOR_PH");
    r.BitsDadosLeitorPH = l.inteiro("BITS_DADOS_LEITOR_PH");
    r.BitsParadaLeitorPH = l.real("BITS_PARADA_LEITOR_PH");
    r.ParidadeLeitorPH = l.paridade("PARIDADE_LEITOR_PH");
    r.ControleFluxoLeitorPH = l.fluxo("CONTROLE_FLUXO_LEITOR_PH");
    r.TerminalPossuiLeitorPH = l.inteiro("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = l.texto("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = l.texto("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = l.inteiro("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = l.inteiro("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = l.inteiro("NUMERO_DECIMAIS_MEDICAO_PH");
    r.TamanhoTemperaturaPH = l.inteiro("TAMANHO_TEMPERATURA_PH");
    r.PosicaoInicioTemperaturaPH = l.inteiro("POSICAO_INICIO_TEMPERATURA_PH");
    r.NumeroDecimaisTemperaturaPH = l.inteiro("NUMERO_DECIMAIS_TEMPERATURA_PH");
    r.UsaSpoolImpressaoEtiqueta = l.um("USA_SPOOL_IMPRESSAO_ETIQUETA");
    r.TerminalSemPortaSerial = l.inteiro("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = l.inteiro("UTILIZA_RFID");
    r.EquipClasConfirmacaoAuto = l.um("EQUIP_CLAS_CONFIRMACAO_AUTO");
    r.EquipClasCarcIniStr = l.texto("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = l.texto("EQUIP_CLAS_CARC_FIM_STR");
    r.EquipClasPortaComunicacao = l.porta("EQUIP_CLAS_PORTA");
    r.EquipClasBitsSegundos = l.inteiro("EQUIP_CLAS_BITS_SEGUNDOS");
    r.EquipClasBitsDados = l.inteiro("EQUIP_CLAS_BITS_DADOS");
    r.EquipClasBitsParada = l.inteiro("EQUIP_CLAS_BITS_PARADA");
    r.EquipClasParidade = l.paridade("EQUIP_CLAS_PARIDADE");
    r.EquipClasControleFluxo = l.fluxo("EQUIP_CLAS_CONTROLE_FLUXO");
    r.PosicaoInicialToucinho = l.curto("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = l.curto("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = l.curto("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = l.curto("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = l.curto("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = l.curto("EQUIP_CLAS_TAMANHO_PCM");
    r.ComandoLeituraPrix = l.curto("COMANDO_LEITURA_BALANCA");
    // PROTOCOLO_CAPTURA_PESO fills two fields, this one and protocoloCapturaPeso below, so a
    // change to how it is read must be made in both places.
    r.protocoloBalancaPrix = l.curto("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = l.curto("TROCAR_PROD_BALANCA_ZERADA");
    r.protocoloCapturaPeso = l.curto("PROTOCOLO_CAPTURA_PESO");
    r.portaImpressora1 = l.texto("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = l.texto("PORTA_IMPRESSORA_2");
    r.balancaComunicacao = l.texto("COMUNICACAO");
    r.balancaIP = l.texto("IP");
    // A TCP port above 32767 turns negative in this 16-bit field: 40000 is held as -25536.
    // AbrePortaBalanca casts it to quint16, which restores 40000.
    r.balancaIpPorta = l.curto("IP_PORTA");
    r.terminalDIF = l.curto("TERMINAL_DIF");
    r.detectar_porta_serial = l.curto("detectar_porta_serial");
    r.id_parametro_balanca_item = l.numero("id_parametro_balanca_item");
    r.id_parametro_balanca = l.numero("ID_PARAMETRO_BALANCA");
}

// The record's fields that configure one device's port.
struct CamposSerial {
    QString porta;
    int baud;
    int dados;
    double parada;
    TParidadePeriferico paridade;
    TControleFluxo fluxo;
};

// Picks one device's group of fields so that AplicaConfiguracaoSerial needs no branch per device.
// The scale leaves the switch and uses the final return, which also gives the function a result on
// every path.
CamposSerial camposSerial(const TParametrizacaoPeriferico& r, TDispositivoSerial d)
{
    switch (d) {
    case TDispositivoSerial::Leitor:
        return {r.PortaComunicacaoLeitor, r.BitsSegundosLeitor, r.BitsDadosLeitor, r.BitsParadaLeitor,
                r.ParidadeLeitor, r.ControleFluxoLeitor};
    case TDispositivoSerial::LeitorPH:
        return {r.PortaComunicacaoLeitorPH, r.BitsSegundosLeitorPH, r.BitsDadosLeitorPH, r.BitsParadaLeitorPH,
                r.ParidadeLeitorPH, r.ControleFluxoLeitorPH};
    case TDispositivoSerial::Balanca:
        break;
    }
    return {r.PortaComunicacao, r.BitsSegundos, r.BitsDados, r.BitsParada, r.Paridade, r.ControleFluxo};
}

// The scale accepts a wider list of speeds than the readers: 115200 passes for a scale but is
// refused for a reader or pH meter.
bool velocidadeAceita(int baud, TDispositivoSerial d)
{
    static const QList<int> balanca = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
                                       56000, 57600, 115200, 128000, 256000};
    static const QList<int> leitor = {2400, 4800, 9600, 14400, 19200, 38400};
    return (d == TDispositivoSerial::Balanca ? balanca : leitor).contains(baud);
}

// Waits while the window's pending events run.
void aguarda(int msecs, const std::function<bool()>& pronto = {})
{
    QElapsedTimer t;
    t.start();
    // Stops at the time limit or as soon as the optional condition holds; without a condition it
    // waits the full time. The condition is tested before the first pause, so one that is already
    // true costs no wait.
    while (t.elapsed() < msecs && !(pronto && pronto())) {
        // Runs user input and timers too, so other handlers of the window can execute before the
        // caller continues. The caller must not assume that the state it saw before the wait is
        // unchanged.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A short sleep keeps the loop from using a whole processor core when no events are
        // pending.
        QThread::msleep(2);
    }
}

bool abrePortaLeitorDe(QObject* componente, io::ComDataPacket* pacote, TParametrizacaoPeriferico& r,
                       TDispositivoSerial d)
{
    const QString pasta = DiretorioTemporario();
    // Closing comes before loading: a connected port saves its settings to the INI file here, and
    // the unparametrized path below reads that same file back.
    FechaPorta(componente);
    auto* porta = qobject_cast<io::ComPort*>(componente);
    if (!porta) {
        dispositivoDesconhecido();
        return false;
    }
    // A reference into the record, so the name loaded from the INI file replaces the empty one and
    // the availability check and its warning use the port that will really be opened.
    QString& campoPorta = d == TDispositivoSerial::Leitor ? r.PortaComunicacaoLeitor : r.PortaComunicacaoLeitorPH;
    if (!r.Parametrizado) {
        porta->loadSettings(QDir(pasta).filePath(kPortIni));
        campoPorta = porta->portName();
    }
    // Checked before the settings are applied and the port opened, so a missing device gives the
    // user a message that names the port. A failed open further down returns false without a
    // message.
    if (!PortaDisponivel(campoPorta)) {
        ui::warning(portaIndisponivel(campoPorta));
        return false;
    }
    if (r.Parametrizado) AplicaConfiguracaoSerial(*porta, r, d);
    // The packet splitter is optional. It is attached and given its start and stop strings before
    // the port opens, so the first bytes received are already framed by them.
    if (pacote) {
        pacote->setComPort(porta);
        pacote->setStartString(d == TDispositivoSerial::Leitor ? r.StringInicioLeitor : r.StringInicioLeitorPH);
        pacote->setStopString(d == TDispositivoSerial::Leitor ? r.StringFimLeitor : r.StringFimLeitorPH);
    }
    if (!porta->open()) return false;
    // Drops whatever was waiting in the buffers, so the first packet does not begin with leftover
    // bytes.
    porta->clearBuffers();
    return true;
}

} // namespace

// The comparison ignores case. Any text outside the four known names, the empty text included,
// maps to ppEspaco, so "IMPAR" without its accent is not read as odd parity.
TParidadePeriferico MapeiaParidade(const QString& texto)
{
    const QString t = texto.toUpper();
    if (t == QLatin1String("NENHUM")) return ppNenhum;
    if (t == QLatin1String("PAR")) return ppPar;
    // The accented letter needs a UTF-16 literal; as QLatin1String its UTF-8 bytes would be taken
    // as two separate characters and never match.
    if (t == QStringLiteral("ÍMPAR")) return ppImpar;
    if (t == QLatin1String("MARCA")) return ppMarca;
    return ppEspaco;
}

// Unlike parity, unknown or empty text here means no flow control.
TControleFluxo MapeiaControleFluxo(const QString& texto)
{
    const QString t = texto.toUpper();
    if (t == QLatin1String("HARDWARE")) return cfHardware;
    if (t == QLatin1String("SOFTWARE")) return cfSoftware;
    return cfNenhum;
}

QString NomePorta(const QString& texto)
{
    return texto.startsWith('/') ? texto : texto.toUpper();
}

// Returns a record with its default values and Parametrizado false when no row matches, so callers
// have to test that flag and not expect an error.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int codigoEmpresa, const QString& estacao, int itemBalanca)
{
    TParametrizacaoPeriferico r;
    db::Query q(&db::dataBase());
    q.setSql(sqlCarregaParametrizacao(itemBalanca));
    q.setParam(QStringLiteral("NOME_ESTACAO"), estacao);
    q.setParam(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    q.setParam(QStringLiteral("ITEM_BALANCA"), itemBalanca);
    q.open();
    if (!q.isEmpty()) {
        // Only the first row is used. The query sets no order, so if several items match, which
        // one is taken depends on the database.
        q.first();
        leRegistro(Linha{q}, r);
    }
    return r;
}

// Keeps the ASCII digits and drops everything else, signs and separators included: "-12,5" becomes
// "125".
QString SomenteNumeros(const QString& texto)
{
    QString r;
    for (const QChar c : texto)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

void AplicaConfiguracaoSerial(io::ComPort& porta, const TParametrizacaoPeriferico& registro, TDispositivoSerial dispositivo)
{
    const CamposSerial c = camposSerial(registro, dispositivo);
    // Starts from the port's current settings, so a value refused below keeps what the port
    // already had.
    io::SerialSettings s = porta.settings();
    s.portName = c.porta;
    // For example, a record without a speed has 0 here, which is in neither list, so the port's
    // own baud rate stays.
    if (velocidadeAceita(c.baud, dispositivo)) s.baudRate = c.baud;
    // The range check makes the cast valid, since the QSerialPort::DataBits values equal the bit
    // counts 5 to 8.
    if (c.dados >= 5 && c.dados <= 8) s.dataBits = QSerialPort::DataBits(c.dados);
    // Exact comparison works because 1.0 and 1.5 have exact binary forms. Any other value, 0
    // included, selects two stop bits.
    s.stopBits = c.parada == 1.0   ? QSerialPort::OneStop
                 : c.parada == 1.5 ? QSerialPort::OneAndHalfStop
                                   : QSerialPort::TwoStop;
    switch (c.paridade) {
    case ppNenhum: s.parity = QSerialPort::NoParity; break;
    case ppPar: s.parity = QSerialPort::EvenParity; break;
    case ppImpar: s.parity = QSerialPort::OddParity; break;
    case ppMarca: s.parity = QSerialPort::MarkParity; break;
    case ppEspaco: s.parity = QSerialPort::SpaceParity; break;
    }
    switch (c.fluxo) {
    case cfNenhum: s.flowControl = QSerialPort::NoFlowControl; break;
    case cfHardware: s.flowControl = QSerialPort::HardwareControl; break;
    case cfSoftware: s.flowControl = QSerialPort::SoftwareControl; break;
    }
    porta.setSettings(s);
}

// Accepts a serial port or a network socket and decides by the object's real type; anything else,
// a null pointer included, ends in the unknown device warning.
bool AbrePortaBalanca(QObject* componente, TParametrizacaoPeriferico registro)
{
    const QString pasta = DiretorioTemporario();
    FechaPorta(componente);
    if (auto* porta = qobject_cast<io::ComPort*>(componente)) {
        if (registro.Parametrizado)
            AplicaConfiguracaoSerial(*porta, registro, TDispositivoSerial::Balanca);
        else
            porta->loadSettings(QDir(pasta).filePath(kPortIni));
        // An empty port name fails silently, while a name that is set but not available warns the
        // user.
        if (registro.PortaComunicacao.isEmpty()) return false;
        if (!PortaDisponivel(registro.PortaComunicacao)) {
            ui::warning(portaIndisponivel(registro.PortaComunicacao));
            return false;
        }
        if (!porta->open()) return false;
        porta->clearBuffers();
        return true;
    }
    if (auto* cliente = qobject_cast<io::ClientSocket*>(componente)) {
        cliente->close();
        // Pauses between closing the socket and reconnecting. This blocks the thread and, unlike
        // aguarda, runs no events.
        QThread::msleep(250);
        cliente->setHost(registro.balancaIP);
        cliente->setPort(quint16(registro.balancaIpPorta));
        if (!cliente->open())
            ui::warning(QStringLiteral("Não foi possível abrir a porta de comunicação \"%1:%2\n%3")
                            .arg(registro.balancaIP)
                            .arg(quint16(registro.balancaIpPorta))
                            .arg(cliente->errorString()));
        return false;
    }
    dispositivoDesconhecido();
    return false;
}

// The record is taken by value, so a port name read from the INI file stays in this call's copy
// and does not reach the caller's record.
bool AbrePortaLeitor(QObject* porta, io::ComDataPacket* pacote, TParametrizacaoPeriferico registro)
{
    return abrePortaLeitorDe(porta, pacote, registro, TDispositivoSerial::Leitor);
}

bool AbrePortaLeitorPH(QObject* porta, io::ComDataPacket* pacote, TParametrizacaoPeriferico registro)
{
    return abrePortaLeitorDe(porta, pacote, registro, TDispositivoSerial::LeitorPH);
}

// Can be called at any time: a null pointer, an unknown type or a channel that is not open is left
// alone.
void FechaPorta(QObject* componente)
{
    if (auto* porta = qobject_cast<io::ComPort*>(componente)) {
        if (!porta->connected()) return;
        // The settings are stored while the port is still connected, and the empty folder selects
        // the workstation's settings folder. Ports that were never opened return above, so they do
        // not overwrite the file.
        GravaConfiguracaoPorta(porta, QString(), kPortIni);
        porta->clearBuffers();
        porta->close();
    } else if (auto* cliente = qobject_cast<io::ClientSocket*>(componente)) {
        if (cliente->opening()) cliente->close();
    }
}

// A blank folder means DiretorioTemporario. Objects that are not serial ports are ignored without
// a message.
void GravaConfiguracaoPorta(QObject* porta, const QString& pasta, const QString& arquivo)
{
    const QString destino = pasta.trimmed().isEmpty() ? DiretorioTemporario() : pasta;
    if (auto* p = qobject_cast<io::ComPort*>(porta)) p->storeSettings(QDir(destino).filePath(arquivo));
}

bool PortaDisponivel(const QString& porta)
{
    return io::deviceAvailable(porta);
}

// Gives a connection in progress up to two waits of 300 ms, about 600 ms in all, and returns as
// soon as the socket is active. The client must not be null. Window events run during the wait.
bool VerificaConexaoBalanca(io::ClientSocket* cliente)
{
    for (int i = 0; i < 2 && !cliente->active(); ++i) aguarda(300, [cliente] { return cliente->active(); });
    if (cliente->active()) return true;
    ui::warning(portaIndisponivel(QStringLiteral("%1:%2").arg(cliente->host()).arg(cliente->port())));
    return false;
}

void GravaPortaSerialBalanca(const TParametrizacaoPeriferico& registro, const QString& porta)
{
    // A blank name is ignored, so the stored port cannot be erased through this function.
    if (porta.trimmed().isEmpty()) return;
    db::Query q(&db::dataBase());
    q.setSql(QStringList{
        QStringLiteral("SELECT vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca("),
        QStringLiteral("  :p_id_parametro_balanca_item, :p_porta)")});
    q.setParam(QStringLiteral("p_id_parametro_balanca_item"), registro.id_parametro_balanca_item.toDouble());
    q.setParam(QStringLiteral("p_porta"), porta);
    q.execSql();
}

// Returns the first bytes received on the candidate port, or an empty string when it does not open
// or stays silent; the two cases look the same to the caller. The port keeps the candidate's name
// and, if it opened, stays open, so after a hit it is ready for use.
QString TestaPortaBalanca(io::ComPort* porta, const QString& candidata)
{
    porta->close();
    porta->setPortName(candidata);
    if (!porta->open()) return {};
    // Tries up to 31 short reads, because a scale that sends at intervals may be quiet at first.
    for (int i = 0; i < 31; ++i) {
        const QByteArray lido = porta->readWithin(4);
        // Latin-1 maps each byte to one character, so positions in the text equal positions in the
        // data. At most 1024 bytes are returned.
        if (!lido.isEmpty()) return QString::fromLatin1(lido.left(1024));
    }
    return {};
}

void DetectaPortaBalanca(const TParametrizacaoPeriferico& registro, io::ComPort* porta)
{
    // Detection runs only for scales whose item enables it with exactly 1.
    if (registro.detectar_porta_serial != 1) return;
    // The port already configured is tried first, so a scale that has not moved is found without
    // scanning. In that case candidata stays empty and nothing is written to the database.
    QString achado = TestaPortaBalanca(porta, porta->portName());
    QString candidata;
    for (int i = 1; i <= 20 && achado.isEmpty(); ++i) {
        candidata = QStringLiteral("COM%1").arg(i);
        achado = TestaPortaBalanca(porta, candidata);
    }
    if (achado.isEmpty()) {
        ui::interaction().message(ui::MessageKind::Warning, QStringLiteral("Aviso"),
                                  QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                                                 "ligada e conectada na Estação de Trabalho!!"));
        return;
    }
    // Example: the record says COM3, which is silent, and COM5 answers. The loop stops with
    // candidata at "COM5", which differs from the record and is stored. The record in memory is
    // const here and still says COM3 until it is loaded again.
    if (!candidata.isEmpty() && candidata != registro.PortaComunicacao) GravaPortaSerialBalanca(registro, candidata);
}

QString DiretorioTemporario()
{
    return io::workingFolder();
}

namespace {

// The number in a meter packet's field (1-based start, length): digits alone carry the
// terminal's implied decimals; a number the meter wrote with its separator is read as written
// ("5.6" is 5.6, not 0.56). Anything else (a second separator, a letter, an exponent) is no
// reading. A unit the meter writes after a temperature ("°C", "ºC", "C"; the degree sign in
// one byte or, from a UTF-8 meter, two) is not part of it.
std::optional<double> LeCampoMedidor(const QString& pacote, int posicao, int tamanho, int decimais, bool temperatura)
{
    // A line end inside is two readings run together (a meter that ends its packets with CR
    // alone): neither can be trusted.
    if (pacote.contains(QLatin1Char('\r')) || pacote.contains(QLatin1Char('\n'))) return std::nullopt;
    // Turns the 1-based start into the 0-based index of mid; a start of 0 or less counts as 1. A
    // length of 0 or a start past the end gives empty text, which matches neither pattern below
    // and so returns no reading.
    QString texto = (tamanho > 0 ? pacote.mid(qMax(posicao, 1) - 1, tamanho) : QString()).trimmed();
    if (temperatura) {
        static const QRegularExpression unidade(QStringLiteral("\\s*(\u00C2?[\u00B0\u00BA])?\\s*[Cc]$"));
        texto.remove(unidade);
    }
    static const QRegularExpression digitos(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression escrito(QStringLiteral("^[+-]?([0-9]+[.,][0-9]*|[.,][0-9]+)$"));
    // With start 3, length 4 and 2 decimals, "pH0702" yields "0702" and then 702 / 100 = 7.02.
    if (digitos.match(texto).hasMatch()) return texto.toDouble() / std::pow(10.0, decimais);
    if (!escrito.match(texto).hasMatch()) return std::nullopt;
    return texto.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

std::optional<double> LeMedicaoPH(const TParametrizacaoPeriferico& registro, const QString& pacote)
{
    return LeCampoMedidor(pacote, registro.PosicaoInicioMedicaoPH, registro.TamanhoMedicaoPH,
                          registro.NumeroDecimaisMedicaoPH, false);
}

bool MedidorEnviaTemperatura(const TParametrizacaoPeriferico& registro)
{
    return registro.TamanhoTemperaturaPH > 0;
}

std::optional<double> LeTemperaturaMedidor(const TParametrizacaoPeriferico& registro, const QString& pacote)
{
    if (!MedidorEnviaTemperatura(registro)) return std::nullopt;
    return LeCampoMedidor(pacote, registro.PosicaoInicioTemperaturaPH, registro.TamanhoTemperaturaPH,
                          registro.NumeroDecimaisTemperaturaPH, true);
}

// A refused field and a true reading of 0 both give 0.0; a caller that must tell them apart should
// use LeMedicaoPH.
double ExtraiMedicaoPH(const TParametrizacaoPeriferico& registro, const QString& pacote)
{
    return LeMedicaoPH(registro, pacote).value_or(0.0);
}
