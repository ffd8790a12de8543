// Barcode and pH input of the pH session detail: device set-up from the
// terminal record, the hock label rules, locating the half, pH packets and
// typed pH.
#include "framework/C_Form5.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/SoundPlayer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <exception>
#include <utility>

namespace {

constexpr int kFonteMensagem = 27;
const QString kSerial = QStringLiteral("S");
const QString kIdItem = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");

} // namespace

// ---------------------------------------------------------------- devices

void TF_DigitacaoPHDetalhe::ConfiguraDispositivos()
{
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    m_ciclo.setLeitorSerial(p.TerminalSemPortaSerial == 0 && p.TipoLeitor == kSerial);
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
    // A reader that did not open leaves labels to be typed; the port's warning said why.
    if (leitorSerial && !ComPortLeitor->connected()) m_ciclo.dispositivoPerdido(TCicloEstacao::Dispositivo::Leitor);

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

void TF_DigitacaoPHDetalhe::DataPacketLeitorPacket(QObject* Sender, const QString& Str)
{
    if (Sender == DataPacketLeitor && outroDispositivoPendente(ComPortLeitor)) {
        RecusaEntradaSemOrdem();
        return;
    }
    struct Leitura {
        bool& flag;
        explicit Leitura(bool& f) : flag(f) { flag = true; }
        ~Leitura() { flag = false; }
    } leitura(m_lendoCodigo);

    qlonglong idRegistroAbate = 0;
    int banda = 0;
    bool localizou = false;
    std::exception_ptr erro;
    try {
        localizou = IdentificaCarcaca(Str.trimmed(), idRegistroAbate, banda);
    } catch (...) {
        erro = std::current_exception();
    }
    // A label scanned meanwhile waits its turn in the reader's queue: only the typed box empties.
    if (parametroPeriferico.TipoLeitor != kSerial && !pnlCodigoBarra->isHidden()) edtCodBar->clear();
    // A label that did not even convert hands nothing on.
    if (erro) std::rethrow_exception(erro);
    // Only a located half takes its slaughter weight; a refused label stores nothing.
    if (localizou && v_utiliza_peso_abate_quarteio == 1) PesoAbateBanda(banda, idRegistroAbate);
}

bool TF_DigitacaoPHDetalhe::IdentificaCarcaca(const QString& codigo, qlonglong& idRegistroAbate, int& banda)
{
    idRegistroAbate = 0;
    banda = 0;
    auto falha = [&](const QString& mensagem) {
        m_ciclo.etiquetaRecusada();
        LimpaPesagem();
        if (!mensagem.isEmpty()) MensagemPadrao(mensagem, kFonteMensagem, true);
        return false;
    };
    // While the session is down a label locates nothing; the outage's notice is its answer.
    if (db::dataBase().link() != db::Connection::Link::Up) {
        falha(QString());
        db::dataBase().requireLink();
    }

    if (commandVisible(btnAbrirPesagem) && !pesagemAberta())
        return falha(QStringLiteral("É Necessário Abrir a Pesagem! "));
    EtiquetaCarcaca etiqueta;
    try {
        etiqueta = LeEtiquetaCarcaca(codigo);
    } catch (...) {
        // Conversion error: no half stays located; the error dialog reports it.
        falha({});
        throw;
    }
    if (!etiqueta.recusa.isEmpty()) return falha(etiqueta.recusa);
    idRegistroAbate = etiqueta.registroAbate;
    banda = etiqueta.banda;

    const double taraPadrao = Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
        ? Q_ParametroGado->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat() : 0.0;
    edtTara->setText(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m_gravacao.taraCarcaca(idRegistroAbate, taraPadrao), 'f', 3));

    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    const bool achou = item.active()
        && item.locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), {idRegistroAbate, banda});
    // Key 0 is no label at all: nothing to say.
    if (!achou)
        return falha(idRegistroAbate != 0
                         ? QStringLiteral("Registro Abate não localizado para Câmara e Data Abate selecionado!!!") : QString());
    if (v_gerar_estoque_abate == QLatin1String("A") && item.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat() != 0) {
        if (m_gravacao.pesadaNoServidor(item.fieldByName(kIdItem).value())) return falha(QStringLiteral("Carcaça já Pesada!"));
        // Reversed elsewhere since the rows were read: they are read again, so F5 sees the half unweighed too.
        BookMark = item.fieldByName(kIdItem).value();
        AtualizaItens();
    }

    if (cxGrid1DBTableView1->isEnabled()) cxGrid1DBTableView1->setFocus();
    PlayerOK2->play();
    m_ciclo.etiquetaAceita(meiaDaLinha(item.recNo()));
    MostraPesagem();
    if (vFuncionamentoColetorPH == 1) {
        item.edit();
        const QModelIndex ph = DS_Historico_Abertura_Camara_Item->index(item.recNo(), gridColumn(QStringLiteral("VALOR_PH")));
        cxGrid1DBTableView1->setCurrentIndex(ph);
    }
    lblMensagem->setText(QStringLiteral("Aguardando Pesagem Carcaça..."));
    return true;
}

