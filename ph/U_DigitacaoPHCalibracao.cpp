// pH meter calibration at the station: the dialog (F7 on the detail), the station's state
// behind the light beside the pH light, and the rule that refuses readings while it is due.
#include "ph/U_DigitacaoPHCalibracao.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "ph/U_DigitacaoPHRemedicao.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/io/ComLed.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/TypedQuantity.h"

#include <QCheckBox>
#include <QComboBox>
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
// Figures are written with a decimal comma in all three languages of the screen: numero(4.01, 2)
// gives "4,01". The same text goes into the edit boxes, so it has to stay readable for
// ui::readTypedQuantity.
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);

QString numero(double valor, int casas) { return kBr.toString(valor, 'f', casas); }

// A list of numbers as a server array literal (built from numbers, bound as a parameter).
QString vetor(const QVector<double>& valores, int casas)
{
    // QString::number writes a decimal point whatever the locale. That matters here because the
    // comma separates the elements: 4.01 and 7 with two decimals become {4.01,7.00}, where
    // numero() would split each figure in two. An empty list gives {}.
    QStringList partes;
    for (double v : valores) partes << QString::number(v, 'f', casas);
    return QLatin1Char('{') + partes.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// ---------------------------------------------------------------- the station's state

SituacaoCalibracaoPH LeSituacaoCalibracaoPH(const QVariant& codigoEmpresa)
{
    // The server decides whether the calibration is due; this only copies its answer, so the
    // station's clock plays no part in the verdict. Each call queries the server, nothing is
    // cached here.
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select s.id_ultima, s.data_hora, s.aprovada, s.valida_ate, s.vencida, s.permite_digitada"),
              QStringLiteral("  from vorta_pec.calibracao_ph_situacao(:codigo_empresa) s")});
    q.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.open();
    SituacaoCalibracaoPH s;
    // Without a row the caller gets the defaults of SituacaoCalibracaoPH, not an error.
    if (q.isEmpty()) return s;
    // A null id_ultima means the company has no calibration on record.
    s.calibrada = !q.fieldByName(QStringLiteral("id_ultima")).isNull();
    s.ultimaAprovada = q.fieldByName(QStringLiteral("aprovada")).asInteger() == 1;
    s.ultima = q.fieldByName(QStringLiteral("data_hora")).asDateTime();
    // MostraCalibracao tests this date with isValid(): when it holds no valid time and the
    // calibration is not due, the label says valid without naming an hour.
    s.validaAte = q.fieldByName(QStringLiteral("valida_ate")).asDateTime();
    s.vencida = q.fieldByName(QStringLiteral("vencida")).asInteger() == 1;
    s.permiteDigitada = q.fieldByName(QStringLiteral("permite_digitada")).asInteger() == 1;
    return s;
}

// Gives the pH value of each buffer at each tabled temperature, in order of buffer and then
// temperature. No rows give an empty table. The dialog reads it once and works from that copy.
TabelaTampoesPH LeTabelaTampoesPH(const QVariant& codigoEmpresa)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select t.tampao, t.temperatura, t.valor from vorta_pec.tabela_tampao_ph(:codigo_empresa) t"),
              QStringLiteral(" order by t.tampao, t.temperatura")});
    q.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.open();
    TabelaTampoesPH tabela;
    for (q.first(); !q.eof(); q.next())
        tabela.push_back({q.fieldByName(QStringLiteral("tampao")).asFloat(), q.fieldByName(QStringLiteral("temperatura")).asFloat(),
                          q.fieldByName(QStringLiteral("valor")).asFloat()});
    return tabela;
}

// ---------------------------------------------------------------- the dialog

