/*
 * Builds a run from the include and exclude names and the options, then run() opens the archive,
 * reads its directory (or takes a cached one) and hands off to listing, zip-info, comment display
 * or extract/test. Every mode picks entries through selected(), which applies the exclude names
 * first and marks each include name that matched. finishSelection() then fills the callback
 * record's summary and reports include names that matched nothing. Results only ever rise through
 * note(), so the worst code seen is what run() returns.
 */
#include "platform/engines/qelunzip/Run.h"

#include "platform/dateorder/DateOrder.h"
#include "platform/engines/qelunzip/AesReader.h"
#include "platform/engines/qelunzip/DirectoryCache.h"
#include "platform/engines/qelunzip/RunParts.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Wildcard.h"
#include "platform/engines/zipformat/WorkerPool.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace kx::unzip {

using namespace kx::zipformat;
using namespace kx::dateorder;

namespace {

// The entry's modification time as the listings show it: the exact stamp when the entry carries
// one, else its DOS date and time.
DosDateTime shownTime(const CentralEntry& e) {
  // An exact stamp in the extra field wins over the DOS fields, which only have two-second
  // resolution.
  if (auto exact = extendedMtime(e.extra))
    return localTime(*exact);
  return decodeDos(e.dosDate, e.dosTime);
}

} // namespace

UnzipRun::~UnzipRun() = default;

UnzipRun::UnzipRun(int incCount, char** incNames, int excCount, char** excNames, const DCL& options,
                   USERFUNCTIONS* callbacks)
    : opt_(options), cb_(callbacks) {
  // A null array or a null name is skipped, so include_ may end up shorter than incCount.
  for (int i = 0; incNames && i < incCount; ++i)
    if (incNames[i])
      include_.emplace_back(incNames[i]);
  for (int i = 0; excNames && i < excCount; ++i)
    if (excNames[i])
      exclude_.emplace_back(excNames[i]);
  // One flag per include name, kept parallel to include_ by index.
  includeUsed_.assign(include_.size(), false);
  archive_ = opt_.archivePath ? opt_.archivePath : "";
  target_ = opt_.targetFolder ? opt_.targetFolder : "";
  // Trailing slashes are trimmed but a lone "/" is kept: "out//" becomes "out", while "/" stays
  // the root.
  while (target_.size() > 1 && target_.back() == '/')
    target_.pop_back();
  if (target_.empty())
    target_ = ".";
}

void UnzipRun::print(Level level, const std::string& line) {
  if (!cb_ || !cb_->print)
    return;
  // Deferred lines keep their level and are queued before the quiet-level check.
  if (deferPrints_) {
    deferred_.emplace_back(level, line);
    return;
  }
  if ((level == Level::Detail && opt_.quietLevel > 0) ||
      (level == Level::Brief && opt_.quietLevel > 1))
    return;
  // The callback takes a writable char pointer, so it gets a copy rather than the caller's line.
  std::string copy = line;
  cb_->print(copy.data(), static_cast<unsigned long>(copy.size()));
}

std::string UnzipRun::entryName(const CentralEntry& e) const {
  // Only Windows-like hosts have their backslashes turned into "/"; other names are used exactly
  // as stored.
  if (!isWindowsLikeHost(e.host()))
    return e.name;
  std::string n = e.name;
  std::replace(n.begin(), n.end(), '\\', '/');
  return n;
}

bool UnzipRun::selected(const std::string& name) {
  bool ci = opt_.caseInsensitive != 0;
  // Any exclude match wins, even when an include name also matches.
  for (const std::string& x : exclude_)
    if (wildcardMatch(x, name, ci, true))
      return false;
  if (include_.empty())
    return true;
  bool any = false;
  // The loop does not stop at the first match, so every include name that matches this entry is
  // marked as used.
  for (size_t i = 0; i < include_.size(); ++i)
    if (wildcardMatch(include_[i], name, ci, true)) {
      includeUsed_[i] = true;
      any = true;
    }
  return any;
}

void UnzipRun::reportUnmatched(size_t selectedCount) {
  if (include_.empty())
    return;
  for (size_t i = 0; i < include_.size(); ++i)
    if (!includeUsed_[i])
      print(Level::Problem, "caution: no entry matches " + include_[i]);
  // Nothing selected at all is an error; a selection with some include name left unused is only a
  // warning.
  if (selectedCount == 0)
    note(UZ_ERR_NO_MATCH);
  else if (std::find(includeUsed_.begin(), includeUsed_.end(), false) != includeUsed_.end())
    note(UZ_WARNING);
}

void UnzipRun::finishSelection(const Tally& tally) {
  if (cb_) {
    cb_->numMembers = tally.count;
    cb_->totalSize = tally.total;
    cb_->totalSizeComp = tally.totalComp;
    cb_->compFactor = factorOf(tally.total, tally.totalComp);
  }
  reportUnmatched(tally.count);
}