TCicloEstacao::Meia TF_DigitacaoPHDetalhe::meiaDaLinha(int linha) const
{
    const db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (!item.active() || linha < 0 || linha >= item.recordCount()) return {};
    return {item.value(linha, item.fieldIndex(kIdItem)), item.value(linha, item.fieldIndex(QStringLiteral("ID_REGISTRO_ABATE"))).toLongLong(),
            item.value(linha, item.fieldIndex(QStringLiteral("BANDA"))).toInt()};
}

void TF_DigitacaoPHDetalhe::escolhaManual()
{
    if (m_lendoCodigo) return;
    m_ciclo.meiaEscolhida(meiaDaLinha(Q_Historico_Abertura_Camara_Item->recNo()));
}

// ---------------------------------------------------------------- devices lost and back

void TF_DigitacaoPHDetalhe::DispositivoPerdido(TCicloEstacao::Dispositivo d)
{
    const QString aviso = m_ciclo.dispositivoPerdido(d);
    MostraPesagem();
    if (!aviso.isEmpty()) {
        lblMensagem->clear();
        MensagemPadrao(aviso, kFonteMensagem, true);
    }
}

void TF_DigitacaoPHDetalhe::DispositivoVoltou(TCicloEstacao::Dispositivo d)
{
    m_ciclo.dispositivoVoltou(d);
}

bool TF_DigitacaoPHDetalhe::outroDispositivoPendente(const io::ComPort* origem) const
{
    for (const io::ComPort* porta : {ComPortLeitor, ComPortLeitorPH})
        if (porta != origem && porta->pendingBytes() > 0) return true;
    return false;
}

void TF_DigitacaoPHDetalhe::RecusaEntradaSemOrdem()
{
    for (io::ComPort* porta : {ComPortLeitor, ComPortLeitorPH}) porta->clearInput();
    m_ciclo.entradaSemOrdem();
    MostraPesagem();
    lblMensagem->clear();
    MensagemPadrao(QStringLiteral("Etiquetas e leituras chegaram juntas enquanto a tela estava ocupada: "
                                  "leia a etiqueta e meça o pH novamente."),
                   kFonteMensagem, true);
}

// ---------------------------------------------------------------- pH

