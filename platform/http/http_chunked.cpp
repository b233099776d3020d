/*
 * Reads the chunked transfer coding in two separate ways. Dechunk takes a body held in memory and
 * joins the data of its chunks, stopping quietly at the first thing it cannot read. ChunkedFraming
 * keeps no data: fed pieces cut anywhere, it moves from size line to data to the CR LF behind it
 * and round again, then through the trailers after a size of 0, and its state tells whether the
 * body is still being read, complete or bad.
 */
#include "platform/http/http_chunked.h"

namespace platform {

namespace {

constexpr qsizetype kMaxLineBytes = 64 * 1024;    // one size line or trailer line
constexpr qint64 kMaxTrailerBytes = 64 * 1024;    // all the trailer lines
constexpr qint64 kMaxChunkSize = qint64(1) << 40; // beyond what any body may hold

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The chunk size a size line begins with; -1 when it begins with no hexadecimal digit or names more than any
// body can hold.
qint64 chunkSize(const QByteArray& line)
{
    qint64 size = 0;
    qsizetype i = 0;
    for (; i < line.size() && hexDigit(line[i]) >= 0; ++i) {
        // Tested before the multiplication, so size can never exceed 2^44 + 15 and stays far from
        // overflowing qint64.
        if (size > kMaxChunkSize)
            return -1;
        size = size * 16 + hexDigit(line[i]);
    }
    return i == 0 ? -1 : size;
}

} // namespace

// "4\r\nWiki\r\n0\r\n\r\n" gives "Wiki"; a chunk cut short contributes the bytes that did arrive.
DechunkedBody Dechunk(const QByteArray& body)
{
    DechunkedBody result;
    qsizetype position = 0;
    while (position < body.size()) {
        const qsizetype lineEnd = body.indexOf("\r\n", position);
        if (lineEnd < 0)
            return result; // the size line has not wholly arrived
        const qint64 size = chunkSize(body.mid(position, lineEnd - position));
        position = lineEnd + 2;
        if (size < 0)
            return result;
        if (size == 0)
            return result;
        const qint64 take = qMin<qint64>(size, body.size() - position);
        result.data += body.mid(position, take);
        position += take;
        if (take < size)
            return result;
        if (body.mid(position, 2) != "\r\n")
            return result;
        position += 2;
    }
    return result;
}

// Returns how many bytes of the piece were consumed; after the final blank line the rest is left,
// as it lies beyond the body. Chunk data is skipped by count, so it never enters m_line.
qsizetype ChunkedFraming::Feed(const QByteArray& piece)
{
    qsizetype at = 0;
    while (at < piece.size() && m_state == State::Reading) {
        if (m_part == Part::Data) {
            const qint64 data = qMin<qint64>(m_remaining, piece.size() - at);
            at += qsizetype(data);
            m_remaining -= data;
            if (m_remaining == 0)
                m_part = Part::DataEnd;
            continue;
        }
        take(piece[at++]);
    }
    return at;
}

bool ChunkedFraming::take(char c)
{
    m_line += c;
    switch (m_part) {
    case Part::SizeLine:
        if (c == '\n')
            return endSizeLine();
        break;
    case Part::DataEnd:
        // m_line is empty when this part begins, so its size tells which of the two bytes is due.
        if (c != (m_line.size() == 1 ? '\r' : '\n'))
            return bad();
        if (m_line.size() == 2) {
            m_line.clear();
            m_part = Part::SizeLine;
        }
        return true;
    case Part::Trailer:
        if (++m_trailerBytes > kMaxTrailerBytes)
            return bad();
        if (c == '\n')
            return endTrailerLine();
        break;
    case Part::Data:
        break;
    }
    // Bounds a line whose line feed never comes.
    return m_line.size() <= kMaxLineBytes || bad();
}

bool ChunkedFraming::endSizeLine()
{
    // "1a", "1a  ", "1a;name=value", "1a ;name" and CR LF; nothing else, not even a line ended by LF alone.
    if (!m_line.endsWith("\r\n"))
        return bad();
    const QByteArray line = m_line.chopped(2);
    if (line.contains('\r'))
        return bad();
    qsizetype at = 0;
    qint64 size = 0;
    for (; at < line.size() && hexDigit(line[at]) >= 0; ++at) {
        if (size > kMaxChunkSize)
            return bad();
        size = size * 16 + hexDigit(line[at]);
    }
    if (at == 0)
        return bad();
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at < line.size() && line[at] != ';')
        return bad();
    m_line.clear();
    m_remaining = size;
    // Even without trailers a size of 0 leads to Trailer, where the blank line of "0\r\n\r\n"
    // completes the body.
    m_part = size == 0 ? Part::Trailer : Part::Data;
    return true;
}

bool ChunkedFraming::endTrailerLine()
{
    // Unlike a size line, a trailer line may end with LF alone.
    QByteArray line = m_line.chopped(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.contains('\r'))
        return bad();
    if (line.isEmpty())
        m_state = State::Complete;
    m_line.clear();
    return m_state == State::Reading;
}

bool ChunkedFraming::bad()
{
    // Final for this object: Feed then consumes nothing more and returns 0.
    m_state = State::Bad;
    m_line.clear();
    return false;
}

} // namespace platform
