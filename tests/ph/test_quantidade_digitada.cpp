// The one reading of typed quantities (tare, shrink, pH): both decimal marks,
// thousands separators and extra decimals refused with their reason.
#include "platform/ui/TypedQuantity.h"

#include <gtest/gtest.h>

namespace {

using ui::TypedQuantityError;

// A row is filled by position, so the order of the fields is the order of the values in the table
// below. Refused rows put 0 in valor, which the test does not read for them.
struct Caso {
    const char* texto;
    int casas;
    double valor;              // when accepted
    // Also chooses the branch of the test: None demands a value, anything else demands no value
    // and a message.
    TypedQuantityError erro;
};

class QuantidadeDigitada : public ::testing::TestWithParam<Caso> {};

TEST_P(QuantidadeDigitada, ValorOuMotivo)
{
    const Caso& c = GetParam();
    const ui::TypedQuantity lida = ui::readTypedQuantity(QString::fromUtf8(c.texto), c.casas);
    EXPECT_EQ(lida.error, c.erro) << c.texto;
    // The fatal check has to come before the dereference, because reading an empty optional is
    // undefined.
    if (c.erro == TypedQuantityError::None) {
        ASSERT_TRUE(lida.value.has_value()) << c.texto;
        EXPECT_DOUBLE_EQ(*lida.value, c.valor) << c.texto;
    } else {
        EXPECT_FALSE(lida.value.has_value()) << c.texto;
        // The wording is left open here; what is held is that a refusal has some text for the
        // operator.
        EXPECT_FALSE(ui::typedQuantityMessage(c.erro, c.casas).isEmpty());
    }
}

constexpr auto ok = TypedQuantityError::None;

// Trailing zeros do not count as extra decimals: with a limit of 2, "2.000" is 2.0 while "2.555"
// is refused. A lone mark is read as the decimal one, so "2.500" is 2.5 and not 2500. Names come
// from the row index, so a row inserted in the middle renames the cases after it.
INSTANTIATE_TEST_SUITE_P(
    Tabela, QuantidadeDigitada,
    ::testing::Values(
        // shrink, two decimals
        Caso{"2,5", 2, 2.5, ok}, Caso{"2.5", 2, 2.5, ok}, Caso{"0.050", 2, 0.05, ok}, Caso{"0,050", 2, 0.05, ok},
        Caso{"2.000", 2, 2.0, ok}, Caso{" 90 ", 2, 90.0, ok}, Caso{"-1", 2, -1.0, ok}, Caso{",5", 2, 0.5, ok},
        Caso{"0.125", 2, 0, TypedQuantityError::TooManyDecimals}, Caso{"2.555", 2, 0, TypedQuantityError::TooManyDecimals},
        Caso{"1.000,5", 2, 0, TypedQuantityError::ThousandsSeparator},
        Caso{"1,000.5", 2, 0, TypedQuantityError::ThousandsSeparator},
        Caso{"1.234.567", 2, 0, TypedQuantityError::ThousandsSeparator},
        Caso{"", 2, 0, TypedQuantityError::Empty}, Caso{"  ", 2, 0, TypedQuantityError::Empty},
        Caso{"abc", 2, 0, TypedQuantityError::NotANumber}, Caso{"2,5%", 2, 0, TypedQuantityError::NotANumber},
        Caso{"1e3", 2, 0, TypedQuantityError::NotANumber}, Caso{".", 2, 0, TypedQuantityError::NotANumber},
        Caso{"-", 2, 0, TypedQuantityError::NotANumber}, Caso{"2 5", 2, 0, TypedQuantityError::NotANumber},
        // tare, three decimals
        Caso{"2,500", 3, 2.5, ok}, Caso{"2.500", 3, 2.5, ok}, Caso{"1250,125", 3, 1250.125, ok},
        Caso{"2,5005", 3, 0, TypedQuantityError::TooManyDecimals},
        // pH, two decimals
        Caso{"5.62", 2, 5.62, ok}, Caso{"5,62", 2, 5.62, ok}),
    [](const ::testing::TestParamInfo<Caso>& i) { return "Caso" + std::to_string(i.index); });

} // namespace
