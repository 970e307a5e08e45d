// Writing the new archive: kept entries copied raw in runs of neighbours, new entries from the
// workers in order, then the central directory and the end records; the file is put in place
// only when all of it is written.
#include "platform/engines/qelzip32/RunError.h"
#include "platform/engines/qelzip32/ZipRunParts.h"
#include "platform/engines/zipformat/DosTime.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Records.h"
#include "platform/engines/zipformat/ZipCrypto.h"

#include <zlib.h>

#include <cstring>

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

// Keeps the work ahead of the writer bounded: enough to keep every worker busy, little
// enough that adding a huge file stays within a few tens of megabytes.
constexpr uint64_t kMaxBytesInFlight = 48ull << 20;
constexpr size_t kMaxJobsPerThread = 32;
// A batch of small files: enough work to make the hand-over cheap, small enough to spread.
constexpr size_t kBatchFiles = 64;
// Together with kBatchFiles, closes a batch at whichever limit comes first.
constexpr uint64_t kBatchBytes = 256 * 1024;

// Builds a nine-byte extended-timestamp extra block: the id in two little-endian bytes, a data
// length of 5, a flags byte saying only the modification time follows, then that time in four
// little-endian bytes. A time below 0 or above INT32_MAX gives an empty string, so no block.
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

// Stored entries show 0%. Otherwise the share saved is rounded to the nearest percent, and output
// no smaller than the input shows 0%. For 1000 plain and 333 packed bytes: (667 * 100 + 500) /
// 1000 = 67.
std::string ratioText(uint16_t method, uint64_t plain, uint64_t packed) {
  if (method == zf::kMethodStored)
    return "(stored 0%)";
  long pct = 0;
  if (plain > 0 && packed < plain)
    pct = long(((plain - packed) * 100 + plain / 2) / plain);
  return "(deflated " + std::to_string(pct) + "%)";
}

} // namespace

// Fills the fields every new entry takes from its stat. That means the Unix host in
// versionMadeBy's high byte, and DOS date and time from the mtime. It also means the full mode in
// externalAttr's high half, with DOS directory and read-only (owner write bit clear) in the low
// half.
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
    r.externalAttr |= zf::kDosAttrReadOnly;
  if (!isSet(opt_.excludeExtraAttributes))
    r.extra = utTimestamp(st.st_mtime);
  return r;
}

