/*
 * Finds the user's XDG folders, records what already sits in them, turns that and the action list
 * into a Plan, and carries the Plan out. userLocations feeds takeSnapshot, and both feed
 * planChange, which only reads and returns data. applyPlan is the one step that touches the disk:
 * it creates folders, then writes files, then removes stale ones. Our service menus and scripts
 * are told from the user's files by marker lines near their start, while Thunar's uca.xml is
 * edited as text through withOurActions. Any refusal during planning returns an error before
 * anything is written.
 */
#include "platform/contextmenu/Registration.h"

#include "platform/contextmenu/FileManagerTexts.h"
#include "platform/contextmenu/UcaDocument.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kx::contextmenu {
namespace {

namespace stdfs = std::filesystem;

std::optional<QString> absoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  // An unset, empty or relative value counts as absent, so a value like "~/x" is ignored rather
  // than resolved.
  if (value == nullptr || *value != '/')
    return std::nullopt;
  return QString::fromLocal8Bit(value);
}

std::optional<QString> baseFolder(const char* name, const char* underHome) {
  if (auto set = absoluteFromEnv(name))
    return set;
  // For example, with XDG_DATA_HOME unset and HOME "/h", the data base becomes "/h/.local/share".
  if (auto home = absoluteFromEnv("HOME"))
    return *home + '/' + QLatin1String(underHome);
  return std::nullopt;
}

QString systemText(const std::error_code& ec) {
  return QString::fromStdString(ec.message());
}

// The first bytes of a file, enough to find our marker lines.
std::optional<QByteArray> head(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  // Only the first 8192 bytes are read. A marker further down is not seen, so that file counts as
  // the user's, and a shorter file gives all its bytes.
  return file.read(8192);
}

bool isOurServiceMenu(const QByteArray& start) {
  const QByteArray key = QByteArray(kDolphinMarkerKey) + '=';
  // The key followed by '=' must open a line: either the very first line or one just after a
  // newline.
  return start.startsWith(key) || start.contains('\n' + key);
}

bool isOurScript(const QByteArray& start) {
  const QList<QByteArray> lines = start.split('\n');
  // The marker is looked for only at the start of the second line, so a one-line file is never
  // counted as ours.
  return lines.size() > 1 && lines[1].startsWith(kScriptMarker);
}

// Sorts the entries of one folder into ours and the others. A missing folder holds nothing.
std::optional<QString> scanFolder(const QString& folder, bool (*ours)(const QByteArray&),
                                  Snapshot& into) {
  std::error_code ec;
  const stdfs::path dir(folder.toStdString());
  // symlink_status makes a dangling link at the folder path count as existing, so the iterator
  // then reports it. A missing folder simply adds nothing.
  if (!stdfs::exists(stdfs::symlink_status(dir, ec)))
    return std::nullopt;
  stdfs::directory_iterator it(dir, ec);
  if (ec)
    return QStringLiteral("cannot read the folder %1: %2").arg(folder, systemText(ec));
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    const QString path = QString::fromStdString(it->path().string());
    std::error_code kindError;
    // Symlinks, folders and other non-regular entries are never opened and are always listed as
    // the user's. kindError is not checked, so an entry whose kind cannot be read also counts as
    // the user's.
    const bool regular = it->is_regular_file(kindError) && !it->is_symlink(kindError);
    if (regular) {
      const std::optional<QByteArray> start = head(path);
      // A regular file that cannot be opened stops the whole snapshot rather than guessing who
      // owns it.
      if (!start)
        return QStringLiteral("cannot read %1").arg(path);
      if (ours(*start)) {
        into.ourFiles << path;
        continue;
      }
    }
    into.otherFiles << path;
  }
  if (ec)
    return QStringLiteral("cannot read the folder %1: %2").arg(folder, systemText(ec));
  return std::nullopt;
}

std::variant<std::optional<QByteArray>, QString> wholeFile(const QString& path) {
  QFile file(path);
  // A missing file gives an empty optional, which is not an error; only a file that exists but
  // cannot be opened gives error text.
  if (!file.exists())
    return std::optional<QByteArray>();
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
  return std::optional<QByteArray>(file.readAll());
}

