#pragma once
// Terminal parameter record and the port routines of a workstation.
//
// Usage (pH detail screen):
//   parametroPeriferico = CarregaParametrizacaoPeriferico(empresa, nomeTerminal, 0);
//   AbrePortaLeitor(&ComPortLeitor, &DataPacketLeitor, parametroPeriferico);
//   AbrePortaLeitorPH(&ComPortLeitorPH, &DataPacketLeitorPH, parametroPeriferico);
//   double ph = ExtraiMedicaoPH(parametroPeriferico, packet.trimmed());
//   FechaPorta(&ComPortLeitor);            // on close; keeps PORT.INI
// Scale (weighing): AbrePortaBalanca(&ComPortBalanca or &ssClientBalanca, record), then
// DetectaPortaBalanca(record, &ComPortBalanca) or VerificaConexaoBalanca(&ssClientBalanca).
// Channels are io::ComPort / io::ComDataPacket / io::ClientSocket (platform/io). Warnings go
// through the interaction service with the caption ".:: Advertência ::.".
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

class QObject;
namespace io { class ComPort; class ComDataPacket; class ClientSocket; }

enum TParidadePeriferico : std::uint8_t { ppNenhum = 0, ppPar = 1, ppImpar = 2, ppMarca = 3, ppEspaco = 4 };
enum TControleFluxo : std::uint8_t { cfNenhum = 0, cfHardware = 1, cfSoftware = 2 };

struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    int TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int UtilizaEstabilizacaoBalanca = 1;
    int UtilizaEstabilizacaoBalancao = 1;
    int TamanhoBuffer = 0;
    int TamanhoString = 0;
    int NumeroDecimais = 0;
    int CaracterInicio = 0;
    int CaracterFim = 0;
    int PosicoesInicioPeso = 0;
    int PosicoesInicioEstab = 0;
    int QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    int BitsSegundos = 0;
    int BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    int IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    int BitsSegundosLeitor = 0;
    int BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    int EnviarFeedBackLeitorSerial = 0;
    int FormaEnvioPeso = 0;
    int PosicaoInicioIndicadorPesagem = 0;
    int TamanhoIndicadorPesagem = 0;
    int AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    int BitsSegundosLeitor2 = 0;
    int BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    int EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    int BitsSegundosLeitorPH = 0;
    int BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    int TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    int TamanhoMedicaoPH = 0;
    int PosicaoInicioMedicaoPH = 0;
    int NumeroDecimaisMedicaoPH = 0;
    // Where a meter that also sends the sample's temperature puts it (length 0: it sends none).
    int TamanhoTemperaturaPH = 0;
    int PosicaoInicioTemperaturaPH = 0;
    int NumeroDecimaisTemperaturaPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    int TerminalSemPortaSerial = 0;
    int utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    int EquipClasBitsSegundos = 0;
    int EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    std::int16_t PosicaoInicialToucinho = 0;
    std::int16_t TamanhoToucinho = 0;
    std::int16_t PosicaoInicialLombo = 0;
    std::int16_t TamanhoLombo = 0;
    std::int16_t PosicaoCarneMagra = 0;
    std::int16_t TamanhoCarneMagra = 0;
    std::int16_t ComandoLeituraPrix = 0;
    std::int16_t protocoloBalancaPrix = 0;
    std::int16_t trocarProdBalancaZerada = 0;
    std::int16_t protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    std::int16_t balancaIpPorta = 0;
    std::int16_t terminalDIF = 0;
    std::int16_t detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item = 0;
    QVariant id_parametro_balanca = 0;
};

// Which fields of the record configure a serial port.
enum class TDispositivoSerial { Balanca, Leitor, LeitorPH };

// Loads the station's record for a company; item 0 = the station's default scale.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int codigoEmpresa, const QString& estacao, int itemBalanca);
// Column texts to enumerations (upper-cased first; null is the empty text).
TParidadePeriferico MapeiaParidade(const QString& texto);
TControleFluxo MapeiaControleFluxo(const QString& texto);
// Port names as stored: upper-cased, except device paths ("/dev/..."), whose case matters.
QString NomePorta(const QString& texto);

QString SomenteNumeros(const QString& texto);

// Applies the record's serial settings of a device to a (closed) port.
void AplicaConfiguracaoSerial(io::ComPort& porta, const TParametrizacaoPeriferico& registro, TDispositivoSerial dispositivo);

bool AbrePortaBalanca(QObject* componente, TParametrizacaoPeriferico registro);
bool AbrePortaLeitor(QObject* porta, io::ComDataPacket* pacote, TParametrizacaoPeriferico registro);
bool AbrePortaLeitorPH(QObject* porta, io::ComDataPacket* pacote, TParametrizacaoPeriferico registro);
void FechaPorta(QObject* componente);
void GravaConfiguracaoPorta(QObject* porta, const QString& pasta, const QString& arquivo);
bool PortaDisponivel(const QString& porta);
bool VerificaConexaoBalanca(io::ClientSocket* cliente);
void GravaPortaSerialBalanca(const TParametrizacaoPeriferico& registro, const QString& porta);
QString TestaPortaBalanca(io::ComPort* porta, const QString& candidata);
void DetectaPortaBalanca(const TParametrizacaoPeriferico& registro, io::ComPort* porta);
// The workstation's settings folder (ends with "/").
QString DiretorioTemporario();
// The pH of a meter packet; 0 when the selected digits do not convert.
double ExtraiMedicaoPH(const TParametrizacaoPeriferico& registro, const QString& pacote);
// The same reading, empty when the selected characters are no number or the packet holds
// a line end (so a screen can refuse it).
std::optional<double> LeMedicaoPH(const TParametrizacaoPeriferico& registro, const QString& pacote);
// Whether the station's meter puts a temperature in its packets.
bool MedidorEnviaTemperatura(const TParametrizacaoPeriferico& registro);
// The temperature (°C) of a meter packet, at the station's temperature field, with or without
// a unit ("4.5°C", "4.5 C"); empty when the meter sends none or the field is no number.
std::optional<double> LeTemperaturaMedidor(const TParametrizacaoPeriferico& registro, const QString& pacote);
