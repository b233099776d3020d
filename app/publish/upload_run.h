#pragma once
// "Upload All": one run over every configuration. It decides which calendar rows are due, makes one upload copy
// of each, publishes each to every configuration that marks it (one FTP session per calendar and configuration,
// started a few at a time through Globals::uploadQueue, each under its remote file's lock
// (app/publish/upload_lock_waits.h), whose result comes back later to the FTP status receiver, or a copy into a local
// folder, marked at once), sends each configuration's notification mail right after its walk, records the upload times
// and ends the run itself when no result is outstanding. It never waits for a transfer or a mail.
#include <QString>

namespace orrimo {

class Window1;

// Runs "Upload All" (the action of the button "Upload All").
void RunUploadAll(Window1& w);

// Whether a run is between its start and its return (results that arrive then wait for the return).
bool UploadRunInProgress();

// Where "Upload All" writes its upload copies: the program's own subfolder of the private temporary folder.
QString UploadCopyFolder(QString* error = nullptr);

} // namespace orrimo
