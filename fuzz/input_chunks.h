#pragma once
// Cuts a fuzzer's input into the pieces a reader receives one after the other (what one socket read or one file
// read hands over): the piece lengths come from the input's end, the bytes from its front, so the fuzzer
// chooses where a line end or a header is cut. A plain text seed reads as a few pieces of its first bytes.
#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

inline QList<QByteArray> CutIntoChunks(const uint8_t* data, size_t size, size_t longest = 4096)
{
    FuzzedDataProvider input(data, size);
    QList<QByteArray> pieces;
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, longest);
        const std::string bytes = input.ConsumeBytesAsString(length);
        if (!bytes.empty())
            pieces.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    return pieces;
}

// Every piece joined again: the whole input the reader saw.
inline QByteArray JoinChunks(const QList<QByteArray>& pieces)
{
    QByteArray whole;
    for (const QByteArray& piece : pieces)
        whole += piece;
    return whole;
}
