#pragma once
#include "devices/Rotinas.h"
#include "devices/U_RotinaBalanca.h"
#include "framework/C_DetailGrid5.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/io/ComPort.h"
#include "ph/CicloEstacao.h"
#include "ph/GravacaoMeia.h"
#include "ph/EstatisticaPH.h"
#include "ph/U_DigitacaoPHCalibracao.h"

#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class GraficoFaixasPH;
class TF_DigitacaoPH;
namespace io { class ClientSocket; class ComDataPacket; class ComLed; class ComPort; }
class QComboBox;
namespace ui { class DBEdit; class DBGrid; class SoundPlayer; }

// The halves of one session (parameter :id_historico_abertura_camara), as the
// detail's grid lists them.
QStringList SqlItensSessaoPH();

// The pH session detail: the header of one chamber session (edited on the
// list's own row) and one grid row per carcass half, where the pH of each half
// is recorded from the barcode reader and the pH meter or by hand. Weighing,
// label reprint, anomalies and the change history live in their own units and
// hook in through the sections marked below.
class TF_DigitacaoPHDetalhe : public TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHDetalhe(QWidget* parent = nullptr);
    ~TF_DigitacaoPHDetalhe() override;

    // The list screen that opened this one (its header row, selected line and
    // shipped-halves check); the module-wide list when none is given.
    TF_DigitacaoPH* listaSessoes() const;
    void setListaSessoes(TF_DigitacaoPH* lista) { m_lista = lista; }

    // Numbered texts of the translation table, for captions that change with
    // the screen's state (the base screens use the numbers below 100).
    enum Textos {
        IDS_AbrirPesagem = 100,
        IDS_EncerrarPesagem,
        IDS_PesoBruto,
        IDS_Tara,
        IDS_Liquido,
        IDS_PesagemDesativada,
        IDS_CodigoBarras,
        IDS_CalibracaoValida,
        IDS_CalibracaoSemLimite,
        IDS_CalibracaoVencida,
        IDS_TemperaturaObrigatoria,
        IDS_TemperaturaInvalida,
        IDS_NenhumaMeiaMarcada,
        IDS_MeiasMaturadas,
        IDS_MeiaNaoMaturada,
    };

    // ---- state shared with the barcode, weighing, anomaly and label code
    bool v_selecionando_registros = false;   // a bulk mark runs: item post handlers stay out
    bool SelecionandoRegistro = false;       // a "..." change: no list refresh after the next post
    bool atualizandoPH = true;               // a changed pH refreshes the list after saving
    double vFuncionamentoColetorPH = 0;      // 1: collector mode (scan, then the meter)
    QString v_gerar_estoque_abate;           // "A": chilled weighing on this screen
    double v_utiliza_peso_abate_quarteio = 0;
    QString nomeTerminal;
    // The item row to come back to after a refresh: its key, since a
    // reopened list gives its rows new bookmarks.
    QVariant BookMark;

    // ---- datasets
    db::Query* Q_Historico_Abertura_Camara_Item = nullptr;   // update statement = Upd_Historico_Abertura_Camara_Item
    db::DatasetModel* DS_Historico_Abertura_Camara_Item = nullptr;
    db::Query* Q_ParametroGado = nullptr;
    db::Query* Q_ValidaCarcacaQuarteada = nullptr;

    // ---- header controls (bound to the list's header row)
    ui::DBEdit* edtDescricaoLinha = nullptr;
    ui::DBEdit* edtDataAbate = nullptr;
    QLabel* lblCamara = nullptr;
    ui::DBEdit* DBEdit1 = nullptr;          // chamber code
    QToolButton* btnCamara = nullptr;
    ui::DBEdit* edtDescricaoCamara = nullptr;
    ui::DBEdit* cxDBDateEditFechamento = nullptr;
    ui::DBEdit* DBEditSequenciaFechamento = nullptr;
    ui::DBEdit* cxDBDateEditAbertura = nullptr;
    ui::DBEdit* DBEditSequenciaAbertura = nullptr;
    ui::DBEdit* cxDBDateEditInicioColeta = nullptr;
    ui::DBEdit* cxDBDateEditFimColeta = nullptr;
    ui::DBEdit* DBEdit2 = nullptr;          // inspector code
    QToolButton* SpeedButton2 = nullptr;
    ui::DBEdit* edtNomeEntidade = nullptr;
    QCheckBox* chkMaturacao = nullptr;

    // ---- item grid
    ui::DBGrid* cxGrid1DBTableView1 = nullptr;
    QToolButton* btnMarcarTodos = nullptr;
    QToolButton* btnDesmarcarTodos = nullptr;
    QToolButton* btnInverterTodos = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblMensagem = nullptr;

    // ---- barcode and pH input
    QWidget* pnlCodigoBarra = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* edtCodBar = nullptr;
    TParametrizacaoPeriferico parametroPeriferico;
    io::ComPort* ComPortLeitor = nullptr;
    io::ComDataPacket* DataPacketLeitor = nullptr;
    io::ComPort* ComPortLeitorPH = nullptr;
    io::ComDataPacket* DataPacketLeitorPH = nullptr;
    io::ComLed* ComLed3 = nullptr;          // barcode reader light
    QLabel* lblLedLeitor = nullptr;
    io::ComLed* ComLedPH = nullptr;         // pH meter light
    QLabel* lblLedPH = nullptr;
    ui::SoundPlayer* PlayerOK1 = nullptr;   // pH accepted
    ui::SoundPlayer* PlayerOK2 = nullptr;   // carcass located

    // ---- toolbar commands (F1..F9) and the tare
    QToolButton* btnAbrirPesagem = nullptr;
    QToolButton* btnEstorno = nullptr;
    QToolButton* btnSegundaVia = nullptr;
    QToolButton* btnBaixarCarcaca = nullptr;
    QToolButton* btnConfirma = nullptr;
    QToolButton* btnBalanca = nullptr;
    QToolButton* btnHistorico = nullptr;
    QToolButton* btnCalibracao = nullptr;
    QToolButton* btnTemperaturaCamara = nullptr;
    QToolButton* btnMarcaMaturadas = nullptr;
    QLineEdit* edtTara = nullptr;
    QGroupBox* grbPesagem = nullptr;        // weighing group "Pesagem"
    QGroupBox* grbDesclassificacao = nullptr;   // anomalies group "Desclassificação"

    // Toolbar commands are shown and hidden through their toolbar entries.
    bool commandVisible(QToolButton* button) const;
    void setCommandVisible(QToolButton* button, bool visible);

    // Grid columns by field name (-1 when absent).
    int gridColumn(const QString& field) const;
    void setColumnVisible(const QString& field, bool visible);
    // pH column editable (typed pH) or fed by the meter only.
    void setPhColumnEditable(bool editable);
    bool phColumnEditable() const { return m_phEditable; }
    // The half's temperature is typed where the pH is, and also beside a meter that sends none.
    bool temperaturaDigitada() const;

    // Handlers are plain public methods, so tests and the other parts call them.
    void FormShow(QObject* Sender) override;
    void FormClose(bool& Fecha) override;
    bool FormKeyPress(QKeyEvent* event) override;
    // F1..F9 to the toolbar commands; true when the key was taken.
    bool FormKeyDown(QKeyEvent* event);
    void B_GravaClick() override;

    void btnCamaraClick();
    void SpeedButton2Click();
    void btnMarcarTodosClick();
    void btnDesmarcarTodosClick();
    void btnInverterTodosClick();

    // Item dataset events.
    void Q_Historico_Abertura_Camara_ItemBeforePost();
    void Q_Historico_Abertura_Camara_ItemAfterPost();
    // The refusal text when the focused half was shipped, deboned or cancelled, else "".
    QString recusaCarcacaBaixada() const;
    // Weight-check flag typed on a row: refused for a quartered or checked carcass.
    void ValidaConferirPesagem();
    // Re-reads the items and returns to BookMark.
    void AtualizaItens();
    // A pH typed into the row's cell: stored through the row's save, also when the row
    // already shows that value (the server may hold another station's since).
    void DigitaPH(int linha, double valor);
    // The grid row of a half about to take pH `valor`: read again from the server when it
    // already shows that value (-1 when the half is gone).
    int linhaAtualParaPH(int linha, double valor);
    // A typed temperature (empty: none) for the half of a grid row.
    void DigitaTemperatura(int linha, const QVariant& valor);
    // A carcass temperature the server stores (°C).
    static bool TemperaturaAceita(double valor) { return valor >= -5.0 && valor <= 50.0; }
    // The company's refusal of a reading without temperature ("" when it is taken).
    QString recusaSemTemperatura(const QVariant& temperatura) const;

    // ---- barcode and pH input (U_DigitacaoPHDetalheLeitura.cpp)
    void ConfiguraDispositivos();
    void DataPacketLeitorPacket(QObject* Sender, const QString& Str);
    void DataPacketLeitorPHPacket(QObject* Sender, const QString& Str);
    void edtCodBarExit();
    // Enter while editing the pH column; true when the key was taken.
    bool cxGrid1DBTableView1EditKeyDown(QKeyEvent* event);
    // The located half of a label, or false with its message shown.
    bool IdentificaCarcaca(const QString& codigo, qlonglong& idRegistroAbate, int& banda);
    // The item (ID_HIST_ABERTURA_CAMARA_ITEM) a meter reading goes to: the half the last
    // accepted label located or, where labels are typed, the row picked by hand; null after
    // a refused label and before any label.
    QVariant meiaLocalizada() const;
    // Labels come from a serial reader that is working: only a label locates a half.
    bool leituraPorEtiqueta() const;
    // The station's cycle: located half, armed weight, weighing open, devices. Read-only
    // outside the screen; the screen turns events into its transitions.
    const TCicloEstacao& ciclo() const { return m_ciclo; }
    // What the station writes on a half (label key, tare, weighing, write-off), as the
    // station without a screen writes it.
    TGravacaoMeia& gravacao() { return m_gravacao; }
    // Frames of another device wait unread: the order of what arrived is not known.
    bool outroDispositivoPendente(const io::ComPort* origem) const;
    // A write whose answer went down with the session: what to look up once it is back (one
    // row, 1 when the database holds the write) and what to tell the operator either way.
    struct EscritaIncerta {
        QString sql;
        QVariantMap valores;
        QString gravada;
        QString naoGravada;
    };
    void aguardaConferencia(const EscritaIncerta& escrita);
    void aguardaConferencia(std::function<void()> conferencia);
    // Runs a save; when the session was lost during it (the loss thrown, or reported inside it
    // by a re-read after the write), the write is looked up once the session is back.
    void gravaConferindo(const std::function<void()>& grava, const EscritaIncerta& escrita);
    // Once the session is back: the uncertain write looked up and the operator told.
    void confereEscritaIncerta();
    // A write-off of several halves cut by a lost session: the halves written off are named
    // and unmarked, the others keep their marks.
    void confereBaixasInterrompidas(const QVariantList& chaves);
    // A meter reading of the located half, once its packet was read: checked and stored.
    void GravaLeituraMedidor(double valor, std::optional<double> temperatura);
    // Throws away what every device sent and tells the operator once.
    void RecusaEntradaSemOrdem();
    // The refusal of a pH outside the company's plausible window, else "".
    QString recusaFaixaPH(double valor) const;
    void FechaDispositivos();
    void ComPortLeitorBeforeOpen();
    void ComPortLeitorPHBeforeOpen();
    // A device unplugged or back (not a close the screen asked for).
    void DispositivoPerdido(TCicloEstacao::Dispositivo d);
    void DispositivoVoltou(TCicloEstacao::Dispositivo d);

    // ---- weighing (U_DigitacaoPHDetalhePesagem.cpp)
    // Builds the weighing group's controls and connects its commands.
    void CriaPesagem();
    void HabilitaPesagem(bool habilita);
    void LimpaPesagem();
    void PesoAbateBanda(int banda, qlonglong idRegistroAbate);
    void FechaPortasBalanca();
    // The active tendal order of the selected line (id_tabela_pcp), or false with its message.
    bool buscarOPTendalAtiva();
    void cmbLinhaClick();
    void btnAbrirPesagemClick();
    void btnConfirmaClick();
    void btnEstornoClick();
    void btnBaixarCarcacaClick();
    void btnBalancaClick();
    // Every scale string (serial packet or TCP read).
    void ProcessaLeituraBalanca(const QString& texto);
    void ComDataPacketBalancaPacket(QObject* Sender, const QString& Str);
    void ssClientBalancaRead(QObject* Sender, const QString& Str);
    void ConfiguraBalanca();
    // The barcode reader's port again, as on show (after the dialogs that take it).
    void ReabrePortaLeitor();
    // After a dialog that took the reader's port: the port again and a clean weighing display.
    void RetomaLeituraAposDialogo();
    // The tare in force (edtTara, comma or point; empty is none); false with the refusal
    // shown when it does not read.
    bool LeTara(double& tara) const;
    // The weight display and the confirm's light and command, as the cycle stands.
    void MostraPesagem();
    // A dialog takes the station (reversal, write-off, reprint): frames and F5 are its.
    void InicioDialogo();
    // Weighing open: the command reads "F1-E&ncerrar Pesagem".
    bool pesagemAberta() const;
    // The weighing captions that depend on the state, in the active language.
    void MostraTextosPesagem();
    // Remembers balanca in the station's choice file.
    void GravaEscolhaBalanca();

    TBalanca objBalanca;
    double id_tabela_pcp = 0;
    QString balanca;      // chosen ID_PARAMETRO_BALANCA_ITEM, as text
    QString antenaRFID;   // chosen ID_ANTENA_RFID, as text
    db::Query* Q_Linha = nullptr;
    db::Query* Q_LinhaPadrao = nullptr;
    db::Query* Q_Parametro_Balanca = nullptr;
    db::Query* Q_Antena = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* cmbLinha = nullptr;
    QLabel* lblOrdemProducao = nullptr;
    QLabel* txtOrdemProducao = nullptr;
    QWidget* pnlPesagem = nullptr;
    QLabel* lblPesoBruto = nullptr;
    QLabel* txtPesoBruto = nullptr;
    QLabel* lblTara = nullptr;
    QLabel* txtTara = nullptr;
    QLabel* lblPesoLiquido = nullptr;
    QLabel* txtPesoLiquido = nullptr;
    QLabel* lblPesagemDesativada = nullptr;
    QCheckBox* chkPesagemAuto = nullptr;
    io::ComLed* LedConfirma = nullptr;
    io::ComPort* ComPortBalanca = nullptr;
    io::ComDataPacket* ComDataPacketBalanca = nullptr;
    io::ClientSocket* ssClientBalanca = nullptr;

    // ---- label reprint (U_DigitacaoPHDetalheSegundaVia.cpp)
    // Connects "F3-2a &Via Etq. Garrão" (shown with the weighing commands).
    void CriaSegundaVia();
    QString porta;                   // destination chosen in the port dialog
    QString TempSQL;                 // old-kind export statement while printing
    db::Query* Q_Sql = nullptr;      // the label's data statement
    db::Query* Q_Campos = nullptr;   // old-kind layout fields (PRG# 7570)
    void btnSegundaViaClick();
    bool PermiteSegundaVia(const QString& usuario);
    // Prints the label of the current item row: new kind through a label
    // worker, old kind written here to the chosen destination.
    void ImprimeEtiquetaClassificacao();
    void MontaCampoExportacao();

    // ---- anomalies (U_DigitacaoPHDetalheAnomalia.cpp; its datasets Q_HistoricoAnomalia and
    // updHistoricoAnomalia go here, Q_ExcluiAnomalia with the station's writes)
    // Builds the "Desclassificação" group's controls.
    void CriaAnomalias();
    // Reopens the anomalies of the focused carcass.
    void AbreAnomalias();
    db::Query* Q_HistoricoAnomalia = nullptr;   // insert/delete statements = updHistoricoAnomalia
    db::DatasetModel* dsAnomalia = nullptr;
    QRadioButton* RBCamara = nullptr;
    QRadioButton* RbPH = nullptr;
    ui::DBGrid* grdAnomalias = nullptr;
    QPushButton* btnAdicionaAnomalia = nullptr;
    QPushButton* btnExcluiAnomalia = nullptr;
    void btnAdicionaAnomaliaClick();
    void btnExcluiAnomaliaClick();
    void Q_HistoricoAnomaliaAfterInsert();
    void Q_HistoricoAnomaliaBeforePost();
    // "AB" for the whole carcass when anomalies are not kept per band, else "A" / "B".
    QString bandaAnomalia(int banda) const;

    // ---- history (U_DigitacaoPHHistorico.cpp)
    // "F9-Histórico": the read-only change history of the focused half.
    void btnHistoricoClick();

    // ---- maturation (U_DigitacaoPHDetalheMaturacao.cpp)
    // "F11-Temp. Câmara": the session's chamber temperature log; the halves are re-read
    // after a change, so their compliance follows it.
    void btnTemperaturaCamaraClick();
    // "F12-Marcar Maturadas": each ticked half is marked matured by the server, which
    // refuses a half that is not compliant; the others are marked and every refusal shown.
    void btnMarcaMaturadasClick();

    // ---- meter calibration (U_DigitacaoPHCalibracao.cpp)
    // The calibration light and its text beside the pH light, and "F7-Calibrar pH".
    void CriaCalibracao(QWidget* faixa, QHBoxLayout* h);
    void btnCalibracaoClick();
    // Asks the server for the station's state and shows it.
    void AtualizaCalibracao();
    void MostraCalibracao(const SituacaoCalibracaoPH& situacao);
    // The refusal of a meter (or typed) pH while the station's calibration is due, else "";
    // the light shows the state it was decided on.
    QString recusaCalibracao(bool digitada);
    // The company whose calibration rule the session's line follows.
    QVariant empresaCalibracao() const;
    io::ComLed* ComLedCalibracao = nullptr;
    QLabel* lblCalibracao = nullptr;
    // The calibration dialog the meter's readings go to while the cycle calibrates.
    QPointer<TF_DigitacaoPHCalibracao> m_calibracao;

    // ---- the session's figures while it fills (U_DigitacaoPHResumo.cpp)
    QWidget* CriaResumo(QWidget* pai);
    // The plant's pH limits for the figures (on show).
    void CarregaLimitesResumo();
    // The figures of the rows as loaded, by the session's limits, as the printed map has them.
    EstatisticaPH estatisticaSessao() const;
    void AtualizaResumo();
    QGroupBox* grbResumo = nullptr;
    QLabel* txtResumoLidas = nullptr;
    QLabel* txtResumoPendentes = nullptr;
    QLabel* txtResumoBaixadas = nullptr;
    QLabel* txtResumoMedia = nullptr;
    QLabel* txtResumoAcima6 = nullptr;
    QLabel* txtResumoLimites = nullptr;
    // Maturation compliance of the halves (sessions marked for maturation only).
    QLabel* txtResumoConformes = nullptr;
    QLabel* txtResumoNaoConformes = nullptr;
    QLabel* txtResumoSemDecisao = nullptr;
    GraficoFaixasPH* grfFaixasPH = nullptr;

