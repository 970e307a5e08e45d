// Extraction and testing: what happens to each selected entry, on the calling thread (names,
// folders, existing files, passwords, links) and on the workers (decoding, writing).
#include "platform/engines/qelunzip/Run.h"

#include "platform/engines/qelunzip/AesReader.h"
#include "platform/engines/qelunzip/FileWriter.h"
#include "platform/engines/qelunzip/RunParts.h"
#include "platform/engines/zipformat/HeaderAgreement.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/WorkerPool.h"

#include <algorithm>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

// How the entry's local header or data descriptor differs from its central record; empty when
// they agree.
std::string headerDisagreement(const Source& src, const Directory& dir, const CentralEntry& e,
                               const LocalHeader& lh) {
  // The local header is checked first, so when both records disagree only the local header's field
  // is reported.
  if (std::string field = localHeaderDisagreement(e, lh); !field.empty())
    return "local header disagrees with the central directory (" + field + ")";
  if (std::string field = descriptorDisagreement(src, dir, e, lh); !field.empty())
    return "data descriptor disagrees with the central directory (" + field + ")";
  return {};
}

} // namespace

void UnzipRun::Job::execute() {
  // Runs on a worker thread, where an exception would end the process: report it instead.
  try {
    work();
  } catch (const std::bad_alloc&) {
    result.status = DecodeStatus::NoMemory;
  } catch (...) {
    result.status = DecodeStatus::Internal;
  }
}

void UnzipRun::Job::work() {
  // A test decodes into a sink that keeps nothing, so only the status and CRC check count.
  if (test) {
    NullSink sink;
    result = decode(std::move(in), sink);
    return;
  }
  FileWriter file({finalPath, existing, mode, umask, mtime, textConvert, background});
  if (file.open()) {
    try {
      result = decode(std::move(in), file);
    } catch (const std::bad_alloc&) {
      result.status = DecodeStatus::NoMemory; // the file writer removes what it wrote
    }
    // A decoding failure other than a write error returns with fileError empty, so retire reports
    // the decode status. A write error, or a commit that fails after an Ok decode, falls through
    // to describe the failed file step.
    if (result.status != DecodeStatus::Ok && result.status != DecodeStatus::WriteError)
      return;
    if (result.status == DecodeStatus::Ok && file.commit())
      return;
  }
  fileErrorCode = UZ_ERR_WRITE;
  switch (file.failedStep()) {
  case FileWriter::Step::Create:
    fileError = "cannot create " + shownPath + ": " + errnoText(file.error());
    break;
  case FileWriter::Step::FolderInTheWay:
    fileError = "cannot write " + shownPath + ": a folder of that name exists";
    break;
  case FileWriter::Step::Replace:
    fileError = "cannot replace " + shownPath + ": " + errnoText(file.error());
    break;
  default:
    // Uses EIO when the writer recorded no error number, so the message always names a cause.
    fileError = "cannot write " + shownPath + ": " + errnoText(file.error() ? file.error() : EIO);
  }
}

