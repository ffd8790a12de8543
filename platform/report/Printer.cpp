/*
 * Builds a high-resolution printer that writes to a PDF file when a name is given and otherwise
 * goes to the system's default printer; with neither, it throws instead of returning one without a
 * destination.
 */
#include "platform/report/Printer.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

namespace report {

std::unique_ptr<QPrinter> makePrinter(const QString& pdfFile)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!pdfFile.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfFile);
        return printer;
    }
    const QPrinterInfo station = QPrinterInfo::defaultPrinter();
    if (station.isNull())
        throw std::runtime_error("Nenhuma impressora padrão configurada nesta estação");
    printer->setPrinterName(station.printerName());
    return printer;
}

} // namespace report