protected:
    // Keys that move the grid's cursor count as the operator picking a row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void criaCabecalho();
    void criaItens();
    void criaBarraFerramentas();
    void criaCodigoBarras();
    void ligaCabecalho();
    // Exit step of a header code: its description from the server.
    void preencheDescricao(const QString& campoCodigo, const QString& tabela, const QString& coluna,
                           const QString& campoDescricao);
    void marcaItens(int modo);
    // A toolbar command; an empty caption or hint is given elsewhere.
    QToolButton* comando(const char* name, const ui::Texts& caption, const ui::Texts& hint);

    TF_DigitacaoPH* m_lista = nullptr;
    bool m_phEditable = true;
    // The operator's own pick of a row (mouse, or keys moving the grid's cursor).
    void escolhaManual();
    TCicloEstacao::Meia meiaDaLinha(int linha) const;

    std::function<void()> m_conferencia;   // what to look up once the session is back
    TCicloEstacao m_ciclo;
    TGravacaoMeia m_gravacao;
    bool m_lendoCodigo = false;   // a label is being handled
    bool m_teclaNaGrade = false;  // a navigation key is moving the grid's cursor
    bool m_painelDesativado = false;   // the weighing panel shows "off" once the operator closed it
    QVariantList m_parametrosLimites;   // ph_minimo, ph_maximo, ph_maximo_nao_maturado
};