TF_DigitacaoPHCalibracao::TF_DigitacaoPHCalibracao(QWidget* parent, const QVariant& codigoEmpresa)
    : TF_Single_Form5(parent), m_empresa(codigoEmpresa)
{
    // Order matters in this constructor: buffers, rule and table are read first because the
    // reading rows are built from m_tampoes, then the controls are created, and only then does
    // mostraResultado() run, which touches nearly all of them. The reading boxes are connected
    // before the result labels and btnGravar exist, so nothing may change their text until the end
    // of the building.
    setObjectName(QStringLiteral("F_DigitacaoPHCalibracao"));
    siLang.add({}, "windowTitle", {QStringLiteral("Calibração do Medidor de pH"), QStringLiteral("Calibración del Medidor de pH"),
                                   QStringLiteral("pH Meter Calibration")});
    // Texts with values in them are not tied to a control property; mostraResultado() fills in the
    // placeholders and sets them on the labels.
    siLang.addText(IDS_Tampao, {QStringLiteral("Tampão pH %1"), QStringLiteral("Tampón pH %1"), QStringLiteral("Buffer pH %1")});
    siLang.addText(IDS_Aprovada, {QStringLiteral("APROVADA"), QStringLiteral("APROBADA"), QStringLiteral("ACCEPTED")});
    siLang.addText(IDS_Reprovada, {QStringLiteral("REPROVADA"), QStringLiteral("RECHAZADA"), QStringLiteral("REFUSED")});
    // The last percent sign has no digit after it, so arg() leaves it as it is: 0,05, 95 and 105
    // give "Tolerância ± 0,05 pH; inclinação 95 a 105 %".
    siLang.addText(IDS_Regra, {QStringLiteral("Tolerância ± %1 pH; inclinação %2 a %3 %"),
                               QStringLiteral("Tolerancia ± %1 pH; pendiente %2 a %3 %"),
                               QStringLiteral("Tolerance ± %1 pH; slope %2 to %3 %")});
    siLang.addText(IDS_Incompleta, {QStringLiteral("Leia todos os tampões"), QStringLiteral("Lea todos los tampones"),
                                    QStringLiteral("Read every buffer")});
    siLang.addText(IDS_SemTabela, {QStringLiteral("Temperatura fora da tabela dos tampões"),
                                   QStringLiteral("Temperatura fuera de la tabla de los tampones"),
                                   QStringLiteral("Temperature outside the buffers' tables")});

    db::Query q(&db::dataBase());
    // The buffer array is unfolded into one row per buffer, with the company's tolerance and slope
    // limits repeated on each. The ordinality keeps the order of the array, which becomes the
    // order of the rows on the screen and of the readings. An empty array gives no rows, just like
    // a company without parameters, and then the default limits stay in force as well.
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
        // The loop above left the query past its last row, so it goes back to the first to read
        // the limits; they are the same on each row.
        q.first();
        m_regra.tolerancia = q.fieldByName(QStringLiteral("tolerancia_calibracao_ph")).asFloat();
        m_regra.inclinacaoMinima = q.fieldByName(QStringLiteral("inclinacao_minima_calibracao")).asFloat();
        m_regra.inclinacaoMaxima = q.fieldByName(QStringLiteral("inclinacao_maxima_calibracao")).asFloat();
    } else {
        // A company without parameters calibrates as the defaults say.
        m_tampoes = {kTampoesCalibracaoPH[0], kTampoesCalibracaoPH[1]};
    }
    // Kept for the life of the dialog, so that each keystroke can be judged without going to the
    // server.
    m_tabela = LeTabelaTampoesPH(codigoEmpresa);

    auto* corpo = new QWidget(ClientArea);
    auto* g = new QGridLayout(corpo);
    // Creates a caption and registers it for translation. The object name must be set before
    // siLang.add(), which takes it as the key.
    auto rotulo = [&](const char* nome, const ui::Texts& texto) {
        auto* l = new QLabel(texto.portuguese, corpo);
        l->setObjectName(QString::fromLatin1(nome));
        siLang.add(l->objectName(), "text", texto);
        return l;
    };
    auto texto = [&](const char* nome, int tamanho) {
        auto* e = new QLineEdit(corpo);
        e->setObjectName(QString::fromLatin1(nome));
        e->setMaxLength(tamanho);
        return e;
    };
    // Next free row of the grid. The last widget placed on a row advances it, so a control added
    // to a row must go in before the one that carries linha++.
    int linha = 0;
    g->addWidget(rotulo("lblMedidor", {QStringLiteral("Medidor"), QStringLiteral("Medidor"), QStringLiteral("Meter")}), linha, 0);
    cbxInstrumento = new QComboBox(corpo);
    cbxInstrumento->setObjectName(QStringLiteral("cbxInstrumento"));
    db::Query instrumentos(&db::dataBase());
    // Only active meters of the company are offered.
    instrumentos.setSql({QStringLiteral("select i.serie_medidor, i.serie_eletrodo, i.descricao from vorta_pec.instrumento_ph i"),
                         QStringLiteral(" where i.codigo_empresa = :codigo_empresa and i.ativo = 1 order by i.serie_medidor")});
    instrumentos.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    instrumentos.open();
    for (instrumentos.first(); !instrumentos.eof(); instrumentos.next()) {
        const QString serie = instrumentos.fieldByName(QStringLiteral("serie_medidor")).asString();
        // The operator sees serial, electrode and description joined, with empty parts left out,
        // as in "A12 - eletrodo E7 - Bancada"; the item's data holds the serial alone, and that is
        // what btnGravarClick() sends.
        QStringList partes{serie};
        const QString eletrodo = instrumentos.fieldByName(QStringLiteral("serie_eletrodo")).asString();
        if (!eletrodo.isEmpty()) partes << QStringLiteral("eletrodo ") + eletrodo;
        const QString descricao = instrumentos.fieldByName(QStringLiteral("descricao")).asString();
        if (!descricao.isEmpty()) partes << descricao;
        cbxInstrumento->addItem(partes.join(QStringLiteral(" - ")), serie);
    }
    // A company that lists no meter names it by its serial.
    cbxInstrumento->setEditable(cbxInstrumento->count() == 0);
    g->addWidget(cbxInstrumento, linha++, 1, 1, 2);
    chkVerificacao = new QCheckBox(corpo);
    chkVerificacao->setObjectName(QStringLiteral("chkVerificacao"));
    siLang.add(chkVerificacao->objectName(), "text",
               {QStringLiteral("Verificação (fim de turno): um tampão"), QStringLiteral("Verificación (fin de turno): un tampón"),
                QStringLiteral("Check (end of shift): one buffer")});
    g->addWidget(chkVerificacao, linha++, 1, 1, 2);
    g->addWidget(rotulo("lblTemperatura", {QStringLiteral("Temperatura (°C)"), QStringLiteral("Temperatura (°C)"),
                                           QStringLiteral("Temperature (°C)")}),
                 linha, 0);
    // Five characters are enough for the extremes that temperatura() accepts with one decimal,
    // such as "100,0".
    edtTemperatura = texto("edtTemperatura", 5);
    edtTemperatura->setAlignment(Qt::AlignRight);
    g->addWidget(edtTemperatura, linha++, 1);
    g->addWidget(rotulo("lblLeituraMedidor", {QStringLiteral("Leitura do medidor"), QStringLiteral("Lectura del medidor"),
                                              QStringLiteral("Meter reading")}),
                 linha, 1);
    g->addWidget(rotulo("lblValorTampao", {QStringLiteral("Valor na temperatura"), QStringLiteral("Valor a la temperatura"),
                                           QStringLiteral("Value at the temperature")}),
                 linha++, 2);
    // One row per buffer. lblTampao, edtLeitura and lblEsperado run parallel to m_tampoes: index i
    // is the same buffer in all four, and the other methods rely on it. The object names count
    // from 1, so index 0 is edtLeitura1.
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
        // textChanged fires for setText() too, so a reading sent by the meter is judged just like
        // a typed one.
        connect(e, &QLineEdit::textChanged, this, [this] { mostraResultado(); });
        auto* esperado = new QLabel(corpo);
        esperado->setObjectName(QStringLiteral("lblEsperado%1").arg(i + 1));
        esperado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblTampao << l;
        edtLeitura << e;
        lblEsperado << esperado;
        g->addWidget(l, linha, 0);
        g->addWidget(e, linha, 1);
        g->addWidget(esperado, linha++, 2);
    }
    // Adds a row with a caption and a read-only figure, which stays blank until mostraResultado()
    // has a result to show.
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
    g->addWidget(rotulo("lblConjunto", {QStringLiteral("Tampões (marca)"), QStringLiteral("Tampones (marca)"),
                                        QStringLiteral("Buffers (brand)")}),
                 linha, 0);
    // Brand and lot are not required: btnGravarClick() sends them trimmed, even when empty.
    edtConjunto = texto("edtConjunto", 60);
    g->addWidget(edtConjunto, linha++, 1, 1, 2);
    g->addWidget(rotulo("lblLote", {QStringLiteral("Lote dos tampões"), QStringLiteral("Lote de los tampones"),
                                    QStringLiteral("Buffer lot")}),
                 linha, 0);
    edtLote = texto("edtLote", 40);
    g->addWidget(edtLote, linha++, 1, 1, 2);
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

    // A temperature the operator types is the typed one, whatever the meter sent before.
    connect(edtTemperatura, &QLineEdit::textEdited, this, [this] { m_temperaturaDoMedidor = false; });
    // Unlike textEdited above, this also answers setText(), so a temperature from the meter
    // updates the expected values without losing its mark as a meter value.
    connect(edtTemperatura, &QLineEdit::textChanged, this, [this] { mostraResultado(); });
    connect(chkVerificacao, &QCheckBox::toggled, this, [this] { mostraResultado(); });

    btnGravar = addToolButton(QStringLiteral("btnGravar"), QStringLiteral("&Gravar"), QStringLiteral("Gravar a calibração"));
    siLang.add(btnGravar->objectName(), "text", {QStringLiteral("&Gravar"), QStringLiteral("&Grabar"), QStringLiteral("&Save")});
    siLang.add(btnGravar->objectName(), "toolTip", {QStringLiteral("Gravar a calibração"),
                                                    QStringLiteral("Grabar la calibración"), QStringLiteral("Save the calibration")});
    btnRemedicao = addToolButton(QStringLiteral("btnRemedicao"), QStringLiteral("&Remedir"),
                                 QStringLiteral("Meias a medir novamente após uma verificação reprovada"));
    siLang.add(btnRemedicao->objectName(), "text",
               {QStringLiteral("&Remedir"), QStringLiteral("&Remedir"), QStringLiteral("&Re-read")});
    siLang.add(btnRemedicao->objectName(), "toolTip",
               {QStringLiteral("Meias a medir novamente após uma verificação reprovada"),
                QStringLiteral("Medias a medir de nuevo tras una verificación rechazada"),
                QStringLiteral("Halves to measure again after a failed check")});
    db::Query pendente(&db::dataBase());
    // Finds the company's latest check that still has a reading waiting to be taken again, that
    // is, with no re-reading time recorded. Only that one check is offered, even if earlier ones
    // also have readings waiting.
    pendente.setSql({QStringLiteral("select r.id_verificacao_ph from vorta_pec.remedicao_ph r"),
                     QStringLiteral("  join vorta_pec.calibracao_ph c on c.id_calibracao_ph = r.id_verificacao_ph"),
                     QStringLiteral(" where c.codigo_empresa = :codigo_empresa and r.data_hora_releitura is null"),
                     QStringLiteral(" order by c.data_hora desc, c.id_calibracao_ph desc limit 1")});
    pendente.setParam(QStringLiteral("codigo_empresa"), codigoEmpresa);
    pendente.open();
    if (!pendente.isEmpty()) idVerificacaoPendente = pendente.fieldByName(QStringLiteral("id_verificacao_ph")).value();
    // Settled once, when the dialog opens; with nothing pending the variant stays null and the
    // button disabled.
    btnRemedicao->setEnabled(!idVerificacaoPendente.isNull());
    connect(btnRemedicao, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnRemedicaoClick(); }); });
    // Puts B_Sair back at the end of the bar, behind the commands just added. removeAction() only
    // takes the action out without deleting it, so it can be added again; the loop walks the list
    // returned by actions(), not the bar itself.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Sair) {
            ToolBar1->removeAction(a);
            ToolBar1->addAction(a);
            break;
        }
    // The save can throw, and an exception must not leave a slot and pass through Qt's signal
    // delivery, so the click runs inside ui::runGuarded.
    connect(btnGravar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnGravarClick(); }); });
    // The buffer captions, the rule and the verdict are composed texts, so a language change has
    // to compose them again.
    aoTrocarIdioma(siLang, [this](int) { mostraResultado(); });
    // First fill of the labels and of btnGravar's state. It needs both calibration buttons'
    // toolbar work done and the result labels created, so it stays below them.
    mostraResultado();
    resize(620, 460);
    FormCreate();
    edtTemperatura->setFocus();
}

