// The registration tool end to end, as the settings window starts it: the built regsvr32.exe
// and the shipped contmenu.dll in a temporary home. Each installed entry is then run the way
// its file manager runs it (GLib's launcher for the desktop Exec line, Thunar's quoting and
// /bin/sh -c for uca.xml, the Nautilus script in the current folder with relative names), and
// a stand-in program beside contmenu.dll records the arguments it got; once, the add-to entry
// starts the real program and the archive it makes is checked with unzip.

#include "platform/fs/Folders.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kxtest::quote;
using kxtest::readFile;
using kxtest::writeFile;
using Args = std::vector<std::string>;

const std::string kAddTo = "6AprQelKestrixAddToQelAddedTo";
const std::string kExtract = "6AprQelKestrixAddToQelExtract";
const std::string kAddId = "add-to-archive";
const std::string kAddTitle = "Add to archive (Kestrix)";
const std::string kExtractId = "extract";
const std::string kExtractTitle = "Extract archive (Kestrix)";

// Records its arguments, one NUL after each, in "argv" beside itself; written under another
// name first so a reader never sees half of it.
const char kStandIn[] = "#!/bin/sh\n"
                        "out=${0%/*}/argv\n"
                        "printf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";

std::string tool() {
  return kx::fs::programFolder() + "system/regsvr32.exe";
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// True when an Exec value follows the desktop entry rules to the letter, as KIO applies them
// (GLib's launcher forgives more): after the key file's escapes are undone, a reserved
// character outside quotes, or a ", `, $ or \ inside double quotes without its backslash,
// is a fault.
bool strictExec(const QString& value) {
  QString exec;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      exec += value[i];
      continue;
    }
    const QChar c = value[++i];
    exec += c == 's' ? QChar(' ') : c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
  }
  const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\') {
      if (i + 1 == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1]))
        return false;
      ++i;
    } else if (quoted ? (c == '`' || c == '$') : reserved.contains(c)) {
      return false;
    }
  }
  return !quoted;
}

class ContextMenuTool : public ::testing::Test {
protected:
  kxtest::TempDir root_{"kxctx"};
  kxtest::EnvGuard home_{"HOME", (root_ / "home").c_str()};
  kxtest::EnvGuard data_{"XDG_DATA_HOME", (root_ / "data").c_str()};
  kxtest::EnvGuard config_{"XDG_CONFIG_HOME", (root_ / "config").c_str()};
  kxtest::EnvGuard dirs_{"XDG_CONFIG_DIRS", (root_ / "etc-xdg").c_str()};
  kxtest::EnvGuard windir_{"KESTRIX_WINDIR", (root_ / "win").c_str()};

  // A program folder whose path needs quoting everywhere, with the shipped action list and
  // the stand-in program.
  fs::path programFolder(const std::string& name = "prog 'dir' $HOME é") {
    const fs::path folder = root_ / name;
    writeFile(folder / "contmenu.dll", readFile(kx::fs::programFolder() + "contmenu.dll"));
    writeFile(folder / "kestrix", kStandIn);
    fs::permissions(folder / "kestrix", fs::perms::owner_all);
    return folder;
  }

  kxtest::Command run(const Args& args) {
    std::string command = quote(tool());
    for (const std::string& a : args)
      command += " " + quote(a);
    return kxtest::shell(command);
  }

  fs::path serviceMenu(const std::string& id) const {
    return root_ / "data/kio/servicemenus" / ("kestrix-contextmenu-" + id + ".desktop");
  }
  fs::path script(const std::string& title) const {
    return root_ / "data/nautilus/scripts" / title;
  }
  fs::path uca() const { return root_ / "config/Thunar/uca.xml"; }