// Submits jobs in order_ order while items remain, fewer than maxJobs are pending, and the
// in-flight estimate is below kMaxBytesInFlight. Because the test comes before each submission,
// the estimate can overshoot by one batch or chunk. nextSubmit_, nextChunk_ and submitting_ carry
// a big file's progress between calls.
void Run::pump() {
  if (!pool_)
    pool_ = std::make_unique<zf::WorkerPool>(
        zf::WorkerPool::defaultThreads("KESTRIX_ZIP_THREADS", 256));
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
    const std::atomic<bool>* cancel = &cancelled_;
    if (uint64_t(item.st.st_size) <= kWholeLimit) {
      // Small files go in batches: one hand-over per batch instead of one per file.
      std::vector<size_t> batch;
      std::vector<std::string> paths;
      std::vector<std::optional<WholeCrypt>> crypts;
      uint64_t bytes = 0;
      // The first file always joins, so a batch is never empty. A big file ends the batch and is
      // handled on the outer loop's next pass.
      while (nextSubmit_ < order_.size() && batch.size() < kBatchFiles && bytes < kBatchBytes) {
        size_t i = order_[nextSubmit_];
        const AddItem& small = items_[i];
        if (small.directory) {
          ++nextSubmit_;
          continue;
        }
        if (uint64_t(small.st.st_size) > kWholeLimit)
          break;
        std::optional<WholeCrypt> crypt;
        // The random header bytes are drawn here on the submitting thread; the worker lambda only
        // receives them in crypts.
        if (password_) {
          crypt.emplace();
          crypt->password = *password_;
          for (auto& b : crypt->random)
            b = uint8_t(random_());
        }
        batch.push_back(i);
        paths.push_back(small.path);
        crypts.push_back(std::move(crypt));
        // Each file counts its size plus 1024, so a batch closes at 64 files or once that sum
        // reaches 256 KiB.
        bytes += uint64_t(small.st.st_size) + 1024;
        ++nextSubmit_;
      }
      // The job returns one result per file in batch order, which takeResult relies on to pair
      // results with batch.
      auto results = pool_->submit([paths, comp, crypts, cancel] {
        std::vector<JobResult> out;
        out.reserve(paths.size());
        for (size_t k = 0; k < paths.size(); ++k)
          out.push_back(compressWholeFile(paths[k], comp, crypts[k], *cancel));
        return out;
      });
      pending_.push_back({std::move(batch), bytes, std::move(results), nullptr});
      inFlight_ += bytes;
      continue;
    }
    if (nextChunk_ == 0) {
      int code = 0;
      std::string text;
      submitting_ = openBigSource(item.path, comp, code, text);
      // An open failure becomes a pending entry with an already-set future. The writer meets the
      // error in its turn and throws it there.
      if (!submitting_) {
        std::promise<std::vector<JobResult>> failed;
        std::vector<JobResult> r(1);
        r[0].errorCode = code;
        r[0].errorText = text;
        failed.set_value(std::move(r));
        pending_.push_back({{idx}, 0, failed.get_future(), nullptr});
        ++nextSubmit_;
        continue;
      }
    }
    uint64_t size = uint64_t(submitting_->st.st_size);
    // There is at least one chunk. A file of 5 MiB plus one byte makes six chunks of 1 MiB, the
    // last one byte long; sizes come from the stat taken at open.
    uint64_t chunks = std::max<uint64_t>(1, (size + kChunkSize - 1) / kChunkSize);
    uint64_t offset = nextChunk_ * kChunkSize;
    uint64_t length = std::min(kChunkSize, size - offset);
    bool last = nextChunk_ + 1 == chunks;
    auto src = submitting_;
    uint64_t bytes = 2 * length;
    pending_.push_back({{idx},
                        bytes,
                        pool_->submit([src, offset, length, last, comp, cancel] {
                          return std::vector<JobResult>{
                              compressChunk(*src, offset, length, last, comp, *cancel)};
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

// Hands out results strictly in order_ order. A finished pending entry is unpacked into ready_ and
// consumed one item at a time, and asking for any item but the next one is a logic error. source
// receives the chunk's BigSource, which is null for batches.
JobResult Run::takeResult(size_t item, std::shared_ptr<BigSource>* source) {
  if (readyPos_ >= ready_.size()) {
    pump();
    if (pending_.empty() || pending_.front().items.front() != item)
      throw RunError{ZE_LOGIC, "internal error: entries out of order"};
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    inFlight_ -= p.bytes;
    // After the pop, both the queue length and the in-flight bytes have dropped, so this pump can
    // submit more before get() blocks.
    pump(); // keep the workers busy while this one is written
    ready_ = p.results.get();
    readyItems_ = std::move(p.items);
    readySource_ = std::move(p.source);
    readyPos_ = 0;
    if (ready_.size() != readyItems_.size())
      throw RunError{ZE_LOGIC, "internal error: a batch lost results"};
  }
  if (readyItems_[readyPos_] != item)
    throw RunError{ZE_LOGIC, "internal error: entries out of order"};
  if (source)
    *source = readySource_;
  return std::move(ready_[readyPos_++]);
}

// Tells the big-file loop whether another chunk of item follows; each chunk is its own pending
// entry naming only item. The pump is needed because that chunk may not have been submitted yet.
bool Run::moreResultsFor(size_t item) {
  if (readyPos_ < ready_.size())
    return readyItems_[readyPos_] == item;
  pump();
  return !pending_.empty() && pending_.front().items.front() == item;
}

// copyTo_ set to 0 means no run is open, which the write loop tests to start a new one.
void Run::flushCopy() {
  if (copyTo_ > copyFrom_)
    file_->copyFrom(old_.file.fd(), copyFrom_, copyTo_ - copyFrom_);
  copyFrom_ = copyTo_ = 0;
}

void Run::writeDirectoryItem(AddItem& item) {
  EntryRecord r = newRecord(item, item.st);
  r.versionNeeded = zf::kVersionDeflate;
  r.method = zf::kMethodStored;
  r.localOffset = file_->position();
  file_->write(localHeader(r, r.extra, false));
  if (!isSet(opt_.quiet))
    out_.line(std::string(item.replaces >= 0 ? "updating: " : "  adding: ") + item.name +
              " (stored 0%)");
  records_.push_back(std::move(r));
}

// Writes one file entry. A whole file comes finished from one job. A big file's header goes out
// first, its chunks follow, and the header is patched once the sizes are known.
void Run::writeFileItem(size_t itemIndex) {
  AddItem& item = items_[itemIndex];
  std::shared_ptr<BigSource> source;
  JobResult r = takeResult(itemIndex, &source);
  if (r.errorCode)
    throw RunError{r.errorCode, r.errorText};
  // This is the same test on the same stat as in pump, so writer and submitter agree on whole
  // versus chunked.
  bool whole = uint64_t(item.st.st_size) <= kWholeLimit;
  EntryRecord rec;
  if (whole) {
    rec = newRecord(item, r.st);
    rec.method = r.method;
    rec.versionNeeded =
        r.method == zf::kMethodStored && !r.encrypted ? zf::kVersionStored : zf::kVersionDeflate;
    if (r.encrypted)
      rec.flags |= zf::kFlagEncrypted;
    // The deflate flag bits follow the level: 8 and up is maximum, 1 super fast, 2 fast. Level 0
    // never gets here, since whole jobs store at level 0.
    if (r.method == zf::kMethodDeflated && compression_.level >= 8)
      rec.flags |= zf::kFlagDeflateMaximum;
    else if (r.method == zf::kMethodDeflated && compression_.level <= 2)
      rec.flags |= compression_.level == 1 ? zf::kFlagDeflateSuperFast : zf::kFlagDeflateFast;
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
  const struct stat& st = source ? source->st : item.st;
  uint64_t size = uint64_t(st.st_size);
  // The header length must be fixed before the data, so zip64 is chosen from a worst case. That is
  // twice the size when LF becomes CRLF, otherwise the size plus 1/64 plus 1 MiB for deflate
  // growth.
  uint64_t bound =
      compression_.lineEnds == LineEnds::LfToCrLf ? 2 * size : size + size / 64 + (1u << 20);
  bool zip64 = bound >= zf::k32Max;
  rec = newRecord(item, st);
  rec.method = compression_.level == 0 ? zf::kMethodStored : zf::kMethodDeflated;
  rec.versionNeeded = zip64 ? zf::kVersionZip64 : zf::kVersionDeflate;
  std::optional<zf::ZipCrypto> cipher;
  if (password_) {
    // The CRC is unknown when the header is written, so a data descriptor follows the data and the
    // check byte comes from dosTime instead.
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
  // Chunks are encrypted in order on this thread, because the cipher state carries from byte to
  // byte. Their CRCs are joined with crc32_combine.
  for (;;) {
    if (cipher)
      cipher->encrypt(r.data.data(), r.data.size());
    file_->write(r.data);
    crc = uint32_t(crc32_combine(crc, r.crc, z_off_t(r.plainSize)));
    plain += r.plainSize;
    packed += r.data.size();
    if (!moreResultsFor(itemIndex))
      break;
    r = takeResult(itemIndex);
    if (r.errorCode)
      throw RunError{r.errorCode, r.errorText};
  }
  // The file's stat and length must still match the state at open, or the run fails instead of
  // storing a torn file.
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
  // The patch overwrites the header in place, so its length must equal the one reserved. The zip64
  // layout keeps that length independent of the sizes.
  std::vector<uint8_t> header = localHeader(rec, rec.extra, zip64);
  if (header.size() != headerLen)
    throw RunError{ZE_LOGIC, "internal error: header length changed"};
  file_->patch(rec.localOffset, header.data(), header.size());
  if (!isSet(opt_.quiet))
    out_.line(std::string(item.replaces >= 0 ? "updating: " : "  adding: ") + item.name + " " +
              ratioText(rec.method, plain, packed - (cipher ? zf::kCryptHeaderLen : 0)));
  records_.push_back(std::move(rec));
}

// Checks the kept entries, then writes to a new ArchiveFile in order: the preamble, every slot,
// the central directory and the end records. It then commits the file. On any exception, jobs are
// cancelled, the pool is drained and the file is dropped before rethrowing.
void Run::write() {
  if (exists_) {
    std::vector<size_t> kept;
    for (const Slot& s : slots_)
      if (!s.add)
        kept.push_back(s.index);
    std::string detail;
    if (int rc = checkKept(archive_, old_, kept, detail))
      throw RunError{rc, detail};
  }
  file_ = std::make_unique<ArchiveFile>(archive_);
  try {
    if (exists_ && !isSet(opt_.junkSfx) && old_.preamble > 0)
      file_->copyFrom(old_.file.fd(), 0, old_.preamble);
    if (!order_.empty())
      pump();
    for (const Slot& s : slots_) {
      if (!s.add) {
        const OldEntry& e = old_.entries[s.index];
        // checkKept proved every kept record sound, so non-empty; a record without bytes
        // would leave a central record pointing at nothing.
        if (e.end <= e.start)
          throw RunError{ZE_LOGIC, "internal error: a kept entry has no bytes to copy"};
        // Adjacent kept entries join one copy; a gap, or no open run, flushes and starts anew.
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
        // The run is not flushed yet, so the offset is the position plus the pending length.
        // Position 1000 with bytes 200..500 pending puts an entry starting at 500 at 1300.
        r.localOffset = file_->position() + (copyTo_ - copyFrom_);
        r.internalAttr = c.internalAttr;
        r.externalAttr = c.externalAttr;
        r.name = c.rawName;
        // The zip64 block is removed because appendCentralHeader adds its own when a size or
        // offset needs it.
        r.extra = withoutExtra(c.extra, zf::kExtraZip64);
        r.comment = c.comment;
        records_.push_back(std::move(r));
        copyTo_ = e.end;
        continue;
      }
      // Flushing first makes file_->position() the offset where this new entry starts.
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
    // An existing archive keeps its permission bits and owner. A new one gets 0666 less the umask,
    // read by setting it and restoring it at once.
    unsigned mode = 0;
    if (exists_) {
      mode = archiveStat_.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (exists_)
      file_->commit(mode, long(archiveStat_.st_uid), long(archiveStat_.st_gid));
    else
      file_->commit(mode);
  } catch (...) {
    // cancelled_ is raised before the pool goes, so queued jobs return at once instead of
    // compressing.
    cancelled_ = true;
    pool_.reset(); // waits for running jobs; queued ones return at once
    file_.reset();
    throw;
  }
  cancelled_ = true;
  pool_.reset();
  file_.reset();
}

} // namespace kx::zip
