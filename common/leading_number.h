#pragma once
// The number at the start of a text, as settings typed by the user are read ("587", " 25 ", "1.0", "010"):
// optional leading blanks, a sign, digits with an optional fraction; 0 when the text starts with none.
#include <QString>

double LeadingNumber(const QString& text);
// The same, truncated to an integer (0 when it does not fit an int).
int LeadingInteger(const QString& text);
