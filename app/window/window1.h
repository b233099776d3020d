#pragma once
// The main window: a fixed-size window filled by one tab control with five pages ("Configs", "Setup",
// "Local calendars", "Upload preference", "Browse server"). Every control is a direct child of the content
// widget, placed in window coordinates, named after its layout name (objectName) and reached by name.
//
// Each control event calls the method named after the control and the event. The handlers that belong to
// publishing, settings, the viewer and start-up are virtual and do nothing yet (window1_handlers.cpp); their
// subsystems give them their bodies.
#include "platform/gui/control_lookup.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>

namespace gui {
class TabPanel;
}
namespace platform {
class BasicHTTP;
class Timer;
} // namespace platform

namespace orrimo {

class ControlBuilder;
class MenuBar1;
class WindowQuit;

class Window1 : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kWidth = 543;
    static constexpr int kHeight = 547;

    explicit Window1(QWidget* parent = nullptr);
    ~Window1() override;

    // The content area (543 x 547) that holds every control.
    QWidget* content() const { return m_content; }
    gui::TabPanel* TabPanel1() const { return m_tabs; }
    MenuBar1* menuBar1() const { return m_menuBar; }
    // The HTTP client of the start-up update check (app/web/update_check.cpp).
    platform::BasicHTTP* BasicHTTP1() const { return m_basicHTTP1; }

    // Checked lookup: throws gui::ControlNotFound for a name (and index) that is no control of that kind.
    // A hash probe in the window's name index (results are polled per transfer event, so it must be cheap).
    template <class T> T* control(const QString& name, int index = gui::kNoIndex) const
    {
        return m_controls.find<T>(name, index);
    }
    platform::Timer* timer(const QString& name) const;

    // What closing the window does once it may end (app/startup/window_quit.h): quits the application (replaceable
    // for tests).
    void setQuitFunction(std::function<void()> quit) { m_quit = std::move(quit); }
    // A signal (SIGTERM, SIGINT, SIGHUP) asks the window to end: as its close does, but that a failed save goes on the
    // message line, never in a message box.
    void QuitOnSignal();
    // Whether the window's end was first asked by a signal.
    bool QuitAskedBySignal() const;

    // ---- Configuration model and window state (filled by start-up) ----
    QString pathencours;
    QStringList server;
    QStringList login;
    QStringList password;
    QList<bool> passive;
    QStringList path;
    QList<int> encoding;
    QList<int> Timeout;
    int previous_Pup_IPHP = 0;
    bool initialisation = true;
    QStringList ToBePublish;
    int previous_Pup_upload = 0;
    int PanelEncours = 0;
    QStringList failedorok;
    QStringList httpaddress;
    QStringList EmailAdress;
    QList<double> moddate{0.0};
    // Element r is true once this program recorded an upload result for row r since the row's date was last
    // loaded from or saved to the preferences file (element 0 belongs to no row).
    QList<bool> moddateRecorded{false};
    QString Local_Folder;
    QList<int> protocole;
    QList<bool> Admin;
    QStringList subject_email;
    QStringList message_email;
    QList<int> champsavecPB{0, 0, 0};
    QList<bool> EmailChanged;
    QList<int> SetUpDefaultView;
    QList<int> SetUpLanguage;
    QList<int> SetUpFirstDay;
    QList<int> SetUpDayperWeek;
    QList<int> SetUpFirstTime;
    QList<int> SetUpLastTime;
    QList<int> SetUpGridTime;
    QList<int> SetUpCharset;
    int previous_PuPM_Setup = 0;
    QList<int> SetUpTimeZone;
    QStringList SetUpGoogle;

