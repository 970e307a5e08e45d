#include "platform/engines/qelunzip/Run.h"

#include "platform/engines/qelunzip/Matcher.h"
#include "platform/engines/qelunzip/WorkerPool.h"
#include "platform/engines/zipformat/DateOrder.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

constexpr uint64_t kMemoryBudget = 192u << 20; // whole-buffer jobs in flight at once
constexpr uint64_t kMaxLinkTarget = 4096;
constexpr size_t kBatchJobs = 64;          // jobs handed to a worker at once
constexpr uint64_t kBatchBytes = 1u << 20; // compressed bytes handed to a worker at once
constexpr size_t kInflightJobsPerThread = 256;
constexpr uint64_t kWindowEntryMax = 256u << 10; // entries read through a shared window
constexpr uint64_t kWindowBytes = 1u << 20;

// A slice of the archive read once for several small entries; reads outside it go to the
// file itself.
class WindowSource final : public Source {
public:
  WindowSource(const Source& file, std::shared_ptr<std::vector<uint8_t>> data, uint64_t base)
      : file_(file), data_(std::move(data)), base_(base) {}
  uint64_t size() const override { return file_.size(); }
  bool readAt(uint64_t offset, void* dst, size_t n) const override {
    if (const uint8_t* p = view(offset, n)) {
      if (n)
        std::memcpy(dst, p, n);
      return true;
    }
    return file_.readAt(offset, dst, n);
  }
  const uint8_t* view(uint64_t offset, size_t n) const override {
    if (offset < base_ || offset - base_ > data_->size() || n > data_->size() - (offset - base_))
      return nullptr;
    return data_->data() + (offset - base_);
  }

private:
  const Source& file_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  uint64_t base_;
};

unsigned factorOf(uint64_t u, uint64_t c) {
  if (u == 0)
    return 0;
  unsigned __int128 diff = u >= c ? u - c : c - u;
  unsigned __int128 f = (diff * 100 + u / 2) / u;
  return f > UINT_MAX ? UINT_MAX : static_cast<unsigned>(f);
}

uint32_t currentUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

std::string errnoText(int err) {
  return std::strerror(err);
}

// Writes decoded bytes to a file, optionally turning CR LF into LF.
class FileSink final : public Sink {
public:
  FileSink(int fd, bool textConvert) : fd_(fd), text_(textConvert) {}
  bool write(const uint8_t* data, size_t n) override {
    if (!text_)
      return writeAll(data, n);
    std::vector<uint8_t> out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = data[i];
      if (pendingCr_) {
        pendingCr_ = false;
        if (c != '\n')
          out.push_back('\r');
      }
      if (c == '\r')
        pendingCr_ = true;
      else
        out.push_back(c);
    }
    return writeAll(out.data(), out.size());
  }
  bool finish() {
    if (pendingCr_) {
      pendingCr_ = false;
      const uint8_t cr = '\r';
      return writeAll(&cr, 1);
    }
    return true;
  }
  int error() const { return error_; }

private:
  bool writeAll(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        error_ = w < 0 ? errno : ENOSPC;
        return false;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  int fd_;
  bool text_;
  bool pendingCr_ = false;
  int error_ = 0;
};

class StringSink final : public Sink {
public:
  explicit StringSink(size_t cap) : cap_(cap) {}
  bool write(const uint8_t* data, size_t n) override {
    if (text.size() + n > cap_)
      return false;
    text.append(reinterpret_cast<const char*>(data), n);
    return true;
  }
  std::string text;

private:
  size_t cap_;
};

class PrintSink final : public Sink {
public:
  explicit PrintSink(UzPrintFn print) : print_(print) {}
  bool write(const uint8_t* data, size_t n) override {
    if (print_ && n) {
      std::string copy(reinterpret_cast<const char*>(data), n);
      print_(copy.data(), static_cast<unsigned long>(n));
    }
    return true;
  }

private:
  UzPrintFn print_;
};

