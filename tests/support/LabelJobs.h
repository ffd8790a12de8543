#pragma once
#include "labels/U_GeraEtiquetaProducao.h"
#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Keeps the screen thread serving the label workers until every job has ended.
inline bool aguardaEtiquetas(int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (TGeraEtiquetaTesteira::trabalhosEmAndamento() > 0 && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return TGeraEtiquetaTesteira::trabalhosEmAndamento() == 0;
}

} // namespace testsupport
