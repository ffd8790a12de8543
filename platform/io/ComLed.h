#pragma once
// Status light of a device channel (ComLed3, ComLedPH of the pH detail screen).
//
// Usage:
//   auto* ComLed3 = new io::ComLed(parent);
//   ComLed3->follow(&ComPortLeitor);   // green "Ativo" after open, red "Inativo" after close
// Starts red with the hint (tool tip) "Inativo". A light hidden on purpose (setVisible(false))
// is not changed while hidden.
#include <QPointer>
#include <QWidget>

namespace io {

class ComPort;

class ComLed : public QWidget {
    Q_OBJECT
public:
    explicit ComLed(QWidget* parent = nullptr);

    bool isLit() const { return m_lit; }
    // Green "Ativo" or red "Inativo"; ignored while the light is hidden.
    void setLit(bool lit);
    // Follows open and close of a port (nullptr stops following).
    void follow(ComPort* port);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_lit = false;
    QPointer<ComPort> m_port;
    QMetaObject::Connection m_open, m_close;
};

} // namespace io