void TF_DigitacaoPHCalibracao::btnRemedicaoClick()
{
    if (!idVerificacaoPendente.isNull()) MostraRemedicaoPH(this, idVerificacaoPendente);
}

// Works with two decimals, the same as LeituraMedidor() writes into the box. The result is empty
// when the text yields no number; the pH range is checked in pontos(), not here.
std::optional<double> TF_DigitacaoPHCalibracao::leNumero(const QLineEdit* edit)
{
    // Read as every typed quantity of the module.
    return ui::readTypedQuantity(edit->text(), 2).value;
}

bool TF_DigitacaoPHCalibracao::verificacao() const { return chkVerificacao->isChecked(); }

// Indexes into m_tampoes of the buffers to be read now. With three buffers and the neutral one
// second, a calibration gives 0, 1, 2 and a check gives only 1. Visibility of the rows, the
// meter's readings and the points all follow this list.
QVector<int> TF_DigitacaoPHCalibracao::linhasLidas() const
{
    QVector<int> linhas;
    for (int i = 0; i < m_tampoes.size(); ++i) linhas << i;
    // Returning here on an empty list also guarantees that the index 0 used as fallback below
    // exists.
    if (!verificacao() || linhas.isEmpty()) return linhas;
    // A check reads the neutral buffer when the company uses it, else its first.
    const int neutro = int(m_tampoes.indexOf(kTampaoNeutroPH));
    return {neutro >= 0 ? neutro : 0};
}

