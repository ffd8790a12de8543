#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>

// Printer ports written directly: a network printer ("tcp://host:9100"), the
// station's device names ("PRN", "LPT1".."LPT3", "COM1".."COM3", mapped to
// device paths by the [Impressoras] group of PORT.INI), or a device or file
// path. A regular file keeps every job (appended); devices get each job as
// written. Nothing here waits longer than the given timeout.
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

// Device or file path of a port name; "tcp://" destinations and paths stay as given.
QString printerPortPath(const QString& port);
bool isNetworkPrinterPort(const QString& port);

// Writes the bytes as one job; throws PortFailure naming the stage that failed.
void writeToPrinterPort(const QString& port, const QByteArray& data, int timeoutMs = kPrinterPortTimeoutMs);

} // namespace io
