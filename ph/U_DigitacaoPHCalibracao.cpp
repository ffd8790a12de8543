// pH meter calibration at the station: the dialog (F7 on the detail), the station's state
// behind the light beside the pH light, and the rule that refuses readings while it is due.
#include "ph/U_DigitacaoPHCalibracao.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/TypedQuantity.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kFonteMensagem = 27;
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);

QString numero(double valor, int casas) { return kBr.toString(valor, 'f', casas); }

// A list of numbers as a server array literal (built from numbers, bound as a parameter).
QString vetor(const QVector<double>& valores, int casas)
{
    QStringList partes;
    for (double v : valores) partes << QString::number(v, 'f', casas);
    return QLatin1Char('{') + partes.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// ---------------------------------------------------------------- the station's state

SituacaoCalibracaoPH LeSituacaoCalibracaoPH(const QVariant& codigoEmpresa)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select s.id_ultima, s.data_hora, s.aprovada, s.valida_ate, s.vencida, s.permite_digitada"),
              QStringLiteral("  from vorta_pec.calibracao_ph_situacao(:codigo_empresa) s")});
    q.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.open();
    SituacaoCalibracaoPH s;
    if (q.isEmpty()) return s;
    s.calibrada = !q.fieldByName(QStringLiteral("id_ultima")).isNull();
    s.ultimaAprovada = q.fieldByName(QStringLiteral("aprovada")).asInteger() == 1;
    s.ultima = q.fieldByName(QStringLiteral("data_hora")).asDateTime();
    s.validaAte = q.fieldByName(QStringLiteral("valida_ate")).asDateTime();
    s.vencida = q.fieldByName(QStringLiteral("vencida")).asInteger() == 1;
    s.permiteDigitada = q.fieldByName(QStringLiteral("permite_digitada")).asInteger() == 1;
    return s;
}

