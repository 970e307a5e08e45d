// Reading the command line and a drop into what is to be done, and gathering the paths into the
// list of names to zip.

#include "app/CommandLine.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include "engine/FolderWalk.h"

#include <QtTest>

using kx::app::CommandLinePlan;
using kx::app::GatheredPath;
using Action = CommandLinePlan::Action;

// Registers Action with Qt's meta-type system so the data table can hold it in a column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(CommandLinePlan::Action)

namespace {
// Names ending in "dir" stand for existing folders.
bool isFolder(const QString& path) {
  return path.endsWith(QLatin1String("dir"));
}
// Builds the expected GatheredPath list from plain strings, marking each one with the same
// isFolder test the planner is given, so the rows only need to list paths; e.g. {"/a/f.txt",
// "/a/subdir"} becomes {{"/a/f.txt", false}, {"/a/subdir", true}}.
QList<GatheredPath> gathered(const QStringList& paths) {
  QList<GatheredPath> out;
  for (const QString& p : paths)
    out.append({p, isFolder(p)});
  return out;
}
// Marker parameters that only count in parameter 1; the add-to one is followed directly by its
// target path, as in kAdd + "/out/T.Zip", while the extract one takes the archive from the next
// parameter.
const QString kAdd = QStringLiteral("6AprQelKestrixAddToQelAddedTo");
const QString kExtract = QStringLiteral("6AprQelKestrixAddToQelExtract");
} // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

