#include "platform/engines/qelunzip/AesReader.h"

#include "platform/engines/zipformat/Cursor.h"
#include "platform/engines/zipformat/Records.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

static_assert(std::endian::native == std::endian::little);

constexpr int kKdfRounds = 1000;
constexpr size_t kBlock = 16;
constexpr size_t kKeystreamBlocks = 4096; // keystream made per OpenSSL call (64 KiB)

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

const EVP_CIPHER* blockCipher(uint8_t strength) {
  switch (strength) {
  case 1:
    return EVP_aes_128_ecb();
  case 2:
    return EVP_aes_192_ecb();
  default:
    return EVP_aes_256_ecb();
  }
}

// The fetched HMAC implementation, looked up once per thread: fetching takes a lock.
EVP_MAC* hmac() {
  thread_local std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  return mac.get();
}

// One entry's cipher and authentication code, both set up from its keys. Not shared
// between threads.
class EntryCrypto {
public:
  explicit EntryCrypto(const AesKey& key)
      : cipher_(EVP_CIPHER_CTX_new()), mac_(hmac() ? EVP_MAC_CTX_new(hmac()) : nullptr) {
    if (!cipher_ || !mac_)
      throw std::bad_alloc();
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_EncryptInit_ex(cipher_.get(), blockCipher(key.extra().strength), nullptr,
                           key.cipherKey(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(cipher_.get(), 0) != 1 ||
        EVP_MAC_init(mac_.get(), key.macKey(), key.extra().keyLen(), params) != 1)
      throw std::bad_alloc();
  }

  // Passes encrypted bytes through the code, in the order they are stored.
  void authenticate(const uint8_t* p, size_t n) {
    if (EVP_MAC_update(mac_.get(), p, n) != 1)
      broken_ = true;
  }

  // True when the code over everything passed equals the stored one.
  bool matches(const uint8_t* stored) {
    uint8_t code[EVP_MAX_MD_SIZE];
    size_t codeLen = 0;
    return !broken_ && EVP_MAC_final(mac_.get(), code, &codeLen, sizeof code) == 1 &&
           codeLen >= kAesMacLen && CRYPTO_memcmp(code, stored, kAesMacLen) == 0;
  }

  // XORs the keystream for data at pos: block i of the data uses the counter i + 1, stored
  // little-endian in the first eight bytes of a zero block and encrypted. Counters and XOR
  // go eight bytes at a time; the host order is the format's (checked at compile time).
  bool crypt(uint64_t pos, uint8_t* p, size_t n) {
    size_t skip = static_cast<size_t>(pos % kBlock);
    uint64_t block = pos / kBlock;
    while (n > 0) {
      size_t blocks = std::min<size_t>((skip + n + kBlock - 1) / kBlock, kKeystreamBlocks);
      if (stream_.size() < 2 * blocks)
        stream_.resize(2 * blocks); // small entries never need the whole 64 KiB
      for (size_t i = 0; i < blocks; ++i) {
        stream_[2 * i] = block + i + 1;
        stream_[2 * i + 1] = 0;
      }
      auto* ks = reinterpret_cast<uint8_t*>(stream_.data());
      int outLen = 0;
      if (EVP_EncryptUpdate(cipher_.get(), ks, &outLen, ks, static_cast<int>(blocks * kBlock)) != 1)
        return false;
      size_t take = std::min(n, blocks * kBlock - skip);
      ks += skip;
      size_t i = 0;
      for (; i + 8 <= take; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, ks + i, 8);
        a ^= b;
        std::memcpy(p + i, &a, 8);
      }
      for (; i < take; ++i)
        p[i] ^= ks[i];
      p += take;
      n -= take;
      block += blocks;
      skip = 0;
    }
    return true;
  }

private:
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher_;
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> mac_;
  std::vector<uint64_t> stream_;
  bool broken_ = false;
};