QString RecusaCalibracaoPH(const SituacaoCalibracaoPH& s, bool digitada)
{
    if (!s.vencida || (digitada && s.permiteDigitada)) return {};
    QString motivo;
    if (!s.calibrada)
        motivo = QStringLiteral("O medidor de pH desta estação não foi calibrado.");
    else if (!s.ultimaAprovada)
        motivo = QStringLiteral("A última calibração do medidor de pH (%1) foi reprovada.")
                     .arg(s.ultima.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    else
        motivo = QStringLiteral("A calibração do medidor de pH venceu em %1.")
                     .arg(s.validaAte.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return motivo + QStringLiteral(" Calibre-o com F7-Calibrar pH (tampões de pH) antes de registrar leituras.");
}

// ---------------------------------------------------------------- the dialog

TF_DigitacaoPHCalibracao::TF_DigitacaoPHCalibracao(QWidget* parent, const QVariant& codigoEmpresa, const QString& medidor)
    : TF_Single_Form5(parent), m_empresa(codigoEmpresa)
{
    setObjectName(QStringLiteral("F_DigitacaoPHCalibracao"));
    siLang.add({}, "windowTitle", {QStringLiteral("Calibração do Medidor de pH"), QStringLiteral("Calibración del Medidor de pH"),
                                   QStringLiteral("pH Meter Calibration")});
    siLang.addText(IDS_Tampao, {QStringLiteral("Tampão pH %1"), QStringLiteral("Tampón pH %1"), QStringLiteral("Buffer pH %1")});
    siLang.addText(IDS_Aprovada, {QStringLiteral("APROVADA"), QStringLiteral("APROBADA"), QStringLiteral("ACCEPTED")});
    siLang.addText(IDS_Reprovada, {QStringLiteral("REPROVADA"), QStringLiteral("RECHAZADA"), QStringLiteral("REFUSED")});
    siLang.addText(IDS_Regra, {QStringLiteral("Tolerância ± %1 pH; inclinação %2 a %3 %"),
                               QStringLiteral("Tolerancia ± %1 pH; pendiente %2 a %3 %"),
                               QStringLiteral("Tolerance ± %1 pH; slope %2 to %3 %")});
    siLang.addText(IDS_Incompleta, {QStringLiteral("Leia todos os tampões"), QStringLiteral("Lea todos los tampones"),
                                    QStringLiteral("Read every buffer")});

    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select t.tampao, p.tolerancia_calibracao_ph, p.inclinacao_minima_calibracao,"),
              QStringLiteral("       p.inclinacao_maxima_calibracao"),
              QStringLiteral("  from vorta_pec.parametros p"),
              QStringLiteral("  cross join lateral unnest(p.tampoes_calibracao_ph) with ordinality t (tampao, ordem)"),
              QStringLiteral(" where p.codigo_empresa = :codigo_empresa"),
              QStringLiteral(" order by t.ordem")});
    q.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.open();
    for (q.first(); !q.eof(); q.next()) m_tampoes << q.fieldByName(QStringLiteral("tampao")).asFloat();
    if (!q.isEmpty()) {
        q.first();
        m_regra.tolerancia = q.fieldByName(QStringLiteral("tolerancia_calibracao_ph")).asFloat();
        m_regra.inclinacaoMinima = q.fieldByName(QStringLiteral("inclinacao_minima_calibracao")).asFloat();
        m_regra.inclinacaoMaxima = q.fieldByName(QStringLiteral("inclinacao_maxima_calibracao")).asFloat();
    } else {
        // A company without parameters calibrates as the defaults say.
        m_tampoes = {kTampoesCalibracaoPH[0], kTampoesCalibracaoPH[1]};
    }

    auto* corpo = new QWidget(ClientArea);
    auto* g = new QGridLayout(corpo);
    auto rotulo = [&](const char* nome, const ui::Texts& texto) {
        auto* l = new QLabel(texto.portuguese, corpo);
        l->setObjectName(QString::fromLatin1(nome));
        siLang.add(l->objectName(), "text", texto);
        return l;
    };
    int linha = 0;
    g->addWidget(rotulo("lblMedidor", {QStringLiteral("Medidor"), QStringLiteral("Medidor"), QStringLiteral("Meter")}), linha, 0);
    edtMedidor = new QLineEdit(medidor, corpo);
    edtMedidor->setObjectName(QStringLiteral("edtMedidor"));
    edtMedidor->setMaxLength(100);
    g->addWidget(edtMedidor, linha++, 1, 1, 2);
    g->addWidget(rotulo("lblLeituraMedidor", {QStringLiteral("Leitura do medidor"), QStringLiteral("Lectura del medidor"),
                                              QStringLiteral("Meter reading")}),
                 linha++, 1);
    for (int i = 0; i < m_tampoes.size(); ++i) {
        auto* l = new QLabel(corpo);
        l->setObjectName(QStringLiteral("lblTampao%1").arg(i + 1));
        auto* e = new QLineEdit(corpo);
        e->setObjectName(QStringLiteral("edtLeitura%1").arg(i + 1));
        e->setAlignment(Qt::AlignRight);
        e->setMaxLength(6);
        QFont grande = e->font();
        grande.setPointSize(14);
        grande.setBold(true);
        e->setFont(grande);
        connect(e, &QLineEdit::textChanged, this, [this] { mostraResultado(); });
        lblTampao << l;
        edtLeitura << e;
        g->addWidget(l, linha, 0);
        g->addWidget(e, linha++, 1);
    }
    g->addWidget(rotulo("lblTemperatura", {QStringLiteral("Temperatura (°C)"), QStringLiteral("Temperatura (°C)"),
                                           QStringLiteral("Temperature (°C)")}),
                 linha, 0);
    edtTemperatura = new QLineEdit(corpo);
    edtTemperatura->setObjectName(QStringLiteral("edtTemperatura"));
    edtTemperatura->setAlignment(Qt::AlignRight);
    edtTemperatura->setMaxLength(5);
    g->addWidget(edtTemperatura, linha++, 1);
    auto figura = [&](const char* nome, const char* nomeRotulo, const ui::Texts& texto) {
        g->addWidget(rotulo(nomeRotulo, texto), linha, 0);
        auto* t = new QLabel(corpo);
        t->setObjectName(QString::fromLatin1(nome));
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(t, linha++, 1);
        return t;
    };
    txtInclinacao = figura("txtInclinacao", "lblInclinacao",
                           {QStringLiteral("Inclinação (%)"), QStringLiteral("Pendiente (%)"), QStringLiteral("Slope (%)")});
    txtDesvio = figura("txtDesvio", "lblDesvio",
                       {QStringLiteral("Desvio em pH 7"), QStringLiteral("Desvío en pH 7"), QStringLiteral("Offset at pH 7")});
    txtResultado = new QLabel(corpo);
    txtResultado->setObjectName(QStringLiteral("txtResultado"));
    txtResultado->setAlignment(Qt::AlignCenter);
    QFont forte = txtResultado->font();
    forte.setPointSize(14);
    forte.setBold(true);
    txtResultado->setFont(forte);
    g->addWidget(txtResultado, linha++, 0, 1, 3);
    lblRegra = new QLabel(corpo);
    lblRegra->setObjectName(QStringLiteral("lblRegra"));
    g->addWidget(lblRegra, linha++, 0, 1, 3);
    ClientLayout->addWidget(corpo);

    btnGravar = addToolButton(QStringLiteral("btnGravar"), QStringLiteral("&Gravar"), QStringLiteral("Gravar a calibração"));
    siLang.add(btnGravar->objectName(), "text", {QStringLiteral("&Gravar"), QStringLiteral("&Grabar"), QStringLiteral("&Save")});
    siLang.add(btnGravar->objectName(), "toolTip", {QStringLiteral("Gravar a calibração"),
                                                    QStringLiteral("Grabar la calibración"), QStringLiteral("Save the calibration")});
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Sair) {
            ToolBar1->removeAction(a);
            ToolBar1->addAction(a);
            break;
        }
    connect(btnGravar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnGravarClick(); }); });
    aoTrocarIdioma(siLang, [this](int) { mostraResultado(); });
    mostraResultado();
    resize(460, 380);
    FormCreate();
    if (!edtLeitura.isEmpty()) edtLeitura.first()->setFocus();
}

