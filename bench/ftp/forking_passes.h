#pragma once
// Passes and curl runs at one of the benchmark's forking servers (forking_ftp_server.h): the uploads of a pass, each
// a whole session handed to an ftp::SessionQueue in the pass's order, or curl over the same files, one process per
// file, a number at a time. Each run goes into a new folder of its own under every user's home it publishes to (one
// folder per configuration), and is counted with its time (until every upload had answered), the uploads that
// arrived there with their bytes, and what the server's log tells of it.
#include "bench/support/forking_ftp_server.h"

#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <vector>

namespace ftp {
class SessionQueue;
}

namespace sessionlimits {

// One upload of a pass: a calendar to one configuration's folder, as one of the account's users.
struct Upload
{
    int configuration = 1; // its folder: "cN" in the run's folder
    QString name;
    int user = 0;               // the FtpBenchAccount user it logs on as
    bool wrongPassword = false; // with a password that user does not have
};

struct Run
{
    bool ok = false; // every upload with the right password answered with success and arrived; every other failed
    double seconds = 0;
    int delivered = 0;         // uploads that arrived with their bytes
    int goodFailed = 0;        // uploads with the right password that answered with an error, or such curl processes
    int wrongFailed = 0;       // uploads with a wrong password that answered with an error, or such curl processes
    QString firstError;        // the first error of an upload with the right password
    int tries = 0;             // the queue's tries (ours only)
    int queueRefused = 0;      // of them, those refused before their log-on
    std::map<int, int> causes; // and those by the cause the queue read in each (ftp::queuepolicy::Cause)
    int serverRefused = 0;     // connections the server's log shows refused for its limit during the run (-1: no log)
    int failedLogOns = 0;      // log-ons the server's log shows refused for their user or password (-1: no log)
};

// Each run's time, in order; the sum of a field over the runs.
std::vector<double> TimesOf(const std::vector<Run>& runs);
template <typename Field> int SumOf(const std::vector<Run>& runs, Field field)
{
    int total = 0;
    for (const Run& r : runs)
        total += field(r);
    return total;
}

// The causes the queue read in the runs' refused tries, with how many each: "own sessions fill 12, log-on refused 1"
// ("none").
QString CausesText(const std::vector<Run>& runs);

class ForkingPasses
{
public:
    // Writes `calendars` calendars of 50 KiB ("cal000.ics" ...) into a temporary folder of its own.
    ForkingPasses(const benchsupport::FtpBenchAccount& account, int calendars);

    const QStringList& names() const { return m_names; }
    // `count` uploads of the first calendars of names() published by `configurations` (each calendar by every
    // configuration, the last calendar by as many as `count` leaves), configuration c logging on as user c - 1 when
    // `userPerConfiguration`, else all as user 0: one configuration's after the other's, or taking turns (each
    // calendar to every configuration before the next calendar).
    std::vector<Upload> uploads(int count, int configurations, bool userPerConfiguration, bool takingTurns) const;

    // The uploads, each a whole session handed over to `queue` in their order, until every one answered.
    Run runQueue(const benchsupport::ForkingFtpServer& server, const std::vector<Upload>& sent,
                 ftp::SessionQueue& queue);
    // curl over the uploads with the right password, one process per file (`curl -T <file> ftp://…/cN/`), `atOnce`
    // at a time, in their order; where some have a wrong password, the first of them is tried too, in its place
    // among them (one failed log-on, as a careful peer would pay once).
    Run runCurl(const benchsupport::ForkingFtpServer& server, const std::vector<Upload>& sent, int atOnce);

private:
    QString localPath(const QString& name) const { return m_files.filePath(name); }
    // A new run's folders on the server, one per configuration of `sent` under its user's home; its name ("/run7").
    QString newRunFolder(const std::vector<Upload>& sent);
    int delivered(const QString& runFolder, const std::vector<Upload>& sent) const;

    const benchsupport::FtpBenchAccount& m_account;
    QTemporaryDir m_files;
    QStringList m_names;
    int m_runs = 0;
};

} // namespace sessionlimits
