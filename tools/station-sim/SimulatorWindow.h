#pragma once
// The simulator's commands as buttons and fields, for a person at a display.
#include <QWidget>

class QPlainTextEdit;

namespace sim {

class Simulator;

class SimulatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorWindow(Simulator& simulador, QWidget* parent = nullptr);

    // Runs a command as if typed, and logs it with its reply.
    void executa(const QString& comando);
    void registra(const QString& texto);

private:
    Simulator& m_sim;
    QPlainTextEdit* m_log;
};

} // namespace sim
