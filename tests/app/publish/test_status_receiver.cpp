// The main application's FTP result receiver: routing by session ID onto the tab that started the session, the
// closing log-off that drops the session, install progress and byte formatting. The sessions here are not
// connected, so every log-off fails at once and drops the session within the same call.
#include "tests/app/publish/publish_fixture.h"

#include "app/publish/ftp_status_receiver.h"
#include "ftp/ftp_session.h"

#include <QProgressBar>
#include <gtest/gtest.h>

using namespace publishtest;

namespace {

// The session owns the status object through FTPStatusInstance, and status is only a plain pointer
// into it. Holding session here keeps that pointer valid, and lets a test read the session after
// the receiver has dropped its own reference.
struct Receiver
{
    std::shared_ptr<FTPSessionClass> session;
    orrimo::FTPStatusClass* status = nullptr;
};

Receiver receiverFor(const QString& id)
{
    Receiver r;
    r.session = FTPSessionClass::Create(id);
    // The cast gives null if the session was created with another kind of status object, so check
    // status before relying on it in a new test.
    r.status = dynamic_cast<orrimo::FTPStatusClass*>(r.session->FTPStatusInstance.get());
    return r;
}

QString label(orrimo::Window1& w, int index)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), index)->text();
}

} // namespace

class StatusReceiverTest : public ::testing::Test
{
protected:
    // Built before the test body and destroyed after it, so a window made in the body lives
    // entirely within the temporary home.
    testsupport::TempHome home;
};

TEST_F(StatusReceiverTest, FailuresGoToTheMessageLineOfTheirTab)
{
    PublishWindow w({QStringLiteral("A")});
    const struct
    {
        const char* id;
        const char* failure;
        const char* where; // "0", "6" (StaticText1 elements) or "remove" (Message_remove)
        const char* shown;
        // Whether Session is still set once Error_FTP returns: a failure keeps it for the two
        // setup IDs, while the other eight cases have already dropped it.
        bool keepsSession;
    } cases[] = {
        {"Setup", "Error: 530 no", "0", "Setup failed to be copied to destination folder", true},
        {"Setup1", "Error: 530 no", "0", "Default setup failed to be copied to destination folder", true},
        {"Browse_server", "Error: 103", "6", "Error: 103", false},
        {"Browse_server2", "Error: 550 x", "6", "Error: 550 x", false},
        {"Install", "Error: 103", "6", "Error: 103", false},
        {"Logon_Add_folder", "Error: 103", "6", "Failed to connect to server; check your settings", false},
        {"EndSessionDel_folder", "Error: 550 Directory not empty.", "6",
         "The directory is not empty. I hope to propose such an option in the next release", false},
        {"Del_folder", "Error: 550 Directory not empty.", "6", "Error: 550 Directory not empty.", false},
        {"Remove_Browse_server", "Connection Lost.", "remove", "Connection Lost.", false},
        {"Del_file", "Error: 550 x", "remove", "A problem occurs during removing this file. Check your settings.",
         false},
    };
    // The cases share one window and nothing clears its labels in between. Successive cases for
    // the same label expect different texts, so a message left by one cannot satisfy the next;
    // keep it so when adding or reordering cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto r = receiverFor(QString::fromLatin1(c.id));
        ASSERT_NE(r.status, nullptr);
        r.status->Error_FTP(QString::fromLatin1(c.failure));
        const QString where = QString::fromLatin1(c.where);
        // "remove" has to be tested first: toInt() would turn it into 0 and read the setup message
        // line instead.
        const QString text = where == QLatin1String("remove")
                                 ? w->control<QLabel>(QStringLiteral("Message_remove"))->text()
                                 : label(*w, where.toInt());
        EXPECT_EQ(text, QString::fromLatin1(c.shown));
        EXPECT_EQ(r.status->Session != nullptr, c.keepsSession);
    }
}

TEST_F(StatusReceiverTest, InstallFailureLeavesAnUploadRunAlone)
{
    PublishWindow w({QStringLiteral("A")});
    // Stands for an upload run in progress; no run is started here.
    w.uploadButton()->setEnabled(false);
    auto r = receiverFor(QStringLiteral("Install"));
    r.status->Error_FTP(QStringLiteral("Error: 103"));
    EXPECT_FALSE(w.uploadButton()->isEnabled());
}

