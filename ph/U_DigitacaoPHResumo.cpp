// The session's figures live on the detail screen: halves read, pending and written off,
// mean, share above 6.0 and within the session's limits, and the distribution per band, from
// the same unit the printed map takes them from.
#include "ph/U_DigitacaoPHResumo.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Turns the pH rows a session holds in memory into label texts and a bar chart on the detail
// screen. CriaResumo builds the widgets and ties them to the row dataset, so a reset or a changed
// row leads to AtualizaResumo. That method gets its statistics from estatisticaSessao, writes them
// to the labels and passes them to the chart, which keeps them for paintEvent. Limits take a
// separate path: CarregaLimitesResumo queries them into m_parametrosLimites, and estatisticaSessao
// falls back to a default LimitesPH while that list lacks its three values.
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);
const QString kValorPh = QStringLiteral("VALOR_PH");

// Bands in tenths of pH (54 = 5.40 to 5.49), as the figures name them.
int faixaDe(double ph) { return int(std::lround(ph * 100) / 10); }

} // namespace

GraficoFaixasPH::GraficoFaixasPH(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void GraficoFaixasPH::setEstatistica(const EstatisticaPH& estatistica)
{
    // Keeps its own copy, because AtualizaResumo passes a local that is gone by the time Qt
    // paints; update() merely queues the repaint.
    m_estatistica = estatistica;
    update();
}

void GraficoFaixasPH::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const EstatisticaPH& e = m_estatistica;
    // The axis spans the readings, 6.0 and the limits, so the marks always show.
    int primeira = faixaDe(6.0), ultima = faixaDe(6.0);
    // Both ends start at band 60, so an empty session still gives a usable axis of at least one
    // band.
    for (const auto& f : e.faixas) {
        primeira = std::min(primeira, f.first);
        ultima = std::max(ultima, f.first);
    }
    if (e.limites.definidos) {
        primeira = std::min(primeira, faixaDe(e.limites.minimo));
        ultima = std::max(ultima, faixaDe(e.limites.maximo));
    }
    // Starting at 1 keeps the bar height division below from dividing by zero when no band has a
    // count.
    int maior = 1;
    for (const auto& f : e.faixas) maior = std::max(maior, f.second);
    const int n = ultima - primeira + 1;
    const QFontMetrics fm(font());
    // The strip left free on top takes the count above the tallest bar, and the one at the bottom
    // takes the band labels.
    const QRectF area = QRectF(rect()).adjusted(4, fm.height() + 2, -4, -(fm.height() + 4));
    const double largura = area.width() / n;
    // Places a pH value, not a whole band, on the axis: with primeira at 54, 6.0 falls (60 - 54) =
    // 6 band widths from the left, on the left edge of band 60.
    auto xDe = [&](double ph) { return area.left() + (ph * 10.0 - primeira) * largura; };

    for (const auto& f : e.faixas) {
        // Heights are relative to the fullest band: with maior at 20, a band of 5 readings takes a
        // quarter of the area. The bar is inset by one pixel on both sides to part it from its
        // neighbours.
        const double h = area.height() * f.second / maior;
        const QRectF barra(area.left() + (f.first - primeira) * largura + 1, area.bottom() - h, largura - 2, h);
        // The colour is decided per band, not per reading: with limits 5.40 and 5.79, bands 54 to
        // 57 are blue while 53 and 58 are red. Without defined limits no bar turns red.
        const bool fora = e.limites.definidos
            && (f.first < faixaDe(e.limites.minimo) || f.first > faixaDe(e.limites.maximo));
        p.fillRect(barra, fora ? QColor(0xc0, 0x40, 0x40) : QColor(0x3a, 0x78, 0xb4));
        p.setPen(palette().text().color());
        p.drawText(QRectF(barra.left(), barra.top() - fm.height(), barra.width(), fm.height()), Qt::AlignCenter,
                   QString::number(f.second));
    }
    p.setPen(palette().text().color());
    p.drawLine(area.bottomLeft(), area.bottomRight());
    // A label every band when they fit, else every other one.
    const int passo = largura >= fm.horizontalAdvance(QStringLiteral("0,0 ")) ? 1 : 2;
    for (int b = primeira; b <= ultima; b += passo)
        p.drawText(QRectF(area.left() + (b - primeira) * largura, area.bottom() + 2, largura * passo, fm.height()),
                   Qt::AlignLeft, kBr.toString(b / 10.0, 'f', 1));
    // Called after the bars are drawn, so the dashed lines stay visible on top of them; they start
    // one text height above the area to stand out over the tallest bar too.
    auto marca = [&](double ph, const QColor& cor) {
        QPen pen(cor, 2, Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(xDe(ph), area.top() - fm.height()), QPointF(xDe(ph), area.bottom()));
    };
    marca(6.0, QColor(0xd0, 0x80, 0x00));
    if (e.limites.definidos) {
        marca(e.limites.minimo, QColor(0x1e, 0x8c, 0x2e));
        // The maximum itself is within the limits, so its mark goes one hundredth further: for
        // 5.79 the line is drawn at 5.80, the right edge of band 57.
        marca(e.limites.maximo + 0.01, QColor(0x1e, 0x8c, 0x2e));
    }
}

