// The zip run as the main window wires it: start-up hands the engine the store's options at
// level 6, and the main window's folder walk, "Zip" button, gauge and message output window
// add a tree to an archive with the real zip engine, or show the report when a source vanished.

#include "app/TfrmMain.h"
#include "dialogs/TMessageOutput.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

#include <QProgressBar>
#include <QtTest>

#include <optional>

using kx::dialogs::ScriptedDialogs;

namespace {
using kxtest::qpath;
} // namespace

class ZipRunWiringTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::ProgramSandbox> program_;

  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void init() { program_.emplace(); }
  void cleanup() { program_.reset(); }

  void startUpAppliesTheStoreAtLevelSix() {
    ScriptedDialogs user;
    failOnSurprises(user);
    ZPOPT earlier{};
    earlier.level = '9';
    earlier.junkFolders = -1;
    earlier.comment = -1;
    QVERIFY(ZpSetOptions(&earlier));

    TfrmMain frm;
    const ZPOPT kept = ZpGetOptions();
    QCOMPARE(kept.level, '6');
    QCOMPARE(kept.junkFolders, 0);
    QCOMPARE(kept.comment, 0);
    QCOMPARE(frm.zipOptions().edtLevel, QStringLiteral("6"));
    QCOMPARE(frm.zipOptions().edtRootDir, frm.folders().rootDir);
    QVERIFY(frm.zipOptions().edtRootDir.endsWith(QStringLiteral("/Temp/")));
    QVERIFY(frm.zipPage().edtZipFileName.endsWith(QStringLiteral("/TEST.ZIP")));
    QVERIFY(user.calls().empty());
  }

  // The user interface gets its turn during a walk: an event waiting before it is handled with
  // the first thirty files in the list.
  void theWalkLetsPendingEventsThrough() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TfrmMain frm;
    kxtest::TempDir dir;
    for (int i = 0; i < 65; ++i)
      kxtest::writeFile(dir / "many" / ("f" + std::to_string(100 + i)), "x");
    qsizetype seen = -1;
    QTimer::singleShot(0, &frm, [&] { seen = frm.zipPage().lboFilesToZip.size(); });
    frm.ReadFilesOrFolders(qpath(dir / "many"));
    QCOMPARE(seen, qsizetype(30));
    QCOMPARE(frm.zipPage().lboFilesToZip.size(), 65);
  }

  void theZipButtonAddsAWalkedTreeOrReports() {
    const struct {
      const char* what;
      bool vanish;
    } cases[] = {{"all sources there", false}, {"a source vanished", true}};
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      TfrmMain frm;
      TMessageOutput output;
      frm.SetLongLivedWindows(&output, nullptr);
      kxtest::TempDir dir;
      kxtest::writeFile(dir / "src/a.txt", "alpha");
      kxtest::writeFile(dir / "src/sub/b.txt", "beta");
      frm.ReadFilesOrFolders(qpath(dir / "src"));
      QCOMPARE(frm.zipPage().lboFilesToZip.size(), 2);
      if (c.vanish) {
        std::filesystem::remove(dir / "src/a.txt");
        user.answerModal(QStringLiteral("TMessageOutput"));
      }

      frm.zipPage().edtZipFileName = qpath(dir / "new.zip");
      frm.engineCallbacks().newArchiveMode = true;
      frm.btnZipFilesClick();
      QVERIFY2(user.allAnswered(), c.what);
      QCOMPARE(user.beeps(), c.vanish ? 1 : 0);
      QVERIFY(frm.Gauge1()->isHidden());
      QCOMPARE(output.text().startsWith(QStringLiteral("Error occurred when adding file(s)")),
               c.vanish);
      const kxtest::Command listed = kxtest::shell("unzip -l " + kxtest::quote(dir / "new.zip"));
      QCOMPARE(listed.status, 0);
      QCOMPARE(listed.output.find("src/a.txt") != std::string::npos, !c.vanish);
      QVERIFY2(listed.output.find("src/sub/b.txt") != std::string::npos, listed.output.c_str());
    }
  }
};

QTEST_MAIN(ZipRunWiringTest)
#include "ZipRunWiringTest.moc"
