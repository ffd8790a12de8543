#pragma once
// Quantities typed by users (tare, shrink, pH): one reading for every field.
// A comma or a point is the decimal mark ("2,5" and "2.5" are both two and a
// half); a number with both, or with a mark twice, carries thousands
// separators and is refused rather than guessed. Trailing zeros do not count
// as decimals, so "0.050" fits a field of two decimals.
#include <QString>
#include <optional>

namespace ui {

enum class TypedQuantityError { None, Empty, NotANumber, ThousandsSeparator, TooManyDecimals };

struct TypedQuantity {
    std::optional<double> value;   // set exactly when error is None
    TypedQuantityError error = TypedQuantityError::None;
};

// Reads the text of a field that holds at most maxDecimals decimals. Blanks
// around the number and a leading minus sign are allowed.
TypedQuantity readTypedQuantity(const QString& text, int maxDecimals);

// The operator's message for a refusal ("" for None).
QString typedQuantityMessage(TypedQuantityError error, int maxDecimals);

} // namespace ui
