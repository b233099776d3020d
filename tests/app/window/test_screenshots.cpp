// Writes pictures of each tab of the main window and of the About window into the build tree
// (tests/screenshots/), for review by eye: captions that overflow, controls that overlap.
#include "app/window/window1.h"
#include "app/window/window2.h"

#include "platform/gui/tab_panel.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

TEST(WindowScreenshots, EachTabAndTheAboutWindow)
{
    orrimo::Window1 w;
    w.setQuitFunction([] {});
    w.show();
    w.open();
    const QStringList names{QStringLiteral("configs"), QStringLiteral("setup"), QStringLiteral("local-calendars"),
                            QStringLiteral("upload-preference"), QStringLiteral("browse-server")};
    for (int page = 0; page < names.size(); ++page) {
        SCOPED_TRACE(names[page].toStdString());
        w.TabPanel1()->setValue(page);
        QCoreApplication::processEvents();
        const QPixmap shot = w.grab();
        EXPECT_EQ(shot.width(), orrimo::Window1::kWidth);
        EXPECT_TRUE(shot.save(screenshotDir() + QStringLiteral("/window1-%1-%2.png").arg(page + 1).arg(names[page])));
    }
    orrimo::Window2 about(QStringLiteral("2.0.0"));
    about.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(about.grab().save(screenshotDir() + QStringLiteral("/window2-about.png")));
    w.close();
}

} // namespace
