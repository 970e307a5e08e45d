/* The floor for extraction: a plain C program that only creates the files, with their contents
 * already in memory, so the engine's figures can be read against what the kernel costs alone.
 *   kxunzip_limit files SRC_DIR TARGET [THREADS]   recreates every file below SRC_DIR under
 *                                                  TARGET: folders first, then each of THREADS
 *                                                  threads (default 2) takes the files of the
 *                                                  next folder whole, as two threads creating
 *                                                  files in one folder queue on its lock
 *   kxunzip_limit write SRC_FILE TARGET_FILE       writes SRC_FILE's bytes to a new file in 8 MiB
 *                                                  calls
 * Loading the sources is not timed. Prints the mode, the seconds of the timed part and a count.
 * The files get their contents and the default mode; no times are set, no names are checked. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct item {
  char* path; /* relative to the target */
  char* data;
  size_t size;
  int folder;
};

static struct item* items;
static size_t count, capacity;
static const char* target;
static atomic_size_t nextItem;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void die(const char* what, const char* path) {
  fprintf(stderr, "%s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

static char* readWhole(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    die("cannot read", path);
  char* data = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  while (data && got < (size_t)st.st_size) {
    ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
    if (n <= 0)
      die("cannot read", path);
    got += (size_t)n;
  }
  if (!data)
    die("out of memory for", path);
  close(fd);
  *size = got;
  return data;
}

static void add(char* path, char* data, size_t size, int folder) {
  if (count == capacity) {
    capacity = capacity ? capacity * 2 : 1024;
    items = realloc(items, capacity * sizeof *items);
    if (!items)
      die("out of memory for", path);
  }
  items[count++] = (struct item){path, data, size, folder};
}

static int byName(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* Folders and files in sorted order, each folder before what it holds. */
static void load(const char* root, const char* rel) {
  char dirPath[4096];
  snprintf(dirPath, sizeof dirPath, "%s/%s", root, rel);
  DIR* dir = opendir(dirPath);
  if (!dir)
    die("cannot open", dirPath);
  char** names = NULL;
  size_t n = 0, cap = 0;
  struct dirent* d;
  while ((d = readdir(dir))) {
    if (d->d_name[0] == '.')
      continue;
    if (n == cap) {
      cap = cap ? cap * 2 : 64;
      names = realloc(names, cap * sizeof *names);
    }
    names[n++] = strdup(d->d_name);
  }
  closedir(dir);
  qsort(names, n, sizeof *names, byName);
  for (size_t i = 0; i < n; ++i) {
    char relPath[4096], full[8192];
    snprintf(relPath, sizeof relPath, "%s%s%s", rel, *rel ? "/" : "", names[i]);
    snprintf(full, sizeof full, "%s/%s", root, relPath);
    struct stat st;
    if (lstat(full, &st) != 0)
      die("cannot stat", full);
    if (S_ISDIR(st.st_mode)) {
      add(strdup(relPath), NULL, 0, 1);
      load(root, relPath);
    } else if (S_ISREG(st.st_mode)) {
      size_t size;
      char* data = readWhole(full, &size);
      add(strdup(relPath), data, size, 0);
    }
    free(names[i]);
  }
  free(names);
}

static void create(const struct item* it) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", target, it->path);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    die("cannot create", path);
  size_t done = 0;
  while (done < it->size) {
    ssize_t n = write(fd, it->data + done, it->size - done);
    if (n <= 0)
      die("cannot write", path);
    done += (size_t)n;
  }
  if (close(fd) != 0)
    die("cannot write", path);
}

/* runStart[k] is the first item of the k-th run of files sharing a folder. */
static size_t* runStart;
static size_t runs;

static int sameFolder(const char* a, const char* b) {
  const char* sa = strrchr(a, '/');
  const char* sb = strrchr(b, '/');
  size_t la = sa ? (size_t)(sa - a) : 0, lb = sb ? (size_t)(sb - b) : 0;
  return la == lb && memcmp(a, b, la) == 0;
}

static void findRuns(void) {
  runStart = malloc((count + 1) * sizeof *runStart);
  if (!runStart)
    die("out of memory for", "runs");
  for (size_t i = 0; i < count; ++i)
    if (!items[i].folder &&
        (runs == 0 || !sameFolder(items[runStart[runs - 1]].path, items[i].path)))
      runStart[runs++] = i;
  runStart[runs] = count;
}

static void* worker(void* unused) {
  (void)unused;
  for (;;) {
    size_t k = atomic_fetch_add(&nextItem, 1);
    if (k >= runs)
      return NULL;
    for (size_t i = runStart[k]; i < runStart[k + 1]; ++i)
      if (!items[i].folder)
        create(&items[i]);
  }
}

static int files(const char* src, int threads) {
  load(src, "");
  findRuns();
  double t0 = now();
  for (size_t i = 0; i < count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", target, items[i].path);
    if (items[i].folder && mkdir(path, 0777) != 0)
      die("cannot create", path);
  }
  pthread_t ids[64];
  if (threads < 1 || threads > 64)
    threads = 2;
  for (int t = 0; t < threads; ++t)
    pthread_create(&ids[t], NULL, worker, NULL);
  for (int t = 0; t < threads; ++t)
    pthread_join(ids[t], NULL);
  double t1 = now();
  printf("files %.3f count=%zu threads=%d\n", t1 - t0, count, threads);
  return 0;
}

static int writeFile(const char* src, const char* dest) {
  size_t size;
  char* data = readWhole(src, &size);
  double t0 = now();
  int fd = open(dest, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    die("cannot create", dest);
  const size_t step = 8u << 20;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done < step ? size - done : step);
    if (n <= 0)
      die("cannot write", dest);
    done += (size_t)n;
  }
  if (close(fd) != 0)
    die("cannot write", dest);
  double t1 = now();
  printf("write %.3f bytes=%zu\n", t1 - t0, size);
  free(data);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "files") == 0) {
    target = argv[3];
    return files(argv[2], argc > 4 ? atoi(argv[4]) : 2);
  }
  if (argc == 4 && strcmp(argv[1], "write") == 0)
    return writeFile(argv[2], argv[3]);
  fprintf(stderr, "usage: %s files SRC_DIR TARGET [THREADS] | write SRC_FILE TARGET_FILE\n",
          argv[0]);
  return 2;
}
