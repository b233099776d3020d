// Every control of the main window against its layout: name (and index), kind, page, rectangle, caption or
// items, initial visibility, enabled and checked state, selected item and help text.
#include "app/window/cstyle_direct_editing.h"
#include "app/window/window1.h"

#include "platform/gui/canvas.h"
#include "platform/gui/list_box.h"
#include "platform/gui/progress_wheel.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "platform/timer/timer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// Marks a control that stands alone under its name, as opposed to an element of a control array.
// It is not the same as index 0: StaticText1 has an element 0 but no plain control, and a lookup
// of StaticText1 without an index must throw.
constexpr int N = gui::kNoIndex;
// A marker, not a caption: checkKindAndText compares the items of a popup with the table unless
// the row holds this text. The list is too long to spell out in a row, so only the selected item
// of PupTimeZone is compared there.
const QString kTimeZones = u"<time zones>"_s; // checked on their own below

// One row of the expected layout. Rows are filled in by position, so the field order is part of
// the table: exchanging two of the bools here would still compile and would silently change what
// every row means.
struct ControlSpec
{
    // Not unique on its own: the labels of an array share one name, even across pages, so a
    // control is identified by name and index together.
    QString name;
    int index;
    // Picks the branch of checkKindAndText, and with it the widget class that is required. A kind
    // with no branch there fails the test, so a new kind needs a new branch.
    QString kind;
    // Counted from 1, while the tab panel's value counts from 0: page 3 is current when the value
    // is 2. Page 0 means the control belongs to no page and shows on all of them; the tab panel
    // itself is the only such row.
    int page;
    // Left, top, width and height within the window's content area, not within a group box or the
    // tab panel. The tab panel's own rectangle reaches past the 543 by 547 content: it starts at
    // -1 and ends at 544 across and 550 down.
    QRect rect;
    // Compared for labels, edit fields, popups, buttons, check boxes, group boxes and the tab
    // panel. For the other kinds it is never read and stays empty.
    QString text; // caption, or the items joined by "\n"
    // The control's own visibility, whatever page is current. A row on page 4 with true is still
    // off screen while page 1 shows.
    bool visible;
    bool enabled;
    // Read for check boxes only; other kinds carry false.
    bool checked;
    // Counted from 0, and -1 when nothing is selected, as in the popups that start without items.
    // For example 3 in PupLanguage is English, and 5 in PupDayDisplay is the item "7", since that
    // list begins at 2. Read for popups only.
    int selected; // selected item of a popup
};