std::optional<double> TF_DigitacaoPHCalibracao::temperatura() const
{
    // Tenths of a degree, as the server records and judges it.
    const std::optional<double> t = ui::readTypedQuantity(edtTemperatura->text(), 1).value;
    // Both limits are accepted. A value outside them counts as no temperature at all, so no
    // expected value is shown and no result is reached.
    if (!t || *t < -5 || *t > 100) return std::nullopt;
    return t;
}

// All or nothing: a missing temperature, a missing reading, or one not strictly between 0 and 14
// leaves no points, so a partial set is never judged. Hidden rows are not asked for, and what was
// typed in them before switching to a check is ignored.
std::optional<std::vector<PontoCalibracaoPH>> TF_DigitacaoPHCalibracao::pontos() const
{
    const std::optional<double> t = temperatura();
    if (!t) return std::nullopt;
    std::vector<double> tampoes, leituras;
    for (int i : linhasLidas()) {
        const std::optional<double> leitura = leNumero(edtLeitura.at(i));
        if (!leitura || *leitura <= 0 || *leitura >= 14) return std::nullopt;
        tampoes.push_back(m_tampoes.at(i));
        leituras.push_back(*leitura);
    }
    // This can still come back empty although every reading is there; mostraResultado() then tells
    // a temperature outside the table apart from an unfinished entry.
    return PontosNaTemperatura(m_tabela, tampoes, leituras, *t);
}