// For large entries: a thread of the entry's own reads, authenticates and decrypts the data a
// few chunks ahead of the codec, so the two share the work instead of taking turns.
class ReadAhead {
public:
  ReadAhead(const Source& file, uint64_t base, uint64_t length, const AesKey& key)
      : file_(file), base_(base), length_(length), crypto_(key) {
    for (auto& slot : slots_)
      slot.data.resize(kChunk);
    thread_ = std::thread([this] { run(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next n decrypted bytes; false when the archive could not be read.
  bool take(uint8_t* dst, size_t n) {
    while (n > 0) {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return published_ > taken_ || failed_; });
      if (published_ == taken_)
        return false;
      Slot& slot = slots_[taken_ % kSlots];
      lock.unlock();
      size_t k = std::min(n, slot.size - offset_);
      std::memcpy(dst, slot.data.data() + offset_, k);
      dst += k;
      n -= k;
      offset_ += k;
      if (offset_ == slot.size) {
        offset_ = 0;
        lock.lock();
        ++taken_;
        lock.unlock();
        cv_.notify_all();
      }
    }
    return true;
  }

  // Lets the rest of the data through the code without keeping it, then compares.
  DecodeStatus finish(const uint8_t* stored) {
    {
      std::lock_guard lock(mutex_);
      draining_ = true;
    }
    cv_.notify_all();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_ || failed_; });
    if (failed_)
      return DecodeStatus::ReadError;
    return crypto_.matches(stored) ? DecodeStatus::Ok : DecodeStatus::BadAuth;
  }

private:
  static constexpr size_t kChunk = 1u << 20;
  static constexpr size_t kSlots = 4;
  struct Slot {
    std::vector<uint8_t> data;
    size_t size = 0;
  };

  void run() {
    for (uint64_t pos = 0; pos < length_;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - pos));
      bool keep;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stop_ || draining_ || published_ - taken_ < kSlots; });
        if (stop_)
          return;
        keep = !draining_;
      }
      // A slot is free when fewer than kSlots wait to be taken; once draining, nothing is
      // taken any more and any slot will do.
      Slot& slot = slots_[keep ? published_ % kSlots : 0];
      uint8_t* p = slot.data.data();
      bool ok = file_.readAt(base_ + pos, p, n);
      if (ok) {
        crypto_.authenticate(p, n);
        ok = !keep || crypto_.crypt(pos, p, n);
      }
      {
        std::lock_guard lock(mutex_);
        if (!ok)
          failed_ = true;
        else if (keep) {
          slot.size = n;
          ++published_;
        }
      }
      cv_.notify_all();
      if (!ok)
        return;
      pos += n;
    }
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }

  const Source& file_;
  uint64_t base_, length_;
  EntryCrypto crypto_; // the thread's alone until it is done
  Slot slots_[kSlots];
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t published_ = 0, taken_ = 0; // chunks; guarded by mutex_
  size_t offset_ = 0;                  // into the chunk being taken; the taker's alone
  bool stop_ = false, draining_ = false, done_ = false, failed_ = false;
  std::thread thread_;
};

// The encrypted data of one entry, presented decrypted at the same offsets. The codecs read
// it front to back through the Source interface; every byte passes the authentication code
// on its first read, so the state behind the const reads is mutable. Reads outside the
// encrypted data fail. Entries too large to be decoded in one piece are read ahead.
class AesSource final : public Source {
public:
  AesSource(const Source& file, uint64_t base, uint64_t length, const AesKey& key)
      : file_(file), base_(base), length_(length), crypto_(key),
        ahead_(length > kWholeBufferLimit ? std::make_unique<ReadAhead>(file, base, length, key)
                                          : nullptr) {}

  uint64_t size() const override { return file_.size(); }

  bool readAt(uint64_t offset, void* dst, size_t n) const override {
    if (offset < base_ || offset - base_ > length_ || n > length_ - (offset - base_))
      return false;
    auto* p = static_cast<uint8_t*>(dst);
    uint64_t pos = offset - base_;
    if (ahead_ && pos == authenticated_) {
      if (!ahead_->take(p, n))
        return false;
      authenticated_ += n;
      return true;
    }
    if (!file_.readAt(offset, dst, n))
      return false;
    if (ahead_) {
      // Out of order: the reading thread authenticates every byte in any case.
    } else if (pos == authenticated_) {
      crypto_.authenticate(p, n);
      authenticated_ += n;
    } else if (pos > authenticated_) {
      macBroken_ = true; // skipped bytes could never be authenticated
    } else if (n > authenticated_ - pos) {
      uint64_t fresh = pos + n - authenticated_;
      crypto_.authenticate(p + (n - fresh), fresh);
      authenticated_ += fresh;
    }
    return crypto_.crypt(pos, p, n);
  }

