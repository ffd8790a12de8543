#include "platform/report/BandReport.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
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

void Context::box(const QPointF& origin, const QRectF& rectMm) const
{
    painter.drawRect(QRectF(origin.x() + mm(rectMm.x()), origin.y() + mm(rectMm.y()), mm(rectMm.width()),
                            mm(rectMm.height())));
}

qreal Context::wrappedHeightMm(const QString& t, qreal widthMm) const
{
    const QFontMetricsF fm(painter.font(), painter.device());
    const QRectF r = fm.boundingRect(QRectF(0, 0, mm(widthMm), 1e9), Qt::TextWordWrap, t);
    return r.height() / dotsPerMm;
}

QPageLayout BandReport::pageLayout() const
{
    return QPageLayout(pageSize, orientation, marginsMm, QPageLayout::Millimeter);
}

qreal BandReport::printableWidthMm() const
{
    return pageLayout().paintRect(QPageLayout::Millimeter).width();
}

namespace {

// Where the pages go: a paged device, or pictures for a viewer.
class Surface {
public:
    virtual ~Surface() = default;
    virtual QPainter& painter() = 0;
    virtual void newPage() = 0;
    virtual qreal dotsPerMm() const = 0;
    virtual QSizeF areaPx() const = 0;   // printable area; the painter's origin is its corner
    virtual void finish() = 0;
};

class DeviceSurface : public Surface {
public:
    explicit DeviceSurface(QPagedPaintDevice& device) : m_device(device)
    {
        if (!m_painter.begin(&device))
            throw std::runtime_error("Não foi possível iniciar a impressão");
    }
    QPainter& painter() override { return m_painter; }
    void newPage() override { m_device.newPage(); }
    qreal dotsPerMm() const override { return m_device.logicalDpiY() / 25.4; }
    QSizeF areaPx() const override { return QSizeF(m_device.width(), m_device.height()); }
    void finish() override { m_painter.end(); }

private:
    QPagedPaintDevice& m_device;
    QPainter m_painter;
};

class PictureSurface : public Surface {
public:
    explicit PictureSurface(const QPageLayout& layout) : m_layout(layout) { begin(); }
    QPainter& painter() override { return m_painter; }
    void newPage() override
    {
        m_painter.end();
        begin();
    }
    qreal dotsPerMm() const override { return m_pages.back().logicalDpiY() / 25.4; }
    QSizeF areaPx() const override
    {
        const QRectF r = m_layout.paintRect(QPageLayout::Millimeter);
        return QSizeF(r.width() * dotsPerMm(), r.height() * dotsPerMm());
    }
    void finish() override { m_painter.end(); }
    std::vector<QPicture> take() { return std::move(m_pages); }

private:
    void begin()
    {
        m_pages.emplace_back();
        QPicture& page = m_pages.back();
        m_painter.begin(&page);
        // The picture covers the whole sheet: a white page, content inside the margins.
        const QRectF full = m_layout.fullRect(QPageLayout::Millimeter);
        const qreal d = page.logicalDpiY() / 25.4;
        m_painter.fillRect(QRectF(0, 0, full.width() * d, full.height() * d), Qt::white);
        const QRectF paint = m_layout.paintRect(QPageLayout::Millimeter);
        m_painter.translate(paint.left() * d, paint.top() * d);
    }

    QPageLayout m_layout;
    std::vector<QPicture> m_pages;
    QPainter m_painter;
};

// Lays the bands out over the pages of a surface.
class Layout {
public:
    Layout(const BandReport& r, Surface& s)
        : m_r(r), m_s(s), m_ctx{s.painter(), s.dotsPerMm()}, m_area(QPointF(0, 0), s.areaPx())
    {
    }

    int run()
    {
        if (m_r.beforePrint)
            m_r.beforePrint();
        startPage();
        const bool grouped = m_r.groupCount > 0;
        const int groups = grouped ? m_r.groupCount : 1;
        for (int g = 0; g < groups; ++g) {
            m_ctx.group = grouped ? g : -1;
            if (grouped && m_r.beforeGroup)
                m_r.beforeGroup(g);
            if (grouped && g > 0 && m_r.newPagePerGroup)
                breakPage();
            place(m_r.groupHeader);
            const int rows = grouped ? (m_r.groupRowCount ? m_r.groupRowCount(g) : 0) : m_r.rowCount;
            printRows(rows);
            place(m_r.groupFooter);
            placeOnPage(m_r.groupSummary, m_r.groupSummaryOnNewPage);
        }
        placeOnPage(m_r.summary, m_r.summaryOnNewPage);
        endPage();
        m_s.finish();
        return m_ctx.page;
    }

private:
    qreal heightOf(const Band& b) { return b.present() ? m_ctx.mm(b.heightMm(m_ctx)) : 0.0; }

