/*
 * Runs label jobs, each on a worker thread with its own copy of the job, from the data work
 * through printing to the refresh of the caller's controls. CriarEtq prepares and starts the
 * worker, run() takes the shared label lock unless the job spools, and produzEtiquetas() makes one
 * pass per label. In a pass the checks come first, then the stock lot, slaughter-lot counts and
 * shelf, then the print and the screen steps. The steps talk to each other through validouEtq and
 * etiquetaImpressa, which are reset at the start of each pass. Controls, datasets and statements
 * are touched only inside ExecutaNaTela.
 */
#include "labels/U_GeraEtiquetaProducao.h"
#include "framework/C_Form5.h"
#include "labels/U_SincronizaTela.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Translation.h"
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>
#include <atomic>

namespace {
// Raised by the constructor and lowered by the destructor, so a worker still counts after run()
// has returned, until its deferred deletion has happened.
std::atomic<int> emAndamento{0};
}

TFixCriticalSection& TravaEtiquetas()
{
    // Created on the first call and shared by the whole process; the language makes that first
    // creation thread-safe.
    static TFixCriticalSection trava;
    return trava;
}

QDateTime DiaZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira() { ++emAndamento; }
TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() { --emAndamento; }

int TGeraEtiquetaTesteira::trabalhosEmAndamento() { return emAndamento; }

// Copies the job, settles its fields and only then starts the thread, because run() reads them
// without further coordination. An internal job makes a single pass and carries its count apart: a
// request for 12 becomes quantidadeEtiquetasInternas = 12 and qtdEtiquetas = 1.
TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna)
{
    PreparaSincronizacaoTela();
    auto* w = new TGeraEtiquetaTesteira();
    w->etiqueta = etq;
    if (etqInterna) {
        w->etiqueta.etiquetaInterna = true;
        w->quantidadeEtiquetasInternas = w->etiqueta.qtdEtiquetas;
        w->etiqueta.qtdEtiquetas = 1;
    } else {
        w->etiqueta.Q_ParametrosAdicionais = nullptr;
        w->etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        w->etiqueta.etiquetaInterna = false;
    }
    w->dataBaseNameThread = w->etiqueta.dataBaseName.trimmed();
    if (w->dataBaseNameThread.isEmpty()) w->dataBaseNameThread = QStringLiteral("data_base");
    // Frees itself once its body has ended.
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    w->start();
    return w;
}

void TGeraEtiquetaTesteira::run()
{
    // Read once into a constant so that the unlock at the end matches the lock taken here.
    const bool trava = !etiqueta.usaSpoolImpressora;
    if (trava) TravaEtiquetas().lock();
    try {
        produzEtiquetas();
    } catch (...) {
        // The job ends; what was printed stays printed.
    }
    // Reached after a failure as well, since the handler above lets nothing out; the lock is
    // released last.
    FprocessoTerminado = true;
    if (trava) TravaEtiquetas().unlock();
}

void TGeraEtiquetaTesteira::produzEtiquetas()
{
    try {
        IniciarProcesso();
        for (int i = 0; i < etiqueta.qtdEtiquetas; ++i) {
            // Interruption is looked at between labels only, so a label already begun is carried
            // through.
            if (isInterruptionRequested()) break;
            ++etiqueta.iteracaoEtiquetas;
            // The first label keeps a number the caller gave, and later ones get a new one. With
            // "A1" and three labels, the first is A1 and the other two ask GerarNumeroCaixa();
            // "ISENTO" in upper or lower case stays for all three.
            if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
                && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = GerarNumeroCaixa();
            validouEtq = true;
            etiquetaImpressa = false;
            etiquetaSoEnviada = false;
            etiqueta.retornoValidacaoTesteira = true;
            if (etiqueta.validaTesteira) {
                ValidarEtiqueta();
                // A return of raw material counts down after its checks have used the full weight:
                // 100 kg with a label of 25 kg leaves 75 kg for the next pass. A refused label
                // ends the loop here.
                if (etiqueta.etiquetaRetornoMateriaPrima) {
                    etiqueta.pesoRetornoMateriaPrima -= etiqueta.pesoLiquido;
                    etiqueta.qtdeEtiquetaRetorno -= 1;
                    if (!validouEtq) break;
                }
            }
            if (validouEtq && etiqueta.geraLoteEntrada) {
                etiqueta.producao = 1;
                GerarLoteEntrada();
            }
            if (etiqueta.atualizaLoteAbate == 1) AtualizarLoteAbate();
            if (validouEtq && etiqueta.atualizaPrateleira) AtualizarPrateleira();
            if (validouEtq && etiqueta.imprimeTesteira) {
                if (etiqueta.seta2ViaImpressa) registraSegundaVia();
                // The secondary layout is tried only when the primary one succeeded, and both must
                // succeed for the label to count as printed.
                etiquetaImpressa = ImprimirEtiqueta(0) && ImprimirEtiqueta(1);
                if (!etiquetaImpressa && etiqueta.seta2ViaImpressa) marcaSegundaVia(0);
            }
            etiqueta.retornoValidacaoTesteira = validouEtq;
            // The screen steps from here on also run for a refused or unprinted label, so the
            // progress bar moves one step per completed pass.
            AvancarBarraProgressao();
            AtualizarBarraStatus();
            AtualizarRastreabilidade();
            AtualizarResumo();
            AtualizarPallet();
            AtualizarSaldoProducao();
            if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
                MostrarConfirmaPesagem();
                // Sleeps on the worker, not on the screen thread, so the panel stays visible while
                // the screen goes on working. A job that prints nothing also gets the panel when
                // its label is valid.
                msleep(800);
                OcultarConfirmaPesagem();
            } else {
                etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
            }
        }
    } catch (const FimDoTrabalho&) {
    }
}