std::optional<ResultadoCalibracaoPH> TF_DigitacaoPHCalibracao::resultado() const
{
    const std::optional<std::vector<PontoCalibracaoPH>> p = pontos();
    // Calibration and check exclude each other: this one gives nothing while the check box is
    // ticked and resultadoVerificacao() gives nothing while it is not, so at most one of them has
    // a result.
    if (!p || verificacao()) return std::nullopt;
    return CalculaCalibracaoPH(*p, m_regra);
}

std::optional<ResultadoVerificacaoPH> TF_DigitacaoPHCalibracao::resultadoVerificacao() const
{
    const std::optional<std::vector<PontoCalibracaoPH>> p = pontos();
    // A check is judged on exactly one point; the size test also guards front().
    if (!p || p->size() != 1 || !verificacao()) return std::nullopt;
    return JulgaVerificacaoPH(p->front(), m_regra);
}

// Puts a reading from the meter into the first empty box among the rows in use. With "7,01" in the
// first and nothing in the second, 4.02 goes to the second; once all are filled, further readings
// are dropped until a box is emptied.
void TF_DigitacaoPHCalibracao::LeituraMedidor(double valor)
{
    // Buffers are read in order; a box emptied by the operator is read again.
    for (int i : linhasLidas())
        if (edtLeitura.at(i)->text().trimmed().isEmpty()) {
            edtLeitura.at(i)->setText(numero(valor, 2));
            return;
        }
}

void TF_DigitacaoPHCalibracao::TemperaturaMedidor(double celsius)
{
    // A temperature typed by the operator wins over the meter's. While the value is the meter's
    // own, each new one replaces it; if the operator clears the box, the meter may fill it again.
    if (!m_temperaturaDoMedidor && !edtTemperatura->text().trimmed().isEmpty()) return;
    // setText() does not fire textEdited, so the mark survives the next line. btnGravarClick()
    // records it as the origin of the temperature.
    m_temperaturaDoMedidor = true;
    edtTemperatura->setText(numero(celsius, 1));
}

