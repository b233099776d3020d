// The SMTP rules window behind "Edit": it shows the rules and the sender, "Close" turns its rows into rules
// (rows without server, login and password dropped wherever they stand) and chooses the server, and a mail of
// "Upload All" then goes through the chosen rule's server (aiosmtpd).
#include "tests/app/publish/publish_fixture.h"

#include "app/settings/smtp_list.h"
#include "platform/gui/list_box.h"
#include "support/smtp_server.h"
#include "support/temp_home.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orrimo::SMTPList;
namespace Globals = orrimo::Globals;

namespace {

QStringList row(const char* a, const char* b, const char* c, const char* d, const QString& server, const char* login,
                const char* password, const QString& port)
{
    return {QString::fromLatin1(a),
            QString::fromLatin1(b),
            QString::fromLatin1(c),
            QString::fromLatin1(d),
            server,
            QString::fromLatin1(login),
            QString::fromLatin1(password),
            port};
}

SMTPList* openRulesWindow(orrimo::Window1& w)
{
    w.control<QPushButton>(QStringLiteral("PushButton1"))->click();
    const auto windows = w.findChildren<SMTPList*>();
    return windows.isEmpty() ? nullptr : windows.last();
}

void fillRows(SMTPList* window, const QList<QStringList>& rows)
{
    auto* table = window->control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    table->DeleteAllRows();
    for (const QStringList& cells : rows) {
        table->AddRow(QString());
        for (int col = 0; col < cells.size(); ++col)
            table->setCell(table->ListCount() - 1, col, cells[col]);
    }
}

QString field(orrimo::Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

} // namespace

TEST(SmtpRules, RowsThatBecomeRules)
{
    struct Case
    {
        const char* name;
        QList<QStringList> rows;
        QStringList servers;
        QList<int> ports;
    };
    const QList<Case> cases = {
        {"no rows", {}, {}, {}},
        {"only the empty row", {row("", "", "", "", "", "", "", "")}, {}, {}},
        {"an emptied rule between two", // its blank patterns would fit every address
         {row("10", "", "", "", "a", "", "", "25"), row("", "", "", "", "", "", "", ""),
          row("", "", "", "", "c", "", "", "587")},
         {"a", "c"},
         {25, 587}},
        {"a row of patterns and a port only",
         {row("192", "168", "", "", "", "", "", "25"), row("", "", "", "", "", "l", "", "")},
         {""},
         {0}},
        {"a login or a password alone makes a rule",
         {row("", "", "", "", "", "", "p", "x"), row("", "", "", "", "", "l", "", " 465 ")},
         {"", ""},
         {0, 465}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SMTPRule> rules = orrimo::RulesFromRows(c.rows);
        QStringList servers;
        QList<int> ports;
        for (const SMTPRule& r : rules) {
            servers.append(r.serverSMTP);
            ports.append(r.portSMTP);
        }
        EXPECT_EQ(servers, c.servers);
        EXPECT_EQ(ports, c.ports);
    }
}

TEST(SmtpRules, CloseChoosesTheServerAndTheMailGoesThroughIt)
{
    testsupport::SmtpServerOptions options;
    options.user = QStringLiteral("mailer");
    options.password = QStringLiteral("mailpass");
    testsupport::SmtpServer smtp;
    ASSERT_TRUE(smtp.start(options)) << smtp.error().toStdString();
    QTemporaryDir published;

    publishtest::PublishWindow w({QStringLiteral("A")});
    w.addCalendar(QStringLiteral("one"));
    w.enterUploadTab();
    // One rule already: "Edit" shows it, then the empty row for a new one, and the sender.
    Globals::nbconfigSMTP = 1;
    Globals::ResizeSmtpRules(1);
    Globals::serverSMTP[1] = QStringLiteral("old.example");
    Globals::portSMTP[1] = 26;
    w->control<QLineEdit>(QStringLiteral("EmailFrom"))->setText(QStringLiteral("old@example.org"));
    SMTPList* window = openRulesWindow(*w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SMTP servers"));
    EXPECT_EQ(window->rows(), (QList<QStringList>{row("", "", "", "", "old.example", "", "", "26"),
                                                  row("", "", "", "", "", "", "", "")}));
    EXPECT_EQ(window->control<QLineEdit>(QStringLiteral("EFEmailFrom"))->text(), QStringLiteral("old@example.org"));

    // A rule for another network, an emptied rule, and the rule that fits any address.
    const QString port = QString::number(smtp.port());
    fillRows(window,
             {row("250", "250", "250", "250", "elsewhere.example", "x", "y", "25"), row("", "", "", "", "", "", "", ""),
              row("", " ", "", "", "127.0.0.1", "mailer", "mailpass", port)});
    window->control<QLineEdit>(QStringLiteral("EFEmailFrom"))->setText(QStringLiteral("me@example.org"));
    window->control<QPushButton>(QStringLiteral("PushButton1"))->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return w->findChildren<SMTPList*>().isEmpty(); }));
    EXPECT_EQ(Globals::nbconfigSMTP, 2);
    EXPECT_EQ(field(*w, "EmailSMTP"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(field(*w, "EmailLogin"), QStringLiteral("mailer"));
    EXPECT_EQ(field(*w, "EmailPassword"), QStringLiteral("mailpass"));
    EXPECT_EQ(field(*w, "EmailPort"), port);
    EXPECT_EQ(field(*w, "EmailFrom"), QStringLiteral("me@example.org"));

    // The rules reach the file with the next save: no third rule, no emptied one.
    w->TabPanel1()->setValue(0);
    auto file = std::make_unique<plist>(platform::FolderItem(startuptest::prefsPath()));
    EXPECT_EQ(file->root->GetInteger(QStringLiteral("configSMTP"), -1), 2);
    EXPECT_EQ(file->root->child(QStringLiteral("serverSMTP"))->GetValue(QStringLiteral("2")),
              QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(file->root->child(QStringLiteral("serverSMTP"))->Exists(QStringLiteral("3")));
    w.enterUploadTab();

    // "Upload All" into a local folder mails through the chosen server.
    w->protocole[0] = 1;
    w->path[0] = published.path() + QLatin1Char('/');
    w->ToBePublish[0] = QStringLiteral("T");
    w->EmailAdress[0] = QStringLiteral("someone@example.org");
    w->EmailChanged[0] = true;
    w->showpublish();
    ASSERT_TRUE(w.uploadAll());
    ASSERT_TRUE(smtp.waitForMessages(1)) << w.messageLine().toStdString();
    const auto mails = smtp.messages();
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("me@example.org"));
    EXPECT_EQ(mails[0].rcptTo, QStringList{QStringLiteral("someone@example.org")});
    EXPECT_EQ(mails[0].authLogin, QStringLiteral("mailer"));
}

// The title bar's close box discards every edit; a row typed at the end gets an empty row after it.
TEST(SmtpRules, CloseBoxDiscardsAndTheTableKeepsAnEmptyLastRow)
{
    publishtest::PublishWindow w({QStringLiteral("A")});
    w.enterUploadTab();
    Globals::nbconfigSMTP = 0;
    Globals::ResizeSmtpRules(0);
    w->control<QLineEdit>(QStringLiteral("EmailSMTP"))->setText(QStringLiteral("kept.example"));
    const QString sender = field(*w, "EmailFrom");
    SMTPList* window = openRulesWindow(*w);
    ASSERT_NE(window, nullptr);
    auto* table = window->control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    ASSERT_EQ(table->ListCount(), 1);
    table->setCell(0, 7, QStringLiteral("25")); // a port alone adds no row
    table->setListIndex(0);
    EXPECT_EQ(table->ListCount(), 1);
    table->setCell(0, 4, QStringLiteral("new.example"));
    table->setListIndex(-1);
    table->setListIndex(0);
    EXPECT_EQ(table->ListCount(), 2);
    window->control<QLineEdit>(QStringLiteral("EFEmailFrom"))->setText(QStringLiteral("x@example.org"));
    window->close();
    EXPECT_EQ(Globals::nbconfigSMTP, 0);
    EXPECT_EQ(field(*w, "EmailSMTP"), QStringLiteral("kept.example"));
    EXPECT_EQ(field(*w, "EmailFrom"), sender);
}
