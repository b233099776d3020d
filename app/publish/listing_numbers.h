#pragma once
// Listings of the two browsers (the Configs tab's server browser and the "Browse server" tab's list of published
// calendars) are numbered when they start. Only the latest listing of a list may fill it: an earlier one that
// answers late is dropped, so the rows shown always belong to the folder (and configuration) asked for last.
namespace orrimo {

enum class ListingTarget { ServerBrowser, RemoveList };

// Starts a new listing of `target` and returns its number; every earlier listing of it is stale from now on.
int StartListing(ListingTarget target);

// True when `number` is the latest listing started for `target`.
bool IsLatestListing(ListingTarget target, int number);

} // namespace orrimo
