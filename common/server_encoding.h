#pragma once
// The text encoding an FTP session speaks to its server, chosen by the index a configuration stores (the
// row of the Configs tab's encoding popup): 0 ISO Latin 1, 1 Windows Latin 1, 2 Mac Roman. Any other
// index (-1 when nothing is selected) leaves the session's own encoding (ISO Latin 1 from its constructor).
#include "platform/text/text_encoding.h"

#include <optional>

std::optional<platform::TextEncoding> ServerEncodingForIndex(int index);

template <class Session> void SelectMethodTextEncoding(Session& session, int index)
{
    if (const auto encoding = ServerEncodingForIndex(index))
        session.SetServerEncoding(*encoding);
}
