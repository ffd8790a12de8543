/*
 * Reverses one weighing of the open chamber session, chosen as the user's latest or by its label
 * code. Both choices lead to CarregaEtiqueta, which opens Q_Etiqueta, shows the row, keeps its key
 * in idRegistroAbate and banda and enables SpeedButton2. SpeedButton2Click then asks for
 * confirmation, lets etiquetaEstornavel judge the row still open in Q_Etiqueta, and writes the
 * reversal through the detail screen. The open query, the two key fields and the button's state
 * belong together: code that changes one has to keep the others in step.
 */
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "devices/Rotinas.h"
#include "labels/U_ImpressaoEtiquetasMensagem.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/io/ComPort.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>
#include <stdexcept>

namespace {

constexpr int kFonteMensagem = 27;

double numeroDoCodigo(const QString& texto)
{
    bool ok = false;
    const double n = texto.toDouble(&ok);
    bool digitos = !texto.isEmpty();
    for (QChar c : texto) digitos = digitos && c.isDigit();
    if (!ok || !digitos)
        throw std::runtime_error(QStringLiteral("'%1' não é um valor numérico válido").arg(texto).toStdString());
    return n;
}

// Formats through a 64-bit integer because QString::number on a double keeps six significant
// digits: 1234567.0 would come out as "1.23457e+06" instead of "1234567".
QString inteiro(const QVariant& v)
{
    return QString::number(v.toLongLong());
}

} // namespace

