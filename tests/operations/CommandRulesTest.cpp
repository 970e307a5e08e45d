// The rules behind adding, deleting and the menus, without windows: the name each selected row
// is deleted by, the count text of status panel 1, which commands an open archive and a
// selection enable, the name New gives a new archive and the command line of "Open with".
#include "operations/AddFiles.h"
#include "operations/CommandStatus.h"
#include "operations/DeleteNames.h"
#include "operations/OpenEntry.h"

#include <gtest/gtest.h>

using namespace kx::operations;

TEST(DeleteEntryName, FolderNameAndEscapes) {
  struct Case {
    const char* folder;
    const char* name;
    const char* sent;
  };
  const Case cases[] = {
      {"", "a.txt", "a.txt"},
      {"d/e", "x.txt", "d/e/x.txt"},
      {"d/", "x.txt", "d/x.txt"},
      {"-d", "y.txt", "c:\\-d/y.txt"},
      {"d/-e", "y.txt", "d/-e/y.txt"},
      {"", "-y.txt", "-y.txt"},
      {"", "a?.txt", "a\\?.txt"},
      {"w*", "[x]", "w\\*/\\[x]"},
      {"b\\s", "c\\d", "b\\\\s/c\\\\d"},
      {"-*", "?", "c:\\-\\*/\\?"},
      {"", "Grüße.txt", "Grüße.txt"},
  };
  // Each failure prints the folder and name of its case, so the failing row of the table can be
  // told apart.
  for (const auto& c : cases)
    EXPECT_EQ(DeleteEntryName(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.sent))
        << c.folder << " | " << c.name;
}

// The singular is used for 0 as well as 1, and the plural only from 2 upward.
TEST(EntryCountText, FileOrFiles) {
  EXPECT_EQ(EntryCountText(0), QStringLiteral("File = 0"));
  EXPECT_EQ(EntryCountText(1), QStringLiteral("File = 1"));
  EXPECT_EQ(EntryCountText(2), QStringLiteral("Files = 2"));
  EXPECT_EQ(EntryCountText(40), QStringLiteral("Files = 40"));
}

// Rows: nothing open enables nothing. An open archive with no selection enables only Add. Exactly
// one selected row enables Open with and Delete. Two or more selected rows enable Delete alone.
// archiveOpen mirrors the first argument in every case.
TEST(StatusOfPopupUnzip, ArchiveAndSelection) {
  struct Case {
    bool open;
    int selected;
    bool openWith, deleteRows, add;
  };
  const Case cases[] = {
      {false, 0, false, false, false}, {true, 0, false, false, true},  {true, 1, true, true, false},
      {true, 2, false, true, false},   {true, 40, false, true, false},
  };
  for (const auto& c : cases) {
    const CommandStatus s = StatusOfPopupUnzip(c.open, c.selected);
    EXPECT_EQ(s.archiveOpen, c.open) << c.open << " " << c.selected;
    EXPECT_EQ(s.openWith, c.openWith) << c.open << " " << c.selected;
    EXPECT_EQ(s.deleteRows, c.deleteRows) << c.open << " " << c.selected;
    EXPECT_EQ(s.add, c.add) << c.open << " " << c.selected;
  }
}

// Only the last suffix is checked, and in any case, so "x.ZIP" stays as it is. "x.zipx" is not
// ".zip" and gains one. A ".zip" in a folder name, as in "/d.zip/x", does not count.
TEST(NewArchiveName, ZipAppendedUnlessThere) {
  const struct {
    const char* chosen;
    const char* name;
  } cases[] = {
      {"/d/x", "/d/x.zip"},           {"/d/x.txt", "/d/x.txt.zip"}, {"/d/x.ZIP", "/d/x.ZIP"},
      {"/d/x.Zip", "/d/x.Zip"},       {"/d/x.zip", "/d/x.zip"},     {"/d.zip/x", "/d.zip/x.zip"},
      {"/d/x.zipx", "/d/x.zipx.zip"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewArchiveName(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.name)) << c.chosen;
}

TEST(OpenedByCommandLine, ShortProgramQuotedFile) {
  // The lambda marks every path it converts: blanks become "_" and "/alias" goes in front. The
  // expected lines therefore show which path went through it.
  const auto shortPath = [](const QString& path) {
    QString s = path;
    // replace works on the copy s in place and returns it, so the caller's path is left untouched.
    return s.replace(QLatin1Char(' '), QLatin1Char('_')).prepend(QStringLiteral("/alias"));
  };
  const struct {
    const char* program;
    const char* file;
    const char* line;
  } cases[] = {
      {"/bin/view", "/t/a.txt", "/bin/view /t/a.txt"},
      {"/my tools/view", "/t/a.txt", "/alias/my_tools/view /t/a.txt"},
      {"/bin/view", "/t/read me.txt", "/bin/view \"/t/read me.txt\""},
      {"/my tools/view", "/t/read me.txt", "/alias/my_tools/view \"/t/read me.txt\""},
  };
  // Rows: the program is converted only when its path holds a blank. The file is never converted;
  // it is wrapped in double quotes only when it holds a blank.
  for (const auto& c : cases)
    EXPECT_EQ(
        OpenedByCommandLine(QString::fromUtf8(c.program), QString::fromUtf8(c.file), shortPath),
        QString::fromUtf8(c.line))
        << c.program;
}
