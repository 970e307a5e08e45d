// The engine version window, the About window and the help page: the version lines from both
// engines' records (fixed fields read whole, missing texts empty), each window's controls named
// for screen readers, and opening the help page through the desktop's application for web pages,
// with the messages for a missing page and for no such application.
#include "dialogs/AccessibleNames.h"
#include "dialogs/HelpFile.h"
#include "dialogs/TAboutBox.h"
#include "dialogs/TVerOfZipUnzipDll.h"
#include "dialogs/VersionLines.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <cstring>

using kx::dialogs::ScriptedDialogs;

namespace {

// Converts a filesystem path to a QString for the Qt calls.
QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A desktop whose only application for web pages copies the page it is given into `copy`, or
// a desktop with no application at all.
struct Desktop {
  // dir is declared before the guards, so it exists when they read its path. Members are destroyed
  // in reverse order, so the variables are restored before the directory is removed.
  kxtest::TempDir dir;
  kxtest::EnvGuard config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  // Pointing XDG_CONFIG_DIRS at a folder that does not exist keeps system-wide default application
  // choices out of the test.
  kxtest::EnvGuard configDirs{"XDG_CONFIG_DIRS", (dir / "none").c_str()};
  kxtest::EnvGuard data{"XDG_DATA_HOME", (dir / "data").c_str()};
  // The system's MIME types stay known; its applications do not.
  kxtest::EnvGuard dataDirs{"XDG_DATA_DIRS", (dir / "system").c_str()};

  Desktop() {
    std::filesystem::create_directories(dir / "system");
    // Linking the system MIME database keeps .htm recognised as text/html while the system's
    // application entries stay hidden.
    std::filesystem::create_directory_symlink("/usr/share/mime", dir / "system/mime");
  }

  void addBrowser(const std::filesystem::path& copy) {
    // The entry's Exec runs cp with the opened file and the copy path, so the page reaching copy
    // shows that the desktop launched it. mimeapps.list then makes this entry the default for
    // text/html.
    kxtest::writeFile(dir / "data/applications/kxtest-browser.desktop",
                      "[Desktop Entry]\nType=Application\nName=Copier\nExec=cp %f " +
                          copy.string() + "\nMimeType=text/html;\n");
    kxtest::writeFile(dir / "config/mimeapps.list",
                      "[Default Applications]\ntext/html=kxtest-browser.desktop\n");
  }
};

} // namespace

class SmallWindowsTest : public QObject {
  Q_OBJECT

  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  void versionLinesFromBothRecords() {
    ZpVersionRecord zip{};
    zip.length = 60;
    // The flag is written as unsigned decimal: 0x80000003 is 2147483648 + 3 = 2147483651.
    zip.flag = 0x80000003u;
    std::memcpy(zip.betaLevel, "beta 7", 6);
    std::memcpy(zip.date, "Sunday, 13 Dec. 2026", 20); // the whole field, no terminator
    std::memcpy(zip.zlibVersion, "1.3.1", 5);
    // Only the first two version numbers are shown, so {3, 1, 9, 0} gives 3.1 and {6, 10, 2, 0}
    // gives 6.10.
    zip.zip = {3, 1, 9, 0};
    zip.windll = {2, 0, 4, 0};
    UzVersionRecord unzip{};
    unzip.flag = 6;
    unzip.betaLevel = "";
    unzip.date = "13 Dec 2026";
    unzip.zlibVersion = nullptr;
    unzip.unzip = {6, 10, 2, 0};
    unzip.windll = {2, 1, 0, 0};

    // Seven Zip lines, a blank line and seven Unzip lines make 15. A null or empty text in the
    // Unzip record gives nothing after the label.
    const QStringList expected = {"Version of Zip dll :",   "Flag         : 2147483651",
                                  "BetaLevel    : beta 7",  "Date         : Sunday, 13 Dec. 2026",
                                  "ZLib_Version : 1.3.1",   "Zip          : 3.1",
                                  "WinDll       : 2.0",     "",
                                  "Version of Unzip dll :", "Flag         : 6",
                                  "BetaLevel    : ",        "Date         : 13 Dec 2026",
                                  "ZLib_Version : ",        "UnZip        : 6.10",
                                  "WinDll       : 2.1"};
    QCOMPARE(kx::dialogs::versionLines(zip, unzip), expected);

    unzip.zlibVersion = "";
    QCOMPARE(kx::dialogs::versionLines(zip, unzip)[12], QString("ZLib_Version : "));
  }

