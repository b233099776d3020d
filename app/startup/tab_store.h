#pragma once
// Copies a tab's fields into the configuration that tab shows: on closing the window, and (by the tab change
// and the selectors) whenever a tab is left.
namespace orrimo {

class Window1;

// Configs tab: server, path, login, password, passive, encoding, Timeout (the number the field's text begins
// with), viewer URL, transfer mode and the hidden admin box, into configuration c.
void StoreConfigsTab(Window1& w, int c);

// "Upload preference" tab: the publish marks (see StorePublishMarks) and the four e-mail values into c.
void StoreUploadTab(Window1& w, int c);

// Setup tab: the remote calendar addresses (rows of LB_Google but its last, joined by CR) and the nine viewer
// popups into c.
void StoreSetupTab(Window1& w, int c);

// Rebuilds ToBePublish(c) from the publish grid's "Publish" column, one "T" or "F" per row. Marks are stored only
// from a grid whose row count equals the calendar rows, so that they never shift onto other calendars.
// Returns whether they were stored.
bool StorePublishMarks(Window1& w, int c);

// Stores the fields of the tab shown (PanelEncours: 0 Configs, 3 Upload preference, 1 Setup; the other tabs
// have nothing to store) into the configuration that tab shows.
void StoreShownTab(Window1& w);

} // namespace orrimo
