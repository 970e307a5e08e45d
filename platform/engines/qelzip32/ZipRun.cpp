#include "platform/engines/qelzip32/ZipRun.h"

#include "platform/engines/qelzip32/ArchiveFile.h"
#include "platform/engines/qelzip32/ExistingArchive.h"
#include "platform/engines/qelzip32/NameRules.h"
#include "platform/engines/qelzip32/Records.h"
#include "platform/engines/qelzip32/RunError.h"
#include "platform/engines/qelzip32/SourceJobs.h"
#include "platform/engines/qelzip32/WorkerPool.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Records.h"
#include "platform/engines/zipformat/ZipCrypto.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <unordered_map>

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

bool isSet(int32_t v) {
  return v != 0;
}

// Keeps the work ahead of the writer bounded: enough to keep every worker busy, little
// enough that adding a huge file stays within a few tens of megabytes.
constexpr uint64_t kMaxBytesInFlight = 48ull << 20;
constexpr size_t kMaxJobsPerThread = 32;

class Reporter {
public:
  explicit Reporter(const ZIPUSERFUNCTIONS& cb) : cb_(cb) {}
  void line(const std::string& text) {
    if (!cb_.print)
      return;
    std::string copy = text + "\n";
    cb_.print(copy.data(), static_cast<unsigned long>(copy.size()));
  }
  void warning(const std::string& text) { line("zip warning: " + text); }
  void error(const std::string& text) { line("zip error: " + text); }
  // True when the service callback asks to stop.
  bool stop(const std::string& name, uint64_t size) {
    return cb_.service && cb_.service(name.c_str(), size) != 0;
  }
  const ZIPUSERFUNCTIONS& callbacks() const { return cb_; }

private:
  ZIPUSERFUNCTIONS cb_;
};

struct AddItem {
  std::string path;  // where it is read
  std::string name;  // stored name, folders end with "/"
  struct stat st {}; // when planned
  bool directory = false;
  int replaces = -1; // index of the old entry it replaces
  bool fromWalk = false;
};

// One slot of the new archive, in order: an old entry kept or an item added.
struct Slot {
  bool add = false;
  size_t index = 0;
};

struct Pending {
  size_t item = 0;
  uint64_t bytes = 0;
  std::future<JobResult> result;
  std::shared_ptr<BigSource> source; // chunks of a big file share it
};

std::string utTimestamp(int64_t mtime) {
  if (mtime < 0 || mtime > INT32_MAX)
    return {};
  std::string b(9, '\0');
  b[0] = char(zf::kExtraTimestamp & 0xFF);
  b[1] = char(zf::kExtraTimestamp >> 8);
  b[2] = 5;
  b[3] = 0;
  b[4] = 1; // modification time present
  for (int i = 0; i < 4; ++i)
    b[5 + i] = char(uint32_t(mtime) >> (8 * i));
  return b;
}

uint32_t dosStamp(uint16_t date, uint16_t time) {
  return uint32_t(date) << 16 | time;
}

std::string ratioText(uint16_t method, uint64_t plain, uint64_t packed) {
  if (method == zf::kMethodStored)
    return "(stored 0%)";
  long pct = 0;
  if (plain > 0 && packed < plain)
    pct = long(((plain - packed) * 100 + plain / 2) / plain);
  return "(deflated " + std::to_string(pct) + "%)";
}

class Run {
public:
  Run(const ZCL& cmd, const ZPOPT& opt, const ZIPUSERFUNCTIONS& cb)
      : cmd_(cmd), opt_(opt), out_(cb) {}

  int execute();

private:
  void readArchive();
  void planDeletes();
  void planAdds();
  void collect(const std::string& given);
  void walk(const std::string& folder, const std::string& storedFolder);
  void addItem(const std::string& path, const std::string& source, const struct stat& st,
               bool directory, bool fromWalk);
  bool wanted(const struct stat& st) const;
  void askPassword();
  void askComment();
  void write();
  void writeDirectoryItem(AddItem& item);
  void writeFileItem(size_t itemIndex);
  void pump();
  void flushCopy();
  EntryRecord newRecord(const AddItem& item, const struct stat& st) const;
  void afterCommit();

