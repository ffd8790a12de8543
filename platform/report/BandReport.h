#pragma once
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPicture>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace report {

// What a band draws with: the painter, where in the report it is, and
// millimetre conversions for the device being printed on.
struct Context {
    QPainter& painter;
    qreal dotsPerMm;
    int page = 1;
    int group = -1;       // the group being printed (-1 without groups)
    int groupPage = 1;    // page of the group: 1 where it starts, more on its continuation pages
    int row = -1;         // detail band: the row being printed
    qreal mm(qreal millimetres) const { return millimetres * dotsPerMm; }
    // Text drawn inside a rectangle given in millimetres relative to origin.
    void text(const QPointF& origin, const QRectF& rectMm, const QString& text,
              int flags = Qt::AlignLeft | Qt::AlignVCenter) const;
    // A horizontal line across the band at yMm below origin.
    void line(const QPointF& origin, qreal yMm, qreal widthPx) const;
    // A rectangle outline given in millimetres relative to origin.
    void box(const QPointF& origin, const QRectF& rectMm) const;
    // Height in millimetres that word-wrapped text needs in the given width.
    qreal wrappedHeightMm(const QString& text, qreal widthMm) const;
};

// A horizontal band: its height for the current row (millimetres) and its
// drawing, given the band's rectangle in device pixels.
struct Band {
    std::function<qreal(Context&)> heightMm;
    std::function<void(Context&, const QRectF& rect)> draw;
    bool present() const { return heightMm && draw; }
};

// A page report: a page header and footer on every page, optional groups
// (a header and footer around each group's rows, each group on a new page
// when asked), detail rows laid out in one or more columns (left to right,
// then down) under an optional column header repeated on every page, and a
// summary after the last group. A band that does not fit goes to the next page.
class BandReport {
public:
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm;
    Band pageHeader;
    Band groupHeader;
    Band columnHeader;
    Band detail;
    Band groupFooter;
    // After a group's footer, on a page of its own when asked; skipped when
    // its height is 0.
    Band groupSummary;
    Band summary;
    Band pageFooter;

    // Without groups: the detail's rows.
    int rowCount = 0;
    // With groups (groupCount > 0): rows of each group, and a step run before
    // a group prints (reopening the group's queries).
    int groupCount = 0;
    std::function<int(int group)> groupRowCount;
    std::function<void(int group)> beforeGroup;
    bool newPagePerGroup = false;
    bool groupSummaryOnNewPage = false;
    bool summaryOnNewPage = false;
    // Runs once before the first page (loading pictures, titles).
    std::function<void()> beforePrint;

    int columns = 1;
    qreal columnGapMm = 2;

    // How the preview opens it: zoomed to the whole page rather than its
    // width, and offering to save it as a PDF file.
    bool previewWholePage = false;
    bool previewSavesPdf = false;

    QPageLayout pageLayout() const;
    // Width of the printable area in millimetres.
    qreal printableWidthMm() const;

    // Lays every page out, then prints them on the device (a QPrinter or
    // QPdfWriter; see printPages); returns the number of sheets printed.
    // An error while laying out reaches nothing: the device is not touched.
    int print(QPagedPaintDevice& device) const;
    // Writes the report as a PDF file; on failure no file is left behind.
    int printToPdf(const QString& fileName) const;
    // The pages as recorded pictures (whole page, margins included) for a viewer.
    std::vector<QPicture> record() const;
};

// Prints recorded pages on a device; on a QPrinter only the page range it
// was given, and each copy when the printer does not make the copies itself.
// A failure while printing abandons the printer's job. Returns the sheets
// printed; throws std::runtime_error when the device cannot be used.
int printPages(const std::vector<QPicture>& pages, const QPageLayout& layout, QPagedPaintDevice& device);
// Writes recorded pages as a PDF file; on failure no file is left behind.
int savePagesAsPdf(const std::vector<QPicture>& pages, const QPageLayout& layout, const QString& fileName);

} // namespace report
