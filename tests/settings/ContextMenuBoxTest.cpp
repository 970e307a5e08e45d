// The settings window's "Context menu" box against real files: the registration tool in the system
// folder is started with the blank-free paths of contmenu.dll, the choice is stored only when the
// tool could be started, and a missing tool or program, or a tool that cannot run, is reported
// and puts the box back.
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings/TfrmSettings.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/Press.h"
#include "support/TempDir.h"
#include "ui_TfrmSettings.h"

#include <QFileInfo>
#include <QTreeView>
#include <QtTest>

#include <filesystem>
#include <optional>

using kx::dialogs::ScriptedDialogs;
namespace names = kx::settings_store::names;
namespace stdfs = std::filesystem;

namespace {

// Ways a data row can break the setup before the box is pressed.
enum class Fault { None, NoTool, NoProgram, ToolCannotRun, NoExtension };

} // namespace

// Declared so Fault can be a QTest data column.
Q_DECLARE_METATYPE(Fault)

class ContextMenuBoxTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::TempDir> dir_;
  // Sets KESTRIX_WINDIR into the temporary folder for each test and restores it in cleanup().
  std::optional<kxtest::EnvGuard> windir_;
  std::optional<kx::settings_store::SettingsStore> store_;
  stdfs::path programFolder_, systemFolder_, record_;

  // A registration tool that writes its arguments, one per line, and nothing else.
  void makeTool(bool executable) {
    // The script writes to a ".part" file and renames it when done, so the record appears only
    // once it is complete and is never read half written.
    kxtest::writeFile(systemFolder_ / "regsvr32.exe",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_.string() + ".part'\nmv '" +
                          record_.string() + ".part' '" + record_.string() + "'\n");
    // Without owner execute permission the script cannot be started, which is how ToolCannotRun is
    // made.
    stdfs::permissions(systemFolder_ / "regsvr32.exe",
                       executable ? stdfs::perms::owner_all
                                  : stdfs::perms::owner_read | stdfs::perms::owner_write);
  }
  // Program file, program folder and system folder, with both folders ending in "/".
  kx::settings::ShellPaths paths() const {
    return {QString::fromStdString((programFolder_ / "kestrix").string()),
            QString::fromStdString(programFolder_.string() + "/"),
            QString::fromStdString(systemFolder_.string() + "/")};
  }
  // The stored choice: "1", "0", or empty while never written.
  QString stored() const {
    return QString::fromStdString(
        store_->ReadIniFromReg(names::SettingsRoot, names::CheckContextMenu));
  }
  // The tool runs on its own; its arguments arrive when it has finished.
  QStringList recordedArguments() const {
    // The tool is started without waiting for it, so this polls up to ten seconds; the placeholder
    // line makes a later comparison fail with readable text.
    const QString record = QString::fromStdString(record_.string());
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000))
      return {QStringLiteral("<the tool never ran>")};
    // One argument per line, with empty lines dropped.
    return QString::fromStdString(kxtest::readFile(record_)).split('\n', Qt::SkipEmptyParts);
  }

