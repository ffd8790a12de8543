// Barcode and pH input of the pH session detail: device set-up from the
// terminal record, the hock label rules, locating the half, pH packets and
// typed pH.
#include "framework/C_Form5.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/SoundPlayer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <stdexcept>

namespace {

constexpr int kFonteMensagem = 27;
const QString kSerial = QStringLiteral("S");
const QString kIdItem = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");

// A text that does not read as a whole number is the operator's bad label:
// the error dialog reports it, as any conversion error.
int inteiro(const QString& texto)
{
    bool ok = false;
    const int n = texto.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto).toStdString());
    return n;
}

// A label refused with its message.
struct Recusa {
    QString mensagem;
};

} // namespace

// ---------------------------------------------------------------- devices

void TF_DigitacaoPHDetalhe::ConfiguraDispositivos()
{
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    if (p.TerminalSemPortaSerial != 0) {
        for (QWidget* w : {static_cast<QWidget*>(ComLed3), static_cast<QWidget*>(lblLedLeitor),
                           static_cast<QWidget*>(ComLedPH), static_cast<QWidget*>(lblLedPH)})
            w->hide();
        setPhColumnEditable(true);
        return;
    }
    const bool leitorSerial = p.TipoLeitor == kSerial;
    ComLed3->setVisible(leitorSerial);
    lblLedLeitor->setVisible(leitorSerial);
    if (leitorSerial)
        AbrePortaLeitor(ComPortLeitor, DataPacketLeitor, p);
    else
        pnlCodigoBarra->show();

    const bool temMedidor = p.TerminalPossuiLeitorPH == 1;
    ComLedPH->setVisible(temMedidor);
    lblLedPH->setVisible(temMedidor);
    const bool medidorSerial = temMedidor && p.TipoLeitorPH == kSerial;
    if (medidorSerial) AbrePortaLeitorPH(ComPortLeitorPH, DataPacketLeitorPH, p);
    setPhColumnEditable(!medidorSerial);
}

void TF_DigitacaoPHDetalhe::ComPortLeitorBeforeOpen()
{
    DataPacketLeitor->setStopString(QStringLiteral("\r\n"));
}

void TF_DigitacaoPHDetalhe::ComPortLeitorPHBeforeOpen()
{
    DataPacketLeitorPH->setStopString(QStringLiteral("\r\n"));
}

void TF_DigitacaoPHDetalhe::FechaDispositivos()
{
    FechaPorta(ComPortLeitor);
    FechaPorta(ComPortLeitorPH);
}

// ---------------------------------------------------------------- barcode

void TF_DigitacaoPHDetalhe::edtCodBarExit()
{
    // The message of a refused label takes the focus; that is no second label.
    if (m_lendoCodigo || edtCodBar->text().isEmpty()) return;
    DataPacketLeitorPacket(edtCodBar, edtCodBar->text());
}

void TF_DigitacaoPHDetalhe::DataPacketLeitorPacket(QObject*, const QString& Str)
{
    struct Leitura {
        bool& flag;
        explicit Leitura(bool& f) : flag(f) { flag = true; }
        ~Leitura() { flag = false; }
    } leitura(m_lendoCodigo);

    qlonglong idRegistroAbate = 0;
    int banda = 0;
    std::exception_ptr erro;
    try {
        IdentificaCarcaca(Str.trimmed(), idRegistroAbate, banda);
    } catch (...) {
        erro = std::current_exception();
    }
    try {
        if (parametroPeriferico.TipoLeitor == kSerial)
            ComPortLeitor->clearBuffers();
        else if (!pnlCodigoBarra->isHidden())
            edtCodBar->clear();
    } catch (const std::exception&) {
        // The next label is read anyway.
    }
    // A label that did not even convert hands nothing on.
    if (erro) std::rethrow_exception(erro);
    if (v_utiliza_peso_abate_quarteio == 1) PesoAbateBanda(banda, idRegistroAbate);
}