// AES entries go to prepareAes. Traditional encryption reads the header that comes before the data
// and tries passwords against the entry's check byte. On success, in is moved past that header, so
// the decoder sees only the encrypted compressed bytes.
bool UnzipRun::prepareCrypto(const CentralEntry& e, const std::string& name, uint64_t dataOffset,
                             DecodeInput& in, bool deferCheck) {
  if (e.method == kMethodAes)
    return prepareAes(e, name, dataOffset, in, deferCheck);
  uint8_t header[kCryptHeaderLen];
  // An entry too small to hold the header cannot be encrypted data, so it counts as damaged and is
  // reported with the CRC error code.
  if (e.compressedSize < kCryptHeaderLen || !source_.readAt(dataOffset, header, sizeof header)) {
    print(Level::Problem, "error: " + name + ": encryption header is missing");
    note(UZ_ERR_CRC);
    return false;
  }
  // Each attempt decrypts its own copy of the header, so the remembered password and the prompted
  // one both start from the bytes as read.
  auto attempt = [&](const std::string& password) {
    uint8_t h[kCryptHeaderLen];
    std::memcpy(h, header, sizeof h);
    ZipCrypto keys(password);
    if (!keys.decryptHeader(h, e.cryptCheckByte()))
      return false;
    in.crypto = keys;
    in.dataOffset = dataOffset + kCryptHeaderLen;
    in.compressedSize = e.compressedSize - kCryptHeaderLen;
    return true;
  };
  // The password that opened the last entry usually opens this one too.
  if (havePassword_ && attempt(lastPassword_))
    return true;
  if (cb_ && cb_->password) {
    drainAll();
    // The zero-filled buffer read with strnlen up to one byte short gives at most 255 characters,
    // even when the callback leaves it unterminated.
    char buffer[256] = {};
    std::string prompt = "Enter password for " + name + ": ";
    if (cb_->password(buffer, sizeof buffer, prompt.c_str(), name.c_str()) == 0) {
      std::string password(buffer, strnlen(buffer, sizeof buffer - 1));
      if (attempt(password)) {
        // Only a password that opened an entry is remembered for the next one.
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

// Creates each prefix of rel below target_ one level at a time: "a/b/c" makes "a", then "a/b",
// then "a/b/c". madeFolders_ records every prefix already checked, so each is looked at once per
// run, and freshFolders_ records those this run created.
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
        // When followLinks is false, an existing part that is a symbolic link stops the whole
        // path, even if it leads to a folder.
        if (err == EEXIST && !followLinks && ::lstat(full.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode)) {
          // A link already in the target could lead anywhere: never write through one.
          print(Level::Problem, "error: cannot write below " + part + ": it is a symbolic link");
          note(UZ_ERR_WRITE);
          return false;
        }
        // EEXIST is accepted only when stat, which follows links, shows a folder. A file in the
        // way is reported as ENOTDIR rather than EEXIST.
        if (err != EEXIST || ::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          print(Level::Problem, "error: cannot create folder " + part + ": " +
                                    errnoText(err == EEXIST ? ENOTDIR : err));
          note(UZ_ERR_WRITE);
          return false;
        }
      } else {
        freshFolders_.insert(part);
      }
      madeFolders_.insert(part);
    }
    if (slash == std::string::npos)
      return true;
    pos = slash + 1;
  }
}

