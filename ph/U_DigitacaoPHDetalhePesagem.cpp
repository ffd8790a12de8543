// Chilled weighing on the pH session detail: the tendal line and its order,
// the scale channels and the scale choice, the weight display with the 20 kg
// arming rule, the confirmation with its server call, and the commands that
// open the reversal and manual write-off dialogs.
#include "framework/C_Form5.h"
#include "framework/U_VerificaSenha.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "ph/U_DigitacaoPHDetalheBalanca.h"
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "platform/db/Connection.h"
#include "platform/io/ClientSocket.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/SoundPlayer.h"
#include "platform/ui/TypedQuantity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <QToolButton>

namespace {

constexpr int kFonteMensagem = 27;
constexpr int kCasasPeso = 3;
// Lives in the directory given by DiretorioTemporario and holds the keys ANTENARFID and BALANCA
// for each section.
const QString kArquivoEscolha = QStringLiteral("VORTA_BALANCA_ANTENA.INI");

// Brazilian number format without thousands separators, so 1234.5 kg is shown as 1234,500 and not
// as 1.234,500.
QLocale localeTela()
{
    QLocale l(QLocale::Portuguese, QLocale::Brazil);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Fixed three decimals with a decimal comma: 12.5 becomes 12,500. The text also goes into edtTara,
// whose content is what the cycle takes as the tare.
QString peso3(double valor)
{
    return localeTela().toString(valor, 'f', 3);
}

void corComando(QToolButton* b, const char* cor)
{
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(QLatin1String(cor)));
}

// Prepares a query without opening it; the parameters are set later, by HabilitaPesagem or
// ConfiguraBalanca. The object name equals the member's name.
db::Query* consulta(QObject* parent, const char* nome, const QStringList& sql)
{
    auto* q = new db::Query(db::findAlias(QStringLiteral("Data_Base")), parent);
    q->setObjectName(QString::fromLatin1(nome));
    q->setSql(sql);
    return q;
}

// The choice file of the station's scale and antenna, one section per screen.
class ArquivoEscolha {
public:
    // The section is the caller's object name, so renaming the screen object would make it lose
    // its remembered scale and antenna.
    explicit ArquivoEscolha(const QString& secao)
        : m_ini(QDir(DiretorioTemporario()).filePath(kArquivoEscolha), QSettings::IniFormat), m_secao(secao) {}
    // A missing key or file reads as an empty string, which escolheLinha takes as "nothing
    // remembered yet".
    QString le(const char* chave) const { return m_ini.value(m_secao + '/' + QLatin1String(chave)).toString(); }
    // The sync writes the value to disk at once, so the file exists before its name is passed to
    // compartilhaComOGrupo, and the next ArquivoEscolha reads the new value.
    void grava(const char* chave, const QString& valor)
    {
        m_ini.setValue(m_secao + '/' + QLatin1String(chave), valor);
        m_ini.sync();
        io::compartilhaComOGrupo(m_ini.fileName());
    }

private:
    QSettings m_ini;
    QString m_secao;
};

// Writes the key as plain decimal digits, the form escolheLinha converts back with toLongLong when
// it looks the row up.
QString chave(db::Query& q, const char* campo)
{
    return QString::number(q.fieldByName(QLatin1String(campo)).asInteger());
}

// Moves the query to the row whose key is the remembered one; an empty
// remembered key takes the first row's and writes it to the choice file.
void escolheLinha(db::Query& q, const char* campo, QString& lembrado, ArquivoEscolha& arquivo, const char* chaveIni)
{
    // Whatever branch is taken below, a query with rows ends up standing on a row, and
    // ConfiguraBalanca reads the scale's item from there.
    q.first();
    if (!lembrado.isEmpty()) {
        // A key that no longer exists leaves the first row, and the file as it is.
        if (!q.locate(QLatin1String(campo), QVariant(lembrado.toLongLong()))) q.first();
        return;
    }
    // With no rows there is nothing to remember: the key stays empty and the file is not touched,
    // so a row configured later can still become the choice.
    if (q.isEmpty()) return;
    // The first row is decided by the query's sort on PADRAO. Once written, it is kept on later
    // calls even if that sort would put another row first.
    lembrado = chave(q, campo);
    arquivo.grava(chaveIni, lembrado);
}

} // namespace

// ---------------------------------------------------------------- construction

