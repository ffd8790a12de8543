/*
 * Builds the report for a page whose header and footer are drawn by this object. relatorio() only
 * fills a BandReport with callbacks; they capture this, so the object must outlive the report, and
 * overridden draw methods take effect when it prints. Sizes are kept in design pixels and pass
 * through mm() on their way to the painter.
 */
#include "framework/U_Relatorio_Default5.h"

#include "module/U_VORTA.h"

#include <QDateTime>
#include <QPainter>

namespace {
QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}
} // namespace

TF_Relatorio_Default5::TF_Relatorio_Default5() = default;

void TF_Relatorio_Default5::CarregaLogotipo()
{
    if (!QRImage1Enabled || QRImage1Carregado)
        return;
    // Marked before the lookup, so a company without a logo is not looked up again on later pages.
    QRImage1Carregado = true;
    if (const auto logo = LogotipoEmpresa())
        QRImage1 = *logo;
}

qreal TF_Relatorio_Default5::larguraBanda() const
{
    // The margins must match those in relatorio(). Portrait leaves 210 - 20 = 190 mm, about 718
    // pixels; landscape leaves 277 mm, about 1047.
    const QPageLayout layout(QPageSize(QPageSize::A4), orientacao, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    return layout.paintRect(QPageLayout::Millimeter).width() / kMmPorPixel;
}

report::BandReport TF_Relatorio_Default5::relatorio()
{
    // Read once here, so all pages carry the same time.
    emissao = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    report::BandReport r;
    r.pageSize = QPageSize(QPageSize::A4);
    r.orientation = orientacao;
    r.marginsMm = QMarginsF(10, 10, 10, 10);
    r.beforePrint = [this] { CarregaLogotipo(); };
    r.pageHeader.heightMm = [this](report::Context&) { return mm(alturaCabecalho()); };
    r.pageHeader.draw = [this](report::Context& c, const QRectF& band) {
        // Returns at once when beforePrint has already loaded the logo.
        CarregaLogotipo();
        desenhaCabecalho(c, band);
    };
    r.pageFooter.heightMm = [](report::Context&) { return mm(33); };
    r.pageFooter.draw = [this](report::Context& c, const QRectF& band) { desenhaRodape(c, band); };
    return r;
}

void TF_Relatorio_Default5::desenhaCabecalho(report::Context& c, const QRectF& band)
{
    const QPointF o = band.topLeft();
    // The band comes in device dots, while text boxes are given in millimetres.
    const qreal largura = band.width() / c.dotsPerMm;
    if (!QRImage1.isNull())
        c.painter.drawImage(QRectF(o.x(), o.y(), c.mm(mm(145)), c.mm(mm(47))), QRImage1);
    c.painter.setFont(fonte(14));
    c.text(o, {mm(150), 0, largura - mm(150), mm(47)}, QRLabel1, Qt::AlignRight | Qt::AlignVCenter);
    c.line(o, mm(52), band.width());
}

void TF_Relatorio_Default5::desenhaRodape(report::Context& c, const QRectF& band)
{
    const QPointF o = band.topLeft();
    const qreal largura = band.width() / c.dotsPerMm;
    c.line(o, mm(2), band.width());
    c.painter.setFont(fonte(10));
    const qreal y = mm(8), h = mm(20);
    // Shifts only the issue date; the page number is measured from the right edge and follows the
    // paper width by itself.
    const qreal d = mm(deslocamentoRodape);
    c.text(o, {0, y, mm(260), h}, QStringLiteral(" VORTA - Sistemas Corporativos"));
    c.text(o, {mm(300) + d, y, mm(60), h}, QStringLiteral("Emissão:"));
    c.text(o, {mm(360) + d, y, mm(170), h}, emissao);
    c.text(o, {largura - mm(150), y, mm(70), h}, QStringLiteral("Página:"), Qt::AlignRight | Qt::AlignVCenter);
    c.text(o, {largura - mm(75), y, mm(75), h}, QString::number(c.page), Qt::AlignRight | Qt::AlignVCenter);
}
