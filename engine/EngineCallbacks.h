#pragma once
// The program side of the engines' callbacks.
//
// Both engines call back synchronously, on this thread, nested inside an engine call, and neither
// passes a user pointer to its callbacks. So each engine run is one object (UnzipRun, ZipRun) that
// makes itself the "current run" of its engine for its lifetime; the C functions handed to the
// engine are static trampolines that look the current run up and forward to it. Runs nest (an
// inner run restores the outer one when it ends); a callback arriving with no run current (the zip
// engine keeps its callbacks between runs) is answered with the neutral result.
//
// A zip run, for example:
//   ZipRun run(frmMain.engineCallbacks());   // current until the end of the scope
//   ZpInit(run.functions());
//   result = ZpArchive(command);
// An unzip run goes through StartUnzip (browser/ArchiveListing), which makes its UnzipRun.
//
// No exception may cross into an engine: it would unwind through C code that cannot clean up
// after it. A trampoline catches whatever its callback throws, records the first such error in
// its run and answers neutrally; from then on the run's service callback asks the engine to
// stop. When the run ends (the engine has returned) the recorded error is shown to the user as
// the general error report shows any error that ends an operation.
//
// EngineCallbacks holds what the callbacks share across runs: where output goes (the message
// output window's memo, the gauge in force), the zip error text, the new-archive mode, the
// comment text and the name of the last entry a password was asked for. The main window owns one.

#include "engine/UnZip32.h"
#include "engine/Zip32.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace kx::engine {

// A gauge and the window that owns it (repainted when the gauge steps).
struct GaugeTarget {
  QProgressBar* gauge = nullptr;
  QWidget* window = nullptr;
};

// No event loop runs during an engine call, so the callbacks repaint their window themselves at
// fixed step counts. Repainting a whole window takes milliseconds; at the step counts alone a
// listing of 100,000 entries would spend most of its time repainting, so a step count repaints
// only when the last repaint lies at least kMinInterval ms back.
//
// A QProgressBar also repaints itself at once whenever its percentage changes, and each such
// repaint draws through the whole window. So during an engine call the gauges are kept quiet
// (QuietGauge): their progress is counted here and handed to them when their window is
// repainted and when the call ends.
class QuietGauge;

class RepaintRation {
public:
  static constexpr int kMinInterval = 40;
  // True when `progress` is a multiple of `step` and the interval has passed.
  bool due(int progress, int step);
  // Repaints `window` now, quiet gauges showing their progress, and restarts the interval.
  void repaint(QWidget* window);
  // Advances a gauge by one (the gauge itself stays within its range) and returns the new
  // progress as the callbacks count it, which goes on counting once the gauge is full.
  int advance(QProgressBar* gauge);

private:
  friend class QuietGauge;
  QElapsedTimer last_;
  std::vector<QuietGauge*> quiet_;
};

// Keeps a gauge from repainting itself for its lifetime (an engine call); the rationed repaints
// still show it. Nested for the same gauge, only the outermost one acts.
class QuietGauge {
public:
  QuietGauge(RepaintRation& repaints, QProgressBar* gauge);
  ~QuietGauge();
  QuietGauge(const QuietGauge&) = delete;
  QuietGauge& operator=(const QuietGauge&) = delete;

private:
  friend class RepaintRation;
  void show(); // hands the counted progress to the gauge

  RepaintRation& repaints_;
  QProgressBar* gauge_ = nullptr;
  int progress_ = 0;
};

// What the unzip engine reports for one listed entry (the fields the program uses).
struct ListedEntry {
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  int factor = 0;
  int field1 = 0, field2 = 0, field3 = 0; // the date, in the user's date order
  int hour = 0, minute = 0;
  const char* name = nullptr; // UTF-8
};

class EngineCallbacks {
public:
  // --- where output goes (set by the main window) ---
  QPlainTextEdit* memo = nullptr; // the message output window's memOutput
  std::function<GaugeTarget()>
      progressTarget; // the busy window's gauge while it shows, else Gauge1

  // --- values shared with the operations ---
  QString zipErrorText; // zip warnings, errors, diagnostics, each followed by a line break
  bool newArchiveMode = false;
  QString passwordEntryName; // entry of the last password question