// Builds the widgets, the serial reader and the two queries, but opens neither port nor query;
// that waits for FormShow, when the detail screen's session and device parameters are read.
TF_DigitacaoPHDetalheEstorno::TF_DigitacaoPHDetalheEstorno(TF_DigitacaoPHDetalhe* detalhe)
    : TFilter5(detalhe), m_detalhe(detalhe)
{
    setObjectName(QStringLiteral("F_DigitacaoPHDetalheEstorno"));
    siLang.add({}, "windowTitle",
               {QStringLiteral("Estorno Pesagem"), QStringLiteral("Anulación de Pesaje"), QStringLiteral("Weighing Reversal")});
    // In place of the base's captions, with their keys.
    siLang.add(SpeedButton2->objectName(), "text",
               {QStringLiteral("<F5> &OK"), QStringLiteral("<F5> &OK"), QStringLiteral("<F5> &OK")});
    siLang.add(SpeedButton1->objectName(), "text",
               {QStringLiteral("<F4> &Cancel"), QStringLiteral("<F4> &Cancelar"), QStringLiteral("<F4> &Cancel")});

    auto* corpo = new QWidget(ClientArea);
    auto* g = new QGridLayout(corpo);
    // Takes the member pointer by reference, so the new button is stored in the member itself. The
    // object name is set first because it is the translation key.
    auto radio = [&](QRadioButton*& r, const char* nome, const ui::Texts& texto) {
        r = new QRadioButton(texto.portuguese, corpo);
        r->setObjectName(QString::fromLatin1(nome));
        siLang.add(r->objectName(), "text", texto);
    };
    lblFormaEntrada = new QLabel(corpo);
    lblFormaEntrada->setObjectName(QStringLiteral("lblFormaEntrada"));
    siLang.add(lblFormaEntrada->objectName(), "text",
               {QStringLiteral("Forma de Entrada"), QStringLiteral("Modo de Entrada"), QStringLiteral("Input Mode")});
    radio(rdbEntradaLeitor, "rdbEntradaLeitor", {QStringLiteral("Leitor"), QStringLiteral("Lector"), QStringLiteral("Reader")});
    radio(rdbEntradaManual, "rdbEntradaManual", {QStringLiteral("Manual"), QStringLiteral("Manual"), QStringLiteral("Manual")});
    radio(rdbUltimaPesagem, "rdbUltimaPesagem",
          {QStringLiteral("<F2> Última Pesagem"), QStringLiteral("<F2> Último Pesaje"), QStringLiteral("<F2> Last Weighing")});
    radio(rdbEtiqueta, "rdbEtiqueta",
          {QStringLiteral("<F3> Etiqueta"), QStringLiteral("<F3> Etiqueta"), QStringLiteral("<F3> Label")});
    // All four radio buttons share one parent, and Qt would make them a single exclusive set. The
    // two groups keep the entry mode and the choice of weighing independent, so one of each can be
    // checked.
    auto* formas = new QButtonGroup(this);
    formas->addButton(rdbEntradaLeitor);
    formas->addButton(rdbEntradaManual);
    auto* escolhas = new QButtonGroup(this);
    escolhas->addButton(rdbUltimaPesagem);
    escolhas->addButton(rdbEtiqueta);
    // The focused choice is drawn in red.
    for (QRadioButton* r : {rdbEntradaLeitor, rdbEntradaManual})
        r->setStyleSheet(QStringLiteral("QRadioButton:focus { color: red; } QRadioButton { color: black; }"));
    g->addWidget(lblFormaEntrada, 0, 0);
    g->addWidget(rdbEntradaLeitor, 0, 1);
    g->addWidget(rdbEntradaManual, 0, 2);
    g->addWidget(rdbUltimaPesagem, 1, 1);
    g->addWidget(rdbEtiqueta, 1, 2);
    edtEtiqueta = new QLineEdit(corpo);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    btnPesquisar = new QToolButton(corpo);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    btnPesquisar->setText(QStringLiteral("..."));
    g->addWidget(edtEtiqueta, 2, 0, 1, 3);
    g->addWidget(btnPesquisar, 2, 3);

    grbDetalhes = new QGroupBox(corpo);
    grbDetalhes->setObjectName(QStringLiteral("grbDetalhes"));
    siLang.add(grbDetalhes->objectName(), "title",
               {QStringLiteral("Detalhes da Etiqueta"), QStringLiteral("Detalles de la Etiqueta"),
                QStringLiteral("Label Details")});
    auto* gd = new QGridLayout(grbDetalhes);
    // Each value beside its caption; the caption is named after the value ("lblProdutoTitulo").
    const struct { QLabel** valor; const char* nome; ui::Texts rotulo; } detalhes[] = {
        {&lblProduto, "lblProduto", {QStringLiteral("Produto"), QStringLiteral("Producto"), QStringLiteral("Product")}},
        {&lblDataProducao, "lblDataProducao",
         {QStringLiteral("Data de Produção"), QStringLiteral("Fecha de Producción"), QStringLiteral("Production Date")}},
        {&lblQuantidade, "lblQuantidade", {QStringLiteral("Quantidade"), QStringLiteral("Cantidad"), QStringLiteral("Quantity")}},
        {&lblSerie, "lblSerie",
         {QStringLiteral("Número de Série"), QStringLiteral("Número de Serie"), QStringLiteral("Serial Number")}},
        {&lblPesoBruto, "lblPesoBruto",
         {QStringLiteral("Peso Bruto"), QStringLiteral("Peso Bruto"), QStringLiteral("Gross Weight")}},
        {&lblTara, "lblTara", {QStringLiteral("Tara"), QStringLiteral("Tara"), QStringLiteral("Tare")}},
        {&lblPesoLiquido, "lblPesoLiquido",
         {QStringLiteral("Peso Líquido"), QStringLiteral("Peso Neto"), QStringLiteral("Net Weight")}},
        {&lblLote, "lblLote", {QStringLiteral("Lote"), QStringLiteral("Lote"), QStringLiteral("Lot")}},
        {&lblUsuario, "lblUsuario", {QStringLiteral("Usuário"), QStringLiteral("Usuario"), QStringLiteral("User")}}};
    int linha = 0;
    // Each table entry holds the address of a label member. The loop creates the label, stores it
    // through that address and gives caption and value the same grid row, so a new detail needs
    // only its member and one entry.
    for (const auto& d : detalhes) {
        auto* rotulo = new QLabel(d.rotulo.portuguese, grbDetalhes);
        rotulo->setObjectName(QLatin1String(d.nome) + QStringLiteral("Titulo"));
        siLang.add(rotulo->objectName(), "text", d.rotulo);
        gd->addWidget(rotulo, linha, 0);
        *d.valor = new QLabel(grbDetalhes);
        (*d.valor)->setObjectName(QString::fromLatin1(d.nome));
        gd->addWidget(*d.valor, linha++, 1);
    }
    g->addWidget(grbDetalhes, 3, 0, 1, 4);
    ClientLayout->addWidget(corpo);

    connect(rdbEntradaLeitor, &QRadioButton::clicked, this, [this] { ui::runGuarded([this] { rdbEntradaLeitorClick(); }); });
    connect(rdbEntradaManual, &QRadioButton::clicked, this, [this] { ui::runGuarded([this] { rdbEntradaManualClick(); }); });
    connect(rdbUltimaPesagem, &QRadioButton::clicked, this, [this] { ui::runGuarded([this] { rdbUltimaPesagemClick(); }); });
    connect(rdbEtiqueta, &QRadioButton::clicked, this, [this] { ui::runGuarded([this] { rdbEtiquetaClick(); }); });
    connect(edtEtiqueta, &QLineEdit::editingFinished, this, [this] { ui::runGuarded([this] { edtEtiquetaExit(); }); });
    // Runs the same lookup as leaving the field, reading the text directly, so a search can be
    // repeated without pressing Enter or moving the focus.
    connect(btnPesquisar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { edtEtiquetaExit(); }); });

    ComPortLeitor = new io::ComPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    ComPortLeitor->setSettings({QStringLiteral("COM2"), 9600});
    ComDataPacketLeitor = new io::ComDataPacket(this);
    ComDataPacketLeitor->setObjectName(QStringLiteral("ComDataPacketLeitor"));
    ComDataPacketLeitor->setComPort(ComPortLeitor);
    // Bytes that piled up before the port was opened are dropped, so they are not taken for a
    // label.
    connect(ComPortLeitor, &io::ComPort::afterOpen, this, [this] { ComPortLeitor->clearBuffers(); });
    // The text is captured by reference, which is enough because the guarded call finishes before
    // the slot returns.
    connect(ComDataPacketLeitor, &io::ComDataPacket::packet, this,
            [this](const QString& s) { ui::runGuarded([&] { ComDataPacketLeitorPacket(s); }); });

    Q_UltimaPesagem = new db::Query(db::findAlias(QStringLiteral("Data_Base")), this);
    Q_UltimaPesagem->setObjectName(QStringLiteral("Q_UltimaPesagem"));
    // The inner MAX looks for the user's newest unreversed record of origin H without regard to
    // the session, and the EXISTS then demands that this record belong to the session on screen.
    // If the newest one lies in another session the result is empty; it does not fall back to an
    // older record of this session.
    Q_UltimaPesagem->setSql({
        QStringLiteral("SELECT /*PRG# 8011*/ Q.ID_REGISTRO_ABATE, Q.BANDA"),
        QStringLiteral("  FROM vorta_pcp.quarteio Q"),
        QStringLiteral("  LEFT JOIN vorta_pcp.lote_entrada LE ON LE.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA"),
        QStringLiteral(" WHERE Q.ID_QUARTEIO = (SELECT MAX(Q2.ID_QUARTEIO)"),
        QStringLiteral("                          FROM vorta_pcp.quarteio Q2"),
        QStringLiteral("                         WHERE Q2.USUARIO_CRIACAO = :USUARIO"),
        QStringLiteral("                           AND Q2.DATA_ESTORNO IS NULL"),
        QStringLiteral("                           AND Q2.ORIGEM = 'H')"),
        QStringLiteral("   AND EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara_item H"),
        QStringLiteral("                WHERE H.ID_HIST_ABERTURA_CAMARA_ITEM = Q.ID_HIST_ABERTURA_CAMARA_ITEM"),
        QStringLiteral("                  AND H.ID_HISTORICO_ABERTURA_CAMARA = :ID_HISTORICO_ABERTURA_CAMARA)")});
    Q_Etiqueta = new db::Query(db::findAlias(QStringLiteral("Data_Base")), this);
    Q_Etiqueta->setObjectName(QStringLiteral("Q_Etiqueta"));
    // The lot is outer joined, and its conditions also hold for nulls, so a weighing without a lot
    // is still found. A lot that was dispatched, hangs on a gancheira or is tied to an order item
    // is filtered out here, and the operator sees it as a label that does not exist. A missing
    // deboning record becomes 0, which etiquetaEstornavel reads as not yet scanned there.
    Q_Etiqueta->setSql({
        QStringLiteral("SELECT /*PRG# 8011*/ DISTINCT r.id_registro_abate numero_caixa,"),
        QStringLiteral("       to_char(p.codigo_produto, '00000') codigo_produto, p.descricao, pl.numero_lote,"),
        QStringLiteral("       l.data_producao, 1 quantidade, hi.peso_bruto, hi.peso_liquido, hi.tara tara_total,"),
        QStringLiteral("       l.usuario_criacao, q.banda, q.origem, l.cancelado, l.id_tabela_pcp, r.id_registro_abate,"),
        QStringLiteral("       nvl(pd.id_pesagem_desossa,0) etq_lida_desossa"),
        QStringLiteral("  FROM vorta_pcp.quarteio q"),
        QStringLiteral("  JOIN vorta_pec.registro_abate r ON q.id_registro_abate = r.id_registro_abate"),
        QStringLiteral("  JOIN vorta_pec.especie_gado e ON e.id_especie_gado = r.id_especie"),
        QStringLiteral("  JOIN vorta_ven.produto p ON e.sequencial_produto = p.sequencial_produto"),
        QStringLiteral("  JOIN vorta_pec.historico_abertura_camara_item hi ON q.id_hist_abertura_camara_item = hi.id_hist_abertura_camara_item"),
        QStringLiteral("  LEFT JOIN vorta_pcp.lote_entrada l ON q.id_lote_entrada = l.id_lote_entrada"),
        QStringLiteral("  LEFT JOIN vorta_pcp.parametro_lote pl ON l.id_parametro_lote = pl.id_parametro_lote"),
        QStringLiteral("  LEFT JOIN vorta_pec.pesagem_desossa pd ON pd.id_lote_entrada = l.id_lote_entrada"),
        QStringLiteral(" WHERE q.data_estorno is null"),
        QStringLiteral("   AND q.id_registro_abate = :id_registro_abate"),
        QStringLiteral("   AND q.banda = :banda"),
        QStringLiteral("   AND hi.id_historico_abertura_camara = :id_historico_abertura_camara"),
        QStringLiteral("   AND NVL(l.expedido,0) = 0"),
        QStringLiteral("   AND l.id_gancheira is null"),
        QStringLiteral("   AND l.id_item_pedido_lote is null")});

    // Created once and owned by this dialog; CarregaEtiqueta sets its text and buttons before each
    // use.
    F_ImpressaoEtiquetasMensagem = new TF_ImpressaoEtiquetasMensagem(this);
    // Has to follow the creation of the detail labels, whose pointers it uses.
    LimpaDetalhes();
}

