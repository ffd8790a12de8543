#pragma once
// What each simulated device sends, shaped by the station's terminal record.
#include "devices/Rotinas.h"
#include <QByteArray>
#include <QString>
#include <optional>

namespace sim {

// "R" + 13-digit slaughter record key + band + origin. Empty when a part does not fit.
QString etiqueta(qint64 registroAbate, int banda, int origem = 1);

// A barcode packet: the reader's start text, the label, its stop text (CR LF when none is set,
// which is what the pH detail screen waits for).
QByteArray pacoteLeitor(const TParametrizacaoPeriferico& r, const QString& codigo);

// A pH meter packet whose value field sits where the station reads it (position, length,
// decimals), so that ExtraiMedicaoPH gives the value back; with a temperature, that too where
// the station reads it (LeTemperaturaMedidor), or after the pH with its unit when the station
// reads none.
QByteArray pacotePH(const TParametrizacaoPeriferico& r, double ph, std::optional<double> temperatura = std::nullopt);

// One scale frame in the station's format: start and end codes, the stability character and
// the weight field at their positions (positions count the start code as 1), or the bracket
// protocol ("[U12.5]" moving), or a weighing sequence indicator before the weight.
QByteArray quadroBalanca(const TParametrizacaoPeriferico& r, double peso, bool estavel, int sequencia = 1);

// Text with the escapes \r \n \t \\ and \xHH turned into their bytes (Latin-1).
QByteArray semEscapes(const QString& texto);

} // namespace sim