  const ZCL& cmd_;
  const ZPOPT& opt_;
  Reporter out_;
  std::string archive_;
  bool exists_ = false;
  struct stat archiveStat_ {};
  ExistingArchive old_;
  std::vector<bool> deleted_;
  std::vector<AddItem> items_;
  std::unordered_map<std::string, size_t> itemByName_;
  std::unordered_map<std::string, size_t> oldByName_;
  std::vector<Slot> slots_;
  bool changed_ = false;  // anything to write at all
  bool upToDate_ = false; // names matched but nothing was newer
  std::string comment_;
  bool commentChanged_ = false;
  std::optional<std::string> password_;
  std::optional<int64_t> date_;
  Compression compression_;
  std::mt19937_64 random_{std::random_device{}()};

  // Writing.
  std::unique_ptr<ArchiveFile> file_;
  std::vector<EntryRecord> records_;
  std::vector<size_t> order_; // add items in the order they are written
  size_t nextSubmit_ = 0;     // index into order_
  uint64_t nextChunk_ = 0;
  std::shared_ptr<BigSource> submitting_;
  std::deque<Pending> pending_;
  uint64_t inFlight_ = 0;
  uint64_t copyFrom_ = 0, copyTo_ = 0; // old-archive range waiting to be copied
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<WorkerPool> pool_;
};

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
  afterCommit();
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
  for (size_t i = 0; i < old_.entries.size(); ++i)
    oldByName_.emplace(old_.entries[i].central.name, i);
  comment_ = old_.comment;
}

void Run::planDeletes() {
  size_t count = 0;
  for (int32_t n = 0; n < cmd_.count; ++n) {
    std::string name = deleteNameOf(cmd_.names[n] ? cmd_.names[n] : "");
    bool matched = false;
    for (size_t i = 0; i < old_.entries.size(); ++i) {
      const std::string& stored = old_.entries[i].central.name;
      if (deleted_[i] || !(stored == name || (isPattern(name) && matchesPattern(name, stored))))
        continue;
      matched = true;
      deleted_[i] = true;
      ++count;
    }
    if (!matched && !name.empty())
      out_.warning("name not matched: " + name);
  }
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (!deleted_[i])
      slots_.push_back({false, i});
  }
  // The service callback and the report follow the archive's order.
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (!deleted_[i])
      continue;
    const auto& c = old_.entries[i].central;
    if (out_.stop(c.name, c.uncompressedSize))
      throw RunError{ZE_ABORT, "stopped by the service callback"};
    if (!isSet(opt_.quiet))
      out_.line("deleting: " + c.name);
  }
  changed_ = changed_ || count > 0;
}

bool Run::wanted(const struct stat& st) const {
  if (!date_)
    return true;
  bool before = int64_t(st.st_mtime) < *date_;
  if (isSet(opt_.excludeBeforeDate) && before)
    return false;
  if (isSet(opt_.includeBeforeDate) && !before)
    return false;
  return true;
}

void Run::addItem(const std::string& path, const std::string& source, const struct stat& st,
                  bool directory, bool fromWalk) {
  if (exists_ && st.st_dev == archiveStat_.st_dev && st.st_ino == archiveStat_.st_ino)
    return; // never the archive itself
  if (directory && (isSet(opt_.noFolderEntries) || isSet(opt_.junkFolders)))
    return;
  std::string name = storedNameOf(source, isSet(opt_.junkFolders) && !directory);
  if (isSet(opt_.dosNames))
    name = dosNameOf(name);
  if (name.empty())
    return;
  if (directory)
    name += '/';
  if (name.size() > zf::k16Max) {
    out_.warning("name too long, skipped: " + path);
    return;
  }
  if (auto it = itemByName_.find(name); it != itemByName_.end()) {
    if (items_[it->second].path != path)
      out_.warning("duplicate name " + name + " for " + path + " (kept " + items_[it->second].path +
                   ")");
    return;
  }
  AddItem item;
  item.path = path;
  item.name = name;
  item.st = st;
  item.directory = directory;
  item.fromWalk = fromWalk;
  itemByName_.emplace(name, items_.size());
  items_.push_back(std::move(item));
}