// UTF-8 text that comes back byte for byte when written out again.
std::optional<QString> exactText(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  // Invalid UTF-8 decodes to replacement characters, so the re-encoded bytes differ and the text
  // is refused. A lone 0xFF byte is one such case.
  if (text.toUtf8() != bytes)
    return std::nullopt;
  return text;
}

QString folderOf(const QString& path) {
  // Every path passed here is absolute and so has a '/'. If one lacked it, lastIndexOf would give
  // -1 and left(-1) would return the whole string.
  return path.left(path.lastIndexOf('/'));
}

// Thunar's file with `entries` as our actions: the user's own file, else (when registering)
// the system's default, so the user keeps the default actions next to ours; an unusable
// default gives an empty start. Nothing when the file stays as it is.
std::variant<std::optional<QByteArray>, QString>
thunarFile(Mode mode, const Locations& where, const Snapshot& now, const QStringList& entries) {
  const QString prefix = QLatin1String(kIdPrefix);
  std::variant<QString, UcaError> edited;
  if (now.userActions) {
    const std::optional<QString> document = exactText(*now.userActions);
    if (!document)
      return QStringLiteral("%1 is not UTF-8 text; it was left alone and nothing was changed")
          .arg(where.thunarActions);
    edited = withOurActions(*document, prefix, entries);
    if (auto* error = std::get_if<UcaError>(&edited))
      return QStringLiteral("%1 is not a well-formed list of actions (%2); it was left alone "
                            "and nothing was changed")
          .arg(where.thunarActions, error->reason);
  } else {
    if (mode == Mode::Unregister)
      return std::optional<QByteArray>();
    const std::optional<QString> fallback =
        now.defaultActions ? exactText(*now.defaultActions) : std::nullopt;
    edited = withOurActions(fallback.value_or(emptyUcaDocument()), prefix, entries);
    // A system default that does not parse is not the user's file, so the code starts again from
    // the empty document instead of refusing.
    if (std::holds_alternative<UcaError>(edited))
      edited = withOurActions(emptyUcaDocument(), prefix, entries);
  }
  const QByteArray result = std::get<QString>(edited).toUtf8();
  // Bytes identical to the user's file mean no write, so an unchanged uca.xml is left untouched.
  if (now.userActions && result == *now.userActions)
    return std::optional<QByteArray>();
  return std::optional<QByteArray>(result);
}

} // namespace

std::variant<Locations, QString> userLocations() {
  const auto data = baseFolder("XDG_DATA_HOME", ".local/share");
  const auto config = baseFolder("XDG_CONFIG_HOME", ".config");
  // Both bases must resolve. For example, XDG_DATA_HOME set while XDG_CONFIG_HOME and HOME are
  // both unset still fails.
  if (!data || !config)
    return QStringLiteral("cannot find the user's folders: neither XDG_DATA_HOME and "
                          "XDG_CONFIG_HOME nor HOME name one");
  Locations where;
  where.serviceMenus = *data + QStringLiteral("/kio/servicemenus");
  where.nautilusScripts = *data + QStringLiteral("/nautilus/scripts");
  where.thunarActions = *config + QStringLiteral("/Thunar/uca.xml");
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  const QString list = dirs && *dirs ? QString::fromLocal8Bit(dirs) : QStringLiteral("/etc/xdg");
  for (const QString& dir : list.split(':', Qt::SkipEmptyParts))
    if (dir.startsWith('/'))
      where.thunarDefaults << dir + QStringLiteral("/Thunar/uca.xml");
  return where;
}