std::optional<double> TF_DigitacaoPHCalibracao::leNumero(const QLineEdit* edit)
{
    // Read as every typed quantity of the module.
    return ui::readTypedQuantity(edit->text(), 2).value;
}

std::optional<ResultadoCalibracaoPH> TF_DigitacaoPHCalibracao::resultado() const
{
    std::vector<PontoCalibracaoPH> pontos;
    for (int i = 0; i < m_tampoes.size(); ++i) {
        const std::optional<double> leitura = leNumero(edtLeitura.at(i));
        if (!leitura || *leitura <= 0 || *leitura >= 14) return std::nullopt;
        pontos.push_back({m_tampoes.at(i), *leitura});
    }
    return CalculaCalibracaoPH(pontos, m_regra);
}

void TF_DigitacaoPHCalibracao::LeituraMedidor(double valor)
{
    // Buffers are read in order; a box emptied by the operator is read again.
    for (QLineEdit* e : edtLeitura)
        if (e->text().trimmed().isEmpty()) {
            e->setText(numero(valor, 2));
            return;
        }
}

void TF_DigitacaoPHCalibracao::mostraResultado()
{
    for (int i = 0; i < m_tampoes.size(); ++i)
        lblTampao.at(i)->setText(siLang.text(IDS_Tampao).arg(numero(m_tampoes.at(i), 2)));
    lblRegra->setText(siLang.text(IDS_Regra).arg(numero(m_regra.tolerancia, 2), numero(m_regra.inclinacaoMinima, 0),
                                                 numero(m_regra.inclinacaoMaxima, 0)));
    const std::optional<ResultadoCalibracaoPH> r = resultado();
    for (int i = 0; i < edtLeitura.size(); ++i) {
        const std::optional<double> leitura = leNumero(edtLeitura.at(i));
        const bool fora = leitura && std::abs(*leitura - m_tampoes.at(i)) > m_regra.tolerancia + 1e-9;
        edtLeitura.at(i)->setStyleSheet(fora ? QStringLiteral("color: #c00000;") : QString());
    }
    txtInclinacao->setText(r ? numero(r->inclinacao, 2) : QString());
    txtDesvio->setText(r ? numero(r->desvio, 3) : QString());
    txtResultado->setText(!r ? siLang.text(IDS_Incompleta) : siLang.text(r->aprovada() ? IDS_Aprovada : IDS_Reprovada));
    txtResultado->setStyleSheet(!r ? QString()
                                   : r->aprovada() ? QStringLiteral("color: white; background: #1e8c2e;")
                                                   : QStringLiteral("color: white; background: #c00000;"));
    btnGravar->setEnabled(r.has_value());
}