  // The stand-in's arguments from its last start; empty when it was not started in time.
  static Args takeArguments(const fs::path& program) {
    const fs::path file = program / "argv";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string bytes = readFile(file);
    fs::remove(file);
    Args args;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1)
      args.push_back(bytes.substr(start, end - start));
    return args;
  }

  // Dolphin: the action's Exec line started by GLib's desktop launcher, which follows the
  // same Exec rules as KIO.
  void viaDolphin(const std::string& id, const Args& items) {
    std::string exec;
    for (const QString& line : q(readFile(serviceMenu(id))).split('\n'))
      if (line.startsWith("Exec="))
        exec = line.toStdString();
    ASSERT_FALSE(exec.empty());
    EXPECT_TRUE(strictExec(q(exec.substr(5)))) << exec;
    const fs::path launcher = root_ / "launch.desktop";
    writeFile(launcher, "[Desktop Entry]\nType=Application\nName=launch\n" + exec + "\n");
    QStringList args{"launch", q(launcher.string())};
    for (const std::string& item : items)
      args << q(item);
    EXPECT_EQ(QProcess::execute("gio", args), 0);
  }

  // Thunar: the selected paths, each shell-quoted, in place of %F or %f; the command run with
  // /bin/sh -c in the first item's folder.
  void viaThunar(const std::string& id, const Args& items) {
    QXmlStreamReader xml(q(readFile(uca())));
    QString command, uniqueId;
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement) {
        if (xml.name() == QLatin1String("unique-id"))
          uniqueId = xml.readElementText();
        else if (xml.name() == QLatin1String("command") && command.isEmpty())
          command = xml.readElementText();
      } else if (xml.isEndElement() && xml.name() == QLatin1String("action")) {
        if (uniqueId == q("kestrix-contextmenu-" + id))
          break;
        command.clear();
      }
    ASSERT_FALSE(command.isEmpty());
    QString all;
    for (const std::string& item : items)
      all += (all.isEmpty() ? "" : " ") + q(quote(item));
    QString expanded;
    for (qsizetype i = 0; i < command.size(); ++i) {
      if (command[i] == '%' && i + 1 < command.size()) {
        const QChar code = command[++i];
        expanded += code == 'F' ? all : code == 'f' ? q(quote(items.front())) : QString(code);
      } else {
        expanded += command[i];
      }
    }
    QProcess sh;
    sh.setWorkingDirectory(q(fs::path(items.front()).parent_path().string()));
    sh.start("/bin/sh", {"-c", expanded});
    EXPECT_TRUE(sh.waitForFinished(20000));
  }

  // Nautilus: the script run in the current folder with the names relative to it.
  void viaNautilus(const std::string& title, const fs::path& folder, const Args& names) {
    QStringList args;
    for (const std::string& name : names)
      args << q(name);
    QProcess p;
    p.setWorkingDirectory(q(folder.string()));
    p.start(q(script(title).string()), args);
    EXPECT_TRUE(p.waitForFinished(20000));
  }
};

bool executableByAll(const fs::path& path) {
  const fs::perms p = fs::status(path).permissions();
  return (p & fs::perms::owner_exec) != fs::perms::none &&
         (p & fs::perms::others_exec) != fs::perms::none;
}

TEST_F(ContextMenuTool, EveryFileManagerStartsTheProgramWithTheRequests) {
  const fs::path program = programFolder();
  const std::string dll = (program / "contmenu.dll").string();
  // Twice: the second time replaces the first.
  for (int i = 0; i < 2; ++i) {
    const kxtest::Command result = run({"/s", dll});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
  }
  for (const fs::path& file :
       {serviceMenu(kAddId), serviceMenu(kExtractId), script(kAddTitle), script(kExtractTitle)})
    EXPECT_TRUE(executableByAll(file)) << file;
  const QString actions = q(readFile(uca()));
  EXPECT_EQ(actions.count("<unique-id>kestrix-contextmenu-"), 2);
  for (const char* folder : {"data/kio/servicemenus", "data/nautilus/scripts"})
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / folder), fs::directory_iterator()), 2);

  // The archive goes beside the first item and takes its name without the last extension.
  struct Case {
    std::string first;  // relative to the work folder; a trailing '/' makes a folder
    std::string target; // relative to the work folder
  };
  const Case cases[] = {
      {"photos/", "photos.zip"},
      {"a.txt", "a.zip"},
      {".bashrc", ".bashrc.zip"},
      {"..two", "..two.zip"},
      {"x.y/file", "x.y/file.zip"},
      {"a.tar.gz", "a.tar.zip"},
      {"ends.", "ends.zip"},
      {"it's \"q\" $HOME `id` 100% é\\n.txt", "it's \"q\" $HOME `id` 100% é\\n.zip"},
  };
  const fs::path work = root_ / "work 'dir' $x é";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const bool folder = c.first.back() == '/';
    const std::string name = folder ? c.first.substr(0, c.first.size() - 1) : c.first;
    if (folder)
      fs::create_directories(work / name);
    else
      writeFile(work / name, "x");
    // Nautilus shows the items of one folder, so the second lies beside the first.
    const std::string first = (work / name).string();
    const std::string second = ((work / name).parent_path() / "other file.txt").string();
    writeFile(second, "x");
    const Args expected{kAddTo + (work / c.target).string(), first, second};

    viaDolphin(kAddId, {first, second});
    EXPECT_EQ(takeArguments(program), expected) << "Dolphin";
    viaThunar(kAddId, {first, second});
    EXPECT_EQ(takeArguments(program), expected) << "Thunar";
    const fs::path here = fs::path(first).parent_path();
    viaNautilus(kAddTitle, here, {fs::path(first).filename().string(), "other file.txt"});
    EXPECT_EQ(takeArguments(program), expected) << "Nautilus";
  }

  const fs::path archive = work / "my 'archive' $1 é.zip";
  writeFile(archive, "PK");
  const Args expected{kExtract, archive.string()};
  viaDolphin(kExtractId, {archive.string()});
  EXPECT_EQ(takeArguments(program), expected) << "Dolphin";
  viaThunar(kExtractId, {archive.string()});
  EXPECT_EQ(takeArguments(program), expected) << "Thunar";
  viaNautilus(kExtractTitle, work, {archive.filename().string()});
  EXPECT_EQ(takeArguments(program), expected) << "Nautilus";
}

