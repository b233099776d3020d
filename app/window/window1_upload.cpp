// The "Upload preference" page (page 4): the background daemon's settings and controls, the calendars each
// configuration publishes with its notification e-mail, the SMTP fields, and "Upload All".
#include "app/window/control_builder.h"
#include "app/window/pictures.h"
#include "app/window/window1.h"

#include "platform/gui/control_events.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orrimo {

namespace {
// Lays the page out from top to bottom and connects the controls once they all exist. Besides
// clicks and edits, many controls report when they gain the focus, and the subject and message
// fields also report cursor movement, selection and loss of focus, so Window1 can follow where the
// user is working. The SMTP fields start read-only and the insert buttons disabled, so other code
// has to unlock them before they can be used.
constexpr int kPage = 4;
constexpr int N = gui::kNoIndex;
} // namespace

// Keeps pointers only as locals for the connections and extra setup at the end; controls without
// either, such as EmailPort and CB_Changed, are reachable afterwards by name.
void Window1::createUploadPage(ControlBuilder& b)
{
    // Header.
    b.label(QStringLiteral("StaticText1"), 12, kPage, {25, 32, 490, 20},
            QStringLiteral("For each config, you can choose here what calendar will be published."), Look().size(12));
    b.label(QStringLiteral("MessageDaemon"), N, kPage, {279, 52, 232, 20}, QString(), Look().size(10).red(true));

    // Daemon settings.
    b.group(QStringLiteral("GroupBox4"), kPage, {20, 57, 496, 82}, QStringLiteral("Orrimo daemon settings"),
            Look().size(12).bold(true));
    // The picture is supplied now although the canvas starts hidden, so showing it later takes no
    // more than making it visible.
    b.canvas(QStringLiteral("DaemonP"), kPage, {498, 60, 32, 32}, projectPicture(QStringLiteral("Daemon")),
             Look().visible(false));
    auto* logFile = b.check(QStringLiteral("CBLogFile"), kPage, {36, 81, 208, 20},
                            QStringLiteral("Save status in System log file"), false, Look().size(0));
    b.label(QStringLiteral("StaticText1"), 10, kPage, {279, 82, 119, 20}, QStringLiteral("Try to upload every"),
            Look().size(12));
    // The interval is held as text and starts at "2". The field is right-aligned so that the
    // number stands next to the word "minutes", which begins 2 pixels after it (399 + 33 = 432,
    // label at 434).
    auto* period = b.edit(QStringLiteral("EF_UploadTime"), kPage, {399, 81, 33, 22}, QStringLiteral("2"),
                          Look().align(Qt::AlignRight));
    b.label(QStringLiteral("StaticText1"), 11, kPage, {434, 82, 63, 20}, QStringLiteral("minutes"), Look().size(12));
    b.label(QStringLiteral("MessageDaemon2"), N, kPage, {28, 104, 232, 27}, QString(),
            Look().size(10).red(true).multiline(true));
    auto* console = b.button(QStringLiteral("ShowConsole"), kPage, {264, 111, 117, 20}, QStringLiteral("Show Console"));
    auto* tessaly = b.button(QStringLiteral("Tessaly"), kPage, {389, 111, 103, 20}, QStringLiteral("Tessaly"));

    // Calendars to publish.
    b.group(QStringLiteral("GroupBox2"), kPage, {20, 143, 496, 279}, QStringLiteral("Calendars to publish"),
            Look().size(12).bold(true));
    // Starts with the same single entry as PupM_PHP on the Configs page, whereas PuPM_setup on the
    // Setup page starts empty.
    auto* pupUpload = b.popup(QStringLiteral("PupM_Upload"), kPage, {42, 169, 202, 20}, {QStringLiteral("Default")}, 0,
                              Look().size(12).bold(true));
    auto* view =
        b.button(QStringLiteral("View"), kPage, {264, 169, 228, 20}, QStringLiteral("View calendars in Web browser"));
    auto* publish = b.grid(QStringLiteral("CaltoPublish"), kPage, {42, 194, 450, 98}, 7, true, 16, true);
    // None of the page's three check boxes has a toggle handler here; CBLogFile and
    // CB_UploadModCalendar report only that they gained the focus. Their state has to be read from
    // the control when it is needed.
    b.check(QStringLiteral("CB_Changed"), kPage, {42, 294, 194, 20}, QStringLiteral("If changed, send e-mail to"),
            false, Look().size(0));
    auto* emailName = b.edit(QStringLiteral("EmailName"), kPage, {239, 293, 253, 22}, QString(),
                             Look().size(0).help(QStringLiteral("Enter the email adresses separated by comma.")));
    b.label(QStringLiteral("StaticText1"), 18, kPage, {42, 317, 46, 20}, QStringLiteral("Subject"));
    auto* subject = b.edit(QStringLiteral("Subject"), kPage, {100, 318, 280, 22}, QString(), Look().size(0));
    b.label(QStringLiteral("StaticText2"), N, kPage, {392, 317, 100, 20}, QStringLiteral("Insert"),
            Look().align(Qt::AlignHCenter));
    b.label(QStringLiteral("StaticText1"), 19, kPage, {42, 343, 58, 20}, QStringLiteral("Message"));
    auto* message = b.textArea(QStringLiteral("Message"), kPage, {100, 343, 280, 71}, QString(), Look().size(0));
    // The three insert buttons start disabled, as no text field has a cursor position to insert at
    // yet.
    auto* insReturn = b.button(QStringLiteral("Insert_Return"), kPage, {392, 343, 100, 20}, QStringLiteral("Return"),
                               Look().enabled(false));
    auto* insName = b.button(QStringLiteral("InsertConfigName"), kPage, {392, 368, 100, 20},
                             QStringLiteral("Config Name"), Look().enabled(false));
    auto* insUrl = b.button(QStringLiteral("InsertUrlAddress"), kPage, {392, 394, 100, 20},
                            QStringLiteral("URL address"), Look().enabled(false));

    // E-mail server and upload.
    b.label(QStringLiteral("StaticText1"), 1, kPage, {20, 430, 80, 20}, QStringLiteral("SMTP server"));
    // Read-only stops the user's typing but not setText(), so stored settings can be filled in
    // while the field is locked.
    auto* smtp = b.edit(QStringLiteral("EmailSMTP"), kPage, {100, 430, 117, 22}, QString(), Look().readOnly(true));
    // The port label and field start hidden because "Email from" takes the same place: both labels
    // begin at x 229, and the longer one runs to 297, over the port field at 268. Showing the port
    // means moving or hiding that label. 25 is the standard SMTP port.
    b.label(QStringLiteral("StaticText1"), 20, kPage, {229, 430, 31, 20}, QStringLiteral("Port"),
            Look().visible(false));
    b.edit(QStringLiteral("EmailPort"), kPage, {268, 430, 35, 22}, QStringLiteral("25"),
           Look().size(0).visible(false).readOnly(true));
    b.label(QStringLiteral("StaticText1"), 7, kPage, {229, 431, 68, 20}, QStringLiteral("Email from"));
    auto* from =
        b.edit(QStringLiteral("EmailFrom"), kPage, {306, 429, 122, 22}, QString(), Look().size(0).readOnly(true));
    auto* edit = b.button(QStringLiteral("PushButton1"), kPage, {436, 430, 80, 20}, QStringLiteral("Edit"));
    b.label(QStringLiteral("StaticText1"), 2, kPage, {20, 458, 80, 20}, QStringLiteral("Login"));
    auto* login = b.edit(QStringLiteral("EmailLogin"), kPage, {100, 456, 117, 22}, QString(), Look().readOnly(true));
    b.label(QStringLiteral("StaticText1"), 3, kPage, {229, 456, 68, 20}, QStringLiteral("Password"));
    auto* pass = b.edit(QStringLiteral("EmailPassword"), kPage, {306, 456, 122, 22}, QString(), Look().readOnly(true));
    // Only the display is masked, as for the password on the Configs page.
    pass->setEchoMode(QLineEdit::Password);
    // Checked from the start, so uploading everything takes a deliberate step by the user.
    auto* modified = b.check(QStringLiteral("CB_UploadModCalendar"), kPage, {20, 485, 231, 20},
                             QStringLiteral("Upload only modified Calendars"), true);
    auto* uploadAll = b.button(QStringLiteral("UpLoadAll"), kPage, {397, 484, 114, 20}, QStringLiteral("Upload All"));
    uploadAll->setDefault(true);
    // Lies inside the Upload All button, 6 pixels from its left edge and 2 from its top, and is
    // created after it so that it is stacked above.
    b.wheel(QStringLiteral("PW_UploadAll"), kPage, {403, 486, 16, 16}, Look().visible(false));
    b.label(QStringLiteral("StaticText1"), 8, kPage, {20, 514, 494, 23}, QString(),
            Look().size(10).red(true).multiline(true));

    // Events.
    gui::onGotFocus(logFile, [this] { CBLogFile_GotFocus(); });
    // The lambda returns the handler's result to onKeyDown; dropping the return would lose the
    // handler's answer about the key.
    gui::onKeyDown(period, [this](const QString& k) { return EF_UploadTime_KeyDown(k); });
    gui::onGotFocus(period, [this] { EF_UploadTime_GotFocus(); });
    connect(console, &QPushButton::clicked, this, [this] { ShowConsole_Action(); });
    // When a mouse press gives a button the focus, its focus handler runs before clicked, which
    // comes on release. A second click while the button keeps the focus runs the action alone, so
    // the action must not depend on the focus handler having just run.
    gui::onGotFocus(console, [this] { ShowConsole_GotFocus(); });
    connect(tessaly, &QPushButton::clicked, this, [this] { Tessaly_Action(); });
    gui::onGotFocus(tessaly, [this] { Tessaly_GotFocus(); });
    connect(pupUpload, &QComboBox::currentIndexChanged, this, [this] { PupM_Upload_Change(); });
    gui::onGotFocus(pupUpload, [this] { PupM_Upload_GotFocus(); });
    connect(view, &QPushButton::clicked, this, [this] { View_Action(); });
    gui::onGotFocus(view, [this] { View_GotFocus(); });
    connect(publish, &gui::StyleGrid::SelectionChanged, this, [this] { CaltoPublish_SelectionChanged(); });
    connect(publish, &gui::StyleGrid::CellAction, this, [this](int c, int r) { CaltoPublish_CellAction(c, r); });
    // The grid offers its own GotFocus signal, so it is connected like any other signal; the plain
    // Qt controls go through gui::onGotFocus.
    connect(publish, &gui::StyleGrid::GotFocus, this, [this] { CaltoPublish_GotFocus(); });
    gui::onKeyDown(emailName, [this](const QString& k) { return EmailName_KeyDown(k); });
    gui::onGotFocus(emailName, [this] { EmailName_GotFocus(); });
    gui::onKeyDown(subject, [this](const QString& k) { return Subject_KeyDown(k); });
    gui::onGotFocus(subject, [this] { Subject_GotFocus(); });
    // Cursor and selection changes share one handler. Extending a selection by one character
    // changes both, so Subject_SelChange can run twice for a single key press and must give the
    // same result each time.
    connect(subject, &QLineEdit::cursorPositionChanged, this, [this] { Subject_SelChange(); });
    connect(subject, &QLineEdit::selectionChanged, this, [this] { Subject_SelChange(); });
    // Typing changes the text and also moves the cursor, so this handler and Subject_SelChange
    // both run for one typed character.
    connect(subject, &QLineEdit::textChanged, this, [this] { Subject_TextChange(); });
    gui::onLostFocus(subject, [this] { Subject_LostFocus(); });
    gui::onKeyDown(message, [this](const QString& k) { return Message_KeyDown(k); });
    gui::onGotFocus(message, [this] { Message_GotFocus(); });
    connect(message, &QPlainTextEdit::cursorPositionChanged, this, [this] { Message_SelChange(); });
    connect(message, &QPlainTextEdit::selectionChanged, this, [this] { Message_SelChange(); });
    // Unlike the line edit's signal of the same name, this one carries no text, so the handler has
    // to read it from the control.
    connect(message, &QPlainTextEdit::textChanged, this, [this] { Message_TextChange(); });
    gui::onLostFocus(message, [this] { Message_LostFocus(); });
    // Clicking a button that accepts the focus takes it from the text field on the press, before
    // clicked is emitted on release, so Subject_LostFocus or Message_LostFocus can run before the
    // insertion. A button disabled between press and release emits no clicked, so those handlers
    // must not disable the insert buttons at that moment.
    connect(insReturn, &QPushButton::clicked, this, [this] { Insert_Return_Action(); });
    connect(insName, &QPushButton::clicked, this, [this] { InsertConfigName_Action(); });
    connect(insUrl, &QPushButton::clicked, this, [this] { InsertUrlAddress_Action(); });
    // A read-only line edit can still take the focus and receive key presses, so the key handlers
    // of the mail fields can run while the fields are locked.
    gui::onKeyDown(smtp, [this](const QString& k) { return EmailSMTP_KeyDown(k); });
    gui::onKeyDown(from, [this](const QString& k) { return EmailFrom_KeyDown(k); });
    gui::onGotFocus(from, [this] { EmailFrom_GotFocus(); });
    connect(edit, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    gui::onKeyDown(login, [this](const QString& k) { return EmailLogin_KeyDown(k); });
    gui::onGotFocus(login, [this] { EmailLogin_GotFocus(); });
    gui::onKeyDown(pass, [this](const QString& k) { return EmailPassword_KeyDown(k); });
    gui::onGotFocus(pass, [this] { EmailPassword_GotFocus(); });
    gui::onGotFocus(modified, [this] { CB_UploadModCalendar_GotFocus(); });
    connect(uploadAll, &QPushButton::clicked, this, [this] { UpLoadAll_Action(); });
    gui::onGotFocus(uploadAll, [this] { UpLoadAll_GotFocus(); });
}

} // namespace orrimo
