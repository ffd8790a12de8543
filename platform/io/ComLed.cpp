/*
 * Paints a round status light, green or red, that mirrors whether a port is open. Following a port
 * takes its present state at once and then reacts to its open and close signals.
 */
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include <QPainter>

namespace io {

ComLed::ComLed(QWidget* parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Inativo"));
    setMinimumSize(12, 12);
}

void ComLed::setLit(bool lit)
{
    // Hidden on purpose; a window not shown yet does not count.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) return;
    m_lit = lit;
    setToolTip(lit ? QStringLiteral("Ativo") : QStringLiteral("Inativo"));
    update();
}

void ComLed::follow(ComPort* port)
{
    // Without this, the previous port would go on switching the light. Following nullptr leaves
    // the last colour in place.
    disconnect(m_open);
    disconnect(m_close);
    m_port = port;
    if (!port) return;
    m_open = connect(port, &ComPort::afterOpen, this, [this] { setLit(true); });
    m_close = connect(port, &ComPort::afterClose, this, [this] { setLit(false); });
    setLit(port->connected());
}

void ComLed::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle fits the shorter side with a one-pixel margin: in 30 x 16, d is 14 and it starts
    // at (8, 1).
    const int d = qMin(width(), height()) - 2;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QRadialGradient g(r.center() - QPointF(d / 6.0, d / 6.0), d / 1.5);
    const QColor base = m_lit ? QColor(0, 200, 0) : QColor(210, 0, 0);
    g.setColorAt(0, base.lighter(170));
    g.setColorAt(1, base.darker(130));
    p.setBrush(g);
    p.setPen(QPen(base.darker(200), 1));
    p.drawEllipse(r);
}

} // namespace io
