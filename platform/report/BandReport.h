#pragma once
#include <QFont>
#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace report {

// What a band draws with: the painter, the page number, and millimetre
// conversions for the device being printed on.
struct Context {
    QPainter& painter;
    qreal dotsPerMm;
    int page = 1;
    int row = -1;         // detail band: the row being printed
    qreal mm(qreal millimetres) const { return millimetres * dotsPerMm; }
    // Text drawn inside a rectangle given in millimetres relative to origin.
    void text(const QPointF& origin, const QRectF& rectMm, const QString& text,
              int flags = Qt::AlignLeft | Qt::AlignVCenter) const;
    // A horizontal line across the band at yMm below origin.
    void line(const QPointF& origin, qreal yMm, qreal widthPx) const;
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

// A page report: a page header and footer on every page and one detail
// band per row; a detail that does not fit goes to the next page.
class BandReport {
public:
    QPageSize pageSize{QPageSize::A4};
    QMarginsF marginsMm;
    Band pageHeader;
    Band detail;
    Band pageFooter;
    int rowCount = 0;

    // Prints every page on the device (a QPrinter or QPdfWriter); returns the
    // number of pages. Throws std::runtime_error when the device cannot be used.
    int print(QPagedPaintDevice& device) const;
};

} // namespace report
