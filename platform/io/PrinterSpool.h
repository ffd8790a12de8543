#pragma once
#include "platform/io/PrinterPort.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Printers of the workstation, reached through CUPS (the server libcups is
// pointed at, CUPS_SERVER included). The module keeps one current printer,
// the default one until someone chooses another; every thread sees the same.
// Every call gives the scheduler the network printers' deadline: one that does
// not answer within it gets an empty list, or a job that failed unanswered.
namespace io {

QStringList installedPrinters();   // in the order CUPS lists them
QString currentPrinter();          // empty when the station has none
void setCurrentPrinter(const QString& name);

// Where a spool job stopped. A job is created, its data transferred, then
// the job is closed so the printer takes it.
enum class SpoolStep { Done, NoPrinter, CreateJob, Transfer, Schedule, Unanswered };

inline constexpr int kSpoolTimeoutMs = kPrinterPortTimeoutMs;

struct SpoolOutcome {
    SpoolStep step = SpoolStep::Done;
    int code = 0;   // CUPS status of the failed step (0 when done)
    bool ok() const { return step == SpoolStep::Done; }
};

enum class SpoolFormat { Raw, Text };

// One job with the given bytes ("Raw": passed through untouched; "Text": a
// plain-text job the printer formats).
SpoolOutcome spoolData(const QString& printer, const QByteArray& data, const QString& title, SpoolFormat format);
// The same, the printer chosen from the installed ones (empty: none) within the
// same deadline.
SpoolOutcome spoolDataTo(const std::function<QString(const QStringList& installed)>& choose, const QByteArray& data,
                         const QString& title, SpoolFormat format);

} // namespace io
