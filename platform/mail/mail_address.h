#pragma once
// The form in which an address goes into the SMTP dialogue and the header lines. The server is never asked
// for SMTPUTF8, so an address must be ASCII: a domain with other characters goes in its ASCII form (IDNA,
// "jürg@bücher.example" -> "jürg@xn--bcher-kva.example"), a local part with them cannot be sent at all; nor can
// an address longer than SMTP allows (RFC 5321 section 4.5.3.1.3: a path of 256 characters with its "<>").
#include <QString>

namespace platform {

inline constexpr qsizetype kMaxMailAddressLength = 254;

// `address` (already trimmed) as it is sent; empty, with the reason in `problem`, when it cannot be sent
// that way. An empty address stays empty without a problem.
QString AsciiMailAddress(const QString& address, QString* problem);

// Why `address` (already trimmed) is not an address at all, by a form no server can take: a blank (space, TAB)
// outside quotes before its domain ("b c@e.org"; "\"b c\"@e.org" is one), an empty label in its domain
// ("b@e..org", "b@"), or a domain label that begins or ends with "-". Empty when it has none of these. A domain
// literal ("b@[192.0.2.1]") has no labels.
QString MailAddressFormProblem(const QString& address);

} // namespace platform
