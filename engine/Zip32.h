/*
 * Zip32.h - the zip engine's C interface (libqelzip32.so).
 *
 * The program is linked against the zip engine and talks to it only through the five
 * functions and the records below. The header is plain C99 so that both sides of the
 * boundary include the same declarations.
 *
 * Threading: the engine keeps one set of options and one set of callbacks for the whole
 * process. Call it from one thread at a time. Every callback runs on the thread that called
 * ZpArchive, nested inside that call, in entry order; the engine compresses on worker threads
 * of its own (one per core; the environment variable KESTRIX_ZIP_THREADS, 1 to 256, sets
 * another count) but never calls back from them, and the archive's bytes do not depend on
 * the number of workers. ZpArchive must not be called again from inside one of its
 * callbacks (it returns ZE_LOGIC).
 *
 * Exceptions: none leaves the engine. One thrown by a callback (the program's callbacks are
 * C++) ends the run like any other failure: the archive stays as it was, the result is ZE_MEM
 * for std::bad_alloc and ZE_LOGIC for anything else, and the next call runs normally.
 *
 * Safety: ZpArchive never changes an archive in place. It writes the new archive into an
 * unnamed temporary file in the archive's own folder, flushes it to disk and only then puts
 * it in place of the original with one rename. Whenever a run fails (unreadable or changing
 * source file, full disk, a refused callback, a crash of the process) the original archive is
 * byte-identical to before and no temporary file stays behind.
 */
#ifndef KESTRIX_ENGINE_ZIP32_H
#define KESTRIX_ENGINE_ZIP32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Callbacks ------------------------------------------------------------------------- */

/* Receives one printed line (or part of one); text holds length bytes and is zero-terminated.
 * Every line the engine prints ends with "\n". Warnings contain "zip warning:", fatal
 * problems "zip error:", remarks on the archive's structure "zip diagnostic:". The result is
 * ignored. */
typedef int (*ZpPrintFn)(char* text, unsigned long length);

/* Asked once per run when the comment option is set. buffer holds ZP_COMMENT_BUFFER_SIZE
 * bytes and arrives holding the archive's current comment, zero-terminated; the callback may
 * leave it unchanged (the comment is then kept) or write a new zero-terminated comment of at
 * most ZP_COMMENT_BUFFER_SIZE - 1 bytes. It returns the same buffer. The engine keeps the
 * bytes up to the first zero, at most 65,535 of them. A null result keeps the old comment. */
typedef char* (*ZpCommentFn)(char* buffer);

/* Asked once per run when the encrypt option is set and there is something to add, before
 * anything is written. Returns 0
 * after putting a zero-terminated password of at most bufferSize - 1 bytes into buffer; any
 * other result (or an empty password) means none was given, and the run stops with
 * ZE_PARMS, leaving the archive as it was. prompt is a zero-terminated question, name the
 * archive's path. */
typedef int (*ZpPasswordFn)(char* buffer, int bufferSize, const char* prompt, const char* name);

/* Called once per entry the run adds, replaces or deletes, in entry order, before that entry
 * is written: name is the stored entry name, size its uncompressed size. Returning non-zero
 * stops the run (ZE_ABORT); the original archive stays untouched. */
typedef int (*ZpServiceFn)(const char* name, uint64_t size);

/* Any slot may be null: a null print drops the lines, a null comment keeps the comment, a
 * null password means no password, a null service never stops the run. */
typedef struct {
  ZpPrintFn print;
  ZpCommentFn comment;
  ZpPasswordFn password;
  ZpServiceFn service;
} ZIPUSERFUNCTIONS;

/* Size of the buffer handed to the comment callback: the longest archive comment plus its
 * terminating zero. */
#define ZP_COMMENT_BUFFER_SIZE 65536

/* ---- Options --------------------------------------------------------------------------- */

