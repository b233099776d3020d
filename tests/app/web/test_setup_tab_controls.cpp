// The Setup tab's list of remote calendar addresses, edited through real clicks and keys; "URL for calendar"
// and "View calendars in Web browser".
#include "tests/app/web/viewer_fixture.h"

#include "platform/gui/list_box.h"
#include "platform/gui/url_opener.h"

#include <QTest>

using namespace viewertest;

namespace {

// rows() compares whole strings, so the spelling here has to match the row the window shows,
// letter for letter.
const QString kPlaceholder = QStringLiteral("Enter a remote ical file adress");

// Each test starts with a window holding two configurations, A and B, already open on the Setup
// tab. Addresses that would go to a browser land in `opened` instead. The helpers drive the list
// through its widgets, so a test sees the same row changes a user would.
class SetupTabControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the window exists, so nothing the window does can reach the real
        // opener.
        gui::SetURLOpener([this](const QUrl& url) { opened << url.toString(); });
        w.emplace(QStringList{QStringLiteral("A"), QStringLiteral("B")});
        (*w)->TabPanel1()->setValue(orrimo::kSetup);
        (*w)->show();
        list()->setFocus();
    }
    // The opener captures the fixture, so it has to be dropped before the members it writes to are
    // destroyed.
    void TearDown() override { gui::SetURLOpener({}); }

    // Looked up again on each call. The first star opens the optional, the second takes the main
    // window out of the PublishWindow.
    gui::ListBox* list() { return (**w).control<gui::ListBox>(QStringLiteral("LB_Google")); }

    // Reads every row, the placeholder included, so one comparison checks contents, order and
    // count together.
    QStringList rows()
    {
        QStringList r;
        for (int i = 0; i < list()->ListCount(); ++i)
            r.append(list()->Cell(i, 0));
        return r;
    }

    void setRows(const QStringList& addresses)
    {
        // Fills the list without going through the editor. The placeholder is added last by hand
        // to keep the shape the other tests see: three addresses give four rows, 0 to 3.
        list()->DeleteAllRows();
        for (const QString& a : addresses)
            list()->AddRow(a);
        list()->AddRow(kPlaceholder);
    }

    // Clicks row `row`, types `text` over whatever the editor holds and leaves the cell with Return.
    void clickAndType(int row, const QString& text, bool replace = true)
    {
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QRect cell = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
        // A failed ASSERT leaves only this helper; the calling test goes on, and its next check of
        // rows() fails as well.
        ASSERT_TRUE(list()->Editing());
        auto* editor = list()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // With `replace` false the keys go in as the editor stands. On the placeholder row this
        // also shows that the placeholder's words do not end up in the address.
        if (replace)
            editor->selectAll();
        QTest::keyClicks(editor, text);
        // keyClicks() with an empty text sends nothing and would leave the selected address in
        // place, so emptying a cell needs a Delete key of its own.
        if (text.isEmpty() && replace)
            QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor closes from the event loop.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list()->Editing(); }));
    }

    void pressX() { (**w).control<QPushButton>(QStringLiteral("PushButton2"))->click(); }

    // Members are destroyed in reverse order, so the temporary home outlives the window that uses
    // it.
    testsupport::TempHome home;
    std::optional<PublishWindow> w;
    QStringList opened;
};

} // namespace

