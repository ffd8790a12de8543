#pragma once
#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>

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

    int iteracaoEtiquetas = 0;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;

    QString codigoProduto;
    QString portaImpressora;
    int qtdPC = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    double sequencialProduto = 0;
    QDateTime dataProducao = DiaZero();
    QDateTime dataImpressa = DiaZero();
    QDateTime dataValidade = DiaZero();
    QVariant dataAbate;
    QString numeroCaixa;          // "ISENTO" keeps it fixed; empty asks for a new one
    double numeroLote = 0;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QString nomeTerminal;
    QString rastreabilidade;
    bool etiquetaInterna = false;
    QString dataBaseName;         // empty = "data_base"
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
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

    // Printing (new and old layout kinds).
    bool imprimeLayoutNovo(double idLayout, const QString& sqlLayout);
    bool imprimeLayoutAntigo(double idLayout, const QString& descricao, const QString& sqlLayout, bool ativo);
    QString nomeArquivoTemporario() const;
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora);
    void MarcarImpressaoRegistroAbate();
    QVariant empresaDaLinha() const;

    bool FprocessoTerminado = false;
};