bool TF_DigitacaoPHDetalhe::IdentificaCarcaca(const QString& codigo, qlonglong& idRegistroAbate, int& banda)
{
    idRegistroAbate = 0;
    banda = 0;
    auto fim = [this] {
        if (v_erro) LimpaPesagem();
        if (Pesando) {
            lblMensagem->setText(QStringLiteral("Aguardando Pesagem Carcaça..."));
            v_JaPesou = true;
        } else {
            lblMensagem->clear();
        }
    };
    auto falha = [&](const QString& mensagem, bool mantemPesando) {
        m_etiquetaRecusada = true;
        if (!mensagem.isEmpty()) MensagemPadrao(mensagem, kFonteMensagem, true);
        v_erro = true;
        v_JaPesou = true;
        if (!mantemPesando) Pesando = false;
        fim();
        return false;
    };

    // Any label, refused or not, ends the last one's claim on the meter.
    m_meiaLocalizada.clear();
    m_etiquetaRecusada = true;
    if (commandVisible(btnAbrirPesagem) && !pesagemAberta())
        return falha(QStringLiteral("É Necessário Abrir a Pesagem! "), true);
    v_erro = false;
    Pesando = true;

    try {
        bool ok = false;
        banda = codigo.mid(14, 1).toUpper().toInt(&ok);
        if (!ok) throw Recusa{QStringLiteral("Código de Barras inválido! ")};
        if (codigo.size() != 16 || !codigo.startsWith(QLatin1Char('R')))
            throw Recusa{QStringLiteral("O Código de Barras deve ter 16 posições! ")};
        const int origem = inteiro(codigo.mid(15, 1));
        if (origem < 1 || origem > 3)
            throw Recusa{QStringLiteral("Código de Barras com Origem (") + codigo.mid(15, 1) + QStringLiteral(") Inválida!")};
        if (banda != 1 && banda != 2)
            throw Recusa{QStringLiteral("Código de Barras com Banda (") + codigo.mid(14, 1) + QStringLiteral(") Inválida!")};
        // "+" or a blank would still read as a number and locate some carcass.
        static const QRegularExpression chave(QStringLiteral("^[0-9]{13}$"));
        if (!chave.match(codigo.mid(1, 13)).hasMatch()) throw Recusa{QStringLiteral("Código de Barras inválido! ")};
        idRegistroAbate = inteiro(codigo.mid(1, 13));
    } catch (const Recusa& r) {
        return falha(r.mensagem, false);
    } catch (...) {
        // Conversion error: the weighing hand-shake is reset before the error dialog.
        m_etiquetaRecusada = true;
        v_erro = true;
        v_JaPesou = true;
        Pesando = false;
        fim();
        throw;
    }

    qryTaraGrupoEspecie->close();
    qryTaraGrupoEspecie->setParam(QStringLiteral("p_id_registro_abate"), idRegistroAbate);
    qryTaraGrupoEspecie->open();
    const double tara = !qryTaraGrupoEspecie->isEmpty()
        ? qryTaraGrupoEspecie->fieldByName(QStringLiteral("tara")).asFloat()
        : (Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
               ? Q_ParametroGado->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat() : 0.0);
    edtTara->setText(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(tara, 'f', 3));

    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    const bool achou = item.active()
        && item.locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), {idRegistroAbate, banda});
    if (!achou) {
        if (idRegistroAbate != 0)
            return falha(QStringLiteral("Registro Abate não localizado para Câmara e Data Abate selecionado!!!"), false);
        Pesando = false;
        fim();
        return false;
    }
    if (v_gerar_estoque_abate == QLatin1String("A") && item.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat() != 0)
        return falha(QStringLiteral("Carcaça já Pesada!"), false);

    if (cxGrid1DBTableView1->isEnabled()) cxGrid1DBTableView1->setFocus();
    PlayerOK2->play();
    leuEtiqueta = true;
    m_meiaLocalizada = item.fieldByName(kIdItem).value();
    m_etiquetaRecusada = false;
    if (vFuncionamentoColetorPH == 1) {
        item.edit();
        const QModelIndex ph = DS_Historico_Abertura_Camara_Item->index(item.recNo(), gridColumn(QStringLiteral("VALOR_PH")));
        cxGrid1DBTableView1->setCurrentIndex(ph);
    }
    fim();
    return true;
}

// ---------------------------------------------------------------- pH

