/*
 * Fills and prints a report that sets one supplier beside the whole plant for a period. The dialog
 * holds seven queries with the same SQL text, and AbreConsultas gives them their grouping and
 * their filter, which either names the supplier or leaves it open. The buttons call AbreConsultas
 * first and relatorio second, because relatorio reads rows from the open queries. relatorio
 * returns bands whose draw functions run later: most work on copies taken while it is built, but
 * the comparison rows read the total queries while drawing, so the dialog and its queries must
 * still exist then.
 */
#include "ph/U_AnalisePHFornecedor.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <memory>

namespace {

using analiseph::Agrupamento;
using analiseph::Figura;

// Fixed to Brazilian formatting so the printed numbers do not follow the workstation's settings:
// 5.85 with two decimals prints as 5,85.
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);
const QColor kFornecedor(0xC6, 0x6A, 0x28);
const QColor kPlanta(0x4A, 0x6F, 0xA5);

QString numero(double v, int casas) { return kBr.toString(v, 'f', casas); }
// A figure without a value prints as a dash, which keeps it apart from a real zero.
QString opcional(const std::optional<double>& v, int casas) { return v ? numero(*v, casas) : QStringLiteral("-"); }

QFont fonteRelatorio(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

// Takes the single row of an ungrouped query. With no rows it hands back a default Figura, so the
// callers need no check of their own for an empty result.
Figura total(db::Query* q)
{
    const QVector<Figura> f = analiseph::leFiguras(*q);
    return f.isEmpty() ? Figura{} : f.first();
}

// Share of the halves per 0.1 band, by band (tenths of pH).
QMap<int, double> distribuicao(db::Query* q)
{
    // Two passes are needed, since a share can only be worked out once the halves of the whole set
    // are summed. Bands 58 and 59 with 30 and 10 halves give 75 and 25 %. When the sum is zero the
    // shares are set to 0 instead of dividing by it.
    QMap<int, double> d;
    int meias = 0;
    const QVector<Figura> faixas = analiseph::leFiguras(*q);
    for (const Figura& f : faixas) meias += f.meias;
    for (const Figura& f : faixas) d[f.chave.toInt()] = meias ? 100.0 * f.meias / meias : 0;
    return d;
}

// Columns of the lot table and of the comparison: name, halves, mean, spread, shares.
const qreal kColunas[] = {0, 0.40, 0.52, 0.64, 0.78, 0.89, 1.0};

void linhaDeFiguras(report::Context& c, const QPointF& o, qreal y, qreal w, const QString& nome, const Figura& f)
{
    // The mean and the share above 6.0 are plain numbers, so they are replaced by a dash when no
    // halves were read. The spread and the share within limits are optional and bring their own
    // absence.
    const QString valores[] = {nome,
                               QString::number(f.meias),
                               f.meias ? numero(f.media, 2) : QStringLiteral("-"),
                               opcional(f.desvio, 3),
                               f.meias ? numero(f.pctAcima6, 1) : QStringLiteral("-"),
                               opcional(f.pctDentroLimites, 1)};
    // kColunas holds seven edges for these six columns, so i + 1 stays inside it for the last one.
    // With w = 200 the second column runs from 80 to 104 mm.
    for (int i = 0; i < 6; ++i) {
        const QRectF caixa(w * kColunas[i], y, w * (kColunas[i + 1] - kColunas[i]), 5);
        // The metrics are taken for the painter's own device, so the text is measured in the same
        // units as c.mm gives. The 2 mm taken off the width are the 1 mm margins on both sides of
        // the box.
        const QFontMetricsF fm(c.painter.font(), c.painter.device());
        c.text(o, caixa.adjusted(1, 0, -1, 0), fm.elidedText(valores[i], Qt::ElideRight, c.mm(caixa.width() - 2)),
               (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
}

// Uses the same column edges, margins and alignments as linhaDeFiguras, so a change of layout in
// one has to be made in the other or the titles leave their figures.
void tituloDasColunas(report::Context& c, const QPointF& o, qreal y, qreal w, const QString& primeira)
{
    c.painter.setFont(fonteRelatorio(8, true));
    const QString titulos[] = {primeira, QStringLiteral("Meias lidas"), QStringLiteral("Média"),
                               QStringLiteral("Desvio padrão"), QStringLiteral("% acima de 6,0"),
                               QStringLiteral("% nos limites")};
    for (int i = 0; i < 6; ++i)
        c.text(o, QRectF(w * kColunas[i], y, w * (kColunas[i + 1] - kColunas[i]), 5).adjusted(1, 0, -1, 0), titulos[i],
               (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    // The position is in millimetres but the length is in device units, hence the conversion of w
    // here; callers that have the band's width pass it as it is.
    c.line(o, y + 5.5, c.mm(w));
}

void legenda(report::Context& c, const QPointF& o, qreal x, qreal y)
{
    c.painter.setFont(fonteRelatorio(7));
    const std::pair<QColor, QString> itens[] = {{kFornecedor, QStringLiteral("Fornecedor")},
                                                {kPlanta, QStringLiteral("Planta")}};
    // x moves 30 mm per entry: a 3 mm colour square, then the name from 4 mm on in a box 25 mm
    // wide.
    for (const auto& [cor, nome] : itens) {
        c.painter.fillRect(QRectF(o.x() + c.mm(x), o.y() + c.mm(y + 1), c.mm(3), c.mm(3)), cor);
        c.text(o, {x + 4, y, 25, 5}, nome);
        x += 30;
    }
}

// Supplier's and plant's share of halves per 0.1 band, side by side.
void graficoDistribuicao(report::Context& c, const QPointF& o, const QRectF& mm, const QMap<int, double>& fornecedor,
                         const QMap<int, double>& planta)
{
    // The two key lists may repeat a band; that does no harm, because after sorting only the first
    // and last entries are used.
    QList<int> faixas = fornecedor.keys() + planta.keys();
    std::sort(faixas.begin(), faixas.end());
    if (faixas.isEmpty()) return;
    // The axis covers the bands between the lowest and the highest, also those without halves, so
    // gaps keep their place. Bands 54 to 62 give n = 9, labelled 5,4 to 6,2.
    const int primeira = faixas.first(), ultima = faixas.last(), n = ultima - primeira + 1;
    // Starting at 1 keeps the division below valid when the shares are all zero. Both series share
    // this scale, otherwise their bars could not be compared.
    double maior = 1;
    for (double v : fornecedor) maior = std::max(maior, v);
    for (double v : planta) maior = std::max(maior, v);
    const QPointF base(o.x() + c.mm(mm.left() + 8), o.y() + c.mm(mm.bottom() - 6));
    // The 12 mm taken off the height leave 6 mm above for the legend and 6 mm below the axis for
    // the labels. A 62 mm high area therefore draws its tallest bar 50 mm high.
    const qreal altura = c.mm(mm.height() - 12), largura = c.mm(mm.width() - 10), passo = largura / n;
    c.painter.setPen(QPen(Qt::black, c.mm(0.2)));
    c.painter.drawLine(base, base + QPointF(largura, 0));
    c.painter.setFont(fonteRelatorio(n > 25 ? 5 : 6));
    for (int k = 0; k < n; ++k) {
        const int faixa = primeira + k;
        const qreal x = base.x() + passo * k;
        // value() yields 0 for a band that one side does not have, which draws a bar of no height.
        const double valores[] = {fornecedor.value(faixa), planta.value(faixa)};
        const QColor cores[] = {kFornecedor, kPlanta};
        for (int s = 0; s < 2; ++s) {
            const qreal h = altura * valores[s] / maior;
            // The two bars fill 0.1 to 0.5 and 0.5 to 0.9 of the step, so they touch each other
            // and leave a gap to the next band.
            c.painter.fillRect(QRectF(x + passo * (0.1 + 0.4 * s), base.y() - h, passo * 0.4, h), cores[s]);
        }
        c.painter.drawText(QRectF(x, base.y() + c.mm(0.5), passo, c.mm(4)), Qt::AlignCenter, numero(faixa / 10.0, 1));
    }
    legenda(c, o, mm.left(), mm.top());
}

// Daily share above 6.0 of the supplier and of the plant, as lines over the period.
void graficoTendencia(report::Context& c, const QPointF& o, const QRectF& mm, const analiseph::Filtro& filtro,
                      const QVector<Figura>& fornecedor, const QVector<Figura>& planta)
{
    // A period of one day has a distance of zero; the minimum of 1 avoids dividing by it and puts
    // that day's point on the left edge. From the 1st to the 11th the distance is 10, and the 6th
    // falls in the middle.
    const qint64 dias = std::max<qint64>(1, filtro.inicio.daysTo(filtro.fim));
    const QPointF base(o.x() + c.mm(mm.left() + 10), o.y() + c.mm(mm.bottom() - 6));
    const qreal altura = c.mm(mm.height() - 12), largura = c.mm(mm.width() - 12);
    // The scale reaches at least 10 %, so small shares are not stretched over the full height. A
    // higher share in either series raises it for both.
    double maior = 10;
    for (const auto* serie : {&fornecedor, &planta})
        for (const Figura& f : *serie) maior = std::max(maior, f.pctAcima6);
    c.painter.setPen(QPen(Qt::black, c.mm(0.2)));
    c.painter.drawLine(base, base + QPointF(largura, 0));
    c.painter.drawLine(base, base - QPointF(0, altura));
    c.painter.setFont(fonteRelatorio(6));
    c.painter.drawText(QRectF(base.x() - c.mm(10), base.y() - altura - c.mm(2), c.mm(9), c.mm(4)),
                       Qt::AlignRight | Qt::AlignVCenter, numero(maior, 0) + QLatin1Char('%'));
    c.painter.drawText(QRectF(base.x(), base.y() + c.mm(0.5), c.mm(30), c.mm(4)), Qt::AlignLeft,
                       filtro.inicio.toString(QStringLiteral("dd/MM/yyyy")));
    c.painter.drawText(QRectF(base.x() + largura - c.mm(30), base.y() + c.mm(0.5), c.mm(30), c.mm(4)), Qt::AlignRight,
                       filtro.fim.toString(QStringLiteral("dd/MM/yyyy")));
    // The plant comes first so that the supplier's line and dots are painted over it where they
    // meet.
    const std::pair<const QVector<Figura>*, QColor> series[] = {{&planta, kPlanta}, {&fornecedor, kFornecedor}};
    for (const auto& [serie, cor] : series) {
        QPainterPath caminho;
        for (const Figura& f : *serie) {
            const QPointF p(base.x() + largura * filtro.inicio.daysTo(f.dia) / dias, base.y() - altura * f.pctAcima6 / maior);
            // The first point only places the path; later ones add a line. A day without figures
            // has no point, and its neighbours are joined straight across it.
            if (caminho.elementCount() == 0) caminho.moveTo(p); else caminho.lineTo(p);
            c.painter.setBrush(cor);
            c.painter.setPen(Qt::NoPen);
            c.painter.drawEllipse(p, c.mm(0.8), c.mm(0.8));
        }
        // The brush used for the dots must go before the path is drawn, or Qt would fill the area
        // the line encloses.
        c.painter.setBrush(Qt::NoBrush);
        c.painter.setPen(QPen(cor, c.mm(0.4)));
        c.painter.drawPath(caminho);
    }
    legenda(c, o, mm.left(), mm.top());
}

} // namespace

TF_AnalisePHFornecedor::TF_AnalisePHFornecedor(QWidget* parent) : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_AnalisePHFornecedor"));
    siLang.add({}, "windowTitle",
               {QStringLiteral("Retorno de pH ao Fornecedor"), QStringLiteral("Retorno de pH al Proveedor"),
                QStringLiteral("pH Feedback to the Supplier")});
    auto* linha = new QHBoxLayout;
    auto* rotulo = new QLabel(QStringLiteral("Fornecedor"), ClientArea);
    rotulo->setObjectName(QStringLiteral("lblFornecedor"));
    siLang.add(rotulo->objectName(), "text",
               {QStringLiteral("Fornecedor"), QStringLiteral("Proveedor"), QStringLiteral("Supplier")});
    cbFornecedor = new QComboBox(ClientArea);
    cbFornecedor->setObjectName(QStringLiteral("cbFornecedor"));
    cbFornecedor->setMinimumWidth(320);
    linha->addWidget(rotulo);
    linha->addWidget(cbFornecedor, 1);
    ClientLayout->addLayout(linha);
    // The statement is the same for the seven queries; what sets them apart comes from
    // preparaConsulta just before they open. The dialog is their parent and deletes them.
    auto consulta = [this](const char* nome) {
        auto* q = new db::Query(&db::dataBase(), this);
        q->setObjectName(QLatin1String(nome));
        q->setSql(analiseph::sqlAnalise());
        return q;
    };
    Q_TotalFornecedor = consulta("Q_TotalFornecedor");
    Q_TotalPlanta = consulta("Q_TotalPlanta");
    Q_Lotes = consulta("Q_Lotes");
    Q_FaixasFornecedor = consulta("Q_FaixasFornecedor");
    Q_FaixasPlanta = consulta("Q_FaixasPlanta");
    Q_DiasFornecedor = consulta("Q_DiasFornecedor");
    Q_DiasPlanta = consulta("Q_DiasPlanta");
}

// Needs filtro to be set already. It runs the analysis grouped by supplier, with the supplier
// filter removed, so the chooser offers those that have figures under the remaining filters and
// not just the one chosen before.
void TF_AnalisePHFornecedor::carregaFornecedores(const QVariant& escolhido)
{
    db::Query q(&db::dataBase());
    q.setSql(analiseph::sqlAnalise());
    analiseph::Filtro todos = filtro;
    todos.fornecedor = QVariant();
    analiseph::preparaConsulta(q, Agrupamento::Fornecedor, todos);
    q.open();
    cbFornecedor->clear();
    // Halves without a supplier come under a null key and cannot be chosen, so they are left out
    // of the list.
    for (const Figura& f : analiseph::leFiguras(q))
        if (!f.chave.isNull()) cbFornecedor->addItem(f.descricao, f.chave);
    // findData gives -1 for a supplier that has no figures in the period; the max turns that into
    // the first entry.
    const int i = escolhido.isNull() ? 0 : cbFornecedor->findData(escolhido);
    cbFornecedor->setCurrentIndex(std::max(0, i));
}

void TF_AnalisePHFornecedor::AbreConsultas()
{
    analiseph::Filtro planta = filtro;
    planta.fornecedor = QVariant();
    analiseph::Filtro fornecedor = filtro;
    fornecedor.fornecedor = cbFornecedor->currentData();
    // The rows hold references to the two local filters, which is fine only because the table is
    // used up within this function. Lots are asked for the supplier alone; total, bands and days
    // are asked for both sides.
    const struct {
        db::Query* consulta;
        Agrupamento agrupamento;
        const analiseph::Filtro& f;
    } consultas[] = {{Q_TotalFornecedor, Agrupamento::Total, fornecedor}, {Q_TotalPlanta, Agrupamento::Total, planta},
                     {Q_Lotes, Agrupamento::Lote, fornecedor},          {Q_FaixasFornecedor, Agrupamento::Faixa, fornecedor},
                     {Q_FaixasPlanta, Agrupamento::Faixa, planta},      {Q_DiasFornecedor, Agrupamento::Dia, fornecedor},
                     {Q_DiasPlanta, Agrupamento::Dia, planta}};
    for (const auto& c : consultas) {
        analiseph::preparaConsulta(*c.consulta, c.agrupamento, c.f);
        c.consulta->open();
    }
}

// Call it after AbreConsultas. Texts, lots, bands and days are copied into the draw functions, so
// changing the chooser afterwards does not alter a report already built.
report::BandReport TF_AnalisePHFornecedor::relatorio()
{
    report::BandReport r;
    r.marginsMm = QMarginsF(12, 10, 12, 10);
    r.previewSavesPdf = true;
    const QString fornecedor = cbFornecedor->currentText();
    const QString periodo = QStringLiteral("Período: %1 a %2")
                                .arg(filtro.inicio.toString(QStringLiteral("dd/MM/yyyy")),
                                     filtro.fim.toString(QStringLiteral("dd/MM/yyyy")));
    const QString usuario = QStringLiteral("Usuário: ") + UsuarioBanco();
    // Read once from the server here, so the pages of one printout carry the same time.
    const QString emissao = DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy hh:mm"));

    r.pageHeader.heightMm = [](report::Context&) { return 26.0; };
    r.pageHeader.draw = [=](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonteRelatorio(14, true));
        c.text(o, {0, 0, w, 8}, QStringLiteral("Retorno de pH ao Fornecedor"), Qt::AlignCenter);
        c.painter.setFont(fonteRelatorio(10, true));
        c.text(o, {0, 9, w, 6}, QStringLiteral("Fornecedor: ") + fornecedor);
        c.painter.setFont(fonteRelatorio(9));
        c.text(o, {0, 15, w, 5}, periodo);
        c.line(o, 21, band.width());
        c.painter.setFont(fonteRelatorio(8, true));
        // On the first page the rows right below the titles are the supplier and the plant, so the
        // first title stays blank there; the later pages go straight on with lots.
        tituloDasColunas(c, o, 21, w, c.page == 1 ? QString() : QStringLiteral("Abate / Lote"));
    };

    // Comparison with the plant, then the lots.
    r.columnHeader.heightMm = [](report::Context& c) { return c.page == 1 ? 22.0 : 0.0; };
    // Draws on the first page only, matching the height of 0 on the others. It captures the dialog
    // itself and reads the two total queries at drawing time.
    r.columnHeader.draw = [this](report::Context& c, const QRectF& band) {
        if (c.page != 1) return;
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonteRelatorio(8));
        linhaDeFiguras(c, o, 0.5, w, QStringLiteral("Fornecedor"), total(Q_TotalFornecedor));
        linhaDeFiguras(c, o, 5.5, w, QStringLiteral("Planta"), total(Q_TotalPlanta));
        c.painter.setFont(fonteRelatorio(10, true));
        c.text(o, {0, 12, w, 5}, QStringLiteral("Lotes do fornecedor"));
        c.line(o, 17.5, band.width());
        c.painter.setFont(fonteRelatorio(8, true));
        c.text(o, {1, 17.5, w, 4.5}, QStringLiteral("Abate / Lote"));
    };
    const QVector<Figura> lotes = analiseph::leFiguras(*Q_Lotes);
    r.rowCount = int(lotes.size());
    r.detail.heightMm = [](report::Context&) { return 5.0; };
    // The lots are held by value and c.row indexes them, so rowCount has to come from the same
    // vector.
    r.detail.draw = [lotes](report::Context& c, const QRectF& band) {
        c.painter.setFont(fonteRelatorio(8));
        const Figura& f = lotes[c.row];
        // Only the part before the first " - " is printed: "123 - ABC" becomes "123". A
        // description without that separator is printed whole.
        const int espaco = f.descricao.indexOf(QStringLiteral(" - "));
        linhaDeFiguras(c, band.topLeft(), 0, band.width() / c.dotsPerMm, espaco < 0 ? f.descricao : f.descricao.left(espaco), f);
    };

    const QMap<int, double> faixasFornecedor = distribuicao(Q_FaixasFornecedor), faixasPlanta = distribuicao(Q_FaixasPlanta);
    const QVector<Figura> diasFornecedor = analiseph::leFiguras(*Q_DiasFornecedor);
    const QVector<Figura> diasPlanta = analiseph::leFiguras(*Q_DiasPlanta);
    // A local copy, so that the summary below keeps the period by value and does not reach back
    // into the dialog.
    const analiseph::Filtro periodoFiltro = filtro;
    // The 150 mm must hold both charts: the second starts at 85 mm and is 62 mm high, ending at
    // 147 mm.
    r.summary.heightMm = [](report::Context&) { return 150.0; };
    r.summary.draw = [=](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonteRelatorio(10, true));
        c.text(o, {0, 4, w, 6}, QStringLiteral("Distribuição do pH: % das meias por faixa de 0,1"));
        graficoDistribuicao(c, o, {0, 11, w, 62}, faixasFornecedor, faixasPlanta);
        c.painter.setFont(fonteRelatorio(10, true));
        c.text(o, {0, 78, w, 6}, QStringLiteral("Tendência: % de meias acima de 6,0 por dia"));
        graficoTendencia(c, o, {0, 85, w, 62}, periodoFiltro, diasFornecedor, diasPlanta);
    };

    r.pageFooter.heightMm = [](report::Context&) { return 8.0; };
    r.pageFooter.draw = [=](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.line(o, 0.5, band.width());
        c.painter.setFont(fonteRelatorio(7));
        c.text(o, {0, 1, w / 3, 5}, emissao);
        c.text(o, {w / 3, 1, w / 3, 5}, QStringLiteral("Página %1").arg(c.page), Qt::AlignCenter);
        c.text(o, {2 * w / 3, 1, w / 3, 5}, usuario, Qt::AlignRight | Qt::AlignVCenter);
    };
    return r;
}

// The queries run again on each click, so the report follows the supplier chosen at that moment.
void TF_AnalisePHFornecedor::B_VisualizaClick(QObject* Sender)
{
    ui::WaitCursor espera;
    AbreConsultas();
    Preview(Sender, relatorio());
}

void TF_AnalisePHFornecedor::B_ImprimeClick(QObject*)
{
    ui::WaitCursor espera;
    AbreConsultas();
    Imprime(relatorio());
}

void ImprimeRetornoFornecedor(QWidget* owner, const analiseph::Filtro& filtro, const QVariant& fornecedor)
{
    // The filter goes in before the list is loaded, since loading reads it. The dialog lives until
    // runModal returns, and the unique_ptr releases it even if something throws.
    auto dialogo = std::make_unique<TF_AnalisePHFornecedor>(owner);
    dialogo->filtro = filtro;
    dialogo->carregaFornecedores(fornecedor);
    ui::interaction().runModal(dialogo.get());
}