// Recalculates everything on the dialog from the boxes' current contents and keeps no result, so
// it may be called at any time after the building. It runs at each change of a reading, the
// temperature, the check box or the language.
void TF_DigitacaoPHCalibracao::mostraResultado()
{
    const QVector<int> lidas = linhasLidas();
    const std::optional<double> t = temperatura();
    for (int i = 0; i < m_tampoes.size(); ++i) {
        const bool lida = lidas.contains(i);
        lblTampao.at(i)->setText(siLang.text(IDS_Tampao).arg(numero(m_tampoes.at(i), 2)));
        lblTampao.at(i)->setVisible(lida);
        edtLeitura.at(i)->setVisible(lida);
        lblEsperado.at(i)->setVisible(lida);
        // The expected value depends on buffer and temperature alone, so it appears before any
        // reading is entered.
        const std::optional<double> esperado = t ? ValorTampaoPH(m_tabela, m_tampoes.at(i), *t) : std::nullopt;
        lblEsperado.at(i)->setText(esperado ? numero(*esperado, 3) : QString());
        const std::optional<double> leitura = leNumero(edtLeitura.at(i));
        // Each reading is coloured by its own distance from the expected value, even during a
        // calibration, where the verdict comes from resultado() instead. The range of pontos() is
        // not applied here, so a reading of 15 may be coloured although it can never take part in
        // a result.
        const bool fora = leitura && esperado && !JulgaVerificacaoPH({m_tampoes.at(i), *leitura, *esperado}, m_regra).aprovada;
        edtLeitura.at(i)->setStyleSheet(fora ? QStringLiteral("color: #c00000;") : QString());
    }
    lblRegra->setText(siLang.text(IDS_Regra).arg(numero(m_regra.tolerancia, 2), numero(m_regra.inclinacaoMinima, 0),
                                                 numero(m_regra.inclinacaoMaxima, 0)));
    const std::optional<ResultadoCalibracaoPH> r = resultado();
    const std::optional<ResultadoVerificacaoPH> v = resultadoVerificacao();
    txtInclinacao->setText(r ? numero(r->inclinacao, 2) : QString());
    // A single buffer gives an offset but no slope, so a check fills only this figure and leaves
    // the slope blank.
    txtDesvio->setText(r ? numero(r->desvio, 3) : v ? numero(v->desvio, 3) : QString());
    // Three states: accepted, refused, or no verdict yet. Below, the empty state gives the neutral
    // text and colour and keeps the save disabled.
    const std::optional<bool> aprovada = r ? std::optional<bool>(r->aprovada()) : v ? std::optional<bool>(v->aprovada) : std::nullopt;
    // Tells why there is no verdict: the table lacks a buffer in use at this temperature, or the
    // entry is merely unfinished. The lambda comes last in the chain, so it runs only once t is
    // known to hold a value. The table message can therefore appear before any reading is typed.
    const bool semTabela = t && !aprovada && !pontos() && [&] {
        for (int i : lidas)
            if (!ValorTampaoPH(m_tabela, m_tampoes.at(i), *t)) return true;
        return false;
    }();
    txtResultado->setText(aprovada ? siLang.text(*aprovada ? IDS_Aprovada : IDS_Reprovada)
                                   : siLang.text(semTabela ? IDS_SemTabela : IDS_Incompleta));
    txtResultado->setStyleSheet(!aprovada ? QString()
                                : *aprovada ? QStringLiteral("color: white; background: #1e8c2e;")
                                            : QStringLiteral("color: white; background: #c00000;"));
    // Any verdict can be saved, a refusal included, because a refused calibration or check is also
    // recorded.
    btnGravar->setEnabled(aprovada.has_value());
}

