#pragma once
// The program's main window: Window1 with the handlers and methods of the subsystems filled in. Start-up gives
// it its Open and Close events and the iCal watch; the later subsystems (publishing, settings, the viewer)
// fill the seams below and override Window1's control events here.
#include "app/window/window1.h"

namespace orrimo {

class MainWindow : public Window1
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // ---- Window events ----
    // Loads the preferences file into the model and the controls, discovers calendars, then lists the first
    // configuration's folder, captions the install button and asks for the version page.
    void Event_Open() override;
    // Stores the shown tab's fields and writes the whole preferences file; the window then quits.
    void Event_Close() override;
    // Every 500 ms: rescans iCal when "nodes.plist" changed, drops rows whose file path no longer resolves.
    void CheckiCalPref_Action() override;

    // ---- Seams: filled by the subsystems that own them; they do nothing yet ----
    // Lists the Configs tab's path in the server browser.
    virtual void browseserverpush() {}
    // Enables and captions the viewer-install button.
    virtual void allowInstall() {}
    // Requests the version page (the update check).
    virtual void RequestVersionPage() {}
    // Fills the "Upload preference" tab for the configuration chosen in PupM_Upload.
    virtual void showpublish() {}

    // The whole preferences file from the model (see prefs_save.h).
    bool SavePrefs();

private:
    void setGridColumns();
    void endOfStartup();
};

} // namespace orrimo
