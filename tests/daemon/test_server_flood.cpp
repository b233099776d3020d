// The staged "Daemon Orrimo" against a scripted FTP server on port 21 of 127.0.83.1 that sends text answering no
// command before any log-on: the upload fails, and what the server sent leaves the daemon's peak resident memory
// (VmHWM) less than 64 MB above what it was when the server began.
#include "end_to_end_fixture.h"
#include "support/child_process.h"
#include "support/process_stat.h"
#include "support/scripted_ftp_server.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace daemontest;

namespace {

const QString kFtpHost = QStringLiteral("127.0.83.1");
const QByteArray kBlankLedLine = " " + QByteArray(59999, 'x') + "\r\n";

struct Flood
{
    const char* name;
    std::function<void(testsupport::ScriptedFtpServer&)> configure;
};

void PrintTo(const Flood& flood, std::ostream* out)
{
    *out << flood.name;
}

class ServerFloodTest : public EndToEndTest, public ::testing::WithParamInterface<Flood>
{
};

} // namespace

TEST_P(ServerFloodTest, UploadFailsAndTheDaemonsMemoryStaysBounded)
{
    testsupport::ScriptedFtpServer server(QHostAddress(kFtpHost), 21);
    ASSERT_TRUE(server.isListening()) << server.errorText().toStdString();
    server.holdGreeting = true;
    GetParam().configure(server);
    publishWorkByFtp(kFtpHost, [](ConfigSetup& c) { c.timeout = 5; });

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] { return server.connected(); }));
    const qint64 before = testsupport::PeakResidentBytes(pid);
    ASSERT_GT(before, 0);
    server.releaseGreeting();
    ASSERT_TRUE(waitFor(
        [&] {
            const QString v = storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1"));
            return v.startsWith(u'-') && (!log.available() || logged(kJob + "Work calendar failed to be uploaded"));
        },
        60000));
    const qint64 peak = testsupport::PeakResidentBytes(pid);
    std::cout << GetParam().name << ": VmHWM " << before / 1024 << " KiB before, " << peak / 1024 << " KiB after\n";
    if (testsupport::AddressSanitizerBuild()) {
        std::cout << "AddressSanitizer build: its quarantine keeps freed memory, the peak is not checked\n";
    } else {
        EXPECT_LT(peak - before, qint64(64) * 1024 * 1024);
    }
    EXPECT_FALSE(server.commands.contains(QStringLiteral("PASS secret")));
    daemon.stop(pid);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, ServerFloodTest,
    ::testing::Values(
        // Sent until the session ends: it ends at the limit on lines that answer no command.
        Flood{"endless 60,000-byte blank-led lines from the start",
              [](testsupport::ScriptedFtpServer& srv) {
                  srv.greeting = "";
                  srv.flooded[""] = kBlankLedLine;
              }},
        // Just under that limit, then silence: the session ends at its 5 s time-out, before log-on.
        Flood{"999 60,000-byte blank-led lines, then silence",
              [](testsupport::ScriptedFtpServer& srv) {
                  srv.greeting.clear();
                  for (int i = 0; i < 999; ++i)
                      srv.greeting += kBlankLedLine;
              }},
        // A greeting, then the flood while the daemon waits for the answer to USER.
        Flood{"endless 60,000-byte blank-led lines after the greeting",
              [](testsupport::ScriptedFtpServer& srv) {
                  srv.flooded[""] = kBlankLedLine;
                  srv.replies["USER"] = "";
              }}),
    [](const ::testing::TestParamInfo<Flood>& info) { return "Flood" + std::to_string(info.index); });
