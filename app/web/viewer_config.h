#pragma once
// The web viewer's settings file, config.inc.php: the copy shipped in the viewer folder with the Setup tab's
// choices written into it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orrimo {

// What the Setup tab sets for the viewer: the texts written between the quotes of the ten assignments, and the
// remote calendar addresses.
struct ViewerChoices
{
    QString defaultView = QStringLiteral("week");
    QString language = QStringLiteral("English");
    QString weekStartDay = QStringLiteral("Monday");
    QString weekLength = QStringLiteral("7");
    QString dayStart = QStringLiteral("0700");
    QString dayEnd = QStringLiteral("2000");
    QString gridLength = QStringLiteral("15");
    QString charset = QStringLiteral("UTF-8");
    QString timezone; // empty: the server's own zone
    QStringList remoteCalendars;
};

struct ViewerConfigText
{
    QByteArray text;
    QString error; // set when a choice cannot be written (nothing is then to be published)
};

// The value a popup row stands for in the settings file: the week-day row "Thuesday" is Tuesday, and the
// time-zone row "Same as Server" is the empty text (the viewer then keeps the server's zone).
QString ViewerValueOfRow(const QString& rowText);

// A text as the inside of a PHP single-quoted string ("\" and "'" escaped). False when it holds a control
// character, which has no place in a setting or an address.
bool PhpSingleQuoted(const QString& value, QByteArray* quoted);

// The shipped settings file with the choices written in. Lines are read without their ends (CR LF, CR or LF) and
// each is followed by LF. The first occurrence of each default assignment is replaced (a setting the file does not
// hold is left out without notice); "$support_ical" becomes 'yes'. One "$list_webcals[] = '…';" line per remote
// address goes, in order, just before the first "?>" of the file (none when it has no "?>").
ViewerConfigText RewriteViewerConfig(const QByteArray& shipped, const ViewerChoices& choices);

} // namespace orrimo
