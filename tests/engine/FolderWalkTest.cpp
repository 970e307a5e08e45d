// The folder walk that fills the list of names to zip, on real folders: every plain file at any
// depth, depth first in name order, hidden files too; no folders, links, fifos or sockets; the
// user interface gets its turn after every 30th file of one folder; a missing folder adds
// nothing; a volume's root is walked only after a Yes; an unreadable folder is passed over.

#include "engine/FolderWalk.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using kx::engine::FolderWalk;

namespace {

namespace stdfs = std::filesystem;

struct User : ScriptedDialogs {
  User() {
    setFailureHandler([](const QString& line) { ADD_FAILURE() << line.toStdString(); });
  }
};

QString Q(const stdfs::path& path) {
  return QString::fromStdString(path.string());
}

// Walks `folder` and returns what it added; `yields` receives the list's length at each turn
// the user interface got.
QStringList Walk(const QString& folder, std::vector<qsizetype>* yields = nullptr) {
  QStringList list;
  FolderWalk walk(list, [&] {
    if (yields)
      yields->push_back(list.size());
  });
  walk.ReadFilesOrFolders(folder);
  return list;
}

void MakeSocket(const stdfs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

} // namespace

TEST(FolderWalk, YieldsAfterEveryThirtiethFileOfAFolder) {
  User user;
  kxtest::TempDir dir;
  for (int i = 0; i < 65; ++i)
    kxtest::writeFile(dir / ("big/f" + std::to_string(100 + i)), "x");
  // Files are counted per folder: 20 here and 20 below make no turn of their own.
  for (int i = 0; i < 20; ++i) {
    kxtest::writeFile(dir / ("two/a" + std::to_string(100 + i)), "x");
    kxtest::writeFile(dir / ("two/sub/b" + std::to_string(100 + i)), "x");
  }

  std::vector<qsizetype> yields;
  const QStringList big = Walk(Q(dir / "big"), &yields);
  EXPECT_EQ(big.size(), 65);
  EXPECT_EQ(yields, (std::vector<qsizetype>{30, 60}));
  EXPECT_EQ(big.first(), Q(dir / "big/f100"));
  EXPECT_EQ(big.last(), Q(dir / "big/f164"));

  yields.clear();
  EXPECT_EQ(Walk(Q(dir / "two"), &yields).size(), 40);
  EXPECT_TRUE(yields.empty());
  EXPECT_TRUE(user.calls().empty());
}

TEST(FolderWalk, AddsOnlyFilesDepthFirst) {
  User user;
  kxtest::TempDir dir;
  const stdfs::path root = dir / "tree";
  kxtest::writeFile(root / "b.txt", "b");
  kxtest::writeFile(root / ".hidden", "h");
  kxtest::writeFile(root / "m/c.txt", "c");
  kxtest::writeFile(root / "m/n/d.txt", "d");
  kxtest::writeFile(root / "z.txt", "z");
  kxtest::writeFile(root / "\xc3\xa9t\xc3\xa9/caf\xc3\xa9.txt", "e"); // "été/café.txt"
  stdfs::create_directories(root / "empty");
  stdfs::create_directories(root / "m/also-empty");

  const QStringList expected = {
      Q(root / ".hidden"), Q(root / "b.txt"),
      Q(root / "m/c.txt"), Q(root / "m/n/d.txt"),
      Q(root / "z.txt"),   QString::fromUtf8("%1/\u00e9t\u00e9/caf\u00e9.txt").arg(Q(root))};
  // With or without the trailing separator the paths come out the same.
  EXPECT_EQ(Walk(Q(root)), expected);
  EXPECT_EQ(Walk(Q(root) + "/"), expected);
  EXPECT_TRUE(Walk(Q(root / "empty")).isEmpty());
  // Only an existing folder is walked.
  EXPECT_TRUE(Walk(Q(root / "missing")).isEmpty());
  EXPECT_TRUE(Walk(Q(root / "b.txt")).isEmpty());
  EXPECT_TRUE(Walk(QString()).isEmpty());
  EXPECT_TRUE(user.calls().empty());
}

TEST(FolderWalk, LeavesOutLinksFifosAndSockets) {
  User user;
  kxtest::TempDir dir;
  const stdfs::path root = dir / "special";
  kxtest::writeFile(root / "plain.txt", "p");
  kxtest::writeFile(dir / "outside/secret.txt", "s");
  stdfs::create_symlink(root / "plain.txt", root / "link-to-file");
  stdfs::create_directory_symlink(dir / "outside", root / "link-to-folder");
  stdfs::create_symlink(root / "gone", root / "broken-link");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  MakeSocket(root / "sock");

  EXPECT_EQ(Walk(Q(root)), QStringList{Q(root / "plain.txt")});
  EXPECT_TRUE(user.calls().empty());
}

TEST(FolderWalk, AVolumeRootIsWalkedOnlyAfterYes) {
  // "/" is the first volume root everywhere; with or without its separator it asks.
  for (const QString& root : {QStringLiteral("/"), QStringLiteral("//")}) {
    User user;
    user.answer(QStringLiteral("Do you really want to add the whole drive ") + root +
                    QStringLiteral("? It is not a good idea to add the drive which is stored "
                                   "many files."),
                Answer::No);
    EXPECT_TRUE(Walk(root).isEmpty());
    EXPECT_TRUE(user.allAnswered());
    EXPECT_EQ(user.beeps(), 1);
    ASSERT_EQ(user.calls(ScriptedDialogs::Kind::Message).size(), std::size_t(1));
    EXPECT_EQ(user.calls(ScriptedDialogs::Kind::Message)[0].buttons, kx::dialogs::Buttons::YesNo);
    EXPECT_EQ(user.calls(ScriptedDialogs::Kind::Message)[0].msgKind,
              kx::dialogs::MsgKind::Confirmation);
  }
}

TEST(FolderWalk, PassesOverAFolderItCannotRead) {
  kxtest::TempDir dir;
  const stdfs::path root = dir / "walk";
  kxtest::writeFile(root / "a.txt", "a");
  kxtest::writeFile(root / "locked/hidden-away.txt", "l");
  kxtest::writeFile(root / "open/b.txt", "b");
  // The unprivileged child must reach the tree; only "locked" is closed to it.
  for (const stdfs::path& p : {dir.path, root, root / "open"})
    stdfs::permissions(p, stdfs::perms::owner_all | stdfs::perms::others_read |
                              stdfs::perms::others_exec | stdfs::perms::group_read |
                              stdfs::perms::group_exec);
  for (const char* f : {"a.txt", "open/b.txt"})
    stdfs::permissions(root / f, stdfs::perms::owner_read | stdfs::perms::owner_write |
                                     stdfs::perms::others_read | stdfs::perms::group_read);
  stdfs::permissions(root / "locked", stdfs::perms::none);

  const QStringList expected = {Q(root / "a.txt"), Q(root / "open/b.txt")};
  const int status = kxtest::runUnprivileged([&] {
    User user;
    const QStringList got = Walk(Q(root));
    return got == expected && user.calls().empty() ? 0 : 1;
  });
  ASSERT_NE(status, kxtest::kCannotDropPrivileges);
  EXPECT_EQ(status, 0);
}