void TF_DigitacaoPHDetalhe::CriaPesagem()
{
    // Lines the database user is linked to, active and of process type T. ORDEM is 1 for a line
    // that has an open tendal order (situation A, no end date) and 2 otherwise, so lines ready for
    // weighing come first, then by description.
    Q_Linha = consulta(this, "Q_Linha", {
        QStringLiteral("SELECT /*PRG# 8011*/ L.ID_LINHA_PRODUCAO, L.CODIGO_EMPRESA, L.DESCRICAO, L.CODIGO_FABRICA,"),
        QStringLiteral("       L.CODIGO_ALMOXARIFADO_PRODUCAO, L.ID_ENDERECO_ALMOXARIFADO,"),
        QStringLiteral("       CASE WHEN EXISTS (SELECT 1 FROM vorta_pcp.historico_horas_tabela_pcp H"),
        QStringLiteral("                           JOIN vorta_pcp.tabela_pcp T ON T.ID_TABELA_PCP = H.ID_TABELA_PCP"),
        QStringLiteral("                          WHERE T.ORIGEM = 'T' AND H.SITUACAO = 'A' AND H.DATA_FIM IS NULL"),
        QStringLiteral("                            AND T.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO) THEN 1 ELSE 2 END ORDEM"),
        QStringLiteral("  FROM vorta_pcp.linha_producao L, vorta_fis.empresa E, vorta_pcp.usuario_linha_producao U"),
        QStringLiteral(" WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA"),
        QStringLiteral("   AND L.ATIVA = 1"),
        QStringLiteral("   AND VORTA.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1"),
        QStringLiteral("   AND L.TIPO_PROCESSO = 'T'"),
        QStringLiteral("   AND L.ID_LINHA_PRODUCAO = U.ID_LINHA_PRODUCAO"),
        QStringLiteral("   AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral("   AND U.USUARIO = TRIM(USER)"),
        QStringLiteral(" ORDER BY ORDEM, DESCRICAO")});
    // Ranks lines as Q_Linha does but without the user link and the ATIVA test. Its first row may
    // therefore be a line that Q_Linha does not contain, a case HabilitaPesagem has to cover.
    Q_LinhaPadrao = consulta(this, "Q_LinhaPadrao", {
        QStringLiteral("SELECT /*PRG# 8011*/ L.ID_LINHA_PRODUCAO,"),
        QStringLiteral("       CASE WHEN EXISTS (SELECT 1 FROM vorta_pcp.historico_horas_tabela_pcp H"),
        QStringLiteral("                           JOIN vorta_pcp.tabela_pcp T ON T.ID_TABELA_PCP = H.ID_TABELA_PCP"),
        QStringLiteral("                          WHERE T.ORIGEM = 'T' AND H.SITUACAO = 'A' AND H.DATA_FIM IS NULL"),
        QStringLiteral("                            AND T.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO) THEN 1 ELSE 2 END ORDEM"),
        QStringLiteral("  FROM vorta_pcp.linha_producao L, vorta_fis.empresa E"),
        QStringLiteral(" WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA"),
        QStringLiteral("   AND VORTA.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1"),
        QStringLiteral("   AND L.TIPO_PROCESSO = 'T'"),
        QStringLiteral("   AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral(" ORDER BY ORDEM, L.DESCRICAO")});
    // The left joins keep the station's row even when no scale is attached to it; the item key is
    // then 0 and ROTINA is F. An empty result thus means that the station has no row at all for
    // this company.
    Q_Parametro_Balanca = consulta(this, "Q_Parametro_Balanca", {
        QStringLiteral("SELECT /*PRG# 8011*/ P.*, B.NOME_MODELO_BALANCA, NVL(B.ROTINA, 'F') ROTINA,"),
        QStringLiteral("       NVL(PBI.ID_PARAMETRO_BALANCA_ITEM ,0) ID_PARAMETRO_BALANCA_ITEM"),
        QStringLiteral("  FROM vorta_pcp.parametro_balanca P"),
        QStringLiteral("  LEFT JOIN vorta_pcp.parametro_balanca_item PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA"),
        QStringLiteral("  LEFT JOIN vorta_pcp.balanca B ON PBI.ID_BALANCA = B.ID_BALANCA"),
        QStringLiteral(" WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral("   AND P.ESTACAO = :ESTACAO"),
        QStringLiteral(" ORDER BY PBI.PADRAO DESC")});
    // Filtered by station name alone; unlike the scale query, it takes no company, so changing the
    // line does not change the antennas listed.
    Q_Antena = consulta(this, "Q_Antena", {
        QStringLiteral("SELECT /*PRG# 8011*/ A.DESCRICAO, PA.ID_ANTENA_RFID, PA.PADRAO"),
        QStringLiteral("  FROM vorta_pcp.parametro_balanca_rfid PA, vorta_pcp.antena_rfid A, vorta_pcp.parametro_balanca P"),
        QStringLiteral(" WHERE PA.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA"),
        QStringLiteral("   AND A.ID_ANTENA_RFID = PA.ID_ANTENA_RFID"),
        QStringLiteral("   AND P.ESTACAO = :NOME_ESTACAO"),
        QStringLiteral(" ORDER BY PA.PADRAO DESC")});

    // Captions the weighing changes with its state (MostraTextosPesagem).
    siLang.addText(IDS_AbrirPesagem, {QStringLiteral("F1-&Abrir Pesagem"), QStringLiteral("F1-&Abrir Pesaje"),
                                      QStringLiteral("F1-&Open Weighing")});
    siLang.addText(IDS_EncerrarPesagem, {QStringLiteral("F1-E&ncerrar Pesagem"), QStringLiteral("F1-C&errar Pesaje"),
                                         QStringLiteral("F1-&Close Weighing")});
    siLang.addText(IDS_PesoBruto, {QStringLiteral("Peso Bruto"), QStringLiteral("Peso Bruto"), QStringLiteral("Gross")});
    siLang.addText(IDS_Tara, {QStringLiteral("Tara"), QStringLiteral("Tara"), QStringLiteral("Tare")});
    siLang.addText(IDS_Liquido, {QStringLiteral("Líquido"), QStringLiteral("Neto"), QStringLiteral("Net")});
    siLang.addText(IDS_PesagemDesativada, {QStringLiteral("Pesagem Desativada"), QStringLiteral("Pesaje Desactivado"),
                                           QStringLiteral("Weighing Off")});

    // Needs grbPesagem to exist already with a grid layout. The controls created here take rows 2
    // to 5 of it, so anything else added to the group must stay clear of those rows.
    auto* gp = qobject_cast<QGridLayout*>(grbPesagem->layout());
    Label10 = new QLabel(grbPesagem);
    Label10->setObjectName(QStringLiteral("Label10"));
    siLang.add(Label10->objectName(), "text",
               {QStringLiteral("Linha Produção Tendal:"), QStringLiteral("Línea de Producción Tendal:"),
                QStringLiteral("Hanging Rail Line:")});
    cmbLinha = new QComboBox(grbPesagem);
    cmbLinha->setObjectName(QStringLiteral("cmbLinha"));
    lblOrdemProducao = new QLabel(grbPesagem);
    lblOrdemProducao->setObjectName(QStringLiteral("lblOrdemProducao"));
    siLang.add(lblOrdemProducao->objectName(), "text",
               {QStringLiteral("O.P."), QStringLiteral("O.P."), QStringLiteral("P.O.")});
    txtOrdemProducao = new QLabel(grbPesagem);
    txtOrdemProducao->setObjectName(QStringLiteral("txtOrdemProducao"));
    gp->addWidget(Label10, 2, 0);
    gp->addWidget(cmbLinha, 2, 1);
    gp->addWidget(lblOrdemProducao, 3, 0);
    gp->addWidget(txtOrdemProducao, 3, 1);
    // The activated signal comes from the operator's choice and not from setCurrentIndex, so
    // HabilitaPesagem can preselect a line without running this handler.
    connect(cmbLinha, &QComboBox::activated, this, [this](int indice) {
        ui::runGuarded([&] {
            // The query must stand on the chosen line before cmbLinhaClick runs, since the order
            // search and the scale set-up both read the line from Q_Linha's current row.
            if (Q_Linha->active()) Q_Linha->locate(QStringLiteral("ID_LINHA_PRODUCAO"), cmbLinha->itemData(indice));
            cmbLinhaClick();
        });
    });

    pnlPesagem = new QWidget(grbPesagem);
    pnlPesagem->setObjectName(QStringLiteral("pnlPesagem"));
    pnlPesagem->setAutoFillBackground(true);
    pnlPesagem->setStyleSheet(QStringLiteral("#pnlPesagem { background: black; } QLabel { color: lime; font-weight: bold; }"));
    auto* painel = new QGridLayout(pnlPesagem);
    // Takes the member pointer by reference, so one call both creates the label and assigns it to
    // the field that MostraPesagem uses later.
    auto rotulo = [&](QLabel*& l, const char* nome, const QString& texto, int linha, int coluna) {
        l = new QLabel(texto, pnlPesagem);
        l->setObjectName(QString::fromLatin1(nome));
        painel->addWidget(l, linha, coluna);
    };
    rotulo(lblPesoBruto, "lblPesoBruto", siLang.text(IDS_PesoBruto), 0, 0);
    rotulo(lblTara, "lblTara", siLang.text(IDS_Tara), 0, 1);
    rotulo(lblPesoLiquido, "lblPesoLiquido", siLang.text(IDS_Liquido), 0, 2);
    rotulo(txtPesoBruto, "txtPesoBruto", QStringLiteral("0.000"), 1, 0);
    rotulo(txtTara, "txtTara", QStringLiteral("0.000"), 1, 1);
    rotulo(txtPesoLiquido, "txtPesoLiquido", QStringLiteral("0.000"), 1, 2);
    for (QLabel* valor : {txtPesoBruto, txtTara, txtPesoLiquido}) {
        QFont f = valor->font();
        f.setPointSize(22);
        valor->setFont(f);
    }
    lblPesagemDesativada = new QLabel(pnlPesagem);
    lblPesagemDesativada->setObjectName(QStringLiteral("lblPesagemDesativada"));
    lblPesagemDesativada->setAlignment(Qt::AlignCenter);
    // Lies across the cells of both rows of captions and figures. MostraPesagem empties those
    // texts while this label is visible, otherwise they would show through each other.
    painel->addWidget(lblPesagemDesativada, 0, 0, 2, 3);
    lblPesagemDesativada->hide();
    gp->addWidget(pnlPesagem, 4, 0, 1, 2);

    chkPesagemAuto = new QCheckBox(grbPesagem);
    chkPesagemAuto->setObjectName(QStringLiteral("chkPesagemAuto"));
    siLang.add(chkPesagemAuto->objectName(), "text",
               {QStringLiteral("Pesagem Automática"), QStringLiteral("Pesaje Automático"),
                QStringLiteral("Automatic Weighing")});
    LedConfirma = new io::ComLed(grbPesagem);
    LedConfirma->setObjectName(QStringLiteral("LedConfirma"));
    gp->addWidget(chkPesagemAuto, 5, 0);
    gp->addWidget(LedConfirma, 5, 1, Qt::AlignRight);

    ComPortBalanca = new io::ComPort(this);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    // Starting values for the port object; the station's own settings are handed to
    // AbrePortaBalanca when ConfiguraBalanca opens the port.
    ComPortBalanca->setSettings({QStringLiteral("COM1"), 2400});
    ComDataPacketBalanca = new io::ComDataPacket(this);
    ComDataPacketBalanca->setObjectName(QStringLiteral("ComDataPacketBalanca"));
    // Packets keep their start and stop strings, so the stability and weight positions given to
    // objBalanca have to count those characters too.
    ComDataPacketBalanca->setIncludeDelimiters(true);
    ComDataPacketBalanca->setComPort(ComPortBalanca);
    ssClientBalanca = new io::ClientSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    connect(ComDataPacketBalanca, &io::ComDataPacket::packet, this, [this](const QString& s) {
        ComDataPacketBalancaPacket(ComDataPacketBalanca, s);
    });
    connect(ssClientBalanca, &io::ClientSocket::read, this, [this](const QString& s) {
        ssClientBalancaRead(ssClientBalanca, s);
    });
    // A scale that is gone takes the weight it armed with it; F5 waits for a frame of one that is back.
    using Dispositivo = TCicloEstacao::Dispositivo;
    connect(ComPortBalanca, &io::ComPort::deviceLost, this,
            [this] { ui::runGuarded([&] { DispositivoPerdido(Dispositivo::Balanca); }); });
    connect(ssClientBalanca, &io::ClientSocket::disconnected, this,
            [this] { ui::runGuarded([&] { DispositivoPerdido(Dispositivo::Balanca); }); });
    // A returning scale changes the cycle's knowledge of the device and nothing on the panel; the
    // figures follow when the next frame is processed.
    connect(ComPortBalanca, &io::ComPort::afterOpen, this, [this] { DispositivoVoltou(Dispositivo::Balanca); });
    connect(ssClientBalanca, &io::ClientSocket::connected, this, [this] { DispositivoVoltou(Dispositivo::Balanca); });

    // One table ties the buttons to their handlers, so each command gets the same error guard and
    // a new one needs just another row.
    const struct { QToolButton* botao; void (TF_DigitacaoPHDetalhe::*acao)(); } comandos[] = {
        {btnAbrirPesagem, &TF_DigitacaoPHDetalhe::btnAbrirPesagemClick},
        {btnEstorno, &TF_DigitacaoPHDetalhe::btnEstornoClick},
        {btnConfirma, &TF_DigitacaoPHDetalhe::btnConfirmaClick},
        {btnBalanca, &TF_DigitacaoPHDetalhe::btnBalancaClick},
        {btnBaixarCarcaca, &TF_DigitacaoPHDetalhe::btnBaixarCarcacaClick}};
    for (const auto& c : comandos) {
        // The member pointer is copied because the lambda outlives this loop and the local table;
        // a captured reference to the entry would dangle once CriaPesagem returns.
        const auto acao = c.acao;
        connect(c.botao, &QToolButton::clicked, this, [this, acao] { ui::runGuarded([&] { (this->*acao)(); }); });
    }
    corComando(btnAbrirPesagem, "green");
    // The tare in force is the box's, however it changed (typed, a label, the scale's set-up).
    connect(edtTara, &QLineEdit::textChanged, this, [this](const QString& texto) {
        // The cycle has to receive the new text before the redraw, because MostraPesagem takes
        // tare and net from the cycle and not from the box.
        m_ciclo.taraAlterada(texto);
        MostraPesagem();
    });
    // Text already in the box produced no change signal for this connection, so the cycle is given
    // its first tare here.
    m_ciclo.taraAlterada(edtTara->text());
    MostraTextosPesagem();
    aoTrocarIdioma(siLang, [this](int) { MostraTextosPesagem(); });
}

// ---------------------------------------------------------------- set-up

void TF_DigitacaoPHDetalhe::HabilitaPesagem(bool habilita)
{
    // With the weighing off, the commands, the group, the message line and the weight column
    // disappear, and the early return leaves the line and scale queries unopened. Turning it on
    // fills the line list, preselects a line and continues through cmbLinhaClick to the scale's
    // set-up.
    for (QToolButton* b : {btnAbrirPesagem, btnEstorno, btnSegundaVia, btnBaixarCarcaca, btnBalanca})
        setCommandVisible(b, habilita);
    grbPesagem->setVisible(habilita);
    lblMensagem->setVisible(habilita);
    setColumnVisible(QStringLiteral("PESO_LIQUIDO"), habilita);
    if (!habilita) return;

    LimpaPesagem();
    TF_DigitacaoPH* lista = listaSessoes();
    // Without the list screen the company is null. An SQL comparison with null matches no row, so
    // the line list then comes out empty instead of showing lines of another company.
    const QVariant empresa = lista ? lista->Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value()
                                   : QVariant();
    Q_Linha->close();
    Q_Linha->setParam(QStringLiteral("CODIGO_EMPRESA"), empresa);
    Q_Linha->open();
    // Items are added in the query's row order, which is what lets a row number serve as the
    // combo's index further down.
    cmbLinha->clear();
    for (Q_Linha->first(); !Q_Linha->eof(); Q_Linha->next())
        cmbLinha->addItem(Q_Linha->fieldByName(QStringLiteral("DESCRICAO")).asString(),
                          Q_Linha->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value());
    Q_LinhaPadrao->close();
    Q_LinhaPadrao->setParam(QStringLiteral("CODIGO_EMPRESA"), lista ? lista->empresaLinha : QVariant());
    Q_LinhaPadrao->open();
    // The fill loop left the cursor past the last row, so it is brought back before a default line
    // is looked for.
    Q_Linha->first();
    if (!Q_LinhaPadrao->isEmpty()) {
        const QVariant padrao = Q_LinhaPadrao->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value();
        // The default line may be inactive or not linked to this user and so be missing from the
        // list; the first listed line is taken instead.
        if (!Q_Linha->locate(QStringLiteral("ID_LINHA_PRODUCAO"), padrao)) Q_Linha->first();
    }
    // Row numbers start at 0 like combo indexes, so the third line is index 2 in both; -1 leaves
    // the combo without a selection when there are no lines.
    cmbLinha->setCurrentIndex(Q_Linha->isEmpty() ? -1 : Q_Linha->recNo());
    // Setting the index raises no activated signal, so the order search and scale set-up are
    // started explicitly for the preselected line.
    cmbLinhaClick();
}

void TF_DigitacaoPHDetalhe::cmbLinhaClick()
{
    // The result is kept because both commands depend on it: opening a weighing and reversing one
    // need an active tendal order on the line.
    const bool ativa = buscarOPTendalAtiva();
    btnAbrirPesagem->setEnabled(ativa);
    btnEstorno->setEnabled(ativa);
    // Runs after the buttons are enabled, since a station without a scale row must be able to
    // switch the opening command off again.
    ConfiguraBalanca();
}

bool TF_DigitacaoPHDetalhe::buscarOPTendalAtiva()
{
    // With the line query not opened there is no line to judge, so the answer is yes and the order
    // fields keep their values.
    if (!Q_Linha->active()) return true;
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("SELECT /*PRG# 8011*/ distinct h.id_tabela_pcp"),
              QStringLiteral("  FROM vorta_pcp.historico_horas_tabela_pcp h, vorta_pcp.tabela_pcp t"),
              QStringLiteral(" WHERE t.id_tabela_pcp = h.id_tabela_pcp"),
              QStringLiteral("   AND t.origem = 'T'"),
              QStringLiteral("   AND h.situacao = 'A'"),
              QStringLiteral("   AND t.id_linha_producao = :id_linha_producao"),
              QStringLiteral("   AND h.data_fim is null")});
    // An empty line list passes null, which finds no order and so ends in the message below, with
    // no company named in it.
    q.setParam(QStringLiteral("id_linha_producao"),
               Q_Linha->isEmpty() ? QVariant() : Q_Linha->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value());
    q.open();
    if (!q.isEmpty()) {
        // The order key stays in the member for gravaPesagem. As btnConfirmaClick runs this search
        // again, a weighing is booked on the order that is open at that moment, not on the one
        // found when the line was chosen.
        id_tabela_pcp = q.fieldByName(QStringLiteral("id_tabela_pcp")).asFloat();
        // The cast keeps long keys readable: as a double, 1234567 would be written as 1.23457e+06.
        txtOrdemProducao->setText(QString::number(qlonglong(id_tabela_pcp)));
        return true;
    }
    const QString empresa = Q_Linha->isEmpty() ? QString() : Q_Linha->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asString();
    MensagemPadrao(QStringLiteral("Não é possível iniciar/estornar a pesagem! \nNão existe Ordem de Produção Tendal ativa "
                                  " para a empresa ") + empresa + QStringLiteral(" !"),
                   kFonteMensagem, true);
    txtOrdemProducao->clear();
    // Clearing the key and its label keeps the previous line's order from lingering after a failed
    // search.
    id_tabela_pcp = 0;
    return false;
}

void TF_DigitacaoPHDetalhe::ConfiguraBalanca()
{
    // Reads the station's antennas and scales, settles which of each is in use, loads that scale's
    // parameters into the frame parser and both channels, resets the tare and opens the matching
    // channel. It runs again on a line change, on a new scale choice and to bring back a scale
    // that went away.
    Q_Antena->close();
    Q_Antena->setParam(QStringLiteral("NOME_ESTACAO"), nomeTerminal);
    Q_Antena->open();
    const QVariant empresa = Q_Linha->active() && !Q_Linha->isEmpty()
        ? Q_Linha->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value() : QVariant();
    Q_Parametro_Balanca->close();
    Q_Parametro_Balanca->setParam(QStringLiteral("CODIGO_EMPRESA"), empresa);
    Q_Parametro_Balanca->setParam(QStringLiteral("ESTACAO"), nomeTerminal);
    Q_Parametro_Balanca->open();

    // Both choices are taken from the file again on each run, overwriting the members. A choice
    // held just in the balanca member would be lost here, so it has to be saved through
    // GravaEscolhaBalanca first.
    ArquivoEscolha arquivo(objectName());
    antenaRFID = arquivo.le("ANTENARFID");
    balanca = arquivo.le("BALANCA");
    escolheLinha(*Q_Antena, "ID_ANTENA_RFID", antenaRFID, arquivo, "ANTENARFID");
    escolheLinha(*Q_Parametro_Balanca, "ID_PARAMETRO_BALANCA_ITEM", balanca, arquivo, "BALANCA");

    // The tests must follow escolheLinha but come before the parameters are loaded, because the
    // item key is read from the current row and an empty query has none.
    if (Q_Parametro_Balanca->isEmpty()) {
        MensagemPadrao(QStringLiteral("É Necessário configurar a balança nos parâmetros do Terminal!"), kFonteMensagem, true);
        btnAbrirPesagem->setEnabled(false);
        return;
    }
    QString estacao;
    ObtemNomeTerminal(estacao);
    // Loads the settings for the row escolheLinha stopped at. The whole structure is replaced,
    // including the reader settings it carries, so TipoLeitor as tested by the dialog commands
    // also comes from this load.
    parametroPeriferico = CarregaParametrizacaoPeriferico(
        int(empresa.toLongLong()), estacao,
        int(Q_Parametro_Balanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger()));
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    // Tells the parser where the stability mark and the weight digits sit in a frame. These must
    // be set before a channel is opened, or the first frames would be cut at the former scale's
    // positions.
    objBalanca.setPosicaoCaracterEstabilizacao(std::int16_t(p.PosicoesInicioEstab));
    objBalanca.setCaracterPesoEstavel(p.CaracterEstab);
    objBalanca.setPosicaoInicioPeso(std::int16_t(p.PosicoesInicioPeso));
    objBalanca.setTamanhoPeso(std::int16_t(p.TamanhoString));
    objBalanca.setCasasDecimaisPeso(std::int16_t(p.NumeroDecimais));
    objBalanca.setUtilizaEstabilizacaoBalanca(std::int16_t(p.UtilizaEstabilizacaoBalanca));
    objBalanca.setQuantidadeVerificacoesPeso(std::int16_t(p.QuantidadeVerificacaoPeso));
    // Code 0 means that no delimiter is configured and gives an empty string, not a string holding
    // a null character. Serial packets and socket frames get the same pair.
    const QString inicio = p.CaracterInicio ? QString(QChar(p.CaracterInicio)) : QString();
    const QString fim = p.CaracterFim ? QString(QChar(p.CaracterFim)) : QString();
    ComDataPacketBalanca->setStartString(inicio);
    ComDataPacketBalanca->setStopString(fim);
    ssClientBalanca->setFrame(inicio, fim);
    const double taraPadrao = Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
        ? Q_ParametroGado->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat() : 0.0;
    // The box's change signal carries the default tare on to the cycle. A tare typed before is
    // replaced, as this line runs on each complete set-up.
    edtTara->setText(peso3(taraPadrao));

    // A scale chosen in place of another never leaves the other one delivering.
    FechaPorta(ComPortBalanca);
    FechaPorta(ssClientBalanca);
    if (p.balancaComunicacao == QLatin1String("S")) {
        AbrePortaBalanca(ComPortBalanca, p);
        DetectaPortaBalanca(p, ComPortBalanca);
    } else if (p.balancaComunicacao == QLatin1String("I")) {
        AbrePortaBalanca(ssClientBalanca, p);
        VerificaConexaoBalanca(ssClientBalanca);
    }
}

void TF_DigitacaoPHDetalhe::GravaEscolhaBalanca()
{
    // Has to be called after balanca is changed and before ConfiguraBalanca, which reads the
    // choice back from this file.
    ArquivoEscolha(objectName()).grava("BALANCA", balanca);
}

void TF_DigitacaoPHDetalhe::FechaPortasBalanca()
{
    // The serial port is closed under the condition that the terminal has serial ports and stock
    // is generated by mode A; the socket is closed regardless.
    if (parametroPeriferico.TerminalSemPortaSerial == 0 && v_gerar_estoque_abate == QLatin1String("A"))
        FechaPorta(ComPortBalanca);
    FechaPorta(ssClientBalanca);
}

void TF_DigitacaoPHDetalhe::ReabrePortaLeitor()
{
    // Same condition under which ConfiguraDispositivos uses a serial reader; with a typed barcode
    // there is no port to open.
    if (parametroPeriferico.TerminalSemPortaSerial == 0 && parametroPeriferico.TipoLeitor == QLatin1String("S"))
        AbrePortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico);
}

void TF_DigitacaoPHDetalhe::InicioDialogo()
{
    // The cycle learns of the dialog first, so the redraw already shows the figures and the
    // confirm button as they stand during it. RetomaLeituraAposDialogo is the counterpart and must
    // follow on every way out.
    m_ciclo.dialogoAberto();
    MostraPesagem();
}

void TF_DigitacaoPHDetalhe::RetomaLeituraAposDialogo()
{
    // The cycle leaves its dialog state before the reader can deliver again, and the redraw in
    // LimpaPesagem comes last so that it shows the resumed state.
    m_ciclo.dialogoFechado();
    try {
        // This runs from destructors of the dialog commands, where an exception leaving the
        // function would end the program.
        ReabrePortaLeitor();
    } catch (const std::exception&) {
        // The screen goes on with the typed barcode.
    }
    LimpaPesagem();
}

// ---------------------------------------------------------------- commands

bool TF_DigitacaoPHDetalhe::pesagemAberta() const
{
    return m_ciclo.pesagemEstaAberta();
}

void TF_DigitacaoPHDetalhe::MostraTextosPesagem()
{
    // The caption names the action the next click performs, so it depends on the cycle's state and
    // must be refreshed after opening, closing or a language change.
    btnAbrirPesagem->setText(siLang.text(pesagemAberta() ? IDS_EncerrarPesagem : IDS_AbrirPesagem));
    Label28->setText(siLang.text(IDS_CodigoBarras));
    // The weight captions are left to MostraPesagem because they are blank while the panel is
    // switched off.
    MostraPesagem();
}

void TF_DigitacaoPHDetalhe::btnAbrirPesagemClick()
{
    // The command is hidden when HabilitaPesagem turned the weighing off, and a direct call must
    // not open one then.
    if (!commandVisible(btnAbrirPesagem)) return;
    edtCodBar->clear();
    if (edtCodBar->isVisible() && edtCodBar->isEnabled()) edtCodBar->setFocus();
    if (pesagemAberta()) {
        m_ciclo.pesagemFechada();
        // Kept apart from the cycle's own state: this flag decides what the panel shows, while the
        // cycle decides whether frames are taken.
        m_painelDesativado = true;
        corComando(btnAbrirPesagem, "green");
        // Four pixels narrower than the panel; the lower bound of 0 covers a panel that has not
        // been given a width yet.
        lblPesagemDesativada->setFixedWidth(qMax(0, pnlPesagem->width() - 4));
        cxGrid1DBTableView1->setEnabled(true);
    } else {
        // With the weighing open, the half comes from the label, so the grid is locked against
        // moving to another row by hand; closing unlocks it.
        cxGrid1DBTableView1->setEnabled(false);
        m_ciclo.pesagemAberta();
        m_painelDesativado = false;
        corComando(btnAbrirPesagem, "red");
        db::Query& item = *Q_Historico_Abertura_Camara_Item;
        // Closing and reopening fetches the rows again, so weighings and reversals done at other
        // stations are known before the first label is read.
        item.close();
        item.open();
        item.first();
        // A scale that went away (unplugged, connection dropped) comes back
        // when the weighing is opened again.
        if (!ComPortBalanca->connected() && !ssClientBalanca->opening() && Q_Parametro_Balanca->active()
            && !Q_Parametro_Balanca->isEmpty())
            ConfiguraBalanca();
    }
    lblMensagem->clear();
    MostraTextosPesagem();
    MostraPesagem();
}

void TF_DigitacaoPHDetalhe::LimpaPesagem()
{
    // Resets the message and the focus but not the weighing itself: half, weight and tare belong
    // to the cycle, and the redraw shows whatever it holds at this moment.
    lblMensagem->clear();
    MostraPesagem();
    if (edtCodBar->isVisible() && edtCodBar->isEnabled()) edtCodBar->setFocus();
}

void TF_DigitacaoPHDetalhe::MostraPesagem()
{
    // Closed by the operator: the captions and figures clear and the panel says so; else the
    // scale's figures with the tare in force.
    const bool desativada = m_painelDesativado;
    // Everything below is derived from the panel flag and the cycle, with no figures stored in the
    // labels, so the method can be called after any change of state and repeated freely.
    lblPesagemDesativada->setVisible(desativada);
    lblPesagemDesativada->setText(desativada ? siLang.text(IDS_PesagemDesativada) : QString());
    lblPesoBruto->setText(desativada ? QString() : siLang.text(IDS_PesoBruto));
    lblTara->setText(desativada ? QString() : siLang.text(IDS_Tara));
    lblPesoLiquido->setText(desativada ? QString() : siLang.text(IDS_Liquido));
    // Empty when the text in the box gives no usable tare. Tare and net then show a question mark,
    // while the gross weight stays visible.
    const std::optional<double> tara = m_ciclo.tara();
    txtPesoBruto->setText(desativada ? QString() : peso3(m_ciclo.bruto()));
    // The minus sign is for display and is not part of the value: a tare of 2.5 appears as -2,500,
    // next to a net that the cycle calculates itself.
    txtTara->setText(desativada ? QString() : tara ? QStringLiteral("-") + peso3(*tara) : QStringLiteral("?"));
    txtPesoLiquido->setText(desativada ? QString() : tara ? peso3(m_ciclo.liquido()) : QStringLiteral("?"));
    LedConfirma->setEnabled(true);
    LedConfirma->setLit(m_ciclo.armado());
    // Lamp and button follow the same condition, so the operator can confirm exactly when the lamp
    // is lit.
    btnConfirma->setEnabled(m_ciclo.armado());
}

bool TF_DigitacaoPHDetalhe::LeTara(double& tara) const
{
    // The output is 0 when there is no usable tare, so callers have to go by the return value:
    // false means that the cycle's reason has already been shown.
    tara = m_ciclo.tara().value_or(0);
    if (m_ciclo.tara()) return true;
    MensagemPadrao(m_ciclo.recusaTara(), kFonteMensagem, true);
    return false;
}

// ---------------------------------------------------------------- scale strings

void TF_DigitacaoPHDetalhe::ComDataPacketBalancaPacket(QObject*, const QString& Str)
{
    // Terminals set up without serial ports ignore strings from this channel; the socket handler
    // has no such test because it needs no serial port.
    if (parametroPeriferico.TerminalSemPortaSerial == 0) ProcessaLeituraBalanca(Str);
}

void TF_DigitacaoPHDetalhe::ssClientBalancaRead(QObject*, const QString& Str)
{
    ProcessaLeituraBalanca(Str);
}

void TF_DigitacaoPHDetalhe::ProcessaLeituraBalanca(const QString& texto)
{
    // The scale may keep sending while no weighing is open; such frames are dropped before
    // parsing, so they neither change the display nor arm a weight.
    if (!m_ciclo.pesagemEstaAberta()) return;
    try {
        // The wait is in milliseconds and blocks the thread that handles the frame. The test above
        // zero also keeps a negative setting from turning into a huge unsigned delay.
        if (parametroPeriferico.TempoEspera > 0) QThread::msleep(ulong(parametroPeriferico.TempoEspera));
        objBalanca.processarString(texto);
        // The parser holds the weight and its stability after processarString, so that call has to
        // come first. The result tells whether this very frame armed the weighing.
        const bool armou = m_ciclo.quadroBalanca(objBalanca.Peso(), objBalanca.PesoEstavel());
        MostraPesagem();
        // Paints at once instead of waiting for the event loop, so the operator sees the weight
        // before an automatic confirmation keeps the screen busy with the server.
        pnlPesagem->repaint();
        // Tied to the frame that arms, not to the armed state, so further stable frames of the
        // same carcass do not start a confirmation each.
        if (armou && chkPesagemAuto->isChecked()) btnConfirmaClick();
    } catch (const std::exception& e) {
        // A standard exception from parsing or from an automatic confirmation ends here as a
        // message, and the next frame is handled normally.
        ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"),
                                  QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- confirmation

void TF_DigitacaoPHDetalhe::btnConfirmaClick()
{
    // The cycle decides whether half, weight and tare make up a weighing. Otherwise it may give a
    // reason, which is shown; an empty reason ends the click silently. Nothing has been changed up
    // to that point.
    const TCicloEstacao::Confirmacao c = m_ciclo.confirma();
    if (!c.pesagem) {
        if (!c.recusa.isEmpty()) MensagemPadrao(c.recusa, kFonteMensagem, true);
        return;
    }
    const TCicloEstacao::Pesagem& p = *c.pesagem;
    atualizandoPH = false;
    // Declared after the refusal test, so a refused click leaves the cycle as it was, while every
    // later exit, by return or exception, ends the weighing. The waiting text is set after
    // LimpaPesagem because that call clears the message line.
    struct Fim {
        TF_DigitacaoPHDetalhe* t;
        ~Fim()
        {
            t->m_ciclo.confirmado();
            t->LimpaPesagem();
            t->lblMensagem->setText(QStringLiteral("Aguardando Leitura da Carcaça..."));
            t->atualizandoPH = true;
        }
    } fim{this};

    // The order may have been closed since the line was chosen, so it is searched again; the same
    // call refreshes the key passed to gravaPesagem.
    if (!buscarOPTendalAtiva()) return;
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // The weight belongs to the labelled half, wherever the grid's cursor went since.
    if (!item.active() || !item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), p.meia.item)) {
        MensagemPadrao(QStringLiteral("Leia a etiqueta da carcaça antes da pesagem."), kFonteMensagem, true);
        return;
    }
    // A half that already has a net weight is not weighed over; it must be reversed first. This
    // test uses the rows as last read.
    if (item.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat() != 0) {
        MensagemPadrao(QStringLiteral("Carcaça já Pesada, É necessário Fazer o estorno da Mesma!"), kFonteMensagem, true);
        return;
    }
    if (MainTable && MainTable->active()) {
        // The first weighing of a session without an opening date stamps it with the server's
        // clock, so the stations' own clocks do not matter.
        const bool semAbertura = MainTable->fieldByName(QStringLiteral("DATA_ABERTURA_CAMARA")).isNull();
        if (semAbertura) {
            if (!MainTable->editing()) MainTable->edit();
            MainTable->fieldByName(QStringLiteral("DATA_ABERTURA_CAMARA")).setValue(DataHoraServidor());
        }
        // The header is saved (and its transaction ended) before the
        // weighing's own transaction begins, never inside it.
        if (semAbertura || (MainTable->state() == db::DatasetState::Edit && RegistroAlterado(MainTable))) {
            // Altera follows the save to put the header back into editing. A header with neither a
            // new date nor changed fields skips both calls.
            Grava();
            Altera();
        }
        // Saving the header must not decide which half is weighed, so the cursor is put on the
        // labelled one again.
        item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), p.meia.item);
    }

    // Remembers the half's key for the re-read in AtualizaItens, as the label handling does before
    // it calls the same method.
    BookMark = p.meia.item;
    // Separates a failure of the weighing itself from one that comes after it, in the sound or the
    // re-read.
    bool gravou = false;
    try {
        // The commit (or the re-read after it) may be lost with the session: once it is back
        // the database says whether the weighing landed, and the operator is told that.
        gravaConferindo(
            [&] {
                m_gravacao.gravaPesagem(p, id_tabela_pcp, nomeTerminal);
                // Set directly after gravaPesagem returns, so an error in the lines that follow is
                // not reported as a failed weighing.
                gravou = true;
                PlayerOK1->play();
                // The row shows what the server stored with the weights.
                AtualizaItens();
            },
            {QStringLiteral("select count(*) from vorta_pec.historico_abertura_camara_item"
                            " where id_hist_abertura_camara_item = :item and peso_liquido = :liquido"),
             {{QStringLiteral("item"), p.meia.item}, {QStringLiteral("liquido"), p.liquido}},
             QStringLiteral("A pesagem foi gravada."),
             QStringLiteral("A pesagem não foi gravada: pese novamente.")});
    } catch (const db::ConnectionLost&) {
        // The outcome is unknown here and gravaConferindo has already queued the look-up that will
        // tell it, so no failure message is given and the exception goes on.
        throw;
    } catch (const std::exception& e) {
        // The weighing is stored at this point; the warning below would make the operator weigh
        // the half twice, so the error is passed on as it is.
        if (gravou) throw;
        // Nothing of this weighing stays on the server; the row shows again what the server
        // holds (another station's weighing, if that was the refusal).
        ui::warning(QStringLiteral("Erro ao Executar a pesagem : ") + MensagemErroOperador(QString::fromUtf8(e.what())));
        AtualizaItens();
    }
}

