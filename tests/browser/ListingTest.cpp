// Listing archives into the main list with the real unzip engine and small fixture archives:
// rows, status texts, dates in the locale's order, the close question for an empty archive, the
// option snapshot around a run, wrong passwords, sorting, type-ahead and the stored column
// widths in a real registry file.

#include "browser/ArchiveListing.h"
#include "dialogs/TMessageOutput.h"
#include "engine/EngineCallbacks.h"
#include "engine/UnzipOptions.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/shell/ShellInfo.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

using namespace kx::browser;
using kx::dialogs::Answer;
using kx::dialogs::ScriptedDialogs;

namespace {

QString Fixture(const char* name) {
  return qEnvironmentVariable("KESTRIX_SOURCE_DIR", QStringLiteral(KX_SOURCE_DIR)) +
         QStringLiteral("/tests/browser/fixtures/") + QString::fromLatin1(name);
}

const QString kRoot = QStringLiteral("SOFTWARE\\Qel\\Kestrix v2.0");
const QString kCloseQuestion =
    QStringLiteral("Archive is empty or failing to load. If fail occurred, please close it. Do "
                   "you want to close it?");

// The pieces of the main window a listing works on, with a real registry in a temporary folder.
struct Window {
  QTemporaryDir temp;
  QWidget window;
  QTreeView* list = new QTreeView(&window);
  QProgressBar* gauge = new QProgressBar(&window);
  QLabel* panel[2] = {new QLabel(&window), new QLabel(&window)};
  TMessageOutput output;
  QString edtFileToUnzip;
  QString edtUnzipToDir;
  kx::engine::EngineCallbacks callbacks;
  kx::engine::UnzipOptionStore options;
  std::unique_ptr<kx::settings_store::SettingsStore> settings;
  std::unique_ptr<ArchiveListing> listing;

  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(gauge);
    layout->addWidget(panel[0]);
    layout->addWidget(panel[1]);
    window.resize(800, 400);
    gauge->hide(); // shown only while an engine run lasts
    edtUnzipToDir = temp.path() + QStringLiteral("/out/");
    settings = std::make_unique<kx::settings_store::SettingsStore>(
        kx::registry::Registry((temp.path() + QStringLiteral("/registry.sqlite")).toStdString()));
    callbacks.memo = output.memo();
    callbacks.progressTarget = [this] { return kx::engine::GaugeTarget{gauge, &window}; };
    ListingParts parts;
    parts.mainWindow = &window;
    parts.listView = list;
    parts.gauge = gauge;
    parts.edtFileToUnzip = &edtFileToUnzip;
    parts.edtUnzipToDir = &edtUnzipToDir;
    parts.setStatusText = [this](int i, const QString& text) { panel[i]->setText(text); };
    parts.showMessageOutput = [this] { kx::dialogs::showModal(output); };
    // The program's own icons lie in icon/ beside the test program, as beside the program.
    parts.programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    parts.iconIndex = [](const QString& path) { return kx::shell::iconIndex(path); };
    parts.icon = [](int index) { return kx::shell::IconList::system().icon(index); };
    parts.readSetting = [this](const char* value) {
      return QString::fromStdString(settings->ReadIniFromReg(kRoot.toStdString(), value));
    };
    listing = std::make_unique<ArchiveListing>(callbacks, options, parts);
    listing->AnalyseUserDateOrder();
    window.show();
  }

  void open(const QString& archive) {
    edtFileToUnzip = archive;
    panel[0]->setText(archive);
    listing->ListCurrentArchive(edtUnzipToDir);
  }
  QString cell(int row, int column) const {
    return listing->model().index(row, column).data().toString();
  }
  int rowNamed(const QString& name) const {
    for (int r = 0; r < listing->model().rowCount(); ++r)
      if (cell(r, ColName) == name)
        return r;
    return -1;
  }
  QStringList names() const { return listing->model().names(); }
  void select(int row) {
    list->selectionModel()->select(listing->model().index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  QList<int> selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows())
      rows.push_back(i.row());
    return rows;
  }
};

} // namespace

class ListingTest : public QObject {
  Q_OBJECT