private slots:
  // Each row gives the parameters and the whole expected plan: the action, the archive to open or
  // extract, the gathered paths and the add-to target, with none (an empty QString) wherever a
  // field is unused.
  void planTheCommandLine_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("gathered");
    QTest::addColumn<QString>("target");
    const QString none;
    QTest::newRow("one zip") << QStringList{"/a/x.zip"} << Action::OpenArchive << "/a/x.zip"
                             << QStringList{} << none;
    QTest::newRow("capital extension")
        << QStringList{"/a/X.ZIP"} << Action::OpenArchive << "/a/X.ZIP" << QStringList{} << none;
    QTest::newRow("zip in a folder name is not an archive")
        << QStringList{"/a.zip/f"} << Action::Gather << none << QStringList{"/a.zip/f"} << none;
    QTest::newRow("two zips are files to add")
        << QStringList{"/a/x.zip", "/a/y.zip"} << Action::Gather << none
        << QStringList{"/a/x.zip", "/a/y.zip"} << none;
    QTest::newRow("plain paths and a folder, repeats kept")
        << QStringList{"/a/f.txt", "/a/subdir", "/a/f.txt"} << Action::Gather << none
        << QStringList{"/a/f.txt", "/a/subdir", "/a/f.txt"} << none;
    QTest::newRow("a path with blanks") << QStringList{"/a/my files/one two.txt"} << Action::Gather
                                        << none << QStringList{"/a/my files/one two.txt"} << none;
    // The target's extension is matched without regard to case (T.Zip), and the marker parameter
    // itself never reaches the gathered list.
    QTest::newRow("add-to with a zip target")
        << QStringList{kAdd + "/out/T.Zip", "/a/f.txt", "/a/subdir"} << Action::Gather << none
        << QStringList{"/a/f.txt", "/a/subdir"} << "/out/T.Zip";
    // A target not ending in .zip leaves addToTarget empty, but the remaining paths are still
    // gathered.
    QTest::newRow("add-to with a non-zip target goes to a new archive")
        << QStringList{kAdd + "/out/t.txt", "/a/f.txt"} << Action::Gather << none
        << QStringList{"/a/f.txt"} << none;
    QTest::newRow("marker only counts in parameter 1")
        << QStringList{"/a/f.txt", kAdd + "/out/t.zip"} << Action::Gather << none
        << QStringList{"/a/f.txt", kAdd + "/out/t.zip"} << none;
    // A parameter that shares the markers' prefix but has an unrecognised ending is dropped
    // instead of being gathered as a path.
    QTest::newRow("unknown verb is skipped")
        << QStringList{"6AprQelKestrixAddToQelUnknown/x", "/a/f.txt"} << Action::Gather << none
        << QStringList{"/a/f.txt"} << none;
    QTest::newRow("verbs are exact case")
        << QStringList{"6AprQelKestrixAddToqeladdedto/out/t.zip", "/a/f.txt"} << Action::Gather
        << none << QStringList{"/a/f.txt"} << none;
    // Extract uses only the parameter right after the marker; anything further, like /ignored, is
    // neither gathered nor kept.
    QTest::newRow("extract") << QStringList{kExtract, "/a/x.ZIP", "/ignored"} << Action::Extract
                             << "/a/x.ZIP" << QStringList{} << none;
    // When extract lacks its archive or names a non-zip file, the plan falls back to Gather with
    // nothing gathered.
    QTest::newRow("extract without its archive")
        << QStringList{kExtract} << Action::Gather << none << QStringList{} << none;
    QTest::newRow("extract of a non-zip file") << QStringList{kExtract, "/a/x.txt", "/a/f"}
                                               << Action::Gather << none << QStringList{} << none;
  }
  void planTheCommandLine() {
    QFETCH(QStringList, parameters);
    QFETCH(Action, action);
    QFETCH(QString, archive);
    QFETCH(QStringList, gathered);
    QFETCH(QString, target);
    // The planner gets isFolder in place of a file-system check, so none of these paths need
    // exist.
    const CommandLinePlan plan = kx::app::PlanCommandLine(parameters, isFolder);
    QCOMPARE(plan.action, action);
    QCOMPARE(plan.archive, archive);
    // The leading :: picks the namespace-level helper, since the local QStringList named gathered
    // hides it here.
    QCOMPARE(plan.gathered, ::gathered(gathered));
    QCOMPARE(plan.addToTarget, target);
  }

  // archiveOpen says whether an archive is already listed; opened is the archive the drop should
  // open, empty when the drop is gathered instead.
  void planADrop_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("archiveOpen");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("gathered");
    QTest::newRow("one zip, none open")
        << QStringList{"/a/x.Zip"} << false << "/a/x.Zip" << QStringList{};
    // A single zip opens only while no archive is open; with one open, the same drop is gathered
    // as a file to add.
    QTest::newRow("one zip while one is open")
        << QStringList{"/a/x.zip"} << true << QString() << QStringList{"/a/x.zip"};
    QTest::newRow("a zip with other files")
        << QStringList{"/a/x.zip", "/a/f"} << false << QString() << QStringList{"/a/x.zip", "/a/f"};
    QTest::newRow("files and a folder") << QStringList{"/a/f", "/a/subdir"} << true << QString()
                                        << QStringList{"/a/f", "/a/subdir"};
  }
  void planADrop() {
    QFETCH(QStringList, names);
    QFETCH(bool, archiveOpen);
    QFETCH(QString, opened);
    QFETCH(QStringList, gathered);
    const kx::app::DropPlan plan = kx::app::PlanDrop(names, archiveOpen, isFolder);
    QCOMPARE(plan.openArchive, opened);
    QCOMPARE(plan.gathered, ::gathered(gathered));
  }

  // Gathering with the real folder walk: a dropped file that a dropped folder already brought is
  // not added twice, and neither is a name dropped twice; the command line keeps repeats.
  void gatheringWalksFoldersAndSkipsRepeatsOfADrop() {
    // Real files on disk, since FolderWalk reads the actual tree: tree/a.txt and loose.txt.
    kxtest::TempDir dir;
    kxtest::writeFile(dir / "tree" / "a.txt", "a");
    kxtest::writeFile(dir / "loose.txt", "l");
    const QString tree = QString::fromStdString((dir / "tree").string());
    const QString inTree = tree + "/a.txt";
    const QString loose = QString::fromStdString((dir / "loose.txt").string());
    // The items hold a folder, a file that the folder's walk also yields (inTree), and loose
    // twice, so both kinds of repeat occur.
    const QList<GatheredPath> items{{tree, true}, {inTree, false}, {loose, false}, {loose, false}};

    QStringList dropped;
    // Each walk adds the files it finds to the list it is built on, the same list AppendGathered
    // then fills.
    kx::engine::FolderWalk dropWalk(dropped, [] {});
    // With true, repeats are skipped: inTree, already brought by walking tree, and the second
    // loose are not added again.
    kx::app::AppendGathered(dropped, items, true,
                            [&](const QString& folder) { dropWalk.ReadFilesOrFolders(folder); });
    QCOMPARE(dropped, (QStringList{inTree, loose}));

    QStringList commandLine;
    kx::engine::FolderWalk lineWalk(commandLine, [] {});
    // With false every entry stays, so the walk's a.txt and the listed inTree both appear, as do
    // both copies of loose.
    kx::app::AppendGathered(commandLine, items, false,
                            [&](const QString& folder) { lineWalk.ReadFilesOrFolders(folder); });
    QCOMPARE(commandLine, (QStringList{inTree, inTree, loose, loose}));
  }
};

// Builds a QCoreApplication only; nothing in these cases creates a widget.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
