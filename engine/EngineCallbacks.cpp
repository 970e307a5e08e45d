#include "engine/EngineCallbacks.h"

#include "engine/CallbackTexts.h"
#include "platform/dialogs/Dialogs.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kx::engine {

// ---------------------------------------------------------------------------------------------
// Repaints and gauges

bool RepaintRation::due(int progress, int step) {
  if (step <= 0 || progress % step != 0)
    return false;
  return !last_.isValid() || last_.elapsed() >= kMinInterval;
}

void RepaintRation::repaint(QWidget* window) {
  if (window) {
    for (QuietGauge* quiet : quiet_) {
      quiet->show();
      quiet->gauge_->setUpdatesEnabled(true);
    }
    window->repaint();
    for (QuietGauge* quiet : quiet_)
      quiet->gauge_->setUpdatesEnabled(false);
  }
  last_.start();
}

namespace {
// A QProgressBar that was never set (or was reset) reports minimum - 1.
int ProgressOf(const QProgressBar* gauge) {
  return std::max(gauge->value(), gauge->minimum());
}
void SetProgress(QProgressBar* gauge, int progress) {
  gauge->setValue(std::clamp(progress, gauge->minimum(), gauge->maximum()));
}
} // namespace

int RepaintRation::advance(QProgressBar* gauge) {
  if (!gauge)
    return 0;
  for (QuietGauge* quiet : quiet_)
    if (quiet->gauge_ == gauge)
      return ++quiet->progress_;
  const int next = ProgressOf(gauge) + 1;
  SetProgress(gauge, next);
  return next;
}

QuietGauge::QuietGauge(RepaintRation& repaints, QProgressBar* gauge) : repaints_(repaints) {
  if (!gauge || !gauge->updatesEnabled())
    return;
  auto& quiet = repaints_.quiet_;
  for (const QuietGauge* other : quiet)
    if (other->gauge_ == gauge)
      return;
  gauge_ = gauge;
  progress_ = ProgressOf(gauge);
  quiet.push_back(this);
  gauge->setUpdatesEnabled(false);
}

QuietGauge::~QuietGauge() {
  if (!gauge_)
    return;
  auto& quiet = repaints_.quiet_;
  quiet.erase(std::remove(quiet.begin(), quiet.end(), this), quiet.end());
  show();
  gauge_->setUpdatesEnabled(true);
}

void QuietGauge::show() {
  if (gauge_->value() != std::clamp(progress_, gauge_->minimum(), gauge_->maximum()))
    SetProgress(gauge_, progress_);
}

// ---------------------------------------------------------------------------------------------
// The callbacks' work

namespace {
// The engines hand over `length` bytes of UTF-8, zero-terminated; a zero byte ends the text early.
QString PrintedText(const char* text, unsigned long length) {
  if (!text)
    return {};
  const void* zero = std::memchr(text, 0, length);
  const std::size_t n = zero ? std::size_t(static_cast<const char*>(zero) - text) : length;
  return QString::fromUtf8(text, qsizetype(n));
}
} // namespace

void EngineCallbacks::appendMemoLine(const QString& line) {
  if (!memo)
    return;
  if (memoBatches_ > 0) {
    // Held lines go in as paragraphs of kLinesPerParagraph lines: a memo's cost is per
    // paragraph, and a line separator within one reads back as the same line end.
    pendingMemo_ += line;
    pendingMemo_ += ++pendingLines_ % kLinesPerParagraph == 0 ? QChar(QLatin1Char('\n'))
                                                              : QChar(QChar::LineSeparator);
    return;
  }
  writeMemo(line + QLatin1Char('\n'));
}

void EngineCallbacks::flushMemo() {
  if (pendingMemo_.isEmpty())
    return;
  // The held text always ends a paragraph, so a line after it starts its own.
  pendingMemo_.back() = QLatin1Char('\n');
  pendingLines_ = 0;
  // Taken first: the memo may be gone (then the lines are dropped, as a line to no memo is).
  const QString text = std::exchange(pendingMemo_, QString());
  if (memo)
    writeMemo(text);
}

void EngineCallbacks::writeMemo(const QString& text) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  // A report set as a whole may end without a line end; the new line still starts a line.
  const QString start = cursor.block().length() > 1 ? QStringLiteral("\n") : QString();
  cursor.insertText(start + text);
}