int codeOf(DecodeStatus s) {
  switch (s) {
  case DecodeStatus::Ok:
    return UZ_OK;
  case DecodeStatus::Unsupported:
    return UZ_ERR_UNSUPPORTED;
  case DecodeStatus::ReadError:
    return UZ_ERR_ARCHIVE;
  case DecodeStatus::WriteError:
    return UZ_ERR_WRITE;
  case DecodeStatus::NoMemory:
    return UZ_ERR_MEMORY;
  default:
    return UZ_ERR_CRC;
  }
}

} // namespace

struct UnzipRun::Job {
  size_t index = 0;
  std::string name; // entry name as listed
  bool test = false;
  DecodeInput in;
  uint64_t cost = 0;
  // Extraction only.
  std::string finalPath;
  std::string shownPath;
  bool replacing = false;
  bool textConvert = false;
  uint32_t mode = 0644;
  int64_t mtime = -1;
  // Filled by the worker.
  bool done = false;
  DecodeResult result;
  std::string fileError;
  int fileErrorCode = UZ_OK;
  std::unique_ptr<Source> window;                    // where the data is read from, if not the file
  std::vector<std::pair<Level, std::string>> before; // lines of entries handled on the main thread

  void execute();
  void work();
};

struct UnzipRun::Batch {
  std::vector<std::unique_ptr<Job>> jobs;
  uint64_t bytes = 0;
  bool done = false; // guarded by doneMutex_
};

UnzipRun::~UnzipRun() = default;

void UnzipRun::Job::execute() {
  // Runs on a worker thread, where an exception would end the process: report it instead.
  try {
    work();
  } catch (const std::bad_alloc&) {
    result.status = DecodeStatus::NoMemory;
  } catch (...) {
    result.status = DecodeStatus::BadData;
  }
}

void UnzipRun::Job::work() {
  if (test) {
    NullSink sink;
    result = decode(std::move(in), sink);
    return;
  }
  std::string writePath = finalPath;
  int fd;
  if (replacing) {
    // A complete copy is written beside the file and renamed over it, so a damaged entry
    // never destroys the file it was meant to replace.
    size_t slash = finalPath.rfind('/');
    writePath = finalPath.substr(0, slash + 1) + ".kx-unzip-XXXXXX";
    fd = mkostemp(writePath.data(), O_CLOEXEC);
  } else {
    fd = ::open(finalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    fileError = "cannot create " + shownPath + ": " + errnoText(errno);
    fileErrorCode = UZ_ERR_WRITE;
    return;
  }
  FileSink sink(fd, textConvert);
  try {
    result = decode(std::move(in), sink);
  } catch (const std::bad_alloc&) {
    result.status = DecodeStatus::NoMemory; // the file is closed and removed below
  }
  bool ok = result.status == DecodeStatus::Ok && sink.finish();
  if (result.status == DecodeStatus::WriteError || (result.status == DecodeStatus::Ok && !ok)) {
    fileError = "cannot write " + shownPath + ": " + errnoText(sink.error() ? sink.error() : EIO);
    fileErrorCode = UZ_ERR_WRITE;
    ok = false;
  }
  if (ok) {
    ::fchmod(fd, mode);
    if (mtime >= 0) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_NOW;
      times[1].tv_sec = static_cast<time_t>(mtime);
      times[1].tv_nsec = 0;
      ::futimens(fd, times);
    }
  }
  if (::close(fd) != 0 && ok) {
    fileError = "cannot write " + shownPath + ": " + errnoText(errno);
    fileErrorCode = UZ_ERR_WRITE;
    ok = false;
  }
  if (ok && replacing && ::rename(writePath.c_str(), finalPath.c_str()) != 0) {
    fileError = "cannot replace " + shownPath + ": " + errnoText(errno);
    fileErrorCode = UZ_ERR_WRITE;
    ok = false;
  }
  if (!ok)
    ::unlink(writePath.c_str());
}

UnzipRun::UnzipRun(int incCount, char** incNames, int excCount, char** excNames, const DCL& options,
                   USERFUNCTIONS* callbacks)
    : opt_(options), cb_(callbacks) {
  for (int i = 0; incNames && i < incCount; ++i)
    if (incNames[i])
      include_.emplace_back(incNames[i]);
  for (int i = 0; excNames && i < excCount; ++i)
    if (excNames[i])
      exclude_.emplace_back(excNames[i]);
  includeUsed_.assign(include_.size(), false);
  archive_ = opt_.archivePath ? opt_.archivePath : "";
  target_ = opt_.targetFolder ? opt_.targetFolder : "";
  while (target_.size() > 1 && target_.back() == '/')
    target_.pop_back();
  if (target_.empty())
    target_ = ".";
}