// The table is used in both directions: each row must find its control, and each direct child of
// the window's content must have its row. Adding, renaming or removing a control therefore always
// needs a change here. The order of the rows does not matter to the tests, which look controls up
// by name and index or compare sets.
const ControlSpec kControls[] = {
    {u"TabPanel1"_s,
     N,
     u"TabPanel"_s,
     0,
     {-1, -1, 545, 551},
     u"Configs\nSetup\nLocal calendars\nUpload preference\nBrowse server"_s,
     true,
     true,
     false,
     0},
    {u"StaticText1"_s,
     14,
     u"StaticText"_s,
     1,
     {27, 49, 490, 20},
     u"Configurate remote server information."_s,
     true,
     true,
     false,
     0},
    {u"PupM_PHP"_s, N, u"PopupMenu"_s, 1, {96, 81, 199, 20}, u"Default"_s, true, true, false, 0},
    {u"EF_NewName"_s, N, u"EditField"_s, 1, {304, 81, 202, 22}, u"NewName"_s, false, true, false, 0},
    {u"EF_ConfigName"_s, N, u"EditField"_s, 1, {304, 81, 202, 22}, u"NewConfig"_s, false, true, false, 0},
    {u"InstalliPHP"_s, N, u"PushButton"_s, 1, {40, 418, 222, 20}, u"Install iPHP Calendar"_s, true, false, false, 0},
    {u"PBInstall"_s, N, u"ProgressBar"_s, 1, {276, 422, 222, 15}, u""_s, false, true, false, 0},
    {u"Add_Config"_s, N, u"PushButton"_s, 1, {37, 484, 135, 20}, u"Add config"_s, true, true, false, 0},
    {u"RenameConfig"_s, N, u"PushButton"_s, 1, {204, 484, 135, 20}, u"Rename config"_s, true, true, false, 0},
    {u"DeleteConfig"_s, N, u"PushButton"_s, 1, {371, 484, 135, 20}, u"Delete config"_s, true, false, false, 0},
    {u"StaticText1"_s, 6, u"StaticText"_s, 1, {23, 510, 319, 36}, u""_s, true, true, false, 0},
    {u"Newversion"_s, N, u"StaticText"_s, 1, {352, 516, 180, 22}, u""_s, true, true, false, 0},
    {u"GroupBox1"_s, N, u"GroupBox"_s, 1, {30, 90, 480, 382}, u""_s, true, true, false, 0},
    {u"StaticText0"_s, 6, u"StaticText"_s, 1, {37, 109, 57, 20}, u"Protocole"_s, true, true, false, 0},
    {u"Pup_Protocole"_s,
     N,
     u"PopupMenu"_s,
     1,
     {96, 109, 199, 20},
     u"File Transfert Protocole\nLocal mode"_s,
     true,
     true,
     false,
     0},
    {u"ST_ConfigName"_s,
     N,
     u"StaticText"_s,
     1,
     {307, 109, 191, 20},
     u"Enter the new config name"_s,
     false,
     true,
     false,
     0},
    {u"PB_choose"_s,
     N,
     u"PushButton"_s,
     1,
     {307, 108, 199, 20},
     u"Choose local calendar folder"_s,
     false,
     true,
     false,
     0},
    {u"StaticText0"_s, 0, u"StaticText"_s, 1, {37, 137, 50, 20}, u"Server"_s, true, true, false, 0},
    {u"iPHPServer"_s, N, u"EditField"_s, 1, {96, 136, 410, 22}, u""_s, true, true, false, 0},
    {u"StaticText0"_s, 1, u"StaticText"_s, 1, {37, 163, 50, 20}, u"Login"_s, true, true, false, 0},
    {u"iPHPLogin"_s, N, u"EditField"_s, 1, {96, 162, 166, 22}, u""_s, true, true, false, 0},
    {u"CBUseAdmini"_s,
     N,
     u"CheckBox"_s,
     1,
     {95, 167, 202, 20},
     u"Use administrative password"_s,
     false,
     true,
     false,
     0},
    {u"StaticText0"_s, 2, u"StaticText"_s, 1, {277, 163, 58, 20}, u"Password"_s, true, true, false, 0},
    {u"iPHPpassword"_s, N, u"EditField"_s, 1, {340, 162, 166, 22}, u""_s, true, true, false, 0},
    {u"StaticText0"_s, 4, u"StaticText"_s, 1, {37, 189, 50, 20}, u"Timeout"_s, true, true, false, 0},
    {u"iPHPTimeout"_s, N, u"EditField"_s, 1, {96, 188, 29, 22}, u"30"_s, true, true, false, 0},
    {u"StaticText0"_s, 5, u"StaticText"_s, 1, {129, 189, 52, 20}, u"seconds"_s, true, true, false, 0},
    {u"iPHPPassive"_s, N, u"CheckBox"_s, 1, {196, 189, 108, 20}, u"Passive FTP"_s, true, true, false, 0},
    {u"StaticText0"_s, 7, u"StaticText"_s, 1, {313, 190, 57, 20}, u"Encoding"_s, true, true, false, 0},
    {u"iPHPEncoding"_s,
     N,
     u"PopupMenu"_s,
     1,
     {373, 192, 133, 20},
     u"UNIX - ISOLatin1\nWindows NT - WindowsLatin1\nMac OS - MacRoman"_s,
     true,
     true,
     false,
     0},
    {u"StaticText0"_s, 3, u"StaticText"_s, 1, {37, 219, 141, 20}, u"Path to calendar folder"_s, true, true, false, 0},
    {u"iPHPPath"_s, N, u"EditField"_s, 1, {182, 220, 323, 21}, u""_s, true, true, false, 0},
    {u"ListBox_server"_s, N, u"StyleGrid"_s, 1, {36, 246, 350, 148}, u""_s, true, true, false, 0},
    {u"Browse_server"_s, N, u"PushButton"_s, 1, {395, 249, 110, 20}, u"Browse"_s, true, true, false, 0},
    {u"PW_PHP"_s, N, u"ProgressWheel"_s, 1, {402, 251, 16, 16}, u""_s, false, false, false, 0},
    {u"Back_folder"_s, N, u"PushButton"_s, 1, {395, 281, 110, 20}, u"Back"_s, true, true, false, 0},
    {u"Delete_Folder"_s, N, u"PushButton"_s, 1, {395, 313, 110, 20}, u"Delete folder"_s, true, false, false, 0},
    {u"PB_NewFolder"_s, N, u"PushButton"_s, 1, {395, 345, 110, 22}, u"Add folder"_s, true, true, false, 0},
    {u"ST_NewFolder"_s, N, u"StaticText"_s, 1, {406, 372, 100, 20}, u"Folder name:"_s, false, true, false, 0},
    {u"EF_NewFolder"_s, N, u"EditField"_s, 1, {395, 391, 110, 24}, u"NewFolder"_s, false, true, false, 0},
    {u"CB_ShowFolder"_s,
     N,
     u"CheckBox"_s,
     1,
     {37, 394, 202, 20},
     u"Show only folder structure"_s,
     true,
     true,
     false,
     0},
    {u"Cpt"_s, N, u"StaticText"_s, 1, {340, 406, 100, 20}, u""_s, true, true, false, 0},
    {u"StaticText1"_s, 9, u"StaticText"_s, 1, {44, 444, 128, 20}, u"Calendar viewed at"_s, true, true, false, 0},
    {u"InternetAdress"_s, N, u"EditField"_s, 1, {173, 446, 213, 20}, u""_s, true, true, false, 0},
    {u"ProposeAddress"_s, N, u"PushButton"_s, 1, {395, 445, 110, 20}, u"URL for calendar"_s, true, true, false, 0},
    {u"StaticText1"_s,
     21,
     u"StaticText"_s,
     2,
     {30, 38, 490, 40},
     u"You can choose here various settings for PHPiCalendar and install them on remote server. Note that you must reapply this setup after upgrading PHPiCalendar."_s,
     true,
     true,
     false,
     0},
    {u"PuPM_setup"_s, N, u"PopupMenu"_s, 2, {96, 81, 199, 20}, u""_s, true, true, false, -1},
    {u"GroupBox6"_s, N, u"GroupBox"_s, 2, {30, 90, 480, 384}, u""_s, true, true, false, 0},
    {u"StaticText3"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 111, 280, 20},
     u"Default view for calendars"_s,
     true,
     true,
     false,
     0},
    {u"PuPView"_s, N, u"PopupMenu"_s, 2, {331, 110, 168, 20}, u"day\nweek\nmonth\nyear"_s, true, true, false, 1},
    {u"StaticText4"_s, N, u"StaticText"_s, 2, {42, 141, 280, 20}, u"Language"_s, true, true, false, 0},
    {u"PupLanguage"_s,
     N,
     u"PopupMenu"_s,
     2,
     {331, 140, 169, 20},
     u"Catalan\nDanish\nDutch\nEnglish\nEsperanto\nFrench\nGerman\nItalian\nJapanese\nKorean\nNorwegian\nPolish\nPortuguese\nSpanish\nSwedish\nTraditional_Chinese"_s,
     true,
     true,
     false,
     3},
    {u"StaticText5"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 171, 280, 20},
     u"Day of the week your week starts on"_s,
     true,
     true,
     false,
     0},
    {u"PuPDayStart"_s,
     N,
     u"PopupMenu"_s,
     2,
     {331, 170, 169, 20},
     u"Monday\nThuesday\nWednesday\nThursday\nFriday\nSaturday\nSunday"_s,
     true,
     true,
     false,
     0},
    {u"StaticText6"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 202, 280, 20},
     u"Number of days to display in the week view"_s,
     true,
     true,
     false,
     0},
    {u"PupDayDisplay"_s, N, u"PopupMenu"_s, 2, {331, 201, 169, 20}, u"2\n3\n4\n5\n6\n7\n8\n9"_s, true, true, false, 5},
    {u"StaticText7"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 232, 280, 20},
     u"Start and end time for day grid"_s,
     true,
     true,
     false,
     0},
    {u"PuPStartTime"_s,
     N,
     u"PopupMenu"_s,
     2,
     {331, 231, 80, 20},
     u"0000\n0100\n0200\n0300\n0400\n0500\n0600\n0700\n0800\n0900\n1000\n1100\n1200\n1300\n1400\n1500\n1600\n1700\n1800\n1900\n2000\n2100\n2200\n2300"_s,
     true,
     true,
     false,
     7},
    {u"PuPEndTime"_s,
     N,
     u"PopupMenu"_s,
     2,
     {419, 231, 80, 20},
     u"0000\n0100\n0200\n0300\n0400\n0500\n0600\n0700\n0800\n0900\n1000\n1100\n1200\n1300\n1400\n1500\n1600\n1700\n1800\n1900\n2000\n2100\n2200\n2300"_s,
     true,
     true,
     false,
     20},
    {u"StaticText9"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 264, 280, 20},
     u"Grid distance in minutes for day view"_s,
     true,
     true,
     false,
     0},
    {u"PupGridDistance"_s, N, u"PopupMenu"_s, 2, {331, 263, 169, 20}, u"15\n30\n45\n60"_s, true, true, false, 0},
    {u"StaticText11"_s, N, u"StaticText"_s, 2, {42, 296, 280, 20}, u"Timezone"_s, true, true, false, 0},
    {u"PupTimeZone"_s, N, u"PopupMenu"_s, 2, {331, 295, 169, 20}, kTimeZones, true, true, false, 0},
    {u"StaticText10"_s,
     N,
     u"StaticText"_s,
     2,
     {42, 327, 280, 20},
     u"Character set your calendar is in"_s,
     true,
     true,
     false,
     0},
    {u"PupCharacterSet"_s, N, u"PopupMenu"_s, 2, {331, 326, 169, 20}, u"UTF-8\niso-8859-1"_s, true, true, false, 0},
    {u"ImageWell1"_s, N, u"Canvas"_s, 2, {42, 353, 72, 29}, u""_s, true, true, false, 0},
    {u"LB_Google"_s, N, u"Listbox"_s, 2, {122, 354, 342, 45}, u""_s, true, true, false, 0},
    {u"PushButton2"_s, N, u"PushButton"_s, 2, {468, 376, 32, 20}, u"X"_s, true, true, false, 0},
    {u"UploadConfig1"_s, N, u"PushButton"_s, 2, {331, 409, 168, 20}, u"Restore default"_s, true, true, false, 0},
    {u"PW_Setup1"_s, N, u"ProgressWheel"_s, 2, {340, 411, 16, 16}, u""_s, false, true, false, 0},
    {u"StaticText1"_s, 0, u"StaticText"_s, 2, {55, 411, 255, 50}, u""_s, true, true, false, 0},
    {u"UploadConfig"_s, N, u"PushButton"_s, 2, {331, 441, 168, 20}, u"Upload Setup"_s, true, true, false, 0},
    {u"PW_Setup"_s, N, u"ProgressWheel"_s, 2, {340, 443, 16, 16}, u""_s, false, true, false, 0},
    {u"StaticText1"_s,
     13,
     u"StaticText"_s,
     3,
     {21, 58, 499, 73},
     u"The various calendar files detected on your computer are shown below (compatible with Apple iCal 1.x and 2.x). You can add also some of them manually using the 'add .ics file' button, for example if you use Mozilla Calendar. Only non-iCal calendars can be removed from this table but they will not be deleted from disk."_s,
     true,
     true,
     false,
     0},
    {u"local_ics"_s, N, u"StyleGrid"_s, 3, {20, 150, 500, 270}, u""_s, true, true, false, 0},
    {u"Edition"_s, N, u"CStyleDirectEditing"_s, 3, {232, 418, 130, 22}, u""_s, false, true, false, 0},
    {u"ST_LocalPath"_s, N, u"StaticText"_s, 3, {21, 439, 352, 65}, u""_s, true, true, false, 0},
    {u"Remove_Calendar"_s, N, u"PushButton"_s, 3, {395, 439, 125, 20}, u"Remove calendar"_s, true, false, false, 0},
    {u"PB_Addics"_s, N, u"PushButton"_s, 3, {395, 471, 125, 19}, u"Add .ics file"_s, true, true, false, 0},
    {u"message_ics"_s, N, u"StaticText"_s, 3, {386, 502, 146, 34}, u""_s, true, true, false, 0},
    {u"StaticText1"_s,
     12,
     u"StaticText"_s,
     4,
     {25, 32, 490, 20},
     u"For each config, you can choose here what calendar will be published."_s,
     true,
     true,
     false,
     0},
    {u"MessageDaemon"_s, N, u"StaticText"_s, 4, {279, 52, 232, 20}, u""_s, true, true, false, 0},
    {u"DaemonP"_s, N, u"Canvas"_s, 4, {498, 60, 32, 32}, u""_s, false, true, false, 0},
    {u"GroupBox4"_s, N, u"GroupBox"_s, 4, {20, 57, 496, 82}, u"Orrimo daemon settings"_s, true, true, false, 0},
    {u"CBLogFile"_s, N, u"CheckBox"_s, 4, {36, 81, 208, 20}, u"Save status in System log file"_s, true, true, false, 0},
    {u"StaticText1"_s, 10, u"StaticText"_s, 4, {279, 82, 119, 20}, u"Try to upload every"_s, true, true, false, 0},
    {u"EF_UploadTime"_s, N, u"EditField"_s, 4, {399, 81, 33, 22}, u"2"_s, true, true, false, 0},
    {u"StaticText1"_s, 11, u"StaticText"_s, 4, {434, 82, 63, 20}, u"minutes"_s, true, true, false, 0},
    {u"MessageDaemon2"_s, N, u"StaticText"_s, 4, {28, 104, 232, 27}, u""_s, true, true, false, 0},
    {u"ShowConsole"_s, N, u"PushButton"_s, 4, {264, 111, 117, 20}, u"Show Console"_s, true, true, false, 0},
    {u"Tessaly"_s, N, u"PushButton"_s, 4, {389, 111, 103, 20}, u"Tessaly"_s, true, true, false, 0},
    {u"GroupBox2"_s, N, u"GroupBox"_s, 4, {20, 143, 496, 279}, u"Calendars to publish"_s, true, true, false, 0},
    {u"PupM_Upload"_s, N, u"PopupMenu"_s, 4, {42, 169, 202, 20}, u"Default"_s, true, true, false, 0},
    {u"View"_s, N, u"PushButton"_s, 4, {264, 169, 228, 20}, u"View calendars in Web browser"_s, true, true, false, 0},
    {u"CaltoPublish"_s, N, u"StyleGrid"_s, 4, {42, 194, 450, 98}, u""_s, true, true, false, 0},
    {u"CB_Changed"_s, N, u"CheckBox"_s, 4, {42, 294, 194, 20}, u"If changed, send e-mail to"_s, true, true, false, 0},
    {u"EmailName"_s, N, u"EditField"_s, 4, {239, 293, 253, 22}, u""_s, true, true, false, 0},
    {u"StaticText1"_s, 18, u"StaticText"_s, 4, {42, 317, 46, 20}, u"Subject"_s, true, true, false, 0},
    {u"Subject"_s, N, u"EditField"_s, 4, {100, 318, 280, 22}, u""_s, true, true, false, 0},
    {u"StaticText2"_s, N, u"StaticText"_s, 4, {392, 317, 100, 20}, u"Insert"_s, true, true, false, 0},
    {u"StaticText1"_s, 19, u"StaticText"_s, 4, {42, 343, 58, 20}, u"Message"_s, true, true, false, 0},
    {u"Message"_s, N, u"EditField"_s, 4, {100, 343, 280, 71}, u""_s, true, true, false, 0},
    {u"Insert_Return"_s, N, u"PushButton"_s, 4, {392, 343, 100, 20}, u"Return"_s, true, false, false, 0},
    {u"InsertConfigName"_s, N, u"PushButton"_s, 4, {392, 368, 100, 20}, u"Config Name"_s, true, false, false, 0},
    {u"InsertUrlAddress"_s, N, u"PushButton"_s, 4, {392, 394, 100, 20}, u"URL address"_s, true, false, false, 0},
    {u"StaticText1"_s, 1, u"StaticText"_s, 4, {20, 430, 80, 20}, u"SMTP server"_s, true, true, false, 0},
    {u"EmailSMTP"_s, N, u"EditField"_s, 4, {100, 430, 117, 22}, u""_s, true, true, false, 0},
    {u"StaticText1"_s, 20, u"StaticText"_s, 4, {229, 430, 31, 20}, u"Port"_s, false, true, false, 0},
    {u"EmailPort"_s, N, u"EditField"_s, 4, {268, 430, 35, 22}, u"25"_s, false, true, false, 0},
    {u"StaticText1"_s, 7, u"StaticText"_s, 4, {229, 431, 68, 20}, u"Email from"_s, true, true, false, 0},
    {u"EmailFrom"_s, N, u"EditField"_s, 4, {306, 429, 122, 22}, u""_s, true, true, false, 0},
    {u"PushButton1"_s, N, u"PushButton"_s, 4, {436, 430, 80, 20}, u"Edit"_s, true, true, false, 0},
    {u"StaticText1"_s, 2, u"StaticText"_s, 4, {20, 458, 80, 20}, u"Login"_s, true, true, false, 0},
    {u"EmailLogin"_s, N, u"EditField"_s, 4, {100, 456, 117, 22}, u""_s, true, true, false, 0},
    {u"StaticText1"_s, 3, u"StaticText"_s, 4, {229, 456, 68, 20}, u"Password"_s, true, true, false, 0},
    {u"EmailPassword"_s, N, u"EditField"_s, 4, {306, 456, 122, 22}, u""_s, true, true, false, 0},
    {u"CB_UploadModCalendar"_s,
     N,
     u"CheckBox"_s,
     4,
     {20, 485, 231, 20},
     u"Upload only modified Calendars"_s,
     true,
     true,
     true,
     0},
    {u"UpLoadAll"_s, N, u"PushButton"_s, 4, {397, 484, 114, 20}, u"Upload All"_s, true, true, false, 0},
    {u"PW_UploadAll"_s, N, u"ProgressWheel"_s, 4, {403, 486, 16, 16}, u""_s, false, true, false, 0},
    {u"StaticText1"_s, 8, u"StaticText"_s, 4, {20, 514, 494, 23}, u""_s, true, true, false, 0},
    {u"StaticText1"_s,
     17,
     u"StaticText"_s,
     5,
     {26, 51, 490, 20},
     u"Here, you can delete already uploaded calendars."_s,
     true,
     true,
     false,
     0},
    {u"PupM_remove"_s, N, u"PopupMenu"_s, 5, {42, 83, 200, 20}, u""_s, true, true, false, -1},
    {u"GroupBox5"_s, N, u"GroupBox"_s, 5, {20, 91, 496, 367}, u""_s, true, true, false, 0},
    {u"ListBox_remove"_s, N, u"StyleGrid"_s, 5, {42, 121, 453, 278}, u""_s, true, true, false, 0},
    {u"PW_Remove"_s, N, u"ProgressWheel"_s, 5, {238, 423, 16, 16}, u""_s, true, true, false, 0},
    {u"Deleteicsfile"_s,
     N,
     u"PushButton"_s,
     5,
     {263, 419, 232, 20},
     u"Delete the selected calendars files"_s,
     true,
     true,
     false,
     0},
    {u"Message_remove"_s, N, u"StaticText"_s, 5, {20, 489, 302, 51}, u""_s, true, true, false, 0},
};

