// The namespace the add-files browser walks: item-ID lists join and split without losing a byte,
// file names that are not text survive the round trip, the drives folder lists only real
// volumes, and parse, bind, enumerate, names, order and find data agree with the files on disk.
#include "platform/namespace/Namespace.h"
#include "platform/fs/Folders.h"
#include "platform/namespace/ItemIdList.h"
#include "platform/namespace/NameCodec.h"
#include "platform/registry/Registry.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace kx::ns;

namespace {

// Maps each item to its Normal display name and sorts the result, so the expected lists need not
// follow enumeration order; QString's operator< compares code units, so capitals sort first, as in
// {"A.zip", "Zed", "b.txt"}.
std::vector<QString> namesOf(const Folder& folder, const std::vector<ItemIdList>& items) {
  std::vector<QString> out;
  for (const ItemIdList& i : items)
    out.push_back(folder.displayNameOf(i, NameForm::Normal));
  std::sort(out.begin(), out.end());
  return out;
}

// Sets both access and modification time to t seconds since the epoch; the order and find-data
// checks rely on modification times of exactly 1000, 2000 and 1234567.
void setTime(const std::filesystem::path& p, time_t t) {
  utimbuf times{t, t};
  QVERIFY(::utime(p.c_str(), &times) == 0);
}

} // namespace

// Members are built in declaration order: registry_ and root_ need dir_ to exist first, and ns_
// captures this and reads root_ only when it asks for volumes, so every call on ns_ sees the same
// two volumes, "/" and the temporary tree.
class NamespaceTest : public QObject {
  Q_OBJECT

  kxtest::TempDir dir_{"kxns"};
  kx::registry::Registry registry_{dir_ / "registry.sqlite"};
  // The trailing slash matches the form volume roots take, as in "/boot/" below, and the form
  // folder->path() returns for a volume.
  std::string root_ = (dir_ / "vol").string() + "/";
  // The temporary tree stands in for a mounted volume beside "/".
  Namespace ns_{registry_, [this] { return std::vector<Volume>{{"/", "ext4"}, {root_, "ext4"}}; }};

private slots:
  // Builds the tree every later slot reads: two visible files, a dot file, a subfolder holding one
  // file, an empty folder, a dot folder and a symbolic link to the subfolder; later slots change
  // times and modes, so slot order matters.
  void initTestCase() {
    kxtest::writeFile(dir_ / "vol/b.txt", "12345");
    kxtest::writeFile(dir_ / "vol/A.zip", "");
    kxtest::writeFile(dir_ / "vol/.hidden", "x");
    kxtest::writeFile(dir_ / "vol/sub/inner.txt", "x");
    std::filesystem::create_directory(dir_ / "vol/Zed");
    std::filesystem::create_directory(dir_ / "vol/.dotdir");
    // The link to sub is listed among folders in the enumeration cases, so a link to a directory
    // counts as a folder.
    std::filesystem::create_symlink(dir_ / "vol/sub", dir_ / "vol/linkdir");
  }

