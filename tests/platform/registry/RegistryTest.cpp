// The registry against a real SQLite file in a temporary folder: typed values, key creation,
// case-insensitive names, enumeration and deletion, protected keys, damaged files that must
// stay untouched, and two processes writing the same value at once.

#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx::registry;

namespace {

// Each test gets its own folder from mkdtemp, removed in TearDown, so no two tests share a
// registry file.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kx-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The folder of the file does not exist yet: the first write makes it.
    file_ = dir_ / "config" / "kestrix" / "registry.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Uses a short-lived Registry; the returned Key stays usable after it is gone, which the tests
  // rely on. EXPECT rather than ASSERT, since the helper returns a value.
  Key create(Hive hive, std::string_view path) {
    auto r = Registry(file_).createKey(hive, path);
    EXPECT_EQ(r.status, Status::Ok) << path;
    return r.value;
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
};

// Reads the whole file as raw bytes; a missing file gives an empty vector.
std::vector<char> bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the missing folders first, since file_ lies two levels below the test folder.
void writeBytes(const std::filesystem::path& file, const std::vector<char>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(RegistryTest, ValuesKeepTypeAndDataAcrossOpenings) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x10, 0x00};
  const struct {
    std::string name;
    Value value;
  } cases[] = {
      {"Text", Value::string("c:\\Temp\\ and ünïcode")},
      {"EmptyText", Value::string("")},
      {"Expand", Value::expandString("%HOME%/kestrix")},
      {"Number", Value::dword(0xDEADBEEF)},
      {"Big", Value::qword(0x0123456789ABCDEFull)},
      {"Bytes", Value::binary(bytes)},
      {"NoBytes", Value::binary({})},
      {"List", Value::multiString({"one", "", "three"})},
      {"", Value::string("the default value")},
  };
  {
    // The key is released at the end of this scope, and the values are then read through a second
    // Registry on the same file.
    const Key key = create(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0");
    for (const auto& c : cases)
      ASSERT_EQ(key.setValue(c.name, c.value), Status::Ok) << c.name;
  }
  // The first write also made the two folders above the file.
  EXPECT_TRUE(std::filesystem::is_regular_file(file_));

  const auto key = Registry(file_).openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0");
  ASSERT_TRUE(key.ok());
  for (const auto& c : cases) {
    const auto got = key.value.queryValue(c.name);
    ASSERT_EQ(got.status, Status::Ok) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
  // The typed accessors return the stored numbers unchanged.
  EXPECT_EQ(key.value.queryValue("Number").value.asDword(), 0xDEADBEEFu);
  EXPECT_EQ(key.value.queryValue("Big").value.asQword(), 0x0123456789ABCDEFull);
  EXPECT_EQ(key.value.queryValue("List").value.strings(),
            (std::vector<std::string>{"one", "", "three"}));
  // A value never written gives NotFound, not an empty value.
  EXPECT_EQ(key.value.queryValue("Absent").status, Status::NotFound);
}

TEST_F(RegistryTest, CreateMakesParentsAndOpenCreatesNothing) {
  const Registry reg(file_);
  // Opening a key when no file exists reports NotFound and must not create the file.
  EXPECT_EQ(reg.openKey(Hive::CurrentUser, "SOFTWARE\\Qel").status, Status::NotFound);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "a read must not create the file";

  const Key deep = create(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0\\HistoryDir");
  EXPECT_EQ(deep.fullName(), "HKEY_CURRENT_USER\\SOFTWARE\\Qel\\Kestrix v2.0\\HistoryDir");
  // Every ancestor now exists, down to the hive root named by "".
  for (const char* parent : {"", "SOFTWARE", "SOFTWARE\\Qel", "SOFTWARE\\Qel\\Kestrix v2.0"})
    EXPECT_TRUE(reg.openKey(Hive::CurrentUser, parent).ok()) << parent;
  EXPECT_EQ(reg.openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Other").status, Status::NotFound);
  // The two hives are separate trees.
  EXPECT_EQ(reg.openKey(Hive::ClassesRoot, "SOFTWARE").status, Status::NotFound);

  // A leading or trailing separator names the same key; opening it again creates nothing new.
  const Key again = create(Hive::CurrentUser, "\\SOFTWARE\\Qel\\");
  // path() drops the outer separators and keeps the spelling given when the key was first made.
  EXPECT_EQ(again.path(), "SOFTWARE\\Qel");
  // SOFTWARE still has exactly one subkey, so making an existing key again adds no duplicate.
  EXPECT_EQ(reg.openKey(Hive::CurrentUser, "SOFTWARE").value.subkeyNames().value,
            std::vector<std::string>{"Qel"});
}

TEST_F(RegistryTest, ANewRegistryNamesTheDrivesFolderBeforeAndAfterItsFileExists) {
  const Registry reg(file_);
  // The class key is named in lower case, so the built-in entry must be found regardless of case.
  const std::string computer = "clsid\\{20d04fe0-3aea-1069-a2d8-08002b30309d}";
  // First pass: no file yet, and the built-in entry must still be readable; the create at the end
  // writes the file, and the second pass checks the entry is still there.
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "file written" : "no file yet");
    const auto key = reg.openKey(Hive::ClassesRoot, computer);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.value.queryValue("").value, Value::string("Computer"));
    // The classes root has CLSID as its only subkey, in that spelling, with or without the file.
    EXPECT_EQ(reg.openKey(Hive::ClassesRoot, "").value.subkeyNames().value,
              std::vector<std::string>{"CLSID"});
    EXPECT_EQ(std::filesystem::exists(file_), written);
    create(Hive::CurrentUser, "SOFTWARE");
  }
}

TEST_F(RegistryTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  const Registry reg(file_);
  const struct {
    std::string keyWritten, valueWritten, keyRead, valueRead;
  } cases[] = {
      {"SOFTWARE\\Qel\\Kestrix v2.0", "MainTop", "software\\QEL\\kestrix V2.0", "MAINTOP"},
      {"Grüße\\Ärger", "Größe", "GRÜSSE", ""}, // ß has no one-letter capital: a different name
      {"Grüße\\Ärger", "Wert", "grüße\\äRGER", "wERT"},
      {"Журнал", "Имя", "ЖУРНАЛ", "имя"},
  };
  // An empty valueRead marks a case where the key lookup itself must fail.
  for (const auto& c : cases) {
    const Key key = create(Hive::CurrentUser, c.keyWritten);
    ASSERT_EQ(key.setValue(c.valueWritten, Value::string(c.keyWritten + c.valueWritten)),
              Status::Ok);
    const auto found = reg.openKey(Hive::CurrentUser, c.keyRead);
    if (c.valueRead.empty()) {
      EXPECT_EQ(found.status, Status::NotFound) << c.keyRead;
      continue;
    }
    ASSERT_TRUE(found.ok()) << c.keyRead;
    // A key found under another spelling reports the spelling it was created with.
    EXPECT_EQ(found.value.path(), c.keyWritten);
    const auto value = found.value.queryValue(c.valueRead);
    ASSERT_TRUE(value.ok()) << c.valueRead;
    EXPECT_EQ(value.value.text(), c.keyWritten + c.valueWritten);
  }

  // Writing under another spelling replaces the value in place and keeps the first spelling.
  const Key key = create(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0");
  ASSERT_EQ(key.setValue("MainLeft", Value::string("5")), Status::Ok);
  // The same value under another spelling keeps its name "MainTop" and its place ahead of MainLeft
  // and takes the new data, since values() lists them in first-write order.
  ASSERT_EQ(key.setValue("mainTOP", Value::string("7")), Status::Ok);
  const auto values = key.values();
  ASSERT_TRUE(values.ok());
  ASSERT_EQ(values.value.size(), 2u);
  EXPECT_EQ(values.value[0].name, "MainTop");
  EXPECT_EQ(values.value[0].value, Value::string("7"));
  EXPECT_EQ(values.value[1].name, "MainLeft");
}

TEST_F(RegistryTest, EnumerateAndDelete) {
  const Registry reg(file_);
  const Key root = create(Hive::ClassesRoot, "Qel Kestrix v2.0");
  create(Hive::ClassesRoot, "Qel Kestrix v2.0\\Shell\\Open\\Command");
  const Key icon = create(Hive::ClassesRoot, "Qel Kestrix v2.0\\DefaultIcon");
  const Key zip = create(Hive::ClassesRoot, ".zip");
  ASSERT_EQ(root.setValue("", Value::string("Zip")), Status::Ok);
  ASSERT_EQ(icon.setValue("", Value::string("/x/kestrix,0")), Status::Ok);
  for (const char* name : {"zeta", "alpha", "", "Mid"})
    ASSERT_EQ(zip.setValue(name, Value::string(name)), Status::Ok);

  // Value names come back in first-write order, the empty default name included; subkeys come back
  // as DefaultIcon then Shell, though Shell was made first.
  EXPECT_EQ(zip.valueNames().value, (std::vector<std::string>{"zeta", "alpha", "", "Mid"}));
  EXPECT_EQ(root.subkeyNames().value, (std::vector<std::string>{"DefaultIcon", "Shell"}));

  // Deleting by name ignores case, and a second delete of the same value reports NotFound.
  EXPECT_EQ(zip.deleteValue(""), Status::Ok);
  EXPECT_EQ(zip.deleteValue("ALPHA"), Status::Ok);
  EXPECT_EQ(zip.deleteValue("alpha"), Status::NotFound);
  EXPECT_EQ(zip.valueNames().value, (std::vector<std::string>{"zeta", "Mid"}));

  // Deleting a tree takes its subkeys and values; the sibling stays.
  EXPECT_EQ(reg.deleteTree(Hive::ClassesRoot, "qel kestrix v2.0"), Status::Ok);
  // The tree was deleted by a lower-case spelling of its name.
  EXPECT_EQ(reg.openKey(Hive::ClassesRoot, "Qel Kestrix v2.0\\Shell").status, Status::NotFound);
  EXPECT_TRUE(reg.openKey(Hive::ClassesRoot, ".zip").ok());
  EXPECT_EQ(reg.deleteTree(Hive::ClassesRoot, "Qel Kestrix v2.0"), Status::NotFound);
  // The hive root, named by "", cannot be deleted as a tree.
  EXPECT_EQ(reg.deleteTree(Hive::ClassesRoot, ""), Status::InvalidName);

  // Handles to deleted keys say so; a key made again under the old name starts empty.
  EXPECT_EQ(icon.queryValue("").status, Status::KeyDeleted);
  EXPECT_EQ(icon.setValue("", Value::string("x")), Status::KeyDeleted);
  const Key reborn = create(Hive::ClassesRoot, "Qel Kestrix v2.0\\DefaultIcon");
  EXPECT_EQ(reborn.queryValue("").status, Status::NotFound);
  EXPECT_TRUE(reborn.valueNames().value.empty());
}

TEST_F(RegistryTest, NameLimits) {
  const Registry reg(file_);
  const struct {
    std::string path;
    Status expected;
  } keys[] = {
      {std::string(255, 'k'), Status::Ok},
      {std::string(256, 'k'), Status::InvalidName},
      {"a\\\\b", Status::InvalidName},
      {std::string(255, 'k') + "\\" + std::string(255, 'k'), Status::Ok},
  };
  // The 255-character limit applies to each path component, not to the whole path, and an empty
  // component between two separators is refused.
  for (const auto& c : keys)
    EXPECT_EQ(reg.createKey(Hive::CurrentUser, c.path).status, c.expected) << c.path.size();

  const Key key = create(Hive::CurrentUser, "Limits");
  // Value names may have up to 16383 characters.
  EXPECT_EQ(key.setValue(std::string(16383, 'v'), Value::string("x")), Status::Ok);
  EXPECT_EQ(key.setValue(std::string(16384, 'v'), Value::string("x")), Status::InvalidName);
}

TEST_F(RegistryTest, ProtectedKeysRefuseWritesButNotReads) {
  const Registry reg(file_);
  const Key zip = create(Hive::ClassesRoot, ".zip");
  ASSERT_EQ(zip.setValue("", Value::string("Other.App")), Status::Ok);
  create(Hive::CurrentUser, "SOFTWARE");
  // Protecting the hive root "" covers every key beneath it.
  ASSERT_EQ(reg.setProtected(Hive::ClassesRoot, "", true), Status::Ok);

  EXPECT_EQ(reg.createKey(Hive::ClassesRoot, "Qel Kestrix v2.0").status, Status::AccessDenied);
  // createKey on an existing key is refused as well, so it counts as a write.
  EXPECT_EQ(reg.createKey(Hive::ClassesRoot, ".zip").status, Status::AccessDenied);
  EXPECT_EQ(zip.setValue("", Value::string("Qel Kestrix v2.0")), Status::AccessDenied);
  EXPECT_EQ(zip.deleteValue(""), Status::AccessDenied);
  EXPECT_EQ(reg.deleteTree(Hive::ClassesRoot, ".zip"), Status::AccessDenied);
  // Reads still work, and opening a key that does not exist reports NotFound rather than
  // AccessDenied.
  EXPECT_EQ(zip.queryValue("").value.text(), "Other.App");
  EXPECT_EQ(reg.openKey(Hive::ClassesRoot, "Qel Kestrix v2.0").status, Status::NotFound);
  EXPECT_TRUE(reg.createKey(Hive::CurrentUser, "SOFTWARE\\Qel").ok()) << "other hive unaffected";

  // A protected key deep down keeps its ancestors from being deleted as a tree.
  create(Hive::CurrentUser, "SOFTWARE\\Qel\\Locked");
  ASSERT_EQ(reg.setProtected(Hive::CurrentUser, "SOFTWARE\\Qel\\Locked", true), Status::Ok);
  // The tree delete is refused as a whole: the protected key and every ancestor remain.
  EXPECT_EQ(reg.deleteTree(Hive::CurrentUser, "SOFTWARE"), Status::AccessDenied);
  EXPECT_TRUE(reg.openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Locked").ok());

  ASSERT_EQ(reg.setProtected(Hive::ClassesRoot, "", false), Status::Ok);
  // Once protection is lifted, the same zip handle writes again.
  EXPECT_EQ(zip.setValue("", Value::string("Qel Kestrix v2.0")), Status::Ok);
}

TEST_F(RegistryTest, DamagedOrForeignFileIsNeverWritten) {
  // Another program's SQLite database, made with SQLite itself.
  const auto foreignFile = dir_ / "foreign.sqlite";
  {
    // Made with SQLite directly, so the file is a valid database whose tables the registry does
    // not know.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreignFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::vector<char> headerThenJunk(4096, '\x5A');
  // The 16-byte SQLite header string, its terminating NUL included, followed by filler, so only
  // the pages are damaged.
  const std::string magic("SQLite format 3", 16);
  std::copy(magic.begin(), magic.end(), headerThenJunk.begin());

  // The text case includes the literal's terminating NUL, since std::end of a string literal
  // points past it.
  const struct {
    const char* what;
    std::vector<char> bytes;
  } cases[] = {
      {"text", std::vector<char>(std::begin("[Settings]\nMainTop=1\n"),
                                 std::end("[Settings]\nMainTop=1\n"))},
      {"a few bytes", {'\x01', '\x02', '\x03'}},
      {"database header, junk pages", headerThenJunk},
      {"another program's database", bytesOf(foreignFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own bytes, so the damaged file exists before the Registry is made.
    writeBytes(file_, c.bytes);
    const Registry reg(file_);
    ::testing::internal::CaptureStderr();
    // Every write is refused with StoreUnavailable and the open fails, all without touching the
    // file.
    EXPECT_EQ(reg.createKey(Hive::CurrentUser, "SOFTWARE\\Qel").status, Status::StoreUnavailable);
    EXPECT_FALSE(reg.openKey(Hive::CurrentUser, "").ok());
    EXPECT_EQ(reg.deleteTree(Hive::CurrentUser, "SOFTWARE"), Status::StoreUnavailable);
    EXPECT_EQ(reg.setProtected(Hive::ClassesRoot, "", true), Status::StoreUnavailable);
    const std::string err = ::testing::internal::GetCapturedStderr();

    // Bytes unchanged, and no rollback journal left beside the file.
    EXPECT_EQ(bytesOf(file_), c.bytes) << "the file was changed";
    EXPECT_FALSE(std::filesystem::exists(file_.string() + "-journal"));
    // The report names the file and is a single line, even though four calls failed.
    EXPECT_NE(err.find(file_.string()), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameValueLeaveAValidFile) {
  constexpr int kRounds = 150;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child closes its own write end first, since read returns 0 only once every write end
      // is closed, its own included.
      close(gate[1]);
      char go;
      // read returns 0 at end of file, once the parent closes; anything else ends the child with
      // 3.
      if (read(gate[0], &go, 1) != 0) // both start when the parent closes the pipe
        _exit(3);
      const Registry reg(file_);
      for (int i = 0; i < kRounds; ++i) {
        // The key is created in every round, so the two processes also race on creating it.
        const auto key = reg.createKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0\\Race");
        if (!key.ok())
          _exit(1);
        const std::string mine = "child" + std::to_string(child) + "-" + std::to_string(i);
        // Exit code 1 marks a failed write, and 2 a read-back that is not some child's string.
        if (key.value.setValue("Shared", Value::string(mine)) != Status::Ok ||
            key.value.setValue("Own" + std::to_string(child), Value::string(mine)) != Status::Ok)
          _exit(1);
        const auto back = key.value.queryValue("Shared");
        if (!back.ok() || back.value.type != ValueType::String ||
            back.value.text().rfind("child", 0) != 0)
          _exit(2);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  // Closing both ends releases both children at once.
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(db);

  // Last writer wins: the value is the final write of one of the two.
  const auto key = Registry(file_).openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0\\Race");
  ASSERT_TRUE(key.ok());
  // With kRounds = 150 the last round is 149, so "Shared" must be "child0-149" or "child1-149",
  // and each Own value holds its own child's final write.
  const std::string last = "-" + std::to_string(kRounds - 1);
  const std::string shared = key.value.queryValue("Shared").value.text();
  EXPECT_TRUE(shared == "child0" + last || shared == "child1" + last) << shared;
  EXPECT_EQ(key.value.queryValue("Own0").value.text(), "child0" + last);
  EXPECT_EQ(key.value.queryValue("Own1").value.text(), "child1" + last);
  // Despite 300 concurrent createKey calls, Qel has exactly one subkey.
  EXPECT_EQ(Registry(file_).openKey(Hive::CurrentUser, "SOFTWARE\\Qel").value.subkeyNames().value,
            std::vector<std::string>{"Kestrix v2.0"});
}

} // namespace