/* The option record. Booleans are 32-bit values: -1 (all bits set) means set, 0 clear; any
 * non-zero value counts as set. What each one does in this engine:
 *
 *  dateAfter        text "mm/dd/yy", "mm/dd/yyyy", "mmddyyyy" or "yyyy-mm-dd": the date for
 *                   excludeBeforeDate / includeBeforeDate (midnight, local time).
 *  rootFolder       relative names in ZCL are taken relative to this folder (null or empty:
 *                   the current folder); their stored names stay relative.
 *  tempFolder, useTempFolder
 *                   accepted and kept, but the temporary archive is always written in the
 *                   archive's own folder: only a rename within one folder replaces the
 *                   archive atomically.
 *  suffixes         accepted, no effect.
 *  encrypt          new entries are encrypted with the traditional PKWARE method; the
 *                   password comes from the password callback.
 *  systemFiles      also add hidden files (a name starting with ".") and system files (neither
 *                   a plain file nor a folder: sockets, fifos, devices are still never read,
 *                   they are skipped with a warning). Without it both are skipped silently.
 *  volumeLabel      accepted, no effect (there are no volume labels here).
 *  excludeExtraAttributes
 *                   no extended-timestamp extra field is written for new entries.
 *  noFolderEntries  folders named or walked add no entries of their own.
 *  excludeBeforeDate
 *                   files modified before dateAfter are not added.
 *  includeBeforeDate
 *                   only files modified before dateAfter are added.
 *  verbose          a summary of the archive's structure is printed at the end.
 *  quiet            the per-entry lines are not printed (warnings and errors still are).
 *  crlfToLf, lfToCrlf
 *                   line-end translation of files that look like text (no zero byte in them);
 *                   both at once are refused by ZpSetOptions.
 *  junkFolders      stored names are the bare file names.
 *  grow             accepted, no effect: every change writes a complete new archive.
 *  dosNames         each part of a stored name becomes an upper-case 8.3 name.
 *  move             the source files of added or replaced entries are deleted, and only after
 *                   the new archive is safely in place.
 *  deleteEntries    the names are stored entry names (or patterns with * and ?, where *
 *                   also matches "/"); matching entries are removed. A backslash makes the
 *                   character after it stand for itself, so one entry is named exactly by
 *                   putting a backslash before each "*", "?", "[" and "\" of its name
 *                   ("a\?.txt" is the entry "a?.txt" alone, never "ab.txt").
 *  update           a named file replaces its entry only when it is newer; new files are added.
 *  freshen          a named file replaces its entry only when it is newer; files without an
 *                   entry are not added.
 *  junkSfx          any data in front of the first entry (a self-extractor) is dropped.
 *  latestTime       the archive file gets the modification time of its newest entry.
 *  comment          the comment callback is asked for the archive comment; with an empty
 *                   name list only the comment changes.
 *  offsets          accepted, no effect: offsets are always written for the archive as it is.
 *  privileges       accepted, no effect.
 *  encryptionSupported
 *                   accepted and kept, no effect.
 *  recursion        0: a named folder adds only its own entry; 1 or 2: everything below it
 *                   too (files, folders; symbolic links below it are not followed).
 *  repair           0: none; 1 or 2: before the run, the entries are found again from their
 *                   local headers (1: walking from the first entry; 2: searching every
 *                   offset), every entry whose data checks out is kept and the rest dropped,
 *                   each reported; the central directory is written anew.
 *  level            '0'..'9'; '0' stores, '1'..'9' deflate at that level.
 */
typedef struct {
  char* dateAfter;
  char* rootFolder;
  char* tempFolder;
  int32_t useTempFolder;
  int32_t suffixes, encrypt, systemFiles, volumeLabel, excludeExtraAttributes, noFolderEntries,
      excludeBeforeDate, includeBeforeDate, verbose, quiet, crlfToLf, lfToCrlf, junkFolders, grow,
      dosNames, move, deleteEntries, update, freshen, junkSfx, latestTime, comment, offsets,
      privileges, encryptionSupported;
  int32_t recursion;
  int32_t repair;
  char level;
} ZPOPT;