    // ---- Control event handlers ----
    virtual void TabPanel1_Change();
    virtual void PupM_Upload_Change();
    virtual void PupM_Upload_GotFocus();
    virtual void iPHPServer_TextChange();
    virtual bool iPHPServer_KeyDown(const QString&);
    virtual void iPHPLogin_TextChange();
    virtual bool iPHPLogin_KeyDown(const QString&);
    virtual void iPHPpassword_TextChange();
    virtual bool iPHPpassword_KeyDown(const QString&);
    virtual bool iPHPPath_KeyDown(const QString&);
    virtual void iPHPPath_TextChange();
    virtual bool EF_UploadTime_KeyDown(const QString&);
    virtual void EF_UploadTime_GotFocus();
    virtual void CB_UploadModCalendar_GotFocus();
    virtual void RenameConfig_Action();
    virtual void DeleteConfig_Action();
    virtual void Add_Config_Action();
    virtual void Browse_server_Action();
    virtual void PB_NewFolder_Action();
    virtual bool EF_NewFolder_KeyDown(const QString&);
    virtual void PB_Addics_Action();
    virtual void Remove_Calendar_Action();
    virtual void Back_folder_Action();
    virtual void Delete_Folder_Action();
    virtual void UpLoadAll_Action();
    virtual void UpLoadAll_GotFocus();
    virtual void Deleteicsfile_Action();
    virtual void CBLogFile_GotFocus();
    virtual void Tessaly_Action();
    virtual void Tessaly_GotFocus();
    virtual bool InternetAdress_KeyDown(const QString&);
    virtual void View_Action();
    virtual void View_GotFocus();
    virtual void BasicHTTP1_PageReceived(const QString& type, const QString& page, bool viaGrab);
    virtual void ProposeAddress_Action();
    virtual void ListBox_server_CellDblClick(int col, int row, int x, int y);
    virtual void ListBox_server_ControlCreated();
    virtual void ListBox_server_SelectionChanged();
    virtual void local_ics_SelectionChanged();
    virtual void local_ics_ControlCreated();
    virtual void local_ics_OnEditCell(int x, int y, int cellLeft, int cellTop, int cellWidth, int cellHeight,
                                      bool doubleClick);
    virtual void CaltoPublish_SelectionChanged();
    virtual void CaltoPublish_CellAction(int col, int row);
    virtual void CaltoPublish_GotFocus();
    virtual void ListBox_remove_SelectionChanged();
    virtual void ShowConsole_Action();
    virtual void ShowConsole_GotFocus();
    virtual void Edition_Open();
    virtual void CB_ShowFolder_Action();
    virtual void TimerStatus_Action();
    virtual bool EmailName_KeyDown(const QString&);
    virtual void EmailName_GotFocus();
    virtual bool EmailSMTP_KeyDown(const QString&);
    virtual bool EmailLogin_KeyDown(const QString&);
    virtual void EmailLogin_GotFocus();
    virtual bool EmailPassword_KeyDown(const QString&);
    virtual void EmailPassword_GotFocus();
    virtual bool EmailFrom_KeyDown(const QString&);
    virtual void EmailFrom_GotFocus();
    virtual void PupM_remove_Change();
    virtual void Pup_Protocole_Change();
    virtual void PB_choose_Action();
    virtual void PupM_PHP_Change();
    virtual void CheckiCalPref_Action();
    virtual void EF_NewName_LostFocus();
    virtual bool EF_NewName_KeyDown(const QString&);
    virtual void EF_ConfigName_LostFocus();
    virtual bool EF_ConfigName_KeyDown(const QString&);
    virtual bool Subject_KeyDown(const QString&);
    virtual void Subject_GotFocus();
    virtual void Subject_SelChange();
    virtual void Subject_TextChange();
    virtual void Subject_LostFocus();
    virtual bool Message_KeyDown(const QString&);
    virtual void Message_GotFocus();
    virtual void Message_SelChange();
    virtual void Message_TextChange();
    virtual void Message_LostFocus();
    virtual void Insert_Return_Action();
    virtual void InsertConfigName_Action();
    virtual void InsertUrlAddress_Action();
    virtual void PushButton1_Action();
    virtual void PuPM_setup_Change();
    virtual void UploadConfig_Action();
    virtual void InstalliPHP_Action();
    virtual void UploadConfig1_Action();
    virtual void LB_Google_Open();
    virtual void LB_Google_CellLostFocus(int row, int col);
    virtual bool LB_Google_CellClick(int row, int col, int x, int y);
    virtual void PushButton2_Action();

    // ---- Window events ----
    // Runs once the window has been built (start-up fills the controls from the preferences file).
    virtual void Event_Open();
    // Runs when the window's end is first asked, before it waits for its uploads (stores the shown tab and saves).
    virtual void Event_Close();

    // Raises the Open events of the controls and of the window; call once, after construction.
    void open();

    // ---- Methods of the subsystems ----
    // Writes the whole preferences file from the model (app/startup/prefs_save.h); false when it failed, which
    // the message line of the tab shown then says ("Preferences cannot be saved: " + the reason).
    bool SavePrefs();
    // Lists the Configs tab's path in the server browser (publishing).
    virtual void browseserverpush();
    // Lists configuration c's destination folder into the "Browse server" tab's list (publishing).
    virtual void list_TabPanel_Remove(int c);
    // Enables and captions the viewer-install button (viewer).
    virtual void allowInstall();
    // Requests the version page for the update check (viewer).
    virtual void RequestVersionPage();
    // Fills the "Upload preference" tab for the configuration chosen in PupM_Upload (publishing).
    virtual void showpublish();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void createConfigsPage(ControlBuilder& b);
    void createSetupPage(ControlBuilder& b);
    void createLocalCalendarsPage(ControlBuilder& b);
    void createUploadPage(ControlBuilder& b);
    void createBrowsePage(ControlBuilder& b);
    void createTimers();
    void applyCreationOrder();

    QWidget* m_content = nullptr;
    gui::ControlIndex m_controls; // the controls below m_content by name
    gui::TabPanel* m_tabs = nullptr;
    MenuBar1* m_menuBar = nullptr;
    platform::BasicHTTP* m_basicHTTP1 = nullptr;
    std::function<void()> m_quit;
    WindowQuit* m_end = nullptr; // the window's end, which may wait for uploads
    bool m_opened = false;
};

} // namespace orrimo