void UnzipRun::print(Level level, const std::string& line) {
  if (!cb_ || !cb_->print)
    return;
  if (deferPrints_) {
    deferred_.emplace_back(level, line);
    return;
  }
  if ((level == Level::Detail && opt_.quietLevel > 0) ||
      (level == Level::Brief && opt_.quietLevel > 1))
    return;
  std::string copy = line;
  cb_->print(copy.data(), static_cast<unsigned long>(copy.size()));
}

std::string UnzipRun::entryName(const CentralEntry& e) const {
  if (!isWindowsLikeHost(e.host()))
    return e.name;
  std::string n = e.name;
  std::replace(n.begin(), n.end(), '\\', '/');
  return n;
}

bool UnzipRun::selected(const std::string& name) {
  bool ci = opt_.caseInsensitive != 0;
  for (const std::string& x : exclude_)
    if (wildcardMatch(x, name, ci))
      return false;
  if (include_.empty())
    return true;
  bool any = false;
  for (size_t i = 0; i < include_.size(); ++i)
    if (wildcardMatch(include_[i], name, ci)) {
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
  if (selectedCount == 0)
    note(UZ_ERR_NO_MATCH);
  else if (std::find(includeUsed_.begin(), includeUsed_.end(), false) != includeUsed_.end())
    note(UZ_WARNING);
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
    Error err = readDirectory(source_, dir_, &detail);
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
  if (result_ != UZ_OK && cb_ && cb_->sound)
    cb_->sound();
  return result_;
}

void UnzipRun::list() {
  DateOrder order = dateOrderFromEnvironment();
  uint64_t count = 0, total = 0, totalComp = 0;
  for (const CentralEntry& e : dir_.entries) {
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    ++count;
    total += e.uncompressedSize;
    totalComp += e.compressedSize;
    if (!cb_ || !cb_->entry)
      continue;
    DosDateTime t;
    if (auto ext = extendedMtime(e.extra))
      t = localTime(*ext);
    else
      t = decodeDos(e.dosDate, e.dosTime);
    unsigned fields[3];
    for (int k = 0; k < 3; ++k)
      fields[k] = order[k] == DatePart::Year    ? static_cast<unsigned>(t.year % 100)
                  : order[k] == DatePart::Month ? static_cast<unsigned>(t.month)
                                                : static_cast<unsigned>(t.day);
    cb_->entry(e.uncompressedSize, e.compressedSize, factorOf(e.uncompressedSize, e.compressedSize),
               fields[0], fields[1], fields[2], static_cast<unsigned>(t.hour),
               static_cast<unsigned>(t.minute), ' ', name.c_str(), methodName(e.method, e.flags),
               e.crc32, e.encrypted() ? 1 : 0);
  }
  if (cb_) {
    cb_->numMembers = count;
    cb_->totalSize = total;
    cb_->totalSizeComp = totalComp;
    cb_->compFactor = factorOf(total, totalComp);
  }
  reportUnmatched(count);
}

void UnzipRun::zipInfo() {
  print(Level::Brief, "Archive:  " + archive_ + "   " + std::to_string(source_.size()) +
                          " bytes   " + std::to_string(dir_.entries.size()) + " entries");
  uint64_t count = 0, total = 0, totalComp = 0;
  for (const CentralEntry& e : dir_.entries) {
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    ++count;
    total += e.uncompressedSize;
    totalComp += e.compressedSize;
    char perms[11] = "----------";
    uint32_t mode = e.unixMode();
    if (mode) {
      perms[0] = S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : '-';
      const char* rwx = "rwxrwxrwx";
      for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
          perms[1 + i] = rwx[i];
    } else {
      perms[0] = e.isDirectory() ? 'd' : '-';
      perms[1] = 'r';
      perms[2] = (e.externalAttr & 1) ? '-' : 'w';
    }
    DosDateTime t =
        e.hasExactTime() ? localTime(e.modificationTime()) : decodeDos(e.dosDate, e.dosTime);
    char line[160];
    std::snprintf(line, sizeof line, "%s %2u.%u %-4s %11llu %c%c %-6s %04d-%02d-%02d %02d:%02d ",
                  perms, (e.versionMadeBy & 0xFF) / 10, (e.versionMadeBy & 0xFF) % 10,
                  e.host() == kHostUnix         ? "unx"
                  : isWindowsLikeHost(e.host()) ? "fat"
                                                : "oth",
                  static_cast<unsigned long long>(e.uncompressedSize),
                  (e.internalAttr & 1) ? 't' : 'b', e.encrypted() ? 'X' : 'x',
                  methodName(e.method, e.flags), t.year, t.month, t.day, t.hour, t.minute);
    print(Level::Brief, line + name);
  }
  char tail[160];
  std::snprintf(tail, sizeof tail,
                "%llu entries, %llu bytes uncompressed, %llu bytes compressed: %u%%",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(totalComp), factorOf(total, totalComp));
  print(Level::Brief, tail);
  if (cb_) {
    cb_->numMembers = count;
    cb_->totalSize = total;
    cb_->totalSizeComp = totalComp;
    cb_->compFactor = factorOf(total, totalComp);
  }
  reportUnmatched(count);
}

void UnzipRun::showComment() {
  const std::string& raw = dir_.comment;
  std::string text = isValidUtf8(raw) ? raw : cp437ToUtf8(raw);
  // One print call per line, so the receiver sees the comment's own line breaks.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (cb_ && cb_->print)
      cb_->print(line.data(), static_cast<unsigned long>(line.size()));
    start = end;
    if (start < text.size() && text[start] == '\r')
      ++start;
    if (start < text.size() && text[start] == '\n')
      ++start;
  }
}