TF_DigitacaoPHDetalheEstorno::~TF_DigitacaoPHDetalheEstorno() = default;

// Gives the key of the session open on the detail screen, or an invalid QVariant when its header
// query is missing or closed. It is read afresh on each call, so the queries follow the detail
// screen's current row.
QVariant TF_DigitacaoPHDetalheEstorno::sessao() const
{
    db::Query* cabecalho = m_detalhe->MainTable;
    return cabecalho && cabecalho->active() ? cabecalho->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value()
                                            : QVariant();
}

bool TF_DigitacaoPHDetalheEstorno::entradaManual() const
{
    return rdbEntradaManual->isChecked();
}

void TF_DigitacaoPHDetalheEstorno::showEvent(QShowEvent* event)
{
    TFilter5::showEvent(event);
    ui::runGuarded([this] { FormShow(); });
}

// Runs at each show event and resets the entry mode. Reader type L disables the reader choice and
// starts in manual entry; other types start in reader mode. Only type S opens the serial port, and
// FormClose tests the same letter to close it.
void TF_DigitacaoPHDetalheEstorno::FormShow()
{
    const QString tipo = m_detalhe->parametroPeriferico.TipoLeitor;
    if (tipo != QLatin1String("L")) {
        rdbEntradaLeitor->setEnabled(true);
        rdbEntradaLeitor->setFocus();
        rdbEntradaLeitor->setChecked(true);
        // setChecked does not emit clicked, so the handler is called by hand here and wherever the
        // code checks a radio button itself.
        rdbEntradaLeitorClick();
    } else {
        rdbEntradaLeitor->setEnabled(false);
        rdbEntradaManual->setFocus();
        rdbEntradaManual->setChecked(true);
        rdbEntradaManualClick();
    }
    if (tipo == QLatin1String("S")) AbrePortaLeitor(ComPortLeitor, ComDataPacketLeitor, m_detalhe->parametroPeriferico);
    CodBarra.clear();
}

