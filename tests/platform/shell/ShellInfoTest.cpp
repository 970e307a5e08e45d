// File icons and type names: one icon list whose indices stay put, icons from the installed
// theme by MIME type even on the offscreen platform, type names from the MIME descriptions,
// real files and folders inspected, and the program's own .ico files showing their pictures.
#include "platform/shell/ShellInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>

using kx::shell::IconList;
using kx::shell::Lookup;

namespace {

QString comment(const char* mimeName) {
  return QMimeDatabase().mimeTypeForName(QString::fromLatin1(mimeName)).comment();
}

QString iconName(int index) {
  return IconList::system().icon(index).name();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class ShellInfoTest : public QObject {
  Q_OBJECT

private slots:
  // The theme comparison holds only after the list's first use, so IconList::system() is called
  // first; ensureIconTheme() must then report the name already in force rather than pick another.
  void anInstalledThemeIsPutInForce() {
    // The offscreen platform reports no theme; the first use of the list sets one.
    IconList::system();
    QCOMPARE(QIcon::themeName(), QString("Adwaita"));
    QCOMPARE(kx::shell::ensureIconTheme(), QString("Adwaita"));
  }

  // ByName lookups go by the path text alone, so nothing in this table needs to exist on disk.
  void byNameTable() {
    struct Case {
      QString path;
      QString typeName;
      QString icon; // theme icon name expected
    };
    // Rows cover a bare extension, an upper-case extension, a path in a folder that does not
    // exist, an unknown extension, an empty path, and trailing forward or back slashes for
    // folders. For example, ".xyz" is unknown and gets its extension in upper case plus " File",
    // giving "XYZ File", while "" gets plain "File".
    const Case cases[] = {
        {".txt", comment("text/plain"), "text-x-generic"},
        {"notes.TXT", comment("text/plain"), "text-x-generic"},
        {"/no/such/folder/a.txt", comment("text/plain"), "text-x-generic"},
        {".zip", comment("application/zip"), "package-x-generic"},
        {".png", comment("image/png"), "image-x-generic"},
        {".exe", comment("application/x-ms-dos-executable"), "application-x-executable"},
        {".ico", comment("image/vnd.microsoft.icon"), "image-x-generic"},
        {".xyz", "XYZ File", "application-x-generic"},
        {"", "File", "application-x-generic"},
        {"docs/", comment("inode/directory"), "inode-directory"},
        {"docs\\", comment("inode/directory"), "inode-directory"},
    };
    for (const auto& c : cases) {
      const auto info = kx::shell::fileInfo(c.path, Lookup::ByName);
      QVERIFY2(info.found, qPrintable(c.path));
      QCOMPARE(info.typeName, c.typeName);
      QCOMPARE(iconName(info.iconIndex), c.icon);
      // The icon must also draw at 16 by 16, so a theme name with no picture behind it does not
      // pass.
      QVERIFY(!IconList::system().icon(info.iconIndex).pixmap(16, 16).isNull());
    }
  }

  void indicesAreStableAndShared() {
    IconList& list = IconList::system();
    const int txt = kx::shell::iconIndex(".txt");
    const int zip = kx::shell::iconIndex(".zip");
    // The count is taken after both types are in the list, so any growth below comes only from
    // repeated lookups.
    const int count = list.count();
    QVERIFY(txt != zip);
    QCOMPARE(kx::shell::iconIndex("b.txt"), txt);
    QCOMPARE(kx::shell::iconIndex("archive.ZIP"), zip);
    // A thousand different names of one type must reuse the ".txt" entry; the count check after
    // this loop fails if any entry was added per file.
    for (int i = 0; i < 1000; ++i)
      kx::shell::iconIndex(QString("f%1.txt").arg(i));
    QCOMPARE(list.count(), count);
    // Indices below zero or at the count give a null icon instead of failing.
    QVERIFY(list.icon(-1).isNull());
    QVERIFY(list.icon(list.count()).isNull());
  }

  // Inspect lookups read the file system, so these paths are made for real and judged by their
  // content.
  void inspectingRealPaths() {
    QTemporaryDir dir;
    const QString text = dir.filePath("data.bin"); // content says text, the name does not
    const QString script = dir.filePath("run");
    QVERIFY(writeFile(text, "just some words\nand more words\n"));
    QVERIFY(writeFile(script, "#!/bin/sh\necho hi\n"));
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    struct Case {
      QString path;
      QString typeName;
    };
    const Case cases[] = {
        {text, comment("text/plain")},
        {script, comment("application/x-shellscript")},
        {dir.filePath("sub"), comment("inode/directory")},
        {"/", comment("inode/mount-point")},
    };
    for (const auto& c : cases) {
      const auto info = kx::shell::fileInfo(c.path, Lookup::Inspect);
      QVERIFY2(info.found, qPrintable(c.path));
      QCOMPARE(info.typeName, c.typeName);
      QVERIFY(!IconList::system().icon(info.iconIndex).isNull());
    }
    // The root folder gets the hard-disk icon, not the ordinary folder icon its type might
    // suggest.
    QCOMPARE(iconName(kx::shell::iconIndex("/", Lookup::Inspect)), QString("drive-harddisk"));
    // A path that does not exist gives found false, index -1 and an empty type name; -1 is an
    // index that icon() turns into a null icon.
    const auto missing = kx::shell::fileInfo(dir.filePath("gone.txt"), Lookup::Inspect);
    QVERIFY(!missing.found);
    QCOMPARE(missing.iconIndex, -1);
    QVERIFY(missing.typeName.isEmpty());
  }

  void programIconsShowTheirOwnPictures() {
    // The .ico files are expected in an "icon" folder beside the test executable.
    const QString folder = QCoreApplication::applicationDirPath() + "/icon/";
    const int notebook = kx::shell::iconIndexOfIconFile(folder + "notebook2.ico");
    const int setup = kx::shell::iconIndexOfIconFile(folder + "setupnew.ico");
    // Two files of the same type get different entries, so these icons are kept per file and not
    // per type.
    QVERIFY(notebook != setup);
    for (int index : {notebook, setup}) {
      const QIcon icon = IconList::system().icon(index);
      QVERIFY(icon.name().isEmpty()); // not a theme icon
      const QList<QSize> sizes = icon.availableSizes();
      // Each of the three sizes must be offered, so the icon carries more than one picture size.
      for (int s : {16, 32, 48})
        QVERIFY(sizes.contains(QSize(s, s)));
      const QImage img = icon.pixmap(16, 16).toImage();
      // A transparent corner with a visible centre shows that the picture's own transparency
      // survived.
      QCOMPARE(qAlpha(img.pixel(0, 0)), 0); // corners see through
      QVERIFY(qAlpha(img.pixel(8, 8)) > 0);
    }
    // The same file by the file-information route, also through a path written differently.
    QCOMPARE(kx::shell::iconIndex(folder + "notebook2.ico"), notebook);
    // A path written with ".." must land on the same entry.
    QCOMPARE(kx::shell::iconIndex(folder + "../icon/notebook2.ico"), notebook);
    // The type name of an .ico file still comes from the MIME description, not from its pictures.
    QCOMPARE(kx::shell::typeName(folder + "setupnew.ico"), comment("image/vnd.microsoft.icon"));
  }

  void unreadableIconFileFallsBackToItsType() {
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.ico");
    // Fourteen bytes that cannot be read as a whole icon.
    QVERIFY(writeFile(broken, QByteArray("\0\0\1\0\5\0garbage", 14)));
    const int index = kx::shell::iconIndexOfIconFile(broken);
    QCOMPARE(iconName(index), QString("image-x-generic"));
    // A file that does not exist falls back to the generic image icon the same way.
    QCOMPARE(iconName(kx::shell::iconIndexOfIconFile(dir.filePath("missing.ico"))),
             QString("image-x-generic"));
  }

  void themeIconsByName() {
    QCOMPARE(iconName(kx::shell::iconIndexOfThemeIcon("computer")), QString("computer"));
    // An unknown theme name still yields an index whose icon draws, but it carries no theme name.
    const int none = kx::shell::iconIndexOfThemeIcon("no-such-icon-anywhere");
    QVERIFY(!IconList::system().icon(none).isNull()); // our own drawn picture
    QVERIFY(IconList::system().icon(none).name().isEmpty());
  }
};

QTEST_MAIN(ShellInfoTest)
#include "ShellInfoTest.moc"