void TF_DigitacaoPHDetalhe::DataPacketLeitorPHPacket(QObject* Sender, const QString& Str)
{
    if (Sender == DataPacketLeitorPH && outroDispositivoPendente(ComPortLeitorPH)) {
        RecusaEntradaSemOrdem();
        return;
    }
    const QString pacote = Str.trimmed();
    const std::optional<double> valor = LeMedicaoPH(parametroPeriferico, pacote);
    struct Reinicia {
        TF_DigitacaoPHDetalhe* tela;
        ~Reinicia()
        {
            if (tela->parametroPeriferico.TipoLeitorPH != kSerial) return;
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
    // While the meter is calibrated its readings are the buffers', never a half's; the
    // temperature it sends with them is the calibration's.
    if (m_ciclo.calibrando()) {
        if (!m_calibracao) return;
        if (MedidorEnviaTemperatura(parametroPeriferico))
            if (const std::optional<double> t = LeTemperaturaMedidor(parametroPeriferico, pacote))
                m_calibracao->TemperaturaMedidor(*t);
        m_calibracao->LeituraMedidor(*valor);
        return;
    }
    // A meter set to send the temperature sends it with every reading: a packet without a
    // readable one is misframed, whatever its pH says.
    std::optional<double> temperatura;
    if (MedidorEnviaTemperatura(parametroPeriferico)) {
        temperatura = LeTemperaturaMedidor(parametroPeriferico, pacote);
        if (!temperatura || !TemperaturaAceita(*temperatura)) {
            MensagemPadrao(siLang.text(IDS_TemperaturaInvalida).arg(pacote), kFonteMensagem, true);
            return;
        }
    }
    // A user who may not change this screen's rows records nothing, by hand or by meter.
    if (NO_Update) {
        MensagemPadrao(QStringLiteral("Usuário sem permissão para alterar a Digitação de PH."), kFonteMensagem, true);
        return;
    }
    const QVariant localizada = meiaLocalizada();
    if (localizada.isNull()) {
        GravaLeituraMedidor(*valor, temperatura);   // refused: no half to store it on
        return;
    }
    // Lost with the session, the reading may have landed or not: the database says which,
    // once the session is back (already, when the reset came within the failed call).
    gravaConferindo([&] { GravaLeituraMedidor(*valor, temperatura); },
                    {QStringLiteral("select count(*) from vorta_pec.historico_abertura_camara_item"
                                    " where id_hist_abertura_camara_item = :item and valor_ph = :valor"),
                     {{QStringLiteral("item"), localizada}, {QStringLiteral("valor"), *valor}},
                     QStringLiteral("A leitura foi gravada."),
                     QStringLiteral("A leitura não foi gravada: leia novamente.")});
}

void TF_DigitacaoPHDetalhe::gravaConferindo(const std::function<void()>& grava, const EscritaIncerta& escrita)
{
    const quint64 perdas = db::dataBase().losses();
    try {
        grava();
    } catch (const db::ConnectionLost&) {
        aguardaConferencia(escrita);
        throw;
    }
    if (db::dataBase().losses() != perdas) aguardaConferencia(escrita);
}

void TF_DigitacaoPHDetalhe::GravaLeituraMedidor(double valor, std::optional<double> temperatura)
{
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
    const QString foraDaFaixa = recusaFaixaPH(valor);
    if (!foraDaFaixa.isEmpty()) {
        MensagemPadrao(foraDaFaixa, kFonteMensagem, true);
        return;
    }
    // A reading is trusted only when it lands now: none is taken while the session is down,
    // and one whose save fails leaves no value on the row.
    db::dataBase().requireLink();
    try {
        InformaOrigemPH(QLatin1Char('M'));
        if (linhaAtualParaPH(item.recNo(), valor) < 0) return;
        if (!item.editing()) item.edit();
        item.fieldByName(QStringLiteral("VALOR_PH")).setValue(valor);
        // Without one from the meter, a temperature typed for the half goes with the reading.
        if (temperatura) item.fieldByName(QStringLiteral("TEMPERATURA_PH")).setValue(*temperatura);
        item.post();
    } catch (...) {
        if (item.active() && item.editing()) item.cancel();
        throw;
    }
    PlayerOK1->play();
}

void TF_DigitacaoPHDetalhe::aguardaConferencia(std::function<void()> conferencia)
{
    m_conferencia = std::move(conferencia);
    // Back already: the reset came within the failed call, after the re-read it triggers.
    if (db::dataBase().link() == db::Connection::Link::Up)
        QTimer::singleShot(0, this, [this] { ui::runGuarded([this] { confereEscritaIncerta(); }); });
}

void TF_DigitacaoPHDetalhe::aguardaConferencia(const EscritaIncerta& escrita)
{
    aguardaConferencia([this, escrita] {
        db::Query q(&db::dataBase());
        q.setSql(escrita.sql);
        for (auto v = escrita.valores.cbegin(); v != escrita.valores.cend(); ++v) q.setParam(v.key(), v.value());
        q.open();
        const bool gravada = !q.isEmpty() && q.field(0).asInteger() > 0;
        MensagemPadrao(gravada ? escrita.gravada : escrita.naoGravada, kFonteMensagem, !gravada);
    });
}

void TF_DigitacaoPHDetalhe::confereEscritaIncerta()
{
    const std::function<void()> conferencia = std::exchange(m_conferencia, nullptr);
    if (!conferencia) return;
    try {
        conferencia();
    } catch (const db::ConnectionLost&) {
        aguardaConferencia(conferencia);   // lost again before the look-up: it waits for the next return
        throw;
    }
}

QVariant TF_DigitacaoPHDetalhe::meiaLocalizada() const
{
    return m_ciclo.meiaLeitura().item;
}

bool TF_DigitacaoPHDetalhe::leituraPorEtiqueta() const
{
    return m_ciclo.porEtiqueta();
}

QString TF_DigitacaoPHDetalhe::recusaFaixaPH(double valor) const
{
    double minimo = 4.50, maximo = 8.00;
    if (Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()) {
        minimo = Q_ParametroGado->fieldByName(QStringLiteral("ph_minimo_leitura")).asFloat();
        maximo = Q_ParametroGado->fieldByName(QStringLiteral("ph_maximo_leitura")).asFloat();
    }
    return RecusaFaixaPH(valor, minimo, maximo);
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