void TF_DigitacaoPHDetalhe::PesoAbateBanda(int banda, qlonglong idRegistroAbate)
{
    db::Query q(&db::dataBase());
    // Half 1 takes peso1 and half 2 takes peso2 from the slaughter weighing linked to the record;
    // for half 2 of a record with 120.5 and 118.0 the weight is 118.0.
    q.setSql({QStringLiteral("SELECT /*PRG# 8011*/ CASE :banda WHEN 1 THEN c.peso1 WHEN 2 THEN c.peso2 END peso_abate"),
              QStringLiteral("  FROM vorta_pec.carcaca_pesagem c, vorta_pec.registro_abate r"),
              QStringLiteral(" WHERE r.id_carcaca_pesagem = c.id_carcaca_pesagem"),
              QStringLiteral("   AND r.id_registro_abate = :id_registro_abate")});
    q.setParam(QStringLiteral("banda"), banda);
    q.setParam(QStringLiteral("id_registro_abate"), idRegistroAbate);
    q.open();
    // Without a slaughter weighing for the record, no weight is handed over and nothing is
    // confirmed; the half stays located.
    if (q.isEmpty()) return;
    // Stands in for the scale: the slaughter weight goes into the cycle, and the confirmation
    // follows at once through the same checks as a scale weighing. The half must have been located
    // by the label before.
    m_ciclo.pesoAbate(q.fieldByName(QStringLiteral("peso_abate")).asFloat());
    btnConfirmaClick();
}

