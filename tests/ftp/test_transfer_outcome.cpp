// Success needs the bytes, and every wait ends: one table of server behaviours run through every machine that
// stores, retrieves or lists (full and open sessions, trees, resumes) against the scripted server. Each row
// checks the run's one end, the commands the server received and the file on disk.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace testsupport;

namespace {

// What a machine does with its file.
enum class Role { Store, Retrieve, Resume, List };

// The server's file, the local copy a resume starts from, and what a resume or resumed upload leaves.
const QByteArray kContent = randomBytes(3000, 11);
const QByteArray kPrefix = kContent.left(1000);
const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");
// What a server sends on a data connection before any transfer command: a line a listing or a file could hold.
const QByteArray kEarlyData = "-rw-r--r--   1 web web 5 Jan 15 10:31 early.ics\r\n";
const QString kEarlyFailure = QStringLiteral("Error: The server sent data on the data connection before ");

struct Scene
{
    ScriptedFtpServer server;
    QTemporaryDir local;
    std::shared_ptr<FTPSessionClass> session;
    QString path(const QString& relative) const { return local.path() + "/" + relative; }
};

struct Machine
{
    const char* name;
    Role role;
    bool full;          // a full session (ends with QUIT)
    QString completion; // its completion message
    QString localFile;  // the downloaded file, relative to the local folder (retrieving machines)
    std::function<void(Scene&)> prepare;
    std::function<void(FTPSessionClass&)> start;
};

// An open-session command runs after Logon, from the receiver's report.
std::function<void(FTPSessionClass&)> afterLogon(std::function<void(FTPSessionClass&)> command)
{
    return [command](FTPSessionClass& s) {
        FTPSessionClass* raw = &s;
        chainCommands(s, {[raw, command] { command(*raw); }});
        s.Logon();
    };
}

void uploadFolder(Scene& scene)
{
    QDir(scene.local.path()).mkdir("up");
    writeFile(scene.path("up/cal.ics"), kContent);
    scene.session->SetLocalDirectoryPathName(scene.path("up/"));
}

const std::vector<Machine>& machines()
{
    static const std::vector<Machine> all = {
        {"PutFile",
         Role::Store,
         true,
         "File Transfer Complete.",
         {},
         [](Scene& sc) { writeFile(sc.path("cal.ics"), kContent); },
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.StartPutFile();
         }},
        {"PutSingleFile",
         Role::Store,
         false,
         "File Transfer Complete.",
         {},
         [](Scene& sc) { writeFile(sc.path("cal.ics"), kContent); },
         afterLogon([](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.PutSingleFile();
         })},
        {"PutDir",
         Role::Store,
         true,
         "Directory Transfer Complete.",
         {},
         uploadFolder,
         [](FTPSessionClass& s) { s.StartPutDir(); }},
        {"PutDirImmediate",
         Role::Store,
         false,
         "Directory Transfer Complete.",
         {},
         uploadFolder,
         afterLogon([](FTPSessionClass& s) {
             s.SetServerDirectoryPathName(QString());
             s.PutDir();
         })},
        {"RestartPutSingleFile",
         Role::Store,
         false,
         "File Transfer Complete.",
         {},
         [](Scene& sc) {
             writeFile(sc.path("cal.ics"), kContent);
             sc.server.files["/cal.ics"] = kPrefix;
         },
         afterLogon([](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.RestartPutSingleFile();
         })},
        {"GetFile", Role::Retrieve, true, "File Transfer Complete.", "cal.ics", nullptr,
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.StartGetFile();
         }},
        {"GetSingleFile", Role::Retrieve, false, "File Transfer Complete.", "cal.ics", nullptr,
         afterLogon([](FTPSessionClass& s) {
             s.SetServerDirectoryPathName(QString());
             s.AddFileName("cal.ics");
             s.GetSingleFile();
         })},
        {"GetDir", Role::Retrieve, true, "Directory Transfer Complete.", "www/cal.ics", nullptr,
         [](FTPSessionClass& s) { s.StartGetDir(); }},
        {"GetDirImmediate", Role::Retrieve, false, "Directory Transfer Complete.", "www/cal.ics", nullptr,
         afterLogon([](FTPSessionClass& s) { s.GetDir(); })},
        {"RestartGetSingleFile", Role::Resume, false, "File Transfer Complete.", "cal.ics",
         [](Scene& sc) { writeFile(sc.path("cal.ics"), kPrefix); }, afterLogon([](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.RestartGetSingleFile();
         })},
        {"GetDirList",
         Role::List,
         true,
         "The file list has been transferred.",
         {},
         nullptr,
         [](FTPSessionClass& s) { s.StartGetDirList(); }},
    };
    return all;
}

