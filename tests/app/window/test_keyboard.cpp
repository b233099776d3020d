// The main window by keyboard alone, through key events sent to whatever has the focus: Tab and Shift+Tab go
// from control to control and never stay inside a grid or list, the arrow keys move within a grid or list, and the
// tab bar takes the focus and switches the tabs.
#include "tests/app/publish/browser_fixture.h"

#include "app/window/window_tabs.h"
#include "platform/gui/list_box.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <optional>

using namespace browsertest;
using namespace publishtest;

namespace {

// Far more presses than the controls of any page.
constexpr int kMostPresses = 60;

QString nameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The window shown and active, with three calendars in the publish grid and three files listed by the server
// browser (in Local mode).
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString site = home.path() + "/site";
        for (const char* name : {"a.ics", "b.ics", "c.ics"})
            startuptest::writeBytes(site + u'/' + QString::fromLatin1(name), "x");
        window.emplace(QStringList{QStringLiteral("Site")});
        for (const char* name : {"one", "two", "three"})
            window->addCalendar(QString::fromLatin1(name));
        w().control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(1);
        field(w(), "iPHPPath")->setText(site);
        w().pathencours = site;
        w().browseserverpush();
        w().show();
        QApplication::setActiveWindow(&w());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    orrimo::Window1& w() { return **window; }
    QTabBar* tabBar() { return w().TabPanel1()->tabBar(); }

    // Shows `tab` and gives `control` the focus as a click would.
    void focusOn(int tab, QWidget* control)
    {
        w().TabPanel1()->setValue(tab);
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control) << nameOf(QApplication::focusWidget()).toStdString();
    }

    // Presses a key on the control that has the focus, as the keyboard does.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    static void tab() { press(Qt::Key_Tab); }
    // Shift+Tab arrives as Backtab with Shift held.
    static void backtab() { press(Qt::Key_Backtab, Qt::ShiftModifier); }

    // Presses Tab until `target` has the focus, at most kMostPresses times; the names of the controls that had
    // the focus on the way, `target` last (the whole walk when it was not reached).
    static QStringList tabUntil(const QWidget* target)
    {
        QStringList walk;
        for (int i = 0; i < kMostPresses && QApplication::focusWidget() != target; ++i) {
            tab();
            walk << nameOf(QApplication::focusWidget());
        }
        return walk;
    }

    testsupport::TempHome home;
    std::optional<PublishWindow> window;
};

} // namespace

// Tab held the focus inside the publish grid (it walked the cells round and round), so "Upload All" and "Edit"
// could not be reached without a mouse.
TEST_F(KeyboardTest, TabLeavesThePublishGridForUploadAllAndTheTabBar)
{
    window->enterUploadTab();
    auto* grid = window->grid("CaltoPublish");
    ASSERT_EQ(grid->Rows(), 3);
    focusOn(orrimo::kUpload, grid);
    grid->SelectCell(1, 1);

    const QStringList walk = tabUntil(window->uploadButton());
    ASSERT_EQ(QApplication::focusWidget(), window->uploadButton()) << walk.join(u' ').toStdString();
    EXPECT_NE(walk.first(), QStringLiteral("CaltoPublish"));
    EXPECT_TRUE(walk.contains(QStringLiteral("PushButton1"))) << walk.join(u' ').toStdString(); // "Edit"
    EXPECT_EQ(walk.count(QStringLiteral("CaltoPublish")), 0) << walk.join(u' ').toStdString();

    // On past the page's last control to the tab bar, whose arrow keys switch the tabs.
    tabUntil(tabBar());
    ASSERT_EQ(QApplication::focusWidget(), tabBar());
    EXPECT_EQ(w().TabPanel1()->Value(), orrimo::kUpload);
    press(Qt::Key_Right);
    EXPECT_EQ(w().TabPanel1()->Value(), orrimo::kBrowse);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(w().TabPanel1()->Value(), orrimo::kLocalCalendars);
    EXPECT_EQ(QApplication::focusWidget(), tabBar());

    // Shift+Tab leaves the grid backwards, for the control before it.
    focusOn(orrimo::kUpload, grid);
    backtab();
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("View"));
}

// The server browser's list held Tab the same way: "Browse", "Install" and "Add config" were out of reach.
TEST_F(KeyboardTest, TabLeavesTheServerBrowserForItsButtonsAndTheConfigsControls)
{
    auto* list = serverList(w());
    ASSERT_EQ(list->Rows(), 3);
    auto* install = w().control<QPushButton>(QStringLiteral("InstalliPHP"));
    ASSERT_TRUE(install->isEnabled());
    focusOn(orrimo::kConfigs, list);
    list->SelectCell(2, 1);

    tab();
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("Browse_server"));
    for (const char* name : {"InstalliPHP", "Add_Config"}) {
        SCOPED_TRACE(name);
        const QStringList walk = tabUntil(w().control<QWidget>(QString::fromLatin1(name)));
        EXPECT_EQ(nameOf(QApplication::focusWidget()), QString::fromLatin1(name)) << walk.join(u' ').toStdString();
        EXPECT_EQ(walk.count(QStringLiteral("ListBox_server")), 0) << walk.join(u' ').toStdString();
    }
    EXPECT_EQ(w().TabPanel1()->Value(), orrimo::kConfigs);

    focusOn(orrimo::kConfigs, list);
    backtab();
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("iPHPPath"));
}

// In every grid and list of the window the arrow keys move the selection and keep the focus; one Tab, or one
// Shift+Tab, from any of their cells goes to another control of the page.
TEST_F(KeyboardTest, ArrowsMoveWithinEachGridAndListAndTabLeavesIt)
{
    struct Case
    {
        const char* name;
        int tab;
    };
    const Case cases[] = {
        {"CaltoPublish", orrimo::kUpload},      {"ListBox_server", orrimo::kConfigs},
        {"local_ics", orrimo::kLocalCalendars}, {"ListBox_remove", orrimo::kBrowse},
        {"LB_Google", orrimo::kSetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* view = w().control<QTableWidget>(QString::fromLatin1(c.name));
        w().TabPanel1()->setValue(c.tab);
        // Rows of its own kind where the window has listed none.
        while (view->rowCount() < 3) {
            if (auto* grid = qobject_cast<gui::StyleGrid*>(view))
                grid->AddRow({QStringLiteral("row")});
            else
                qobject_cast<gui::ListBox*>(view)->AddRow(QStringLiteral("row"));
        }
        const int last = view->rowCount() - 1;
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
            focusOn(c.tab, view);
            view->setCurrentCell(0, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            EXPECT_EQ(view->currentRow(), 2);
            press(Qt::Key_Up);
            EXPECT_EQ(view->currentRow(), 1);
            EXPECT_TRUE(view->selectionModel()->isRowSelected(1, QModelIndex()));
            EXPECT_EQ(QApplication::focusWidget(), view);
            // From the last cell, where a walk through the cells would wrap round to the first.
            view->setCurrentCell(last, view->columnCount() - 1,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            backwards ? backtab() : tab();
            QWidget* now = QApplication::focusWidget();
            EXPECT_NE(now, view) << nameOf(now).toStdString();
            ASSERT_NE(now, nullptr);
            EXPECT_TRUE(now->isVisible()) << nameOf(now).toStdString();
        }
    }
}
