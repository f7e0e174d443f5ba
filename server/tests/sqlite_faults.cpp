/*
 * Puts a forwarding layer between SQLite and its default file system so that a test can make
 * writes fail and can learn of contention for the log's write lock. The constructor saves the
 * default file system, then registers a copy of it whose open function wraps the files it opens;
 * calls on a wrapped file go through the method table to the real file behind it. The switch and
 * the refusal count are globals, because SQLite calls plain functions that have no access to the
 * object. They are therefore shared by the connections of the whole process, and the destructor
 * resets them.
 */
#include "sqlite_faults.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vorenta::server::testing {

namespace {

// Atomic because the test flips it while SQLite may be writing on other threads.
std::atomic<bool> diskFull{false};
sqlite3_vfs* underlying = nullptr;

// Times a connection found the log's write lock taken.
std::mutex refusalsMutex;
// Paired with refusalsMutex, which guards writerRefusals.
std::condition_variable refused;
int writerRefusals = 0;

// What SQLite sees of an open file: our methods, followed in memory by the underlying file.
struct File {
  // Must stay the first member: SQLite holds a pointer to this header, and the functions below
  // cast that pointer back to the whole struct.
  sqlite3_file header;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) {
  return reinterpret_cast<File*>(file)->real;
}

const sqlite3_io_methods* methods(sqlite3_file* file) {
  return real(file)->pMethods;
}

int fileClose(sqlite3_file* file) {
  return methods(file)->xClose(real(file));
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return methods(file)->xRead(real(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // Refused before the underlying file is touched, so the failed write leaves its contents as they
  // were.
  if (diskFull) return SQLITE_FULL;
  return methods(file)->xWrite(real(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return methods(file)->xTruncate(real(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
  return methods(file)->xSync(real(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  return methods(file)->xFileSize(real(file), size);
}
int fileLock(sqlite3_file* file, int level) {
  return methods(file)->xLock(real(file), level);
}
int fileUnlock(sqlite3_file* file, int level) {
  return methods(file)->xUnlock(real(file), level);
}
int fileCheckReservedLock(sqlite3_file* file, int* reserved) {
  return methods(file)->xCheckReservedLock(real(file), reserved);
}
int fileControl(sqlite3_file* file, int operation, void* argument) {
  return methods(file)->xFileControl(real(file), operation, argument);
}
int fileSectorSize(sqlite3_file* file) {
  return methods(file)->xSectorSize(real(file));
}
int fileDeviceCharacteristics(sqlite3_file* file) {
  return methods(file)->xDeviceCharacteristics(real(file));
}
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  return methods(file)->xShmMap(real(file), region, size, extend, memory);
}
int fileShmLock(sqlite3_file* file, int offset, int count, int flags) {
  const int result = methods(file)->xShmLock(real(file), offset, count, flags);
  // The write lock is the first of the log's locks; only writers take it.
  constexpr int kWriteLock = 0;
  // The flags must match exactly because releases and shared requests pass through this function
  // too; only a refused exclusive request for this one lock counts.
  if (result == SQLITE_BUSY && offset == kWriteLock && count == 1 &&
      flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
    {
      // Counting under the mutex keeps a waiter from missing a refusal that falls between its
      // check of the count and its going to sleep.
      std::lock_guard lock(refusalsMutex);
      ++writerRefusals;
    }
    refused.notify_all();
  }
  // The refusal still reaches SQLite unchanged, so its own busy handling goes on as usual.
  return result;
}
void fileShmBarrier(sqlite3_file* file) {
  methods(file)->xShmBarrier(real(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
  return methods(file)->xShmUnmap(real(file), deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
  return methods(file)->xFetch(real(file), offset, amount, pages);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
  return methods(file)->xUnfetch(real(file), offset, pages);
}

constexpr sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  // SQLite hands over one block of szOsFile bytes. The front holds this struct, and the real file
  // starts right after it.
  auto* wrapped = reinterpret_cast<File*>(file);
  wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
  const int result = underlying->xOpen(underlying, name, wrapped->real, flags, outFlags);
  // The default file system's files all have methods of version 3, as ours.
  wrapped->header.pMethods =
      result == SQLITE_OK && wrapped->real->pMethods && wrapped->real->pMethods->iVersion >= 3
          ? &kMethods
          : nullptr;
  // With null methods SQLite will not call xClose, so a real file that opened but cannot be
  // wrapped has to be closed here.
  if (result == SQLITE_OK && !wrapped->header.pMethods) {
    if (wrapped->real->pMethods) wrapped->real->pMethods->xClose(wrapped->real);
    return SQLITE_CANTOPEN;
  }
  return result;
}

}  // namespace

SqliteFaults::SqliteFaults() {
  // Looked up before registering; afterwards the default would be this layer, and it would forward
  // to itself.
  underlying = sqlite3_vfs_find(nullptr);
  if (!underlying) throw std::runtime_error("no default SQLite file system");
  // Everything else (names, deletion, access checks, time) is the underlying one's.
  vfs_ = *underlying;
  // Room for both parts of the block that open() divides up.
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + underlying->szOsFile;
  vfs_.zName = "vorenta-test-faults";
  vfs_.pNext = nullptr;
  vfs_.xOpen = open;
  sqlite3_vfs_register(&vfs_, 1);
}

// Connections opened through the layer keep a pointer to vfs_, so they must be closed before this
// object goes.
SqliteFaults::~SqliteFaults() {
  sqlite3_vfs_unregister(&vfs_);
  diskFull = false;
  std::lock_guard lock(refusalsMutex);
  writerRefusals = 0;
}

void SqliteFaults::fill() {
  diskFull = true;
}

void SqliteFaults::free() {
  diskFull = false;
}

bool SqliteFaults::waitForWriterRefused(std::chrono::milliseconds limit) {
  std::unique_lock lock(refusalsMutex);
  // The predicate is checked before sleeping, so a refusal that came before this call is reported
  // at once.
  const bool seen = refused.wait_for(lock, limit, [] { return writerRefusals > 0; });
  // Several refusals collapse into one answer: after three of them, the first call returns true
  // and the next waits for a fourth.
  writerRefusals = 0;
  return seen;
}

}  // namespace vorenta::server::testing