    void drawBand(const Band& b, const QRectF& rect)
    {
        QPainter& p = m_ctx.painter;
        p.save();
        p.setClipRect(rect);
        b.draw(m_ctx, rect);
        p.restore();
    }

    void startPage()
    {
        const int row = m_ctx.row;
        m_ctx.row = -1;
        const qreal header = heightOf(m_r.pageHeader);
        if (m_r.pageHeader.present())
            drawBand(m_r.pageHeader, QRectF(0, 0, m_area.width(), header));
        m_contentTop = m_y = header;
        m_footerTop = m_area.bottom() - heightOf(m_r.pageFooter);
        m_ctx.row = row;
    }

    void endPage()
    {
        const int row = m_ctx.row;
        m_ctx.row = -1;
        if (m_r.pageFooter.present())
            drawBand(m_r.pageFooter, QRectF(0, m_footerTop, m_area.width(), m_area.bottom() - m_footerTop));
        m_ctx.row = row;
    }

    void breakPage()
    {
        endPage();
        m_s.newPage();
        ++m_ctx.page;
        startPage();
    }

    // Room for h pixels on this page, breaking it when the page already has
    // content; a band taller than a page is cut at the footer.
    qreal makeRoom(qreal h)
    {
        if (m_y + h > m_footerTop && m_y > m_contentTop)
            breakPage();
        return std::min(h, m_footerTop - m_y);
    }

    void place(const Band& b)
    {
        if (!b.present())
            return;
        const int row = m_ctx.row;
        m_ctx.row = -1;
        const qreal h = heightOf(b);
        if (h > 0) {
            const qreal room = makeRoom(h);
            drawBand(b, QRectF(0, m_y, m_area.width(), room));
            m_y += h;
        }
        m_ctx.row = row;
    }

    void placeOnPage(const Band& b, bool newPage)
    {
        if (!b.present() || heightOf(b) <= 0)
            return;
        if (newPage)
            breakPage();
        place(b);
    }

    void printRows(int rows)
    {
        const int columns = std::max(1, m_r.columns);
        const qreal gap = m_ctx.mm(m_r.columnGapMm);
        const qreal width = (m_area.width() - gap * (columns - 1)) / columns;
        bool headerOnPage = false;
        const int page0 = m_ctx.page;
        for (int first = 0; first < rows; first += columns) {
            m_ctx.row = first;
            qreal h = 0;
            for (int c = 0; c < columns && first + c < rows; ++c) {
                m_ctx.row = first + c;
                h = std::max(h, heightOf(m_r.detail));
            }
            const qreal header = headerOnPage ? 0.0 : heightOf(m_r.columnHeader);
            const int before = m_ctx.page;
            makeRoom(h + header);
            if (m_ctx.page != before)
                headerOnPage = false;
            if (!headerOnPage) {
                placeColumnHeader(columns, width, gap);
                headerOnPage = true;
            }
            const qreal room = std::min(h, m_footerTop - m_y);
            for (int c = 0; c < columns && first + c < rows; ++c) {
                m_ctx.row = first + c;
                drawBand(m_r.detail, QRectF(c * (width + gap), m_y, width, room));
            }
            m_y += h;
        }
        if (rows == 0 && m_ctx.page == page0)
            placeColumnHeader(columns, width, gap);
        m_ctx.row = -1;
    }

    void placeColumnHeader(int columns, qreal width, qreal gap)
    {
        if (!m_r.columnHeader.present())
            return;
        const int row = m_ctx.row;
        m_ctx.row = -1;
        const qreal h = heightOf(m_r.columnHeader);
        const qreal room = makeRoom(h);
        for (int c = 0; c < columns; ++c)
            drawBand(m_r.columnHeader, QRectF(c * (width + gap), m_y, width, room));
        m_y += h;
        m_ctx.row = row;
    }

    const BandReport& m_r;
    Surface& m_s;
    Context m_ctx;
    QRectF m_area;
    qreal m_y = 0;
    qreal m_contentTop = 0;
    qreal m_footerTop = 0;
};

} // namespace

int BandReport::print(QPagedPaintDevice& device) const
{
    device.setPageLayout(pageLayout());
    DeviceSurface surface(device);
    return Layout(*this, surface).run();
}

int BandReport::printToPdf(const QString& fileName) const
{
    // The file appears only complete: written beside it, renamed at the end.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("VORTA - Sistemas Corporativos"));
        pages = print(writer);
    }
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    return pages;
}

std::vector<QPicture> BandReport::record() const
{
    PictureSurface surface(pageLayout());
    Layout(*this, surface).run();
    return surface.take();
}

} // namespace report