void TF_DigitacaoPHDetalheEstorno::LimpaDetalhes()
{
    for (QLabel* l : {lblProduto, lblLote, lblDataProducao, lblQuantidade, lblSerie, lblUsuario}) l->clear();
    for (QLabel* l : {lblPesoBruto, lblTara, lblPesoLiquido}) l->setText(QStringLiteral("0.0"));
}

void TF_DigitacaoPHDetalheEstorno::rdbEntradaLeitorClick()
{
    edtEtiqueta->clear();
    edtEtiqueta->setReadOnly(true);
    edtEtiqueta->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    LimpaDetalhes();
    SpeedButton2->setEnabled(false);
    // With both choices disabled, F2 and F3 have no effect in this mode, since FormKeyPress tests
    // isEnabled. Code can still check a disabled button, so the last weighing is selected below.
    rdbUltimaPesagem->setEnabled(false);
    rdbEtiqueta->setEnabled(false);
    rdbUltimaPesagem->setChecked(true);
    rdbUltimaPesagemClick();
}

void TF_DigitacaoPHDetalheEstorno::rdbEntradaManualClick()
{
    edtEtiqueta->setReadOnly(false);
    LimpaDetalhes();
    // Disabled until a lookup succeeds; the last-weighing lookup at the end of this method may
    // enable it again at once.
    SpeedButton2->setEnabled(false);
    rdbUltimaPesagem->setEnabled(true);
    rdbEtiqueta->setEnabled(true);
    rdbUltimaPesagem->setChecked(true);
    rdbUltimaPesagemClick();
}