// ---------------------------------------------------------------- dialogs

void TF_DigitacaoPHDetalhe::btnEstornoClick()
{
    // Disabled means that the line has no active tendal order (cmbLinhaClick), and a reversal
    // needs one as much as a weighing does.
    if (!commandVisible(btnEstorno) || !btnEstorno->isEnabled()) return;
    // The reversal dialog has a reader port of its own, so this screen lets go of the serial
    // reader before the dialog is created.
    if (parametroPeriferico.TipoLeitor == QLatin1String("S")) FechaPorta(ComPortLeitor);
    InicioDialogo();
    // Destroyed after the dialog because it is declared before it: the dialog and its port are
    // gone by the time RetomaLeituraAposDialogo opens the reader here again. It also runs if the
    // dialog throws.
    struct Fim {
        TF_DigitacaoPHDetalhe* t;
        ~Fim()
        {
            t->m_ciclo.estornado();
            t->RetomaLeituraAposDialogo();
        }
    } fim{this};
    TF_DigitacaoPHDetalheEstorno dialogo(this);
    ui::interaction().runModal(&dialogo);
}

void TF_DigitacaoPHDetalhe::btnBaixarCarcacaClick()
{
    if (parametroPeriferico.TipoLeitor == QLatin1String("S")) FechaPorta(ComPortLeitor);
    InicioDialogo();
    atualizandoPH = false;
    // Covers a cancelled password and a missing permission as well as the finished dialog, so the
    // reader and the atualizandoPH flag are restored in each case.
    struct Fim {
        TF_DigitacaoPHDetalhe* t;
        ~Fim()
        {
            t->m_ciclo.baixado();
            t->RetomaLeituraAposDialogo();
            t->atualizandoPH = true;
        }
    } fim{this};
    TF_VerificaSenha senha(this);
    // Offers the connected database user as a default; another user may be entered to authorise
    // the write-off.
    senha.Usuario->setText(UsuarioBanco());
    ui::interaction().runModal(&senha);
    if (!senha.Conectou) return;
    const QString usuario = senha.Usuario->text().trimmed();
    // The permission is tested for the user who passed the password dialog, not for the one the
    // session runs under, so a supervisor can release the operation at the operator's station.
    if (!PermiteBaixaManual(usuario)) {
        ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"),
                                  QStringLiteral("Usuário sem permissão para esta operação!"));
        return;
    }
    TF_DigitacaoPHDetalheBaixaManual dialogo(this);
    ui::interaction().runModal(&dialogo);
}

void TF_DigitacaoPHDetalhe::btnBalancaClick()
{
    if (!pesagemAberta()) {
        ui::warning(QStringLiteral("É Necessário Abrir a Pesagem!"));
        return;
    }
    // Copied before the dialog runs, since the dialog works on this screen and its choice shows up
    // as a changed balanca afterwards.
    const QString anterior = balanca;
    {
        // The block ends the dialog's life before ConfiguraBalanca runs, so nothing the dialog
        // owns is still in place when the channels are closed and opened again.
        TF_DigitacaoPHDetalheBalanca dialogo(this);
        ui::interaction().runModal(&dialogo);
    }
    // A changed choice, or a scale that went away, is set up again.
    if (balanca != anterior || (!ComPortBalanca->connected() && !ssClientBalanca->opening())) ConfiguraBalanca();
}