void TF_DigitacaoPHCalibracao::btnGravarClick()
{
    const std::optional<ResultadoCalibracaoPH> r = resultado();
    if (!r) {
        MensagemPadrao(QStringLiteral("Informe a leitura do medidor em cada tampão."), kFonteMensagem, true);
        return;
    }
    if (edtMedidor->text().trimmed().isEmpty()) {
        MensagemPadrao(QStringLiteral("Informe o medidor calibrado."), kFonteMensagem, true);
        edtMedidor->setFocus();
        return;
    }
    QVariant temperatura;
    if (!edtTemperatura->text().trimmed().isEmpty()) {
        const std::optional<double> t = leNumero(edtTemperatura);
        if (!t || *t < -5 || *t > 100) {
            MensagemPadrao(QStringLiteral("Temperatura inválida: informe de -5 a 100 °C ou deixe em branco."), kFonteMensagem, true);
            edtTemperatura->setFocus();
            return;
        }
        temperatura = *t;
    }
    QVector<double> leituras;
    for (QLineEdit* e : edtLeitura) leituras << *leNumero(e);

    db::Query grava(&db::dataBase());
    grava.setSql({QStringLiteral("select vorta_pec.calibracao_ph_registra(:codigo_empresa, :medidor, cast(:tampoes as numeric[]),"),
                  QStringLiteral("           cast(:leituras as numeric[]), :temperatura) id_calibracao_ph from dual")});
    grava.setParam(QStringLiteral("codigo_empresa"), m_empresa);
    grava.setParam(QStringLiteral("medidor"), edtMedidor->text().trimmed());
    grava.setParam(QStringLiteral("tampoes"), vetor(m_tampoes, 2));
    grava.setParam(QStringLiteral("leituras"), vetor(leituras, 3));
    grava.setParam(QStringLiteral("temperatura"), temperatura);
    grava.open();
    idCalibracao = grava.fieldByName(QStringLiteral("id_calibracao_ph")).value();
    // The record as the server wrote it (its own statement: the routine's row is not seen by the one that wrote it).
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select c.aprovada, c.inclinacao, c.desvio from vorta_pec.calibracao_ph c"),
              QStringLiteral(" where c.id_calibracao_ph = :id_calibracao_ph")});
    q.setParam(QStringLiteral("id_calibracao_ph"), idCalibracao);
    q.open();
    if (q.isEmpty()) throw std::runtime_error("calibração não gravada");
    // The server's verdict is the one recorded; the operator hears it when it refuses.
    if (q.fieldByName(QStringLiteral("aprovada")).asInteger() != 1)
        MensagemPadrao(QStringLiteral("Calibração REPROVADA (inclinação %1 %, desvio %2). O medidor continua sem calibração "
                                      "válida: verifique a sonda e os tampões e calibre novamente.")
                           .arg(numero(q.fieldByName(QStringLiteral("inclinacao")).asFloat(), 2),
                                numero(q.fieldByName(QStringLiteral("desvio")).asFloat(), 3)),
                       kFonteMensagem, true);
    accept();
}

