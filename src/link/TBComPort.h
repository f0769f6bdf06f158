#pragma once

#include <QObject>
#include <QString>

// The serial-port component of the main window: one port, opened once at
// start-up, closed when the component is destroyed at exit.
class TBComPort : public QObject
{
    Q_OBJECT

public:
    // Write and read time-outs as stored; a negative read interval means
    // "return at once with what has arrived".
    struct CommTimeouts
    {
        int ReadInterval = -1;
        int ReadTotalMultiplier = 0;
        int ReadTotalConstant = 0;
        int WriteTotalMultiplier = 100; // ms per byte written
        int WriteTotalConstant = 1000;  // ms added to every write
    };

    enum class ParityMode { None, Odd, Even, Mark, Space };

    // The component's stored settings; nothing changes them while the program runs.
    struct Settings
    {
        QString Port = QStringLiteral("COM1");
        int BaudRate = 9600;
        int ByteSize = 8;
        ParityMode Parity = ParityMode::None;
        int StopBits = 1;
        int InBufSize = 2048;
        int OutBufSize = 2048;
        CommTimeouts Timeouts;
    };

    explicit TBComPort(QObject *parent = nullptr);
    ~TBComPort() override;

    [[nodiscard]] const Settings &settings() const { return m_settings; }
    void setPort(const QString &port) { m_settings.Port = port; }

private:
    Settings m_settings;
};
