#pragma once
// Content transfer encodings of RFC 2045, used to build mail subjects (encoded words) and bodies.
#include <QByteArray>

namespace platform {

// Base64 (RFC 2045 alphabet and "=" padding). With lineWidth > 0 the text is cut into lines of at most
// lineWidth characters joined by CR LF (no line break after the last line); 0 or less gives one line.
QByteArray EncodeBase64(const QByteArray& data, int lineWidth = 76);

// Quoted-printable (RFC 2045 section 6.7). A CR LF pair of the input is a hard line break and stays CR LF;
// a lone CR or LF is encoded (=0D, =0A), so no bare line end reaches an SMTP stream. Lines are at most
// 76 characters, with "=" soft breaks; a space or TAB before a line end is encoded.
QByteArray EncodeQuotedPrintable(const QByteArray& data);

} // namespace platform
