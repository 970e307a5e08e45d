/*
 * UnZip32.h - the unzip engine's C interface (libqelunzip.so).
 *
 * One call, Wiz_SingleEntryUnzip, lists, tests, shows the comment of, or extracts from one
 * archive, reporting through the callbacks of a USERFUNCTIONS record. The call is
 * synchronous: every callback runs on the calling thread, in entry order, before the call
 * returns. The library keeps no state between calls apart from its version record, keeps no
 * pointer to the caller's records or texts after it returns, and may be called again after
 * any failure. Calls on different threads with different records are independent.
 *
 * Texts passed to callbacks are UTF-8, NUL-terminated, owned by the library and valid only
 * during the callback.
 *
 * Decompression runs on worker threads (one per core; the environment variable
 * KESTRIX_UNZIP_THREADS=N overrides the count). Printed lines come in entry order whatever
 * the thread count; the service callback is called in entry order as each entry is
 * scheduled, which may be before the lines of earlier entries have been printed; a password
 * or replace question is asked only after every line of the entries before it.
 *
 * Large deflate entries stream through ISA-L when the engine was built with it, else through
 * zlib; KESTRIX_INFLATE=zlib chooses zlib in either build.
 */
#ifndef KESTRIX_UNZIP32_H
#define KESTRIX_UNZIP32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Print: one message line (no line feed at the end) of `length` bytes. Return value unused. */
typedef int (*UzPrintFn)(char* text, unsigned long length);
/* Sound: called once when a run ends with a non-zero result. */
typedef void (*UzSoundFn)(void);
/* Replace: asked before an existing file is overwritten; 1 = replace it, anything else =
 * keep it. `fileName` is the full path of the existing file. */
typedef int (*UzReplaceFn)(char* fileName);
/* Password: put a NUL-terminated password of at most bufferSize - 1 bytes into `buffer` and
 * return 0; return non-zero when there is none (the entry is then skipped). */
typedef int (*UzPasswordFn)(char* buffer, int bufferSize, const char* prompt,
                            const char* entryName);
/* Entry (verbose listing): one call per entry, in central-directory order.
 *   factor: percentage of space saved, without sign (the size grew when
 *           uncompressedSize < compressedSize); 0 for empty entries.
 *   dateField1..3: day, month and two-digit year (0-99) in the order of the user's short
 *           date format (LC_TIME of the environment); hour 0-23, minute 0-59, local time.
 *   ignored: always ' '.
 *   entryName: the stored name decoded to UTF-8, with "/" between folders.
 *   methodText: "Stored", "Defl:N", "Defl:X", "Defl:F", "Defl:S", "Deflate64", "BZip2",
 *           "LZMA", "Zstd", "XZ", "AES-128", "AES-192", "AES-256" (AES entries, named by
 *           their key strength), "AES" (an AES entry whose 0x9901 record is damaged) or
 *           "Unk:NNN".
 *   crc: the stored CRC-32; encrypted: 1 when the entry is encrypted, else 0. */
typedef void (*UzEntryFn)(uint64_t uncompressedSize, uint64_t compressedSize, unsigned factor,
                          unsigned dateField1, unsigned dateField2, unsigned dateField3,
                          unsigned hour, unsigned minute, char ignored, const char* entryName,
                          const char* methodText, unsigned long crc, char encrypted);
/* Service: called before each entry is extracted or tested; non-zero stops the run with
 * UZ_ERR_ABORTED (files already written stay). */
typedef int (*UzServiceFn)(const char* entryName, uint64_t size);

/* Callbacks of one run; any of them may be null and is then not called. The library fills
 * the summary fields (entries listed or processed and their total sizes; factor as for the
 * entry callback; cchComment = length of the archive comment in bytes). */
typedef struct {
  UzPrintFn print;
  UzSoundFn sound;
  UzReplaceFn replace;
  UzPasswordFn password;
  UzEntryFn entry;
  UzServiceFn service;
  uint64_t totalSizeComp, totalSize, compFactor, numMembers;
  int32_t cchComment;
} USERFUNCTIONS;