MemoBatch::MemoBatch(EngineCallbacks& callbacks) : callbacks_(callbacks) {
  ++callbacks_.memoBatches_;
}

MemoBatch::~MemoBatch() {
  if (--callbacks_.memoBatches_ == 0)
    callbacks_.flushMemo();
}

void EngineCallbacks::advanceProgress(int repaintStep) {
  if (!progressTarget)
    return;
  const GaugeTarget target = progressTarget();
  if (!target.gauge)
    return;
  const int progress = repaints_.advance(target.gauge);
  if (repaints_.due(progress, repaintStep)) {
    flushMemo();
    repaints_.repaint(target.window);
  }
}

int EngineCallbacks::unzipPrint(const char* text, unsigned long length) {
  const QString raw = PrintedText(text, length);
  const QString line = PrintedLine(raw);
  if (IsWrongPasswordLine(line)) {
    dialogs::beep();
    dialogs::errorBox(WrongPasswordMessage(passwordEntryName));
  }
  appendMemoLine(line);
  if (UnzipPrintAdvances(raw))
    advanceProgress(30);
  return int(length);
}

int EngineCallbacks::unzipPassword(char* buffer, int bufferSize, const char* entryName) {
  passwordEntryName = QString::fromUtf8(entryName ? entryName : "");
  const std::optional<QString> answer =
      dialogs::current().inputBox(kPasswordCaption, PasswordPrompt(passwordEntryName), QString());
  if (!answer || answer->isEmpty() || !buffer || bufferSize <= 0)
    return 1;
  const QByteArray bytes = answer->toUtf8();
  // Cut to the engine's buffer, terminator included.
  const std::size_t n =
      std::min<std::size_t>(std::size_t(bytes.size()), std::size_t(bufferSize) - 1);
  std::memcpy(buffer, bytes.constData(), n);
  buffer[n] = '\0';
  return 0;
}

int EngineCallbacks::zipPrint(const char* text, unsigned long length) {
  const QString raw = PrintedText(text, length);
  const QString line = PrintedLine(raw);
  if (ZipLineIsCollected(line, newArchiveMode))
    zipErrorText += line + QLatin1Char('\n');
  appendMemoLine(line);
  if (!TrimmedBlanksAndControls(raw).isEmpty())
    advanceProgress(20);
  return int(length);
}

char* EngineCallbacks::zipComment(char* buffer) {
  if (!buffer || comment_ == kMakeNoComment)
    return buffer;
  const QByteArray bytes = comment_.toUtf8();
  // The engine's buffer holds the longest comment a zip archive can carry; a longer text is cut.
  const std::size_t n =
      std::min<std::size_t>(std::size_t(bytes.size()), std::size_t(ZP_COMMENT_BUFFER_SIZE) - 1);
  std::memcpy(buffer, bytes.constData(), n);
  buffer[n] = '\0';
  return buffer;
}

int EngineCallbacks::zipService(const char* name) {
  appendMemoLine(QStringLiteral("> ") + QString::fromUtf8(name ? name : ""));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Errors thrown by callbacks

void CallbackFailure::record() noexcept {
  if (!error_)
    error_ = std::current_exception();
}

void CallbackFailure::report() noexcept {
  if (!error_)
    return;
  const std::exception_ptr error = std::exchange(error_, nullptr);
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      dialogs::errorBox(QString::fromUtf8(e.what()));
    } catch (...) {
      dialogs::errorBox(QStringLiteral("An unknown error ended the engine's run."));
    }
  } catch (...) {
    // The box itself failed (no memory left): nothing more can be shown; the run still ends.
  }
}

