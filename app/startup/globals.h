#pragma once
// The main application's global properties: the application's identity, the main window, the preferences file,
// the counters of the current "Upload All" run, the shared grid pictures, the SMTP server rules and the
// modification time the iCal watch compares with. Everything runs on the one event-loop thread.
#include "ftp/session_queue.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class plist;
class FTPSessionClass;

namespace orrimo {

class Window1;

// A picture shown in a grid cell and its place in the cell.
struct GridPicture
{
    QPixmap Pic;
    int Left = 0;
    int Top = 0;
};

namespace Globals {

// Identity, set once by the application's start.
inline QString version;
inline float versionnum = 0;
inline QString version_PHPiCalendar;
inline QString namePHPiCalendar;
inline int sizepourftp = 0;

// The main window (twice, as the rest of the program reaches it) and the preferences file.
inline QPointer<Window1> windencours;
inline QPointer<Window1> wy;
inline std::shared_ptr<plist> prefs;

// The current "Upload All" run.
inline int nbpublishcal = 0;
inline int OK = 0;
inline int failed = 0;
// The run's FTP sessions (emptied by each run) and the run's number, which tells a result of this run from a
// late result of an earlier one.
inline std::vector<std::shared_ptr<FTPSessionClass>> Session;
// Starts the runs' sessions a few at a time and holds those still waiting.
inline ftp::SessionQueue uploadQueue;
inline quint64 uploadRun = 0;

// Grid pictures: none until the application's start makes them (a picture cannot exist before the
// application object).
inline std::shared_ptr<const GridPicture> folderpict;
inline std::shared_ptr<const GridPicture> filepict;
inline std::shared_ptr<const GridPicture> icalpict;
inline std::shared_ptr<const GridPicture> rienpict;
inline std::shared_ptr<const GridPicture> OKpict;
inline std::shared_ptr<const GridPicture> failedpict;
inline std::shared_ptr<const GridPicture> updatepict;

// SMTP server rules: rule r (1 .. nbconfigSMTP) is element r of each array; element 0 holds no rule.
inline int nbconfigSMTP = 0;
inline QList<QString> IP1;
inline QList<QString> IP2;
inline QList<QString> IP3;
inline QList<QString> IP4;
inline QList<QString> serverSMTP;
inline QList<QString> loginSMTP;
inline QList<QString> PasswordSMTP;
inline QList<int> portSMTP;

// Modification time of iCal's "nodes.plist" at the last scan; -1 or 0 turn the watch off (see the iCal scan).
inline double datenode = 0;

// Sizes the eight rule arrays to the elements 0 .. count (a negative count gives element 0 alone).
void ResizeSmtpRules(int count);

} // namespace Globals
} // namespace orrimo