bool UnzipRun::prepareCrypto(const CentralEntry& e, const std::string& name, uint64_t dataOffset,
                             DecodeInput& in) {
  uint8_t header[kCryptHeaderLen];
  if (e.compressedSize < kCryptHeaderLen || !source_.readAt(dataOffset, header, sizeof header)) {
    print(Level::Problem, "error: " + name + ": encryption header is missing");
    note(UZ_ERR_CRC);
    return false;
  }
  auto attempt = [&](const std::string& password) {
    uint8_t h[kCryptHeaderLen];
    std::memcpy(h, header, sizeof h);
    ZipCrypto keys(password);
    if (!keys.decryptHeader(h, e.cryptCheckByte()))
      return false;
    in.crypto = keys;
    return true;
  };
  // The password that opened the last entry usually opens this one too.
  if (havePassword_ && attempt(lastPassword_))
    return true;
  if (cb_ && cb_->password) {
    drainAll();
    char buffer[256] = {};
    std::string prompt = "Enter password for " + name + ": ";
    if (cb_->password(buffer, sizeof buffer, prompt.c_str(), name.c_str()) == 0) {
      std::string password(buffer, strnlen(buffer, sizeof buffer - 1));
      if (attempt(password)) {
        lastPassword_ = password;
        havePassword_ = true;
        return true;
      }
    }
  }
  print(Level::Problem, "skipping: " + name + "  incorrect password");
  note(UZ_ERR_PASSWORD);
  return false;
}

bool UnzipRun::makeFolders(const std::string& rel, bool followLinks) {
  if (rel.empty() || madeFolders_.count(rel))
    return true;
  size_t pos = 0;
  for (;;) {
    size_t slash = rel.find('/', pos);
    std::string part = rel.substr(0, slash);
    if (!madeFolders_.count(part)) {
      std::string full = target_ + "/" + part;
      if (::mkdir(full.c_str(), 0777) != 0) {
        int err = errno;
        struct stat st;
        if (err == EEXIST && !followLinks && ::lstat(full.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode)) {
          // A link already in the target could lead anywhere: never write through one.
          print(Level::Problem, "error: cannot write below " + part + ": it is a symbolic link");
          note(UZ_ERR_WRITE);
          return false;
        }
        if (err != EEXIST || ::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          print(Level::Problem, "error: cannot create folder " + part + ": " +
                                    errnoText(err == EEXIST ? ENOTDIR : err));
          note(UZ_ERR_WRITE);
          return false;
        }
      }
      madeFolders_.insert(part);
    }
    if (slash == std::string::npos)
      return true;
    pos = slash + 1;
  }
}

