#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace db {

class Connection;

// Brings a lost session back without blocking the screen: resets the handle
// (PQresetStart/PQresetPoll keep its connection options, the password too),
// polls it from the event loop, waits longer after each failed try (a
// restarting server refuses for a few seconds) and stops at the give-up time.
class Reconnector : public QObject {
    Q_OBJECT
public:
    explicit Reconnector(Connection& connection);

    void start();          // a new round from the first, short pause
    void cancel();
    bool running() const { return m_round.isValid(); }
    void setGiveUpAfter(int msecs) { m_giveUpAfter = msecs; }

    static constexpr int kFirstPause = 100;
    static constexpr int kLongestPause = 2000;

private:
    void tryReset();
    void poll();
    // Waits for the socket as libpq asks (reading or writing) before polling again.
    void waitFor(QSocketNotifier::Type type);
    void failedTry();

    static constexpr int kLongestTry = 5000;   // a server that takes the connection and never answers

    Connection& m_connection;
    QTimer m_pause;     // between tries
    QTimer m_tryTimeout;
    std::unique_ptr<QSocketNotifier> m_socket;
    QElapsedTimer m_round;
    int m_nextPause = kFirstPause;
    int m_giveUpAfter = 60000;
};

} // namespace db