struct Expected
{
    QString text;        // empty: the machine's completion message
    QString lastCommand; // the last command the server received begins with this (NOOPs aside); empty: unchecked
    std::function<void(const Scene&, const Machine&)> onDisk;
    bool textIsPrefix = false; // the end's text begins with `text` (it goes on with the command)
    QStringList neverReceived; // the server received no command beginning with one of these
};

struct HostileCase
{
    const char* name;
    std::function<bool(const Machine&)> appliesTo;
    std::function<void(ScriptedFtpServer&, FTPSessionClass&)> configure;
    int endWithinMs; // the run must have ended within this (a hard bound far below a hang)
    Expected expected;
};

bool stores(const Machine& m)
{
    return m.role == Role::Store;
}
bool retrievesFromStart(const Machine& m)
{
    return m.role == Role::Retrieve;
}
bool retrieves(const Machine& m)
{
    return m.role == Role::Retrieve || m.role == Role::Resume;
}
bool resumes(const Machine& m)
{
    return m.role == Role::Resume;
}
bool fullSession(const Machine& m)
{
    return m.full;
}
bool waitsForData(const Machine& m)
{
    return retrieves(m) || m.role == Role::List;
}
// The caller's listing and the tree downloads, which list each folder first.
bool readsAListing(const Machine& m)
{
    return m.role == Role::List || QString::fromLatin1(m.name).startsWith(QLatin1String("GetDir"));
}
bool listsForTheCaller(const Machine& m)
{
    return m.role == Role::List;
}
// The file downloads that set the transfer type once the data connection is open.
bool typesOnTheDataConnection(const Machine& m)
{
    const QString name = QString::fromLatin1(m.name);
    return name == "GetFile" || name == "GetSingleFile" || name == "RestartGetSingleFile";
}

// The downloaded file is the server's whole file; an uploaded file is on the server whole (a full session stores
// into "/www", an open session into the folder it stands in); a listing names the file.
void transferredWhole(const Scene& sc, const Machine& m)
{
    switch (m.role) {
    case Role::Retrieve:
    case Role::Resume:
        EXPECT_EQ(readFile(sc.path(m.localFile)), kContent);
        break;
    case Role::Store:
        EXPECT_EQ(sc.server.files.value(m.full ? "/www/cal.ics" : "/cal.ics"), kContent);
        break;
    case Role::List:
        EXPECT_TRUE(sc.session->DirectoryFileList.contains(" cal.ics")) << sc.session->DirectoryFileList.toStdString();
        break;
    }
}

// No final file committed and no temporary file left; a resume keeps exactly what it had before; a listing
// hands over nothing.
void nothingCommitted(const Scene& sc, const Machine& m)
{
    if (m.role == Role::List) {
        EXPECT_EQ(sc.session->DirectoryFileList, QString());
        return;
    }
    const QDir folder = QFileInfo(sc.path(m.localFile)).dir();
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (m.role == Role::Resume) {
        EXPECT_EQ(left, QStringList{"cal.ics"});
        EXPECT_EQ(readFile(sc.path(m.localFile)), kPrefix) << "cut back to its length before the resume";
    } else {
        EXPECT_EQ(left, QStringList());
    }
}

