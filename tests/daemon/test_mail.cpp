// The daemon's notification mail against a real SMTP server on loopback (aiosmtpd): the log lines its outcome
// leaves. A connection the server drops before it accepted the mail is a lost mail, logged as such, wherever
// in the exchange it drops.
#include "daemon/daemon_mail.h"
#include "daemon_fixture.h"
#include "support/smtp_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

const QString kJob = QStringLiteral("Orrimo application: ");

TEST(DaemonMail, EveryOutcomeLeavesItsLine)
{
    struct Case
    {
        const char* dropAt; // where the server closes the connection; empty: it does not
        QString outcome;
    };
    const Case cases[] = {
        {"", kJob + "Mail has been send"},       {"EHLO", kJob + "Connection error:102"},
        {"MAIL", kJob + "Connection error:102"}, {"RCPT", kJob + "Connection error:102"},
        {"DATA", kJob + "Connection error:102"}, {"message", kJob + "Connection error:102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropAt);
        testsupport::SmtpServer smtp;
        testsupport::SmtpServerOptions options;
        options.dropAt = QString::fromLatin1(c.dropAt);
        ASSERT_TRUE(smtp.start(options)) << smtp.error().toStdString();
        testsupport::TempHome home;
        LogRecorder log;
        DaemonHarness h;
        h.g.BooleanLogFile = true;
        h.g.EmailSMTP = QStringLiteral("127.0.0.1");
        h.g.EmailPort = QString::number(smtp.port());
        h.g.EmailFrom = QStringLiteral("daemon@x.test");
        DaemonConfig config;
        config.configname = QStringLiteral("Site");
        config.EmailAdress = QStringLiteral("a@x.test");
        config.subject_email = QStringLiteral("%configname% changed");
        config.message_email = QStringLiteral("See %configURL%");
        h.g.configs = {config};

        SendDaemonNotification(h.g, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.lines.size() == 2; }))
            << log.lines.join(u'\n').toStdString();
        testsupport::drainEvents(100); // nothing more comes
        EXPECT_EQ(log.lines, QStringList({kJob + "Email sent to a@x.test", c.outcome}));
        EXPECT_EQ(smtp.messages().size(), c.dropAt[0] == '\0' ? 1 : 0);
    }
}

} // namespace