void Run::walk(const std::string& folder, const std::string& storedFolder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    out_.warning("could not read folder " + folder + " (" + std::strerror(errno) + ")");
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // A stable order makes the same tree give the same archive.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    std::string path = folder + "/" + n;
    std::string stored = storedFolder + "/" + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
      continue;
    if (n[0] == '.' && !isSet(opt_.systemFiles))
      continue;
    if (S_ISDIR(st.st_mode)) {
      addItem(path, stored, st, true, true);
      walk(path, stored);
    } else if (S_ISREG(st.st_mode)) {
      if (wanted(st))
        addItem(path, stored, st, false, true);
    } else if (isSet(opt_.systemFiles)) {
      out_.warning("skipping special file " + path);
    }
  }
}

void Run::collect(const std::string& given) {
  std::string path = given;
  if (!given.empty() && given[0] != '/' && opt_.rootFolder && opt_.rootFolder[0])
    path = std::string(opt_.rootFolder) + "/" + given;
  struct stat st;
  if (given.empty() || ::stat(path.c_str(), &st) != 0) {
    out_.warning("name not matched: " + given);
    return;
  }
  std::string base =
      given.substr(given.find_last_of('/') == std::string::npos ? 0 : given.find_last_of('/') + 1);
  if (S_ISDIR(st.st_mode)) {
    addItem(path, given, st, true, false);
    if (opt_.recursion != 0)
      walk(path, given);
  } else if (S_ISREG(st.st_mode)) {
    if (!base.empty() && base[0] == '.' && !isSet(opt_.systemFiles))
      return;
    if (wanted(st))
      addItem(path, given, st, false, false);
  } else if (isSet(opt_.systemFiles)) {
    out_.warning("skipping special file " + path);
  }
}

