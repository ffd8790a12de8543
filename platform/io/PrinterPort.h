#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// Printer ports written directly: a network printer ("tcp://host:9100"), the
// station's device names ("PRN", "LPT1".."LPT3", "COM1".."COM3"), or a device
// or file path. A regular file keeps every job (appended); devices get each
// job as written. One timeout bounds a whole job, from opening the port to
// the printer's answer; a peer that goes away never ends the program (no
// SIGPIPE).
//
// The kernel's acknowledgement is not the printer's: after a job a network
// printer gets the host status query (~HS), and its answer, which it gives
// once it has parsed everything before it, is the proof that the job was
// read. The module then closes the connection itself. A printer that
// answers no status is written "tcp://host:port?status=0"; for it the job
// counts as sent once every byte is acknowledged, never as printed.
//
// The station's PORT.INI (stationPortIni()) holds two printer groups:
//   [Impressoras]      PRN=/dev/usb/lp1  or  PRN=tcp://10.0.0.21:9100
//                      a station name's device path or network printer
//   [ImpressorasRede]  Expedicao=tcp://10.0.0.22:9100
//                      network printers offered by name in the port dialog
// A network printer is "tcp://" host ":" port, the host a name, a dotted
// IPv4 address or a bracketed IPv6 address, the port 1-65535, optionally
// followed by "?status=0" (answers no status) or "?status=1"; anything else
// is not a network printer and is refused.
namespace io {

enum class PortStage { Open, Write, Close };

// Why a printer did not take a job, where that is known.
enum class PortReason { None, Refused, Reset, NoAnswer, NotReceived, NoStatus, ClosedWithoutStatus, UnreadableStatus };

// The operator's wording of a reason in a screen language (1 Portuguese, 2 Spanish, 3 English),
// naming the deadline's seconds where the reason is a wait; empty for None.
QString portReasonText(PortReason reason, int timeoutMs, int language);

// what() names the port, the system's error and the reason in Portuguese; reason(language) is
// the operator's wording of why a printer did not take the job, when that is known (refused,
// no answer, reset), else empty.
class PortFailure : public std::runtime_error {
public:
    PortFailure(PortStage stage, const QString& detail, PortReason reason = PortReason::None, int timeoutMs = 0)
        : std::runtime_error(comMotivo(detail, portReasonText(reason, timeoutMs, 1)).toStdString()),
          m_stage(stage), m_reason(reason), m_timeoutMs(timeoutMs) {}
    PortStage stage() const { return m_stage; }
    QString reason(int language = 1) const { return portReasonText(m_reason, m_timeoutMs, language); }

private:
    static QString comMotivo(const QString& detail, const QString& motivo)
    {
        return motivo.isEmpty() ? detail : detail + QStringLiteral(": ") + motivo;
    }
    PortStage m_stage;
    PortReason m_reason;
    int m_timeoutMs;
};

inline constexpr int kPrinterPortTimeoutMs = 5000;

// The station's PORT.INI (not created here).
QString stationPortIni();

// Device path or network printer of a station name ([Impressoras], else the
// usual device); other destinations stay as given.
QString printerPortPath(const QString& port);
// True for a "tcp://" destination, valid or not.
bool isNetworkPrinterPort(const QString& port);

struct NetworkPrinterAddress {
    QString host;   // IPv6 without its brackets
    int port = 0;
    bool answersStatus = true;
};
// The host and port of a well-formed network printer destination.
std::optional<NetworkPrinterAddress> parseNetworkPrinterAddress(const QString& destination);

struct NetworkPrinter {
    QString name;          // as the station lists it
    QString destination;   // "tcp://host:port"
    bool operator==(const NetworkPrinter&) const = default;
};
// [ImpressorasRede] of PORT.INI in name order (without regard to case);
// entries without a name or with a malformed address are left out.
QList<NetworkPrinter> networkPrinters();

// The flags of a ZPL printer's answer to the host status query that keep a
// label from being printed.
struct PrinterStatus {
    bool paperOut = false;
    bool paused = false;
    bool bufferFull = false;
    bool headOpen = false;
    bool ribbonOut = false;
    bool canPrint() const { return !(paperOut || paused || bufferFull || headOpen || ribbonOut); }
    bool operator==(const PrinterStatus&) const = default;
};
// The three framed lines (STX ... ETX CR LF) of a host status answer; nullopt
// while incomplete or when the lines do not carry the flags.
std::optional<PrinterStatus> parseHostStatus(const QByteArray& answer);
// A host status answer with these flags, as a printer sends it.
QByteArray hostStatusAnswer(const PrinterStatus& status);
// True when the bytes end with the host status query, whatever control prefix is in force.
bool endsWithHostStatusQuery(const QByteArray& job);

enum class Delivery {
    Written,    // a device or file took every byte
    Sent,       // a network printer that answers no status acknowledged every byte
    Answered,   // a network printer answered the status query after the job
};
struct PrinterReply {
    Delivery delivery = Delivery::Written;
    PrinterStatus status;   // the printer's flags when it answered
};

// Writes the bytes as one job; throws PortFailure naming the stage that
// failed. A network printer that answers status then gets the status query
// with the control prefix the job leaves in force, and the reply carries its
// flags; a reset after its answer is of no concern.
PrinterReply writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs = kPrinterPortTimeoutMs,
                                char controlPrefix = '~');

} // namespace io