void TGeraEtiquetaTesteira::IniciarProcesso()
{
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    IniciarBarraStatus();
    // Zero or a negative count becomes one label, before the progress bar takes its maximum from
    // it and the loop its limit.
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    IniciarBarraProgressao();
}

// Screen steps: each runs on the screen thread and does nothing without its control.

namespace {
// The status bar's count, in the screen's language when it is shown.
QString textoDaBarra(const ui::Texts& texto) { return texto.in(ui::languageDispatcher().activeLanguage()); }
}

void TGeraEtiquetaTesteira::IniciarBarraStatus()
{
    static const ui::Texts texto{QStringLiteral("Etiquetas : 1 de %1"), QStringLiteral("Etiquetas : 1 de %1"),
                                 QStringLiteral("Labels : 1 of %1")};
    const int qtd = etiqueta.qtdEtiquetas;
    ExecutaNaTela([this, qtd] {
        if (!etiqueta.BarraStatus) return;
        etiqueta.BarraStatus->clearMessage();
        etiqueta.BarraStatus->showMessage(textoDaBarra(texto).arg(qtd));
    });
}

void TGeraEtiquetaTesteira::IniciarBarraProgressao()
{
    ExecutaNaTela([this] {
        if (!etiqueta.BarraProgressao) return;
        etiqueta.BarraProgressao->setMaximum(etiqueta.qtdEtiquetas);
        etiqueta.BarraProgressao->setValue(0);
    });
}

void TGeraEtiquetaTesteira::AvancarBarraProgressao()
{
    ExecutaNaTela([this] {
        if (etiqueta.BarraProgressao) etiqueta.BarraProgressao->setValue(etiqueta.BarraProgressao->value() + 1);
    });
}

void TGeraEtiquetaTesteira::AtualizarBarraStatus()
{
    static const ui::Texts enviadas{QStringLiteral("Etiquetas Enviadas: %1 de %2"), QStringLiteral("Etiquetas Enviadas: %1 de %2"),
                                    QStringLiteral("Labels Sent: %1 of %2")};
    static const ui::Texts impressas{QStringLiteral("Etiquetas Impressas: %1 de %2"), QStringLiteral("Etiquetas Impresas: %1 de %2"),
                                     QStringLiteral("Labels Printed: %1 of %2")};
    // Both texts are static, so the pointer stays good inside the screen step. A second label of
    // five sent to a printer without status reads "Etiquetas Enviadas: 2 de 5".
    const ui::Texts* texto = etiquetaSoEnviada ? &enviadas : &impressas;
    ExecutaNaTela([this, texto] {
        if (etiqueta.BarraStatus)
            etiqueta.BarraStatus->showMessage(textoDaBarra(*texto).arg(etiqueta.iteracaoEtiquetas).arg(etiqueta.qtdEtiquetas));
    });
}

namespace {
// Closing and opening again makes the dataset fetch its rows anew; a dataset that is gone arrives
// here as null and is skipped.
void reabre(db::Dataset* ds)
{
    if (!ds) return;
    ds->close();
    ds->open();
}
}

