#pragma once
// The chunked transfer coding of a received body (RFC 9112, 7.1):
//
//   4;name=x CR LF  abcd CR LF  5 CR LF  efghi CR LF  0 CR LF  Trailer: t CR LF  CR LF
//
// Each chunk is a size line (hexadecimal, an extension after ";" ignored), the data and CR LF; the body ends
// with the size-0 chunk, after which trailer fields and anything else are ignored.
#include <QByteArray>

namespace platform {

struct DechunkedBody
{
    QByteArray data;       // the data of the chunks read, in order
    bool complete = false; // the size-0 chunk was reached through well-formed chunks
};

// Reads `body` from its start. Reading stops at the size-0 chunk (complete), or incomplete at the end of the
// bytes, at a size line that does not begin with a hexadecimal digit, or at chunk data not followed by CR LF;
// `data` then holds the chunks read and what arrived of the last one.
DechunkedBody Dechunk(const QByteArray& body);

} // namespace platform
