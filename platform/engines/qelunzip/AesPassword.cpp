// Passwords for AES entries. The calling thread reads the salt and verifier and picks the
// password to try; the slow key derivation then runs on the worker that decodes the entry,
// so a remembered password costs the calling thread nothing. A new answer is checked here
// before it is remembered, as for the traditional scheme.
#include "platform/engines/qelunzip/AesReader.h"
#include "platform/engines/qelunzip/Run.h"
#include "platform/engines/qelunzip/RunParts.h"

#include <cstring>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

struct AesHeader {
  AesExtra extra;
  uint8_t bytes[16 + kAesVerifierLen] = {}; // salt, then verifier

  std::shared_ptr<AesKey> key(const std::string& password) const {
    return std::make_shared<AesKey>(extra, bytes, bytes + extra.saltLen(), password);
  }
};

// The salt and verifier at the start of the entry's data; nothing when the entry is too short
// to hold them and the authentication code, or the archive cannot be read.
std::optional<AesHeader> readHeader(const Source& source, const CentralEntry& e,
                                    uint64_t dataOffset) {
  AesHeader h;
  std::optional<AesExtra> extra = aesExtra(e.extra);
  if (!extra || e.compressedSize < extra->headerLen() + kAesMacLen)
    return std::nullopt;
  h.extra = *extra;
  if (!source.readAt(dataOffset, h.bytes, h.extra.headerLen()))
    return std::nullopt;
  return h;
}

} // namespace

std::optional<std::string> UnzipRun::askPassword(const std::string& name) {
  if (!cb_ || !cb_->password)
    return std::nullopt;
  char buffer[256] = {};
  std::string prompt = "Enter password for " + name + ": ";
  if (cb_->password(buffer, sizeof buffer, prompt.c_str(), name.c_str()) != 0)
    return std::nullopt;
  return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

bool UnzipRun::prepareAes(const CentralEntry& e, const std::string& name, uint64_t dataOffset,
                          DecodeInput& in, bool deferCheck) {
  std::optional<AesHeader> h = readHeader(source_, e, dataOffset);
  if (!h) {
    print(Level::Problem, "error: " + name + ": encryption header is missing");
    note(UZ_ERR_CRC);
    return false;
  }
  in.dataOffset = dataOffset + h->extra.headerLen();
  in.compressedSize = e.compressedSize - h->extra.headerLen() - kAesMacLen;
  in.method = h->extra.method;
  if (havePassword_) {
    std::shared_ptr<AesKey> key = h->key(lastPassword_);
    if (deferCheck || key->unlock()) {
      in.aes = std::move(key);
      return true;
    }
  }
  drainAll();
  if (std::optional<std::string> answer = askPassword(name)) {
    std::shared_ptr<AesKey> key = h->key(*answer);
    if (key->unlock()) {
      lastPassword_ = *answer;
      havePassword_ = true;
      in.aes = std::move(key);
      return true;
    }
  }
  print(Level::Problem, "skipping: " + name + "  incorrect password");
  note(UZ_ERR_PASSWORD);
  return false;
}

bool UnzipRun::reopenAes(Job& job) {
  // Earlier entries are all retired and later ones wait their turn, so asking here keeps the
  // caller's lines in entry order. The job's offsets still describe the entry.
  const CentralEntry& e = dir_.entries[job.index];
  std::optional<AesExtra> extra = aesExtra(e.extra);
  std::optional<AesHeader> h;
  if (extra && job.in.dataOffset >= extra->headerLen())
    h = readHeader(*job.in.source, e, job.in.dataOffset - extra->headerLen());
  std::shared_ptr<AesKey> key;
  if (h && havePassword_) {
    // Another entry may have brought a new password since this one was handed out.
    key = h->key(lastPassword_);
    if (!key->unlock())
      key.reset();
  }
  if (h && !key) {
    if (std::optional<std::string> answer = askPassword(job.name)) {
      key = h->key(*answer);
      if (key->unlock()) {
        lastPassword_ = *answer;
        havePassword_ = true;
      } else {
        key.reset();
      }
    }
  }
  if (!key) {
    print(Level::Problem, "skipping: " + job.name + "  incorrect password");
    note(UZ_ERR_PASSWORD);
    ++failCount_;
    return false;
  }
  job.in.aes = std::move(key);
  job.result = {};
  job.execute();
  return true;
}

} // namespace kx::unzip
