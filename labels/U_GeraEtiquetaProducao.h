#pragma once
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <exception>

class QProgressBar;
class QStatusBar;
class QWidget;
namespace db { class Dataset; }

// The module-wide label lock: labels of different jobs never interleave on
// a printer port. Padded to a cache line pair, as the platform's was.
class TFixCriticalSection : public QMutex {
    char FDummy[128 - sizeof(QMutex)] = {};
};
static_assert(sizeof(TFixCriticalSection) == 128);
TFixCriticalSection& TravaEtiquetas();

// Day 0 of the plant's dates (30/12/1899), what an unset date holds.
QDateTime DiaZero();

// A job's key or number as the statements bind it: null stays null.
inline QVariant numeroOuNulo(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble()); }

// Pieces of one slaughter lot inside a box.
struct TLoteAbate {
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

// A label job: what to print, how many, and the caller's controls to keep
// up to date. Screen references are never owned; a control that goes away
// while the job runs is simply no longer updated.
struct TEtiqueta {
    QPointer<QProgressBar> BarraProgressao;
    QPointer<QStatusBar> BarraStatus;
    QPointer<db::Dataset> Q_Rastreabilidade;
    QPointer<db::Dataset> Q_Resumo;
    QPointer<db::Dataset> Q_BuscaPallet;
    QPointer<db::Dataset> Q_SaldoProducao;
    QPointer<QWidget> pnlConfirmaPesagem;      // shown for 800 ms after each printed label
    QPointer<db::Dataset> Q_ParametrosAdicionais;  // columns parametro, valor

    QPointer<db::Dataset> Q_EtiquetaInterna;       // internal labels linked to the new lot (ID_ETIQUETA_INTERNA)

    int iteracaoEtiquetas = 0;
    // Data work a caller can switch on.
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    double pesoMinimo = 0;
    double pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha;   // "T" and "D" select checks
    QString operacaoProcessoTela;  // "RE" and "RP" skip the order checks

    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;        // "P" product shelves, "A" loose shelves
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    double tara = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    bool validaPeso = false;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    QDateTime dataProducao = DiaZero();
    QDateTime dataImpressa = DiaZero();
    bool validarDataValidade = false;
    QDateTime dataValidade = DiaZero();
    QVariant dataAbate;
    QVariant dataCongelamento;
    QVariant sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;       // 1: the new lot replaces idLoteAnteriorRep
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;          // "ISENTO" keeps it fixed; empty asks for a new one
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    qint16 atualizaLoteAbate = 0;  // 1: add listaLoteAbate's pieces to the new lot
    QString nomeTerminal;
    QList<TLoteAbate> listaLoteAbate;  // consumed by the first label that counts it
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    QString rastreabilidade;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;         // empty = "data_base"
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
};

// Produces one job's labels on a thread of its own and frees itself at the
// end. It holds the label lock for the whole job unless the job spools.
// Its statements and screen steps run on the screen thread (ExecutaNaTela):
// whoever waits for a job on the screen thread must keep processing events.
class TGeraEtiquetaTesteira : public QThread {
    Q_OBJECT
public:
    // Starts a worker on a copy of the job; the caller keeps no duty towards it.
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna);

    bool processoTerminado() const { return FprocessoTerminado; }
    // Workers not yet ended, for whoever must wait for them.
    static int trabalhosEmAndamento();

    // Print step of one label (0 = primary layout, 1 = secondary).
    bool ImprimirEtiqueta(int selecao);
    QString GerarNumeroCaixa();

    bool validouEtq = false;
    bool etiquetaImpressa = false;
    // The last label went to a printer that answers no status: sent, not known printed.
    bool etiquetaSoEnviada = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;

protected:
    void run() override;

private:
    // Ends the whole job (a layout that does not exist).
    struct FimDoTrabalho {};

    TGeraEtiquetaTesteira();
    ~TGeraEtiquetaTesteira() override;

    void produzEtiquetas();
    void IniciarProcesso();
    void IniciarBarraStatus();
    void IniciarBarraProgressao();
    void AvancarBarraProgressao();
    void AtualizarBarraStatus();
    void AtualizarRastreabilidade();
    void AtualizarResumo();
    void AtualizarPallet();
    void AtualizarSaldoProducao();
    void MostrarConfirmaPesagem();
    void OcultarConfirmaPesagem();
    void MostrarMensagem();
    void mensagem(const QString& texto, int tamanho);
    void marcaSegundaVia(int valor);
    void registraSegundaVia();

    // Data work (checks, stock lot, slaughter-lot counts, shelf, undoing).
    void ValidarEtiqueta();
    bool verificacao(bool passou, const QString& texto, int tamanho);
    void GerarLoteEntrada();
    void AtualizarLoteAbate();
    void AtualizarPrateleira();
    void CancelarEtiqueta(const QString& motivo);
    [[noreturn]] void encerraPorFalhaNoLote(const std::exception& erro, const QString& codigo);

    // Printing (new and old layout kinds).
    bool imprimeLayoutNovo(double idLayout, const QString& sqlLayout);
    bool imprimeLayoutAntigo(double idLayout, const QString& descricao, const QString& sqlLayout, bool ativo);
    QString nomeArquivoTemporario() const;
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora);
    void MarcarImpressaoRegistroAbate();
    QVariant empresaDaLinha() const;

    void avisaSubstituidos(const QStringList& caracteres);

    bool FprocessoTerminado = false;
    QStringList m_substituidosAvisados;   // reported once per job
};