namespace {
// Runs one callback's work for the current run; an error it throws is kept in the run and the
// engine gets `neutral`, as it does when no run is current.
template <typename Run, typename Result, typename Work>
Result Guarded(Run* run, Result neutral, Work&& work) noexcept {
  if (!run)
    return neutral;
  try {
    return work(*run);
  } catch (...) {
    run->failure().record();
  }
  return neutral;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Unzip runs and their trampolines

namespace {
thread_local UnzipRun* currentUnzip = nullptr;

int UnzipPrintTrampoline(char* text, unsigned long length) {
  return Guarded(UnzipRun::current(), int(length),
                 [&](UnzipRun& run) { return run.callbacks().unzipPrint(text, length); });
}
int UnzipReplaceTrampoline(char*) {
  return 1; // existing files are replaced; the user is never asked
}
int UnzipPasswordTrampoline(char* buffer, int bufferSize, const char*, const char* entryName) {
  return Guarded(UnzipRun::current(), 1, [&](UnzipRun& run) {
    return run.callbacks().unzipPassword(buffer, bufferSize, entryName);
  });
}
void UnzipEntryTrampoline(uint64_t size, uint64_t packed, unsigned factor, unsigned field1,
                          unsigned field2, unsigned field3, unsigned hour, unsigned minute, char,
                          const char* entryName, const char*, unsigned long, char) {
  Guarded(UnzipRun::current(), 0, [&](UnzipRun& run) {
    if (!run.entryHandler())
      return 0;
    ListedEntry entry;
    entry.size = size;
    entry.packed = packed;
    entry.factor = int(factor);
    entry.field1 = int(field1);
    entry.field2 = int(field2);
    entry.field3 = int(field3);
    entry.hour = int(hour);
    entry.minute = int(minute);
    entry.name = entryName;
    run.entryHandler()(entry);
    return 0;
  });
}
int UnzipServiceTrampoline(const char*, uint64_t) {
  // Every entry is taken, until a callback has failed: then the engine is asked to stop.
  UnzipRun* run = UnzipRun::current();
  return run && run->failure().failed() ? 1 : 0;
}
} // namespace

UnzipRun::UnzipRun(EngineCallbacks& callbacks, EntryHandler entry)
    : callbacks_(callbacks), entry_(std::move(entry)), previous_(currentUnzip) {
  functions_.print = &UnzipPrintTrampoline;
  functions_.sound = nullptr;
  functions_.replace = &UnzipReplaceTrampoline;
  functions_.password = &UnzipPasswordTrampoline;
  functions_.entry = &UnzipEntryTrampoline;
  functions_.service = &UnzipServiceTrampoline;
  currentUnzip = this;
  if (callbacks_.progressTarget)
    quiet_ = std::make_unique<QuietGauge>(callbacks_.repaints(), callbacks_.progressTarget().gauge);
}

UnzipRun::~UnzipRun() {
  currentUnzip = previous_;
  failure_.report();
}

UnzipRun* UnzipRun::current() {
  return currentUnzip;
}

// ---------------------------------------------------------------------------------------------
// Zip runs and their trampolines

namespace {
thread_local ZipRun* currentZip = nullptr;

int ZipPrintTrampoline(char* text, unsigned long length) {
  return Guarded(ZipRun::current(), int(length),
                 [&](ZipRun& run) { return run.callbacks().zipPrint(text, length); });
}
char* ZipCommentTrampoline(char* buffer) {
  return Guarded(ZipRun::current(), buffer,
                 [&](ZipRun& run) { return run.callbacks().zipComment(buffer); });
}
int ZipPasswordTrampoline(char*, int, const char*, const char*) {
  return 1; // the zip side never asks for a password
}
int ZipServiceTrampoline(const char* name, uint64_t) {
  ZipRun* run = ZipRun::current();
  if (!run)
    return 0;
  // Once a callback has failed, the engine is asked to stop.
  return Guarded(run, 1, [&](ZipRun& current) {
    return current.failure().failed() ? 1 : current.callbacks().zipService(name);
  });
}
} // namespace

ZipRun::ZipRun(EngineCallbacks& callbacks) : callbacks_(callbacks), previous_(currentZip) {
  functions_.print = &ZipPrintTrampoline;
  functions_.comment = &ZipCommentTrampoline;
  functions_.password = &ZipPasswordTrampoline;
  functions_.service = &ZipServiceTrampoline;
  currentZip = this;
  if (callbacks_.progressTarget)
    quiet_ = std::make_unique<QuietGauge>(callbacks_.repaints(), callbacks_.progressTarget().gauge);
}

ZipRun::~ZipRun() {
  currentZip = previous_;
  failure_.report();
}

ZipRun* ZipRun::current() {
  return currentZip;
}

} // namespace kx::engine