void UnzipRun::retire(Job& job) {
  bool deferring = deferPrints_;
  deferPrints_ = false;
  for (const auto& [level, line] : job.before)
    print(level, line);
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{deferPrints_, deferring};
  if (job.test) {
    bool ok = job.result.status == DecodeStatus::Ok;
    print(ok ? Level::Detail : Level::Problem, "    testing: " + job.name);
    print(ok ? Level::Detail : Level::Problem, describe(job.result, job.in.crc32));
    if (ok)
      ++okCount_;
    else {
      ++failCount_;
      note(codeOf(job.result.status));
    }
    return;
  }
  if (!job.fileError.empty()) {
    print(Level::Problem, "error: " + job.fileError);
    note(job.fileErrorCode);
    ++failCount_;
  } else if (job.result.status != DecodeStatus::Ok) {
    print(Level::Problem, "error: " + job.shownPath + ": " + describe(job.result, job.in.crc32));
    note(codeOf(job.result.status));
    ++failCount_;
  } else {
    print(Level::Detail,
          (job.in.method == kMethodStored ? " extracting: " : "  inflating: ") + job.shownPath);
    ++okCount_;
  }
}

void UnzipRun::extractOrTest(bool test) {
  const bool toPrint = !test && opt_.toPrintCallback;
  const bool writing = !test && !toPrint;
  umask_ = currentUmask();
  if (writing && target_ != ".") {
    // The target folder itself, with any missing parents.
    std::string t = target_;
    std::string saved = target_;
    target_ = t[0] == '/' ? "" : ".";
    std::string rel = t[0] == '/' ? t.substr(1) : t;
    bool ok = rel.empty() || makeFolders(rel, true);
    target_ = saved;
    madeFolders_.clear();
    if (!ok)
      return;
  }
  if (opt_.quietLevel == 0 && cb_ && cb_->print)
    print(Level::Detail, "Archive:  " + archive_);

  std::vector<bool> overlaps = findOverlaps(dir_);
  threads_ = toPrint ? 1 : WorkerPool::defaultThreads();
  deferPrints_ = threads_ > 1;

  uint64_t count = 0, total = 0, totalComp = 0;
  bool aborted = false;
  for (size_t i = 0; i < dir_.entries.size() && !aborted; ++i) {
    const CentralEntry& e = dir_.entries[i];
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    ++count;
    total += e.uncompressedSize;
    totalComp += e.compressedSize;
    if (cb_ && cb_->service && cb_->service(name.c_str(), e.uncompressedSize) != 0) {
      print(Level::Problem, "stopped by the caller before " + name);
      note(UZ_ERR_ABORTED);
      aborted = true;
      break;
    }
    if (e.method == kMethodAes || (e.flags & kFlagStrongEncryption) ||
        findExtra(e.extra, kExtraAes)) {
      print(Level::Problem, "skipping: " + name + "  AES or strong encryption is not supported");
      note(UZ_ERR_UNSUPPORTED);
      ++failCount_;
      continue;
    }
    if (!methodSupported(e.method)) {
      print(Level::Problem, "skipping: " + name + "  compression method " +
                                std::to_string(e.method) + " (" + methodName(e.method, e.flags) +
                                ") is not supported");
      note(UZ_ERR_UNSUPPORTED);
      ++failCount_;
      continue;
    }
    if (overlaps[i]) {
      print(Level::Problem,
            "skipping: " + name + "  its data overlaps another entry (a possible zip bomb)");
      note(UZ_ERR_CRC);
      ++failCount_;
      continue;
    }
    LocalHeader lh;
    std::string detail;
    uint64_t windowCharge = 0;
    std::unique_ptr<Source> window = windowFor(i, windowCharge);
    if (readLocalHeader(window ? *window : static_cast<const Source&>(source_), dir_, e, lh,
                        &detail) != Error::Ok) {
      print(Level::Problem, "error: " + name + ": " + detail);
      note(UZ_ERR_ARCHIVE);
      ++failCount_;
      continue;
    }
    auto job = std::make_unique<Job>();
    job->index = i;
    job->name = name;
    job->test = test;
    job->window = std::move(window);
    job->in.source = job->window ? job->window.get() : static_cast<const Source*>(&source_);
    job->in.dataOffset = lh.dataOffset;
    job->in.compressedSize = e.compressedSize;
    job->in.declaredSize = e.uncompressedSize;
    job->in.crc32 = e.crc32;
    job->in.method = e.method;
    job->in.flags = e.flags;

    if (writing || toPrint) {
      SafeName safe = sanitizeName(name, isWindowsLikeHost(e.host()));
      bool isDir = e.isDirectory() || safe.isDirectory;
      if (safe.stripped) {
        print(Level::Problem, "warning: " + name + ": unsafe parts of the name were removed");
        note(UZ_WARNING);
      }
      std::string rel = safe.path;
      if (!opt_.keepFolders) {
        if (isDir)
          continue;
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos)
          rel = rel.substr(slash + 1);
      }
      if (opt_.spaceToUnderscore)
        std::replace(rel.begin(), rel.end(), ' ', '_');
      if (rel.empty())
        continue;
      if (toPrint) {
        if (isDir)
          continue;
        if (e.encrypted() && !prepareCrypto(e, name, lh.dataOffset, job->in))
          continue;
        if (e.encrypted()) {
          job->in.dataOffset += kCryptHeaderLen;
          job->in.compressedSize -= kCryptHeaderLen;
        }
        PrintSink sink(cb_ ? cb_->print : nullptr);
        DecodeResult r = decode(std::move(job->in), sink);
        if (r.status != DecodeStatus::Ok) {
          print(Level::Problem, "error: " + name + ": " + describe(r, e.crc32));
          note(codeOf(r.status));
        }
        continue;
      }
      std::string full = target_ + "/" + rel;
      uint32_t unixMode = e.unixMode();
      if (isDir) {
        if (!makeFolders(rel))
          continue;
        print(Level::Detail, "   creating: " + rel + "/");
        folderTimes_.push_back({full, e.modificationTime(), unixMode ? (unixMode & 0777) : 0});
        continue;
      }
      size_t slash = rel.rfind('/');
      if (slash != std::string::npos && !makeFolders(rel.substr(0, slash)))
        continue;

      // What to do with a file already there.
      struct stat st;
      bool exists = ::lstat(full.c_str(), &st) == 0;
      int64_t entryTime = e.modificationTime();
      // A DOS stamp holds even seconds only: count a file within that step as equally new.
      int64_t slack = e.hasExactTime() ? 0 : 1;
      bool fileAsNew = exists && static_cast<int64_t>(st.st_mtime) + slack >= entryTime;
      bool replace = false;
      if (exists && S_ISDIR(st.st_mode)) {
        print(Level::Problem, "error: cannot write " + rel + ": a folder of that name exists");
        note(UZ_ERR_WRITE);
        ++failCount_;
        continue;
      }
      if (opt_.extractOnlyNewer || opt_.update) {
        if (!exists && opt_.extractOnlyNewer)
          continue;
        if (exists && fileAsNew)
          continue;
        replace = exists;
      } else if (exists) {
        if (opt_.promptToOverwrite || (!opt_.overwriteAll && !fileAsNew)) {
          std::string path = full;
          if (cb_ && cb_->replace)
            drainAll();
          replace = cb_ && cb_->replace && cb_->replace(path.data()) == 1;
        } else {
          replace = opt_.overwriteAll != 0;
        }
        if (!replace) {
          print(Level::Brief, "skipping: " + rel +
                                  (fileAsNew ? "  (the existing file is not older)"
                                             : "  (kept the existing file)"));
          note(UZ_WARNING);
          continue;
        }
      }

      if (e.encrypted()) {
        if (!prepareCrypto(e, name, lh.dataOffset, job->in)) {
          ++failCount_;
          continue;
        }
        job->in.dataOffset += kCryptHeaderLen;
        job->in.compressedSize -= kCryptHeaderLen;
      }
      if (e.isSymlink()) {
        StringSink sink(kMaxLinkTarget);
        DecodeResult r = decode(std::move(job->in), sink);
        if (r.status != DecodeStatus::Ok) {
          print(Level::Problem, "error: " + rel + ": " + describe(r, e.crc32));
          note(codeOf(r.status));
          ++failCount_;
          continue;
        }
        links_.push_back({full, sink.text, rel});
        continue;
      }
      job->finalPath = full;
      job->shownPath = rel;
      job->replacing = replace;
      job->textConvert = opt_.textConvert && (e.internalAttr & 1);
      job->mode = unixMode ? (unixMode & 0777) : (0666 & ~umask_);
      job->mtime = entryTime;
    } else if (e.encrypted()) {
      if (!prepareCrypto(e, name, lh.dataOffset, job->in)) {
        ++failCount_;
        continue;
      }
      job->in.dataOffset += kCryptHeaderLen;
      job->in.compressedSize -= kCryptHeaderLen;
    }
    job->cost = wholeBufferCost(job->in) + windowCharge;
    submit(std::move(job));
  }
  drainAll();
  pool_.reset();
  deferPrints_ = false;

  if (writing) {
    finishLinks();
    finishFolderTimes();
  }
  if (cb_) {
    cb_->numMembers = count;
    cb_->totalSize = total;
    cb_->totalSizeComp = totalComp;
    cb_->compFactor = factorOf(total, totalComp);
  }
  if (test && !aborted) {
    if (failCount_ == 0)
      print(Level::Brief, "No errors found in " + archive_ + " (" + std::to_string(okCount_) +
                              (okCount_ == 1 ? " entry tested)" : " entries tested)"));
    else
      print(Level::Brief, std::to_string(failCount_) + " of " +
                              std::to_string(failCount_ + okCount_) + " entries in " + archive_ +
                              " failed the test");
  }
  reportUnmatched(count);
}

