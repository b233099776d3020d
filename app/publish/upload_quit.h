#pragma once
// What the end of the main window asks of "Upload All": the uploads not started yet are dropped, and the window
// waits for those running and for the notification mails still sending.
namespace orrimo {

class Window1;

// Drops every upload of the run that has not started (waiting for its remote file's lock among the user's programs,
// or in Globals::uploadQueue for room, for the remote file it writes, or to try its log-on again): it never starts and
// never answers; it no longer counts in the run, and its calendar keeps its upload date and stays due. Returns how many
// were dropped.
int DropUnstartedUploads(Window1& w);

// Whether uploads of the run are still to answer or a notification mail is still sending.
bool UploadRunBusy(const Window1& w);

} // namespace orrimo
