// The update check end to end: the "Check for update" window and the start-up check of the main window,
// against Python's http.server serving a version page (and a scripted server where timing matters).
#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/web/about_box.h"
#include "app/web/update_addresses.h"
#include "app/window/menubar1.h"
#include "app/window/window1.h"
#include "platform/gui/tab_panel.h"
#include "platform/gui/url_opener.h"
#include "platform/http/basic_http.h"
#include "support/python_http_server.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace orrimo;
using testsupport::waitUntil;

namespace {

// Handed out as the download address and compared with what the opener recorded; the tests never
// fetch it.
const QString kDownload = QStringLiteral("http://www.example.org/download/orrimo.tar.gz");

// Closed windows can stay among the top-level widgets until the event loop deletes them, so only
// visible ones count. The list is a copy, which lets callers close windows while they walk through
// it.
QList<AboutBox*> updateWindows()
{
    QList<AboutBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<AboutBox*>(w); box && box->isVisible())
            out.append(box);
    }
    return out;
}

QString responseOf(const AboutBox* box)
{
    return box->control<QPlainTextEdit>(QStringLiteral("reponseupdate"))->toPlainText();
}

bool downloadShown(const AboutBox* box)
{
    return gui::TabPanel::controlVisible(box->control<QPushButton>(QStringLiteral("DL")));
}

// Each test runs version 2.0.3 against a local server. A test puts a page on the server or changes
// `versionAddress`, then starts a check from the menu or through RequestVersionPage(), and waits
// for the text, the window or the label to reach its end state.
class UpdateCheck : public ::testing::Test
{
protected:
    testsupport::PythonHttpServer server;
    QStringList opened;
    QString versionAddress;
    std::unique_ptr<Window1> window;

    void SetUp() override
    {
        // These globals outlive a test, so both are set each time: the text appears in the window,
        // the number is what a published version is compared with.
        Globals::version = QStringLiteral("2.0.3");
        Globals::versionnum = VersionNumber({2, 0, 3});
        // If the server does not start, the test body is skipped but TearDown still runs; it copes
        // with a `window` that was never created.
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        versionAddress = server.url(QStringLiteral("version.txt"));
        // The function reads `versionAddress` when it is called, not when it is installed, so a
        // test can still change or clear the address after SetUp.
        SetUpdateAddresses([this] { return versionAddress; }, [] { return kDownload; });
        gui::SetURLOpener([this](const QUrl& url) { opened << url.toString(); });
        window = std::make_unique<Window1>();
        // A quit asked for by the main window must not end the test program.
        window->setQuitFunction([] {});
        closeAll();
    }
    void TearDown() override
    {
        // The windows go first and the replaced functions last, since those functions capture the
        // fixture and a live window could still call them.
        closeAll();
        window.reset();
        SetUpdateAddresses({}, {});
        gui::SetURLOpener({});
    }
    static void closeAll()
    {
        for (AboutBox* box : updateWindows())
            box->close();
        // Closing finishes in the event loop, so the wait gives the windows time to go before the
        // next check counts them.
        waitUntil([] { return updateWindows().isEmpty(); }, 5000);
    }
    // Chooses "Check for update" and returns the window it opened.
    AboutBox* chooseCheck()
    {
        // Remembering the windows already open lets the new one be told apart when several are
        // shown. The window has to be there as soon as trigger() returns, since nothing is waited
        // for; otherwise the result is null.
        const auto before = updateWindows();
        window->menuBar1()->item(QStringLiteral("check"))->trigger();
        for (AboutBox* box : updateWindows()) {
            if (!before.contains(box))
                return box;
        }
        return nullptr;
    }
    // True once the text holds one of the three final messages. "Waiting for reply..." is not
    // among them, and a window that closes itself on a missing page never gets here.
    static bool settled(const AboutBox* box)
    {
        const QString text = responseOf(box);
        return text.contains(QLatin1String("up-to-date !")) || text.contains(QLatin1String("upgrade !")) ||
               text.contains(QLatin1String("Network not available..."));
    }
};

} // namespace