void UnzipRun::retire(Job& job) {
  // Lines the job deferred are printed now with deferring switched off, so they appear at once.
  // Restore then puts the flag back on every return path below.
  bool deferring = deferPrints_;
  deferPrints_ = false;
  for (const auto& [level, line] : job.before)
    print(level, line);
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{deferPrints_, deferring};
  // When reopenAes returns false, nothing more is reported for this job here.
  if (job.result.status == DecodeStatus::WrongPassword && !reopenAes(job))
    return;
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
  // Without a test, and with a print callback, the data goes to the callback on one thread instead
  // of to files.
  const bool toPrint = !test && opt_.toPrintCallback;
  const bool writing = !test && !toPrint;
  umask_ = currentUmask();
  // target_ is briefly set to "" or "." so that makeFolders builds the target from the root or the
  // current folder. For "/tmp/out" it makes "/tmp" and then "/tmp/out". followLinks is true, so a
  // target reached through links is accepted. Both caches are then cleared, because they hold
  // paths relative to that other base.
  if (writing && target_ != ".") {
    // The target folder itself, with any missing parents.
    std::string t = target_;
    std::string saved = target_;
    target_ = t[0] == '/' ? "" : ".";
    std::string rel = t[0] == '/' ? t.substr(1) : t;
    bool ok = rel.empty() || makeFolders(rel, true);
    target_ = saved;
    madeFolders_.clear();
    freshFolders_.clear();
    if (!ok)
      return;
  }
  if (opt_.quietLevel == 0 && cb_ && cb_->print)
    print(Level::Detail, "Archive:  " + archive_);

  std::vector<bool> overlaps = findOverlaps(dir_);
  if (writing)
    written_.reserve(dir_.entries.size());
  threads_ = toPrint ? 1 : WorkerPool::defaultThreads("KESTRIX_UNZIP_THREADS", 64);
  // With several threads, job output is deferred and printed when each job is retired.
  deferPrints_ = threads_ > 1;

  Tally tally;
  bool aborted = false;
  for (size_t i = 0; i < dir_.entries.size() && !aborted; ++i) {
    const CentralEntry& e = dir_.entries[i];
    std::string name = entryName(e);
    if (!selected(name))
      continue;
    tally.add(e);
    // A nonzero answer from the service callback stops the run before this entry; entries already
    // submitted still finish in drainAll.
    if (cb_ && cb_->service && cb_->service(name.c_str(), e.uncompressedSize) != 0) {
      print(Level::Problem, "stopped by the caller before " + name);
      note(UZ_ERR_ABORTED);
      aborted = true;
      break;
    }
    std::optional<AesExtra> aes = e.method == kMethodAes ? aesExtra(e.extra) : std::nullopt;
    // Skipped when the strong-encryption flag is set, or when an AES entry lacks a readable AES
    // record or the encrypted flag.
    if ((e.flags & kFlagStrongEncryption) || (e.method == kMethodAes && !(aes && e.encrypted()))) {
      print(Level::Problem, "skipping: " + name + "  " +
                                (e.method == kMethodAes ? "its AES encryption record is damaged"
                                                        : "strong encryption is not supported"));
      note(UZ_ERR_UNSUPPORTED);
      ++failCount_;
      continue;
    }
    // For AES the real compression method comes from the AES record, not from the entry's method
    // field.
    const uint16_t method = aes ? aes->method : e.method;
    if (!methodSupported(method)) {
      print(Level::Problem, "skipping: " + name + "  compression method " + std::to_string(method) +
                                " (" + methodName(method, e.flags) + ") is not supported");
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
    // windowFor may give a separate source for this entry; its charge is added to the job's cost
    // at submit.
    std::unique_ptr<Source> window = windowFor(i, windowCharge);
    const Source& headers = window ? *window : static_cast<const Source&>(source_);
    if (readLocalHeader(headers, dir_, e, lh, &detail) != Error::Ok) {
      print(Level::Problem, "error: " + name + ": " + detail);
      note(UZ_ERR_ARCHIVE);
      ++failCount_;
      continue;
    }
    // Checked against the same source that was used to read the local header.
    if (std::string why = headerDisagreement(headers, dir_, e, lh); !why.empty()) {
      // Another reader trusting the local copy would see a different entry: a test reports
      // the damage; extraction goes by the central record alone and says so.
      if (test) {
        print(Level::Problem, "    testing: " + name);
        print(Level::Problem, why);
        note(UZ_ERR_CRC);
        ++failCount_;
        continue;
      }
      print(Level::Problem,
            "warning: " + name + ": " + why + "; the central directory's values are used");
      note(UZ_WARNING);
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
    job->in.method = method;
    job->in.flags = e.flags;

    if (writing || toPrint) {
      // Unsafe parts of the name are removed before it is used as a path; host says whether
      // Windows-style names apply.
      SafeName safe = sanitizeName(name, isWindowsLikeHost(e.host()));
      bool isDir = e.isDirectory() || safe.isDirectory;
      if (safe.stripped) {
        print(Level::Problem, "warning: " + name + ": unsafe parts of the name were removed");
        note(UZ_WARNING);
      }
      std::string rel = safe.path;
      // Without keepFolders, folder entries are dropped and a file keeps only its last part, so
      // "a/b/c.txt" becomes "c.txt".
      if (!opt_.keepFolders) {
        if (isDir)
          continue;
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos)
          rel = rel.substr(slash + 1);
      }
      if (opt_.spaceToUnderscore)
        std::replace(rel.begin(), rel.end(), ' ', '_');
      // A name that is empty after sanitizing has nothing to write.
      if (rel.empty())
        continue;
      // Print mode decodes inline, in archive order, and never touches the disk.
      if (toPrint) {
        if (isDir)
          continue;
        if (e.encrypted() && !prepareCrypto(e, name, lh.dataOffset, job->in, false))
          continue;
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
        // Folder times and modes are applied in finishFolderTimes, after the files inside them are
        // written, since writing files would change the times again.
        folderTimes_.push_back({full, e.modificationTime(), unixMode ? (unixMode & 0777) : 0});
        continue;
      }
      size_t slash = rel.rfind('/');
      if (slash != std::string::npos && !makeFolders(rel.substr(0, slash)))
        continue;

      // What to do with a file already there. Looking costs a system call per file, which
      // counts with many small ones: it is left out where nothing can be there (a folder this
      // run made, with no earlier entry of the same name) and where any file there would be
      // replaced anyway (the writer finds out when it creates the file).
      bool again = !written_.insert(std::hash<std::string>{}(full));
      if (again)
        drainAll(); // an earlier entry of this name is on disk before this one is weighed
      bool replaceAny =
          opt_.overwriteAll && !opt_.promptToOverwrite && !opt_.update && !opt_.extractOnlyNewer;
      bool inFreshFolder = slash != std::string::npos && freshFolders_.count(rel.substr(0, slash));
      // The file is looked at when a name repeats, when a folder of this name was made, or
      // otherwise unless it lies in a folder this run created or any file there would be replaced
      // anyway.
      bool look = again || madeFolders_.count(rel) || !(inFreshFolder || replaceAny);
      struct stat st;
      bool exists = look && ::lstat(full.c_str(), &st) == 0;
      int64_t entryTime = e.modificationTime();
      // A DOS stamp holds even seconds only: count a file within that step as equally new.
      int64_t slack = e.hasExactTime() ? 0 : 1;
      // Example: an entry time of 100 with a DOS stamp gives slack 1, so a file with mtime 99
      // counts as equally new.
      bool fileAsNew = exists && static_cast<int64_t>(st.st_mtime) + slack >= entryTime;
      bool replace = false;
      if (exists && S_ISDIR(st.st_mode)) {
        print(Level::Problem, "error: cannot write " + rel + ": a folder of that name exists");
        note(UZ_ERR_WRITE);
        ++failCount_;
        continue;
      }
      // With extractOnlyNewer, only files that already exist are written. With either option, a
      // file that is at least as new is kept, and an older one is replaced.
      if (opt_.extractOnlyNewer || opt_.update) {
        if (!exists && opt_.extractOnlyNewer)
          continue;
        if (exists && fileAsNew)
          continue;
        replace = exists;
      } else if (exists) {
        // The callback is asked when prompting is on, or when overwriteAll is off and the file on
        // disk is older. Otherwise the file is replaced only with overwriteAll, which here means
        // the existing file is not older.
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

      // Links are decoded right here, so their password check cannot be deferred; other entries
      // may defer it to the worker.
      if (e.encrypted() && !prepareCrypto(e, name, lh.dataOffset, job->in, !e.isSymlink())) {
        ++failCount_;
        continue;
      }
      if (e.isSymlink()) {
        // The link target is decoded into memory, up to kMaxLinkTarget bytes, and the link itself
        // is made in finishLinks.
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
      // Tells the writer what it will find: a file to replace, nothing (looked at, or in a folder
      // made by this run), or Unknown when no lookup was made.
      job->existing = exists                  ? FileWriter::Existing::Replace
                      : look || inFreshFolder ? FileWriter::Existing::Absent
                                              : FileWriter::Existing::Unknown;
      job->textConvert = opt_.textConvert && (e.internalAttr & 1);
      // Without Unix mode bits, the file gets 0666 less the umask.
      job->mode = unixMode ? (unixMode & 0777) : (0666 & ~umask_);
      job->umask = umask_;
      job->mtime = entryTime;
      // A large entry streams; its writing can then overlap its decoding.
      job->background =
          job->in.declaredSize >= kBackgroundWriteMin && wholeBufferCost(job->in) == 0;
    } else if (e.encrypted() && !prepareCrypto(e, name, lh.dataOffset, job->in, true)) {
      ++failCount_;
      continue;
    }
    // The cost adds the buffer the decoder needs to the window's charge.
    job->cost = wholeBufferCost(job->in) + windowCharge;
    submit(std::move(job));
  }
  // Every job finishes, and the pool is released, before links and folder times touch the results.
  drainAll();
  pool_.reset();
  deferPrints_ = false;

  if (writing) {
    finishLinks();
    finishFolderTimes();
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
  finishSelection(tally);
}

void UnzipRun::finishLinks() {
  // Links are made last, so no file of this run is ever written through one. A target is
  // accepted only when it is relative, climbs with ".." at its start alone, and does not
  // climb above the target folder from where the link sits: then every link resolves inside.
  for (const Link& link : links_) {
    const std::string& t = link.target;
    bool safe = !t.empty() && t[0] != '/' && t.find('\0') == std::string::npos;
    // Depth is the number of folders above the link. For "a/b/l", "../../x" is accepted, while
    // "../../../x" and "x/../../y" are refused.
    size_t depth = std::count(link.shown.begin(), link.shown.end(), '/');
    size_t pos = 0;
    bool climbing = true;
    // Looping up to and including t.size() also visits the empty part after a trailing slash,
    // which changes nothing.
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
      // A folder is never replaced. An existing link is replaced, and any other file only with
      // overwriteAll.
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
    // The owner bits are always added, so the folder stays usable by the user.
    if (it->mode)
      ::chmod(it->path.c_str(), it->mode | 0700);
    // A negative time leaves the folder's times as they are; otherwise the access time becomes now
    // and the modification time the entry's.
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
