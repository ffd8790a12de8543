#pragma once
#include "ph/EstatisticaPH.h"

#include <QWidget>

// The readings of a session per 0.1 band as bars, with the session's limits and 6.0 marked:
// the same bands and limits the printed map draws.
class GraficoFaixasPH : public QWidget {
    Q_OBJECT
public:
    explicit GraficoFaixasPH(QWidget* parent = nullptr);
    void setEstatistica(const EstatisticaPH& estatistica);
    const EstatisticaPH& estatistica() const { return m_estatistica; }
    QSize sizeHint() const override { return {280, 130}; }
    QSize minimumSizeHint() const override { return {200, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EstatisticaPH m_estatistica;
};