  QString Get_Msg_Of_Comment() const { return comment_; }
  void Set_Msg_Of_Comment(const QString& text) { comment_ = text; }

  RepaintRation& repaints() { return repaints_; }

  // --- the callbacks' work ---
  int unzipPrint(const char* text, unsigned long length);
  int unzipPassword(char* buffer, int bufferSize, const char* entryName);
  int zipPrint(const char* text, unsigned long length);
  char* zipComment(char* buffer);
  int zipService(const char* name);

  // Adds one line to the memo (while a MemoBatch holds the lines, when it lets them go).
  void appendMemoLine(const QString& line);
  // Puts the lines held by a MemoBatch into the memo now.
  void flushMemo();

private:
  friend class MemoBatch;
  void advanceProgress(int repaintStep);
  void writeMemo(const QString& text);

  QString comment_;
  RepaintRation repaints_;
  static constexpr int kLinesPerParagraph = 16;
  int memoBatches_ = 0;
  int pendingLines_ = 0;
  QString pendingMemo_;
};

// Holds the memo's new lines for its lifetime (one engine call) and puts them into the memo in
// one piece: at every rationed repaint and when it ends. A memo's text document takes each
// insertion, and each paragraph, in microseconds; over a run of 100,000 entries, each printing
// two lines, one insertion and one paragraph per line cost more than the engine's own work. So
// the held lines go in as paragraphs of 16 lines joined by line separators, which the memo shows
// and reads back (toPlainText) exactly as separate lines. Nobody reads the memo while the engine
// runs.
class MemoBatch {
public:
  explicit MemoBatch(EngineCallbacks& callbacks);
  ~MemoBatch();
  MemoBatch(const MemoBatch&) = delete;
  MemoBatch& operator=(const MemoBatch&) = delete;

private:
  EngineCallbacks& callbacks_;
};

// What a run's trampolines caught: the first error a callback threw, shown when the run ends.
class CallbackFailure {
public:
  bool failed() const { return bool(error_); }
  const std::exception_ptr& error() const { return error_; }
  // Keeps the error being handled (call from a catch block) unless one is kept already.
  void record() noexcept;
  // Shows the kept error in an error box, if there is one, and forgets it.
  void report() noexcept;

private:
  std::exception_ptr error_;
};

// One unzip run: fills the engine's callback record and is the current run until destroyed.
// `entry` receives the listed entries (the application-message slot).
class UnzipRun {
public:
  using EntryHandler = std::function<void(const ListedEntry&)>;
  UnzipRun(EngineCallbacks& callbacks, EntryHandler entry);
  ~UnzipRun();
  UnzipRun(const UnzipRun&) = delete;
  UnzipRun& operator=(const UnzipRun&) = delete;

  USERFUNCTIONS* functions() { return &functions_; }
  EngineCallbacks& callbacks() { return callbacks_; }
  const EntryHandler& entryHandler() const { return entry_; }
  CallbackFailure& failure() { return failure_; }

  static UnzipRun* current();

private:
  EngineCallbacks& callbacks_;
  EntryHandler entry_;
  CallbackFailure failure_;
  USERFUNCTIONS functions_{};
  UnzipRun* previous_ = nullptr;
  std::unique_ptr<QuietGauge> quiet_;
};

// One zip run: fills the zip engine's callback record and is the current run until destroyed.
class ZipRun {
public:
  explicit ZipRun(EngineCallbacks& callbacks);
  ~ZipRun();
  ZipRun(const ZipRun&) = delete;
  ZipRun& operator=(const ZipRun&) = delete;

  // The record to register with ZpInit immediately before ZpArchive.
  ZIPUSERFUNCTIONS* functions() { return &functions_; }
  EngineCallbacks& callbacks() { return callbacks_; }
  CallbackFailure& failure() { return failure_; }

  static ZipRun* current();

private:
  EngineCallbacks& callbacks_;
  CallbackFailure failure_;
  ZIPUSERFUNCTIONS functions_{};
  ZipRun* previous_ = nullptr;
  std::unique_ptr<QuietGauge> quiet_;
};

} // namespace kx::engine
