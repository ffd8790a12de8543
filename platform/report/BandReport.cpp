/*
 * Lays a banded report out into recorded pages, then replays them on a printer or into a PDF file.
 * Pages owns the pictures and the one painter that records them. Layout walks groups, rows and
 * summaries, moving m_y down from the page header to the top of the footer and breaking the page
 * when a band does not fit. Bands give their heights in millimetres, while Layout counts in pixels
 * of the recording picture. Recording is complete before the device is opened, so an error in a
 * report's callback costs no paper.
 */
#include "platform/report/BandReport.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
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

// Measures with the font set on the painter at the call, so a band must set its font first. The
// height of 1e9 pixels leaves the width as the one limit on wrapping. At 96 dots per inch
// dotsPerMm is about 3.78, so text 37.8 pixels high comes back as 10 mm.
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

// The pages being laid out, each recorded as a picture of the whole sheet
// with the painter's origin at the corner of the printable area.
class Pages {
public:
    explicit Pages(const QPageLayout& layout) : m_layout(layout) { begin(); }
    ~Pages()
    {
        if (m_painter.isActive())
            m_painter.end();
    }
    QPainter& painter() { return m_painter; }
    void newPage()
    {
        // The painter ends before the vector grows, since growing may move the picture it records
        // into. It stays the same QPainter object, so the reference in Layout's Context holds
        // across pages.
        m_painter.end();
        begin();
    }
    qreal dotsPerMm() const { return m_pages.back().logicalDpiY() / 25.4; }
    QSizeF areaPx() const
    {
        const QRectF r = m_layout.paintRect(QPageLayout::Millimeter);
        return QSizeF(r.width() * dotsPerMm(), r.height() * dotsPerMm());
    }
    void finish() { m_painter.end(); }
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
        // Moved after the fill: the white starts at the sheet's corner, while bands count from the
        // printable area. With 10 mm margins at 96 dots per inch the origin moves about 37.8
        // pixels each way.
        m_painter.translate(paint.left() * d, paint.top() * d);
    }

    QPageLayout m_layout;
    std::vector<QPicture> m_pages;
    QPainter m_painter;
};

// The painter's state around a band, given back also when the band throws.
class SavedState {
public:
    explicit SavedState(QPainter& p) : m_p(p) { m_p.save(); }
    ~SavedState() { m_p.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& m_p;
};

// Lays the bands out over the pages.
class Layout {
public:
    Layout(const BandReport& r, Pages& s)
        : m_r(r), m_s(s), m_ctx{s.painter(), s.dotsPerMm()}, m_area(QPointF(0, 0), s.areaPx())
    {
    }

    int run()
    {
        if (m_r.beforePrint)
            m_r.beforePrint();
        const bool grouped = m_r.groupCount > 0;
        // Without groups the loop runs once with group -1, so group bands that are set still print
        // once, around rowCount rows.
        const int groups = grouped ? m_r.groupCount : 1;
        // The first page belongs to the first group: its header is drawn
        // with that group's data.
        if (grouped)
            enterGroup(0);
        startPage();
        for (int g = 0; g < groups; ++g) {
            if (g > 0 && m_r.newPagePerGroup) {
                // The old page's footer is drawn before enterGroup() changes the group's data, and
                // the new page's header after it. breakPage() would not do here: it draws both in
                // one go and counts the new page as a continuation of the group.
                endPage();
                enterGroup(g);
                m_s.newPage();
                ++m_ctx.page;
                startPage();
            } else if (g > 0) {
                enterGroup(g);
            }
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
    void enterGroup(int g)
    {
        m_ctx.group = g;
        m_ctx.groupPage = 1;
        if (m_r.beforeGroup)
            m_r.beforeGroup(g);
    }

    // Calls heightMm each time, and summaries and column headers are measured more than once, so
    // it must give the same answer when asked again.
    qreal heightOf(const Band& b) { return b.present() ? m_ctx.mm(b.heightMm(m_ctx)) : 0.0; }

    void drawBand(const Band& b, const QRectF& rect)
    {
        const SavedState saved(m_ctx.painter);
        // This clip is what cuts a band that got less room than its height.
        m_ctx.painter.setClipRect(rect);
        b.draw(m_ctx, rect);
    }

    // The row is set to -1 for the header, then given back because a break can come in the middle
    // of printRows(). m_contentTop marks where a page without content stands, and the footer's
    // height is fixed here until endPage() draws it.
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
        ++m_ctx.groupPage;
        startPage();
    }

    // Room for h pixels on this page, breaking it when the page already has
    // content; a band taller than a page is cut at the footer.
    qreal makeRoom(qreal h)
    {
        // With content from 50 to 1000 and m_y at 900, a band of 150 breaks the page. At m_y 50 a
        // band of 1200 does not, since breaking would only leave an empty page; it gets 950.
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
            // Moves by the full height, not the room: after a cut band m_y lies past the footer's
            // top, so the next band with a height opens a new page.
            m_y += h;
        }
        m_ctx.row = row;
    }

