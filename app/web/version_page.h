#pragma once
// The version page: its first line is the published version (up to three "."-separated numbers), the further
// lines are the release's news. The text is split at every LF, so n LF give n + 1 lines (a CR stays in its
// line). The published version is compared with the running one as single-precision numbers
// major * 100 + minor + patch / 100.
//
// The update check uses at most the page's first 4 KiB, and its first line cut to 64 characters: a server
// cannot make the window or the main window's label lay out more than that.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orrimo {

inline constexpr qsizetype kVersionPageBytes = 4096;
inline constexpr qsizetype kVersionLineCharacters = 64;

// The text of a received version page: its first kVersionPageBytes bytes as UTF-8 (a character cut at that
// bound is left out).
QString VersionPageText(const QByteArray& page);

struct VersionPage
{
    // Reads the first kVersionPageBytes characters of `text`; the first line keeps its first
    // kVersionLineCharacters characters.
    explicit VersionPage(const QString& text);

    QStringList lines; // at least one (the empty page has one empty line)
    QString firstLine() const { return lines.first(); }
    float published = 0;
};

// The number a version line stands for: X * 100 + Y rounded to single precision, then plus Z / 100 rounded
// again; a field that does not begin with a digit reads as 0, fields after the third are ignored.
float PublishedVersionNumber(const QString& line);

// True when the page names a version newer than the running one (Globals.versionnum).
bool IsNewerThanRunning(const VersionPage& page);

} // namespace orrimo