TEST_F(UpdateCheck, WindowLayoutAndFirstText)
{
    // Without an address the answer is complete as soon as the window opens, so this test needs no
    // wait.
    versionAddress.clear();
    AboutBox* box = chooseCheck();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Search for update"));
    EXPECT_EQ(box->size(), QSize(297, 152));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(box->control<QLabel>(QStringLiteral("Author"))->text(), QStringLiteral("Orrimo"));
    EXPECT_EQ(box->control<QPushButton>(QStringLiteral("PushButton1"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(box->control<QPushButton>(QStringLiteral("DL"))->text(), QStringLiteral("Download"));
    EXPECT_FALSE(downloadShown(box));
    EXPECT_EQ(box->control<QPlainTextEdit>(QStringLiteral("reponseupdate"))->geometry(), QRect(20, 42, 247, 72));
    // No address configured: nothing is requested and the window says the network is not available.
    EXPECT_EQ(responseOf(box), QStringLiteral("Your version is 2.0.3\nNetwork not available...\n"));
    EXPECT_TRUE(box->Socket1()->Address.isEmpty());
}

TEST_F(UpdateCheck, PageVerdictsInTheWindow)
{
    struct Case
    {
        QByteArray page;
        QString text;
        bool download;
    };
    // The verdict compares numbers, not texts: 2.0.3 counts as 200.03, while 2.1 and 2.0.100 both
    // count as 201 and are newer. An empty first line or one starting with a letter is not newer,
    // and lines after the first are shown only with an upgrade.
    const Case cases[] = {
        {"2.0.3\n", "Your version is 2.0.3\nUp-to-date version is 2.0.3\nYou're up-to-date !", false},
        {"2.0.1", "Your version is 2.0.3\nUp-to-date version is 2.0.1\nYou're up-to-date !", false},
        {"", "Your version is 2.0.3\nUp-to-date version is \nYou're up-to-date !", false},
        {"v2.1.0\nnews", "Your version is 2.0.3\nUp-to-date version is v2.1.0\nYou're up-to-date !", false},
        {"2.1.0\nBetter calendars\n",
         "Your version is 2.0.3\nUp-to-date version is 2.1.0\nYou need to upgrade !\nBetter calendars\n", true},
        {"2.1", "Your version is 2.0.3\nUp-to-date version is 2.1\nYou need to upgrade !", true},
        // CR LF line ends: the CR stays in its line (and the edit field shows CR LF as one line end).
        {"2.0.100\r\nline one\r\nline two",
         "Your version is 2.0.3\nUp-to-date version is 2.0.100\nYou need to upgrade !\nline one\nline two", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        // The request starts when the window opens, so the page must be in place before
        // chooseCheck().
        server.put(QStringLiteral("version.txt"), c.page);
        AboutBox* box = chooseCheck();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(waitUntil([&] { return settled(box); }, 10000)) << responseOf(box).toStdString();
        EXPECT_EQ(responseOf(box).toStdString(), c.text.toStdString());
        EXPECT_EQ(downloadShown(box), c.download);
        if (c.download) {
            box->control<QPushButton>(QStringLiteral("DL"))->click();
            // `opened` keeps growing from case to case, so only its last entry belongs to this
            // click.
            EXPECT_EQ(opened.last(), kDownload);
            EXPECT_TRUE(box->isVisible()); // the window stays open
        }
        closeAll();
    }
}

TEST_F(UpdateCheck, MissingPageClosesTheWindow)
{
    // No version.txt was put on the server, so the request ends in a 404.
    AboutBox* box = chooseCheck();
    ASSERT_NE(box, nullptr);
    // The window deletes itself, and a plain pointer would then dangle. The QPointer turns null on
    // deletion, which proves more than a hidden window would.
    QPointer<AboutBox> guard(box);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, 10000));
}

TEST_F(UpdateCheck, UnreachableServerLeavesTheWindowOpenWithTheFailure)
{
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, so
        // the address points to a port where nothing listens and the connection fails at once.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        versionAddress = QStringLiteral("http://127.0.0.1:%1/version.txt").arg(probe.serverPort());
    }
    AboutBox* box = chooseCheck();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settled(box); }, 10000));
    EXPECT_EQ(responseOf(box), QStringLiteral("Your version is 2.0.3\nNetwork not available...\n"));
    // Unlike a missing page, a failed connection leaves the window open with its message.
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(downloadShown(box));
}

TEST_F(UpdateCheck, EachChoiceOpensAnIndependentWindowWithItsOwnRequest)
{
    server.put(QStringLiteral("version.txt"), "2.2.0\nnews\n");
    AboutBox* first = chooseCheck();
    // Opened before the first check has been waited for, so both requests are under way together
    // and must not share a socket or a text.
    AboutBox* second = chooseCheck();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    EXPECT_NE(first->Socket1(), second->Socket1());
    ASSERT_TRUE(waitUntil([&] { return settled(first) && settled(second); }, 10000));
    EXPECT_EQ(responseOf(first), responseOf(second));
    EXPECT_TRUE(downloadShown(first) && downloadShown(second));
}

TEST_F(UpdateCheck, ClosingTheWindowEndsItsRequestSilently)
{
    testsupport::ScriptedHttpServer scripted;
    testsupport::HttpReply silent;
    // The server takes the request and does not answer, which holds the window in its waiting
    // state for as long as the test needs.
    silent.silent = true;
    scripted.replies.push_back(silent);
    versionAddress = scripted.url(QStringLiteral("/version.txt"));
    AboutBox* box = chooseCheck();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return responseOf(box).contains(QLatin1String("Waiting for reply...")); }, 10000));
    EXPECT_EQ(responseOf(box), QStringLiteral("Your version is 2.0.3\nWaiting for reply...\n"));
    QPointer<AboutBox> guard(box);
    box->control<QPushButton>(QStringLiteral("PushButton1"))->click();
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }, 5000));
    // The server seeing its client go away shows that closing the window also ended the
    // connection.
    EXPECT_TRUE(waitUntil([&] { return scripted.clientClosed; }, 5000));
}