const std::vector<HostileCase>& cases()
{
    static const std::vector<HostileCase> all = {
        {"ServerKeepingToTheProtocol", [](const Machine&) { return true; }, nullptr, 8000, {{}, {}, transferredWhole}},
        {"StorAnswered226AtOnce",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.replies["STOR"] = "226 Transfer complete.\r\n"; },
         8000,
         {"Error: The server reported the upload complete before it received the file: 226 Transfer complete.", "STOR",
          nullptr}},
        {"RetrAnnouncing10000BytesSends3000",
         retrievesFromStart,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.retrAnnouncedSize = 10000; },
         8000,
         {"Error: The server announced 10000 bytes for cal.ics and sent 3000.", "RETR", nothingCommitted}},
        {"RetrAnswered226WithoutA150",
         retrieves,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.retrWithoutPreliminary = true; },
         8000,
         {"Error: The server reported the end of a download it did not start: 226 Transfer complete.", "RETR",
          nothingCommitted}},
        {"RetrAnnouncingTheWholeSize",
         retrieves,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.retrAnnouncedSize = kContent.size(); },
         8000,
         {{}, {}, transferredWhole}},
        {"RestAcceptedButFileSentFromByteZero",
         resumes,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.restIgnored = true; },
         8000,
         {"Error: The resumed download of cal.ics ends at 4000 bytes where the server's file has 3000.", "RETR",
          nothingCommitted}},
        {"SizeRefusedResumeGoesOn",
         resumes,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.replies["SIZE"] = "550 SIZE not allowed.\r\n"; },
         8000,
         {{}, {}, transferredWhole}},
        {"QuitAnsweredByAClose",
         fullSession,
         [](ScriptedFtpServer& srv, FTPSessionClass&) {
             srv.replies["QUIT"] = "";
             srv.closeOn << "QUIT";
         },
         5000,
         {{}, "QUIT", transferredWhole}},
        {"QuitNeverAnswered",
         fullSession,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.replies["QUIT"] = "";
             s.Timeout = 1000;
         },
         5000,
         {{}, "QUIT", transferredWhole}},
        // A reset may cut data anywhere: data of a length not known beforehand fails, whatever the final reply.
        {"RetrResetWithoutAnAnnouncedSize",
         retrievesFromStart,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.resetDataOn << "RETR"; },
         8000,
         {"Error while receiving the file: 102", "RETR", nothingCommitted}},
        {"ResumeResetWithoutASize",
         resumes,
         [](ScriptedFtpServer& srv, FTPSessionClass&) {
             srv.replies["SIZE"] = "550 SIZE not allowed.\r\n";
             srv.resetDataOn << "RETR";
         },
         8000,
         {"Error while receiving the file: 102", "RETR", nothingCommitted}},
        {"ListingReset",
         readsAListing,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.resetDataOn << "LIST"; },
         8000,
         {"Error while receiving the directory list: 102", "LIST", nothingCommitted}},
        {"NameListReset",
         listsForTheCaller,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             s.UseNameList = true;
             srv.resetDataOn << "NLST";
         },
         8000,
         {"Error while receiving the directory list: 102", "NLST", nothingCommitted}},
        // A reset after every byte of a known length, after the server took an upload whole, or after QUIT ends
        // nothing early.
        {"RetrResetAfterEveryAnnouncedByte",
         retrievesFromStart,
         [](ScriptedFtpServer& srv, FTPSessionClass&) {
             srv.retrAnnouncedSize = kContent.size();
             srv.resetDataOn << "RETR";
         },
         8000,
         {{}, {}, transferredWhole}},
        {"ResumeResetAfterEveryByteOfItsSize",
         resumes,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.resetDataOn << "RETR"; },
         8000,
         {{}, {}, transferredWhole}},
        {"StorResetOnceTheServerHasTakenEveryByte",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.resetDataOn << "STOR"; },
         8000,
         {{}, {}, transferredWhole}},
        // A server may end its own output on an upload's data connection as soon as it is up (it sends nothing
        // there): the upload goes on and ends by the server's reply.
        {"StorDataConnectionHalfClosedAtOnce",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.halfCloseData = true; },
         8000,
         {{}, {}, transferredWhole}},
        {"ActiveStorDataConnectionHalfClosedAtOnce",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.halfCloseData = true;
             s.PassiveMode = false;
         },
         8000,
         {{}, {}, transferredWhole}},
        {"QuitAnsweredThenReset",
         fullSession,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.resetControlOnClose = true; },
         5000,
         {{}, "QUIT", transferredWhole}},
        {"QuitAnsweredByAReset",
         fullSession,
         [](ScriptedFtpServer& srv, FTPSessionClass&) {
             srv.replies["QUIT"] = "";
             srv.closeOn << "QUIT";
             srv.resetControlOnClose = true;
         },
         5000,
         {{}, "QUIT", transferredWhole}},
        // Only a transfer's own bytes count. Bytes on an upload's data connection, or on any before its transfer
        // command, are no progress: a server trickling them meets the time-out.
        {"StorNeverAnsweredWhileTheDataConnectionTrickles",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.replies["STOR"] = "";
             srv.dataTrickleMs = 2000;
             s.Timeout = 3000;
         },
         9000,
         {kTimedOut, "STOR", nullptr}},
        {"StoredWholeButNeverAnsweredWhileTheDataConnectionTrickles",
         stores,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.holdStoreReply = true;
             srv.dataTrickleMs = 2000;
             s.Timeout = 3000;
         },
         9000,
         {kTimedOut, "STOR", nullptr}},
        {"TypeNeverAnsweredWhileTheDataConnectionTrickles",
         typesOnTheDataConnection,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.replies["TYPE"] = "";
             srv.dataTrickleMs = 2000;
             s.Timeout = 3000;
         },
         9000,
         {kTimedOut, "TYPE", nothingCommitted}},
        // Bytes on the data connection before the transfer command cannot be told from the file's or the
        // listing's: the transfer fails before its command, and nothing of them is kept. Bytes after the command
        // are the transfer's, also before its 150.
        {"DataBeforeTheTransferCommand",
         waitsForData,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.earlyData = kEarlyData; },
         8000,
         {kEarlyFailure, {}, nothingCommitted, true, {"RETR", "LIST", "NLST"}}},
        {"DataBeforeTheTransferCommandMakingUpTheAnnouncedSize",
         retrievesFromStart,
         [](ScriptedFtpServer& srv, FTPSessionClass&) {
             srv.earlyData = QByteArray(100, 'e');
             srv.retrAnnouncedSize = kContent.size() + 100;
         },
         8000,
         {kEarlyFailure, {}, nothingCommitted, true, {"RETR", "LIST", "NLST"}}},
        {"ActiveConnectionMadeAtPortWithDataBeforeTheTransferCommand",
         waitsForData,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.earlyData = kEarlyData;
             s.PassiveMode = false;
         },
         8000,
         {kEarlyFailure, {}, nothingCommitted, true, {"RETR", "LIST", "NLST"}}},
        // Servers that connect at PORT send nothing before the transfer command: such a connection serves it.
        {"ActiveConnectionMadeAtPort",
         [](const Machine&) { return true; },
         [](ScriptedFtpServer&, FTPSessionClass& s) { s.PassiveMode = false; },
         8000,
         {{}, {}, transferredWhole}},
        {"DataSentBeforeIts150",
         waitsForData,
         [](ScriptedFtpServer& srv, FTPSessionClass&) { srv.preliminaryAfterDataMs = 300; },
         8000,
         {{}, {}, transferredWhole}},
        {"DataTricklingAfter226AndNoopIgnored",
         waitsForData,
         [](ScriptedFtpServer& srv, FTPSessionClass& s) {
             srv.trickleMs = 200;
             srv.replies["NOOP"] = "";
             s.Timeout = 1000;
         },
         6000,
         {kTimedOut, {}, nullptr}},
    };
    return all;
}