  void itemIdListsJoinStripAndCompare() {
    const ItemIdList a = ItemIdList::single("alpha"), b = ItemIdList::single("be");
    // An empty list is only its two-byte terminator; a one-item list adds a two-byte item header
    // and the payload, so "alpha" gives 2 + 5 + 2 = 9 bytes.
    QCOMPARE(ItemIdList().size(), std::size_t(2));
    QCOMPARE(a.size(), std::size_t(2 + 5 + 2));
    const ItemIdList ab = ItemIdList::join(a, b);
    // Joining keeps a single terminator: 9 + 6 - 2 = 13 bytes for "alpha" then "be".
    QCOMPARE(ab.size(), a.size() + b.size() - 2);
    QCOMPARE(ab.itemCount(), 2);
    QCOMPARE(ab.payload(0), std::string_view("alpha"));
    QCOMPARE(ab.lastPayload(), std::string_view("be"));
    // last() yields a one-item list, so it compares equal to b itself.
    QVERIFY(ab.last() == b);
    ItemIdList stripped = ab;
    // Each strip drops the final item and reports true; once the list is empty it reports false.
    QVERIFY(stripped.stripLast());
    QVERIFY(stripped == a);
    QVERIFY(stripped.stripLast());
    QVERIFY(stripped.isEmpty());
    QVERIFY(!stripped.stripLast());
    QVERIFY(!(a == b));

    ItemIdList parsed;
    // The raw bytes of a joined list parse back to an equal list, so the byte form carries the
    // whole structure.
    QVERIFY(ItemIdList::fromBytes(ab.bytes(), parsed));
    QVERIFY(parsed == ab);
    // An item that overruns, one that would never advance, and a missing terminator.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {9, 0, 'x', 0, 0}, {1, 0, 0, 0}, {3, 0, 'x'}, {}, {0, 0, 0}};
    // Every malformed buffer is refused, including the empty one, which lacks even a terminator.
    for (const auto& bytes : bad)
      QVERIFY(!ItemIdList::fromBytes(bytes, parsed));
  }