TEST_F(SetupTabControlsTest, ClickingThePlaceholderAddsAnAddress)
{
    EXPECT_EQ(rows(), QStringList({kPlaceholder}));
    // The typed address takes row 0 and the placeholder moves down to row 1, so the next new
    // address is typed into row 1, and the one after into row 2.
    clickAndType(0, QStringLiteral("http://a.example/one.ics"), false);
    EXPECT_EQ(rows(), QStringList({"http://a.example/one.ics", kPlaceholder}));
    clickAndType(1, QStringLiteral("https://b.example/two.ics"), false);
    EXPECT_EQ(rows(), QStringList({"http://a.example/one.ics", "https://b.example/two.ics", kPlaceholder}));

    // A new row left empty goes away again; so does an address emptied; an edited address stays where it is.
    clickAndType(2, QString(), false);
    EXPECT_EQ(rows(), QStringList({"http://a.example/one.ics", "https://b.example/two.ics", kPlaceholder}));
    // Emptying row 0 removes one.ics and two.ics moves up, so the edit that follows finds it at
    // row 0.
    clickAndType(0, QString());
    EXPECT_EQ(rows(), QStringList({"https://b.example/two.ics", kPlaceholder}));
    clickAndType(0, QStringLiteral("https://b.example/2.ics"));
    EXPECT_EQ(rows(), QStringList({"https://b.example/2.ics", kPlaceholder}));
}

TEST_F(SetupTabControlsTest, XRemovesTheSelectedAddressAndSelectsTheNextRow)
{
    setRows({"u1", "u2", "u3"});
    pressX(); // nothing selected
    EXPECT_EQ(rows(), QStringList({"u1", "u2", "u3", kPlaceholder}));

    // Row 1 is u2. Once it is gone u3 has moved up into row 1 and is selected, so the second press
    // removes u3 without a new selection, and the third press meets the placeholder.
    list()->setListIndex(1);
    pressX();
    EXPECT_EQ(rows(), QStringList({"u1", "u3", kPlaceholder}));
    EXPECT_EQ(list()->ListIndex(), 1);
    pressX();
    EXPECT_EQ(rows(), QStringList({"u1", kPlaceholder}));
    EXPECT_EQ(list()->ListIndex(), 1);
    // The placeholder itself only comes back.
    pressX();
    EXPECT_EQ(rows(), QStringList({"u1", kPlaceholder}));
    EXPECT_EQ(list()->ListIndex(), 1);
    // With u1 removed the placeholder is the only row left, and the selection falls on it at row
    // 0.
    list()->setListIndex(0);
    pressX();
    EXPECT_EQ(rows(), QStringList({kPlaceholder}));
    EXPECT_EQ(list()->ListIndex(), 0);
}

TEST_F(SetupTabControlsTest, AddressesTypedBeforeASwitchStayWithTheirConfiguration)
{
    auto* selector = (**w).control<QComboBox>(QStringLiteral("PuPM_setup"));
    clickAndType(0, QStringLiteral("http://a.example/a.ics"), false);
    // The switch has to do two things: store A's rows and load B's. B has no address yet, so only
    // the placeholder may show.
    selector->setCurrentIndex(1);
    EXPECT_EQ(rows(), QStringList({kPlaceholder}));
    clickAndType(0, QStringLiteral("http://b.example/b.ics"), false);
    selector->setCurrentIndex(0);
    EXPECT_EQ(rows(), QStringList({"http://a.example/a.ics", kPlaceholder}));
    // Going back to A has stored B's rows. The stored value is the bare address, without the
    // placeholder's text.
    EXPECT_EQ((**w).SetUpGoogle.at(1), "http://b.example/b.ics");
}

