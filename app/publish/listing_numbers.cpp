/*
 * Keeps one counter per list; starting a listing raises it, making earlier numbers stale.
 */
#include "app/publish/listing_numbers.h"

namespace orrimo {

namespace {
int g_latest[2] = {0, 0};
}

int StartListing(ListingTarget target)
{
    return ++g_latest[int(target)];
}

bool IsLatestListing(ListingTarget target, int number)
{
    return g_latest[int(target)] == number;
}

} // namespace orrimo
