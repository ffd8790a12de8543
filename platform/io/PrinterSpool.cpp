/*
 * Turns print requests and printer queries into CUPS calls. Each function that asks the scheduler
 * builds an Agendador, whose clock covers the connection and the requests made on it, then a Dests
 * that fetches the printer list. A job goes through list, choice, creation, data and close in that
 * order, and the first failure ends it. The current printer is shared by all threads under one
 * mutex.
 */
#include "platform/io/PrinterSpool.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <cups/cups.h>

namespace io {

namespace {
// Guards current and currentChosen together. currentPrinter() holds it while asking the scheduler,
// so threads that call at the same time wait rather than each starting a lookup.
QMutex currentMutex;
QString current;
bool currentChosen = false;

// A connection of our own to the scheduler, every request on it bounded by one
// deadline: a scheduler that hangs (stopped, or its host gone) fails the call
// instead of holding the caller, and the label lock with it.
class Agendador {
public:
    Agendador()
    {
        // Started before connecting, so a slow connection leaves less time for the requests that
        // follow.
        m_relogio.start();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kSpoolTimeoutMs, nullptr);
        if (m_http) httpSetTimeout(m_http, 0.25, &Agendador::aindaNoPrazo, this);
        else m_semResposta = true;
    }
    ~Agendador() { if (m_http) httpClose(m_http); }
    Agendador(const Agendador&) = delete;
    Agendador& operator=(const Agendador&) = delete;

    http_t* http() const { return m_http; }
    bool semResposta() const { return m_semResposta; }
    void naoOuvido() { m_semResposta = true; }

private:
    // libcups calls this after each quarter second without data; 1 keeps waiting, 0 gives up. At
    // 4900 ms it returns 1; at 5100 ms it marks the scheduler as unanswered and returns 0.
    static int aindaNoPrazo(http_t*, void* dados)
    {
        auto* a = static_cast<Agendador*>(dados);
        if (a->m_relogio.elapsed() < kSpoolTimeoutMs) return 1;
        a->m_semResposta = true;
        return 0;
    }
    http_t* m_http = nullptr;
    QElapsedTimer m_relogio;
    bool m_semResposta = false;
};

struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    explicit Dests(Agendador& a)
    {
        // Skipped without a connection: libcups takes a null one as its default connection, which
        // does not carry this deadline.
        if (a.http()) count = cupsGetDests2(a.http(), &list);
        // No list and an error: the scheduler was not heard, whatever libcups made of the wait.
        if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) a.naoOuvido();
    }
    ~Dests() { cupsFreeDests(count, list); }
    QStringList names() const
    {
        QStringList r;
        for (int i = 0; i < count; ++i) r << QString::fromUtf8(list[i].name);
        return r;
    }
    QString byDefault() const
    {
        const cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, list);
        return d ? QString::fromUtf8(d->name) : QString();
    }
};

int lastStatus() { return int(cupsLastError()); }
}

QStringList installedPrinters()
{
    Agendador agendador;
    return Dests(agendador).names();
}

QString currentPrinter()
{
    QMutexLocker lock(&currentMutex);
    if (!currentChosen) {
        Agendador agendador;
        current = Dests(agendador).byDefault();
        // After an unanswered lookup the next call asks again; an answered one is kept, even when
        // it names no default.
        currentChosen = !agendador.semResposta();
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
    return spoolDataTo([&](const QStringList&) { return printer; }, data, title, format);
}

SpoolOutcome spoolDataTo(const std::function<QString(const QStringList&)>& choose, const QByteArray& data,
                         const QString& title, SpoolFormat format)
{
    Agendador agendador;
    const QStringList installed = Dests(agendador).names();
    // Checked before choose runs, which would otherwise take a failed lookup for a station with no
    // printers.
    if (agendador.semResposta()) return {SpoolStep::Unanswered, int(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)};
    const QString printer = choose(installed);
    const QByteArray name = printer.toUtf8();
    if (name.isEmpty() || !installed.contains(printer))
        return {SpoolStep::NoPrinter, int(IPP_STATUS_ERROR_NOT_FOUND)};
    http_t* http = agendador.http();
    const auto falha = [&](SpoolStep step) {
        return SpoolOutcome{agendador.semResposta() ? SpoolStep::Unanswered : step, lastStatus()};
    };
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(http, name.constData(), jobTitle.constData(), 0, nullptr);
    if (job == 0) return falha(SpoolStep::CreateJob);
    const char* mime = format == SpoolFormat::Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cupsStartDocument(http, name.constData(), job, jobTitle.constData(), mime, 1) != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(http, data.constData(), size_t(data.size())) != HTTP_STATUS_CONTINUE) {
        // The status is read before the cleanup below, whose own requests would replace
        // cupsLastError().
        SpoolOutcome r = falha(SpoolStep::Transfer);
        // An HTTP failure can leave the last IPP status at 0, the code that stands for done.
        if (!r.code) r.code = int(IPP_STATUS_ERROR_INTERNAL);
        // Cancels the half-sent job, but asks nothing more of a scheduler that is past the
        // deadline.
        if (!agendador.semResposta()) {
            cupsFinishDocument(http, name.constData());
            cupsCancelJob2(http, name.constData(), job, 0);
        }
        return r;
    }
    if (cupsFinishDocument(http, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) return falha(SpoolStep::Schedule);
    return {};
}

} // namespace io