/* ---- Command --------------------------------------------------------------------------- */

/* A run's work, passed by value. archive is the archive's path. names holds count
 * zero-terminated texts: full paths of files or folders to add, or, with deleteEntries,
 * stored entry names (a leading drive such as "c:" and leading "\" or "/" are dropped, so
 * "c:\-x/y" means the entry "-x/y"). */
typedef struct {
  int32_t count;
  char* archive;
  char** names;
} ZCL;

/* ---- Version --------------------------------------------------------------------------- */

typedef struct {
  unsigned char major, minor, patch, reserved;
} ZpVersionNumber;

/* 60 bytes. The caller sets length to 60 (at least); the texts are padded with zero bytes
 * but a text that fills its field has no terminator. */
typedef struct {
  uint32_t length;
  uint32_t flag; /* bit 0: test release; bit 1: deflate by an outside library */
  char betaLevel[10];
  char date[20];
  char zlibVersion[10];
  ZpVersionNumber zip;
  ZpVersionNumber reserved;
  ZpVersionNumber windll;
} ZpVersionRecord;

/* ---- Results of ZpArchive -------------------------------------------------------------- */

#define ZE_OK 0     /* success (warnings may have been printed) */
#define ZE_EOF 2    /* the archive ends too early */
#define ZE_FORM 3   /* the archive is damaged or not a zip archive */
#define ZE_MEM 4    /* out of memory */
#define ZE_LOGIC 5  /* internal error (see Exceptions above), or a call from inside a callback */
#define ZE_BIG 6    /* a count or size the format cannot hold */
#define ZE_ABORT 9  /* the service callback stopped the run */
#define ZE_TEMP 10  /* the temporary archive could not be created or put in place */
#define ZE_READ 11  /* a source file could not be read completely, or changed while read */
#define ZE_NONE 12  /* nothing to do: no name matched, nothing to add or delete */
#define ZE_WRITE 14 /* writing the new archive failed (disk full?) */
#define ZE_PARMS 16 /* unusable command or options (no archive name, bad date, no password) */
#define ZE_OPEN 18  /* a source file could not be opened */

/* ---- Functions ------------------------------------------------------------------------- */

/* Registers the callbacks for the following runs (the record is copied). Returns 1, or 0
 * when callbacks is null (the callbacks in force stay). */
int ZpInit(ZIPUSERFUNCTIONS* callbacks);

/* Keeps a copy of the options (texts included) for the following runs. Returns non-zero
 * when accepted, 0 when refused: a null record, a level outside '0'..'9', a recursion or
 * repair value outside 0..2, or both line-end translations at once. A refused record changes
 * nothing. */
int ZpSetOptions(ZPOPT* options);

/* The options in force: the last accepted record (its texts point into the engine's own
 * copies, valid until the next ZpSetOptions), or the start values (all clear, level '6')
 * when none was set. */
ZPOPT ZpGetOptions(void);

/* Runs one command with the options and callbacks in force: add the named files, or delete
 * the named entries, and/or set the comment; see ZPOPT. Returns ZE_OK or one of the codes
 * above; a non-zero result leaves the archive byte-identical to before. When nothing would
 * differ (every named file already up to date, the comment unchanged) the archive is not
 * rewritten and the result is ZE_OK. A name that matches nothing gives a "zip warning:"
 * line; when no name matched at all the result is ZE_NONE. Any source file that cannot be
 * opened or read, or that changes while it is read, stops the whole run (ZE_OPEN, ZE_READ):
 * an archive is only ever replaced by one holding everything that was asked for. */
int ZpArchive(ZCL command);

/* Fills a version record; does nothing when record is null or its length is below 60. */
void ZpVersion(ZpVersionRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIX_ENGINE_ZIP32_H */