void TF_DigitacaoPHCalibracao::btnGravarClick()
{
    // Asked first although pontos() also fails without a temperature, so that the message names
    // what is missing and the focus goes to the right box.
    if (!temperatura()) {
        MensagemPadrao(QStringLiteral("Informe a temperatura dos tampões (-5 a 100 °C)."), kFonteMensagem, true);
        edtTemperatura->setFocus();
        return;
    }
    const std::optional<std::vector<PontoCalibracaoPH>> p = pontos();
    if (!p) {
        MensagemPadrao(QStringLiteral("Informe a leitura do medidor em cada tampão, numa temperatura da tabela dos tampões."),
                       kFonteMensagem, true);
        return;
    }
    // An editable box means the company lists no meters and the text is the serial itself.
    // Otherwise the text also carries electrode and description, and the serial must come from the
    // item's data.
    const QString serie = cbxInstrumento->isEditable() ? cbxInstrumento->currentText().trimmed()
                                                       : cbxInstrumento->currentData().toString();
    if (serie.isEmpty()) {
        MensagemPadrao(QStringLiteral("Informe o medidor calibrado."), kFonteMensagem, true);
        cbxInstrumento->setFocus();
        return;
    }
    QVector<double> tampoes, leituras;
    // Buffers and readings are taken from the same points, so the two arrays sent have equal
    // length and matching positions; in a check each holds one element.
    for (const PontoCalibracaoPH& ponto : *p) {
        tampoes << ponto.tampao;
        leituras << ponto.leitura;
    }

    db::Query grava(&db::dataBase());
    // The routine is called through a select, so open() is what performs the save. It receives the
    // raw readings and not the slope, offset or verdict shown on the dialog; those recorded are
    // read back below.
    grava.setSql({QStringLiteral("select vorta_pec.calibracao_ph_grava(:codigo_empresa, :tipo, :serie_medidor,"),
                  QStringLiteral("           cast(:tampoes as numeric[]), cast(:leituras as numeric[]), :temperatura,"),
                  QStringLiteral("           :origem_temperatura, :conjunto_tampoes, :lote_tampoes) id_calibracao_ph from dual")});
    grava.setParam(QStringLiteral("codigo_empresa"), m_empresa);
    grava.setParam(QStringLiteral("tipo"), verificacao() ? QStringLiteral("V") : QStringLiteral("C"));
    grava.setParam(QStringLiteral("serie_medidor"), serie);
    // Bound as text and cast to numeric[] by the statement, for instance {4.01,7.00}.
    grava.setParam(QStringLiteral("tampoes"), vetor(tampoes, 2));
    grava.setParam(QStringLiteral("leituras"), vetor(leituras, 3));
    grava.setParam(QStringLiteral("temperatura"), *temperatura());
    // "M" when the value came from the meter, "D" when the operator typed it.
    grava.setParam(QStringLiteral("origem_temperatura"), m_temperaturaDoMedidor ? QStringLiteral("M") : QStringLiteral("D"));
    grava.setParam(QStringLiteral("conjunto_tampoes"), edtConjunto->text().trimmed());
    grava.setParam(QStringLiteral("lote_tampoes"), edtLote->text().trimmed());
    grava.open();
    idCalibracao = grava.fieldByName(QStringLiteral("id_calibracao_ph")).value();
    // The record as the server wrote it (its own statement: the routine's row is not seen by the one that wrote it).
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select c.tipo, c.aprovada, c.inclinacao, c.desvio from vorta_pec.calibracao_ph c"),
              QStringLiteral(" where c.id_calibracao_ph = :id_calibracao_ph")});
    q.setParam(QStringLiteral("id_calibracao_ph"), idCalibracao);
    q.open();
    // The exception skips accept(), so the dialog does not close as if the calibration had been
    // saved.
    if (q.isEmpty()) throw std::runtime_error("calibração não gravada");
    // The server's verdict is the one recorded; the operator hears it when it refuses.
    const bool aprovada = q.fieldByName(QStringLiteral("aprovada")).asInteger() == 1;
    // The recorded type chooses the message, since a check has only an offset to report. An
    // accepted check or calibration closes without a message.
    if (q.fieldByName(QStringLiteral("tipo")).asString() == QLatin1String("V")) {
        if (!aprovada) {
            MensagemPadrao(QStringLiteral("Verificação REPROVADA (desvio %1). O medidor fica sem calibração válida: calibre-o "
                                          "e meça de novo as meias listadas.")
                               .arg(numero(q.fieldByName(QStringLiteral("desvio")).asFloat(), 3)),
                           kFonteMensagem, true);
            // Lists the readings this failed check puts in doubt, before the dialog closes.
            MostraRemedicaoPH(this, idCalibracao);
        }
    } else if (!aprovada) {
        MensagemPadrao(QStringLiteral("Calibração REPROVADA (inclinação %1 %, desvio %2). O medidor continua sem calibração "
                                      "válida: verifique a sonda e os tampões e calibre novamente.")
                           .arg(numero(q.fieldByName(QStringLiteral("inclinacao")).asFloat(), 2),
                                numero(q.fieldByName(QStringLiteral("desvio")).asFloat(), 3)),
                       kFonteMensagem, true);
    }
    // Reached on a refusal too: accepting means the record was written, not that the meter passed.
    // The detail screen reads the resulting state from the server afterwards.
    accept();
}

