// The course of one run: checking the command, reading the old archive (or repairing it),
// planning, asking for the comment and the password, writing, and what follows a written
// archive (moving sources away, the archive's time). Every failure is a RunError that ends
// the run with its code and one "zip error:" line.
#include "platform/engines/qelzip32/ZipRun.h"

#include "platform/engines/qelzip32/NameRules.h"
#include "platform/engines/qelzip32/RunError.h"
#include "platform/engines/qelzip32/ZipRunParts.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Records.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace kx::zip {
namespace zf = kx::zipformat;

int Run::execute() {
  archive_ = cmd_.archive ? cmd_.archive : "";
  if (archive_.find_first_not_of(' ') == std::string::npos)
    throw RunError{ZE_PARMS, "no archive name given"};
  if (cmd_.count < 0 || (cmd_.count > 0 && !cmd_.names))
    throw RunError{ZE_PARMS, "bad list of names"};
  if (isSet(opt_.excludeBeforeDate) || isSet(opt_.includeBeforeDate)) {
    date_ = parseDate(opt_.dateAfter ? opt_.dateAfter : "");
    if (!date_)
      throw RunError{ZE_PARMS, std::string("invalid date: \"") +
                                   (opt_.dateAfter ? opt_.dateAfter : "") + "\""};
  }
  compression_.level = opt_.level - '0';
  if (isSet(opt_.crlfToLf))
    compression_.lineEnds = LineEnds::CrLfToLf;
  else if (isSet(opt_.lfToCrlf))
    compression_.lineEnds = LineEnds::LfToCrLf;

  // An archive reached through a symbolic link is replaced where it really lies; renaming
  // over the link would turn the link itself into a file.
  struct stat link;
  if (::lstat(archive_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(archive_.c_str(), nullptr)) {
      archive_ = real;
      std::free(real);
    }
  }
  ArchiveFile::removeStaleTemporaries(archive_);
  readArchive();
  if (isSet(opt_.deleteEntries))
    planDeletes();
  else
    planAdds();
  askComment();

  if (!changed_ && !commentChanged_) {
    if (upToDate_ || (isSet(opt_.comment) && cmd_.count == 0 && (exists_ || isSet(opt_.repair))))
      return ZE_OK; // nothing differs from what is there
    throw RunError{ZE_NONE, "Nothing to do! (" + archive_ + ")"};
  }
  askPassword();
  write();
  // The new archive is in place, and a failed run promises the archive as it was: from here
  // on a callback that throws only cuts the tidying short (sources stay where they are).
  try {
    afterCommit();
  } catch (...) {
  }
  return ZE_OK;
}

void Run::readArchive() {
  exists_ = ::stat(archive_.c_str(), &archiveStat_) == 0;
  if (exists_ && S_ISDIR(archiveStat_.st_mode))
    throw RunError{ZE_PARMS, archive_ + " is a folder"};
  if (!exists_ || archiveStat_.st_size == 0) {
    exists_ = false;
    out_.warning(archive_ + " not found or empty");
    return;
  }
  std::string detail;
  int rc;
  if (opt_.repair != 0) {
    size_t kept = 0, dropped = 0;
    rc = repairExisting(archive_, opt_.repair == 2, old_, detail,
                        [&](const std::string& name, bool ok, const std::string& why) {
                          if (ok) {
                            ++kept;
                            out_.line(" kept: " + name);
                          } else {
                            ++dropped;
                            out_.warning("dropped damaged entry " + name + ": " + why);
                          }
                        });
    if (rc == ZE_OK) {
      out_.line("repair: " + std::to_string(kept) + " entries kept, " + std::to_string(dropped) +
                " dropped");
      changed_ = true; // the directory is written anew even when nothing else changes
    }
  } else {
    rc = readExisting(archive_, old_, detail);
  }
  if (rc != ZE_OK)
    throw RunError{rc, detail};
  deleted_.assign(old_.entries.size(), false);
  if (!isSet(opt_.deleteEntries)) { // only adding looks entries up by name
    oldByName_.reserve(old_.entries.size());
    for (size_t i = 0; i < old_.entries.size(); ++i)
      oldByName_.emplace(old_.entries[i].central.name, i);
  }
  comment_ = old_.comment;
}