void TF_DigitacaoPHDetalhe::DataPacketLeitorPHPacket(QObject*, const QString& Str)
{
    const QString pacote = Str.trimmed();
    const std::optional<double> valor = LeMedicaoPH(parametroPeriferico, pacote);
    struct Reinicia {
        TF_DigitacaoPHDetalhe* tela;
        ~Reinicia()
        {
            if (tela->parametroPeriferico.TipoLeitorPH != kSerial) return;
            tela->ComPortLeitorPH->clearBuffers();
            if (tela->parametroPeriferico.TipoLeitor != kSerial && tela->edtCodBar->isVisible()
                && tela->edtCodBar->isEnabled())
                tela->edtCodBar->setFocus();
        }
    } reinicia{this};

    // Digits that do not convert are no reading; storing 0 would overwrite a real one.
    if (!valor) {
        MensagemPadrao(QStringLiteral("Leitura de PH inválida: ") + pacote, kFonteMensagem, true);
        return;
    }
    // While the meter is calibrated its readings are the buffers', never a half's.
    if (m_calibracao) {
        m_calibracao->LeituraMedidor(*valor);
        return;
    }
    // A user who may not change this screen's rows records nothing, by hand or by meter.
    if (NO_Update) {
        MensagemPadrao(QStringLiteral("Usuário sem permissão para alterar a Digitação de PH."), kFonteMensagem, true);
        return;
    }
    const QString semCalibracao = recusaCalibracao(false);
    if (!semCalibracao.isEmpty()) {
        MensagemPadrao(semCalibracao, kFonteMensagem, true);
        return;
    }
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // The reading belongs to the half the last accepted label located, never to whatever
    // row the grid stands on after a refused label.
    const QVariant alvo = meiaLocalizada();
    if (alvo.isNull() || !item.active()
        || (item.fieldByName(kIdItem).value() != alvo && !item.locate(kIdItem, alvo))) {
        MensagemPadrao(QStringLiteral("Leia a etiqueta da carcaça antes da leitura de pH."), kFonteMensagem, true);
        return;
    }
    const QString foraDaFaixa = recusaFaixaPH(*valor);
    if (!foraDaFaixa.isEmpty()) {
        MensagemPadrao(foraDaFaixa, kFonteMensagem, true);
        return;
    }
    // A reading is trusted only when it lands now: none is taken while the session is down,
    // and one whose save fails leaves no value on the row.
    db::dataBase().requireLink();
    if (!item.editing()) item.edit();
    item.fieldByName(QStringLiteral("VALOR_PH")).setValue(*valor);
    try {
        item.post();
    } catch (...) {
        if (item.active() && item.editing()) item.cancel();
        throw;
    }
    PlayerOK1->play();
}

QVariant TF_DigitacaoPHDetalhe::meiaLocalizada() const
{
    if (!leituraPorEtiqueta()) {
        // Typed labels: the row picked by hand counts, unless a label was refused since.
        const db::Query& item = *Q_Historico_Abertura_Camara_Item;
        if (m_etiquetaRecusada || !item.active() || item.isEmpty()) return {};
        return item.value(item.recNo(), item.fieldIndex(kIdItem));
    }
    return m_meiaLocalizada;
}

bool TF_DigitacaoPHDetalhe::leituraPorEtiqueta() const
{
    // A reader whose port is down leaves the station working by hand.
    return parametroPeriferico.TerminalSemPortaSerial == 0 && parametroPeriferico.TipoLeitor == kSerial
        && ComPortLeitor->connected();
}

QString TF_DigitacaoPHDetalhe::recusaFaixaPH(double valor) const
{
    double minimo = 4.50, maximo = 8.00;
    if (Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()) {
        minimo = Q_ParametroGado->fieldByName(QStringLiteral("ph_minimo_leitura")).asFloat();
        maximo = Q_ParametroGado->fieldByName(QStringLiteral("ph_maximo_leitura")).asFloat();
    }
    if (valor >= minimo && valor <= maximo) return {};
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("Leitura de PH fora da faixa permitida (%1 a %2): %3")
        .arg(br.toString(minimo, 'f', 2), br.toString(maximo, 'f', 2), br.toString(valor, 'f', 2));
}

bool TF_DigitacaoPHDetalhe::cxGrid1DBTableView1EditKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if (vFuncionamentoColetorPH == 1) {
        if (!pnlCodigoBarra->isHidden() && edtCodBar->isEnabled()) edtCodBar->setFocus();
        return true;
    }
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    const int coluna = gridColumn(QStringLiteral("VALOR_PH"));
    if (item.active() && item.recNo() + 1 < item.recordCount()) {
        item.moveTo(item.recNo() + 1);
        cxGrid1DBTableView1->setCurrentIndex(DS_Historico_Abertura_Camara_Item->index(item.recNo(), coluna));
    }
    cxGrid1DBTableView1->setFocus();
    return true;
}
