/*
 * Builds the main window in two stages, opens it once and decides when it may end. The constructor
 * sets up the menu bar and an empty content widget, then fills that widget with the tab control
 * and the controls of its pages, which are afterwards found by name. Once it is built, open()
 * raises the opening events, ending with Event_Open. The Quit item and the close button lead to
 * closeEvent, where m_end can hold the window back; a signal asks m_end first and then takes the
 * same way.
 */
#include "app/window/window1.h"

#include "app/startup/window_quit.h"
#include "app/web/about_box.h"
#include "app/web/update_check.h"

#include "app/window/control_builder.h"
#include "app/window/cstyle_direct_editing.h"
#include "app/window/menubar1.h"
#include "app/window/pictures.h"
#include "app/window/window2.h"

#include "platform/gui/fonts.h"
#include "platform/gui/list_box.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "platform/timer/timer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>

namespace orrimo {

Window1::Window1(QWidget* parent) : QMainWindow(parent), m_quit([] { QCoreApplication::quit(); })
{
    setObjectName(QStringLiteral("Window1"));
    // Created before the Quit item is connected, because closeEvent and QuitOnSignal rely on m_end
    // being there.
    m_end = new WindowQuit(*this);
    Layout();
    CreateControls();
}

Window1::~Window1() = default;

void Window1::Layout()
{
    m_menuBar = new MenuBar1(this);
    setMenuBar(m_menuBar);
    // Goes through close(), so the menu item meets the same closeEvent as the close button and
    // cannot skip the wait for uploads.
    connect(m_menuBar->item(QStringLiteral("FileQuit")), &QAction::triggered, this, &QWidget::close);
    // The version is read when the item is chosen, not while the window is built.
    connect(m_menuBar->item(QStringLiteral("AppleAboutOrrimo")), &QAction::triggered, this,
            [] { Window2::open(QCoreApplication::applicationVersion()); });
    connect(m_menuBar->item(QStringLiteral("check")), &QAction::triggered, this, [] { AboutBox::open(); });

    setWindowTitle(QStringLiteral("Orrimo"));
    setWindowIcon(QIcon(projectPicture(QStringLiteral("icone"))));
    // A titled document window with a close and a minimise button, fixed in size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(kWidth, kHeight);
    // The index is tied to the content widget while that is still empty. Lookups with control()
    // depend on this line, so it must come before CreateControls.
    m_controls = gui::ControlIndex(m_content);
    setCentralWidget(m_content);
    // Keeps the window at the size its layout asks for: the fixed content, plus the menu bar where
    // that sits inside the window. The user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::CreateControls()
{
    m_tabs = new gui::TabPanel({QStringLiteral("Configs"), QStringLiteral("Setup"), QStringLiteral("Local calendars"),
                                QStringLiteral("Upload preference"), QStringLiteral("Browse server")},
                               m_content);
    m_tabs->setObjectName(QStringLiteral("TabPanel1"));
    // Slightly larger than the content, so the panel's outer edge is cut off: it spans -1 to 544
    // across a width of 543, and -1 to 550 down a height of 547.
    m_tabs->setGeometry(-1, -1, 545, 551);
    m_tabs->setFont(gui::controlFont(12));
    // The first page is chosen before Change is connected, so this step cannot call
    // TabPanel1_Change while the controls of the pages do not exist yet.
    m_tabs->setValue(0);
    connect(m_tabs, &gui::TabPanel::Change, this, [this] { TabPanel1_Change(); });

    ControlBuilder b(m_content, m_tabs);
    createConfigsPage(b);
    createSetupPage(b);
    createLocalCalendarsPage(b);
    createUploadPage(b);
    createBrowsePage(b);
    createTimers();
    m_basicHTTP1 = CreateUpdateClient(*this);
    // Must follow the page builders: it looks up each control in its table by name, and a missing
    // one would throw and end the construction of the window.
    applyCreationOrder();

    // Cells of the "Rename as" column become file names: no "/" and no control characters.
    control<CStyleDirectEditing>(QStringLiteral("Edition"))->setCommitFilter([](const QString& text) {
        // Copies the text character by character: "Work/Home" becomes "Work-Home", while a tab
        // (code 9) or a delete character (127) is dropped without a substitute. Text made up only
        // of dropped characters gives an empty result.
        QString out;
        for (QChar c : text) {
            if (c == QLatin1Char('/'))
                out += QLatin1Char('-');
            else if (c.unicode() >= 32 && c.unicode() != 127)
                out += c;
        }
        return out;
    });
}

platform::Timer* Window1::timer(const QString& name) const
{
    // Timers are looked up among the window's direct children and not in the control index, which
    // covers only what lies below the content widget. A timer given another parent would not be
    // found.
    auto* t = findChild<platform::Timer*>(name, Qt::FindDirectChildrenOnly);
    if (!t)
        gui::throwControlNotFound(name, gui::kNoIndex, "Timer");
    return t;
}

// Raises the controls one after another, so each ends up above those listed before it and the last
// entry lies on top. A control that is not listed stays below the listed ones. This changes the
// stacking only, not the order in which the Tab key visits the fields.
void Window1::applyCreationOrder()
{
    // Later controls lie over earlier ones (the progress wheels over their buttons, the controls over their
    // group boxes), in this order.
    struct Entry
    {
        const char* name;
        // Tells apart controls that share a name, such as the "StaticText1" labels; gui::kNoIndex
        // marks a name used without an index.
        int index;
    };
    static const Entry order[] = {
        {"TabPanel1", gui::kNoIndex},
        {"GroupBox1", gui::kNoIndex},
        {"GroupBox4", gui::kNoIndex},
        {"GroupBox2", gui::kNoIndex},
        {"PupM_Upload", gui::kNoIndex},
        {"iPHPServer", gui::kNoIndex},
        {"StaticText0", 0},
        {"StaticText0", 1},
        {"iPHPLogin", gui::kNoIndex},
        {"StaticText0", 2},
        {"iPHPpassword", gui::kNoIndex},
        {"iPHPPath", gui::kNoIndex},
        {"StaticText0", 3},
        {"iPHPTimeout", gui::kNoIndex},
        {"StaticText0", 4},
        {"StaticText0", 5},
        {"iPHPEncoding", gui::kNoIndex},
        {"StaticText0", 7},
        {"EF_UploadTime", gui::kNoIndex},
        {"StaticText1", 10},
        {"StaticText1", 11},
        {"CB_UploadModCalendar", gui::kNoIndex},
        {"iPHPPassive", gui::kNoIndex},
        {"RenameConfig", gui::kNoIndex},
        {"DeleteConfig", gui::kNoIndex},
        {"Add_Config", gui::kNoIndex},
        {"Browse_server", gui::kNoIndex},
        {"PB_NewFolder", gui::kNoIndex},
        {"EF_NewFolder", gui::kNoIndex},
        {"ST_NewFolder", gui::kNoIndex},
        {"PB_Addics", gui::kNoIndex},
        {"ST_LocalPath", gui::kNoIndex},
        {"message_ics", gui::kNoIndex},
        {"Remove_Calendar", gui::kNoIndex},
        {"Back_folder", gui::kNoIndex},
        {"Delete_Folder", gui::kNoIndex},
        {"UpLoadAll", gui::kNoIndex},
        {"PW_UploadAll", gui::kNoIndex},
        {"StaticText1", 8},
        {"GroupBox5", gui::kNoIndex},
        {"Deleteicsfile", gui::kNoIndex},
        {"ST_ConfigName", gui::kNoIndex},
        {"Message_remove", gui::kNoIndex},
        {"PW_Remove", gui::kNoIndex},
        {"CBLogFile", gui::kNoIndex},
        {"Tessaly", gui::kNoIndex},
        // second group
        {"InternetAdress", gui::kNoIndex},
        {"View", gui::kNoIndex},
        {"StaticText1", 6},
        {"Newversion", gui::kNoIndex},
        {"MessageDaemon", gui::kNoIndex},
        {"StaticText1", 9},
        {"ProposeAddress", gui::kNoIndex},
        {"ListBox_server", gui::kNoIndex},
        {"local_ics", gui::kNoIndex},
        {"CaltoPublish", gui::kNoIndex},
        {"ListBox_remove", gui::kNoIndex},
        {"ShowConsole", gui::kNoIndex},
        {"Edition", gui::kNoIndex},
        {"CB_ShowFolder", gui::kNoIndex},
        {"EmailName", gui::kNoIndex},
        {"EmailSMTP", gui::kNoIndex},
        {"StaticText1", 1},
        {"StaticText1", 2},
        {"EmailLogin", gui::kNoIndex},
        {"EmailPassword", gui::kNoIndex},
        {"StaticText1", 3},
        {"EmailFrom", gui::kNoIndex},
        {"StaticText1", 7},
        {"StaticText1", 12},
        {"StaticText1", 13},
        {"StaticText1", 14},
        {"StaticText1", 17},
        {"PupM_remove", gui::kNoIndex},
        {"MessageDaemon2", gui::kNoIndex},
        {"DaemonP", gui::kNoIndex},
        {"Pup_Protocole", gui::kNoIndex},
        {"StaticText0", 6},
        {"PB_choose", gui::kNoIndex},
        {"PW_PHP", gui::kNoIndex},
        {"PupM_PHP", gui::kNoIndex},
        {"EF_NewName", gui::kNoIndex},
        {"EF_ConfigName", gui::kNoIndex},
        {"CBUseAdmini", gui::kNoIndex},
        {"StaticText1", 18},
        {"Subject", gui::kNoIndex},
        {"StaticText1", 19},
        {"Message", gui::kNoIndex},
        {"StaticText2", gui::kNoIndex},
        {"Insert_Return", gui::kNoIndex},
        // third group
        {"InsertConfigName", gui::kNoIndex},
        {"InsertUrlAddress", gui::kNoIndex},
        {"StaticText1", 20},
        {"EmailPort", gui::kNoIndex},
        {"PushButton1", gui::kNoIndex},
        {"CB_Changed", gui::kNoIndex},
        {"Cpt", gui::kNoIndex},
        {"StaticText1", 21},
        {"GroupBox6", gui::kNoIndex},
        {"PuPM_setup", gui::kNoIndex},
        {"StaticText3", gui::kNoIndex},
        {"StaticText4", gui::kNoIndex},
        {"PuPView", gui::kNoIndex},
        {"PupLanguage", gui::kNoIndex},
        {"StaticText5", gui::kNoIndex},
        {"PuPDayStart", gui::kNoIndex},
        {"StaticText6", gui::kNoIndex},
        {"PupDayDisplay", gui::kNoIndex},
        {"StaticText7", gui::kNoIndex},
        {"PuPStartTime", gui::kNoIndex},
        {"PuPEndTime", gui::kNoIndex},
        {"StaticText9", gui::kNoIndex},
        {"PupGridDistance", gui::kNoIndex},
        {"StaticText10", gui::kNoIndex},
        {"PupCharacterSet", gui::kNoIndex},
        {"UploadConfig", gui::kNoIndex},
        {"InstalliPHP", gui::kNoIndex},
        {"PBInstall", gui::kNoIndex},
        {"StaticText1", 0},
        {"PW_Setup", gui::kNoIndex},
        {"UploadConfig1", gui::kNoIndex},
        {"PW_Setup1", gui::kNoIndex},
        {"StaticText11", gui::kNoIndex},
        {"PupTimeZone", gui::kNoIndex},
        {"LB_Google", gui::kNoIndex},
        {"ImageWell1", gui::kNoIndex},
        {"PushButton2", gui::kNoIndex},
    };
    // A new control that has to lie over another needs an entry after it, and a renamed or removed
    // control needs its entry changed too, or the lookup throws.
    for (const Entry& e : order)
        control<QWidget>(QString::fromLatin1(e.name), e.index)->raise();
}

// Kept apart from the constructor because virtual calls made there would not reach the handlers of
// a derived class. Event_Open comes last, after the controls have had their own opening events.
void Window1::open()
{
    if (m_opened)
        return;
    // Set before the events are raised, so a handler that calls open() again returns at once.
    m_opened = true;
    control<gui::StyleGrid>(QStringLiteral("ListBox_server"))->raiseControlCreated();
    control<gui::StyleGrid>(QStringLiteral("local_ics"))->raiseControlCreated();
    control<CStyleDirectEditing>(QStringLiteral("Edition"))->raiseOpen();
    control<gui::ListBox>(QStringLiteral("LB_Google"))->raiseOpen();
    Event_Open();
}

void Window1::closeEvent(QCloseEvent* event)
{
    if (!m_end->Request(WindowQuit::Cause::Close)) {
        event->ignore(); // it ends once its uploads have answered
        return;
    }
    event->accept();
    // An empty quit function is allowed: the window then closes without ending the application.
    if (m_quit)
        m_quit();
}

void Window1::QuitOnSignal()
{
    // When the request is granted, close() leads to closeEvent, which asks m_end a second time,
    // now with Cause::Close. Request must therefore bear being repeated. When it is refused, the
    // window stays open for now.
    if (m_end->Request(WindowQuit::Cause::Signal))
        close();
}

bool Window1::QuitAskedBySignal() const
{
    return m_end->AskedBySignal();
}

} // namespace orrimo