std::variant<Snapshot, QString> takeSnapshot(const Locations& where) {
  Snapshot now;
  // Both folders add to the same two lists, so ourFiles and otherFiles each mix service menus and
  // scripts.
  if (auto error = scanFolder(where.serviceMenus, isOurServiceMenu, now))
    return *error;
  if (auto error = scanFolder(where.nautilusScripts, isOurScript, now))
    return *error;
  auto user = wholeFile(where.thunarActions);
  if (auto* error = std::get_if<QString>(&user))
    return *error;
  now.userActions = std::get<std::optional<QByteArray>>(user);
  for (const QString& path : where.thunarDefaults) {
    // An unreadable default is only a start the user does not get.
    auto fallback = wholeFile(path);
    // Only a default that exists and could be read ends the search. A missing or unreadable one
    // moves on to the next folder.
    if (auto* found = std::get_if<std::optional<QByteArray>>(&fallback); found && *found) {
      now.defaultActions = *found;
      break;
    }
  }
  return now;
}

std::variant<Plan, QString> planChange(Mode mode, const std::vector<MenuAction>& actions,
                                       const QString& program, const Locations& where,
                                       const Snapshot& now) {
  Plan plan;
  QStringList ourNew;
  QStringList thunarEntries;
  if (mode == Mode::Register) {
    // Folders are listed only when registering, so unregistering never creates anything.
    plan.folders << where.serviceMenus << where.nautilusScripts << folderOf(where.thunarActions);
    for (const MenuAction& action : actions) {
      // The Nautilus script is named by the action's title itself. Both files are marked
      // executable.
      const FileWrite files[] = {
          {where.serviceMenus + '/' + dolphinFileName(action),
           dolphinServiceMenu(action, program).toUtf8(), true},
          {where.nautilusScripts + '/' + action.title, nautilusScript(action, program).toUtf8(),
           true},
      };
      for (const FileWrite& file : files) {
        // One path held by a file that is not ours refuses the whole plan, before applyPlan runs.
        if (now.otherFiles.contains(file.path))
          return QStringLiteral("%1 exists and is not Kestrix's; it was left alone and nothing "
                                "was registered")
              .arg(file.path);
        plan.writes.push_back(file);
        ourNew << file.path;
      }
      thunarEntries << thunarAction(action, program);
    }
  }
  // Any earlier file of ours that the new set does not rewrite is removed. For example, if an
  // action's title changes from A to B, script A is removed while B is written. When
  // unregistering, ourNew is empty, so every file of ours goes.
  for (const QString& path : now.ourFiles)
    if (!ourNew.contains(path))
      plan.removals << path;

  // When unregistering, the entry list is empty, so withOurActions only cuts our existing actions
  // out.
  auto thunar = thunarFile(mode, where, now, thunarEntries);
  if (auto* error = std::get_if<QString>(&thunar))
    return *error;
  if (auto& content = std::get<std::optional<QByteArray>>(thunar))
    plan.writes.push_back({where.thunarActions, *content, false});
  return plan;
}

std::optional<QString> applyPlan(const Plan& plan) {
  // Folders come first so that writes into new folders can succeed.
  for (const QString& folder : plan.folders) {
    std::error_code ec;
    stdfs::create_directories(folder.toStdString(), ec);
    if (ec)
      return QStringLiteral("cannot create the folder %1: %2").arg(folder, systemText(ec));
  }
  for (const FileWrite& write : plan.writes) {
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file whole.
    QSaveFile file(write.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(write.content) != write.content.size() ||
        !file.commit())
      return QStringLiteral("cannot write %1: %2").arg(write.path, file.errorString());
    if (write.executable) {
      std::error_code ec;
      // The mode is set to owner rwx and read/execute for group and others (0755). This replaces
      // the existing bits rather than adding to them.
      stdfs::permissions(write.path.toStdString(),
                         stdfs::perms::owner_all | stdfs::perms::group_read |
                             stdfs::perms::group_exec | stdfs::perms::others_read |
                             stdfs::perms::others_exec,
                         ec);
      if (ec)
        return QStringLiteral("cannot make %1 executable: %2").arg(write.path, systemText(ec));
    }
  }
  // Removals come after every write. Any failure stops the run at once, and the steps already done
  // stay done.
  for (const QString& path : plan.removals) {
    std::error_code ec;
    stdfs::remove(path.toStdString(), ec);
    if (ec)
      return QStringLiteral("cannot remove %1: %2").arg(path, systemText(ec));
  }
  return std::nullopt;
}

} // namespace kx::contextmenu
