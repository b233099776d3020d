#pragma once
// Shortens how long a closed connection's lingering close may take (60 s in the programs) for the life of the object.
#include "platform/net/lingering_close.h"

namespace testsupport {

struct LingeringLimit
{
    explicit LingeringLimit(int ms) { platform::net::SetLingeringCloseLimitMs(ms); }
    ~LingeringLimit() { platform::net::SetLingeringCloseLimitMs(before); }
    LingeringLimit(const LingeringLimit&) = delete;
    LingeringLimit& operator=(const LingeringLimit&) = delete;
    int before = platform::net::LingeringCloseLimitMs();
};

} // namespace testsupport