TEST_F(ContextMenuTool, UnregisteringLeavesExactlyTheUsersOwnFiles) {
  const std::string dll = (programFolder() / "contmenu.dll").string();
  const std::string theirMenu = "[Desktop Entry]\nType=Service\nMimeType=all/all;\n"
                                "Actions=x;\n\n[Desktop Action x]\nName=Mine\nExec=true %F\n";
  const std::string theirScript = "#!/bin/sh\n# kestrix is mentioned, but this is mine\n";
  const std::string defaults = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n"
                               "<action>\n\t<name>Open Terminal Here</name>\n"
                               "\t<unique-id>1-1</unique-id>\n\t<command>xterm</command>\n"
                               "</action>\n</actions>\n";
  writeFile(root_ / "data/kio/servicemenus/mine.desktop", theirMenu);
  writeFile(root_ / "data/nautilus/scripts/Mine", theirScript);
  writeFile(root_ / "etc-xdg/Thunar/uca.xml", defaults);

  // Without /s the tool says what it did.
  kxtest::Command result = run({dll});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("installed"), std::string::npos) << result.output;
  // The user had no uca.xml: they start from the system's, keeping its actions.
  EXPECT_NE(readFile(uca()).find("Open Terminal Here"), std::string::npos);

  result = run({"/u", "/s", dll});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(fs::exists(serviceMenu(kAddId)));
  EXPECT_FALSE(fs::exists(serviceMenu(kExtractId)));
  EXPECT_FALSE(fs::exists(script(kAddTitle)));
  EXPECT_FALSE(fs::exists(script(kExtractTitle)));
  EXPECT_EQ(readFile(root_ / "data/kio/servicemenus/mine.desktop"), theirMenu);
  EXPECT_EQ(readFile(root_ / "data/nautilus/scripts/Mine"), theirScript);
  EXPECT_EQ(readFile(uca()), defaults);

  // The user's own uca.xml, laid out their way, comes back byte for byte.
  const std::string theirs = "<?xml version=\"1.0\"?>\r\n<actions>\r\n  <action><name>Ä 🗜"
                             "</name><unique-id>7</unique-id><command>ls %F</command></action>"
                             "\r\n</actions>";
  writeFile(uca(), theirs);
  ASSERT_EQ(run({"/s", dll}).status, 0);
  EXPECT_NE(readFile(uca()).find("kestrix-contextmenu-extract"), std::string::npos);
  result = run({"/U", "/S", dll});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile(uca()), theirs);
}

TEST_F(ContextMenuTool, RegisteringFromAnotherProgramFolderReplacesOurs) {
  const fs::path first = programFolder("first");
  const fs::path second = programFolder("second place");
  ASSERT_EQ(run({"/s", (first / "contmenu.dll").string()}).status, 0);
  ASSERT_EQ(run({"/s", (second / "contmenu.dll").string()}).status, 0);
  for (const fs::path& file : {serviceMenu(kAddId), serviceMenu(kExtractId), script(kAddTitle),
                               script(kExtractTitle), uca()}) {
    const std::string text = readFile(file);
    EXPECT_EQ(text.find((first / "kestrix").string()), std::string::npos) << file;
    EXPECT_NE(text.find("second place"), std::string::npos) << file;
  }
  EXPECT_EQ(q(readFile(uca())).count("<unique-id>kestrix-contextmenu-"), 2);
  const fs::path here = root_.path;
  writeFile(here / "a.txt", "x");
  viaNautilus(kAddTitle, here, {"a.txt"});
  EXPECT_EQ(takeArguments(second),
            (Args{kAddTo + (here / "a.zip").string(), (here / "a.txt").string()}));
}

TEST_F(ContextMenuTool, RefusesWithAReasonAndChangesNothing) {
  const fs::path program = programFolder();
  const std::string dll = (program / "contmenu.dll").string();
  const std::string badXml = "<actions>\n<action><name>mine</name>\n</actions>\n";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Args args;
    const char* says;
  };
  const Case cases[] = {
      {"no path", [] {}, {"/s"}, "usage"},
      {"missing list", [] {}, {"/s", (root_ / "nowhere/contmenu.dll").string()}, "cannot find"},
      {"unreadable list",
       [&] { writeFile(root_ / "bad/contmenu.dll", "[action x]\nTitle\n"); },
       {"/s", (root_ / "bad/contmenu.dll").string()},
       "line 2"},
      {"no program", [&] { fs::remove(program / "kestrix"); }, {"/s", dll}, "no Kestrix program"},
      {"unwritable folder",
       [&] { writeFile(root_ / "data/kio", "a file"); },
       {"/s", dll},
       "cannot create the folder"},
      {"malformed uca.xml", [&] { writeFile(uca(), badXml); }, {"/s", dll}, "not a well-formed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const kxtest::Command result = run(c.args);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(script(kAddTitle)));
    writeFile(program / "kestrix", kStandIn);
    fs::permissions(program / "kestrix", fs::perms::owner_all);
  }
  EXPECT_EQ(readFile(uca()), badXml);
}

