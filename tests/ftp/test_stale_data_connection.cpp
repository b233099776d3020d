// A data connection left open and unused by one transfer (a refused RETR, DELE, SYST, a folder without files in a
// tree download) must never count for the next one. Servers close such a connection when the next PASV arrives;
// that close is the end of the old connection, not of the transfer that follows.
//
// Every sequence runs against pyftpdlib (where the close races the 227 reply) and against the scripted server,
// which holds its 227 until the client has seen the old connection close and sends the 226 of a listing or a
// download before the data itself, so that a close taken for the wrong connection shows every time.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

using namespace testsupport;

namespace {

// The server side of a sequence: the files a server holds and the commands it received.
class World
{
public:
    virtual ~World() = default;
    // The test asserts this before it hands port() to the session, so a server that failed to
    // start stops the test there.
    virtual bool ready() const = 0;
    virtual int port() const = 0;
    virtual void addFolder(const QString& path) = 0; // absolute server path
    virtual void addFile(const QString& path, const QByteArray& bytes) = 0;
    virtual bool hasFolder(const QString& path) const = 0;
    virtual QByteArray fileBytes(const QString& path) const = 0; // empty when missing
    virtual bool hasFile(const QString& path) const = 0;
    virtual QStringList commands() const = 0;
};

// Keeps the server's files on disk under root(). A server path starts with "/", so root() + path
// already gives the full local path.
class PyftpdlibWorld : public World
{
public:
    bool ready() const override { return m_server.isRunning(); }
    int port() const override { return m_server.port(); }
    // The leading "/" has to go: "/top/sub" becomes "top/sub". QDir takes a path with the slash as
    // absolute and would create the folder outside the server's root. mkpath also creates missing
    // parents.
    void addFolder(const QString& path) override { QDir(m_server.root()).mkpath(path.mid(1)); }
    void addFile(const QString& path, const QByteArray& bytes) override { writeFile(m_server.root() + path, bytes); }
    bool hasFolder(const QString& path) const override { return QFileInfo(m_server.root() + path).isDir(); }
    bool hasFile(const QString& path) const override { return QFileInfo(m_server.root() + path).isFile(); }
    QByteArray fileBytes(const QString& path) const override { return readFile(m_server.root() + path); }
    QStringList commands() const override { return m_server.transcript(); }

private:
    FtpTestServer m_server;
};

// Keeps folders and files as entries in memory, keyed by the absolute server path. addFolder
// inserts just the path it is given and no parents, so a sequence has to add "/top" as well as
// "/top/sub".
class ScriptedWorld : public World
{
public:
    ScriptedWorld()
    {
        m_server.pasvHoldMs = 20;
        m_server.listingAfterReply = true;
        m_server.retrAfterReply = true;
    }
    bool ready() const override { return m_server.port() > 0; }
    int port() const override { return m_server.port(); }
    void addFolder(const QString& path) override { m_server.folders.insert(path); }
    void addFile(const QString& path, const QByteArray& bytes) override { m_server.files.insert(path, bytes); }
    bool hasFolder(const QString& path) const override { return m_server.folders.contains(path); }
    bool hasFile(const QString& path) const override { return m_server.files.contains(path); }
    QByteArray fileBytes(const QString& path) const override { return m_server.files.value(path); }
    QStringList commands() const override { return m_server.commands; }

private:
    ScriptedFtpServer m_server;
};

// What a sequence gets to work with: the server, the logged-on session and a local folder (no trailing "/").
struct Scene
{
    // Both references are borrowed from the test body, so a Scene must not outlive the world and
    // the session created there.
    World& world;
    FTPSessionClass& session;
    QString local;
};

struct Sequence
{
    const char* name;
    // Runs before the commands are built and before Logon, so the server's content and the local
    // files are in place when the first command goes out.
    std::function<void(Scene&)> setUp;
    // The commands after Logon, each started from the receiver's report of the one before.
    std::function<std::deque<std::function<void()>>(Scene&)> commands;
    QStringList ends; // every end after "Logon Complete.", in order; an entry ending in "*" is a prefix
    // Runs after all the ends have matched. An ASSERT inside it leaves just this function, not the
    // test body.
    std::function<void(Scene&)> check;
};

// Generated on the first call and then shared, so setUp and check compare against the same 8388608
// bytes.
const QByteArray& big()
{
    static const QByteArray bytes = randomBytes(8 * 1024 * 1024, 11);
    return bytes;
}
const QByteArray kSmall = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";

QString twoDigits(int i)
{
    // Padding makes text order equal number order: 7 gives "07", which sorts before "10". The
    // deletion and listing sequence relies on this when it compares sorted names.
    return QString::number(i).rightJustified(2, '0');
}

const std::vector<Sequence>& sequences()
{
    // Built once and then constant. A test parameter holds an index into this vector, and the test
    // keeps a reference to the entry.
    static const std::vector<Sequence> all = {
        {"RefusedDownloadThenDownload",
         [](Scene& r) { r.world.addFile("/big.bin", big()); },
         [](Scene& r) -> std::deque<std::function<void()>> {
             // The pointer and the path are captured by value because the commands run after this
             // function has returned and its locals are gone.
             FTPSessionClass* s = &r.session;
             const QString local = r.local + "/";
             return {[s, local] {
                         s->SetLocalDirectoryPathName(local);
                         // setUp adds no such file, so the server refuses the RETR. That gives the
                         // "Error: 550*" entry in ends.
                         s->AddFileName("missing.bin");
                         s->GetSingleFile();
                     },
                     [s] {
                         // The local directory is not set again; the one given before the refused
                         // download still applies.
                         s->AddFileName("big.bin");
                         s->GetSingleFile();
                     }};
         },
         {"Error: 550*", "File Transfer Complete."},
         [](Scene& r) {
             const QByteArray got = readFile(r.local + "/big.bin");
             EXPECT_EQ(got.size(), big().size());
             // Comparing to a bool keeps a mismatch from printing megabytes of data; the size
             // check above tells how much arrived.
             EXPECT_TRUE(got == big()) << "the whole file, not the part that had arrived at the 226";
             // Hidden files are listed too, so the refused download may leave neither an empty
             // "missing.bin" nor a hidden leftover behind.
             EXPECT_EQ(QDir(r.local).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
         }},
        {"SystemInfoThenFolderUpload",
         [](Scene& r) {
             r.world.addFolder("/up");
             QDir(r.local).mkdir("tree");
             writeFile(r.local + "/tree/a.ics", kSmall + "a");
             writeFile(r.local + "/tree/b.ics", kSmall + "b");
         },
         [](Scene& r) -> std::deque<std::function<void()>> {
             FTPSessionClass* s = &r.session;
             const QString tree = r.local + "/tree/";
             return {[s] {
                         s->SetServerDirectoryPathName("up");
                         s->ChangeDir();
                     },
                     [s] { s->GetSystemInfo(); },
                     [s, tree] {
                         s->SetLocalDirectoryPathName(tree);
                         s->PutDir();
                     }};
         },
         {"Directory Change Complete.", "System information received.", "Directory Transfer Complete."},
         [](Scene& r) {
             // The contents of "tree" land directly in the current server folder, so the path is
             // "/up/a.ics" and not "/up/tree/a.ics". The differing last byte of the two files
             // shows if their contents were swapped.
             EXPECT_EQ(r.world.fileBytes("/up/a.ics"), kSmall + "a");
             EXPECT_EQ(r.world.fileBytes("/up/b.ics"), kSmall + "b");
         }},
        {"DeletionThenListing",
         [](Scene& r) {
             r.world.addFolder("/many");
             for (int i = 0; i < 20; ++i)
                 r.world.addFile("/many/f" + twoDigits(i) + ".ics", kSmall);
         },
         [](Scene& r) -> std::deque<std::function<void()>> {
             FTPSessionClass* s = &r.session;
             return {[s] {
                         s->SetServerDirectoryPathName("many");
                         s->ChangeDir();
                     },
                     [s] {
                         s->AddFileName("f07.ics");
                         s->DeleteSingleFile();
                     },
                     [s] { s->GetDirList(); }};
         },
         {"Directory Change Complete.", "File has been deleted.", "The file list has been transferred."},
         [](Scene& r) {
             const QStringList lines = r.session.DirectoryFileList.split("\r\n", Qt::SkipEmptyParts);
             QStringList names;
             // The name is what follows the last space of a listing line, which works because the
             // names used here contain no spaces.
             for (const QString& line : lines)
                 names << line.section(' ', -1);
             // Holds f00.ics to f19.ics without f07.ics, 19 names. The loop adds them in ascending
             // order, so the received names alone need sorting.
             QStringList expected;
             for (int i = 0; i < 20; ++i)
                 if (i != 7)
                     expected << "f" + twoDigits(i) + ".ics";
             names.sort();
             EXPECT_EQ(names, expected);
         }},
        {"DeletionThenFolderDeletion",
         [](Scene& r) {
             r.world.addFolder("/t");
             for (const char* name : {"a.ics", "b.ics", "c.ics"})
                 r.world.addFile(QString("/t/") + name, kSmall);
         },
         [](Scene& r) -> std::deque<std::function<void()>> {
             FTPSessionClass* s = &r.session;
             return {[s] {
                         s->SetServerDirectoryPathName("/t");
                         s->ChangeDir();
                     },
                     [s] {
                         // A relative name goes out as "DELE a.ics", while the folder deletion
                         // sends absolute paths such as "DELE /t/b.ics". That lets the check tell
                         // the two commands apart.
                         s->AddFileName("a.ics");
                         s->DeleteSingleFile();
                     },
                     [s] { s->DeleteDir(); }};
         },
         {"Directory Change Complete.", "File has been deleted.", "The directory has been deleted."},
         [](Scene& r) {
             EXPECT_FALSE(r.world.hasFolder("/t"));
             QStringList deletions;
             for (const QString& command : r.world.commands())
                 if (command.startsWith("DELE ") || command.startsWith("RMD "))
                     deletions << command;
             // Every file the folder still held is deleted before the folder (the walk's order among them is the
             // listing's).
             ASSERT_EQ(deletions.size(), 4);
             EXPECT_EQ(deletions.takeFirst(), "DELE a.ics");
             EXPECT_EQ(deletions.takeLast(), "RMD /t");
             deletions.sort();
             EXPECT_EQ(deletions, (QStringList{"DELE /t/b.ics", "DELE /t/c.ics"}));
         }},
        {"TreeDownloadThroughAFolderWithoutFiles",
         [](Scene& r) {
             r.world.addFolder("/top");
             r.world.addFolder("/top/sub");
             r.world.addFile("/top/sub/x.ics", kSmall + "x");
             r.world.addFile("/top/sub/y.ics", kSmall + "y");
         },
         [](Scene& r) -> std::deque<std::function<void()>> {
             FTPSessionClass* s = &r.session;
             const QString local = r.local + "/";
             return {[s, local] {
                 s->SetServerDirectoryPathName("/top");
                 s->SetLocalDirectoryPathName(local);
                 s->GetDir();
             }};
         },
         {"Directory Transfer Complete."},
         [](Scene& r) {
             // treeOf gives a folder a trailing "/" and empty bytes. The maps must be equal, so an
             // extra entry fails the check just as a missing one does.
             EXPECT_EQ(treeOf(r.local), (QMap<QString, QByteArray>{{"top/", ""},
                                                                   {"top/sub/", ""},
                                                                   {"top/sub/x.ics", kSmall + "x"},
                                                                   {"top/sub/y.ics", kSmall + "y"}}));
         }},
    };
    return all;
}

enum class Server { Pyftpdlib, Scripted };

using Param = std::tuple<size_t, Server, bool>; // sequence, server, passive mode

// Builds the test's name from its parameter: {0, Server::Scripted, true} gives
// "RefusedDownloadThenDownload_Scripted_Passive". GoogleTest needs unique names of letters, digits
// and underscores, so Sequence::name has to keep to that too.
std::string paramName(const Param& param)
{
    return std::string(sequences().at(std::get<0>(param)).name) +
           (std::get<1>(param) == Server::Pyftpdlib ? "_Pyftpdlib" : "_Scripted") +
           (std::get<2>(param) ? "_Passive" : "_Active");
}

class StaleDataConnection : public ::testing::TestWithParam<Param>
{
};

} // namespace

// Prepares the server, queues the commands, logs on and waits for the ends. It then compares the
// reports and finally the resulting files.
TEST_P(StaleDataConnection, NeverEndsTheNextTransfer)
{
    const auto [index, kind, passive] = GetParam();
    const Sequence& sequence = sequences().at(index);
    std::unique_ptr<World> world;
    if (kind == Server::Pyftpdlib)
        world = std::make_unique<PyftpdlibWorld>();
    else
        world = std::make_unique<ScriptedWorld>();
    ASSERT_TRUE(world->ready());
    QTemporaryDir local;
    // Declared after the world and the temporary folder, so it is destroyed before both of them.
    auto session = makeFtpSession(world->port());
    session->PassiveMode = passive;
    Scene scene{*world, *session, local.path()};
    sequence.setUp(scene);
    // Must come before Logon, because the report of the logon is what starts the first command.
    chainCommands(*session, sequence.commands(scene));
    session->Logon();

    // The extra one is the logon, which ends leaves out: the refused download sequence has two
    // entries and so expects three ends.
    const int expectedEnds = static_cast<int>(sequence.ends.size()) + 1;
    ASSERT_TRUE(waitForEnds(*session, expectedEnds, 30000)) << recorderOf(*session).lastEnd().toStdString();
    // Gives a surplus end time to arrive. Without it, a command that reported twice could slip
    // past the count below.
    drainEvents(50);
    RecordingStatus& rec = recorderOf(*session);
    ASSERT_EQ(rec.ends(), expectedEnds) << "one end per command";
    QStringList expected = QStringList{"Logon Complete."} + sequence.ends;
    // Copies, because the loop takes entries off the front while the failure message still prints
    // the full rec.errors.
    QStringList successes = rec.successes;
    QStringList errors = rec.errors;
    // Successes and errors are recorded in separate lists, and the "*" picks the list. With "Logon
    // Complete.", "Error: 550*" and "File Transfer Complete.", the first and third come from
    // successes and the second from errors.
    for (const QString& want : expected) {
        SCOPED_TRACE(want.toStdString());
        if (want.endsWith('*')) {
            ASSERT_FALSE(errors.isEmpty());
            // chopped(1) drops the "*", so "Error: 550*" matches any error that starts with
            // "Error: 550".
            EXPECT_TRUE(errors.takeFirst().startsWith(want.chopped(1)));
        } else {
            ASSERT_FALSE(successes.isEmpty()) << "errors: " << rec.errors.join(" | ").toStdString();
            EXPECT_EQ(successes.takeFirst(), want);
        }
    }
    sequence.check(scene);
}

// Range leaves out its upper bound, so the indexes run from 0 to size() - 1. Five sequences, two
// servers and two modes give 20 tests, and a sequence added to the vector is picked up here by
// itself.
INSTANTIATE_TEST_SUITE_P(Sequences, StaleDataConnection,
                         ::testing::Combine(::testing::Range<size_t>(0, sequences().size()),
                                            ::testing::Values(Server::Pyftpdlib, Server::Scripted), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Param>& info) { return paramName(info.param); });