/* Options of one run; switches take 1 or 0.
 *  1 extractOnlyNewer   extract only files that already exist and are older than the entry
 *  2 spaceToUnderscore  blanks in written names become "_"
 *  3 promptToOverwrite  ask the replace callback for every existing file
 *  4 quietLevel         0 = every line, 1 = problems and summaries, 2 = problems only
 *  5 toPrintCallback    extracted contents go to the print callback instead of to files
 *  6 test               test every entry (decompress, check CRC) instead of extracting
 *  7 verboseList        list through the entry callback instead of extracting
 *  8 update             extract new files and files older than the entry
 *  9 showComment        print the archive comment (line by line) and nothing else
 * 10 keepFolders        recreate stored folders; 0 = every file goes straight into the target
 * 11 overwriteAll       overwrite existing files without asking
 * 12 textConvert        text entries (internal attribute bit 0): CR LF becomes LF
 * 13 zipInfo            print a one-line-per-entry technical listing instead of extracting
 * 14 caseInsensitive    include and exclude names match regardless of letter case
 * 15 privilege          accepted and ignored (no access lists on this platform)
 * 16 archivePath        the archive to read
 * 17 targetFolder       the folder to extract into (created when missing)
 * Precedence when several modes are set: verboseList, zipInfo, showComment, test, extract.
 *
 * Existing files, when neither 1, 3, 8 nor 11 is set: a file as new as or newer than the
 * entry is kept (a "skipping" line says so); an older one is replaced only when the replace
 * callback answers 1 (kept when the callback is null). */
typedef struct {
  int32_t extractOnlyNewer, spaceToUnderscore, promptToOverwrite, quietLevel, toPrintCallback, test,
      verboseList, update, showComment, keepFolders, overwriteAll, textConvert, zipInfo,
      caseInsensitive, privilege;
  char* archivePath;
  char* targetFolder;
} DCL;

typedef struct {
  unsigned char major, minor, patch, reserved;
} UzVersionNumber;

typedef struct {
  uint32_t flag;           /* bit 0: beta build; bit 1: zip64 support; bit 2: encryption */
  const char* betaLevel;   /* "" for releases */
  const char* date;        /* release date, "dd Mon yyyy" */
  const char* zlibVersion; /* version of the zlib library the engine uses */
  UzVersionNumber unzip;   /* engine version */
  UzVersionNumber windll;  /* interface version */
} UzVersionRecord;

/* Result codes. When several problems occur in one run, the result is the one with the
 * highest number below (UZ_WARNING lowest), so a run that ends with UZ_OK had none. */
enum {
  UZ_OK = 0,              /* everything done */
  UZ_WARNING = 1,         /* done, with warnings: names stripped of unsafe parts, a link
                             refused, an existing file kept */
  UZ_ERR_NO_MATCH = 2,    /* no entry matched the include list */
  UZ_ERR_UNSUPPORTED = 3, /* an entry uses a method or encryption this engine cannot read;
                             it was skipped, the others were done */
  UZ_ERR_PASSWORD = 4,    /* an encrypted entry was skipped: wrong or missing password */
  UZ_ERR_CRC = 5,         /* an entry's data is damaged (CRC, size or stream error, overlap) */
  UZ_ERR_ARCHIVE = 6,     /* the archive cannot be read: missing, not a zip, truncated,
                             damaged directory, multi-part */
  UZ_ERR_WRITE = 7,       /* a file or folder could not be created or written (disk full) */
  UZ_ERR_MEMORY = 8,      /* out of memory */
  UZ_ERR_PARAM = 9,       /* null options or archive path */
  UZ_ERR_ABORTED = 10,    /* the service callback stopped the run */
  UZ_ERR_INTERNAL = 11    /* the run ended on an unexpected error, such as an exception thrown
                             by a callback; files already written stay */
};

/* Runs one unzip operation on options->archivePath.
 *   incCount/incNames: entries to process (stored names with "/"; "*" and "?" wildcards);
 *            incCount 0 = all entries. excCount/excNames: entries to leave out.
 *            In both lists a backslash makes the next character stand for itself, so one
 *            entry is named exactly by putting a backslash before each "*", "?", "[" and
 *            "\" of its stored name ("a\?.txt" selects "a?.txt" but not "ab.txt").
 *   The name arrays and texts are only read, and only during the call.
 * Returns a UZ_ code. On any failure the files already extracted stay, no partial file of a
 * failed entry is left behind, and an existing file is replaced only by complete data. */
int Wiz_SingleEntryUnzip(int incCount, char** incNames, int excCount, char** excNames, DCL* options,
                         USERFUNCTIONS* callbacks);

/* The engine's version record: static, valid for the life of the process. */
const UzVersionRecord* UzpVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIX_UNZIP32_H */
