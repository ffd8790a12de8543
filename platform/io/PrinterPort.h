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
// the printer taking the last byte; a peer that goes away never ends the
// program (no SIGPIPE).
//
// The station's PORT.INI (stationPortIni()) holds two printer groups:
//   [Impressoras]      PRN=/dev/usb/lp1  or  PRN=tcp://10.0.0.21:9100
//                      a station name's device path or network printer
//   [ImpressorasRede]  Expedicao=tcp://10.0.0.22:9100
//                      network printers offered by name in the port dialog
// A network printer is "tcp://" host ":" port, the host a name, a dotted
// IPv4 address or a bracketed IPv6 address, the port 1-65535; anything else
// is not a network printer and is refused.
namespace io {

enum class PortStage { Open, Write, Close };

// what() names the port and the system's error; reason() is the operator's
// wording of why a printer did not take the job, when that is known
// (refused, no answer, reset), else empty.
class PortFailure : public std::runtime_error {
public:
    PortFailure(PortStage stage, const QString& detail, const QString& reason = {})
        : std::runtime_error((reason.isEmpty() ? detail : detail + QStringLiteral(": ") + reason).toStdString()),
          m_stage(stage), m_reason(reason) {}
    PortStage stage() const { return m_stage; }
    const QString& reason() const { return m_reason; }

private:
    PortStage m_stage;
    QString m_reason;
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

// Writes the bytes as one job; throws PortFailure naming the stage that
// failed. A network printer has taken the job once it has acknowledged every
// byte and closed its side, or acknowledged every byte by the timeout.
void writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs = kPrinterPortTimeoutMs);

} // namespace io