void Run::planAdds() {
  for (int32_t n = 0; n < cmd_.count; ++n)
    collect(cmd_.names[n] ? cmd_.names[n] : "");
  bool update = isSet(opt_.update), freshen = isSet(opt_.freshen);
  std::vector<size_t> appended;
  std::vector<int> replacedBy(old_.entries.size(), -1);
  for (size_t i = 0; i < items_.size(); ++i) {
    AddItem& item = items_[i];
    auto it = oldByName_.find(item.name);
    if (it != oldByName_.end()) {
      const auto& c = old_.entries[it->second].central;
      if (update || freshen) {
        uint16_t date, time;
        zf::unixToDos(item.st.st_mtime, date, time);
        if (dosStamp(date, time) <= dosStamp(c.dosDate, c.dosTime)) {
          upToDate_ = true;
          continue;
        }
      }
      item.replaces = int(it->second);
      replacedBy[it->second] = int(i);
    } else if (freshen) {
      upToDate_ = true;
      continue;
    } else {
      appended.push_back(i);
    }
  }
  for (size_t i = 0; i < old_.entries.size(); ++i) {
    if (replacedBy[i] >= 0)
      slots_.push_back({true, size_t(replacedBy[i])});
    else
      slots_.push_back({false, i});
  }
  for (size_t i : appended)
    slots_.push_back({true, i});
  for (const auto& s : slots_) {
    if (s.add) {
      changed_ = true;
      order_.push_back(s.index);
    }
  }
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

EntryRecord Run::newRecord(const AddItem& item, const struct stat& st) const {
  EntryRecord r;
  r.versionMadeBy = uint16_t(zf::kHostUnix << 8 | 30);
  r.name = item.name;
  if (!zf::isAscii(r.name) && zf::isValidUtf8(r.name))
    r.flags |= zf::kFlagUtf8;
  zf::unixToDos(st.st_mtime, r.dosDate, r.dosTime);
  r.externalAttr = uint32_t(st.st_mode & 0xFFFF) << 16;
  if (item.directory)
    r.externalAttr |= zf::kDosAttrDirectory;
  if (!(st.st_mode & S_IWUSR))
    r.externalAttr |= 0x01; // read-only
  if (!isSet(opt_.excludeExtraAttributes))
    r.extra = utTimestamp(st.st_mtime);
  return r;
}

void Run::pump() {
  if (!pool_)
    pool_ = std::make_unique<WorkerPool>(WorkerPool::defaultThreads());
  size_t maxJobs = kMaxJobsPerThread * pool_->threads();
  while (nextSubmit_ < order_.size() && pending_.size() < maxJobs &&
         inFlight_ < kMaxBytesInFlight) {
    size_t idx = order_[nextSubmit_];
    const AddItem& item = items_[idx];
    if (item.directory) {
      ++nextSubmit_;
      continue;
    }
    Compression comp = compression_;
    if (uint64_t(item.st.st_size) <= kWholeLimit) {
      std::optional<WholeCrypt> crypt;
      if (password_) {
        crypt.emplace();
        crypt->password = *password_;
        for (auto& b : crypt->random)
          b = uint8_t(random_());
      }
      uint64_t bytes = uint64_t(item.st.st_size) + 4096;
      std::string path = item.path;
      const std::atomic<bool>* cancel = &cancelled_;
      pending_.push_back({idx, bytes, pool_->submit([path, comp, crypt, cancel] {
                            return compressWholeFile(path, comp, crypt, *cancel);
                          }),
                          nullptr});
      inFlight_ += bytes;
      ++nextSubmit_;
      continue;
    }
    if (nextChunk_ == 0) {
      int code = 0;
      std::string text;
      submitting_ = openBigSource(item.path, comp, code, text);
      if (!submitting_) {
        std::promise<JobResult> failed;
        JobResult r;
        r.errorCode = code;
        r.errorText = text;
        failed.set_value(std::move(r));
        pending_.push_back({idx, 0, failed.get_future(), nullptr});
        ++nextSubmit_;
        continue;
      }
    }
    uint64_t size = uint64_t(submitting_->st.st_size);
    uint64_t chunks = std::max<uint64_t>(1, (size + kChunkSize - 1) / kChunkSize);
    uint64_t offset = nextChunk_ * kChunkSize;
    uint64_t length = std::min(kChunkSize, size - offset);
    bool last = nextChunk_ + 1 == chunks;
    auto src = submitting_;
    const std::atomic<bool>* cancel = &cancelled_;
    uint64_t bytes = 2 * length;
    pending_.push_back({idx, bytes, pool_->submit([src, offset, length, last, comp, cancel] {
                          return compressChunk(*src, offset, length, last, comp, *cancel);
                        }),
                        src});
    inFlight_ += bytes;
    if (last) {
      nextChunk_ = 0;
      ++nextSubmit_;
    } else {
      ++nextChunk_;
    }
  }
}

void Run::flushCopy() {
  if (copyTo_ > copyFrom_)
    file_->copyFrom(old_.file.fd(), copyFrom_, copyTo_ - copyFrom_);
  copyFrom_ = copyTo_ = 0;
}

void Run::writeDirectoryItem(AddItem& item) {
  EntryRecord r = newRecord(item, item.st);
  r.versionNeeded = 20;
  r.method = zf::kMethodStored;
  r.localOffset = file_->position();
  file_->write(localHeader(r, r.extra, false));
  if (!isSet(opt_.quiet))
    out_.line(std::string(item.replaces >= 0 ? "updating: " : "  adding: ") + item.name +
              " (stored 0%)");
  records_.push_back(std::move(r));
}

void Run::writeFileItem(size_t itemIndex) {
  AddItem& item = items_[itemIndex];
  pump();
  if (pending_.empty() || pending_.front().item != itemIndex)
    throw RunError{ZE_LOGIC, "internal error: entries out of order"};
  Pending first = std::move(pending_.front());
  pending_.pop_front();
  inFlight_ -= first.bytes;
  pump();
  JobResult r = first.result.get();
  if (r.errorCode)
    throw RunError{r.errorCode, r.errorText};
  bool whole = uint64_t(item.st.st_size) <= kWholeLimit;
  EntryRecord rec;
  if (whole) {
    rec = newRecord(item, r.st);
    rec.method = r.method;
    rec.versionNeeded = r.method == zf::kMethodStored && !r.encrypted ? 10 : 20;
    if (r.encrypted)
      rec.flags |= zf::kFlagEncrypted;
    if (r.method == zf::kMethodDeflated && compression_.level >= 8)
      rec.flags |= 0x0002;
    else if (r.method == zf::kMethodDeflated && compression_.level <= 2)
      rec.flags |= compression_.level == 1 ? 0x0006 : 0x0004;
    rec.crc32 = r.crc;
    rec.uncompressedSize = r.plainSize;
    rec.compressedSize = r.data.size();
    rec.localOffset = file_->position();
    file_->write(localHeader(rec, rec.extra, false));
    file_->write(r.data);
    if (!isSet(opt_.quiet))
      out_.line(std::string(item.replaces >= 0 ? "updating: " : "  adding: ") + item.name + " " +
                ratioText(rec.method, rec.uncompressedSize,
                          rec.compressedSize - (r.encrypted ? zf::kCryptHeaderLen : 0)));
    records_.push_back(std::move(rec));
    return;
  }
  // A big file: its chunks arrive in order; the header is completed once they are all in.
  const struct stat& st = first.source ? first.source->st : item.st;
  uint64_t size = uint64_t(st.st_size);
  uint64_t bound =
      compression_.lineEnds == LineEnds::LfToCrLf ? 2 * size : size + size / 64 + (1u << 20);
  bool zip64 = bound >= zf::k32Max;
  rec = newRecord(item, st);
  rec.method = compression_.level == 0 ? zf::kMethodStored : zf::kMethodDeflated;
  rec.versionNeeded = zip64 ? 45 : 20;
  std::optional<zf::ZipCrypto> cipher;
  if (password_) {
    rec.flags |= zf::kFlagEncrypted | zf::kFlagDataDescriptor;
    cipher.emplace(*password_);
  }
  rec.localOffset = file_->position();
  uint64_t headerLen = localHeaderLength(rec, rec.extra, zip64);
  file_->write(localHeader(rec, rec.extra, zip64));
  if (cipher) {
    uint8_t header[zf::kCryptHeaderLen];
    uint8_t rnd[11];
    for (auto& b : rnd)
      b = uint8_t(random_());
    cipher->makeHeader(header, rnd, uint8_t(rec.dosTime >> 8));
    file_->write(header, sizeof header);
  }
  uint32_t crc = 0;
  uint64_t plain = 0, packed = cipher ? zf::kCryptHeaderLen : 0;
  std::shared_ptr<BigSource> source = first.source;
  for (;;) {
    if (cipher)
      cipher->encrypt(r.data.data(), r.data.size());
    file_->write(r.data);
    crc = uint32_t(crc32_combine(crc, r.crc, z_off_t(r.plainSize)));
    plain += r.plainSize;
    packed += r.data.size();
    if (pending_.empty() || pending_.front().item != itemIndex)
      break;
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    inFlight_ -= next.bytes;
    pump();
    r = next.result.get();
    if (r.errorCode)
      throw RunError{r.errorCode, r.errorText};
  }
  if (!source || !unchangedSince(*source))
    throw RunError{ZE_READ, item.path + " changed while it was being read; nothing was changed"};
  if (!zip64 && (plain >= zf::k32Max || packed >= zf::k32Max))
    throw RunError{ZE_BIG, item.path + " grew beyond what its entry header can hold"};
  rec.crc32 = crc;
  rec.uncompressedSize = plain;
  rec.compressedSize = packed;
  if (cipher) {
    file_->write(dataDescriptor(rec, zip64));
  }
  std::vector<uint8_t> header = localHeader(rec, rec.extra, zip64);
  if (header.size() != headerLen)
    throw RunError{ZE_LOGIC, "internal error: header length changed"};
  file_->patch(rec.localOffset, header.data(), header.size());
  if (!isSet(opt_.quiet))
    out_.line(std::string(item.replaces >= 0 ? "updating: " : "  adding: ") + item.name + " " +
              ratioText(rec.method, plain, packed - (cipher ? zf::kCryptHeaderLen : 0)));
  records_.push_back(std::move(rec));
}

void Run::write() {
  file_ = std::make_unique<ArchiveFile>(archive_);
  try {
    if (exists_ && !isSet(opt_.junkSfx) && old_.preamble > 0)
      file_->copyFrom(old_.file.fd(), 0, old_.preamble);
    if (!order_.empty())
      pump();
    for (const Slot& s : slots_) {
      if (!s.add) {
        const OldEntry& e = old_.entries[s.index];
        if (copyTo_ != e.start || copyTo_ == 0) {
          flushCopy();
          copyFrom_ = copyTo_ = e.start;
        }
        EntryRecord r;
        const auto& c = e.central;
        r.versionMadeBy = c.versionMadeBy;
        r.versionNeeded = c.versionNeeded;
        r.flags = c.flags;
        r.method = c.method;
        r.dosTime = c.dosTime;
        r.dosDate = c.dosDate;
        r.crc32 = c.crc32;
        r.compressedSize = c.compressedSize;
        r.uncompressedSize = c.uncompressedSize;
        r.localOffset = file_->position() + (copyTo_ - copyFrom_);
        r.internalAttr = c.internalAttr;
        r.externalAttr = c.externalAttr;
        r.name = c.rawName;
        r.extra = withoutExtra(c.extra, zf::kExtraZip64);
        r.comment = c.comment;
        records_.push_back(std::move(r));
        copyTo_ = e.end;
        continue;
      }
      flushCopy();
      AddItem& item = items_[s.index];
      if (out_.stop(item.name, item.directory ? 0 : uint64_t(item.st.st_size)))
        throw RunError{ZE_ABORT, "stopped by the service callback"};
      if (item.directory)
        writeDirectoryItem(item);
      else
        writeFileItem(s.index);
    }
    flushCopy();
    std::vector<uint8_t> central;
    uint64_t cdOffset = file_->position();
    for (const auto& r : records_) {
      appendCentralHeader(central, r);
      if (central.size() >= (4u << 20)) {
        file_->write(central);
        central.clear();
      }
    }
    file_->write(central);
    uint64_t cdSize = file_->position() - cdOffset;
    std::vector<uint8_t> end;
    appendEndRecords(end, records_.size(), cdOffset, cdSize, comment_);
    file_->write(end);
    unsigned mode = 0;
    if (exists_) {
      mode = archiveStat_.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    file_->commit(mode);
  } catch (...) {
    cancelled_ = true;
    pool_.reset(); // waits for running jobs; queued ones return at once
    file_.reset();
    throw;
  }
  cancelled_ = true;
  pool_.reset();
  file_.reset();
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

} // namespace

int runArchive(const ZCL& command, const ZPOPT& options, const ZIPUSERFUNCTIONS& callbacks) {
  Run run(command, options, callbacks);
  Reporter report(callbacks);
  try {
    return run.execute();
  } catch (const RunError& e) {
    report.error(e.message);
    return e.code;
  } catch (const std::bad_alloc&) {
    report.error("out of memory");
    return ZE_MEM;
  } catch (const std::exception& e) {
    report.error(e.what());
    return ZE_LOGIC;
  }
}

} // namespace kx::zip
