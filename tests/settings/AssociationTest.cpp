// The ".zip" association against a real registry file in a temporary HOME: the start-up
// question and what each answer stores and writes, the registry-failure question when the
// classes hive refuses writing, taking the association away (our own only), deleting keys and
// values, the settings window's check box, and the desktop's default application afterwards.
#include "settings/Association.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings/TfrmSettings.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/Press.h"
#include "support/TempDir.h"
#include "ui_TfrmSettings.h"

#include <QFile>
#include <QProcess>
#include <QTreeView>
#include <QtTest>

#include <optional>

using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;
using kx::registry::Hive;
using kx::registry::Status;
namespace names = kx::settings_store::names;

namespace {

// The program path has a blank in it, so every stored command must quote it.
const QString kProgram = QStringLiteral("/opt/kestrix app/kestrix");
// The dialog texts must match exactly; any other wording is an unscripted message, which
// failOnSurprises turns into a test failure.
const QString kAskAssociate = QStringLiteral(
    "Archives are not associated with Qel Kestrix v2.0. Do you want to make change?");
const QString kAskAfterFailure = QStringLiteral(
    "Fail to update registry. If under Windows NT, only Administrator or Super Users have "
    "authorities to execute this process. Do you still want to have same check next time?");
const QString kRegistryError = QStringLiteral("Error found, failing to update registry.");

} // namespace

class AssociationTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::TempDir> dir_;
  // Held as optionals so init() builds fresh ones for each test and cleanup() destroys them in a
  // chosen order.
  std::optional<kxtest::EnvGuard> home_, config_, data_;
  std::optional<kx::settings_store::SettingsStore> store_;

  // Reads and writes go through the store's own registry, the same one the code under test uses.
  const kx::registry::Registry& reg() const { return store_->registry(); }
  // The empty value name selects the key's default value; a missing key reads as "", which the
  // tests below rely on.
  std::string classDefault(const char* key) const {
    return kx::settings_store::ReadRegString(reg(), Hive::ClassesRoot, key, "");
  }
  void setClassDefault(const char* key, const char* text) {
    // A failing QVERIFY leaves only this helper, not the calling test, but the test is still
    // marked failed.
    QVERIFY(kx::settings_store::WriteRegString(reg(), Hive::ClassesRoot, key, "", text));
  }
  // The stored start-up check setting: "True", "False", or empty while never written.
  std::string checkAssociate() const {
    return store_->ReadIniFromReg(names::SettingsRoot, names::CheckAssociate);
  }
  // XDG_DATA_HOME is unset, so the desktop entry lands under the temporary HOME.
  QString desktopFile() const {
    return QString::fromStdString(
        (dir_->path / ".local/share/applications/kestrix-open-zip.desktop").string());
  }
  static void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }
  // Counts only message boxes among the recorded calls; beeps are left out.
  static int messages(const ScriptedDialogs& user) {
    int n = 0;
    for (const auto& c : user.calls())
      n += c.kind == ScriptedDialogs::Kind::Message;
    return n;
  }