void UnzipRun::submit(std::unique_ptr<Job> job) {
  job->before = std::move(deferred_);
  deferred_.clear();
  if (threads_ <= 1) {
    job->execute();
    retire(*job);
    return;
  }
  if (!pool_)
    pool_ = std::make_unique<WorkerPool>(threads_);
  while ((inflightJobs_ >= kInflightJobsPerThread * threads_ ||
          inflightCost_ + job->cost > kMemoryBudget) &&
         (pending_ || !inflight_.empty())) {
    flushPending();
    if (!retireHead(true))
      break;
  }
  // A large entry streams on a worker by itself.
  bool alone = job->cost == 0 && job->in.compressedSize > kBatchBytes;
  if (alone)
    flushPending();
  if (!pending_)
    pending_ = std::make_unique<Batch>();
  inflightCost_ += job->cost;
  ++inflightJobs_;
  pending_->bytes += job->in.compressedSize + 1;
  pending_->jobs.push_back(std::move(job));
  if (alone || pending_->jobs.size() >= kBatchJobs || pending_->bytes >= kBatchBytes)
    flushPending();
  retireHead(false);
}

void UnzipRun::flushPending() {
  if (!pending_ || pending_->jobs.empty())
    return;
  Batch* batch = pending_.get();
  inflight_.push_back(std::move(pending_));
  pool_->submit([this, batch] {
    for (auto& job : batch->jobs)
      job->execute();
    {
      std::lock_guard lock(doneMutex_);
      batch->done = true;
    }
    doneCv_.notify_all();
  });
}