// ---------------------------------------------------------------- on the detail screen

QWidget* TF_DigitacaoPHDetalhe::CriaResumo(QWidget* pai)
{
    grbResumo = new QGroupBox(pai);
    grbResumo->setObjectName(QStringLiteral("grbResumo"));
    siLang.add(grbResumo->objectName(), "title",
               {QStringLiteral("Resumo da Sessão"), QStringLiteral("Resumen de la Sesión"), QStringLiteral("Session Figures")});
    auto* g = new QGridLayout(grbResumo);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(2);
    int linha = 0;
    // Adds a caption and its bold value side by side in the current row. linha is captured by
    // reference, so the ++linha between calls moves the next pair down. The two object names
    // differ only in their lbl or txt prefix, and AtualizaResumo relies on that to find the
    // caption of a value.
    auto figura = [&](const char* nome, const ui::Texts& texto, int coluna) {
        auto* l = new QLabel(texto.portuguese, grbResumo);
        l->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(nome));
        siLang.add(l->objectName(), "text", texto);
        auto* v = new QLabel(grbResumo);
        v->setObjectName(QStringLiteral("txt") + QString::fromLatin1(nome));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont forte = v->font();
        forte.setBold(true);
        v->setFont(forte);
        g->addWidget(l, linha, coluna);
        g->addWidget(v, linha, coluna + 1);
        return v;
    };
    txtResumoLidas = figura("ResumoLidas", {QStringLiteral("Lidas"), QStringLiteral("Leídas"), QStringLiteral("Read")}, 0);
    txtResumoPendentes = figura("ResumoPendentes", {QStringLiteral("Pendentes"), QStringLiteral("Pendientes"),
                                                    QStringLiteral("Pending")}, 2);
    ++linha;
    txtResumoMedia = figura("ResumoMedia", {QStringLiteral("Média"), QStringLiteral("Promedio"), QStringLiteral("Mean")}, 0);
    txtResumoAcima6 = figura("ResumoAcima6", {QStringLiteral("Acima de 6,0"), QStringLiteral("Sobre 6,0"),
                                              QStringLiteral("Above 6.0")}, 2);
    ++linha;
    txtResumoLimites = figura("ResumoLimites", {QStringLiteral("Dentro dos limites"), QStringLiteral("Dentro de los límites"),
                                                QStringLiteral("Within limits")}, 0);
    txtResumoBaixadas = figura("ResumoBaixadas", {QStringLiteral("Baixadas sem pH"), QStringLiteral("Bajas sin pH"),
                                                  QStringLiteral("Written off without pH")}, 2);
    ++linha;
    txtResumoConformes = figura("ResumoConformes", {QStringLiteral("Conformes p/ maturação"),
                                                    QStringLiteral("Conformes p/ maduración"),
                                                    QStringLiteral("Compliant for maturation")}, 0);
    txtResumoNaoConformes = figura("ResumoNaoConformes", {QStringLiteral("Não conformes"), QStringLiteral("No conformes"),
                                                          QStringLiteral("Not compliant")}, 2);
    ++linha;
    txtResumoSemDecisao = figura("ResumoSemDecisao", {QStringLiteral("Sem decisão"), QStringLiteral("Sin decisión"),
                                                      QStringLiteral("Undecided")}, 0);
    ++linha;
    grfFaixasPH = new GraficoFaixasPH(grbResumo);
    grfFaixasPH->setObjectName(QStringLiteral("grfFaixasPH"));
    g->addWidget(grfFaixasPH, linha, 0, 1, 4);
    // Columns 1 and 3 hold the values; giving them the spare width keeps the captions at their
    // natural size.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // After each stored reading the rows are read again (reset) or a row changes: the figures
    // follow from the rows in memory.
    connect(Q_Historico_Abertura_Camara_Item, &db::Dataset::reset, this, [this] { AtualizaResumo(); });
    connect(Q_Historico_Abertura_Camara_Item, &db::Dataset::rowChanged, this, [this] {
        // A refresh walks through the whole set of rows, so row changes signalled while this flag
        // is set are passed over; a reset refreshes regardless of it.
        if (!v_selecionando_registros) AtualizaResumo();
    });
    return grbResumo;
}

// Reads the limits of the company given by empresaCalibracao() and refreshes the figures. It may
// run before CriaResumo, since AtualizaResumo returns at once while there is no group box.
void TF_DigitacaoPHDetalhe::CarregaLimitesResumo()
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select pp.ph_minimo, pp.ph_maximo, pp.ph_maximo_nao_maturado"),
              QStringLiteral("  from vorta_pcp.parametros pp"),
              QStringLiteral(" where pp.codigo_empresa = :codigo_empresa")});
    q.setParam(QStringLiteral("codigo_empresa"), empresaCalibracao());
    q.open();
    // The order minimum, maximum, maximum without maturation is what estatisticaSessao indexes as
    // 0, 1 and 2. A company without a parameter row still yields three entries, each a null
    // variant.
    m_parametrosLimites = {q.isEmpty() ? QVariant() : q.fieldByName(QStringLiteral("ph_minimo")).value(),
                           q.isEmpty() ? QVariant() : q.fieldByName(QStringLiteral("ph_maximo")).value(),
                           q.isEmpty() ? QVariant() : q.fieldByName(QStringLiteral("ph_maximo_nao_maturado")).value()};
    AtualizaResumo();
}