private slots:
  // Each test gets its own folder as HOME with both XDG variables cleared, so config and data
  // paths fall back under it and the registry is a fresh SQLite file there.
  void init() {
    dir_.emplace("kx-assoc");
    home_.emplace("HOME", dir_->path.c_str());
    config_.emplace("XDG_CONFIG_HOME", nullptr);
    data_.emplace("XDG_DATA_HOME", nullptr);
    store_.emplace(kx::registry::Registry(dir_->path / "registry.sqlite"));
  }
  // Reverse of init(): the store and its registry file go before the environment is restored and
  // the folder removed.
  void cleanup() {
    store_.reset();
    data_.reset();
    config_.reset();
    home_.reset();
    dir_.reset();
  }

  void startUpYesWritesTheAssociationAndAsksNoMore() {
    // Another program owns ".zip", so the association is not in place and the question must be
    // asked.
    setClassDefault(".zip", "OtherArchiver.zip");
    {
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(kAskAssociate, Answer::Yes);
      kx::settings::CheckFileAssociation(*store_, kProgram);
      // A beep comes before the question.
      QCOMPARE(user.calls().front().kind, ScriptedDialogs::Kind::Beep);
    }
    // Yes stores "True"; later start-ups still check, but find the association in place and stay
    // silent.
    QCOMPARE(checkAssociate(), "True");
    QVERIFY(kx::settings::IsAssociationInPlace(reg()));
    QCOMPARE(classDefault(".zip"), names::TypeKey);
    QCOMPARE(classDefault("Qel Kestrix v2.0"), "Zip");
    // The icon value is the program path unquoted, followed by ",0".
    QCOMPARE(classDefault("Qel Kestrix v2.0\\DefaultIcon"), "/opt/kestrix app/kestrix,0");
    QCOMPARE(classDefault("Qel Kestrix v2.0\\Shell\\Open"), "&Open");
    // The command quotes both the program path, which has a blank, and the "%1" argument.
    QCOMPARE(classDefault("Qel Kestrix v2.0\\Shell\\Open\\Command"),
             "\"/opt/kestrix app/kestrix\" \"%1\"");
    QVERIFY(QFile::exists(desktopFile()));

    ScriptedDialogs again;
    failOnSurprises(again);
    kx::settings::CheckFileAssociation(*store_, kProgram);
    // The second start-up makes no call at all, not even the beep.
    QVERIFY(again.calls().empty());
  }

  void startUpNoIsNeverAskedAgain() {
    {
      ScriptedDialogs user;
      failOnSurprises(user);
      user.answer(kAskAssociate, Answer::No);
      kx::settings::CheckFileAssociation(*store_, kProgram);
    }
    // No stores "False" and writes neither registry keys nor the desktop entry.
    QCOMPARE(checkAssociate(), "False");
    QCOMPARE(classDefault(".zip"), "");
    QVERIFY(!QFile::exists(desktopFile()));

    // Even with ".zip" taken by another program, "False" keeps the check quiet.
    setClassDefault(".zip", "OtherArchiver.zip");
    ScriptedDialogs again;
    failOnSurprises(again);
    kx::settings::CheckFileAssociation(*store_, kProgram);
    QVERIFY(again.calls().empty());
  }

  void startUpAsksNothingWhileTheAssociationIsInPlace() {
    setClassDefault(".zip", names::TypeKey);
    setClassDefault(names::TypeKey, "Zip");
    // With ".zip" naming the type key and the type's default "Zip", no dialog appears whatever is
    // stored, including empty and unrecognized text.
    for (const char* stored : {"", "True", "anything"}) {
      store_->WriteIniToReg(names::SettingsRoot, names::CheckAssociate, stored);
      ScriptedDialogs user;
      failOnSurprises(user);
      kx::settings::CheckFileAssociation(*store_, kProgram);
      QVERIFY2(user.calls().empty(), stored);
    }
    // Exact comparisons: a type described otherwise is not our association.
    setClassDefault(names::TypeKey, "zip");
    // The type now reads "zip", so the association counts as absent and "True" brings the question
    // back; No then overwrites it with "False".
    store_->WriteIniToReg(names::SettingsRoot, names::CheckAssociate, "True");
    ScriptedDialogs user;
    failOnSurprises(user);
    user.answer(kAskAssociate, Answer::No);
    kx::settings::CheckFileAssociation(*store_, kProgram);
    QCOMPARE(checkAssociate(), "False");
  }

  void registryFailureAsksWhetherToKeepChecking_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("stored");
    QTest::newRow("keep checking") << Answer::Yes << "True";
    QTest::newRow("stop checking") << Answer::No << "False";
  }
  void registryFailureAsksWhetherToKeepChecking() {
    QFETCH(Answer, answer);
    QFETCH(QString, stored);
    setClassDefault(".zip", "OtherArchiver.zip");
    // Protecting the classes root itself, given as the empty path, makes the registration writes
    // fail after Yes.
    QCOMPARE(reg().setProtected(Hive::ClassesRoot, "", true), Status::Ok);
    ScriptedDialogs user;
    failOnSurprises(user);
    user.answer(kAskAssociate, Answer::Yes).answer(kAskAfterFailure, answer);
    kx::settings::CheckFileAssociation(*store_, kProgram);
    // Exactly two messages, the first question and the failure question; no separate error box
    // comes between them.
    QCOMPARE(messages(user), 2);
    // Yes on the failure question stores "True", so the check runs again next start-up; No stores
    // "False".
    QCOMPARE(QString::fromStdString(checkAssociate()), stored);
    // The failed attempt leaves the other program's ".zip" value and writes no desktop entry.
    QCOMPARE(classDefault(".zip"), "OtherArchiver.zip");
    QVERIFY(!kx::settings::IsAssociationInPlace(reg()));
    QVERIFY(!QFile::exists(desktopFile()));
  }

  void clearingRemovesOnlyOurOwnAssociation_data() {
    QTest::addColumn<bool>("typeKeyPresent");
    QTest::addColumn<QString>("zipBefore");
    QTest::addColumn<QString>("zipAfter");
    QTest::newRow("ours") << true << names::TypeKey << "";
    QTest::newRow("type key absent") << false << names::TypeKey << "";
    QTest::newRow("another program's") << true << "OtherArchiver.zip"
                                       << "OtherArchiver.zip";
  }
  void clearingRemovesOnlyOurOwnAssociation() {
    QFETCH(bool, typeKeyPresent);
    QFETCH(QString, zipBefore);
    QFETCH(QString, zipAfter);
    {
      ScriptedDialogs quiet;
      // Registering first creates the type key and the desktop entry; each row then changes that
      // state before clearing.
      QVERIFY(kx::settings::RegisterZipAssociation(*store_, kProgram));
    }
    if (!typeKeyPresent)
      QCOMPARE(reg().deleteTree(Hive::ClassesRoot, names::TypeKey), Status::Ok);
    setClassDefault(".zip", zipBefore.toUtf8().constData());
    // An extra named value on ".zip" shows whether clearing keeps the key while emptying its
    // default.
    const auto other = reg().createKey(Hive::ClassesRoot, ".zip");
    QCOMPARE(other.value.setValue("Content Type", kx::registry::Value::string("application/zip")),
             Status::Ok);

    ScriptedDialogs user;
    failOnSurprises(user);
    // Clearing asks nothing and succeeds even when the type key is already gone.
    QVERIFY(kx::settings::ClearZipAssociation(reg()));
    QVERIFY(user.calls().empty());
    QCOMPARE(reg().openKey(Hive::ClassesRoot, names::TypeKey).status, Status::NotFound);
    // The ".zip" default is emptied only when it named our type key; another program's value
    // stays.
    QCOMPARE(QString::fromStdString(classDefault(".zip")), zipAfter);
    // The ".zip" key and its other values stay.
    QCOMPARE(other.value.queryValue("Content Type").value.text(), "application/zip");
    QVERIFY(!QFile::exists(desktopFile()) || zipAfter == names::TypeKey);
  }

  void clearingAProtectedTypeKeyReportsAndKeepsZip() {
    {
      ScriptedDialogs quiet;
      QVERIFY(kx::settings::RegisterZipAssociation(*store_, kProgram));
    }
    // Only the type key is protected, so deleting it fails while ".zip" could still be written.
    QCOMPARE(reg().setProtected(Hive::ClassesRoot, names::TypeKey, true), Status::Ok);
    ScriptedDialogs user;
    failOnSurprises(user);
    user.answer(kRegistryError, Answer::Ok);
    // Clearing returns false after one error box answered with Ok, and the whole association,
    // ".zip" included, stays.
    QVERIFY(!kx::settings::ClearZipAssociation(reg()));
    QCOMPARE(messages(user), 1);
    QVERIFY(kx::settings::IsAssociationInPlace(reg()));
  }

  void deleteKeyOrValue() {
    const auto key = reg().createKey(Hive::ClassesRoot, "Test\\Sub\\Deeper");
    QVERIFY(key.ok());
    const auto parent = reg().createKey(Hive::ClassesRoot, "Test");
    QCOMPARE(parent.value.setValue("", kx::registry::Value::string("default")), Status::Ok);
    QCOMPARE(parent.value.setValue("Name", kx::registry::Value::string("kept")), Status::Ok);
    ScriptedDialogs user;
    failOnSurprises(user);
    using kx::settings::DeleteKeyOrValueInRegistry;
    // A key that does not exist is nothing to do.
    QVERIFY(DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "Missing", QString("null")));
    // A leading backslash is accepted on the key path, and std::nullopt asks for the whole key
    // rather than one value.
    QVERIFY(DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "\\Missing", std::nullopt));
    // Names match exactly: "name" is not "Name".
    QVERIFY(DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "Test", QString("name")));
    QCOMPARE(parent.value.queryValue("Name").value.text(), "kept");
    // The text "null" selects the key's unnamed default value; it goes while "Name" stays.
    QVERIFY(DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "Test", QString("null")));
    QCOMPARE(parent.value.queryValue("").status, Status::NotFound);
    QCOMPARE(parent.value.queryValue("Name").value.text(), "kept");
    // With no value name the key is deleted together with its subkeys.
    QVERIFY(DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "Test", std::nullopt));
    QCOMPARE(reg().openKey(Hive::ClassesRoot, "Test\\Sub").status, Status::NotFound);
    QCOMPARE(reg().openKey(Hive::ClassesRoot, "Test").status, Status::NotFound);
    QVERIFY(user.calls().empty());

    // A refused value deletion is reported and counted.
    QVERIFY(reg()
                .createKey(Hive::ClassesRoot, "Locked")
                .value.setValue("", kx::registry::Value::string("x")) == Status::Ok);
    QCOMPARE(reg().setProtected(Hive::ClassesRoot, "Locked", true), Status::Ok);
    user.answer(kRegistryError, Answer::Ok);
    // The deletion is refused, so the call returns false after one error box.
    QVERIFY(!DeleteKeyOrValueInRegistry(reg(), Hive::ClassesRoot, "Locked", QString("null")));
    QCOMPARE(messages(user), 1);
  }

  // The settings window's box, end to end: the desktop names Kestrix for archives while the box
  // is checked, and forgets it when it is cleared.
  void settingsBoxSwitchesTheDesktopDefault() {
    QTreeView list;
    ScriptedDialogs user;
    failOnSurprises(user);
    // Program and program folder are given; the system folder is left empty.
    TfrmSettings window(
        *store_, list, [](bool) {},
        kx::settings::ShellPaths{kProgram, QStringLiteral("/opt/kestrix app/"), {}});
    auto& box = *window.ui().chkAssociate;
    QVERIFY(!box.isChecked());
    // Asks the desktop's xdg-mime tool which entry opens zip archives, with the output's trailing
    // newline trimmed.
    const auto queryDefault = [] {
      QProcess p;
      p.start("xdg-mime", {"query", "default", "application/zip"});
      p.waitForFinished();
      return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };

    // Checking the box registers at once, without the start-up question.
    kxtest::press(&box);
    QVERIFY(box.isChecked());
    QVERIFY(kx::settings::IsAssociationInPlace(reg()));
    QCOMPARE(queryDefault(), QString("kestrix-open-zip.desktop"));
    QFile desktop(desktopFile());
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    // The entry runs the quoted program with %f, one local file per start.
    QVERIFY(desktop.readAll().contains("Exec=\"/opt/kestrix app/kestrix\" %f"));
    // The box leaves the start-up check setting unwritten.
    QVERIFY(checkAssociate().empty());

    kxtest::press(&box);
    QVERIFY(!box.isChecked());
    QVERIFY(!kx::settings::IsAssociationInPlace(reg()));
    QCOMPARE(classDefault(".zip"), "");
    QVERIFY(!QFile::exists(desktopFile()));
    // Unchecking also takes back the desktop default, so xdg-mime names nothing.
    QVERIFY(queryDefault().isEmpty());
    QVERIFY(user.calls().empty());
  }
};

QTEST_MAIN(AssociationTest)
#include "AssociationTest.moc"
