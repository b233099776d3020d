#include "platform/http/http_chunked.h"

namespace platform {

namespace {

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
        if (size > (qint64(1) << 40))
            return -1;
        size = size * 16 + hexDigit(line[i]);
    }
    return i == 0 ? -1 : size;
}

} // namespace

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
        if (size == 0) {
            result.complete = true;
            return result;
        }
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

} // namespace platform
