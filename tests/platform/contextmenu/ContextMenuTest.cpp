// The pure parts of the context-menu registration: reading the action list, editing Thunar's
// uca.xml as text without disturbing the user's actions, and the plan that refuses to replace
// a file of the user's.

#include "platform/contextmenu/FileManagerTexts.h"
#include "platform/contextmenu/MenuActions.h"
#include "platform/contextmenu/Registration.h"
#include "platform/contextmenu/UcaDocument.h"
#include "support/Files.h"

#include <gtest/gtest.h>

using namespace kx::contextmenu;

namespace {

// Tests the context-menu parts that work on text alone. These are the action list shipped in the
// source tree, parse errors with their line numbers, and uca.xml edits that add or remove only
// actions whose unique id has the kestrix-contextmenu- prefix. planChange is also tested as it
// decides what to write or remove. shippedActions reads the list from the source directory and
// returns its parsed actions.
std::vector<MenuAction> shippedActions() {
  const QString text = QString::fromStdString(
      kxtest::readFile(std::string(KX_SOURCE_DIR) + "/platform/contextmenu/contmenu.dll"));
  auto parsed = parseMenuActions(text);
  // EXPECT records a failure without stopping, so std::get below throws if the parse failed.
  EXPECT_TRUE(std::holds_alternative<std::vector<MenuAction>>(parsed));
  return std::get<std::vector<MenuAction>>(parsed);
}

} // namespace

TEST(MenuActions, ShippedListHasAddToForEverythingAndExtractForZip) {
  const std::vector<MenuAction> actions = shippedActions();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].request, Request::AddTo);
  EXPECT_TRUE(actions[0].mimeTypes.isEmpty());
  EXPECT_EQ(actions[1].request, Request::Extract);
  EXPECT_EQ(actions[1].mimeTypes, QStringList{"application/zip"});
}

TEST(MenuActions, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"", 0, "no [action"},
      {"# only a comment\n", 0, "no [action"},
      {"Title=x\n", 1, "before the first"},
      {"[action a]\nTitle=x\n", 1, "no Request"},
      {"[action a]\nRequest=extract\n", 1, "no Title"},
      {"[action a]\nTitle=x\nRequest=delete\n", 3, "add-to or extract"},
      {"[action a]\nTitle=x\nRequest=extract\n[action a]\n", 4, "twice"},
      {"[action a b]\n", 1, "letters, digits"},
      {"[action a]\nTitle=a/b\n", 2, "without '/'"},
      {"[action a]\nTitle=..\n", 2, "without '/'"},
      {"[action a]\nColour=red\n", 2, "unknown setting"},
      {"[menu a]\n", 1, "unknown section"},
      {"[action a\n", 1, "ends with ]"},
      {"[action a]\njust words\n", 2, "Key=value"},
      {"[action a]\nTitle=x\n[action b]\nTitle=y\nRequest=add-to\n", 1, "no Request"},
  };
  for (const Case& c : cases) {
    auto parsed = parseMenuActions(QString::fromUtf8(c.text));
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.text;
    const ParseError& error = std::get<ParseError>(parsed);
    EXPECT_EQ(error.line, c.line) << c.text;
    // Only part of the message is matched, not all of it.
    EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.says)))
        << c.text << " -> " << error.message.toStdString();
  }
}

