#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// Printer ports written directly: a network printer ("tcp://host:9100"), the
// station's device names ("PRN", "LPT1".."LPT3", "COM1".."COM3"), or a device
// or file path. A regular file keeps every job (appended); devices get each
// job as written. Nothing here waits longer than the given timeout.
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

class PortFailure : public std::runtime_error {
public:
    PortFailure(PortStage stage, const QString& detail)
        : std::runtime_error(detail.toStdString()), m_stage(stage) {}
    PortStage stage() const { return m_stage; }

private:
    PortStage m_stage;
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

// Writes the bytes as one job; throws PortFailure naming the stage that failed.
void writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs = kPrinterPortTimeoutMs);

} // namespace io