TEST_F(SetupTabControlsTest, ProposedAddressAndView)
{
    orrimo::Window1& win = **w;
    win.TabPanel1()->setValue(orrimo::kConfigs);
    field(win, "iPHPServer")->setText(QStringLiteral("www.example.org"));
    field(win, "iPHPPath")->setText(QStringLiteral("/htdocs/agenda/calendars/"));
    win.control<QPushButton>(QStringLiteral("ProposeAddress"))->click();
    // Only the folder directly above "calendars" goes into the address: "agenda" stays, "htdocs"
    // does not.
    EXPECT_EQ(field(win, "InternetAdress")->text(), "http://www.example.org/agenda");
    field(win, "iPHPPath")->setText(QStringLiteral("/htdocs/agenda/"));
    win.control<QPushButton>(QStringLiteral("ProposeAddress"))->click();
    // The path no longer ends in "calendars", and the earlier proposal is cleared rather than left
    // standing.
    EXPECT_EQ(field(win, "InternetAdress")->text(), "");

    // A Local-mode path is a folder of this machine: no address is proposed, whatever the folders are named and
    // whatever the hidden server field still holds.
    auto* protocol = win.control<QComboBox>(QStringLiteral("Pup_Protocole"));
    protocol->setCurrentIndex(1);
    for (const QString& server : {QString(), QStringLiteral("www.example.org")}) {
        SCOPED_TRACE(server.toStdString());
        field(win, "iPHPServer")->setText(server);
        // This path ends in "calendars" and would give an address in the other mode, so only the
        // Local mode explains the empty result.
        field(win, "iPHPPath")->setText(QDir::homePath() + QStringLiteral("/local_site/calendars"));
        // A text is put in first, so that an empty field afterwards proves the button cleared it.
        field(win, "InternetAdress")->setText(QStringLiteral("http://typed.example/"));
        win.control<QPushButton>(QStringLiteral("ProposeAddress"))->click();
        EXPECT_EQ(field(win, "InternetAdress")->text(), "");
    }
    protocol->setCurrentIndex(0);
    field(win, "iPHPServer")->setText(QStringLiteral("srv"));
    field(win, "iPHPPath")->setText(QStringLiteral("/web/viewer/calendars/"));
    win.control<QPushButton>(QStringLiteral("ProposeAddress"))->click();
    EXPECT_EQ(field(win, "InternetAdress")->text(), "http://srv/viewer");

    // "View" opens what is saved for the configuration chosen on the Upload preference tab: http and https only.
    win.TabPanel1()->setValue(orrimo::kUpload);
    win.httpaddress[0] = QStringLiteral("https://www.example.org/agenda");
    win.httpaddress[1] = QStringLiteral("file:///etc/passwd");
    auto* upload = win.control<QComboBox>(QStringLiteral("PupM_Upload"));
    auto* view = win.control<QPushButton>(QStringLiteral("View"));
    upload->setCurrentIndex(0);
    view->click();
    EXPECT_EQ(opened, QStringList({"https://www.example.org/agenda"}));
    upload->setCurrentIndex(1);
    view->click();
    // The file address of configuration 1 never reaches the opener: the count stays at the one
    // from configuration 0, and a label tells the user instead.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(win.control<QLabel>(QStringLiteral("StaticText1"), 8)->text().startsWith("No web address to open"));
}

TEST(SetupTabStoredRows, RowsThePopupsDoNotHaveShowTheDefaults)
{
    // No fixture here, because the preferences must be written before the window starts, and the
    // temporary home must exist before the preferences.
    testsupport::TempHome home;
    startuptest::writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        startuptest::putList(r, QStringLiteral("ConfigName"), {QStringLiteral("A")});
        r.child(QStringLiteral("SetUpDefaultView"))->SetInteger(QStringLiteral("1"), 9);
        r.child(QStringLiteral("SetUpTimeZone"))->SetInteger(QStringLiteral("1"), 9999);
        r.child(QStringLiteral("SetUpFirstDay"))->SetInteger(QStringLiteral("1"), -2);
        r.child(QStringLiteral("SetUpLanguage"))->SetInteger(QStringLiteral("1"), 5);
    });
    startuptest::StartedWindow w;
    w->TabPanel1()->setValue(orrimo::kSetup);
    // A combo box without a valid current row gives an empty text, so comparing texts proves that
    // a real row is selected after values such as 9999 or -2.
    auto text = [&](const char* popup) { return w->control<QComboBox>(QString::fromLatin1(popup))->currentText(); };
    EXPECT_EQ(text("PuPView"), "week");
    EXPECT_EQ(text("PupTimeZone"), "Same as Server");
    EXPECT_EQ(text("PuPDayStart"), "Monday");
    EXPECT_EQ(text("PupLanguage"), "French");
}