struct Row
{
    const HostileCase* hostile;
    const Machine* machine;
};

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const HostileCase& c : cases())
        for (const Machine& m : machines())
            if (c.appliesTo(m))
                out.push_back({&c, &m});
    return out;
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.hostile->name << " through " << row.machine->name;
}

class TransferOutcome : public ::testing::TestWithParam<Row>
{
};

} // namespace

TEST_P(TransferOutcome, EndsAsTheBytesSay)
{
    const HostileCase& c = *GetParam().hostile;
    const Machine& m = *GetParam().machine;
    Scene scene;
    ASSERT_TRUE(scene.local.isValid());
    scene.server.folders = {"/www"};
    scene.server.files = {{"/www/cal.ics", kContent}, {"/cal.ics", kContent}};
    if (m.role == Role::Store)
        scene.server.files.clear();
    scene.session = makeFtpSession(scene.server.port());
    FTPSessionClass& s = *scene.session;
    s.SetLocalDirectoryPathName(scene.local.path() + "/");
    s.SetServerDirectoryPathName("/www");
    if (m.prepare)
        m.prepare(scene);
    if (c.configure)
        c.configure(scene.server, s);

    const int ends = m.full ? 1 : 2; // an open-session command ends after Logon's own end
    m.start(s);
    ASSERT_TRUE(waitForEnds(s, ends, c.endWithinMs)) << "no end within " << c.endWithinMs << " ms";
    drainEvents(30);
    const RecordingStatus& rec = recorderOf(s);
    EXPECT_EQ(rec.ends(), ends) << "one end per run";
    if (c.expected.textIsPrefix)
        EXPECT_TRUE(rec.lastEnd().startsWith(c.expected.text)) << rec.lastEnd().toStdString();
    else
        EXPECT_EQ(rec.lastEnd(), c.expected.text.isEmpty() ? m.completion : c.expected.text);
    const QStringList transcript = shortTranscript(scene.server.commands);
    ASSERT_FALSE(transcript.isEmpty());
    if (!c.expected.lastCommand.isEmpty()) {
        EXPECT_TRUE(transcript.last().startsWith(c.expected.lastCommand)) << transcript.join(" | ").toStdString();
    }
    for (const QString& verb : c.expected.neverReceived)
        EXPECT_TRUE(transcript.filter(QRegularExpression("^" + verb + "\\b")).isEmpty())
            << transcript.join(" | ").toStdString();
    if (m.role == Role::Resume && transcript.contains("REST 1000")) {
        const int size = transcript.indexOf("SIZE cal.ics");
        EXPECT_GE(size, 0) << "a resumed download asks SIZE";
        EXPECT_LT(size, transcript.indexOf("REST 1000")) << "SIZE comes before REST";
    }
    if (c.expected.onDisk)
        c.expected.onDisk(scene, m);
}

