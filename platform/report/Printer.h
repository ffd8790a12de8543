#pragma once
#include <QString>
#include <memory>

class QPrinter;

namespace report {

// The printer a report sent "straight to the printer" goes to: the
// station's default printer, or a PDF file when one is named.
std::unique_ptr<QPrinter> makePrinter(const QString& pdfFile = {});

} // namespace report