void TGeraEtiquetaTesteira::AtualizarRastreabilidade()
{
    // A refresh that fails is dropped, because the label's own work is already done and must not
    // be stopped by a grid.
    ExecutaNaTela([this] { try { reabre(etiqueta.Q_Rastreabilidade); } catch (const std::exception&) {} });
}

void TGeraEtiquetaTesteira::AtualizarResumo()
{
    ExecutaNaTela([this] { try { reabre(etiqueta.Q_Resumo); } catch (const std::exception&) {} });
}

void TGeraEtiquetaTesteira::AtualizarPallet()
{
    bool falhou = false;
    // The flag is a local captured by reference and read right after, so this needs ExecutaNaTela
    // to return only once the step has run. The message waits until then because it is a screen
    // step of its own.
    ExecutaNaTela([&] {
        try { reabre(etiqueta.Q_BuscaPallet); } catch (const std::exception&) { falhou = true; }
    });
    if (falhou) mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao()
{
    ExecutaNaTela([this] {
        db::Dataset* ds = etiqueta.Q_SaldoProducao;
        if (!ds) return;
        try {
            // Reopening loses the current row, so the product under the cursor is remembered first
            // and located again afterwards. A dataset that comes back without rows is closed.
            QString produto;
            if (ds->active() && !ds->isEmpty())
                if (db::Field* f = ds->findField(QStringLiteral("CODIGO_PRODUTO"))) produto = f->asString();
            reabre(ds);
            if (!produto.isEmpty()) ds->locate(QStringLiteral("CODIGO_PRODUTO"), produto);
            if (ds->isEmpty()) ds->close();
        } catch (const std::exception&) {
        }
    });
}

void TGeraEtiquetaTesteira::MostrarConfirmaPesagem()
{
    ExecutaNaTela([this] {
        if (!etiqueta.pnlConfirmaPesagem) return;
        etiqueta.pnlConfirmaPesagem->setVisible(true);
        // Paints at once instead of waiting for the next paint event, so the panel is seen before
        // the worker's pause begins.
        etiqueta.pnlConfirmaPesagem->repaint();
    });
}

void TGeraEtiquetaTesteira::OcultarConfirmaPesagem()
{
    ExecutaNaTela([this] {
        if (etiqueta.pnlConfirmaPesagem) etiqueta.pnlConfirmaPesagem->setVisible(false);
    });
}

void TGeraEtiquetaTesteira::MostrarMensagem()
{
    ExecutaNaTela([this] { MensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro); });
}

// Leaves text, size and sound in the members MostrarMensagem() reads on the screen thread;
// messages sent this way always ask for the error sound.
void TGeraEtiquetaTesteira::mensagem(const QString& texto, int tamanho)
{
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanho;
    disparaSomErro = true;
    MostrarMensagem();
}

// Second copy of an existing box: marked before printing, unmarked when the print fails.
void TGeraEtiquetaTesteira::marcaSegundaVia(int valor)
{
    // The lot is found by box number, so etiqueta.numeroCaixa must already hold the box being
    // printed again.
    ExecutaNaTela([&] {
        db::byAlias(dataBaseNameThread)
            .exec(QStringLiteral("UPDATE vorta_pcp.lote_entrada SET segunda_via = :segunda_via WHERE numero_caixa = :numero_caixa"),
                  {{QStringLiteral("segunda_via"), valor}, {QStringLiteral("numero_caixa"), etiqueta.numeroCaixa}});
    });
}

void TGeraEtiquetaTesteira::registraSegundaVia()
{
    // The flag on the lot is set first, then the reason and the station are recorded in a row of
    // their own; missing ids are stored as null.
    marcaSegundaVia(1);
    ExecutaNaTela([&] {
        db::byAlias(dataBaseNameThread)
            .exec(QStringLiteral("INSERT INTO vorta_pcp.segunda_via (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)\n"
                                 "VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"),
                  {{QStringLiteral("ID_LOTE_ENTRADA"), etiqueta.idLoteEntrada.isNull() ? QVariant() : QVariant(etiqueta.idLoteEntrada.toDouble())},
                   {QStringLiteral("ID_MOTIVO_SEGUNDA_VIA"), etiqueta.idMotivoSegundaVia.isNull() ? QVariant() : QVariant(etiqueta.idMotivoSegundaVia.toDouble())},
                   {QStringLiteral("ESTACAO"), etiqueta.nomeTerminal}});
    });
}
