// kestrix-reg, run as a real program beside this test: adds, queries, exports and deletes, each
// step checked by its output and exit code, and what it wrote read back through the library.

#include "platform/registry/Registry.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx::registry;

namespace {

// exitCode stays -1 when the pipe cannot be made or the tool did not exit normally, a value no
// step expects.
struct ToolRun {
  int exitCode = -1;
  std::string output; // standard output and standard error together
};

ToolRun runTool(const std::vector<std::string>& args) {
  // The tool is looked up beside the running test binary, so both must be built into the same
  // folder.
  const auto tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kestrix-reg";
  int out[2];
  if (pipe(out) != 0)
    return {};
  const pid_t pid = fork();
  // In the child, standard output and standard error both go to the pipe, so output holds them
  // interleaved; both pipe ends are then closed, leaving only the duplicated descriptors.
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    // argv[0] is the tool's path; execv keeps the current environment, so the tool sees the
    // variable the fixture set.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    // Reached only when execv fails; 127 matches no expected exit code.
    _exit(127);
  }
  // The parent must close its write end, or read would never see end of file and the loop would
  // block after the child exits.
  close(out[1]);
  ToolRun run;
  char buf[4096];
  ssize_t n;
  // All output is read before waitpid, so a child that fills the pipe is never left waiting on a
  // parent that is waiting for it.
  while ((n = read(out[0], buf, sizeof buf)) > 0)
    run.output.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class RegToolTest : public ::testing::Test {
protected:
  kxtest::TempDir dir_{"kx-regtool"};
  std::filesystem::path file_ = dir_ / "registry.sqlite";
  // Declared after file_, so it is built once file_ exists; it points the tool at the same SQLite
  // file the library reads at the end of each test.
  kxtest::EnvGuard registry_{"KESTRIX_REGISTRY", file_.c_str()};
};

// Mixed-case root; later steps write and query it in other spellings.
const std::string kRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Qel\\Kestrix v2.0";
const std::string kDone = "The operation completed successfully.";
const std::string kMissing = "ERROR: The system was unable to find the specified registry key";

TEST_F(RegToolTest, AddQueryExportDeleteRoundTrip) {
  // Steps run in order against one registry file, each relying on the ones before; expected holds
  // pieces that must each appear somewhere in the output, in any order.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> expected; // pieces of the output
  } steps[] = {
      {{"add", kRoot, "/v", "MainTop", "/d", "120"}, 0, {kDone}},
      {{"ADD", "hkcu\\software\\qel\\kestrix v2.0", "/v", "MainLeft", "/t", "REG_DWORD", "/d",
        "0x10"},
       0,
       {kDone}},
      {{"add", "HKCR\\.zip", "/ve", "/d", "Qel Kestrix v2.0"}, 0, {kDone}},
      {{"add", "HKCU\\Odd", "/v", "Bytes", "/t", "reg_binary", "/d", "0aff"}, 0, {kDone}},
      {{"add", "HKCU\\Odd", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b c"}, 0, {kDone}},
      {{"add", "HKCU\\Odd", "/v", "Bad", "/t", "REG_DWORD", "/d", "ten"}, 1, {"ERROR:"}},
      {{"add", "HKCU\\Odd", "/v", "Bad", "/t", "REG_WHATEVER"}, 1, {"ERROR:"}},
      {{"add", "HKLM\\SOFTWARE", "/v", "x", "/d", "1"}, 1, {"ERROR: Invalid key name."}},
      {{"add", kRoot, "/v"}, 1, {"ERROR: Invalid syntax."}},
      {{"frobnicate", kRoot}, 1, {"ERROR: Invalid syntax."}},
      {{"query", kRoot},
       0,
       {"\n" + kRoot + "\n", "    MainTop    REG_SZ    120\n",
        "    MainLeft    REG_DWORD    0x10\n"}},
      {{"query", kRoot, "/v", "maintop"}, 0, {"    MainTop    REG_SZ    120\n"}},
      {{"query", "HKCR\\.zip", "/ve"}, 0, {"    (Default)    REG_SZ    Qel Kestrix v2.0\n"}},
      {{"query", "HKCU\\Odd"},
       0,
       {"    Bytes    REG_BINARY    0AFF\n", "    List    REG_MULTI_SZ    a\\0b c\n"}},
      {{"query", "HKCU", "/s"}, 0, {kRoot + "\n    MainTop", "HKEY_CURRENT_USER\\Odd\n"}},
      {{"export"},
       0,
       {"Windows Registry Editor Version 5.00\n",
        "[" + kRoot + "]\n\"MainTop\"=\"120\"\n\"MainLeft\"=dword:00000010\n",
        "[HKEY_CLASSES_ROOT\\.zip]\n@=\"Qel Kestrix v2.0\"\n", "\"Bytes\"=hex:0a,ff\n",
        "\"List\"=hex(7):61,00,00,00,62,00,20,00,63,00,00,00,00,00\n"}},
      {{"delete", kRoot, "/v", "MAINTOP", "/f"}, 0, {kDone}},
      {{"query", kRoot, "/v", "MainTop"}, 1, {kMissing}},
      {{"delete", kRoot, "/v", "MainTop"}, 1, {kMissing}},
      {{"protect", "HKCR"}, 0, {kDone}},
      {{"delete", "HKCR\\.zip", "/ve"}, 1, {"ERROR: Access is denied."}},
      {{"add", "HKCR\\Qel Kestrix v2.0", "/ve", "/d", "Zip"}, 1, {"ERROR: Access is denied."}},
      {{"unprotect", "HKCR"}, 0, {kDone}},
      {{"delete", "HKCU\\SOFTWARE"}, 0, {kDone}},
      {{"query", "HKCU\\SOFTWARE\\Qel"}, 1, {kMissing}},
  };
  // The lower-case second step lands in the same key, so the query of kRoot lists both values;
  // "0aff" shows as 0AFF, both Bad writes fail, HKLM is refused, and protect blocks writes under
  // HKCR until unprotect.
  for (const auto& step : steps) {
    std::string line;
    for (const auto& a : step.args)
      line += a + " ";
    // The joined arguments label any failure with the step that caused it, and the full output is
    // printed with every mismatch.
    SCOPED_TRACE(line);
    const ToolRun run = runTool(step.args);
    EXPECT_EQ(run.exitCode, step.exitCode) << run.output;
    for (const auto& piece : step.expected)
      EXPECT_NE(run.output.find(piece), std::string::npos) << "missing: " << piece << "\n"
                                                           << run.output;
  }

  // What the tool wrote is what the library reads.
  const Registry reg(file_);
  // Reading back through the library: the multi-string split at its \0 into "a" and "b c", the
  // refused Bad value is absent, and deleting HKCU\SOFTWARE took its whole tree.
  const auto zip = reg.openKey(Hive::ClassesRoot, ".zip");
  ASSERT_TRUE(zip.ok());
  EXPECT_EQ(zip.value.queryValue("").value, Value::string("Qel Kestrix v2.0"));
  const auto odd = reg.openKey(Hive::CurrentUser, "Odd");
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd.value.queryValue("List").value.strings(), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(odd.value.queryValue("Bad").status, Status::NotFound);
  EXPECT_EQ(reg.openKey(Hive::CurrentUser, "SOFTWARE").status, Status::NotFound);
}

TEST_F(RegToolTest, ExportToFileAndQueryOfEmptyRegistry) {
  // With no registry file yet, a query fails with the missing-key message and must leave no file
  // behind.
  const ToolRun empty = runTool({"query", "HKCU\\SOFTWARE"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.output.find(kMissing), std::string::npos) << empty.output;
  EXPECT_FALSE(std::filesystem::exists(file_)) << "a query must not create the registry";

  ASSERT_EQ(runTool({"add", "HKCR\\Qel Kestrix v2.0\\Shell\\Open\\Command", "/ve", "/d",
                     "\"/opt/kestrix\" \"%1\""})
                .exitCode,
            0);
  const auto reg = dir_ / "out.reg";
  // Given a file name, export writes there, and only the named key and the keys below it.
  ASSERT_EQ(runTool({"export", "HKCR\\Qel Kestrix v2.0", reg.string()}).exitCode, 0);
  std::ifstream in(reg);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Each key on the way down gets its own section even without values, a blank line ends every
  // section, and quotes inside the value are escaped with backslashes.
  EXPECT_EQ(text, "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CLASSES_ROOT\\Qel Kestrix v2.0]\n\n"
                  "[HKEY_CLASSES_ROOT\\Qel Kestrix v2.0\\Shell]\n\n"
                  "[HKEY_CLASSES_ROOT\\Qel Kestrix v2.0\\Shell\\Open]\n\n"
                  "[HKEY_CLASSES_ROOT\\Qel Kestrix v2.0\\Shell\\Open\\Command]\n"
                  "@=\"\\\"/opt/kestrix\\\" \\\"%1\\\"\"\n\n");
}

TEST_F(RegToolTest, ImportReadsBackWhatExportWrote) {
  // Values chosen to stress the text format: names and data with quotes, backslashes and non-ASCII
  // characters, a DWORD above 2^31 - 1, an empty binary, and 300 bytes that need several lines.
  const std::uint8_t bytes[] = {0x00, 0x7F, 0xFF};
  const struct {
    const char* name;
    Value value;
  } values[] = {
      {"", Value::string("default")},
      {"Quotes \"and\" back\\slashes", Value::string("c:\\Temp\\ \"quoted\"")},
      {"Unicode", Value::string("Grüße, Журнал, 𝄞")},
      {"Expand", Value::expandString("%HOME%/Grüße")},
      {"List", Value::multiString({"one", "", "𝄞 three"})},
      {"Number", Value::dword(4000000000u)},
      {"Big", Value::qword(0x0102030405060708ull)},
      {"Bytes", Value::binary(bytes)},
      {"Empty", Value::binary({})},
      // Long enough to be exported over several continued lines.
      {"Long", Value::binary(std::vector<std::uint8_t>(300, 0xAB))},
  };
  // Values are written by the library, exported by the tool, deleted, imported by the tool, then
  // read back and compared one by one.
  const Registry reg(file_);
  {
    const auto key = reg.createKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0\\Sub");
    ASSERT_TRUE(key.ok());
    for (const auto& v : values)
      ASSERT_EQ(key.value.setValue(v.name, v.value), Status::Ok) << v.name;
  }
  const auto saved = dir_ / "saved.reg";
  ASSERT_EQ(runTool({"export", "HKCU\\SOFTWARE", saved.string()}).exitCode, 0);
  {
    std::ifstream in(saved);
    std::string line;
    int continued = 0;
    while (std::getline(in, line)) {
      // 300 bytes written as "ab," are about 900 characters, so keeping lines to 80 takes roughly
      // a dozen lines ending in a backslash; at least 5 is required.
      EXPECT_LE(line.size(), 80u) << line;
      continued += !line.empty() && line.back() == '\\';
    }
    EXPECT_GE(continued, 5);
  }
  // Removing the tree first means every value found afterwards came from the import.
  ASSERT_EQ(reg.deleteTree(Hive::CurrentUser, "SOFTWARE"), Status::Ok);

  const ToolRun imported = runTool({"import", saved.string()});
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  const auto key = reg.openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0\\Sub");
  ASSERT_TRUE(key.ok());
  for (const auto& v : values) {
    const auto got = key.value.queryValue(v.name);
    ASSERT_TRUE(got.ok()) << v.name;
    EXPECT_EQ(got.value, v.value) << v.name;
  }

  // A hand-written file: continued hex lines, deletions of a value and of a whole key, and a
  // broken line that stops the import with its line number.
  const auto edited = dir_ / "edited.reg";
  std::ofstream(edited) << "Windows Registry Editor Version 5.00\r\n\r\n"
                           "; seeds odd values\r\n"
                           "[HKEY_CURRENT_USER\\SOFTWARE\\Qel\\Kestrix v2.0]\r\n"
                           "\"MainTop\"=dword:00000010\r\n"
                           "\"Blob\"=hex:01,02,\\\r\n"
                           "  03,04\r\n"
                           "[HKEY_CURRENT_USER\\SOFTWARE\\Qel\\Kestrix v2.0\\Sub]\r\n"
                           "\"Number\"=-\r\n"
                           "[-HKEY_CLASSES_ROOT\\Nothing\\Here]\r\n"
                           "[HKCR\\.zip]\r\n"
                           "@=\"Qel Kestrix v2.0\"\r\n"
                           "\"Broken\"=dword:nonsense\r\n"
                           "\"After\"=\"never written\"\r\n";
  const ToolRun partial = runTool({"import", edited.string()});
  // The import stops with exit 1 at that line but keeps what came before it: MainTop, Blob, the
  // removed Number and the .zip default are applied, and After is never reached.
  EXPECT_EQ(partial.exitCode, 1);
  EXPECT_NE(partial.output.find("Line 13"), std::string::npos) << partial.output;
  const auto root = reg.openKey(Hive::CurrentUser, "SOFTWARE\\Qel\\Kestrix v2.0");
  // dword:00000010 reads back as 16, and the continued hex lines join into four bytes.
  EXPECT_EQ(root.value.queryValue("MainTop").value, Value::dword(16));
  const std::uint8_t blob[] = {1, 2, 3, 4};
  EXPECT_EQ(root.value.queryValue("Blob").value, Value::binary(blob));
  // key is the Sub handle opened before the import; the "=-" line removed its Number value.
  EXPECT_EQ(key.value.queryValue("Number").status, Status::NotFound);
  const auto zip = reg.openKey(Hive::ClassesRoot, ".zip");
  EXPECT_EQ(zip.value.queryValue("").value, Value::string("Qel Kestrix v2.0"));
  EXPECT_EQ(zip.value.queryValue("After").status, Status::NotFound);

  const auto notReg = dir_ / "notes.txt";
  std::ofstream(notReg) << "MainTop=1\n";
  // A file without the version header is refused outright.
  EXPECT_EQ(runTool({"import", notReg.string()}).exitCode, 1);
}

} // namespace