TEST_F(StatusReceiverTest, FolderDeletionFailureWithA550ReenablesTheButtonOnlyForTheChainedRemoval)
{
    PublishWindow w({QStringLiteral("A")});
    auto* button = w->control<QPushButton>(QStringLiteral("Delete_Folder"));
    for (const char* id : {"Del_folder", "EndSessionDel_folder"}) {
        SCOPED_TRACE(id);
        // Disabled anew for each ID, so the state checked below comes from this report alone.
        button->setEnabled(false);
        // The temporary Receiver lives until the end of this statement, which keeps the session
        // alive during the call.
        receiverFor(QString::fromLatin1(id)).status->Error_FTP(QStringLiteral("Error: 550 not empty"));
        EXPECT_EQ(button->isEnabled(), QByteArray(id) == "EndSessionDel_folder");
    }
}

TEST_F(StatusReceiverTest, SuccessesRouteByIdThenLogOff)
{
    PublishWindow w({QStringLiteral("A")});
    auto setup = receiverFor(QStringLiteral("Setup1"));
    // The message is chosen by the session's ID, so the text passed in must not show up on the
    // label.
    setup.status->Successful_FTP(QStringLiteral("Whatever the wording"));
    EXPECT_EQ(label(*w, 0), QStringLiteral("Default setup copied to destination folder"));
    EXPECT_EQ(setup.status->Session, nullptr);
    // The closing step renames the session; the test's own shared pointer is what still allows
    // reading it.
    EXPECT_EQ(setup.session->ID, QStringLiteral("Logoff"));

    // Dropped: later reports change nothing.
    w->control<QLabel>(QStringLiteral("StaticText1"), 0)->clear();
    setup.status->Successful_FTP(QString());
    setup.status->Error_FTP(QStringLiteral("late"));
    EXPECT_TRUE(label(*w, 0).isEmpty());

    // An ID no branch knows only goes through the closing step.
    auto made = receiverFor(QStringLiteral("Makedir_Add_folder"));
    made.status->Successful_FTP(QStringLiteral("Directory Created."));
    EXPECT_EQ(made.status->Session, nullptr);

    // A folder deleted: the path field goes back to the folder listed last.
    w->pathencours = QStringLiteral("/www/cal/");
    auto deleted = receiverFor(QStringLiteral("Del_folder"));
    deleted.status->Successful_FTP(QString());
    EXPECT_EQ(startuptest::fieldText(*w, "iPHPPath"), QStringLiteral("/www/cal/"));
    EXPECT_TRUE(w->control<QPushButton>(QStringLiteral("Delete_Folder"))->isEnabled());
}

TEST_F(StatusReceiverTest, InstallProgressCountsEachFileOnce)
{
    PublishWindow w({QStringLiteral("A")});
    auto r = receiverFor(QStringLiteral("Install"));
    // One sequence, not separate cases. A larger figure continues the same file; an equal or
    // smaller one begins the next and is added to what came before. The totals are 2048, 4096,
    // 5000, 5000 + 5000 = 10000 and 10000 + 2048 = 12048 bytes, and 12048 / 1024 = 11.77 shows as
    // 12 KB.
    const struct
    {
        qint64 bytes;
        const char* shown;
    } steps[] = {{2048, "2 KB"}, {4096, "4 KB"}, {5000, "5 KB"}, {5000, "10 KB"}, {2048, "12 KB"}};
    for (const auto& s : steps) {
        r.status->Progress_FTP(s.bytes);
        EXPECT_EQ(w->control<QLabel>(QStringLiteral("Cpt"))->text(), QString::fromLatin1(s.shown));
    }
    // The bar counts in the same kilobytes as the label.
    EXPECT_EQ(w->control<QProgressBar>(QStringLiteral("PBInstall"))->value(), 12);
}

TEST(StatusReceiver, FormatBytes)
{
    // A unit starts only above its threshold: exactly 1024 still reads as bytes and exactly
    // 1048576 as 1024 KB. Megabytes carry one decimal, so 1572864 / 1048576 gives 1.5 MB.
    const struct
    {
        qint32 n;
        const char* text;
    } cases[] = {{0, "0 bytes"},       {1024, "1024 bytes"}, {2048, "2 KB"},
                 {1048576, "1024 KB"}, {3145728, "3.0 MB"},  {1572864, "1.5 MB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(orrimo::FTPStatusClass::FormatBytes(c.n), QString::fromLatin1(c.text));
    }
}
