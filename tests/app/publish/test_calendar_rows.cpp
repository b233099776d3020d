// The calendar row model: rows, upload times and per-configuration marks stay aligned.
#include "tests/app/startup/startup_fixture.h"

#include "app/publish/calendar_rows.h"
#include "app/startup/config_model.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <gtest/gtest.h>

using namespace startuptest;

// Checks the model behind the calendar list, where a calendar is a row number counted from 1 and
// several lists must shift together when a row goes. Appending a row adds an upload time, and
// removing one also takes its character out of the mark and result strings of each configuration
// that reaches that far. While the publish grid is on screen it holds the newest ticks, so these
// are stored into the model before the rows change.
TEST(CalendarRows, RemoveMarkAt)
{
    const struct
    {
        const char* text;
        int r;
        const char* result;
    } cases[] = {{"TFT", 2, "TT"}, {"T", 2, "T"}, {"TFT", 3, "TF"}, {"TFT", 1, "FT"}, {"", 1, ""}, {"TF", 0, "TF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.r));
        EXPECT_EQ(orrimo::RemoveMarkAt(QString::fromLatin1(c.text), c.r), QString::fromLatin1(c.result));
    }
}

// Three rows give four upload times, because index 0 belongs to no row, while the mark strings are
// counted per configuration: two here, both empty at first.
TEST(CalendarRows, AppendAndRemoveKeepEverythingAligned)
{
    testsupport::TempHome home;
    writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 2);
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("A"), QStringLiteral("B")});
    });
    StartedWindow w;
    const QString folder = QDir::homePath() + QStringLiteral("/cals/");
    for (const char* name : {"one", "two", "three"})
        orrimo::AppendCalendarRow(*w, folder, QString::fromLatin1(name) + QStringLiteral(".ics"),
                                  QString::fromLatin1(name));
    EXPECT_EQ(w->moddate, (QList<double>{0, 0, 0, 0}));
    EXPECT_EQ(w->ToBePublish, (QStringList{QString(), QString()}));
    // Configuration A has a mark for each row, B only for row 1. Removing row 2 must turn "TFT"
    // into "TT" and leave the shorter "T" alone.
    w->ToBePublish = QStringList{QStringLiteral("TFT"), QStringLiteral("T")};
    w->failedorok = QStringList{QStringLiteral("TF "), QString()};
    // Row 2 gets no time on purpose: after its removal the 300 of row 3 must sit at index 2, and
    // its recorded flag must have moved with it.
    orrimo::SetCalendarUploadTime(*w, 1, 100);
    orrimo::SetCalendarUploadTime(*w, 3, 300);

    orrimo::RemoveCalendarRow(*w, 2);
    auto* grid = w->control<gui::StyleGrid>(QStringLiteral("local_ics"));
    ASSERT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->CellText(3, 2), QStringLiteral("three"));
    EXPECT_EQ(w->moddate, (QList<double>{0, 100, 300}));
    EXPECT_EQ(w->moddateRecorded, (QList<bool>{false, true, true}));
    EXPECT_EQ(w->ToBePublish, (QStringList{QStringLiteral("TT"), QStringLiteral("T")}));
    EXPECT_EQ(w->failedorok, (QStringList{QStringLiteral("T "), QString()}));
    EXPECT_TRUE(orrimo::ModelConsistent(*w));

    // Two rows are left, so 3 is the first number past the end and 0 the one before the first row;
    // both must throw.
    EXPECT_THROW(orrimo::RemoveCalendarRow(*w, 3), std::out_of_range);
    EXPECT_THROW(orrimo::RemoveCalendarRow(*w, 0), std::out_of_range);
    EXPECT_THROW(orrimo::SetCalendarUploadTime(*w, 5, 1), std::out_of_range);

    // The row below moves up after a removal, so removing row 1 twice empties the list.
    orrimo::RemoveCalendarRow(*w, 1);
    orrimo::RemoveCalendarRow(*w, 1);
    EXPECT_EQ(grid->Rows(), 0);
    EXPECT_EQ(w->moddate, QList<double>{0});
}

// While the "Upload preference" tab shows, the grid's marks are kept before rows change, but only from a grid
// whose rows match the calendar rows.
TEST(CalendarRows, PublishMarksStoredBeforeARowChange)
{
    testsupport::TempHome home;
    StartedWindow w;
    const QString folder = QDir::homePath() + QStringLiteral("/cals/");
    orrimo::AppendCalendarRow(*w, folder, QStringLiteral("a.ics"), QStringLiteral("a"));
    orrimo::AppendCalendarRow(*w, folder, QStringLiteral("b.ics"), QStringLiteral("b"));
    auto* publish = w->control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    publish->AddRow({QStringLiteral("a")});
    publish->AddRow({QStringLiteral("b")});
    publish->setCellChecked(2, 2, true);

    orrimo::StorePublishMarksBeforeRowChange(*w); // Configs tab shown: nothing stored
    EXPECT_EQ(w->ToBePublish.at(0), QString());

    // The tick set above never reached the model, so the rebuild drops it and it has to be set
    // again.
    w->TabPanel1()->setValue(3); // entering the tab rebuilds the grid from the model
    ASSERT_EQ(publish->Rows(), 2);
    publish->setCellChecked(2, 2, true);
    orrimo::StorePublishMarksBeforeRowChange(*w);
    // Row 1 is not ticked and row 2 is, which gives "FT".
    EXPECT_EQ(w->ToBePublish.at(0), QStringLiteral("FT"));

    publish->RemoveRow(1); // the grid no longer matches the rows: its marks would shift
    // The grid now has one row against two calendars. Storing it would cut the marks to one
    // character, so the old "FT" has to stay.
    publish->setCellChecked(2, 1, false);
    orrimo::StorePublishMarksBeforeRowChange(*w);
    EXPECT_EQ(w->ToBePublish.at(0), QStringLiteral("FT"));
}