// Holds only the controls that have a help text; a control whose name is absent must have an empty
// tool tip. The key is the name without the index, so an entry for an array name would be expected
// on all its elements. Texts are compared character by character, so any change of wording has to
// be made here as well.
const std::map<QString, QString> kHelp = {
    {u"InstalliPHP"_s,
     u"You can update previously installed version simply by install again the new version onto the previous folder."_s},
    {u"InternetAdress"_s, u"Click to launch your favorite browser at this address."_s},
    {u"ProposeAddress"_s,
     u"Try to obtain automatically the http of the calendar you publish. You will probably need correct the address by hand..."_s},
    {u"PB_Addics"_s,
     u"Manually add calendar files compatible with ics standard. Calendars originting from Apple iCal are autoùatically listed."_s},
    {u"Remove_Calendar"_s,
     u"Remove the calendar from the list of publishable calendars but does not remove it from local disk."_s},
    {u"EmailName"_s, u"Enter the email adresses separated by comma."_s},
};

// Puts the items in the same form as the text field of ControlSpec. A popup without items gives an
// empty string, which is what the rows for PuPM_setup and PupM_remove expect, together with a
// selected item of -1.
QString popupItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items.join(u'\n');
}

// The kind of the control and its caption or items.
void checkKindAndText(QWidget* w, const ControlSpec& c)
{
    // In each branch the cast is the check of the kind: it gives null when the widget is of
    // another class. A failed ASSERT leaves only this function, so the caller still goes on to
    // compare page, rectangle and states of the same control.
    if (c.kind == u"StaticText") {
        auto* l = qobject_cast<QLabel*>(w);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->text(), c.text);
        // By default a QLabel guesses whether its text is rich text. Plain format ensures that a
        // text containing markup characters is shown as it is.
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    } else if (c.kind == u"EditField") {
        // An edit field may be a one-line or a multi-line widget, and the table does not tell them
        // apart. Both are accepted, and each is read through its own text accessor.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), c.text);
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            EXPECT_EQ(t->toPlainText(), c.text);
        } else {
            ADD_FAILURE() << "not an edit field";
        }
    } else if (c.kind == u"PopupMenu") {
        auto* p = qobject_cast<QComboBox*>(w);
        ASSERT_TRUE(p);
        // Only the comparison of the items is skipped for the time zones; the selected item below
        // is compared for every popup. The zones have a test of their own further down.
        if (c.text != kTimeZones) {
            EXPECT_EQ(popupItems(p), c.text);
        }
        EXPECT_EQ(p->currentIndex(), c.selected);
    } else if (c.kind == u"PushButton") {
        auto* b = qobject_cast<QPushButton*>(w);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), c.text);
    } else if (c.kind == u"CheckBox") {
        auto* b = qobject_cast<QCheckBox*>(w);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_EQ(b->isChecked(), c.checked);
    } else if (c.kind == u"GroupBox") {
        auto* g = qobject_cast<QGroupBox*>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->title(), c.text);
    } else if (c.kind == u"ProgressWheel") {
        EXPECT_TRUE(qobject_cast<gui::ProgressWheel*>(w));
    } else if (c.kind == u"ProgressBar") {
        auto* p = qobject_cast<QProgressBar*>(w);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->value(), 0);
        // The maximum has no field in ControlSpec, so it is fixed here for the kind as a whole.
        // The table has a single progress bar, PBInstall; a second one with another range would
        // need a field of its own.
        EXPECT_EQ(p->maximum(), 1950);
    } else if (c.kind == u"Canvas") {
        auto* cv = qobject_cast<gui::Canvas*>(w);
        ASSERT_TRUE(cv);
        // A canvas has no caption to compare, so the check is that its picture was really loaded:
        // a picture that could not be read would leave a null backdrop.
        EXPECT_FALSE(cv->Backdrop().isNull());
    } else if (c.kind == u"StyleGrid") {
        auto* g = qobject_cast<gui::StyleGrid*>(w);
        ASSERT_TRUE(g);
        // Holds because the fixture's window does nothing in Event_Open, so this is the grid as
        // construction leaves it. The same goes for the list box below.
        EXPECT_EQ(g->Rows(), 0);
    } else if (c.kind == u"Listbox") {
        auto* l = qobject_cast<gui::ListBox*>(w);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->ListCount(), 0);
        EXPECT_FALSE(l->HasHeading());
    } else if (c.kind == u"CStyleDirectEditing") {
        EXPECT_TRUE(qobject_cast<orrimo::CStyleDirectEditing*>(w));
    } else if (c.kind == u"TabPanel") {
        auto* t = qobject_cast<gui::TabPanel*>(w);
        ASSERT_TRUE(t);
        QStringList pages;
        for (int i = 0; i < t->count(); ++i)
            pages << t->tabText(i);
        // Joining the captions checks their number and their order along with their wording. The
        // value 0 below is the first tab, which is page 1 in the table.
        EXPECT_EQ(pages.join(u'\n'), c.text);
        EXPECT_EQ(t->Value(), 0);
    } else {
        ADD_FAILURE() << "unknown kind " << c.kind.toStdString();
    }
}

