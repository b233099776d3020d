// The "Configs" page (page 1): configuration selector and management, transfer settings, the folder
// browser of the server, the viewer URL and the viewer install button.
#include "app/window/control_builder.h"
#include "app/window/window1.h"

#include "platform/gui/control_events.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {
// Builds one page of the main window through a ControlBuilder: it first places the controls at
// fixed pixel positions, then routes their events to Window1's own handlers. Local pointers are
// kept for controls that need an event or further setup. Afterwards a control can be found again
// by the name string given here, as control<T>() does on the Local calendars page, so renaming one
// means changing its lookups too. Several controls start hidden and share a spot with others, so
// it matters which of them are shown together.
constexpr int kPage = 1;
// Passed for a label that has a name to itself; labels that share a name, such as StaticText0,
// pass a distinct number instead.
constexpr int N = gui::kNoIndex;
} // namespace

// Meant to run once per window: a second call would create a second set of controls under the same
// names. The builder is needed only during the call, as none of the lambdas captures it.
void Window1::createConfigsPage(ControlBuilder& b)
{
    // Header and configuration management.
    b.label(QStringLiteral("StaticText1"), 14, kPage, {27, 49, 490, 20},
            QStringLiteral("Configurate remote server information."), Look().size(12));
    // Starts with the single entry "Default" at index 0, so a configuration is already selected
    // before others are added.
    auto* pupPhp = b.popup(QStringLiteral("PupM_PHP"), kPage, {96, 81, 199, 20}, {QStringLiteral("Default")}, 0,
                           Look().size(12).bold(true));
    // Has exactly the same rectangle as EF_ConfigName below, {304, 81, 202, 22}. Both start
    // hidden, and showing both at once would leave one covering the other.
    auto* newName = b.edit(QStringLiteral("EF_NewName"), kPage, {304, 81, 202, 22}, QStringLiteral("NewName"),
                           Look().visible(false));
    auto* configName = b.edit(QStringLiteral("EF_ConfigName"), kPage, {304, 81, 202, 22}, QStringLiteral("NewConfig"),
                              Look().visible(false));
    auto* install =
        b.button(QStringLiteral("InstalliPHP"), kPage, {40, 418, 222, 20}, QStringLiteral("Install iPHP Calendar"),
                 Look().size(10).enabled(false).help(
                     QStringLiteral("You can update previously installed version simply by install "
                                    "again the new version onto the previous folder.")));
    b.progressBar(QStringLiteral("PBInstall"), kPage, {276, 422, 222, 15}, 1950, Look().visible(false));
    auto* add = b.button(QStringLiteral("Add_Config"), kPage, {37, 484, 135, 20}, QStringLiteral("Add config"),
                         Look().size(12));
    auto* rename = b.button(QStringLiteral("RenameConfig"), kPage, {204, 484, 135, 20}, QStringLiteral("Rename config"),
                            Look().size(12));
    auto* del = b.button(QStringLiteral("DeleteConfig"), kPage, {371, 484, 135, 20}, QStringLiteral("Delete config"),
                         Look().size(12).enabled(false));
    // StaticText1 also names labels on the other pages, with numbers that do not repeat: 14, 6 and
    // 9 here, 21 and 0 on the Setup page. A new label needs a number not yet taken on any page.
    b.label(QStringLiteral("StaticText1"), 6, kPage, {23, 510, 319, 36}, QString(),
            Look().size(10).red(true).multiline(true));
    b.label(QStringLiteral("Newversion"), N, kPage, {352, 516, 180, 22}, QString(), Look().size(10).red(true));

    // Server settings.
    b.group(QStringLiteral("GroupBox1"), kPage, {30, 90, 480, 382}, QString());
    b.label(QStringLiteral("StaticText0"), 6, kPage, {37, 109, 57, 20}, QStringLiteral("Protocole"), Look().size(12));
    auto* protocole = b.popup(QStringLiteral("Pup_Protocole"), kPage, {96, 109, 199, 20},
                              {QStringLiteral("File Transfert Protocole"), QStringLiteral("Local mode")}, 0);
    // Lies over almost the same area as PB_choose (both from x 307, at y 109 and 108), so the two
    // are alternatives: show one only while the other is hidden.
    b.label(QStringLiteral("ST_ConfigName"), N, kPage, {307, 109, 191, 20}, QStringLiteral("Enter the new config name"),
            Look().size(12).visible(false));
    auto* choose = b.button(QStringLiteral("PB_choose"), kPage, {307, 108, 199, 20},
                            QStringLiteral("Choose local calendar folder"), Look().visible(false));
    b.label(QStringLiteral("StaticText0"), 0, kPage, {37, 137, 50, 20}, QStringLiteral("Server"), Look().size(12));
    auto* srv = b.edit(QStringLiteral("iPHPServer"), kPage, {96, 136, 410, 22}, QString());
    b.label(QStringLiteral("StaticText0"), 1, kPage, {37, 163, 50, 20}, QStringLiteral("Login"), Look().size(12));
    auto* lgn = b.edit(QStringLiteral("iPHPLogin"), kPage, {96, 162, 166, 22}, QString());
    // Spans x 95 to 297 and y 167 to 187, which crosses the login field (x 96 to 262, y 162 to
    // 184) and reaches the Password label at x 277. It starts hidden, and showing it calls for
    // hiding those.
    b.check(QStringLiteral("CBUseAdmini"), kPage, {95, 167, 202, 20}, QStringLiteral("Use administrative password"),
            false, Look().visible(false));
    b.label(QStringLiteral("StaticText0"), 2, kPage, {277, 163, 58, 20}, QStringLiteral("Password"), Look().size(12));
    auto* pwd = b.edit(QStringLiteral("iPHPpassword"), kPage, {340, 162, 166, 22}, QString());
    // Masks the display only; text() still returns the password as typed.
    pwd->setEchoMode(QLineEdit::Password);
    b.label(QStringLiteral("StaticText0"), 4, kPage, {37, 189, 50, 20}, QStringLiteral("Timeout"), Look().size(12));
    // No pointer is kept for this field, the passive check box or the encoding popup, because none
    // of their events is handled here. Their values have to be read from the controls when needed.
    b.edit(QStringLiteral("iPHPTimeout"), kPage, {96, 188, 29, 22}, QStringLiteral("30"));
    b.label(QStringLiteral("StaticText0"), 5, kPage, {129, 189, 52, 20}, QStringLiteral("seconds"), Look().size(12));
    b.check(QStringLiteral("iPHPPassive"), kPage, {196, 189, 108, 20}, QStringLiteral("Passive FTP"), false);
    b.label(QStringLiteral("StaticText0"), 7, kPage, {313, 190, 57, 20}, QStringLiteral("Encoding"), Look().size(12));
    b.popup(QStringLiteral("iPHPEncoding"), kPage, {373, 192, 133, 20},
            {QStringLiteral("UNIX - ISOLatin1"), QStringLiteral("Windows NT - WindowsLatin1"),
             QStringLiteral("Mac OS - MacRoman")},
            0, Look().size(12));
    b.label(QStringLiteral("StaticText0"), 3, kPage, {37, 219, 141, 20}, QStringLiteral("Path to calendar folder"),
            Look().size(12));
    auto* pth = b.edit(QStringLiteral("iPHPPath"), kPage, {182, 220, 323, 21}, QString());

    // Server browser.
    auto* browser = b.grid(QStringLiteral("ListBox_server"), kPage, {36, 246, 350, 148}, 3, false, 16, false);
    auto* browse = b.button(QStringLiteral("Browse_server"), kPage, {395, 249, 110, 20}, QStringLiteral("Browse"),
                            Look().size(12));
    // In a Qt dialog, Return presses the default button unless the focused control takes the key
    // first.
    browse->setDefault(true);
    // Sits inside the Browse button, 7 pixels from its left edge and 2 from its top. It is created
    // after the button because Qt stacks later siblings above earlier ones; created first, it
    // would be hidden behind the button.
    b.wheel(QStringLiteral("PW_PHP"), kPage, {402, 251, 16, 16}, Look().visible(false).enabled(false));
    auto* back = b.button(QStringLiteral("Back_folder"), kPage, {395, 281, 110, 20}, QStringLiteral("Back"));
    auto* delFolder = b.button(QStringLiteral("Delete_Folder"), kPage, {395, 313, 110, 20},
                               QStringLiteral("Delete folder"), Look().enabled(false));
    auto* newFolder =
        b.button(QStringLiteral("PB_NewFolder"), kPage, {395, 345, 110, 22}, QStringLiteral("Add folder"));
    // This caption and the EF_NewFolder field below both start hidden and have to be shown and
    // hidden together.
    b.label(QStringLiteral("ST_NewFolder"), N, kPage, {406, 372, 100, 20}, QStringLiteral("Folder name:"),
            Look().visible(false));
    auto* folderName = b.edit(QStringLiteral("EF_NewFolder"), kPage, {395, 391, 110, 24}, QStringLiteral("NewFolder"),
                              Look().size(0).visible(false));
    auto* showFolder = b.check(QStringLiteral("CB_ShowFolder"), kPage, {37, 394, 202, 20},
                               QStringLiteral("Show only folder structure"), false);
    b.label(QStringLiteral("Cpt"), N, kPage, {340, 406, 100, 20}, QString(), Look().align(Qt::AlignHCenter));

    // Viewer URL.
    b.label(QStringLiteral("StaticText1"), 9, kPage, {44, 444, 128, 20}, QStringLiteral("Calendar viewed at"));
    auto* address =
        b.edit(QStringLiteral("InternetAdress"), kPage, {173, 446, 213, 20}, QString(),
               Look().size(10).help(QStringLiteral("Click to launch your favorite browser at this address.")));
    auto* propose =
        b.button(QStringLiteral("ProposeAddress"), kPage, {395, 445, 110, 20}, QStringLiteral("URL for calendar"),
                 Look().size(10).help(QStringLiteral(
                     "Try to obtain automatically the http of the calendar you publish. You will probably "
                     "need correct the address by hand...")));

    // Events.
    connect(pupPhp, &QComboBox::currentIndexChanged, this, [this] { PupM_PHP_Change(); });
    // In Qt, hiding a field that has the focus takes the focus away, so a key handler that hides
    // the field can set off its lost-focus handler as well. The two must tolerate running one
    // after the other.
    gui::onLostFocusToWindowControl(newName, [this] { EF_NewName_LostFocus(); });
    // Key handlers give a result that the lambda has to pass back to onKeyDown; the focus handlers
    // return nothing.
    gui::onKeyDown(newName, [this](const QString& k) { return EF_NewName_KeyDown(k); });
    gui::onLostFocusToWindowControl(configName, [this] { EF_ConfigName_LostFocus(); });
    gui::onKeyDown(configName, [this](const QString& k) { return EF_ConfigName_KeyDown(k); });
    connect(install, &QPushButton::clicked, this, [this] { InstalliPHP_Action(); });
    connect(add, &QPushButton::clicked, this, [this] { Add_Config_Action(); });
    connect(rename, &QPushButton::clicked, this, [this] { RenameConfig_Action(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteConfig_Action(); });
    connect(protocole, &QComboBox::currentIndexChanged, this, [this] { Pup_Protocole_Change(); });
    connect(choose, &QPushButton::clicked, this, [this] { PB_choose_Action(); });
    // textChanged is emitted for setText() as well as for typing, so code that loads another
    // configuration into the server, login, password or path field also runs that field's handler.
    connect(srv, &QLineEdit::textChanged, this, [this] { iPHPServer_TextChange(); });
    gui::onKeyDown(srv, [this](const QString& k) { return iPHPServer_KeyDown(k); });
    connect(lgn, &QLineEdit::textChanged, this, [this] { iPHPLogin_TextChange(); });
    gui::onKeyDown(lgn, [this](const QString& k) { return iPHPLogin_KeyDown(k); });
    connect(pwd, &QLineEdit::textChanged, this, [this] { iPHPpassword_TextChange(); });
    gui::onKeyDown(pwd, [this](const QString& k) { return iPHPpassword_KeyDown(k); });
    gui::onKeyDown(pth, [this](const QString& k) { return iPHPPath_KeyDown(k); });
    connect(pth, &QLineEdit::textChanged, this, [this] { iPHPPath_TextChange(); });
    // The grid reports the column before the row, while the list box on the Setup page reports the
    // row first; mind the order when copying a handler between them.
    connect(browser, &gui::StyleGrid::CellDblClick, this,
            [this](int c, int r, int x, int y) { ListBox_server_CellDblClick(c, r, x, y); });
    // A signal emitted before this connection exists is lost, so the grid has to announce its
    // creation later than its own constructor.
    connect(browser, &gui::StyleGrid::ControlCreated, this, [this] { ListBox_server_ControlCreated(); });
    connect(browser, &gui::StyleGrid::SelectionChanged, this, [this] { ListBox_server_SelectionChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] { Browse_server_Action(); });
    connect(back, &QPushButton::clicked, this, [this] { Back_folder_Action(); });
    connect(delFolder, &QPushButton::clicked, this, [this] { Delete_Folder_Action(); });
    connect(newFolder, &QPushButton::clicked, this, [this] { PB_NewFolder_Action(); });
    gui::onKeyDown(folderName, [this](const QString& k) { return EF_NewFolder_KeyDown(k); });
    // clicked reports the user's action and not setChecked(), so code that sets the box must call
    // the handler itself if it wants the same effect.
    connect(showFolder, &QCheckBox::clicked, this, [this] { CB_ShowFolder_Action(); });
    gui::onKeyDown(address, [this](const QString& k) { return InternetAdress_KeyDown(k); });
    connect(propose, &QPushButton::clicked, this, [this] { ProposeAddress_Action(); });
}

} // namespace orrimo