  kxtest::TempDir locales_{"kx_locales"};

private slots:
  void listsEveryEntryWithItsTexts() {
    ScriptedDialogs user;
    Window w;
    w.open(Fixture("listing.zip"));
    QCOMPARE(user.calls().size(), std::size_t(0));
    QCOMPARE(w.listing->model().rowCount(), 6);
    QCOMPARE(w.panel[1]->text(), QStringLiteral("Files = 6"));
    QCOMPARE(w.panel[0]->text(), Fixture("listing.zip"));
    QVERIFY(w.gauge->isHidden());
    QCOMPARE(w.gauge->maximum(), 6); // from the count pre-pass
    QCOMPARE(w.listing->lvShadowCount(), 0);
    QCOMPARE(w.listing->model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Name"));

    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QVERIFY2(QFile::exists(program + "icon/notebook2.ico"), "the program icons are built");
    struct Row {
      const char* name;
      const char* path;
      const char* size;
      const char* packed;
      const char* icon; // the file whose icon the row shows
    } rows[] = {
        {"", "docs", "0", "0", ""},
        {"readme.TXT", "docs", "560", "22", "icon/notebook2.ico"},
        {"Setup.exe", "", "1026", "281", "icon/setupnew.ico"},
        {"bob.txt", "", "1", "3", ".txt"},
        {"banana.c", "src", "520", "33", ".c"},
        {"Cat.png", "", "204", "204", ".png"},
    };
    for (int r = 0; r < 6; ++r) {
      const Row& e = rows[r];
      QCOMPARE(w.cell(r, ColName), QString::fromLatin1(e.name));
      QCOMPARE(w.cell(r, ColPath), QString::fromLatin1(e.path));
      QCOMPARE(w.cell(r, ColSize), QString::fromLatin1(e.size));
      QCOMPARE(w.cell(r, ColPacked), QString::fromLatin1(e.packed));
      const QString iconFile = QString::fromLatin1(e.icon).startsWith(QLatin1String("icon/"))
                                   ? program + QString::fromLatin1(e.icon)
                                   : QString::fromLatin1(e.icon);
      QCOMPARE(w.listing->model().row(r).iconIndex, kx::shell::iconIndex(iconFile));
    }
    // The read-me and setup icons are the program's own pictures, not those of their types.
    const int readmeIcon = w.listing->model().row(1).iconIndex;
    QVERIFY(readmeIcon >= 0);
    QVERIFY(readmeIcon != kx::shell::iconIndex(QStringLiteral(".txt")));
    QVERIFY(w.listing->model().row(2).iconIndex != kx::shell::iconIndex(QStringLiteral(".exe")));
    QVERIFY(readmeIcon != w.listing->model().row(2).iconIndex);
    QVERIFY(!w.listing->model().index(1, ColName).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(w.cell(1, ColRatio), QStringLiteral("96%"));
    QCOMPARE(w.cell(3, ColRatio), QStringLiteral("-200%")); // grew when packed
    QCOMPARE(w.cell(5, ColRatio), QStringLiteral("0%"));
    // Modified: the user's short date and the twelve-hour time.
    const QLocale locale;
    QCOMPARE(w.cell(1, ColModified),
             locale.toString(QDate(1980, 1, 2), QLocale::ShortFormat) + " 12:30 pm");
    QCOMPARE(w.cell(0, ColModified),
             locale.toString(QDate(2023, 12, 31), QLocale::ShortFormat) + " 00:15 am");
    QCOMPARE(w.cell(2, ColModified),
             locale.toString(QDate(1999, 6, 30), QLocale::ShortFormat) + " 01:05 pm");
    QCOMPARE(w.cell(3, ColModified),
             locale.toString(QDate(2024, 2, 29), QLocale::ShortFormat) + " 11:59 pm");
  }

  // The engine sends its date fields in the order of the user's locale and the listing reads
  // them in the same order: a day and month that could be swapped (2 January) stay apart.
  void datesAgreeWithTheEngineInEveryDateOrder_data() {
    QTest::addColumn<QString>("locale"); // compiled from the system's locale sources
    QTest::addColumn<QString>("order");
    QTest::newRow("day/month/year") << "en_GB"
                                    << "dmy";
    QTest::newRow("year-month-day") << "sv_SE"
                                    << "ymd";
  }
  void datesAgreeWithTheEngineInEveryDateOrder() {
    QFETCH(QString, locale);
    QFETCH(QString, order);
    const std::string name = locale.toStdString() + ".UTF-8";
    const kxtest::Command made = kxtest::shell("localedef -c -i " + locale.toStdString() +
                                               " -f UTF-8 " + kxtest::quote(locales_ / name));
    QVERIFY2(std::filesystem::is_directory(locales_ / name), made.output.c_str());
    kxtest::EnvGuard path("LOCPATH", locales_.path.c_str());
    kxtest::EnvGuard all("LC_ALL", name.c_str());

    ScriptedDialogs user;
    Window w; // works out the date order as the program does at start-up
    const auto part = [](QChar c) {
      return c == 'd' ? DatePart::Day : c == 'm' ? DatePart::Month : DatePart::Year;
    };
    QCOMPARE(w.listing->dateOrder(), (DateOrder{part(order[0]), part(order[1]), part(order[2])}));
    w.open(Fixture("listing.zip"));
    const QLocale shown;
    QCOMPARE(w.cell(1, ColModified),
             shown.toString(QDate(1980, 1, 2), QLocale::ShortFormat) + " 12:30 pm");
    QCOMPARE(w.cell(3, ColModified),
             shown.toString(QDate(2024, 2, 29), QLocale::ShortFormat) + " 11:59 pm");
  }

  void selectedRowGivesItsStoredPath() {
    ScriptedDialogs user;
    Window w;
    w.open(Fixture("listing.zip"));
    QCOMPARE(w.listing->GetPathFileName_FromSelected_Item(), QString()); // nothing selected
    struct Case {
      const char* name;
      const char* path;
    } cases[] = {{"readme.TXT", "docs/readme.TXT"},
                 {"banana.c", "src/banana.c"},
                 {"Setup.exe", "Setup.exe"},
                 {"", ""}}; // the folder entry has no name
    for (const Case& c : cases) {
      w.select(w.rowNamed(QString::fromLatin1(c.name)));
      QCOMPARE(w.listing->GetPathFileName_FromSelected_Item(), QString::fromLatin1(c.path));
    }
    // With several rows selected, the first one counts.
    w.select(w.rowNamed("Cat.png"));
    w.list->selectionModel()->select(w.listing->model().index(w.rowNamed("readme.TXT"), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(w.listing->GetPathFileName_FromSelected_Item(), QStringLiteral("docs/readme.TXT"));
  }

  void emptyArchiveAsksToCloseOnce() {
    ScriptedDialogs user;
    user.answer(kCloseQuestion, Answer::No);
    Window w;
    w.open(Fixture("empty.zip"));
    QCOMPARE(user.beeps(), 1);
    QVERIFY(user.allAnswered());
    QCOMPARE(w.edtFileToUnzip, Fixture("empty.zip"));
    QCOMPARE(w.listing->declinedCloseArchive(), Fixture("empty.zip"));
    // Opening it again after No asks nothing.
    user.clearCalls();
    w.open(Fixture("empty.zip"));
    QCOMPARE(user.calls().size(), std::size_t(0));
    QCOMPARE(user.unexpectedCount(), 0);
  }

  void emptyArchiveClosedOnYes() {
    ScriptedDialogs user;
    user.answer(kCloseQuestion, Answer::Yes);
    Window w;
    w.panel[1]->setText(QStringLiteral("Files = 3"));
    w.open(Fixture("empty.zip"));
    QVERIFY(user.allAnswered());
    QCOMPARE(w.edtFileToUnzip, QString());
    QCOMPARE(w.panel[0]->text(), QString());
    QCOMPARE(w.panel[1]->text(), QString());
    QCOMPARE(w.listing->declinedCloseArchive(), QString());
  }

  void damagedArchiveIsReportedOnceByTheListingNotThePrePass() {
    ScriptedDialogs user;
    user.answerModal(QStringLiteral("TMessageOutput")); // the listing failed: its lines
    user.answer(kCloseQuestion, Answer::No);
    Window w;
    const QString bad = w.temp.path() + QStringLiteral("/damaged.zip");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("PK\x03\x04 this is no archive at all", 36));
    file.close();
    w.open(bad);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QCOMPARE(user.beeps(), 2); // the failed run, then the close question
    QVERIFY(!w.output.text().isEmpty());
    QCOMPARE(w.listing->model().rowCount(), 0);
    QVERIFY(w.gauge->isHidden());
  }

  void nothingRunsWithoutArchiveOrFolder() {
    ScriptedDialogs user;
    Window w;
    QCOMPARE(w.listing->StartUnzip(true, false, {}, w.edtUnzipToDir), -1);
    w.edtFileToUnzip = Fixture("listing.zip");
    QCOMPARE(w.listing->StartUnzip(true, false, {}, QStringLiteral("  ")), -1);
    QCOMPARE(w.listing->model().rowCount(), 0);
    QCOMPARE(user.calls().size(), std::size_t(0));
    QVERIFY(!w.gauge->isVisible());
  }

  void optionSnapshotAroundARun() {
    ScriptedDialogs user;
    user.answerModal(QStringLiteral("TMessageOutput")); // a test run shows its output
    Window w;
    w.edtFileToUnzip = Fixture("listing.zip");
    w.options.chTFlag = true;
    w.options.chDFlag = true;
    QCOMPARE(w.listing->StartUnzip(false, false, {}, w.edtUnzipToDir), 0);
    QVERIFY(user.allAnswered());
    QVERIFY(w.options.chTFlag);
    QVERIFY(w.options.chDFlag);
    QVERIFY(!w.options.chVFlag);
    QVERIFY(w.output.text().contains(QStringLiteral("readme.TXT")));
    QCOMPARE(w.listing->model().rowCount(), 0); // a test run lists nothing
    QVERIFY(!QDir(w.edtUnzipToDir).exists());   // ... and writes nothing
    // A listing sets the verbose flag only for its own run.
    w.options.chTFlag = false;
    w.options.chDFlag = false;
    w.open(Fixture("listing.zip"));
    QVERIFY(!w.options.chVFlag);
  }

  void wrongPasswordIsToldAndNothingWritten() {
    ScriptedDialogs user;
    user.answerInput(QStringLiteral("wrong"));
    user.answer(QStringLiteral("Wrong password! docs/secret.txt will not be extracted. Please "
                               "make sure you have the correct input."),
                Answer::Ok);
    user.answerModal(QStringLiteral("TMessageOutput")); // the run failed: its lines are shown
    Window w;
    w.edtFileToUnzip = Fixture("secret.zip");
    w.options.chDFlag = true;
    const int result = w.listing->StartUnzip(false, false, {}, w.edtUnzipToDir);
    QVERIFY(result != 0);
    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QCOMPARE(user.beeps(), 2); // the wrong password, then the failed run
    QVERIFY(!QFile::exists(w.edtUnzipToDir + QStringLiteral("docs/secret.txt")));
    QVERIFY(QFile::exists(w.edtUnzipToDir + QStringLiteral("open.txt")));
  }

  void singleEntryWithBackslashes() {
    ScriptedDialogs user;
    Window w;
    w.edtFileToUnzip = Fixture("listing.zip");
    w.options.chDFlag = true;
    QCOMPARE(w.listing->StartUnzip(false, true, QStringLiteral("src/banana.c"), w.edtUnzipToDir),
             0);
    QVERIFY(QFile::exists(w.edtUnzipToDir + QStringLiteral("src/banana.c")));
    QVERIFY(!QFile::exists(w.edtUnzipToDir + QStringLiteral("Setup.exe")));
    QCOMPARE(user.calls().size(), std::size_t(0));
  }

  void singleEntryIsNamedExactlyNotAsAPattern() {
    // Pattern characters are ordinary in Linux names: each entry comes out alone.
    ScriptedDialogs user;
    Window w;
    const QString archive = w.temp.path() + QStringLiteral("/patterns.zip");
    const char* names[] = {"a?.txt", "ab.txt", "a*.txt", "a[1].txt", "a1.txt", "back\\slash"};
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (const char* name : names)
      script += std::string("z.writestr(r") + kxtest::quote(name) + ", 'x')\n";
    QCOMPARE(kxtest::sh("python3 -c " + kxtest::quote(script + "z.close()") + " " +
                        kxtest::quote(archive.toStdString())),
             0);
    w.edtFileToUnzip = archive;
    w.options.chDFlag = true;
    for (const char* name : names) {
      QDir(w.edtUnzipToDir).removeRecursively();
      QCOMPARE(w.listing->StartUnzip(false, true, QString::fromUtf8(name), w.edtUnzipToDir), 0);
      QCOMPARE(QDir(w.edtUnzipToDir).entryList(QDir::Files), QStringList{QString::fromUtf8(name)});
    }
    QCOMPARE(user.calls().size(), std::size_t(0));
  }

  void nameHeaderSortsOverThreeClicks() {
    ScriptedDialogs user;
    Window w;
    w.open(Fixture("listing.zip"));
    const QStringList listed = w.names();
    // Clicks on other columns neither sort nor mark the Name header.
    for (int column : {ColPath, ColSize}) {
      w.listing->ListView1ColumnClick(column);
      QCOMPARE(w.names(), listed);
      QCOMPARE(w.listing->model().nameCaption(), QStringLiteral("Name"));
    }
    const QStringList ascending{"", "banana.c", "bob.txt", "Cat.png", "readme.TXT", "Setup.exe"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    struct Click {
      const char* caption;
      const QStringList* order;
    } clicks[] = {{"Name  a-z", &ascending}, {"Name  z-a", &descending}, {"Name  a-z", &ascending}};
    for (const Click& c : clicks) {
      QTest::mouseClick(
          w.list->header()->viewport(), Qt::LeftButton, {},
          QPoint(w.list->header()->sectionViewportPosition(0) + 5, w.list->header()->height() / 2));
      QCOMPARE(w.listing->model().nameCaption(), QString::fromLatin1(c.caption));
      QCOMPARE(w.names(), *c.order);
    }
    // A selected row stays selected through a sort.
    w.select(w.rowNamed("Cat.png"));
    w.listing->ListView1ColumnClick(ColName);
    QCOMPARE(w.selectedRows(), QList<int>{w.rowNamed("Cat.png")});
    // The next listing puts the plain caption back.
    w.open(Fixture("listing.zip"));
    QCOMPARE(w.listing->model().nameCaption(), QStringLiteral("Name"));
  }

  void typeAheadStepsThroughTheLetter() {
    ScriptedDialogs user;
    Window w;
    w.open(Fixture("listing.zip"));
    w.listing->ListView1ColumnClick(ColName); // "", banana.c, bob.txt, Cat.png, readme, Setup
    w.list->setFocus();
    struct Press {
      Qt::Key key;
      const char* selected; // nullptr: nothing selected
    } presses[] = {         // after a miss the search starts again at row 1, here banana.c
                   {Qt::Key_B, "banana.c"}, {Qt::Key_B, "bob.txt"}, {Qt::Key_B, nullptr},
                   {Qt::Key_B, "banana.c"}, {Qt::Key_C, "Cat.png"}, {Qt::Key_S, "Setup.exe"},
                   {Qt::Key_X, nullptr}};
    int n = 0;
    for (const Press& p : presses) {
      QTest::keyClick(w.list, p.key);
      const QList<int> rows = w.selectedRows();
      if (p.selected) {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(w.cell(rows[0], ColName), QString::fromLatin1(p.selected));
      } else {
        QVERIFY2(rows.isEmpty(), qPrintable(QStringLiteral("press %1").arg(n)));
      }
      ++n;
    }
    // Keys outside the letter range leave the selection alone.
    QTest::keyClick(w.list, Qt::Key_C);
    QTest::keyClick(w.list, Qt::Key_Space);
    QCOMPARE(w.selectedRows().size(), 1);
    // Ctrl+A selects every row; its release is no type-ahead.
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.selectedRows().size(), 6);
  }

  void storedColumnWidths() {
    ScriptedDialogs user;
    Window w;
    w.window.resize(5000, 400);
    QTest::qWait(0);
    struct Stored {
      const char* value;
      const char* text;
      int width; // after re-laying the columns with auto-size off
    } stored[] = {
        {"WidthName", "5", 100},        // too narrow: ignored
        {"WidthModified", "6000", 100}, // wider than the list: ignored
        {"WidthSize", "70000", 4464},   // its low 16 bits
        {"WidthRatio", "", 100},        // nothing stored
        {"WidthPacked", "77", 77},
        {"WidthPath", "wide", 100}, // not a number: as if nothing were stored
    };
    for (const Stored& s : stored)
      w.settings->WriteIniToReg(kRoot.toStdString(), s.value, s.text);
    w.listing->ResizeWidthOfMainListColumns();
    for (int c = 0; c < ColCount; ++c)
      QCOMPARE(w.list->header()->sectionSize(c), stored[c].width);
    QVERIFY(!w.listing->relayoutRunning());

    // With auto-size on, re-laying never applies the stored widths.
    w.listing->SetStatusOfchkAutoSizeToVar(true);
    w.open(Fixture("listing.zip"));
    w.listing->ResizeWidthOfMainListColumns();
    QVERIFY(w.list->header()->sectionSize(ColSize) != 4464);
    QVERIFY(w.list->header()->sectionSize(ColPacked) != 77);
  }
};

QTEST_MAIN(ListingTest)
#include "ListingTest.moc"
