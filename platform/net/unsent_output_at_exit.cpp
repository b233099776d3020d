/*
 * Keeps a process-wide set of the live UnsentOutput objects, entered by the base constructor and
 * left by the base destructor, and at exit hands each descriptor they still report to
 * ResetOnClose. One mutex guards the set.
 */
#include "platform/net/unsent_output_at_exit.h"

#include "platform/net/socket_descriptor.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace platform::net {

namespace {

struct Holders
{
    std::mutex mutex;
    std::unordered_set<const UnsentOutput*> all;
};

// Never destroyed: holders may outlive every static object.
Holders& holders()
{
    static Holders* instance = [] {
        auto* made = new Holders;
        // Registered once, when the first holder is constructed; `instance` is set by the time
        // this runs, so holders() just returns it.
        std::atexit([] {
            Holders& h = holders();
            std::lock_guard lock(h.mutex);
            for (const UnsentOutput* holder : h.all) {
                const int fd = holder->DescriptorWithUnsentOutput();
                if (fd >= 0)
                    ResetOnClose(fd); // the system closes it as the process ends
            }
        });
        return made;
    }();
    return *instance;
}

} // namespace

UnsentOutput::UnsentOutput()
{
    Holders& h = holders();
    std::lock_guard lock(h.mutex);
    h.all.insert(this);
}

UnsentOutput::~UnsentOutput()
{
    Holders& h = holders();
    std::lock_guard lock(h.mutex);
    h.all.erase(this);
}

} // namespace platform::net