private slots:
  void init() {
    dir_.emplace();
    windir_.emplace("KESTRIX_WINDIR", (dir_->path / "windows").c_str());
    store_.emplace(kx::registry::Registry(dir_->path / "registry.sqlite"));
    // Blanks in both folders: the command line must not carry them.
    programFolder_ = dir_->path / "Kestrix program";
    systemFolder_ = dir_->path / "system folder";
    record_ = dir_->path / "arguments.txt";
    // The contents do not matter; only that the files exist.
    kxtest::writeFile(programFolder_ / "kestrix", "program");
    kxtest::writeFile(programFolder_ / "contmenu.dll", "actions");
    stdfs::create_directories(systemFolder_);
  }
  void cleanup() {
    store_.reset();
    windir_.reset();
    dir_.reset();
  }

  void startsTheToolOnBlankFreePaths_data() {
    QTest::addColumn<QString>("before"); // CheckContextMenu before; the box shows it
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("after");
    // "0" shows the box unchecked, so a press registers: the tool gets "/s" and "1" is stored.
    // Nothing stored shows it checked, so a press unregisters with "/u /s" and stores "0".
    QTest::newRow("register") << "0" << QStringList{"/s"} << "1";
    QTest::newRow("unregister, nothing stored yet") << "" << QStringList{"/u", "/s"} << "0";
  }
  void startsTheToolOnBlankFreePaths() {
    QFETCH(QString, before);
    QFETCH(QStringList, switches);
    QFETCH(QString, after);
    makeTool(true);
    if (!before.isEmpty())
      store_->WriteIniToReg(names::SettingsRoot, names::CheckContextMenu, before.toStdString());
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    QTreeView list;
    TfrmSettings window(
        *store_, list, [](bool) {}, paths());
    auto& box = *window.ui().chkContextMenu;
    const bool wasChecked = box.isChecked();

    kxtest::press(&box);

    QCOMPARE(box.isChecked(), !wasChecked);
    QCOMPARE(stored(), after);
    const QStringList args = recordedArguments();
    // The switches come first and the extension path last, with no other arguments.
    QCOMPARE(args.size(), switches.size() + 1);
    QCOMPARE(args.mid(0, switches.size()), switches);
    const QString extension = args.last();
    QVERIFY2(!extension.contains(' '), qPrintable(extension));
    // The path has no blanks yet must resolve to the same contmenu.dll, so both sides are compared
    // as canonical paths.
    QCOMPARE(QFileInfo(extension).canonicalFilePath(),
             QFileInfo(QString::fromStdString((programFolder_ / "contmenu.dll").string()))
                 .canonicalFilePath());
  }

  void faultsAreReportedAndPutTheBoxBack_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no tool") << Fault::NoTool << "Error found, failing to find regsvr32.exe"
                             << "Error";
    QTest::newRow("no program") << Fault::NoProgram << "Error found, failing to find kestrix.exe"
                                << "Error";
    QTest::newRow("tool cannot run") << Fault::ToolCannotRun << "Error executing regsvr32.exe."
                                     << "Error";
  }
  void faultsAreReportedAndPutTheBoxBack() {
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    // NoTool makes no script at all, ToolCannotRun makes one without execute permission, and the
    // other faults get a working tool.
    if (fault != Fault::NoTool)
      makeTool(fault != Fault::ToolCannotRun);
    if (fault == Fault::NoProgram)
      stdfs::remove(programFolder_ / "kestrix");
    // Starting from "0" leaves the box unchecked, so the press tries to register.
    store_->WriteIniToReg(names::SettingsRoot, names::CheckContextMenu, "0");
    ScriptedDialogs user;
    // Unscripted messages are tolerated here, since the test inspects them afterwards.
    user.setFailureHandler([](const QString&) {});
    QTreeView list;
    TfrmSettings window(
        *store_, list, [](bool) {}, paths());
    auto& box = *window.ui().chkContextMenu;
    QVERIFY(!box.isChecked());

    kxtest::press(&box);

    // The box goes back to unchecked and "0" is kept.
    QVERIFY(!box.isChecked());
    QCOMPARE(stored(), QString("0"));
    QCOMPARE(user.beeps(), 1);
    const auto boxes = user.calls(ScriptedDialogs::Kind::Message);
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].text, message);
    QCOMPARE(boxes[0].caption, caption);
    QCOMPARE(boxes[0].msgKind, kx::dialogs::MsgKind::Error);
    // No record means the tool never ran to its end in any fault case.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(record_.string())));
  }

  void aMissingExtensionIsLeftToTheTool() {
    makeTool(true);
    // Without the file the tool still runs, but gets only "/s" and no path, no error is shown, and
    // "1" is stored.
    stdfs::remove(programFolder_ / "contmenu.dll");
    store_->WriteIniToReg(names::SettingsRoot, names::CheckContextMenu, "0");
    ScriptedDialogs user;
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
    QTreeView list;
    TfrmSettings window(
        *store_, list, [](bool) {}, paths());

    kxtest::press(window.ui().chkContextMenu);

    QCOMPARE(recordedArguments(), QStringList{"/s"});
    QCOMPARE(stored(), QString("1"));
  }
};

QTEST_MAIN(ContextMenuBoxTest)
#include "ContextMenuBoxTest.moc"