// Looks up the user's last weighing in this session and shows it through CarregaEtiqueta. Finding
// none is normal and gives no message: the details are blanked and the button disabled.
void TF_DigitacaoPHDetalheEstorno::rdbUltimaPesagemClick()
{
    edtEtiqueta->setReadOnly(true);
    edtEtiqueta->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    btnPesquisar->setEnabled(false);
    // Zeroed first, so the key of a label shown earlier does not survive when no weighing is
    // found.
    idRegistroAbate = 0;
    banda = 0;
    // Closed before the parameters change, so that open runs the query again for the current user
    // and session.
    Q_UltimaPesagem->close();
    Q_UltimaPesagem->setParam(QStringLiteral("USUARIO"), UsuarioBanco());
    Q_UltimaPesagem->setParam(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"), sessao());
    Q_UltimaPesagem->open();
    if (!Q_UltimaPesagem->isEmpty()) {
        CarregaEtiqueta(Q_UltimaPesagem->fieldByName(QStringLiteral("BANDA")).asFloat(),
                        Q_UltimaPesagem->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat());
    } else {
        LimpaDetalhes();
        SpeedButton2->setEnabled(false);
    }
}

void TF_DigitacaoPHDetalheEstorno::rdbEtiquetaClick()
{
    edtEtiqueta->clear();
    // The field has just been emptied, so in manual entry this call only blanks the details and
    // disables the button, dropping the last weighing shown before.
    edtEtiquetaExit();
    const bool manual = entradaManual();
    edtEtiqueta->setReadOnly(!manual);
    edtEtiqueta->setStyleSheet(manual ? QStringLiteral("QLineEdit { background: palette(base); }")
                                      : QStringLiteral("QLineEdit { background: palette(button); }"));
    btnPesquisar->setEnabled(manual);
    edtEtiqueta->setFocus();
}

void TF_DigitacaoPHDetalheEstorno::edtEtiquetaExit()
{
    if (!entradaManual()) return;
    // Blanked and disabled before the code is parsed: if numeroDoCodigo throws, no earlier label
    // stays on screen ready to be reversed.
    LimpaDetalhes();
    SpeedButton2->setEnabled(false);
    const QString codigo = edtEtiqueta->text().trimmed();
    if (codigo.isEmpty()) return;
    // Positions count from 0: the first character is skipped, the next 13 are the slaughter record
    // and the one after them is the banda. For "100000001234562" that gives record 123456 and
    // banda 2. A code shorter than 15 characters yields an empty banda and raises the error;
    // characters beyond the fifteenth are ignored.
    const double registro = numeroDoCodigo(codigo.mid(1, 13));
    const double bandaCodigo = numeroDoCodigo(codigo.mid(14, 1));
    CarregaEtiqueta(bandaCodigo, registro);
}

void TF_DigitacaoPHDetalheEstorno::ComDataPacketLeitorPacket(const QString& Str)
{
    CodBarra = Str.trimmed();
    if (CodBarra.isEmpty()) return;
    // Clears the port's buffers when the method ends, even by an exception from a malformed code,
    // so leftovers of this reading do not join the next one. A packet of blanks returns before
    // this and clears nothing.
    struct Limpa {
        io::ComPort* porta;
        ~Limpa()
        {
            if (porta->connected()) porta->clearBuffers();
        }
    } limpa{ComPortLeitor};
    edtEtiqueta->setText(CodBarra);
    edtEtiquetaExit();
    focusNextControl(this);
}

// Both ways of choosing a weighing meet here. The label must be unreversed and belong to the
// current session; otherwise the message dialog appears and the button is disabled. The query is
// left open on success because etiquetaEstornavel reads its row later.
void TF_DigitacaoPHDetalheEstorno::CarregaEtiqueta(double bandaEtiqueta, double registro)
{
    Q_Etiqueta->close();
    Q_Etiqueta->setParam(QStringLiteral("id_registro_abate"), registro);
    Q_Etiqueta->setParam(QStringLiteral("banda"), bandaEtiqueta);
    Q_Etiqueta->setParam(QStringLiteral("id_historico_abertura_camara"), sessao());
    Q_Etiqueta->open();
    if (Q_Etiqueta->isEmpty()) {
        F_ImpressaoEtiquetasMensagem->Panel1->setText(QStringLiteral("Número de Etiqueta inexistente!"));
        // The message dialog keeps its state between uses, so the buttons are set each time; only
        // SpeedButton1 stays visible.
        F_ImpressaoEtiquetasMensagem->SpeedButton1->show();
        F_ImpressaoEtiquetasMensagem->SpeedButton2->hide();
        F_ImpressaoEtiquetasMensagem->SpeedButton3->hide();
        ui::interaction().runModal(F_ImpressaoEtiquetasMensagem);
        SpeedButton2->setEnabled(false);
        return;
    }
    auto campo = [this](const char* nome) -> db::Field& { return Q_Etiqueta->fieldByName(QLatin1String(nome)); };
    lblProduto->setText(campo("codigo_produto").asString().trimmed() + QStringLiteral(" - ") + campo("descricao").asString());
    lblLote->setText(campo("numero_lote").asString());
    lblDataProducao->setText(campo("data_producao").asDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    lblQuantidade->setText(campo("quantidade").asString());
    lblSerie->setText(inteiro(campo("numero_caixa").value()));
    // The Brazilian locale is fixed whatever the station's settings: 1234.56 is shown as
    // "1.234,6".
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    lblPesoBruto->setText(br.toString(campo("peso_bruto").asFloat(), 'f', 1));
    lblTara->setText(br.toString(campo("tara_total").asFloat(), 'f', 1));
    lblPesoLiquido->setText(br.toString(campo("peso_liquido").asFloat(), 'f', 1));
    lblUsuario->setText(campo("usuario_criacao").asString());
    SpeedButton2->setEnabled(true);
    // The key is kept as double. A 13-digit number is far below 2^53, so it is held exactly and
    // the cast to qlonglong before the reversal loses nothing.
    idRegistroAbate = campo("id_registro_abate").asFloat();
    banda = campo("banda").asFloat();
}

// Judges the row open in Q_Etiqueta and stops at the first reason to refuse, so the operator gets
// one message. Origins E, R and G come first because their reversal belongs to another screen. It
// must run after a successful CarregaEtiqueta, since it does not check for an empty query.
bool TF_DigitacaoPHDetalheEstorno::etiquetaEstornavel()
{
    auto recusa = [](const QString& mensagem) {
        MensagemPadrao(mensagem, kFonteMensagem, true);
        return false;
    };
    db::Query& e = *Q_Etiqueta;
    const QString origem = e.fieldByName(QStringLiteral("origem")).asString();
    if (origem == QLatin1String("E"))
        return recusa(QStringLiteral("Etiqueta gerada pela Expedição. Efetue o estorno pela Expedição!!"));
    if (origem == QLatin1String("R"))
        return recusa(QStringLiteral("Etiqueta gerada pela Recepção Produto. Efetue o estorno pela Recepção!!"));
    if (origem == QLatin1String("G"))
        return recusa(QStringLiteral("Etiqueta gerada na Gancheira. Efetue o estorno na Tela de Pesagem Gancheira!"));
    if (e.fieldByName(QStringLiteral("ETQ_LIDA_DESOSSA")).asFloat() > 0)
        return recusa(QStringLiteral("Não é possível fazer o estorno, pois a etiqueta já foi lida na Desossa!"));
    if (e.fieldByName(QStringLiteral("CANCELADO")).asInteger() == 1)
        return recusa(QStringLiteral("Esta etiqueta está cancelada no sistema!"));
    const double opEtiqueta = e.fieldByName(QStringLiteral("ID_TABELA_PCP")).asFloat();
    const double opTela = m_detalhe->id_tabela_pcp;
    // Production orders are compared only when both are known, zero meaning none. Label 510
    // against screen 512 is refused; label 0 against screen 512 passes, and so does label 510
    // against screen 0.
    if (opEtiqueta != opTela && opEtiqueta != 0 && opTela != 0)
        return recusa(QStringLiteral("Não é possível estornar! Etiqueta não foi produzida na OP ") + inteiro(opTela)
                      + QStringLiteral(", pertence a OP ") + inteiro(opEtiqueta) + QStringLiteral(" do dia ")
                      + e.fieldByName(QStringLiteral("DATA_PRODUCAO")).asDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    // The last word is the detail screen's: a label that passes every test above is still held
    // back when this returns false.
    return m_detalhe->buscarOPTendalAtiva();
}

void TF_DigitacaoPHDetalheEstorno::SpeedButton2Click()
{
    // Returns before fecha exists, so a call with the button disabled leaves the dialog open.
    if (!SpeedButton2->isEnabled()) return;
    // Whatever the answer and the outcome, the dialog then closes.
    struct Fecha {
        TF_DigitacaoPHDetalheEstorno* d;
        ~Fecha() { d->done(QDialog::Accepted); }
    } fecha{this};
    const QString qual = rdbUltimaPesagem->isChecked() ? QStringLiteral("Última Pesagem") : QStringLiteral("Etiqueta Informada");
    if (!ui::confirm(QStringLiteral("Confirma o estorno da ") + qual + QStringLiteral("?"))) return;
    // Checked after the confirmation, so a refusal appears only once the operator has agreed, and
    // nothing has been written by then.
    if (!etiquetaEstornavel()) return;
    // Done or not before its answer was lost (or the re-read after it): the database says which
    // once it is back.
    m_detalhe->gravaConferindo(
        [this] {
            // The reversal goes first and the items are read again afterwards, so the detail
            // screen shows the emptied weights. Edit mode is entered only when there is a row to
            // edit.
            m_detalhe->gravacao().estornaPesagem(qlonglong(idRegistroAbate), int(banda));
            db::Query& itens = *m_detalhe->Q_Historico_Abertura_Camara_Item;
            itens.close();
            itens.setParam(QStringLiteral("id_historico_abertura_camara"), sessao());
            itens.open();
            if (!itens.isEmpty()) itens.edit();
        },
        {QStringLiteral("select count(*) from vorta_pec.historico_abertura_camara_item"
                        " where id_historico_abertura_camara = :sessao and id_registro_abate = :registro"
                        " and banda = :banda and peso_liquido is null"),
         {{QStringLiteral("sessao"), sessao()}, {QStringLiteral("registro"), idRegistroAbate}, {QStringLiteral("banda"), banda}},
         QStringLiteral("O estorno foi gravado."),
         QStringLiteral("O estorno não foi gravado: estorne novamente.")});
    // Comes before fecha is destroyed, so the message is shown while the dialog is still open; an
    // exception from the write skips it.
    MensagemPadrao(QStringLiteral("Estorno de Etiqueta realizado com sucesso!"), kFonteMensagem, true);
}

// F2, F3, F4 and F5 are consumed even when their button is disabled, so they do not reach the base
// class; other keys do. F2 and F3 repeat what a mouse click does, checking the button and running
// its handler.
bool TF_DigitacaoPHDetalheEstorno::FormKeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        if (rdbUltimaPesagem->isEnabled()) {
            rdbUltimaPesagem->setChecked(true);
            rdbUltimaPesagemClick();
        }
        return true;
    case Qt::Key_F3:
        if (rdbEtiqueta->isEnabled()) {
            rdbEtiqueta->setChecked(true);
            rdbEtiquetaClick();
        }
        return true;
    case Qt::Key_F5:
        // Goes through click, so the key takes the same path as the mouse.
        if (SpeedButton2->isEnabled()) SpeedButton2->click();
        return true;
    case Qt::Key_F4:
        SpeedButton1->click();
        return true;
    default:
        return TFilter5::FormKeyPress(event);
    }
}

void TF_DigitacaoPHDetalheEstorno::FormClose()
{
    if (m_detalhe->parametroPeriferico.TipoLeitor == QLatin1String("S")) FechaPorta(ComPortLeitor);
}

void TF_DigitacaoPHDetalheEstorno::done(int resultado)
{
    // done can be entered more than once, for instance by fecha after the dialog was already
    // closed. The flag is set before the call, so FormClose runs for the first entry only, while
    // the base class receives each result.
    if (!m_fechando) {
        m_fechando = true;
        ui::runGuarded([this] { FormClose(); });
    }
    TFilter5::done(resultado);
}