INSTANTIATE_TEST_SUITE_P(Table, TransferOutcome, ::testing::ValuesIn(rows()), [](const auto& info) {
    return std::string(info.param.hostile->name) + "_" + info.param.machine->name;
});

// An open-session tree deletion whose DELE is answered after the time-out has reported the time-out: the late
// reply sends nothing more (no further DELE, CDUP or RMD).
TEST(OpenSessionWait, LateReplyAfterTheTimeOutSendsNothing)
{
    ScriptedFtpServer server;
    server.folders = {"/www", "/www/sub"};
    server.files = {{"/www/a.ics", "a"}, {"/www/b.ics", "b"}, {"/www/sub/c.ics", "c"}};
    server.replyDelayMs["DELE"] = 1500;
    auto s = makeFtpSession(server.port());
    s->Timeout = 1000;
    FTPSessionClass* raw = s.get();
    chainCommands(*s, {[raw] {
                           raw->SetServerDirectoryPathName("/www");
                           raw->ChangeDir();
                       },
                       [raw] { raw->DeleteDir(); }});
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3, 8000));
    EXPECT_EQ(recorderOf(*s).errors, QStringList{kTimedOut});
    // The late reply reaches the client...
    ASSERT_TRUE(waitUntil([&] { return recorderOf(*s).responses.contains("250 Deleted."); }, 5000));
    drainEvents(100);
    // ...and nothing follows the DELE that timed out.
    const QStringList transcript = shortTranscript(server.commands);
    ASSERT_FALSE(transcript.isEmpty());
    EXPECT_TRUE(transcript.last().startsWith("DELE ")) << transcript.join(" | ").toStdString();
    EXPECT_EQ(transcript.filter("DELE ").size(), 1);
    EXPECT_EQ(recorderOf(*s).ends(), 3);
}
