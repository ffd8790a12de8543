#include "platform/io/PrinterSpool.h"
#include <QMutex>
#include <QMutexLocker>
#include <cups/cups.h>

namespace io {

namespace {
QMutex currentMutex;
QString current;
bool currentChosen = false;

struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
};

int lastStatus() { return int(cupsLastError()); }
}

QStringList installedPrinters()
{
    Dests dests;
    QStringList names;
    for (int i = 0; i < dests.count; ++i)
        names << QString::fromUtf8(dests.list[i].name);
    return names;
}

QString currentPrinter()
{
    QMutexLocker lock(&currentMutex);
    if (!currentChosen) {
        Dests dests;
        if (cups_dest_t* d = cupsGetDest(nullptr, nullptr, dests.count, dests.list))
            current = QString::fromUtf8(d->name);
        currentChosen = true;
    }
    return current;
}

void setCurrentPrinter(const QString& name)
{
    QMutexLocker lock(&currentMutex);
    current = name;
    currentChosen = true;
}

SpoolOutcome spoolData(const QString& printer, const QByteArray& data, const QString& title, SpoolFormat format)
{
    const QByteArray name = printer.toUtf8();
    if (name.isEmpty() || !installedPrinters().contains(printer))
        return {SpoolStep::NoPrinter, int(IPP_STATUS_ERROR_NOT_FOUND)};
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), 0, nullptr);
    if (job == 0) return {SpoolStep::CreateJob, lastStatus()};
    const char* mime = format == SpoolFormat::Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), mime, 1) != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) != HTTP_STATUS_CONTINUE) {
        const int code = lastStatus();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return {SpoolStep::Transfer, code ? code : int(IPP_STATUS_ERROR_INTERNAL)};
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return {SpoolStep::Schedule, lastStatus()};
    return {};
}

} // namespace io
