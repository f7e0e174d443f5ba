/*
 * Opens a SQLite connection, caches its prepared statements and turns SQLite's error codes into
 * exceptions. prepare lends a cached statement as a Statement, whose binds can be chained before
 * step or run; its destructor readies it for the next use. During lock waits and long statements
 * SQLite calls onBusy and onProgress, which look at the connection's deadline and interruption
 * flag. When they give up, SQLite returns an error that raise reports as StorageUnavailable.
 * Connections are opened without SQLite's own mutex, so one thread may use each at a time.
 */
#include "storage/sqlite/sqlite_connection.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "storage/storage.hpp"

namespace vorenta::server::sqlite {

namespace {

// What a failed call means to its caller: a full disk, a database that did not answer in time,
// or anything else.
[[noreturn]] void raise(sqlite3* db, int code, const std::string& message) {
  // The low byte is the primary code, whatever detail the extended code adds: SQLITE_IOERR_WRITE
  // is 778, and 778 & 0xff gives 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_FULL:
      throw StorageFull(message);
    case SQLITE_IOERR:
      // Some writes report the disk's refusal as an I/O error; its errno tells.
      if (const int error = sqlite3_system_errno(db); error == ENOSPC || error == EDQUOT) {
        throw StorageFull(message);
      }
      break;
    case SQLITE_BUSY:  // the busy handler gave up: the deadline passed
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:  // the progress handler stopped a statement
      throw StorageUnavailable(message);
    default:
      break;
  }
  throw std::runtime_error(message);
}

}  // namespace

void fail(sqlite3* db, const char* what) {
  // Must follow the failed call directly, because another call on the connection can replace its
  // error code and message.
  raise(db, sqlite3_extended_errcode(db),
        std::string("database: ") + what + ": " + sqlite3_errmsg(db));
}

Statement::~Statement() {
  // The reset ends the statement's read. Clearing drops the pointers to uncopied text and blobs,
  // and leaves parameters the next borrower does not bind as NULL.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  check(
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) {
    check(sqlite3_bind_null(statement_, index));
    return *this;
  }
  return bind(index, std::string_view(*text));
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
  return *this;
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(statement_, column);
  // Asked for after the text, since sqlite3_column_text may convert the value and change its
  // length.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

std::string Statement::blob(int column) const {
  const auto* data = sqlite3_column_blob(statement_, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

void Statement::check(int result) {
  if (result != SQLITE_OK) fail(db_, "bind");
}

Connection::Connection(const std::string& path, const std::atomic<bool>* interrupted)
    : interrupted_(interrupted) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A destructor does not
    // run when its constructor throws, so the handle is closed here.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("database: cannot open " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &Connection::onBusy, this);
  // Every 1000 virtual machine steps a statement looks at its deadline: a cheap clock read.
  sqlite3_progress_handler(db_, 1000, &Connection::onProgress, this);
}

// Waits for another connection's lock in naps of a few milliseconds, so the deadline and an
// interruption are noticed at once; 0 gives up with SQLITE_BUSY.
int Connection::onBusy(void* self, int attempt) {
  auto& connection = *static_cast<Connection*>(self);
  if (connection.interrupted()) return 0;
  const auto now = std::chrono::steady_clock::now();
  // A wait without a deadline is timed from its first attempt, and kLockWait then allows 5000 ms.
  if (attempt == 0) connection.busySince_ = now;
  const Deadline until = connection.deadline_ != Deadline::max()
                             ? connection.deadline_
                             : connection.busySince_ + kLockWait;
  if (now >= until) return 0;
  // Naps last 1, 2, 4 and then 8 ms for each later attempt, cut short when less time is left.
  const std::chrono::steady_clock::duration nap =
      std::chrono::milliseconds(1 << std::min(attempt, 3));
  std::this_thread::sleep_for(std::min(nap, until - now));
  return 1;
}

// Non-zero stops the running statement with SQLITE_INTERRUPT.
int Connection::onProgress(void* self) {
  const auto& connection = *static_cast<const Connection*>(self);
  if (connection.interrupted()) return 1;
  return connection.deadline_ != Deadline::max() &&
                 std::chrono::steady_clock::now() >= connection.deadline_
             ? 1
             : 0;
}

Connection::~Connection() {
  // sqlite3_close refuses a connection that still has statements, so they are finalized first.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
  char* message = nullptr;
  if (const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message); result != SQLITE_OK) {
    // Copied because the buffer is SQLite's and is freed before raise throws.
    const std::string text = message ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    raise(db_, result, std::string("database: ") + text);
  }
}

Statement Connection::prepare(const char* sql) {
  // The pointer is compared, not the text. Two live Statements of one literal would share a
  // sqlite3_stmt and disturb each other, so callers let one go out of scope before preparing the
  // same literal again.
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      fail(db_, "prepare");
    }
    found = statements_.emplace(sql, statement).first;
  }
  return Statement(db_, found->second);
}

}  // namespace vorenta::server::sqlite
