// Where a chunked body ends, however its bytes are cut into pieces on the way.
#include "platform/http/http_chunked.h"

#include <gtest/gtest.h>

using platform::ChunkedFraming;

namespace {

// Feeds `bytes` cut at `cut` (and into pieces of `step` bytes after it); returns the bytes taken.
qsizetype feedCut(ChunkedFraming& framing, const QByteArray& bytes, qsizetype cut, qsizetype step)
{
    // With a cut at 0 this feeds an empty piece, which must change nothing.
    qsizetype taken = framing.Feed(bytes.left(cut));
    // Stops as soon as the state leaves Reading, so nothing is fed after the end or an error. The
    // last piece may be shorter than step.
    for (qsizetype at = cut; at < bytes.size() && framing.state() == ChunkedFraming::State::Reading; at += step)
        taken += framing.Feed(bytes.mid(at, step));
    return taken;
}

} // namespace

TEST(ChunkedFraming, WholeBodyEndsAtItsLastByteWhereverItIsCut)
{
    // The third body's size 1a is hexadecimal for its 26 letters. In the last one the two data
    // bytes are themselves a line break and must not be taken for the end, and its trailer lines
    // end without a carriage return.
    const QByteArray bodies[] = {
        "0\r\n\r\n",
        "4\r\nabcd\r\n5;x=\"y\"\r\nefghi\r\n0\r\n\r\n",
        "1a  \r\nabcdefghijklmnopqrstuvwxyz\r\n0 ;end\r\nTrailer: t\r\nOther: \xff\r\n\r\n",
        "2\r\n\r\n\r\n0\r\nT: 1\n\n",
    };
    for (const QByteArray& body : bodies) {
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            for (const qsizetype step : {qsizetype(1), qsizetype(3), body.size()}) {
                SCOPED_TRACE(body.toStdString() + " cut at " + std::to_string(cut) + " step " + std::to_string(step));
                ChunkedFraming framing;
                // The start of a next response follows the body. A piece may run over into it, but
                // the count must stop at the body's last byte.
                EXPECT_EQ(feedCut(framing, body + "HTTP/1.1 200 OK\r\n", cut, step), body.size());
                EXPECT_EQ(framing.state(), ChunkedFraming::State::Complete);
            }
        }
    }
}

TEST(ChunkedFraming, BodyWithoutItsBlankLineIsStillBeingRead)
{
    // All bytes are taken in each case, yet the state stays Reading because the closing blank line
    // has not come.
    const QByteArray parts[] = {"", "4\r\nab", "4\r\nabcd\r\n", "4\r\nabcd\r\n0\r\n", "4\r\nabcd\r\n0\r\nT: 1\r\n"};
    for (const QByteArray& part : parts) {
        SCOPED_TRACE(part.toStdString());
        ChunkedFraming framing;
        EXPECT_EQ(feedCut(framing, part, 0, 1), part.size());
        EXPECT_EQ(framing.state(), ChunkedFraming::State::Reading);
    }
}

TEST(ChunkedFraming, BrokenFramingIsBadWhereverItIsCut)
{
    // Among these are a prefix or a space in the size, a tab before it, a size line without its
    // carriage return, data longer than its size, and a carriage return with no line feed after
    // it.
    const QByteArray bodies[] = {
        "0x5\r\nhello\r\n0\r\n\r\n", "5 5\r\nhello\r\n0\r\n\r\n", "\t5\r\nhello\r\n0\r\n\r\n", "5\nhello\r\n0\r\n\r\n",
        "5\r\nhelloX\r\n0\r\n\r\n",  "5\r\nhello\rX0\r\n\r\n",    "0\r\nT: a\rb\r\n\r\n",
    };
    for (const QByteArray& body : bodies) {
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            SCOPED_TRACE(body.toStdString() + " cut at " + std::to_string(cut));
            ChunkedFraming framing;
            // The count is ignored, as only the final state matters here.
            feedCut(framing, body, cut, 1);
            EXPECT_EQ(framing.state(), ChunkedFraming::State::Bad);
        }
    }
}

TEST(ChunkedFraming, EndlessSizeOrTrailerLineIsBad)
{
    // The starts leave open a size, an extension and a trailer line, and the loop then lengthens
    // that line without ever ending it.
    for (const QByteArray& start : {QByteArray("1"), QByteArray("1;"), QByteArray("0\r\nT: ")}) {
        SCOPED_TRACE(start.toStdString());
        ChunkedFraming framing;
        framing.Feed(start);
        // At most 200 pieces of 1024 bytes are fed, about 200 KB, so framing that never gave up
        // would fail the test instead of hanging it.
        for (int i = 0; i < 200 && framing.state() == ChunkedFraming::State::Reading; ++i)
            framing.Feed(QByteArray(1024, start == "1" ? '0' : 'x'));
        EXPECT_EQ(framing.state(), ChunkedFraming::State::Bad);
    }
}
