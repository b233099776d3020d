#pragma once
// The chunked transfer coding of a received body (RFC 9112, 7.1):
//
//   4;name=x CR LF  abcd CR LF  5 CR LF  efghi CR LF  0 CR LF  Trailer: t CR LF  CR LF
//
// Each chunk is a size line, the data and CR LF; the body ends with the size-0 chunk, its trailer fields and
// the blank line after them. A size line is one or more hexadecimal digits, blanks (space, TAB) if any, then
// nothing or ";" and an extension, ended by CR LF; a trailer line may end with LF alone.
#include <QByteArray>

namespace platform {

struct DechunkedBody
{
    QByteArray data; // the data of the chunks read, in order
};

// Reads `body` from its start. Reading stops at the size-0 chunk, or at the end of the bytes, at a size line
// that does not begin with a hexadecimal digit, or at chunk data not followed by CR LF; `data` then holds the
// chunks read and what arrived of the last one. (Where a body ends as it arrives is ChunkedFraming's to say.)
DechunkedBody Dechunk(const QByteArray& body);

// Follows the framing of a chunked body as its bytes arrive, in pieces cut anywhere, to tell where it ends
// and whether it breaks the coding.
class ChunkedFraming
{
public:
    enum class State { Reading, Complete, Bad };

    // Reads the next bytes of the body and returns how many of them belong to it: all of them, unless the body
    // ended (Complete) or broke the coding (Bad) within them.
    qsizetype Feed(const QByteArray& piece);
    State state() const { return m_state; }

private:
    enum class Part { SizeLine, Data, DataEnd, Trailer };

    // Handles one byte; false once the body has ended or broken.
    bool take(char c);
    bool endSizeLine();
    bool endTrailerLine();
    bool bad();

    State m_state = State::Reading;
    Part m_part = Part::SizeLine;
    QByteArray m_line;      // the size line, the CR LF after a chunk's data, or the trailer line being read
    qint64 m_remaining = 0; // data bytes of the current chunk still to come
    qint64 m_trailerBytes = 0;
};

} // namespace platform