// Thunar writes its file with one action after another; a user's file may use other layouts.
TEST(UcaDocument, OursComeAndGoWithoutTouchingTheUsersBytes) {
  // A user action with non-ASCII text, an emoji and an escaped entity, whose bytes must come
  // through unchanged.
  const QString userAction =
      QStringLiteral("<action>\n\t<icon>x</icon>\n\t<name>Ünïcødé 🗜 &amp; more</name>\n"
                     "\t<unique-id>1447790475093480-14</unique-id>\n\t<command>echo %f</command>\n"
                     "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n");
  const QString ours = QStringLiteral(
      "<action>\n\t<name>Ours</name>\n\t<unique-id>kestrix-contextmenu-a</unique-id>\n"
      "\t<command>true</command>\n</action>\n");
  // Four layouts: the usual one; one with CRLF, a comment, indentation and no final newline; one
  // with everything on a single line; and an empty list.
  const QString documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + userAction + "</actions>\n",
      "<?xml version=\"1.0\"?>\r\n<!-- mine -->\r\n<actions>\r\n  " + userAction + "  </actions>",
      "<actions>" + QString(userAction).remove('\n') + "</actions>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n",
  };
  for (const QString& doc : documents) {
    auto added = withOurActions(doc, QStringLiteral("kestrix-contextmenu-"), {ours});
    ASSERT_TRUE(std::holds_alternative<QString>(added)) << doc.toStdString();
    const QString& with = std::get<QString>(added);
    // After adding there is exactly one copy of ours, and the user's name text is there only if
    // the input had it.
    EXPECT_EQ(with.count(QStringLiteral("kestrix-contextmenu-a")), 1) << with.toStdString();
    EXPECT_EQ(with.contains(QStringLiteral("🗜 &amp; more")),
              doc.contains(QStringLiteral("🗜 &amp; more")));

    // Adding again replaces ours; taking ours out gives the user's document back exactly.
    auto again = withOurActions(with, QStringLiteral("kestrix-contextmenu-"), {ours});
    ASSERT_TRUE(std::holds_alternative<QString>(again));
    // Adding to a document that already holds ours gives the same text, so registering again does
    // not pile up entries.
    EXPECT_EQ(std::get<QString>(again), with);
    auto removed = withOurActions(with, QStringLiteral("kestrix-contextmenu-"), {});
    ASSERT_TRUE(std::holds_alternative<QString>(removed));
    // Removing with an empty list restores the exact input, line endings included.
    EXPECT_EQ(std::get<QString>(removed), doc);
  }

  // An empty list written as one tag opens up for ours.
  auto opened = withOurActions(QStringLiteral("<actions/>\n"), "kestrix-contextmenu-", {ours});
  ASSERT_TRUE(std::holds_alternative<QString>(opened));
  // The self-closing list is opened into start and end tags, with ours between them.
  EXPECT_EQ(std::get<QString>(opened), "<actions>\n" + ours + "</actions>\n");
}

TEST(UcaDocument, RefusesWhatIsNotAListOfActions) {
  const char* documents[] = {
      "",
      "<actions>\n<action><name>x</name>\n</actions>\n", // unclosed action
      "<actions>\n</actions>\n<actions/>",               // two roots
      "<settings>\n</settings>\n",                       // another file's root
      "<actions>\n<action>&bogus;</action>\n</actions>", // undefined entity
  };
  // Each document must be refused even when there is nothing to add.
  for (const char* doc : documents)
    EXPECT_TRUE(std::holds_alternative<UcaError>(
        withOurActions(QString::fromUtf8(doc), QStringLiteral("kestrix-contextmenu-"), {})))
        << doc;
}

TEST(Plan, AFileOfTheUsersWhereOursGoesRefusesEverything) {
  const std::vector<MenuAction> actions = shippedActions();
  // planChange learns the file-system state only from the Snapshot, so these paths need not exist.
  Locations where{"/h/kio", "/h/scripts", "/h/Thunar/uca.xml", {}};
  Snapshot now;
  // A foreign file at the path of the first action's script makes registering refuse with a
  // message instead of a plan.
  now.otherFiles << "/h/scripts/" + actions[0].title;
  auto plan = planChange(Mode::Register, actions, "/p/kestrix", where, now);
  ASSERT_TRUE(std::holds_alternative<QString>(plan));
  EXPECT_TRUE(std::get<QString>(plan).contains("is not Kestrix's"));

  // Unregistering takes away only ours; a user's uca.xml without ours is not rewritten.
  now.ourFiles << "/h/kio/kestrix-contextmenu-old.desktop";
  now.userActions = QByteArray("<actions>\n</actions>\n");
  auto removal = planChange(Mode::Unregister, actions, "/p/kestrix", where, now);
  ASSERT_TRUE(std::holds_alternative<Plan>(removal));
  // Only the files already marked as ours are removed. The user's uca.xml, holding none of ours,
  // gets no write.
  EXPECT_EQ(std::get<Plan>(removal).removals, now.ourFiles);
  EXPECT_TRUE(std::get<Plan>(removal).writes.empty());
}
