/*
 * Paints the recorded pages of a report on a canvas inside a scroll area. setPages stores pages
 * and layout, sizes the canvas through relayout and selects the first page; later moves go through
 * gotoPage, while setZoom or a resize runs relayout again. The canvas keeps no copy of this state
 * and reads it from the viewer at each paint. Sizing and painting both take their factor from
 * scale(), which keeps page and border in step.
 */
#include "platform/report/PageViewer.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace report {

namespace {
constexpr int kSpace = 30;        // grey space around a page, in screen pixels

qreal screenPixelsPerMm(const QWidget* w)
{
    return w->logicalDpiY() / 25.4;
}
} // namespace

// The drawing surface inside the scroll area: one page on grey.
class PageCanvas : public QWidget {
public:
    explicit PageCanvas(PageViewer* viewer) : QWidget(viewer), m_viewer(viewer) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        if (m_viewer->m_page < 1)
            return;
        const qreal s = m_viewer->scale();
        const QSizeF mm = m_viewer->pageSizeMm();
        p.fillRect(QRectF(kSpace, kSpace, mm.width() * s, mm.height() * s), Qt::white);
        const QPicture& page = m_viewer->m_pages[size_t(m_viewer->m_page - 1)];
        // Shifting before scaling keeps the border at 30 screen pixels whatever the zoom.
        p.translate(kSpace, kSpace);
        const qreal recorded = page.logicalDpiY() / 25.4;
        // Recorded units become zoomed pixels: a page recorded at 254 dpi has 10 units per
        // millimetre, so at 5 pixels per millimetre it is drawn at factor 0.5.
        p.scale(s / recorded, s / recorded);
        p.drawPicture(0, 0, page);
    }

private:
    PageViewer* m_viewer;
};

PageViewer::PageViewer(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ppViewer1"));
    setBackgroundRole(QPalette::Dark);
    m_canvas = new PageCanvas(this);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    verticalScrollBar()->setSingleStep(20);
}

void PageViewer::setPages(std::vector<QPicture> pages, const QPageLayout& layout)
{
    m_pages = std::move(pages);
    m_layout = layout;
    // With no current page, gotoPage(1) sees a change and announces the new first page even if
    // page 1 was showing before.
    m_page = 0;
    relayout();
    gotoPage(1);
}

QSizeF PageViewer::pageSizeMm() const
{
    return m_layout.fullRect(QPageLayout::Millimeter).size();
}

qreal PageViewer::scale() const
{
    const QSizeF mm = pageSizeMm();
    if (mm.isEmpty())
        return screenPixelsPerMm(this);
    // Measured as if no scroll bar were shown, so a bar coming or going does not alter the zoom.
    const QSize room = maximumViewportSize() - QSize(2 * kSpace, 2 * kSpace);
    // A page as wide as the view still needs the vertical scroll bar.
    const qreal width = room.width() - verticalScrollBar()->sizeHint().width();
    switch (m_mode) {
    case ZoomMode::PageWidth:
        // The floor keeps the factor positive when the view is smaller than the border. With 800
        // pixels left for a 200 mm page the result is 4.
        return std::max<qreal>(0.1, width / mm.width());
    case ZoomMode::WholePage:
        return std::max<qreal>(0.1, std::min(room.width() / mm.width(), room.height() / mm.height()));
    case ZoomMode::Percent:
        break;
    }
    return screenPixelsPerMm(this) * m_percent / 100.0;
}

void PageViewer::relayout()
{
    const QSizeF mm = pageSizeMm();
    const qreal s = scale();
    m_canvas->resize(int(mm.width() * s) + 2 * kSpace, int(mm.height() * s) + 2 * kSpace);
    m_canvas->update();
}

void PageViewer::gotoPage(int page)
{
    // Without pages the lower bound must be 0, since std::clamp needs low not above high. With 3
    // pages, 7 becomes 3 and 0 becomes 1.
    page = std::clamp(page, pageCount() > 0 ? 1 : 0, pageCount());
    if (page == m_page)
        return;
    m_page = page;
    m_canvas->update();
    emit pageChanged(m_page);
    emit statusChanged(statusText());
}

void PageViewer::setZoom(ZoomMode mode, int percent)
{
    m_mode = mode;
    m_percent = std::clamp(percent, 10, 400);
    relayout();
    emit statusChanged(statusText());
}

void PageViewer::scrollSteps(int steps)
{
    QScrollBar* bar = verticalScrollBar();
    const int step = bar->singleStep();
    // On a page that fits the view minimum equals maximum, so each step turns the page.
    if (steps < 0 && bar->value() == bar->minimum() && m_page > 1) {
        priorPage();
        scrollToBottom();
        return;
    }
    if (steps > 0 && bar->value() == bar->maximum() && m_page < pageCount()) {
        nextPage();
        scrollToTop();
        return;
    }
    bar->setValue(bar->value() + steps * step);
}

void PageViewer::scrollToTop() { verticalScrollBar()->setValue(verticalScrollBar()->minimum()); }

void PageViewer::scrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QString PageViewer::statusText() const
{
    if (m_pages.empty())
        return QStringLiteral("Nenhuma página");
    return QStringLiteral("Página %1 de %2").arg(m_page).arg(pageCount());
}

void PageViewer::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A percentage does not depend on the view's size.
    if (m_mode != ZoomMode::Percent)
        relayout();
}

} // namespace report
