// The exported functions: the engine's one set of options and callbacks, and the entry into
// a run.
#include "engine/Zip32.h"

#include "platform/engines/qelzip32/ZipRun.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Holds the last accepted options. The strings own copies of the caller's texts, so the caller's
// buffers need not outlive ZpSetOptions, and the has flags keep a null text apart from an empty
// one.
struct Options {
  ZPOPT record{};
  std::string dateAfter, rootFolder, tempFolder;
  bool hasDate = false, hasRoot = false, hasTemp = false;

  // level is a character from '0' to '9', and '6' holds until ZpSetOptions replaces the record.
  Options() { record.level = '6'; }

  // The record handed out: its texts point at the copies kept here.
  ZPOPT view() {
    ZPOPT r = record;
    r.dateAfter = hasDate ? dateAfter.data() : nullptr;
    r.rootFolder = hasRoot ? rootFolder.data() : nullptr;
    r.tempFolder = hasTemp ? tempFolder.data() : nullptr;
    return r;
  }
};

Options& options() {
  static Options o;
  return o;
}

ZIPUSERFUNCTIONS& callbacks() {
  static ZIPUSERFUNCTIONS c{};
  return c;
}

bool& running() {
  static bool r = false;
  return r;
}

// When src fills the field, it is cut to size bytes with no terminator; shorter text is
// zero-padded.
void copyField(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  std::memcpy(dst, src, std::min(size, std::strlen(src)));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ZpInit(ZIPUSERFUNCTIONS* cb) {
  if (!cb)
    return 0;
  // Copies the table, so the caller's struct need not outlive this call.
  callbacks() = *cb;
  return 1;
}

__attribute__((visibility("default"))) int ZpSetOptions(ZPOPT* o) {
  // Any out-of-range field, or both line-end conversions at once, rejects the whole record and
  // keeps the previous options.
  if (!o || o->level < '0' || o->level > '9' || o->recursion < 0 || o->recursion > 2 ||
      o->repair < 0 || o->repair > 2 || (o->crlfToLf && o->lfToCrlf))
    return 0;
  Options& keep = options();
  // The copied record still holds the caller's text pointers; view() replaces them with the kept
  // copies.
  keep.record = *o;
  keep.hasDate = o->dateAfter != nullptr;
  keep.dateAfter = o->dateAfter ? o->dateAfter : "";
  keep.hasRoot = o->rootFolder != nullptr;
  keep.rootFolder = o->rootFolder ? o->rootFolder : "";
  keep.hasTemp = o->tempFolder != nullptr;
  keep.tempFolder = o->tempFolder ? o->tempFolder : "";
  return 1;
}

__attribute__((visibility("default"))) ZPOPT ZpGetOptions(void) {
  return options().view();
}

__attribute__((visibility("default"))) int ZpArchive(ZCL command) {
  // A call made while a run is still in progress is refused.
  if (running())
    return ZE_LOGIC;
  // Cleared however the run ends, so one failed run never refuses the ones after it.
  struct Running {
    Running() { running() = true; }
    ~Running() { running() = false; }
  } guard;
  // The texts point into the static Options, which lasts for the whole run as runArchive needs.
  ZPOPT o = options().view();
  return kx::zip::runArchive(command, o, callbacks());
}

__attribute__((visibility("default"))) void ZpVersion(ZpVersionRecord* r) {
  // Callers announce their record's size in length; a smaller record is left untouched.
  if (!r || r->length < sizeof(ZpVersionRecord))
    return;
  r->length = sizeof(ZpVersionRecord);
  r->flag = 0x2;
  copyField(r->betaLevel, sizeof r->betaLevel, "");
  copyField(r->date, sizeof r->date, "12 Dec 2026");
  copyField(r->zlibVersion, sizeof r->zlibVersion, zlibVersion());
  r->zip = {1, 0, 0, 0};
  r->reserved = {0, 0, 0, 0};
  r->windll = {1, 0, 0, 0};
}

} // extern "C"