int UnzipRun::run() {
  if (archive_.empty()) {
    print(Level::Problem, "error: no archive given");
    return UZ_ERR_PARAM;
  }
  if (!source_.open(archive_)) {
    print(Level::Problem, "error: cannot open " + archive_ + ": " + errnoText(errno));
    note(UZ_ERR_ARCHIVE);
  } else {
    std::string detail;
    Error err = Error::Ok;
    // Runs that name their entries reuse the directory an earlier run read from the same file.
    const bool naming = !include_.empty() && exclude_.empty() && !opt_.caseInsensitive &&
                        !opt_.verboseList && !opt_.zipInfo && !opt_.showComment;
    if (!naming || !takeCachedSelection(source_, archive_, include_, dir_)) {
      err = readDirectory(source_, dir_, &detail);
      if (err == Error::Ok && naming)
        rememberDirectory(source_, archive_, dir_,
                          [this](const CentralEntry& e) { return entryName(e); });
    }
    if (err != Error::Ok) {
      print(Level::Problem, "error: " + archive_ + ": " + detail);
      note(UZ_ERR_ARCHIVE);
    } else {
      if (cb_)
        cb_->cchComment = static_cast<int32_t>(dir_.comment.size());
      if (opt_.verboseList)
        list();
      else if (opt_.zipInfo)
        zipInfo();
      else if (opt_.showComment)
        showComment();
      else
        extractOrTest(opt_.test != 0);
    }
  }
  // The sound callback fires for any result other than UZ_OK, warnings included.
  if (result_ != UZ_OK && cb_ && cb_->sound)
    cb_->sound();
  return result_;
}

void UnzipRun::list() {
  DateOrder order = dateOrderFromEnvironment();
  Tally tally;
  for (const CentralEntry& e : dir_.entries) {
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    tally.add(e);
    if (!cb_ || !cb_->entry)
      continue;
    const DosDateTime t = shownTime(e);
    unsigned fields[3];
    // Fields follow the environment's date order, and the year keeps two digits, so 2024 is passed
    // as 24.
    for (int k = 0; k < 3; ++k)
      fields[k] = order[k] == DatePart::Year    ? static_cast<unsigned>(t.year % 100)
                  : order[k] == DatePart::Month ? static_cast<unsigned>(t.month)
                                                : static_cast<unsigned>(t.day);
    cb_->entry(e.uncompressedSize, e.compressedSize, factorOf(e.uncompressedSize, e.compressedSize),
               fields[0], fields[1], fields[2], static_cast<unsigned>(t.hour),
               static_cast<unsigned>(t.minute), ' ', name.c_str(), listedMethod(e), e.crc32,
               e.encrypted() || e.method == kMethodAes ? 1 : 0);
  }
  finishSelection(tally);
}

void UnzipRun::zipInfo() {
  print(Level::Brief, "Archive:  " + archive_ + "   " + std::to_string(source_.size()) +
                          " bytes   " + std::to_string(dir_.entries.size()) + " entries");
  Tally tally;
  for (const CentralEntry& e : dir_.entries) {
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    tally.add(e);
    char perms[11] = "----------";
    uint32_t mode = e.unixMode();
    if (mode) {
      perms[0] = S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : '-';
      const char* rwx = "rwxrwxrwx";
      // The mask walks from owner read to other execute: i=0 tests 0400 ('r'), and i=8 tests 0001
      // ('x').
      for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
          perms[1 + i] = rwx[i];
    } else {
      // With no Unix mode stored, the DOS attributes are used instead; bit 0 of the external
      // attributes is the read-only flag, which drops the 'w'.
      perms[0] = e.isDirectory() ? 'd' : '-';
      perms[1] = 'r';
      perms[2] = (e.externalAttr & 1) ? '-' : 'w';
    }
    const DosDateTime t = shownTime(e);
    char line[160];
    // The low byte of versionMadeBy holds the version times ten, so 63 prints as "6.3"; internal
    // attribute bit 0 marks text ('t').
    std::snprintf(line, sizeof line, "%s %2u.%u %-4s %11llu %c%c %-6s %04d-%02d-%02d %02d:%02d ",
                  perms, (e.versionMadeBy & 0xFF) / 10, (e.versionMadeBy & 0xFF) % 10,
                  e.host() == kHostUnix         ? "unx"
                  : isWindowsLikeHost(e.host()) ? "fat"
                                                : "oth",
                  static_cast<unsigned long long>(e.uncompressedSize),
                  (e.internalAttr & 1) ? 't' : 'b',
                  e.encrypted() || e.method == kMethodAes ? 'X' : 'x', listedMethod(e), t.year,
                  t.month, t.day, t.hour, t.minute);
    print(Level::Brief, line + name);
  }
  char tail[160];
  std::snprintf(
      tail, sizeof tail, "%llu entries, %llu bytes uncompressed, %llu bytes compressed: %u%%",
      static_cast<unsigned long long>(tally.count), static_cast<unsigned long long>(tally.total),
      static_cast<unsigned long long>(tally.totalComp), factorOf(tally.total, tally.totalComp));
  print(Level::Brief, tail);
  finishSelection(tally);
}

void UnzipRun::showComment() {
  const std::string& raw = dir_.comment;
  // A comment that is not valid UTF-8 is read as CP437 and converted.
  std::string text = isValidUtf8(raw) ? raw : cp437ToUtf8(raw);
  // One print call per line, so the receiver sees the comment's own line breaks.
  size_t start = 0;
  while (start < text.size()) {
    // CR, LF or CRLF each end exactly one line, so "a\r\nb" gives "a" and "b", and "a\n\nb" keeps
    // its empty middle line.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    // This bypasses print(), so neither the quiet level nor deferral affects the comment.
    if (cb_ && cb_->print)
      cb_->print(line.data(), static_cast<unsigned long>(line.size()));
    start = end;
    if (start < text.size() && text[start] == '\r')
      ++start;
    if (start < text.size() && text[start] == '\n')
      ++start;
  }
}

} // namespace kx::unzip
