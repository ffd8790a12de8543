#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// A frame of the demo station's scale: STX, stability character, seven digits with three
// decimals, CR.
inline QByteArray quadroBalanca(double kg, bool estavel = true)
{
    return "\x02" + QByteArray(estavel ? "S" : "M") + QByteArray::number(qRound(kg * 1000)).rightJustified(7, '0') + "\r";
}

} // namespace testsupport
