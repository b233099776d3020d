// The "Setup" page (page 2): settings of the web viewer for one configuration at a time, the remote
// calendar URLs, and the buttons that upload the viewer's settings or restore its defaults.
#include "app/window/control_builder.h"
#include "app/window/pictures.h"
#include "app/window/setup_items.h"
#include "app/window/window1.h"

#include "platform/gui/list_box.h"

#include <QComboBox>
#include <QPushButton>

namespace orrimo {

namespace {
// Builds a form of popups with fixed choices, each preselected by position, followed by a list of
// URLs and two action buttons that each have a progress wheel. Nothing is loaded or saved here:
// the function sets the starting choices and connects the configuration popup, the list and the
// buttons to Window1. The popups that hold the settings have no change handler, so their values
// have to be read when the settings are uploaded or stored.
constexpr int kPage = 2;
constexpr int N = gui::kNoIndex;
} // namespace

void Window1::createSetupPage(ControlBuilder& b)
{
    b.label(QStringLiteral("StaticText1"), 21, kPage, {30, 38, 490, 40},
            QStringLiteral("You can choose here various settings for PHPiCalendar and install them on remote server. "
                           "Note that you must reapply this setup after upgrading PHPiCalendar."),
            Look().size(12).multiline(true));
    // Starts empty with no selection (-1). Qt selects the first item added to an empty combo box,
    // so filling this popup later emits currentIndexChanged and runs PuPM_setup_Change unless
    // signals are blocked.
    auto* setup = b.popup(QStringLiteral("PuPM_setup"), kPage, {96, 81, 199, 20}, {}, -1, Look().bold(true));
    b.group(QStringLiteral("GroupBox6"), kPage, {30, 90, 480, 384}, QString());

    // One right-aligned label left of each popup.
    const Look right = Look().align(Qt::AlignRight);
    // Labels span x 42 to 322 and the popups start at 331, so the right-aligned text ends 9 pixels
    // before its popup. A new row should keep these numbers.
    b.label(QStringLiteral("StaticText3"), N, kPage, {42, 111, 280, 20}, QStringLiteral("Default view for calendars"),
            right);
    // The last number is a zero-based position in the list: 1 selects "week".
    b.popup(QStringLiteral("PuPView"), kPage, {331, 110, 168, 20},
            {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("year")}, 1);
    b.label(QStringLiteral("StaticText4"), N, kPage, {42, 141, 280, 20}, QStringLiteral("Language"), right);
    // Index 3 is "English". Because the default is a position and not a text, an item inserted
    // above it shifts the choice: with one more language at the top, index 3 would be "Dutch".
    b.popup(QStringLiteral("PupLanguage"), kPage, {331, 140, 169, 20},
            {QStringLiteral("Catalan"), QStringLiteral("Danish"), QStringLiteral("Dutch"), QStringLiteral("English"),
             QStringLiteral("Esperanto"), QStringLiteral("French"), QStringLiteral("German"), QStringLiteral("Italian"),
             QStringLiteral("Japanese"), QStringLiteral("Korean"), QStringLiteral("Norwegian"),
             QStringLiteral("Polish"), QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
             QStringLiteral("Swedish"), QStringLiteral("Traditional_Chinese")},
            3);
    b.label(QStringLiteral("StaticText5"), N, kPage, {42, 171, 280, 20},
            QStringLiteral("Day of the week your week starts on"), right);
    b.popup(QStringLiteral("PuPDayStart"), kPage, {331, 170, 169, 20},
            {QStringLiteral("Monday"), QStringLiteral("Thuesday"), QStringLiteral("Wednesday"),
             QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
             QStringLiteral("Sunday")},
            0);
    b.label(QStringLiteral("StaticText6"), N, kPage, {42, 202, 280, 20},
            QStringLiteral("Number of days to display in the week view"), right);
    // The items start at "2", so the item at index i reads i + 2, and index 5 preselects 7 days.
    b.popup(QStringLiteral("PupDayDisplay"), kPage, {331, 201, 169, 20},
            {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
             QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
            5);
    b.label(QStringLiteral("StaticText7"), N, kPage, {42, 232, 280, 20},
            QStringLiteral("Start and end time for day grid"), right);
    // Start and end share one list and differ only in the preselected position. Index 20 needs
    // hourItems() to return at least 21 entries. The two popups and the gap between them fill the
    // width of a single one: 331 to 411, then 419 to 499.
    b.popup(QStringLiteral("PuPStartTime"), kPage, {331, 231, 80, 20}, hourItems(), 7);
    b.popup(QStringLiteral("PuPEndTime"), kPage, {419, 231, 80, 20}, hourItems(), 20);
    b.label(QStringLiteral("StaticText9"), N, kPage, {42, 264, 280, 20},
            QStringLiteral("Grid distance in minutes for day view"), right);
    b.popup(QStringLiteral("PupGridDistance"), kPage, {331, 263, 169, 20},
            {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")}, 0);
    b.label(QStringLiteral("StaticText11"), N, kPage, {42, 296, 280, 20}, QStringLiteral("Timezone"), right);
    // The preselected zone is whichever entry timeZoneItems() puts first, so reordering that list
    // changes the default.
    b.popup(QStringLiteral("PupTimeZone"), kPage, {331, 295, 169, 20}, timeZoneItems(), 0);
    b.label(QStringLiteral("StaticText10"), N, kPage, {42, 327, 280, 20},
            QStringLiteral("Character set your calendar is in"), right);
    b.popup(QStringLiteral("PupCharacterSet"), kPage, {331, 326, 169, 20},
            {QStringLiteral("UTF-8"), QStringLiteral("iso-8859-1")}, 0);

    // Remote calendars and buttons.
    b.canvas(QStringLiteral("ImageWell1"), kPage, {42, 353, 72, 29}, projectPicture(QStringLiteral("GoogleAgenda")));
    auto* google = b.listBox(QStringLiteral("LB_Google"), kPage, {122, 354, 342, 45}, Look().size(9));
    auto* removeUrl = b.button(QStringLiteral("PushButton2"), kPage, {468, 376, 32, 20}, QStringLiteral("X"),
                               Look().bold(true).italic(true));
    // Despite its name, this is the restore button; UploadConfig, without the 1, is the one that
    // uploads. The wheels follow the same naming: PW_Setup1 lies over this button and PW_Setup
    // over the other.
    auto* restore =
        b.button(QStringLiteral("UploadConfig1"), kPage, {331, 409, 168, 20}, QStringLiteral("Restore default"));
    b.wheel(QStringLiteral("PW_Setup1"), kPage, {340, 411, 16, 16}, Look().visible(false));
    b.label(QStringLiteral("StaticText1"), 0, kPage, {55, 411, 255, 50}, QString(),
            Look().size(12).red(true).multiline(true));
    auto* upload = b.button(QStringLiteral("UploadConfig"), kPage, {331, 441, 168, 20}, QStringLiteral("Upload Setup"));
    upload->setDefault(true);
    b.wheel(QStringLiteral("PW_Setup"), kPage, {340, 443, 16, 16}, Look().visible(false));

    connect(setup, &QComboBox::currentIndexChanged, this, [this] { PuPM_setup_Change(); });
    connect(google, &gui::ListBox::Open, this, [this] { LB_Google_Open(); });
    // The list box passes the row first and then the column, the reverse of the grids.
    connect(google, &gui::ListBox::CellLostFocus, this, [this](int r, int c) { LB_Google_CellLostFocus(r, c); });
    // Installed as a callback and not as a signal connection because the click handler's return
    // value goes back to the list box.
    google->setCellClickHandler([this](int r, int c, int x, int y) { return LB_Google_CellClick(r, c, x, y); });
    connect(removeUrl, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(restore, &QPushButton::clicked, this, [this] { UploadConfig1_Action(); });
    connect(upload, &QPushButton::clicked, this, [this] { UploadConfig_Action(); });
}

} // namespace orrimo