  void versionWindowShowsTheRunningEngines() {
    TVerOfZipUnzipDll w;
    QCOMPARE(w.windowTitle(), QString("Version Of Zip n Unzip Dll"));
    QCOMPARE(w.lboVerMessages()->font().family(), QString("Arial"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    w.ShowVersion();
    QStringList lines;
    for (int i = 0; i < w.lboVerMessages()->count(); ++i)
      lines << w.lboVerMessages()->item(i)->text();
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[0], QString("Version of Zip dll :"));
    QCOMPARE(lines[8], QString("Version of Unzip dll :"));
    // The engines fill in real numbers, not an empty record.
    QVERIFY(lines[5].startsWith("Zip          : ") && lines[5] != "Zip          : 0.0");
    QVERIFY(lines[13].startsWith("UnZip        : ") && lines[13] != "UnZip        : 0.0");
    // Each label such as "Date         : " is 15 characters long, so a longer line shows the
    // engine filled in a date.
    QVERIFY(lines[3].size() > 15 && lines[11].size() > 15); // both dates
    w.show();
    QTest::mouseClick(w.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
  }

  void aboutWindow() {
    TAboutBox w;
    QCOMPARE(w.windowTitle(), QString("About"));
    QCOMPARE(w.size(), QSize(311, 434));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    auto* logo = w.findChild<QLabel*>("imgLogo");
    QVERIFY(logo && !logo->pixmap().isNull());
    QVERIFY(!w.findChild<QLabel*>("imgMainIcon")->pixmap().isNull());
    QCOMPARE(w.findChild<QLabel*>("Label1")->font().family(), QString("Comic Sans MS"));
    auto* contact = w.findChild<QLineEdit*>("edtEmailAddress");
    QVERIFY(contact->isReadOnly());
    auto* ok = w.findChild<QPushButton*>("OKButton");
    // Escape closes the window, and so does a click on the default OK button.
    QVERIFY(ok->isDefault());
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    w.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!w.isVisible());
  }

  void everyControlIsNamed() {
    TVerOfZipUnzipDll version;
    TAboutBox about;
    for (QDialog* w : {static_cast<QDialog*>(&version), static_cast<QDialog*>(&about)}) {
      // Each dialog is shown first because unnamedControls skips controls that are not visible in
      // the window.
      w->show();
      QCOMPARE(kxtest::unnamedControls(*w), QStringList());
    }
  }

  void helpPage() {
    struct Case {
      const char* name;
      bool pagePresent;
      bool browser;
      QStringList messages;
    };
    const QString notFound = "Help file not found. Visit Qel's Homepage to download one.";
    const QString noApp = "This file extension(.htm or .html) is not associated with any "
                          "application! Fail to open file.";
    const Case cases[] = {
        {"present, opened", true, true, {}},
        {"absent", false, true, {notFound}},
        {"present, no application", true, false, {noApp}},
    };
    for (const Case& c : cases) {
      // Each case gets its own desktop and program folder, so a browser registered for one case
      // does not carry into the next.
      Desktop desktop;
      kxtest::TempDir program;
      const auto copy = desktop.dir / "opened.htm";
      if (c.browser)
        desktop.addBrowser(copy);
      if (c.pagePresent)
        kxtest::writeFile(program / "help/kxh20help.htm", "<html>help</html>");
      ScriptedDialogs user;
      failOnSurprises(user);
      // Each expected message is scripted with OK. failOnSurprises fails any other dialog, and
      // each message comes with one beep.
      for (const QString& m : c.messages)
        user.answer(m, kx::dialogs::Answer::Ok);
      // The program folder is passed with a trailing slash, and the page is looked for at
      // help/kxh20help.htm beneath it.
      kx::dialogs::openHelpFile(Q(program.path) + "/");
      QVERIFY2(user.allAnswered(), c.name);
      QCOMPARE(user.beeps(), int(c.messages.size()));
      if (c.messages.isEmpty()) {
        // The copier runs as a separate process, so the checks poll until the copy appears.
        QTRY_VERIFY2(std::filesystem::exists(copy), c.name);
        QTRY_COMPARE(kxtest::readFile(copy), std::string("<html>help</html>"));
      } else {
        // When a message was shown, no application may have been started, so no copy may exist.
        QVERIFY2(!std::filesystem::exists(copy), c.name);
      }
    }
  }

  void helpPageShipsBesideTheProgram() {
    // Resolves the page beside the test binary, so the build must place the help folder there. The
    // page must mention these three topics.
    const QString page = kx::dialogs::helpFilePath(QCoreApplication::applicationDirPath() + "/");
    QFile f(page);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(page));
    const QString text = QString::fromUtf8(f.readAll());
    for (const char* part : {"Extract", "registry.sqlite", "Keyboard"})
      QVERIFY2(text.contains(part), part);
  }
};

QTEST_MAIN(SmallWindowsTest)
#include "SmallWindowsTest.moc"