TEST_F(UpdateCheck, StartUpCheckAnnouncesANewerVersionAndOpensOneWindow)
{
    server.put(QStringLiteral("version.txt"), "2.1.0\nnews\n");
    window->RequestVersionPage();
    ASSERT_TRUE(waitUntil([&] { return updateWindows().size() == 1; }, 10000));
    EXPECT_EQ(window->control<QLabel>(QStringLiteral("Newversion"))->text(),
              QStringLiteral("You need to upgrade to 2.1.0 version"));
    AboutBox* box = updateWindows().first();
    ASSERT_TRUE(waitUntil([&] { return settled(box); }, 10000));
    EXPECT_TRUE(downloadShown(box));
    // A second window would come from a later event, so the events run a little longer before the
    // count is checked again.
    testsupport::drainEvents(100);
    EXPECT_EQ(updateWindows().size(), 1);
}

TEST_F(UpdateCheck, StartUpCheckStaysSilentWhenUpToDateOrFailing)
{
    // An older page, a page without a version, a missing page (404) and an unreachable server.
    QString unreachable;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        unreachable = QStringLiteral("http://127.0.0.1:%1/version.txt").arg(probe.serverPort());
    }
    const std::pair<QByteArray, QString> cases[] = {
        {"2.0.2\n", QString()},
        {"beta\n", QString()},
        {QByteArray(), QStringLiteral("missing.txt")},
        {QByteArray(), unreachable},
    };
    for (const auto& [page, address] : cases) {
        SCOPED_TRACE(page.toStdString() + address.toStdString());
        // A new main window for each case starts with an empty label and its own client, so
        // nothing is carried over from the case before.
        window = std::make_unique<Window1>();
        window->setQuitFunction([] {});
        if (!page.isEmpty())
            server.put(QStringLiteral("version.txt"), page);
        // An empty address means the page just put on the server, a full one is used as it stands,
        // and a bare name such as missing.txt is looked up on the server.
        versionAddress = address.isEmpty()                           ? server.url(QStringLiteral("version.txt"))
                         : address.startsWith(QLatin1String("http")) ? address
                                                                     : server.url(address);
        bool ended = false;
        platform::BasicHTTP* client = window->BasicHTTP1();
        // The window's own handler is kept and called first. Without it the page would not be
        // judged, and the silence checked below would prove nothing.
        auto deliver = client->PageReceived;
        client->PageReceived = [&](const QString& type, const QByteArray& p, bool grab) {
            deliver(type, p, grab);
            ended = true;
        };
        // A request can end without delivering a page, so both callbacks set the flag; staying
        // silent gives nothing else to wait for.
        client->Cancelled = [&] { ended = true; };
        window->RequestVersionPage();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
        testsupport::drainEvents(50);
        EXPECT_EQ(window->control<QLabel>(QStringLiteral("Newversion"))->text(), QString());
        EXPECT_TRUE(updateWindows().isEmpty());
    }
}

TEST_F(UpdateCheck, StartUpCheckWithoutAnAddressSendsNothing)
{
    versionAddress.clear();
    QStringList progress;
    // Set before the request, so that even its first progress message would be caught.
    window->BasicHTTP1()->ProgressChange = [&](const QString& m) { progress << m; };
    window->RequestVersionPage();
    testsupport::drainEvents(100);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(window->BasicHTTP1()->Address.isEmpty());
    EXPECT_TRUE(updateWindows().isEmpty());
}

// A version page whose first line is huge: the label and the window show a bounded text (the window's news
// lines come from the page's first 4 KiB only, and line 1 keeps 64 characters).
TEST_F(UpdateCheck, HugeFirstLineIsBoundedInTheLabelAndTheWindow)
{
    server.put(QStringLiteral("version.txt"), "9" + QByteArray(100000, 'A') + "\nnews\n");
    const QString shownLine = QLatin1Char('9') + QString(63, u'A');
    window->RequestVersionPage();
    ASSERT_TRUE(waitUntil([&] { return updateWindows().size() == 1; }, 20000));
    EXPECT_EQ(window->control<QLabel>(QStringLiteral("Newversion"))->text(),
              QStringLiteral("You need to upgrade to ") + shownLine + QStringLiteral(" version"));
    AboutBox* box = updateWindows().first();
    ASSERT_TRUE(waitUntil([&] { return settled(box); }, 20000));
    // The text stops after the verdict: the first line alone fills the part of the page that is
    // read, so "news" lies beyond it.
    EXPECT_EQ(responseOf(box), QStringLiteral("Your version is 2.0.3\nUp-to-date version is ") + shownLine +
                                   QStringLiteral("\nYou need to upgrade !"));
}