// ---------------------------------------------------------------- on the detail screen

QVariant TF_DigitacaoPHDetalhe::empresaCalibracao() const
{
    const TF_DigitacaoPH* lista = listaSessoes();
    return lista ? lista->Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value() : QVariant();
}

void TF_DigitacaoPHDetalhe::CriaCalibracao(QWidget* faixa, QHBoxLayout* h)
{
    siLang.addText(IDS_CalibracaoValida, {QStringLiteral("Calibração pH válida até %1"), QStringLiteral("Calibración pH válida hasta %1"),
                                          QStringLiteral("pH calibration valid until %1")});
    siLang.addText(IDS_CalibracaoSemLimite, {QStringLiteral("Calibração pH válida"), QStringLiteral("Calibración pH válida"),
                                             QStringLiteral("pH calibration valid")});
    siLang.addText(IDS_CalibracaoVencida, {QStringLiteral("Calibração pH vencida (F7)"), QStringLiteral("Calibración pH vencida (F7)"),
                                           QStringLiteral("pH calibration due (F7)")});
    ComLedCalibracao = new io::ComLed(faixa);
    ComLedCalibracao->setObjectName(QStringLiteral("ComLedCalibracao"));
    lblCalibracao = new QLabel(faixa);
    lblCalibracao->setObjectName(QStringLiteral("lblCalibracao"));
    h->addWidget(ComLedCalibracao);
    h->addWidget(lblCalibracao);
    h->addSpacing(12);
    aoTrocarIdioma(siLang, [this](int) { MostraCalibracao(m_ciclo.calibracao()); });
    // A calibration runs out while the screen stays open.
    auto* relogio = new QTimer(this);
    relogio->setObjectName(QStringLiteral("tmrCalibracao"));
    relogio->setInterval(60 * 1000);
    connect(relogio, &QTimer::timeout, this, [this] {
        if (isVisible()) ui::runGuarded([this] { AtualizaCalibracao(); });
    });
    relogio->start();
    connect(btnCalibracao, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnCalibracaoClick(); }); });
}

void TF_DigitacaoPHDetalhe::AtualizaCalibracao()
{
    MostraCalibracao(LeSituacaoCalibracaoPH(empresaCalibracao()));
}

void TF_DigitacaoPHDetalhe::MostraCalibracao(const SituacaoCalibracaoPH& situacao)
{
    m_ciclo.calibracaoLida(situacao);
    ComLedCalibracao->setLit(!situacao.vencida);
    if (situacao.vencida)
        lblCalibracao->setText(siLang.text(IDS_CalibracaoVencida));
    else if (situacao.validaAte.isValid())
        lblCalibracao->setText(siLang.text(IDS_CalibracaoValida).arg(situacao.validaAte.toString(QStringLiteral("HH:mm"))));
    else
        lblCalibracao->setText(siLang.text(IDS_CalibracaoSemLimite));
}

QString TF_DigitacaoPHDetalhe::recusaCalibracao(bool digitada)
{
    const SituacaoCalibracaoPH situacao = LeSituacaoCalibracaoPH(empresaCalibracao());
    MostraCalibracao(situacao);
    return RecusaCalibracaoPH(situacao, digitada);
}

void TF_DigitacaoPHDetalhe::btnCalibracaoClick()
{
    // The meter's packets go to the dialog while it is open (see DataPacketLeitorPHPacket).
    const QString porta = parametroPeriferico.PortaComunicacaoLeitorPH;
    const QString medidor = porta.isEmpty() ? QString() : io::devicePath(porta);
    std::unique_ptr<TF_DigitacaoPHCalibracao> dialogo(new TF_DigitacaoPHCalibracao(this, empresaCalibracao(), medidor));
    m_calibracao = dialogo.get();
    struct Fim {
        TF_DigitacaoPHDetalhe* tela;
        ~Fim() { tela->m_calibracao = nullptr; }
    } fim{this};
    ui::interaction().runModal(dialogo.get());
    AtualizaCalibracao();
}