void Run::askPassword() {
  if (!isSet(opt_.encrypt) || order_.empty())
    return;
  const auto& cb = out_.callbacks();
  std::vector<char> buf(256, '\0');
  int rc = cb.password
               ? cb.password(buf.data(), int(buf.size()), "Enter password: ", archive_.c_str())
               : 1;
  buf.back() = '\0';
  if (rc != 0 || buf[0] == '\0')
    throw RunError{ZE_PARMS, "no password given, nothing was encrypted or changed"};
  password_ = std::string(buf.data());
}

void Run::askComment() {
  if (!isSet(opt_.comment))
    return;
  const auto& cb = out_.callbacks();
  if (!cb.comment)
    return;
  std::vector<char> buf(ZP_COMMENT_BUFFER_SIZE + 1, '\0');
  std::memcpy(buf.data(), comment_.data(), std::min<size_t>(comment_.size(), zf::kMaxCommentLen));
  char* got = cb.comment(buf.data());
  if (!got)
    return;
  std::string text(got, strnlen(got, zf::kMaxCommentLen));
  if (text != comment_) {
    comment_ = text;
    commentChanged_ = true;
  }
}

void Run::afterCommit() {
  if (isSet(opt_.move)) {
    std::vector<const AddItem*> folders;
    for (const Slot& s : slots_) {
      if (!s.add)
        continue;
      const AddItem& item = items_[s.index];
      if (item.directory)
        folders.push_back(&item);
      else if (::unlink(item.path.c_str()) != 0)
        out_.warning("could not delete " + item.path + " (" + std::strerror(errno) + ")");
    }
    // Deepest first; a folder that still holds something stays.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      ::rmdir((*it)->path.c_str());
  }
  if (isSet(opt_.latestTime) && !records_.empty()) {
    int64_t latest = -1;
    for (const auto& r : records_) {
      int64_t t = zf::extendedMtime(r.extra).value_or(zf::dosToUnix(r.dosDate, r.dosTime));
      latest = std::max(latest, t);
    }
    if (latest >= 0) {
      struct timespec times[2];
      times[0].tv_sec = times[1].tv_sec = time_t(latest);
      times[0].tv_nsec = times[1].tv_nsec = 0;
      ::utimensat(AT_FDCWD, archive_.c_str(), times, 0);
    }
  }
  if (isSet(opt_.verbose))
    out_.line("total: " + std::to_string(records_.size()) + " entries in " + archive_);
}

namespace {

// The last line of a failed run. The print callback may itself throw; nothing it throws may
// leave the engine, so that is swallowed here and the result code still says what happened.
void tellError(Reporter& report, const char* text, const char* more = "") noexcept {
  try {
    report.error(std::string(text) + more);
  } catch (...) {
  }
}

} // namespace

int runArchive(const ZCL& command, const ZPOPT& options,
               const ZIPUSERFUNCTIONS& callbacks) noexcept {
  Reporter report(callbacks);
  // No exception crosses the C interface, also none thrown by a callback: those end the run
  // like any other failure, with the original archive untouched.
  try {
    Run run(command, options, callbacks);
    return run.execute();
  } catch (const RunError& e) {
    tellError(report, e.message.c_str());
    return e.code;
  } catch (const std::bad_alloc&) {
    tellError(report, "out of memory");
    return ZE_MEM;
  } catch (const std::exception& e) {
    tellError(report, "internal error: ", e.what());
    return ZE_LOGIC;
  } catch (...) {
    tellError(report, "internal error: the run ended by an unexpected exception");
    return ZE_LOGIC;
  }
}

} // namespace kx::zip
