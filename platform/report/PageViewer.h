#pragma once
#include <QPageLayout>
#include <QPicture>
#include <QScrollArea>
#include <vector>

namespace report {

// Shows the recorded pages of a report one at a time: white pages on grey
// with 30 pixels of space around, zoomed to the page width, the whole page
// or a percentage of the real size.
class PageViewer : public QScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { PageWidth, WholePage, Percent };

    explicit PageViewer(QWidget* parent = nullptr);

    void setPages(std::vector<QPicture> pages, const QPageLayout& layout);
    int pageCount() const { return int(m_pages.size()); }
    const std::vector<QPicture>& pages() const { return m_pages; }
    const QPageLayout& pageLayout() const { return m_layout; }
    int currentPage() const { return m_page; }   // 1-based, 0 without pages

    void gotoPage(int page);   // clamped to the pages there are
    void firstPage() { gotoPage(1); }
    void priorPage() { gotoPage(m_page - 1); }
    void nextPage() { gotoPage(m_page + 1); }
    void lastPage() { gotoPage(pageCount()); }

    void setZoom(ZoomMode mode, int percent = 100);
    ZoomMode zoomMode() const { return m_mode; }
    int zoomPercent() const { return m_percent; }
    // Pixels per millimetre of the page as drawn now.
    qreal scale() const;

    // Vertical scrolling in steps; at the top (bottom) of a page a step up
    // (down) goes to the bottom of the previous (top of the next) page.
    void scrollSteps(int steps);
    void scrollToTop();
    void scrollToBottom();

    QString statusText() const;

signals:
    void pageChanged(int page);
    void statusChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PageCanvas;
    void relayout();
    QSizeF pageSizeMm() const;

    std::vector<QPicture> m_pages;
    QPageLayout m_layout;
    int m_page = 0;
    ZoomMode m_mode = ZoomMode::PageWidth;
    int m_percent = 100;
    QWidget* m_canvas = nullptr;
};

} // namespace report