  // Passes the rest of the encrypted data through the code and compares it with the one
  // stored after the data. ReadError when the archive could not be read, BadAuth on a
  // mismatch, else Ok.
  DecodeStatus authenticate() const {
    uint8_t stored[kAesMacLen];
    if (!file_.readAt(base_ + length_, stored, sizeof stored))
      return DecodeStatus::ReadError;
    if (ahead_)
      return ahead_->finish(stored);
    std::vector<uint8_t> buf(
        static_cast<size_t>(std::min<uint64_t>(length_ - authenticated_, 1u << 20)));
    while (authenticated_ < length_) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(length_ - authenticated_, buf.size()));
      if (!file_.readAt(base_ + authenticated_, buf.data(), n))
        return DecodeStatus::ReadError;
      crypto_.authenticate(buf.data(), n);
      authenticated_ += n;
    }
    return !macBroken_ && crypto_.matches(stored) ? DecodeStatus::Ok : DecodeStatus::BadAuth;
  }

private:
  const Source& file_;
  uint64_t base_, length_;
  mutable EntryCrypto crypto_;
  std::unique_ptr<ReadAhead> ahead_;
  mutable uint64_t authenticated_ = 0; // bytes from base_ already through the code (or taken)
  mutable bool macBroken_ = false;
};

} // namespace

std::optional<AesExtra> aesExtra(std::string_view extra) {
  auto block = findExtra(extra, kExtraAes);
  if (!block || block->size() < 7)
    return std::nullopt;
  Cursor c(block->data(), block->size());
  AesExtra x;
  x.version = c.u16();
  std::string_view vendor = c.bytes(2);
  x.strength = c.u8();
  x.method = c.u16();
  if (!c.ok() || vendor != "AE" || (x.version != 1 && x.version != 2) || x.strength < 1 ||
      x.strength > 3)
    return std::nullopt;
  return x;
}

const char* listedMethod(const CentralEntry& e) {
  if (e.method != kMethodAes)
    return methodName(e.method, e.flags);
  auto x = aesExtra(e.extra);
  if (!x)
    return methodName(e.method, e.flags);
  static const char* const names[] = {"AES-128", "AES-192", "AES-256"};
  return names[x->strength - 1];
}

AesKey::AesKey(const AesExtra& extra, const uint8_t* salt, const uint8_t* verifier,
               std::string password)
    : extra_(extra), password_(std::move(password)) {
  std::memcpy(salt_, salt, extra.saltLen());
  std::memcpy(verifier_, verifier, kAesVerifierLen);
}

bool AesKey::unlock() {
  if (!unlocked_) {
    const size_t keyLen = extra_.keyLen();
    const int outLen = static_cast<int>(2 * keyLen + kAesVerifierLen);
    unlocked_ = PKCS5_PBKDF2_HMAC_SHA1(password_.data(), static_cast<int>(password_.size()), salt_,
                                       static_cast<int>(extra_.saltLen()), kKdfRounds, outLen,
                                       keys_) == 1 &&
                std::memcmp(keys_ + 2 * keyLen, verifier_, kAesVerifierLen) == 0;
  }
  return *unlocked_;
}

DecodeResult decodeAes(DecodeInput in, Sink& sink) {
  std::shared_ptr<AesKey> key = std::move(in.aes);
  in.aes.reset();
  DecodeResult r;
  if (!key->unlock()) {
    r.status = DecodeStatus::WrongPassword;
    return r;
  }
  std::optional<AesSource> source;
  try {
    source.emplace(*in.source, in.dataOffset, in.compressedSize, *key);
  } catch (const std::bad_alloc&) {
    r.status = DecodeStatus::NoMemory; // libcrypto could not set up the cipher or the code
    return r;
  }
  in.source = &*source;
  r = decode(std::move(in), sink);
  if (r.status == DecodeStatus::WriteError || r.status == DecodeStatus::NoMemory ||
      r.status == DecodeStatus::Unsupported)
    return r;
  // Whatever the codec made of the data, a code that does not match means it was damaged or
  // changed, and that is what the user hears.
  if (DecodeStatus auth = source->authenticate(); auth != DecodeStatus::Ok) {
    r.status = auth;
    return r;
  }
  if (key->extra().version == 2 && r.status == DecodeStatus::BadCrc)
    r.status = DecodeStatus::Ok;
  return r;
}

} // namespace kx::unzip
