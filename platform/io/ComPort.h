#pragma once
// Serial device channels of a workstation.
//
// Usage (pH detail screen, reversal dialog, weighing):
//   io::ComPort ComPortLeitor;             // objectName "ComPortLeitor" names its PORT.INI section
//   io::ComDataPacket DataPacketLeitor;    // framer: start text, stop text, with/without them
//   DataPacketLeitor.setComPort(&ComPortLeitor);
//   connect(&DataPacketLeitor, &io::ComDataPacket::packet, this, &X::DataPacketLeitorPacket);
//   connect(&ComPortLeitor, &io::ComPort::beforeOpen, ...);   // ComPortLeitorBeforeOpen
//   ComLed3->follow(&ComPortLeitor);                          // light: see ComLed.h
// Normally opened and closed through devices/Rotinas (AbrePortaLeitor, FechaPorta), which
// apply the terminal record, check availability and keep PORT.INI.
// The scale's serial channel (ComPortBalanca / ComDataPacketBalanca) is the same pair with
// setIncludeDelimiters(true); the TCP scale is io::ClientSocket (ClientSocket.h).
// Every signal arrives on the thread that owns the port (the screen's).
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>

namespace io {

// Settings a port is opened with.
struct SerialSettings {
    QString portName = QStringLiteral("COM1");   // "COMn" or a device path
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    bool operator==(const SerialSettings&) const = default;
};

// The device behind a port name: a name beginning with "/" is a device path; "COMn" is looked up
// in the station's port map (section "Portas" of PORTAS.INI in the working folder, key "COMn"),
// else /dev/ttyS(n-1). Other names are returned as they are.
QString devicePath(const QString& portName);
// The station's map file (tests and the simulator write it).
QString portMapFile();
// The settings folder of the workstation: the system temporary folder followed by "QUILLANE/",
// created when missing (open to the station's group); ends with "/".
QString workingFolder();
// A settings file (or the folder) of the station just written: the station's operators share it
// through their group, so it stays readable and writable for the group whatever the writer's
// umask (a later rewrite keeps the file's permissions). Another user's file is left as it is.
void compartilhaComOGrupo(const QString& arquivo);

// True when the device exists and nobody (this process included) holds it open: it opens for
// reading and writing, takes an exclusive lock, and no other descriptor of it is open.
bool deviceAvailable(const QString& portName);

// A serial port. Opening takes an exclusive lock on the device, so a second holder (another
// channel, another program using locks) is refused. A device that vanishes while open (unplugged,
// pseudo-terminal closed) closes the channel, which emits afterClose; the channel then watches
// for the device to come back and reopens it with the same settings (afterOpen again), until
// close() is called.
class ComPort : public QObject {
    Q_OBJECT
public:
    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;   // closes without signals

    const SerialSettings& settings() const { return m_settings; }
    void setSettings(const SerialSettings& s) { m_settings = s; }
    QString portName() const { return m_settings.portName; }
    void setPortName(const QString& name) { m_settings.portName = name; }
    void setBaudRate(qint32 baud) { m_settings.baudRate = baud; }
    void setDataBits(QSerialPort::DataBits bits) { m_settings.dataBits = bits; }
    void setStopBits(QSerialPort::StopBits bits) { m_settings.stopBits = bits; }
    void setParity(QSerialPort::Parity parity) { m_settings.parity = parity; }
    void setFlowControl(QSerialPort::FlowControl flow) { m_settings.flowControl = flow; }

    // Emits beforeOpen, opens the device of portName() with the settings, emits afterOpen.
    // False (and errorString()) when the device is missing, busy or refuses the settings.
    bool open();
    // Emits afterClose when it was open; stops waiting for a vanished device.
    void close();
    bool waitingForDevice() const { return m_watch.isActive(); }
    static constexpr int kWatchInterval = 250;   // ms between looks for a vanished device
    bool connected() const;
    QString errorString() const { return m_error; }

    void clearBuffers();                       // input and output
    // Bytes the device sent that nobody has taken yet: in the kernel's queue and the port's buffer.
    qint64 pendingBytes() const;
    // Throws away what has arrived and not been delivered yet: the device's
    // receive queue and the port's own buffer; framers attached start afresh.
    void clearInput();
    qint64 write(const QByteArray& data);
    // Waits up to msecs for bytes and returns what arrived (not through the framer).
    QByteArray readWithin(int msecs);

    // Basic settings in an INI file, section objectName() (or "ComPort" without a name).
    void storeSettings(const QString& iniFile) const;
    // False when the file has no section for this port; the settings then stay.
    bool loadSettings(const QString& iniFile);

signals:
    void beforeOpen();
    void afterOpen();
    void afterClose();
    // The device went away on its own (unplugged, line hung up): after afterClose.
    void deviceLost();
    void received(const QByteArray& data);    // raw bytes, before framing
    void inputCleared();                      // clearInput() ran

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void release(bool notify);
    void retryOpen();

    SerialSettings m_settings;
    QTimer m_watch;
    QSerialPort* m_port = nullptr;
    int m_lockFd = -1;
    QString m_error;
};

// Cuts a port's bytes into packets. With a start text, bytes before it are discarded; a packet
// ends at the stop text and is delivered as one text (Latin-1), with both texts included or not.
// Without a stop text, what has arrived after the start is delivered at each receive. A packet
// not completed within the packet time, or when the port is released, is dropped: a cut frame
// is never joined to the next one.
class ComDataPacket : public QObject {
    Q_OBJECT
public:
    explicit ComDataPacket(QObject* parent = nullptr);

    void setComPort(ComPort* port);   // nullptr detaches
    ComPort* comPort() const { return m_port; }

    QString startString() const { return m_start; }
    void setStartString(const QString& s) { m_start = s; }
    QString stopString() const { return m_stop; }
    void setStopString(const QString& s) { m_stop = s; }
    bool includeDelimiters() const { return m_include; }
    void setIncludeDelimiters(bool on) { m_include = on; }

    // Feeds bytes as if they came from the port (the port's received signal lands here).
    void feed(const QByteArray& data);
    void reset() { m_buffer.clear(); }
    // Milliseconds a packet may take from its first byte to its stop text.
    static constexpr int kPacketTime = 500;

signals:
    void packet(const QString& text);

private:
    QPointer<ComPort> m_port;
    QMetaObject::Connection m_link;
    QMetaObject::Connection m_clearLink;
    QMetaObject::Connection m_closeLink;
    QElapsedTimer m_started;   // first byte of the pending packet
    QString m_start;
    QString m_stop;
    bool m_include = false;
    QByteArray m_buffer;
};

} // namespace io
