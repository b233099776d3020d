#pragma once
// Text forms of the store's typed values.
#include <QString>
#include <QStringView>

namespace plisttext {

// An integer value text: the number rounded (halves away from zero), "-" before a negative one; zero is "0".
QString IntegerText(double value);
// A real value text: the shortest decimal text that reads back as the same number ("1.5", "1212345678").
QString RealText(double value);
// The text's leading decimal number (sign, digits, ".", exponent); 0 when it does not begin with one.
double NumberOf(QStringView text);
// A number converted to a 32-bit integer: the fraction dropped, clamped to the integer range.
int ToInteger(double value);

} // namespace plisttext
