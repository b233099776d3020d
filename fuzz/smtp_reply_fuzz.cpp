// libFuzzer harness: what an SMTP server sends, made of any bytes and received in pieces cut anywhere, read into
// replies. The replies read are the same however the bytes were cut, each has a code of three digits and at
// least one line, and an error ends the reading.
#include "input_chunks.h"
#include "platform/mail/smtp_reply_reader.h"

#include <QCoreApplication>
#include <cstdlib>

namespace {

using platform::SMTPReplyReader;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Reading
{
    QList<std::pair<int, QStringList>> replies;
    SMTPReplyReader::Result end = SMTPReplyReader::Result::NeedMore;

    bool operator==(const Reading& other) const { return replies == other.replies && end == other.end; }
};

// Reads like the mail client: each piece as it arrives, every complete reply taken, stopping at an error.
Reading read(const QList<QByteArray>& pieces)
{
    SMTPReplyReader reader;
    Reading reading;
    for (const QByteArray& piece : pieces) {
        reader.Append(piece);
        for (;;) {
            int code = 0;
            QStringList lines;
            QByteArray badLine;
            const SMTPReplyReader::Result result = reader.Next(&code, &lines, &badLine);
            if (result == SMTPReplyReader::Result::NeedMore)
                break;
            if (result != SMTPReplyReader::Result::Reply) {
                reading.end = result;
                return reading;
            }
            check(code >= 0 && code <= 999 && !lines.isEmpty());
            reading.replies.append({code, lines});
        }
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> pieces = CutIntoChunks(data, size);
    const Reading inPieces = read(pieces);
    const Reading whole = read({JoinChunks(pieces)});
    // A line too long without its end shows only while it is incomplete; otherwise the cut changes nothing.
    if (inPieces.end != SMTPReplyReader::Result::LineTooLong && whole.end != SMTPReplyReader::Result::LineTooLong)
        check(inPieces == whole);
    return 0;
}
