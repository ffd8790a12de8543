/*
 * Turns typed text into a double without consulting the locale. The scan splits the digits around
 * the decimal mark into two strings, most refusals are decided on those, and only then is a plain
 * text with a point converted. typedQuantityMessage words the refusal for the operator.
 */
#include "platform/ui/TypedQuantity.h"

#include <cmath>

namespace ui {

TypedQuantity readTypedQuantity(const QString& text, int maxDecimals)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {std::nullopt, TypedQuantityError::Empty};
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const bool negative = i == 1;
    QString integer;
    QString fraction;
    int marks = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u',' || c == u'.') {
            // Scanning goes on past a second mark, so a later stray character decides: "1.2.x" is
            // NotANumber, "1.250,5" is ThousandsSeparator.
            ++marks;
            continue;
        }
        if (c < u'0' || c > u'9') return {std::nullopt, TypedQuantityError::NotANumber};
        (marks == 0 ? integer : fraction).append(c);
    }
    if (marks > 1) return {std::nullopt, TypedQuantityError::ThousandsSeparator};
    // Catches a lone "-" or ","; ",5" and "5," pass, with the missing side read as 0.
    if (integer.isEmpty() && fraction.isEmpty()) return {std::nullopt, TypedQuantityError::NotANumber};
    while (fraction.endsWith(u'0')) fraction.chop(1);
    if (fraction.size() > maxDecimals) return {std::nullopt, TypedQuantityError::TooManyDecimals};
    // Digits read as text, so the value is the typed one and not a near neighbour.
    bool ok = false;
    const double value = QString(integer.isEmpty() ? QStringLiteral("0") : integer)
                             .append(u'.').append(fraction.isEmpty() ? QStringLiteral("0") : fraction)
                             .toDouble(&ok);
    // A run of digits too large for a double is refused here rather than returned as infinity.
    if (!ok || !std::isfinite(value)) return {std::nullopt, TypedQuantityError::NotANumber};
    return {negative ? -value : value, TypedQuantityError::None};
}

QString typedQuantityMessage(TypedQuantityError error, int maxDecimals)
{
    switch (error) {
    case TypedQuantityError::None: return {};
    case TypedQuantityError::Empty: return QStringLiteral("Informe um valor.");
    case TypedQuantityError::NotANumber: return QStringLiteral("Valor inválido: informe só algarismos e a vírgula decimal.");
    case TypedQuantityError::ThousandsSeparator:
        return QStringLiteral("Não use separador de milhar: informe o valor só com a vírgula decimal (ex.: 1250,5).");
    case TypedQuantityError::TooManyDecimals:
        return QStringLiteral("Informe no máximo %1 casas decimais.").arg(maxDecimals);
    }
    return {};
}

} // namespace ui