// Works from the rows already in memory and runs no query, so it can be called after each row
// change. An inactive query or a missing pH column gives empty lists rather than an error.
EstatisticaPH TF_DigitacaoPHDetalhe::estatisticaSessao() const
{
    const db::Query& item = *Q_Historico_Abertura_Camara_Item;
    QVector<QVariant> valores;
    // Runs parallel to valores: entry i of both lists describes row i, so the two must be appended
    // together.
    QVector<bool> baixadas;   // written off by hand: never to be read
    const int coluna = item.fieldIndex(kValorPh);
    const int tipo = item.fieldIndex(QStringLiteral("TIPO_PESAGEM"));
    if (item.active() && coluna >= 0) {
        valores.reserve(item.recordCount());
        baixadas.reserve(item.recordCount());
        for (int i = 0; i < item.recordCount(); ++i) {
            valores.append(item.value(i, coluna));
            // Type M marks a half as written off; if the column is absent, no row counts as such.
            baixadas.append(tipo >= 0 && item.value(i, tipo).toString() == QLatin1String("M"));
        }
    }
    // The tests run from left to right: the table must exist, be active and have the column before
    // its value is read. If one fails, the session is treated as not being for maturation.
    const bool maturacao = MainTable && MainTable->active() && MainTable->fieldIndex(QStringLiteral("MATURACAO")) >= 0
        && MainTable->fieldByName(QStringLiteral("MATURACAO")).asInteger() == 1;
    const QVariantList& p = m_parametrosLimites;
    const LimitesPH limites = p.size() == 3 ? limitesDaChecagem(p[0], p[1], p[2], maturacao) : LimitesPH{};
    return calculaEstatisticaPH(valores, limites, baixadas);
}

// Recomputes everything from the rows instead of adjusting the previous figures, so repeated calls
// give the same result.
void TF_DigitacaoPHDetalhe::AtualizaResumo()
{
    if (!grbResumo) return;
    const EstatisticaPH e = estatisticaSessao();
    auto numero = [](double v, int casas) { return kBr.toString(v, 'f', casas); };
    txtResumoLidas->setText(QString::number(e.leituras));
    txtResumoPendentes->setText(QString::number(e.pendentes));
    txtResumoBaixadas->setText(QString::number(e.baixadasSemPH));
    // A dash tells a session with no readings apart from a real figure of zero; the two
    // percentages below follow the same rule.
    txtResumoMedia->setText(e.leituras ? numero(e.media, 2) : QStringLiteral("-"));
    txtResumoAcima6->setText(e.leituras ? numero(e.percentualAcima6, 1) + QLatin1Char('%') : QStringLiteral("-"));
    txtResumoLimites->setText(e.leituras && e.limites.definidos
                                  ? QStringLiteral("%1% (%2 – %3)").arg(numero(e.percentualDentroLimites, 1),
                                                                       numero(e.limites.minimo, 2), numero(e.limites.maximo, 2))
                                  : QStringLiteral("-"));
    grfFaixasPH->setEstatistica(e);

    // The server's decision per half ('C', 'N', 'I'); none outside maturation sessions.
    int conformes = 0, naoConformes = 0, semDecisao = 0;
    const db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // An index of -1, for an inactive query or a missing column, stops the loop below before its
    // first pass.
    const int situacao = item.active() ? item.fieldIndex(QStringLiteral("SITUACAO_MATURACAO")) : -1;
    for (int i = 0; situacao >= 0 && i < item.recordCount(); ++i) {
        const QString s = item.value(i, situacao).toString();
        if (s == QLatin1String("C")) ++conformes;
        else if (s == QLatin1String("N")) ++naoConformes;
        else if (s == QLatin1String("I")) ++semDecisao;
    }
    // Rows with another value or none are not counted. A session without a single decision
    // therefore hides these three figures, whatever its MATURACAO field says.
    const bool maturacao = conformes + naoConformes + semDecisao > 0;
    for (QLabel* l : {txtResumoConformes, txtResumoNaoConformes, txtResumoSemDecisao}) {
        l->setVisible(maturacao);
        // Dropping the three-letter prefix leads from value to caption: txtResumoConformes gives
        // ResumoConformes, then lblResumoConformes.
        if (auto* rotulo = grbResumo->findChild<QLabel*>(QStringLiteral("lbl") + l->objectName().mid(3)))
            rotulo->setVisible(maturacao);
    }
    txtResumoConformes->setText(QString::number(conformes));
    txtResumoNaoConformes->setText(QString::number(naoConformes));
    txtResumoSemDecisao->setText(QString::number(semDecisao));
}