// The settings window passes the blank-free alias of the program folder.
TEST_F(ContextMenuTool, WorksThroughTheShortPathAlias) {
  const fs::path program = programFolder("program files");
  const std::string alias = kx::fs::shortPath(program.string() + "/");
  ASSERT_EQ(alias.find(' '), std::string::npos);
  const kxtest::Command result = run({"/s", alias + "contmenu.dll"});
  ASSERT_EQ(result.status, 0) << result.output;
  writeFile(root_ / "a.txt", "x");
  viaThunar(kAddId, {(root_ / "a.txt").string()});
  EXPECT_EQ(takeArguments(program),
            (Args{kAddTo + (root_ / "a.zip").string(), (root_ / "a.txt").string()}));
  EXPECT_NE(readFile(uca()).find("program files/kestrix"), std::string::npos);
}

// The add-to entry against the real program. Kestrix asks for the add options in a window of
// its own before it adds, so it runs on a virtual X display where xdotool presses Enter (OK)
// in that window; then it writes the archive beside the first item and ends by itself.
TEST_F(ContextMenuTool, AddToEntryMakesTheArchiveWithTheRealProgram) {
  const fs::path program = root_ / "real program";
  writeFile(program / "contmenu.dll", readFile(kx::fs::programFolder() + "contmenu.dll"));
  fs::create_symlink(kx::fs::programFolder() + "kestrix", program / "kestrix");
  kxtest::EnvGuard registry("KESTRIX_REGISTRY", (root_ / "registry.sqlite").c_str());
  kxtest::EnvGuard sysdir("KESTRIX_SYSDIR", (root_ / "sys").c_str());
  // No association question at start-up.
  ASSERT_EQ(kxtest::sh(quote(kx::fs::programFolder() + "kestrix-reg") + " add " +
                       quote("HKEY_CURRENT_USER\\SOFTWARE\\Qel\\Kestrix v2.0") +
                       " /v CheckAssociate /t REG_SZ /d False >/dev/null"),
            0);
  ASSERT_EQ(run({"/s", (program / "contmenu.dll").string()}).status, 0);

  const fs::path work = root_ / "my files";
  writeFile(work / "photos/one.txt", "first photo\n");
  writeFile(work / "photos/two.txt", "second photo\n");
  writeFile(work / "notes.txt", "notes\n");
  const std::string driver =
      "cd " + quote(work.string()) + " && " + quote(script(kAddTitle).string()) +
      " photos notes.txt & pid=$!; "
      "w=$(timeout 60 xdotool search --sync --name 'options before adding files' | head -n 1) "
      "&& xdotool windowfocus --sync \"$w\" key Return; wait $pid";
  ASSERT_EQ(kxtest::sh("QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a sh -c " + quote(driver)), 0);

  const std::string archive = (work / "photos.zip").string();
  const kxtest::Command test = kxtest::shell("unzip -t " + quote(archive));
  EXPECT_EQ(test.status, 0) << test.output;
  const kxtest::Command list = kxtest::shell("unzip -Z1 " + quote(archive));
  for (const char* name :
       {"my files/photos/one.txt", "my files/photos/two.txt", "my files/notes.txt"})
    EXPECT_NE(list.output.find(name), std::string::npos) << list.output;
}

// Without the XDG folders (or with a relative one, which does not count) the user's folders
// lie in HOME.
TEST_F(ContextMenuTool, FallsBackToTheHomeFolder) {
  data_.set(nullptr);
  config_.set("relative/config");
  const kxtest::Command result = run({"/s", (programFolder() / "contmenu.dll").string()});
  ASSERT_EQ(result.status, 0) << result.output;
  const fs::path home = root_ / "home";
  EXPECT_TRUE(fs::exists(home / ".local/share/kio/servicemenus" /
                         ("kestrix-contextmenu-" + kAddId + ".desktop")));
  EXPECT_TRUE(fs::exists(home / ".local/share/nautilus/scripts" / kExtractTitle));
  EXPECT_TRUE(fs::exists(home / ".config/Thunar/uca.xml"));
  EXPECT_FALSE(fs::exists(root_ / "data"));
}

} // namespace