  void fileNamesRoundTripAsBytes() {
    // Each name must come back byte for byte after decode then encode, whether or not it is valid
    // UTF-8.
    const std::string names[] = {"plain.txt",    "new\nline",        "star*.zip",
                                 "caf\xc3\xa9",  "\xff\xfe.bin",     "a\xc3(b",
                                 "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xe2\x82"};
    for (const std::string& n : names)
      QCOMPARE(encodeFileName(decodeFileName(n)), n);
    // For valid UTF-8, even with a newline inside, the decoded name is the same QString that
    // QString::fromUtf8 gives, so ordinary names display unchanged.
    QCOMPARE(decodeFileName("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(decodeFileName("new\nline"), QString("new\nline"));
  }

  void onlyRealFileSystemsAreVolumes() {
    // Rows in mount-table form: device, mount point, type, options and two numbers; a space inside
    // a mount point is written as \040.
    const char* table = "sysfs /sys sysfs rw 0 0\n"
                        "proc /proc proc rw 0 0\n"
                        "overlay / overlay rw 0 0\n"
                        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                        "tmpfs /tmp tmpfs rw 0 0\n"
                        "/dev/loop3 /snap/core/17 squashfs ro 0 0\n"
                        "overlay /var/lib/docker/overlay2/ab/merged overlay rw 0 0\n"
                        "/dev/sdb1 /mnt/my\\040disk ext4 rw 0 0\n"
                        "/dev/sdc1 /run/media/ann/USB vfat rw 0 0\n"
                        "/dev/sda2 /boot ext4 rw 0 0\n"
                        "srv:/x /net/share nfs4 rw 0 0\n"
                        "/dev/sdd1 /boot ext4 rw 0 0\n"
                        "portal /run/user/1000/doc fuse.portal rw 0 0\n";
    std::vector<std::string> roots;
    for (const Volume& v : volumesFromMountTable(table))
      roots.push_back(v.root);
    // Pseudo and temporary file systems, loop images, the overlay under a container folder and the
    // fuse portal are dropped; \040 becomes a space, each root gains a trailing "/", the repeated
    // /boot appears once, and after "/" the roots are in name order, not table order.
    const std::vector<std::string> expected = {"/", "/boot/", "/mnt/my disk/", "/net/share/",
                                               "/run/media/ann/USB/"};
    QCOMPARE(roots, expected);
    // Even an empty table yields one volume, the root "/".
    QCOMPARE(volumesFromMountTable("").size(), std::size_t(1));
    // Reads the running system's table; whatever is mounted there, "/" comes first.
    QCOMPARE(systemVolumes().front().root, std::string("/"));
  }

  void desktopHoldsComputerAndHome() {
    // With every flag set the desktop holds exactly two items: the drives folder first, the home
    // folder second.
    auto desktop = ns_.desktop();
    const auto items = desktop->enumerate(EnumFolders | EnumNonFolders | EnumIncludeHidden);
    QCOMPARE(items.size(), std::size_t(2));
    QVERIFY(items[0] == Namespace::drivesFolder());
    // The drives folder's parsing name is "::" followed by its class id, the same form
    // parseDisplayName accepts in the next slot.
    QCOMPARE(desktop->displayNameOf(items[0], NameForm::ForParsing), QString("::") + DrivesClassId);
    // The name comes from the registry's class key, so a changed key renames the folder.
    QCOMPARE(desktop->displayNameOf(items[0], NameForm::Normal), QString("Computer"));
    // Writing the key's default value renames the folder at once, so the name is read from the
    // registry on each call; the old name is written back so later slots still see "Computer".
    auto key = registry_.createKey(kx::registry::Hive::ClassesRoot,
                                   std::string("CLSID\\") + DrivesClassId);
    QVERIFY(key.ok());
    key.value.setValue("", kx::registry::Value::string("This PC"));
    QCOMPARE(ns_.displayNameOf(Namespace::drivesFolder(), NameForm::Normal), QString("This PC"));
    key.value.setValue("", kx::registry::Value::string("Computer"));
    // A class id with no key gives an empty name rather than an error.
    QCOMPARE(ns_.readClassName("CLSID\\{00000000-0000-0000-0000-000000000000}"), QString());
    QVERIFY(desktop->isFolder(items[1]));
    QCOMPARE(desktop->displayNameOf(items[1], NameForm::ForParsing), QDir::homePath());
    QVERIFY(desktop->enumerate(EnumNonFolders).empty());
  }

  void drivesFolderListsVolumesAndReportsUnreadableOnes() {
    // Parsing "::" plus the class id and binding the result gives the drives folder, whose items
    // are the volumes ns_ was built with.
    auto drives = ns_.bindToFolder(ns_.parseDisplayName(QString("::") + DrivesClassId));
    QCOMPARE(drives->kind(), Folder::Kind::Drives);
    const auto volumes = drives->enumerate(EnumFolders);
    QCOMPARE(volumes.size(), std::size_t(2));
    QCOMPARE(drives->displayNameOf(volumes[0], NameForm::Normal), QString("/"));
    // A volume's parsing name is its root without the trailing slash, so ".../vol/" is shown as
    // ".../vol".
    QCOMPARE(drives->displayNameOf(volumes[1], NameForm::ForParsing),
             QString::fromStdString(root_.substr(0, root_.size() - 1)));

    // The second volume here does not exist on disk, and the first has an empty type: the drives
    // folder still lists both, and only reading into the missing one fails.
    Namespace gone(registry_, [] {
      return std::vector<Volume>{{"/", ""}, {"/nonexistent-kx/", "ext4"}};
    });
    // Binding takes an absolute id, so the drives folder's id is joined with the second volume's
    // item.
    const auto id =
        ItemIdList::join(Namespace::drivesFolder(),
                         gone.bindToFolder(Namespace::drivesFolder())->enumerate(EnumFolders)[1]);
    auto volume = gone.bindToFolder(id);
    try {
      volume->enumerate(EnumFolders | EnumNonFolders);
      QFAIL("an unreadable volume listed");
    } catch (const ShellError& e) {
      // startsWith, since more text may follow the fixed message.
      QVERIFY(QString(e.what()).startsWith("The device is not ready."));
    }
  }

  void enumerationFollowsTheFlags() {
    // The volume root, trailing slash included, parses to the volume itself, and path() gives it
    // back unchanged.
    auto folder = ns_.bindToFolder(ns_.parseDisplayName(QString::fromStdString(root_)));
    QCOMPARE(folder->path(), root_);
    struct Case {
      std::uint32_t flags;
      std::vector<QString> names;
    };
    // Names starting with a dot appear only with EnumIncludeHidden, the link counts as a folder,
    // and inner.txt never appears because enumeration stays in one folder.
    const Case cases[] = {
        {EnumFolders, {"Zed", "linkdir", "sub"}},
        {EnumNonFolders, {"A.zip", "b.txt"}},
        {EnumFolders | EnumNonFolders, {"A.zip", "Zed", "b.txt", "linkdir", "sub"}},
        {EnumFolders | EnumIncludeHidden, {".dotdir", "Zed", "linkdir", "sub"}},
        {EnumFolders | EnumNonFolders | EnumIncludeHidden,
         {".dotdir", ".hidden", "A.zip", "Zed", "b.txt", "linkdir", "sub"}},
    };
    for (const Case& c : cases)
      QCOMPARE(namesOf(*folder, folder->enumerate(c.flags)), c.names);
  }

  void parsedPathsLieOnTheirVolume() {
    const QString inner = QString::fromStdString(root_) + "sub/inner.txt";
    // "/" also contains this path, yet it is placed under the longer volume root_, giving four
    // items rather than one per folder below "/".
    const ItemIdList id = ns_.parseDisplayName(inner);
    QCOMPARE(id.itemCount(), 4); // drives folder, volume, sub, inner.txt
    QCOMPARE(ns_.displayNameOf(id, NameForm::ForParsing), inner);
    QCOMPARE(ns_.displayNameOf(id, NameForm::Normal), QString("inner.txt"));
    // Stripping inner.txt and sub leaves the volume, which binds to a folder at root_; one more
    // strip leaves only the drives folder.
    ItemIdList up = id;
    up.stripLast();
    up.stripLast();
    QCOMPARE(ns_.bindToFolder(up)->path(), root_);
    up.stripLast();
    QVERIFY(up == Namespace::drivesFolder());
    // "/" is a volume too: a path elsewhere starts there.
    QCOMPARE(ns_.parseDisplayName("/").itemCount(), 2);
    // "/" keeps its slash as its parsing name, rather than the empty string that dropping a
    // volume's trailing slash would give.
    QCOMPARE(ns_.displayNameOf(ns_.parseDisplayName("/"), NameForm::ForParsing), QString("/"));

    const struct {
      QString path;
      QString error;
    } bad[] = {{QString::fromStdString(root_) + "missing", "No such file or directory"},
               {"relative/path", "The parameter is incorrect."},
               {"::{00000000-0000-0000-0000-000000000000}", "The parameter is incorrect."}};
    // Each failure carries a fixed message: a missing file gives the system's text for that error,
    // and a relative path or an unknown class id is refused as a bad parameter.
    for (const auto& b : bad) {
      try {
        ns_.parseDisplayName(b.path);
        QFAIL(qPrintable("parsed " + b.path));
      } catch (const ShellError& e) {
        QCOMPARE(QString(e.what()), b.error);
      }
    }
    try {
      // Parsing the path of a file succeeds; only binding it as a folder throws.
      ns_.bindToFolder(ns_.parseDisplayName(QString::fromStdString(root_) + "b.txt"));
      QFAIL("a file bound as a folder");
    } catch (const ShellError& e) {
      QCOMPARE(QString(e.what()), QString("Not a directory"));
    }
  }

  void namesThatAreNotPlainTextAreListedAsOnDisk() {
    // A volume of its own, so these names do not change the listings other slots expect from the
    // shared tree.
    kxtest::TempDir odd("kxnsodd");
    const std::string names[] = {"new\nline.txt", "star*.zip", "bad\xff\xfe.txt"};
    for (const std::string& n : names)
      kxtest::writeFile(odd / n, "x");
    Namespace ns(registry_, [&] {
      return std::vector<Volume>{{"/", ""}, {odd.path.string() + "/", "ext4"}};
    });
    auto folder = ns.bindToFolder(ns.parseDisplayName(QString::fromStdString(odd.path.string())));
    // Each file listed must have a parsing name that encodes back to the bytes of a real file and
    // parses back to the same absolute id.
    for (const ItemIdList& item : folder->enumerate(EnumNonFolders)) {
      const QString parsing = folder->displayNameOf(item, NameForm::ForParsing);
      QVERIFY(kx::fs::fileExists(encodeFileName(parsing)));
      QVERIFY(ns.parseDisplayName(parsing) == ItemIdList::join(folder->id(), item));
    }
  }

  void orderPutsFoldersFirstAndFollowsTheColumn() {
    auto folder = ns_.bindToFolder(ns_.parseDisplayName(QString::fromStdString(root_)));
    // Name order and time order disagree: A.zip sorts before b.txt by name but is the newer file.
    setTime(dir_ / "vol/b.txt", 1000);
    setTime(dir_ / "vol/A.zip", 2000);
    auto items = folder->enumerate(EnumFolders | EnumNonFolders);
    // Sorts items in place with compareIds for the given column and returns their Normal names, so
    // a second call starts from the order the first one left.
    const auto sorted = [&](int column) {
      std::sort(items.begin(), items.end(), [&](const ItemIdList& a, const ItemIdList& b) {
        return folder->compareIds(column, a, b) < 0;
      });
      QStringList names;
      for (const auto& i : items)
        names << folder->displayNameOf(i, NameForm::Normal);
      return names;
    };
    // Column 0 puts the three folders before the files and, unlike namesOf, ignores letter case:
    // "linkdir" < "sub" < "Zed".
    QCOMPARE(sorted(0), QStringList({"linkdir", "sub", "Zed", "A.zip", "b.txt"}));
    // mid(3) skips the three folders; column 3 orders the files by modification time, oldest
    // first, so 1000 comes before 2000.
    QCOMPARE(sorted(3).mid(3), QStringList({"b.txt", "A.zip"}));
  }

  void findDataAndShellInformation() {
    const std::string path = root_ + "b.txt";
    // Read-only mode, so findData must report ReadOnly; the mode is put back once the attributes
    // are checked.
    QVERIFY(::chmod(path.c_str(), 0444) == 0);
    setTime(dir_ / "vol/b.txt", 1234567);
    const ItemIdList id = ns_.parseDisplayName(QString::fromStdString(path));
    ItemIdList parent = id;
    parent.stripLast();
    auto folder = ns_.bindToFolder(parent);
    const auto data = folder->findData(id.last());
    QVERIFY(data.has_value());
    // Size 5 is the length of "12345", and modified is the time set just above, in seconds.
    QCOMPARE(data->size, std::uint64_t(5));
    QCOMPARE(data->modified, std::int64_t(1234567));
    // A read-only regular file reports exactly ReadOnly and Archive and no other bits.
    QCOMPARE(data->attributes, std::uint32_t(kx::fs::ReadOnly | kx::fs::Archive));
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    // Hand-built items: the one for the dot file reports Hidden, and one naming nothing on disk
    // gives no value instead of throwing.
    const auto hidden = folder->findData(ItemIdList::single("f.hidden"));
    QVERIFY(hidden && (hidden->attributes & kx::fs::Hidden));
    QVERIFY(!folder->findData(ItemIdList::single("fvanished")).has_value());

    QVERIFY(ns_.iconIndex(id) >= 0);
    // The type name is the shared MIME database's comment for text/plain.
    QCOMPARE(ns_.typeName(id), QMimeDatabase().mimeTypeForName("text/plain").comment());
    QCOMPARE(ns_.typeName(Namespace::drivesFolder()), QString("System Folder"));
    // The drives folder and an ordinary folder get different icons.
    QVERIFY(ns_.iconIndex(Namespace::drivesFolder()) !=
            ns_.iconIndex(ns_.parseDisplayName(QString::fromStdString(root_) + "sub")));
  }
};

QTEST_MAIN(NamespaceTest)
#include "NamespaceTest.moc"