// The window as its construction leaves it: its own Open and Close events (start-up, the save) do not run.
class AsBuiltWindow : public orrimo::Window1
{
public:
    void Event_Open() override {}
    void Event_Close() override {}
};

// Each test gets a fixture object of its own and so a newly built window. Tests may change the
// page or the visibility of a control without putting it back.
class Window1Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the window's quit function by one that does nothing, so that a window going
        // away at the end of a test does not act on the test run.
        window.setQuitFunction([] {});
        window.show();
        window.open();
    }
    // Held by value, so it is built before SetUp and destroyed with the fixture, after the test
    // body has finished with the pointers it got from control().
    AsBuiltWindow window;
};

// Takes the table row by row and finds the widget by name and index. The kind and text go to
// checkKindAndText; the properties that all kinds share are compared here.
TEST_F(Window1Layout, EveryControlMatchesItsLayout)
{
    for (const ControlSpec& c : kControls) {
        // Names the control in every failure below, written like "StaticText1(14)" for an array
        // element and just "PBInstall" for a plain control. Without it a failed rectangle in this
        // loop would not say whose it is.
        SCOPED_TRACE((c.name + (c.index == N ? QString() : u"(%1)"_s.arg(c.index))).toStdString());
        QWidget* w = nullptr;
        // A missing control ends the whole test here, because w would stay null and the lines
        // below use it. The other mismatches are only recorded, and the loop goes on to the next
        // row.
        ASSERT_NO_THROW(w = window.control<QWidget>(c.name, c.index));
        checkKindAndText(w, c);
        EXPECT_EQ(gui::TabPanel::tabPanelIndex(w), c.page);
        EXPECT_EQ(w->geometry(), c.rect);
        // Asks for the control's own visibility instead of isVisible(), which would be false for
        // every control on a page that is not current. Only page 1 is showing at this point.
        EXPECT_EQ(gui::TabPanel::controlVisible(w), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
        const auto help = kHelp.find(c.name);
        // The tool tip is compared for controls without help too, so a stray help text is caught
        // and not only a missing one.
        EXPECT_EQ(w->toolTip(), help == kHelp.end() ? QString() : help->second);
    }
}

// The reverse of the test above: a widget that was added to the window but not to the table
// appears in found and not in expected. Keys join name and index, for example "StaticText1/14", so
// elements of one array stay apart.
TEST_F(Window1Layout, HoldsNoControlBeyondTheLayout)
{
    QSet<QString> expected;
    for (const ControlSpec& c : kControls)
        expected.insert(c.name + u'/' + QString::number(c.index));
    QSet<QString> found;
    // All controls, on whatever page, are direct children of the content area. The search must not
    // go deeper, because widgets such as grids and popups have inner widgets of their own, for
    // instance a header or a viewport, which are not part of the layout.
    for (QWidget* w : window.content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        found.insert(w->objectName() + u'/' + QString::number(gui::controlIndex(w)));
    EXPECT_EQ(found, expected);
}

TEST_F(Window1Layout, LabelArraysHaveOnlyTheirElements)
{
    // The label arrays have gaps. The table uses StaticText1 with 0 to 3, 6 to 14 and 17 to 21, so
    // 4, 5, 15 and 16 lie in the gaps and 22 is just past the end. StaticText0 runs from 0 to 7
    // without a gap, which makes 8 its first absent index.
    for (int i : {4, 5, 15, 16, 22}) {
        SCOPED_TRACE(i);
        EXPECT_THROW(window.control<QLabel>(u"StaticText1"_s, i), gui::ControlNotFound);
    }
    EXPECT_THROW(window.control<QLabel>(u"StaticText0"_s, 8), gui::ControlNotFound);
    EXPECT_THROW(window.control<QLabel>(u"StaticText1"_s), gui::ControlNotFound);
    // A control of another kind than asked is no control either.
    EXPECT_THROW(window.control<QPushButton>(u"iPHPServer"_s), gui::ControlNotFound);
}

TEST_F(Window1Layout, TimeZonesAreSameAsServerThenTheZonesInByteOrder)
{
    auto* zones = window.control<QComboBox>(u"PupTimeZone"_s);
    // One fixed entry and 488 zones, which is why the last item read below is 488.
    ASSERT_EQ(zones->count(), 489);
    EXPECT_EQ(zones->itemText(0), u"Same as Server"_s);
    EXPECT_EQ(zones->itemText(1), u"Africa/Addis_Ababa"_s);
    EXPECT_EQ(zones->itemText(488), u"WET"_s);
    // Starts at 2 so that the first pair compared is items 1 and 2. "Same as Server" is outside
    // the order: starting at 1 would ask for it to sort before "Africa/Addis_Ababa" and fail. The
    // comparison is on bytes, independent of the locale, and being strict it also rules out
    // duplicates.
    for (int i = 2; i < zones->count(); ++i) {
        EXPECT_LT(zones->itemText(i - 1).toLatin1(), zones->itemText(i).toLatin1()) << i;
    }
}

TEST_F(Window1Layout, WindowIsFixedInSizeAndOpensOnConfigs)
{
    EXPECT_EQ(window.windowTitle(), u"Orrimo"_s);
    EXPECT_EQ(window.content()->size(), QSize(543, 547));
    // Equal limits are what fix the size: the window can then be neither enlarged nor shrunk. The
    // flags below must agree with that by offering minimise and close but no maximise button.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.TabPanel1()->Value(), 0);
}

// Looks at the state before any start-up work, since Event_Open is empty in this fixture. Having a
// period does not make a timer run: TimerStatus is set to 1000 but idle in mode 0, while
// CheckiCalPref, in mode 2, is already running.
TEST_F(Window1Layout, TimersAndModelStartAsBuilt)
{
    platform::Timer* status = window.timer(u"TimerStatus"_s);
    platform::Timer* ical = window.timer(u"CheckiCalPref"_s);
    EXPECT_EQ(status->mode(), 0);
    EXPECT_FALSE(status->isRunning());
    EXPECT_EQ(status->period(), 1000);
    EXPECT_EQ(ical->mode(), 2);
    EXPECT_TRUE(ical->isRunning());
    EXPECT_EQ(ical->period(), 500);
    // The list starts with one element of 0.0, not empty, so code that reads its first element
    // finds one from the beginning.
    EXPECT_EQ(window.moddate, QList<double>{0.0});
    // The extra parentheses are needed: braces do not protect commas in a macro argument, so
    // without them the preprocessor would split the list into several arguments.
    EXPECT_EQ(window.champsavecPB, (QList<int>{0, 0, 0}));
    EXPECT_TRUE(window.initialisation);
    EXPECT_EQ(window.PanelEncours, 0);
}

TEST_F(Window1Layout, GridsHaveTheirShape)
{
    // Expected settings of one grid, filled in by position like ControlSpec. Three of the fields
    // are bools, so their order has to match the rows below.
    struct Shape
    {
        QString name;
        int cols;
        bool header;
        int rowHeight;
        bool lines;
        // Whether more than one row can be selected at a time. Only ListBox_remove allows it, in
        // keeping with its button, which deletes the selected calendar files in one go.
        bool several;
    };
    const Shape shapes[] = {
        {u"ListBox_server"_s, 3, false, 16, false, false},
        {u"local_ics"_s, 3, true, 18, true, false},
        {u"CaltoPublish"_s, 7, true, 16, true, false},
        {u"ListBox_remove"_s, 4, true, 16, true, true},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name.toStdString());
        auto* g = window.control<gui::StyleGrid>(s.name);
        EXPECT_EQ(g->Cols(), s.cols);
        EXPECT_EQ(g->HeaderVisible(), s.header);
        EXPECT_EQ(g->DefaultRowHeight(), s.rowHeight);
        EXPECT_EQ(g->showGrid(), s.lines);
        EXPECT_EQ(g->AreaSelection(), s.several);
    }
    auto* local = window.control<gui::StyleGrid>(u"local_ics"_s);
    // Columns are numbered from 1. The in-place editor works on column 3, "Rename as", so the
    // order of these titles matters beyond their looks.
    EXPECT_EQ(local->HeaderTitle(1), u"Local Path"_s);
    EXPECT_EQ(local->HeaderTitle(2), u"Local name"_s);
    EXPECT_EQ(local->HeaderTitle(3), u"Rename as"_s);
    // The three widths add up to 484, which is the grid's width of 500 less the 16 points kept for
    // the scroll bar.
    EXPECT_EQ(local->ColWidth(1), 284);
    EXPECT_EQ(local->ColWidth(2), 100);
    EXPECT_EQ(local->ColWidth(3), 100);
}

TEST_F(Window1Layout, PasswordAndReadOnlyFields)
{
    EXPECT_EQ(window.control<QLineEdit>(u"iPHPpassword"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.control<QLineEdit>(u"EmailPassword"_s)->echoMode(), QLineEdit::Password);
    // These fields are filled from elsewhere and must refuse typing. EmailPort is among them
    // although it is hidden at creation. The check on iPHPServer after the loop makes sure that
    // ordinary fields have not become read-only as well.
    for (const QString& name : {u"EmailSMTP"_s, u"EmailLogin"_s, u"EmailPassword"_s, u"EmailFrom"_s, u"EmailPort"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(window.control<QLineEdit>(name)->isReadOnly());
    }
    EXPECT_FALSE(window.control<QLineEdit>(u"iPHPServer"_s)->isReadOnly());
}

// The mail fields show the chosen SMTP rule and take no typing: they were drawn white like the fields that do, so
// they looked editable. They are grey, as drawn on screen, with black text.
TEST_F(Window1Layout, ReadOnlyMailFieldsAreGreyNotWhite)
{
    // Value 3 is page 4, the page that holds the mail fields and the editable field they are
    // compared with.
    window.TabPanel1()->setValue(3);
    // The colour drawn inside a field (empty at creation), away from its frame, as "#rrggbb".
    auto drawn = [](QWidget* w) {
        return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2).name().toStdString();
    };
    auto* editable = window.control<QLineEdit>(u"EmailName"_s);
    // EmailName supplies the reference colour, so it has to be a field that accepts typing. If it
    // were read-only too, comparing the others with it would prove nothing, hence an ASSERT.
    ASSERT_FALSE(editable->isReadOnly());
    const std::string white = drawn(editable);
    for (const QString& name : {u"EmailSMTP"_s, u"EmailLogin"_s, u"EmailPassword"_s, u"EmailFrom"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto* field = window.control<QLineEdit>(name);
        const QColor base = field->palette().color(QPalette::Active, QPalette::Base);
        // Grey means equal red, green and blue, and the limit of 0xF0, which is 240, keeps
        // near-white out. A base of 238, 238, 238 would pass; white, with 255 in each, fails on
        // the last condition only.
        EXPECT_TRUE(base.red() == base.green() && base.green() == base.blue() && base.red() < 0xF0)
            << base.name().toStdString();
        EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
        // The palette alone does not show what the user sees, because a style or style sheet may
        // paint something else. The pixel from the middle of the field has to match the palette's
        // colour, and the next line requires it to differ from the editable field.
        EXPECT_EQ(drawn(field), base.name().toStdString());
        EXPECT_NE(drawn(field), white);
    }
}

// A control shows only while its page is current and its own visibility is on.
TEST_F(Window1Layout, ControlsShowOnlyOnTheirPage)
{
    // Goes through all five tabs and checks the complete table on each, so a control that is left
    // showing from the previous page is caught too.
    for (int value = 0; value < 5; ++value) {
        window.TabPanel1()->setValue(value);
        for (const ControlSpec& c : kControls) {
            SCOPED_TRACE((u"page %1, "_s.arg(value) + c.name + u' ' + QString::number(c.index)).toStdString());
            QWidget* w = window.control<QWidget>(c.name, c.index);
            // The table counts pages from 1 and the tab value from 0. With value 2, local_ics on
            // page 3 must show, Edition on the same page must not because its own visibility is
            // off, and the tab panel on page 0 must show as always.
            const bool onPage = c.page == 0 || c.page == value + 1;
            EXPECT_EQ(w->isVisible(), c.visible && onPage);
        }
    }
}

// Uses two controls of page 2, one visible and one hidden at creation, to show that a page change
// applies a control's own visibility and does not overwrite it.
TEST_F(Window1Layout, OwnVisibilityHoldsAcrossPageChanges)
{
    auto* wheel = window.control<QWidget>(u"PW_Setup"_s);
    auto* button = window.control<QWidget>(u"UploadConfig"_s);
    window.TabPanel1()->setValue(1);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(wheel->isVisible()); // hidden on its own: stays hidden on its page

    window.TabPanel1()->setValue(0);
    // Goes through the tab panel and not through QWidget::setVisible. The wheel is a direct child
    // of the content area, so setVisible(true) would make it appear at once over page 1. Here the
    // wish is only remembered until page 2 becomes current.
    gui::TabPanel::setControlVisible(wheel, true); // shown while another page is current
    EXPECT_FALSE(wheel->isVisible());
    window.TabPanel1()->setValue(1);
    EXPECT_TRUE(wheel->isVisible());
    gui::TabPanel::setControlVisible(wheel, false);
    EXPECT_FALSE(wheel->isVisible());
    // Leaves the page and returns: coming back must not bring up a control that was hidden while
    // its page was showing.
    window.TabPanel1()->setValue(2);
    window.TabPanel1()->setValue(1);
    EXPECT_FALSE(wheel->isVisible());
}

// After start-up every titled column is wide enough to show its title, and the columns of each grid with a
// header fill it: its width less the 16 points kept for the vertical scroll bar.
TEST(Window1Columns, TitledColumnsShowTheirTitlesAndFillTheirGrid)
{
    // A plain Window1, not the fixture's window, because the widths are judged after start-up and
    // so the real Event_Open has to run.
    orrimo::Window1 window;
    window.setQuitFunction([] {});
    window.show();
    window.open();
    // ListBox_server is not in this list because it has no header, and so no titles to fit.
    for (const QString& name : {u"local_ics"_s, u"CaltoPublish"_s, u"ListBox_remove"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto* g = window.control<gui::StyleGrid>(name);
        // Titles are measured in the header's own font, which may differ from the font of the
        // cells.
        const QFontMetrics metrics = g->horizontalHeader()->fontMetrics();
        int total = 0;
        for (int c = 1; c <= g->Cols(); ++c) {
            total += g->ColWidth(c);
            const QString title = g->HeaderTitle(c);
            // A column without a title has no minimum width to meet, but its width has already
            // been counted in the total.
            if (!title.isEmpty())
                EXPECT_GE(g->ColWidth(c), metrics.horizontalAdvance(title)) << title.toStdString();
        }
        // With the widths from the layout table this gives 500 - 16 = 484 for local_ics, 450 - 16
        // = 434 for CaltoPublish and 453 - 16 = 437 for ListBox_remove. The match is exact, so
        // widening a column for a longer title means taking the same amount from another.
        EXPECT_EQ(total, g->width() - 16);
    }
}

} // namespace