// ---------------------------------------------------------------- on the detail screen

QVariant TF_DigitacaoPHDetalhe::empresaCalibracao() const
{
    // The company is that of the production line selected on the session list. Light, refusal rule
    // and dialog all take it from here, so they speak of the same company; without a list screen
    // the result is an invalid QVariant.
    const TF_DigitacaoPH* lista = listaSessoes();
    return lista ? lista->Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value() : QVariant();
}

void TF_DigitacaoPHDetalhe::CriaCalibracao(QWidget* faixa, QHBoxLayout* h)
{
    // Builds the light and its label into the strip. btnCalibracao must already exist, since it is
    // connected at the end.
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
    // Shows again the state last read, now in the new language, without a query to the server.
    aoTrocarIdioma(siLang, [this](int) { MostraCalibracao(m_ciclo.calibracao()); });
    // A calibration runs out while the screen stays open.
    auto* relogio = new QTimer(this);
    relogio->setObjectName(QStringLiteral("tmrCalibracao"));
    // Once a minute, and only while the screen is visible, the state is read again. The label can
    // thus lag by up to a minute, which is why recusaCalibracao() does not rely on it. The timer
    // belongs to the screen and ends with it.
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
    // The cycle gets the state before the light and label are set, so the rule that refuses
    // readings and what the operator sees come from the same answer.
    m_ciclo.calibracaoLida(situacao);
    ComLedCalibracao->setLit(!situacao.vencida);
    // Being due takes precedence over any validity time the server sent along. Otherwise a time of
    // 14:30 gives "Calibração pH válida até 14:30".
    if (situacao.vencida)
        lblCalibracao->setText(siLang.text(IDS_CalibracaoVencida));
    else if (situacao.validaAte.isValid())
        lblCalibracao->setText(siLang.text(IDS_CalibracaoValida).arg(situacao.validaAte.toString(QStringLiteral("HH:mm"))));
    else
        lblCalibracao->setText(siLang.text(IDS_CalibracaoSemLimite));
}

QString TF_DigitacaoPHDetalhe::recusaCalibracao(bool digitada)
{
    // Reads the state anew before judging, so a calibration that ran out since the last tick of
    // the timer already counts for this reading, and the light changes together with the answer.
    MostraCalibracao(LeSituacaoCalibracaoPH(empresaCalibracao()));
    return m_ciclo.recusaCalibracao(digitada);
}

void TF_DigitacaoPHDetalhe::btnCalibracaoClick()
{
    // The meter's packets go to the dialog while it is open (see DataPacketLeitorPHPacket).
    std::unique_ptr<TF_DigitacaoPHCalibracao> dialogo(new TF_DigitacaoPHCalibracao(this, empresaCalibracao()));
    // A borrowed pointer; the unique_ptr owns the dialog. It must be null again before the dialog
    // is destroyed, or a packet could be sent to a deleted object.
    m_calibracao = dialogo.get();
    m_ciclo.calibracaoAberta();
    // Undoes both steps on every way out, an exception from the dialog included. Being declared
    // after dialogo, it is destroyed first, so m_calibracao is cleared while the dialog still
    // exists.
    struct Fim {
        TF_DigitacaoPHDetalhe* tela;
        ~Fim()
        {
            tela->m_ciclo.calibracaoFechada();
            tela->m_calibracao = nullptr;
        }
    } fim{this};
    ui::interaction().runModal(dialogo.get());
    // Read again however the dialog ended, because a saved refusal changes the state as well. The
    // cycle is still marked as in calibration at this point; Fim closes it on return.
    AtualizaCalibracao();
}
