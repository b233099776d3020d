#pragma once
// The daemon's whole state: its settings as the last load of the preferences file left them, and what the
// upload passes, the FTP results and the soft-quit watcher share. One object lives for the program's run;
// tests make their own.
#include "common/copied_sources.h"
#include "common/smtp_rule.h"
#include "common/upload_waits.h"
#include "daemon/upload_copies.h"
#include "ftp/session_queue.h"
#include "platform/dates/date.h"
#include "platform/files/file_times.h"
#include "platform/files/folder_item.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class FTPSessionClass;
class plist;

namespace platform {
class Timer;
}

namespace orrimo::daemon {

class DaemonLock;

// One calendar of the preferences file (its number there is the index + 1).
struct DaemonCalendar
{
    QString pathIcalFile;   // the folder, joined to the file name as it stands
    QString icalfile;       // the file name
    QString icalfilerename; // the upload name, without ".ics"
    double taille = 0;      // stored date: the file's modification time at its last delivery, in whole seconds

    QString sourcePath() const { return pathIcalFile + icalfile; }
};

// One configuration (its number in the preferences file is the index + 1).
struct DaemonConfig
{
    QString configname;
    QString server;
    QString path; // FTP: the server folder; Local mode: the destination folder's absolute path
    QString login;
    QString password;
    bool passive = false;
    int Uploadencoding = 0;
    int Timeout = 30;
    QString ToBePublish; // "T" or "F" per calendar, in calendar order
    QString EmailAdress; // recipients separated by commas
    bool EmailChanged = true;
    QString subject_email;
    QString message_email;
    QString httpaddress;
    bool Admin = false;
    int protocole = 0; // 0 FTP, anything else Local mode
};

struct Globals
{
    // ---- run state ----
    std::vector<std::shared_ptr<FTPSessionClass>> Session; // the sessions of the current pass
    ftp::SessionQueue uploadQueue; // starts the passes' sessions a few at a time; holds those still waiting
    int fichierencours = 0;        // FTP uploads in flight: handed to the queue and not answered yet
    bool networkavailable = true;  // outcome of the most recently ended FTP upload
    // The remote files (daemon/uploads_in_flight.h) that uploads in flight write, each with their number.
    std::map<QString, int> remoteWrites;
    // The calendars whose upload date waits for FTP results (of this pass or of earlier ones).
    CalendarUploadWaits uploadWaits;
    bool resultDatesUnsaved = false;    // results set dates that no save has tried to write yet
    platform::FileIdentity mddate;      // the preferences file as it stood when last read (its open descriptor)
    platform::Date dt;                  // the failed-upload date (a day in 1965 at the start-up's time of day)
    platform::Timer* SD = nullptr;      // the job timer: one upload pass per tick
    platform::Timer* doiquit = nullptr; // the soft-quit watcher
    // Ends the program with an exit status (the event loop's exit; tests record it).
    std::function<void(int status)> quit;
    bool quitRequested = false;
    // A quit was asked ("QuitDaemon" seen, SIGTERM or SIGINT): no pass starts, the uploads still waiting in the queue
    // are dropped, and the daemon ends as the soft quit does once every upload that started has answered.
    bool quitPending = false;
    DaemonLock* lock = nullptr; // the lock that keeps one daemon per user; unset in tests that need none
    bool lockLost = false;      // another daemon holds the lock: this one ends once its uploads have reported

    // ---- folders ----
    platform::FolderItem fpref; // "Orrimo 2.plist"
    QString temporaryFolder;    // the private temporary folder ("QuitDaemon"); empty when unavailable
    QString copyFolder;         // the daemon's own subfolder of it (upload copies); empty when unavailable
    UploadCopies uploadCopies;  // where each upload copy was last written, and the copies uploads in flight send

    // ---- settings ----
    std::shared_ptr<plist> prefs; // the tree of the last load (the daemon never saves it whole)
    bool BooleanLogFile = false;
    bool uploadModifiyCal = true; // true: a pass delivers only calendars whose file changed
    int uploadTime = 30;          // minutes between passes, as stored
    int nbconfigsmtp = 0;
    QList<SMTPRule> smtpRules; // rule k of the file is element k-1
    QString EmailSMTP, EmailLogin, EmailPassword, EmailFrom, EmailPort;
    std::vector<DaemonCalendar> calendars;
    std::vector<DaemonConfig> configs;

    // Stored dates the daemon set since it last loaded the file and has not written to it yet, by calendar index.
    std::map<int, double> unsavedDates;
    // The files whose copies the daemon delivered, by calendar (recorded with the dates their deliveries stored).
    CopiedSources copiedSources;

    int nbcalendrier() const { return int(calendars.size()); }
    int nbconfig() const { return int(configs.size()); }
    void requestQuit(int status)
    {
        quitRequested = true;
        if (quit)
            quit(status);
    }
};

} // namespace orrimo::daemon