bool UnzipRun::retireHead(bool wait) {
  bool retired = false;
  while (!inflight_.empty()) {
    Batch& head = *inflight_.front();
    {
      std::unique_lock lock(doneMutex_);
      if (!head.done) {
        if (!wait || retired)
          return retired;
        doneCv_.wait(lock, [&] { return head.done; });
      }
    }
    for (auto& job : head.jobs) {
      retire(*job);
      inflightCost_ -= job->cost;
      --inflightJobs_;
    }
    inflight_.pop_front();
    retired = true;
  }
  return retired;
}

void UnzipRun::drainAll() {
  if (pool_) {
    flushPending();
    while (retireHead(true)) {
    }
  }
  bool deferring = deferPrints_;
  deferPrints_ = false;
  for (const auto& [level, line] : deferred_)
    print(level, line);
  deferred_.clear();
  deferPrints_ = deferring;
}

std::unique_ptr<Source> UnzipRun::windowFor(size_t index, uint64_t& charge) {
  charge = 0;
  const auto& es = dir_.entries;
  const uint64_t limit = dir_.centralOffset;
  // Span of an entry's header and data, estimated from its central record.
  auto span = [&](const CentralEntry& f, uint64_t& start, uint64_t& end) {
    if (f.compressedSize > kWindowEntryMax || f.localHeaderOffset >= limit ||
        f.localHeaderOffset + dir_.prefix >= limit)
      return false;
    start = f.localHeaderOffset + dir_.prefix;
    end = start + kLocalHeaderLen + f.rawName.size() + f.extra.size() + f.compressedSize + 64;
    return true;
  };
  uint64_t start, end;
  if (!span(es[index], start, end))
    return nullptr;
  end = std::min(end, limit);
  bool inside = window_ && start >= windowBase_ && end <= windowBase_ + window_->size();
  if (!inside) {
    for (size_t j = index + 1; j < es.size(); ++j) {
      uint64_t s2, e2;
      if (!span(es[j], s2, e2) || s2 < start || e2 - start > kWindowBytes)
        break;
      end = std::max(end, std::min(e2, limit));
    }
    auto data = std::make_shared<std::vector<uint8_t>>(end - start);
    if (!source_.readAt(start, data->data(), data->size()))
      return nullptr;
    window_ = std::move(data);
    windowBase_ = start;
    charge = window_->size();
  }
  return std::make_unique<WindowSource>(source_, window_, windowBase_);
}

