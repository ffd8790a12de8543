#include "platform/report/BandReport.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <stdexcept>

namespace report {

void Context::text(const QPointF& origin, const QRectF& rectMm, const QString& t, int flags) const
{
    const QRectF r(origin.x() + mm(rectMm.x()), origin.y() + mm(rectMm.y()), mm(rectMm.width()),
                   mm(rectMm.height()));
    painter.drawText(r, flags, t);
}

void Context::line(const QPointF& origin, qreal yMm, qreal widthPx) const
{
    const qreal y = origin.y() + mm(yMm);
    painter.drawLine(QPointF(origin.x(), y), QPointF(origin.x() + widthPx, y));
}

qreal Context::wrappedHeightMm(const QString& t, qreal widthMm) const
{
    const QFontMetricsF fm(painter.font(), painter.device());
    const QRectF r = fm.boundingRect(QRectF(0, 0, mm(widthMm), 1e9), Qt::TextWordWrap, t);
    return r.height() / dotsPerMm;
}

int BandReport::print(QPagedPaintDevice& device) const
{
    device.setPageSize(pageSize);
    device.setPageMargins(marginsMm, QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("Não foi possível iniciar a impressão");

    const qreal dotsPerMm = device.logicalDpiY() / 25.4;
    // The painter's origin is the printable area's corner, inside the margins.
    const QRectF area(0, 0, device.width(), device.height());
    Context ctx{painter, dotsPerMm};

    auto bandHeight = [&](const Band& b) { return b.present() ? ctx.mm(b.heightMm(ctx)) : 0.0; };
    auto drawBand = [&](const Band& b, qreal y, qreal h) {
        if (!b.present())
            return;
        painter.save();
        const QRectF rect(area.left(), y, area.width(), h);
        painter.setClipRect(rect);
        b.draw(ctx, rect);
        painter.restore();
    };

    qreal y = 0;
    qreal contentTop = 0;
    qreal footerTop = area.bottom();
    auto startPage = [&] {
        ctx.row = -1;
        const qreal header = bandHeight(pageHeader);
        drawBand(pageHeader, area.top(), header);
        contentTop = y = area.top() + header;
        const qreal footer = bandHeight(pageFooter);
        footerTop = area.bottom() - footer;
    };
    auto endPage = [&] {
        ctx.row = -1;
        drawBand(pageFooter, footerTop, area.bottom() - footerTop);
    };

    startPage();
    for (int row = 0; row < rowCount; ++row) {
        ctx.row = row;
        qreal h = bandHeight(detail);
        if (y + h > footerTop && y > contentTop) {
            endPage();
            device.newPage();
            ++ctx.page;
            startPage();
            ctx.row = row;
            h = bandHeight(detail);
        }
        // A band taller than a page is cut at the footer.
        drawBand(detail, y, std::min(h, footerTop - y));
        y += h;
    }
    endPage();
    painter.end();
    return ctx.page;
}

} // namespace report