    void placeOnPage(const Band& b, bool newPage)
    {
        // A band without height is dropped before the break, or it would cost a blank page.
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
        // With an area of 760, 3 columns and a gap of 20, each is (760 - 40) / 3 = 240 wide, and
        // they start at 0, 260 and 520.
        const qreal width = (m_area.width() - gap * (columns - 1)) / columns;
        bool headerOnPage = false;
        const int page0 = m_ctx.page;
        for (int first = 0; first < rows; first += columns) {
            m_ctx.row = first;
            // Rows side by side share the height of the tallest. All of them are measured before
            // the first is drawn, so what heightMm leaves behind for draw must be kept by row.
            qreal h = 0;
            for (int c = 0; c < columns && first + c < rows; ++c) {
                m_ctx.row = first + c;
                h = std::max(h, heightOf(m_r.detail));
            }
            const qreal header = headerOnPage ? 0.0 : heightOf(m_r.columnHeader);
            const int before = m_ctx.page;
            // The header's height is counted with the row's, so a header is not left alone at the
            // foot of a page. When this breaks the page, the column header is placed again above
            // the row.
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
    Pages& m_s;
    Context m_ctx;
    QRectF m_area;
    qreal m_y = 0;
    qreal m_contentTop = 0;
    qreal m_footerTop = 0;
};

// The pages of a printing, in order: the printer's page range (all pages
// without one), each copy in turn when the printer does not make copies.
std::vector<int> chosenPages(int count, const QPagedPaintDevice& device)
{
    // Another device, such as a QPdfWriter, gets every page once. With 5 pages, the range 2-3 and
    // 2 copies that the printer does not make itself, the result is 2, 3, 2, 3.
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    std::vector<int> range;
    const bool ranged = printer && printer->printRange() == QPrinter::PageRange && !printer->pageRanges().isEmpty();
    for (int p = 1; p <= count; ++p)
        if (!ranged || printer->pageRanges().contains(p))
            range.push_back(p);
    const int copies = printer && !printer->supportsMultipleCopies() ? std::max(1, printer->copyCount()) : 1;
    std::vector<int> pages;
    for (int c = 0; c < copies; ++c)
        pages.insert(pages.end(), range.begin(), range.end());
    return pages;
}

void playPages(const std::vector<QPicture>& pages, const std::vector<int>& chosen, const QPageLayout& layout,
               QPagedPaintDevice& device)
{
    device.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("Não foi possível iniciar a impressão");
    // The pictures hold the whole sheet; the device's origin is the printable area's corner.
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    // Negative, to put the sheet's corner outside the printable area; the margin recorded in the
    // picture then brings the content back to it. A 10 mm left margin at 600 dots per inch gives
    // about -236.2.
    const QPointF origin(-paint.left() * device.logicalDpiX() / 25.4, -paint.top() * device.logicalDpiY() / 25.4);
    for (size_t i = 0; i < chosen.size(); ++i) {
        // begin() has already opened the first sheet, so newPage() comes before the later ones
        // only.
        if (i > 0 && !device.newPage())
            throw std::runtime_error("Não foi possível continuar a impressão");
        painter.drawPicture(origin, pages[size_t(chosen[i] - 1)]);
    }
    if (!painter.end())
        throw std::runtime_error("Não foi possível concluir a impressão");
}

} // namespace

int printPages(const std::vector<QPicture>& pages, const QPageLayout& layout, QPagedPaintDevice& device)
{
    const std::vector<int> chosen = chosenPages(int(pages.size()), device);
    // A page range that matches no page ends here, with the device untouched.
    if (chosen.empty())
        return 0;
    try {
        playPages(pages, chosen, layout, device);
    } catch (...) {
        if (auto* printer = dynamic_cast<QPrinter*>(&device))
            printer->abort();
        throw;
    }
    return int(chosen.size());
}

int savePagesAsPdf(const std::vector<QPicture>& pages, const QPageLayout& layout, const QString& fileName)
{
    // The file appears only complete: written beside it, renamed at the end.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    int printed = 0;
    {
        // The writer is gone before commit() renames the file. If printing throws, commit() is not
        // reached and QSaveFile discards what was written, leaving an existing file as it was.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("VORTA - Sistemas Corporativos"));
        printed = printPages(pages, layout, writer);
    }
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    return printed;
}

int BandReport::print(QPagedPaintDevice& device) const
{
    return printPages(record(), pageLayout(), device);
}

int BandReport::printToPdf(const QString& fileName) const
{
    return savePagesAsPdf(record(), pageLayout(), fileName);
}

std::vector<QPicture> BandReport::record() const
{
    Pages pages(pageLayout());
    // run() ends the painter through finish(), which completes the last picture before take()
    // moves them out. If a band throws, ~Pages ends it instead.
    Layout(*this, pages).run();
    return pages.take();
}

} // namespace report
