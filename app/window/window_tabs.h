#pragma once
// The values of the main window's tab panel (TabPanel1), one per tab from left to right.
namespace orrimo {

enum Tab {
    kConfigs = 0,
    kSetup = 1,
    kLocalCalendars = 2,
    kUpload = 3,
    kBrowse = 4,
};

} // namespace orrimo