void UnzipRun::finishLinks() {
  // Links are made last, so no file of this run is ever written through one. A target is
  // accepted only when it is relative, climbs with ".." at its start alone, and does not
  // climb above the target folder from where the link sits: then every link resolves inside.
  for (const Link& link : links_) {
    const std::string& t = link.target;
    bool safe = !t.empty() && t[0] != '/' && t.find('\0') == std::string::npos;
    size_t depth = std::count(link.shown.begin(), link.shown.end(), '/');
    size_t pos = 0;
    bool climbing = true;
    while (safe && pos <= t.size()) {
      size_t end = t.find('/', pos);
      if (end == std::string::npos)
        end = t.size();
      std::string_view part(t.data() + pos, end - pos);
      if (part == "..") {
        if (!climbing || depth == 0)
          safe = false;
        else
          --depth;
      } else if (!part.empty() && part != ".") {
        climbing = false;
      }
      pos = end + 1;
    }
    if (!safe) {
      print(Level::Problem, "warning: " + link.shown + ": link to " + t +
                                " not created (it would point outside the target folder)");
      note(UZ_WARNING);
      continue;
    }
    struct stat st;
    if (::lstat(link.path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode) || !(opt_.overwriteAll || S_ISLNK(st.st_mode))) {
        print(Level::Brief, "skipping: " + link.shown + "  (kept the existing file)");
        note(UZ_WARNING);
        continue;
      }
      ::unlink(link.path.c_str());
    }
    if (::symlink(t.c_str(), link.path.c_str()) != 0) {
      print(Level::Problem, "error: cannot create link " + link.shown + ": " + errnoText(errno));
      note(UZ_ERR_WRITE);
      continue;
    }
    print(Level::Detail, "    linking: " + link.shown + " -> " + t);
  }
}

void UnzipRun::finishFolderTimes() {
  // Deepest folders first: setting a folder's time does not touch its parent's.
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    if (it->mode)
      ::chmod(it->path.c_str(), it->mode | 0700);
    if (it->mtime >= 0) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_NOW;
      times[1].tv_sec = static_cast<time_t>(it->mtime);
      times[1].tv_nsec = 0;
      ::utimensat(AT_FDCWD, it->path.c_str(), times, 0);
    }
  }
}

} // namespace kx::unzip
