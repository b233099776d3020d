/*
 * Maps a stored index to an encoding; an empty result makes SelectMethodTextEncoding leave the
 * session untouched.
 */
#include "common/server_encoding.h"

std::optional<platform::TextEncoding> ServerEncodingForIndex(int index)
{
    switch (index) {
    case 0:
        return platform::TextEncoding::IsoLatin1();
    case 1:
        return platform::TextEncoding::WindowsLatin1();
    case 2:
        return platform::TextEncoding::MacRoman();
    default:
        return std::nullopt;
    }
}
