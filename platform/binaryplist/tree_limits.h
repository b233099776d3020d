#pragma once
// How large a property-list tree the programs agree to build, whichever form it is read from. A file beyond
// one of these is damaged: both readers refuse it before building anything past the bound.
#include <QString>
#include <cstdint>

namespace platform::plisttree {

constexpr int kMaxDepth = 256;               // levels, the root dictionary being level 1
constexpr int64_t kMaxEntries = 1'000'000;   // values of the tree, containers and the root included
constexpr int64_t kMaxContainers = 10'000;   // dictionaries and arrays, the root included

inline QString TooDeepText()
{
    return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
}
inline QString TooManyEntriesText()
{
    return QStringLiteral("more than %1 entries").arg(kMaxEntries);
}
inline QString TooManyContainersText()
{
    return QStringLiteral("more than %1 dictionaries and arrays").arg(kMaxContainers);
}

} // namespace platform::plisttree
