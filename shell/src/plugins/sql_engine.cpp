/*
 * Runs page statements on SQLite databases, with one worker thread per open connection.
 * Registry::handle decodes the JSON arguments, finds the Connection for the address and posts a
 * task to it; the worker prepares, binds and steps the statement and passes the answer to the
 * caller's callback. The registry's maps and each connection's queue have separate mutexes, taken
 * in that order when both are needed. An address must go through preload before load accepts it,
 * and a connection is confined by the authorizer before anyone can post to it. Closed connections
 * stay in a retired list until their worker has finished.
 */
#include "plugins/sql_engine.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "tvq/echo.hpp"
#include "tvq/handle.hpp"
#include "tvq/json_reasons.hpp"

namespace tvq::shell::sql {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// How long a statement waits for a lock another connection holds before it fails.
constexpr int busy_timeout_ms = 10000;

using Statement = Handle<sqlite3_stmt, sqlite3_finalize>;
using DatabaseHandle = Handle<sqlite3, sqlite3_close_v2>;

// --- confinement --------------------------------------------------------------------------------
//
// A page's statements run on its database and nothing else: the authorizer refuses, while a
// statement is prepared, everything that would open another file or load code into the process,
// and the connection's limit of attached databases is zero besides. SQLite's own answer to a
// refusal is "not authorized"; the refusal's reason is kept here, on the thread that prepares and
// steps the statement, for the rejection text. It is cleared before each statement and each
// batch, so a refusal is only ever reported for its own statement.

thread_local std::optional<std::string> refusal;
// A statement is being stepped, not prepared: an ATTACH then comes from inside VACUUM, which
// attaches the file it writes.
thread_local bool stepping = false;

constexpr std::string_view stays_inside =
    "statements run only on this database and open no other file";

// Functions that load code into the process: an extension library, or an FTS3 tokenizer given
// as a pointer.
constexpr std::string_view refused_functions[] = {"load_extension", "fts3_tokenizer"};
// Pragmas that make SQLite create files in a directory of the caller's choosing.
constexpr std::string_view refused_pragmas[] = {"temp_store_directory", "data_store_directory"};

bool among(const char* name, std::span<const std::string_view> names) {
    if (name == nullptr)
        return false;
    for (std::string_view candidate : names) {
        // sqlite3_stricmp needs a terminated string, which a string_view does not promise, hence
        // the copy.
        if (sqlite3_stricmp(name, std::string(candidate).c_str()) == 0)
            return true;
    }
    return false;
}

int confine(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
            // VACUUM itself compiles without a refusal; its inner ATTACH is compiled during the
            // step, so `stepping` decides which of the two the message names.
            refusal = stepping ? fmt::format("VACUUM is refused: {}", stays_inside)
                               : fmt::format("ATTACH is refused: {}", stays_inside);
            return SQLITE_DENY;
        case SQLITE_DETACH:
            refusal = fmt::format("DETACH is refused: {}", stays_inside);
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            if (among(second, refused_functions)) {
                refusal =
                    fmt::format("the function {} is refused: statements load no code", second);
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        case SQLITE_PRAGMA:
            if (among(first, refused_pragmas)) {
                refusal = fmt::format("PRAGMA {} is refused: {}", first, stays_inside);
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        // Reads, writes, schema changes and transaction control all pass. A page can therefore
        // leave its own BEGIN open between calls, which is why run_batch checks for an open
        // transaction.
        default:
            return SQLITE_OK;
    }
}

// Applies to this one connection, so it has to run for every newly opened handle. Any setting that
// cannot be applied fails the open, and no partly confined connection is handed out.
Result<void> confine_connection(sqlite3* db) {
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // sqlite3_db_config takes 0 as "turn off" and writes the resulting state through the pointer;
    // only the return code is checked here.
    int off = 0;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &off) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &off) != SQLITE_OK ||
        sqlite3_set_authorizer(db, &confine, nullptr) != SQLITE_OK) {
        return tvq::unexpected(sqlite3_errmsg(db), Errc::io);
    }
    return {};
}

// Must be called right after the failing SQLite call, since a later call on the same connection
// can replace the code and message it reads. A recorded refusal takes precedence and is consumed,
// so it cannot show up again for a later error.
Unexpected database_error(sqlite3* db) {
    if (refusal) {
        std::string text = std::move(*refusal);
        refusal.reset();
        return tvq::unexpected(std::move(text), Errc::invalid_argument);
    }
    return tvq::unexpected(fmt::format("error returned from database: (code: {}) {}",
                                       sqlite3_extended_errcode(db), sqlite3_errmsg(db)));
}

// Builds its text from `rc` alone and not from the connection's last error; `index` is SQLite's
// 1-based parameter index.
Unexpected bind_error(int rc, int index) {
    return tvq::unexpected(fmt::format("error returned from database: (code: {}) {} (parameter {})",
                                       rc, sqlite3_errstr(rc), index));
}

// Which entry of `values` parameter `index` (1-based) takes: "$N" → N - 1; "?NNN" and "?" sit at
// SQLite's own index for them.
Result<std::size_t> value_slot(const char* name, int index) {
    // In "a = ? AND b = ?" both parameters are nameless and take entries 0 and 1. For "?3" SQLite
    // assigns index 3, which gives entry 2.
    if (name == nullptr || name[0] == '?')
        return static_cast<std::size_t>(index - 1);
    // The number in the name decides, not the position in the text: in "a = $2 AND b = $1" SQLite
    // gives "$2" index 1, yet it takes entry 1, the second value.
    std::string_view text(name);
    if (text.size() > 1 && text[0] == '$') {
        std::string_view digits = text.substr(1);
        std::size_t number = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole rest of the name must be a number that fits: "$1a", a bare "$" and an overlong
        // number fall through to the error below, as do ":name" and "@name".
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            // Refused on its own, because 0 - 1 would wrap around to the largest size_t, and bind
            // would then treat it as a missing value and store NULL.
            if (number == 0) {
                return tvq::unexpected(
                    "parameter $0 is not allowed: parameters are numbered from $1",
                    Errc::invalid_argument);
            }
            return number - 1;
        }
    }
    return tvq::unexpected(
        fmt::format("unsupported parameter {}: write parameters as $1, $2 and so on",
                    echo_input(text)),
        Errc::invalid_argument);
}

// Returns SQLite's result code for the caller to check. Text and blobs are bound with
// SQLITE_TRANSIENT, so SQLite makes its own copy before the call returns and the JSON value need
// not outlive it.
int bind_value(sqlite3_stmt* stmt, int index, const json* value) {
    if (value == nullptr)
        return sqlite3_bind_null(stmt, index);
    switch (value->type()) {
        case json::value_t::null:
        case json::value_t::discarded:
            return sqlite3_bind_null(stmt, index);
        case json::value_t::boolean:
            // SQLite has no boolean type: true is stored as 1 and false as 0, and a later select
            // gives back the number.
            return sqlite3_bind_int64(stmt, index, value->get<bool>() ? 1 : 0);
        case json::value_t::number_integer:
            return sqlite3_bind_int64(stmt, index, value->get<std::int64_t>());
        // The JSON parser stores non-negative integers as unsigned, so ordinary positive numbers
        // come through here. 9223372036854775807 is still bound as an integer; 9223372036854775808
        // becomes a double.
        case json::value_t::number_unsigned: {
            auto number = value->get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(number));
            }
            // Beyond SQLite's integers; a page's number is a double anyway.
            return sqlite3_bind_double(stmt, index, static_cast<double>(number));
        }
        case json::value_t::number_float:
            return sqlite3_bind_double(stmt, index, value->get<double>());
        case json::value_t::string: {
            const auto& text = value->get_ref<const std::string&>();
            return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        case json::value_t::binary: {
            const auto& bytes = value->get_binary();
            return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        }
        case json::value_t::array:
        case json::value_t::object: {
            // Arrays and objects are stored as compact JSON text. The `replace` handler puts a
            // replacement character where a string holds invalid UTF-8; the default handler would
            // throw. The local string dies on return, so the transient copy is required here.
            std::string text = value->dump(-1, ' ', false, json::error_handler_t::replace);
            return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
    }
    return sqlite3_bind_null(stmt, index);
}

// Walks SQLite's parameters, not the entries of `values`: surplus entries are ignored, and a
// parameter without an entry is bound as NULL. With values [7] and the query "a = $1 AND b = $2",
// a is compared with 7 and b with NULL.
Result<void> bind(sqlite3_stmt* stmt, const json& values) {
    // This is the largest parameter index, not the number of parameters written. A query with only
    // "?3" gives 3; indexes 1 and 2 have no name and are bound too, without effect.
    int count = sqlite3_bind_parameter_count(stmt);
    for (int index = 1; index <= count; ++index) {
        auto slot = value_slot(sqlite3_bind_parameter_name(stmt, index), index);
        if (!slot)
            return tvq::unexpected(std::move(slot).error());
        const json* value = values.is_array() && *slot < values.size() ? &values[*slot] : nullptr;
        if (int rc = bind_value(stmt, index, value); rc != SQLITE_OK)
            return bind_error(rc, index);
    }
    return {};
}

// Reads one column of the current row, so it is valid only between a step that returned a row and
// the next step. The type is asked for first, because the reading calls may convert the value.
ordered_json column_value(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT: {
            // Text is fetched before its length: sqlite3_column_text may convert the value to
            // UTF-8, and sqlite3_column_bytes then reports the size of that form. Passing the size
            // keeps any NUL characters inside the text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
            return text ? std::string(text, size) : std::string();
        }
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
            // A blob becomes a list of numbers from 0 to 255, so the bytes 0x01 0xFF arrive as [1,
            // 255].
            ordered_json array = ordered_json::array();
            for (std::size_t i = 0; i < size; ++i)
                array.push_back(bytes[i]);
            return array;
        }
        default:
            return nullptr;
    }
}

// Whether `text` holds nothing SQLite would run: only blanks, comments and empty statements.
bool holds_no_statement(sqlite3* db, const char* text, const char* end) {
    while (text < end) {
        sqlite3_stmt* raw = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(db, text, static_cast<int>(end - text), &raw, &next);
        Statement stmt(raw);
        // Text that does not compile also counts as a statement, so "SELECT 1; nonsense" is
        // refused as more than one statement and not as a syntax error. Nothing is stepped here; a
        // compiled statement is dropped again.
        if (rc != SQLITE_OK || stmt)
            return false;
        // Without progress the loop would compile the same text for ever.
        if (next == nullptr || next <= text)
            return true;
        text = next;
    }
    return true;
}

// Prepares and binds the one statement of `query` and hands it to `run`. Text after the first
// statement other than blanks and comments is refused before anything runs: a page's query can
// never carry a second statement along with the one it was written for.
template <class Run>
Result<void> one_statement(sqlite3* db, std::string_view query, const json& values, Run run) {
    // SQLite stops reading at a NUL character, so whatever followed it would escape the check for
    // a second statement.
    if (query.find('\0') != std::string_view::npos) {
        return tvq::unexpected("the query holds a NUL character", Errc::invalid_argument);
    }
    // sqlite3_prepare_v2 takes the length as an int; the check keeps the casts below from
    // overflowing.
    if (query.size() > static_cast<std::size_t>(INT_MAX)) {
        return tvq::unexpected("the query is too long", Errc::invalid_argument);
    }
    refusal.reset();
    const char* tail = query.data();
    const char* end = query.data() + query.size();
    // Each pass compiles one piece of the text. For "; -- note" followed by a line "SELECT 1", the
    // passes without a statement only move `tail` on, and the first real statement is run. A query
    // that is empty or holds only comments ends the loop and succeeds without calling `run`.
    while (tail < end) {
        sqlite3_stmt* raw = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &next);
        Statement stmt(raw);
        if (rc != SQLITE_OK)
            return database_error(db);
        // Moving to the end guarantees that the loop terminates even when SQLite reports no
        // progress.
        if (next == nullptr || next <= tail)
            next = end;
        tail = next;
        if (!stmt)
            continue;  // only blanks or a comment so far
        if (!holds_no_statement(db, tail, end)) {
            return tvq::unexpected(
                "the query holds more than one statement: send one statement per call",
                Errc::invalid_argument);
        }
        if (auto bound = bind(stmt.get(), values); !bound)
            return bound;
        // `stmt` owns the compiled statement and finalizes it when this returns, so `run` must not
        // keep the pointer.
        return run(stmt.get());
    }
    return {};
}

// Steps `stmt` to its end, handing every row to `row`.
template <class Row>
Result<void> step_all(sqlite3* db, sqlite3_stmt* stmt, Row row) {
    for (;;) {
        // Raised only around the step itself. Left set, it would make confine describe a later
        // plain ATTACH as a VACUUM.
        stepping = true;
        int rc = sqlite3_step(stmt);
        stepping = false;
        if (rc == SQLITE_DONE)
            return {};
        // Covers every other outcome, among them a lock still held by another connection after the
        // busy timeout. Rows handed to `row` before the failure are not taken back here.
        if (rc != SQLITE_ROW)
            return database_error(db);
        row(stmt);
    }
}

// --- argument decoding ----------------------------------------------------------------------

Unexpected invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return tvq::unexpected(invalid_args_text(key, command, reason), Errc::invalid_argument);
}

// Returns a pointer into `args`, valid only as long as `args` is. Null means that the key is
// absent or `args` is no object; a key holding JSON null gives a non-null pointer, and the callers
// decide what that means.
const json* find_arg(const json& args, std::string_view key) {
    if (!args.is_object())
        return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

Result<std::string> required_text(const json& args, std::string_view key,
                                  std::string_view command) {
    const json* value = find_arg(args, key);
    if (value == nullptr) {
        return invalid_args(key, command,
                            fmt::format("command {} missing required key {}", command, key));
    }
    // JSON null is present but not a string, so it gets the "invalid type" answer, whereas an
    // absent key gets "missing required key".
    if (!value->is_string()) {
        return invalid_args(
            key, command,
            fmt::format("invalid type: {}, expected a string", describe_json(*value)));
    }
    return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const json& args, std::string_view key,
                                                 std::string_view command) {
    const json* value = find_arg(args, key);
    if (value == nullptr || value->is_null())
        return std::optional<std::string>();
    if (!value->is_string()) {
        return invalid_args(
            key, command,
            fmt::format("invalid type: {}, expected a string", describe_json(*value)));
    }
    return std::optional<std::string>(value->get<std::string>());
}

// An absent key and null both become an empty list, which lets bind fill every parameter with
// NULL.
Result<json> optional_values(const json& args, std::string_view key, std::string_view command) {
    const json* value = find_arg(args, key);
    if (value == nullptr || value->is_null())
        return json::array();
    if (!value->is_array()) {
        return invalid_args(
            key, command,
            fmt::format("invalid type: {}, expected a sequence", describe_json(*value)));
    }
    return *value;
}

std::string not_loaded(std::string_view address) {
    return fmt::format("database {} is not loaded", echo_input(address));
}

}  // namespace

// --- statements ---------------------------------------------------------------------------------

Result<ExecOutcome> execute(sqlite3* db, std::string_view query, const json& values) {
    // For a query without any statement the lambda never runs and `rows_affected` keeps its
    // initial value.
    ExecOutcome outcome;
    auto ran = one_statement(db, query, values, [&](sqlite3_stmt* stmt) -> Result<void> {
        // The running total tells whether this statement changed anything. If it goes from 5 to 8,
        // the statement's own count is taken; if a CREATE TABLE leaves it at 8, the count of the
        // previous INSERT is not reported again.
        sqlite3_int64 before = sqlite3_total_changes64(db);
        if (auto stepped = step_all(db, stmt, [](sqlite3_stmt*) {}); !stepped)
            return stepped;
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE through other
        // statements; only a statement that changed rows contributes it.
        if (sqlite3_total_changes64(db) != before)
            outcome.rows_affected = sqlite3_changes64(db);
        return {};
    });
    if (!ran)
        return tvq::unexpected(std::move(ran).error());
    // Belongs to the connection, not to the statement: after an UPDATE it is still the row id of
    // the last successful INSERT on this connection.
    outcome.last_insert_id = sqlite3_last_insert_rowid(db);
    return outcome;
}

// Collects the whole result in memory before answering. The outer lambda runs the statement, the
// inner one turns each row into an object that keeps the column order; no rows give an empty list.
Result<ordered_json> select(sqlite3* db, std::string_view query, const json& values) {
    ordered_json rows = ordered_json::array();
    auto ran = one_statement(db, query, values, [&](sqlite3_stmt* stmt) {
        return step_all(db, stmt, [&](sqlite3_stmt* row_stmt) {
            ordered_json row = ordered_json::object();
            int columns = sqlite3_column_count(row_stmt);
            for (int column = 0; column < columns; ++column) {
                const char* name = sqlite3_column_name(row_stmt, column);
                // Columns are keyed by name, so of two columns with the same name the later value
                // stays: "SELECT 1 AS a, 2 AS a" yields {"a": 2}. An alias keeps both.
                row[name ? name : ""] = column_value(row_stmt, column);
            }
            rows.push_back(std::move(row));
        });
    });
    if (!ran)
        return tvq::unexpected(std::move(ran).error());
    return rows;
}

namespace {

// One transaction on `db`, rolled back when it goes out of scope uncommitted, also when a
// statement throws: the shared connection is never left inside a transaction.
class Transaction {
  public:
    static Result<Transaction> begin(sqlite3* db) {
        // IMMEDIATE takes the write lock at the start. Waiting for another writer thus happens
        // here, before any statement has run, and not halfway through the batch.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return database_error(db);
        return Transaction(db);
    }
    // The source must end up null: begin returns the object through a Result, and a moved-from
    // copy that still held the handle would roll back the transaction just begun.
    Transaction(Transaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction() {
        // The result is ignored because some errors make SQLite roll back by itself, and ROLLBACK
        // then only reports that no transaction is active.
        if (m_db != nullptr)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Result<void> commit() {
        sqlite3* db = m_db;
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return database_error(db);  // the destructor rolls back what is left
        // Cleared only after a successful COMMIT, as a non-null handle is what tells the
        // destructor to roll back. A COMMIT can fail and leave the transaction open, for instance
        // on a deferred foreign key violation.
        m_db = nullptr;
        return {};
    }

  private:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

}  // namespace

Result<void> run_batch(sqlite3* db, const std::vector<std::string>& statements) {
    // Autocommit is off while a transaction is open, such as one a page began through execute.
    // SQLite does not nest BEGIN, and rolling back here would discard the page's own work.
    if (sqlite3_get_autocommit(db) == 0) {
        return tvq::unexpected(
            "a transaction is already open on this database: a batch runs only in its own",
            Errc::invalid_argument);
    }
    // BEGIN does not pass through one_statement, which otherwise clears the refusal, so an old one
    // could be reported as its failure.
    refusal.reset();
    auto transaction = Transaction::begin(db);
    if (!transaction)
        return tvq::unexpected(std::move(transaction).error());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // Batch statements get no values, so any parameter in them is bound as NULL. The first
        // failure ends the batch; its message is built before `transaction` is destroyed and rolls
        // back. With i = 1 the text says "statement 2".
        if (auto ran = execute(db, statements[i], json::array()); !ran) {
            auto failure = std::move(ran).error();
            return tvq::unexpected(
                fmt::format("{} (statement {} of the batch)", failure.message, i + 1), failure.code);
        }
    }
    return transaction->commit();
}

// --- Connection ---------------------------------------------------------------------------------

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // SQLite usually supplies a handle even when opening fails, and it must be closed as well;
    // taking ownership before the check covers both cases. `raw` is null only when no handle could
    // be allocated.
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) {
        return tvq::unexpected(fmt::format("cannot open {}: {}", file.string(),
                                           raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
                               Errc::io);
    }
    // Debian builds SQLite with foreign keys off by default; every connection turns them on.
    if (sqlite3_exec(db.get(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return tvq::unexpected(
            fmt::format("cannot open {}: {}", file.string(), sqlite3_errmsg(db.get())), Errc::io);
    }
    if (auto confined = confine_connection(db.get()); !confined) {
        return tvq::unexpected(
            fmt::format("cannot open {}: {}", file.string(), confined.error().message), Errc::io);
    }
    // Makes a locked database wait up to 10000 ms before a statement fails. The wait blocks only
    // this connection's worker, though tasks queued behind it wait too.
    sqlite3_busy_timeout(db.get(), busy_timeout_ms);
    // Ownership of the handle passes to the Connection, whose worker closes it at the end of
    // run().
    return std::make_unique<Connection>(Opened{}, db.release());
}

// The worker may enter run() before this constructor returns, so the members it uses must be
// initialized ahead of `m_worker`.
Connection::Connection(Opened, sqlite3* db) : m_db(db), m_worker([this] { run(); }) {}

// Blocks until the worker has run all queued tasks and closed the database. It must not run on the
// worker itself, because a thread cannot join itself; the registry's retired list exists to
// prevent that.
Connection::~Connection() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

// Tasks run one at a time in the order posted. Once closing has begun, the task is called at once
// on the caller's thread with a null handle, outside the lock, so that it can still answer.
void Connection::post(Task task) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_closing) {
            m_tasks.push_back(std::move(task));
            m_wake.notify_one();
            return;
        }
    }
    task(nullptr);
}

// Returns without waiting. Tasks already queued still run, and `then` is called on the worker
// after the database handle is closed, or right here when the worker has already finished.
void Connection::close(std::function<void()> then) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished) {
            m_closing = true;
            if (then)
                m_on_closed.push_back(std::move(then));
            m_wake.notify_all();
            return;
        }
    }
    if (then)
        then();
}

bool Connection::finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void Connection::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_tasks.empty() || m_closing; });
            // `m_closing` alone does not end the loop: the worker leaves only when the queue is
            // empty as well, so everything accepted by post gets run.
            if (m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            // Runs without the mutex, so other threads can post while a long statement is working.
            task(m_db);
        } catch (...) {
            // A task answers its own failures; nothing may end the worker early.
        }
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        // Moved out under the lock and called outside it, since a callback may reach code that
        // takes this mutex again, such as finished().
        callbacks = std::move(m_on_closed);
    }
    for (auto& callback : callbacks) {
        try {
            callback();
        } catch (...) {
        }
    }
    std::lock_guard lock(m_mutex);
    // Set last, after the callbacks: a callback may call the registry, which destroys retired
    // connections that report finished. Set earlier, that could destroy this Connection on its own
    // worker, which would then try to join itself.
    m_finished = true;
}

// --- Registry -----------------------------------------------------------------------------------

Registry::Registry(std::filesystem::path dir) : m_dir(std::move(dir)) {}

// Destroying the connections waits for each worker, so pending statements still run and answer
// before the registry is gone.
Registry::~Registry() {
    m_open.clear();
    m_retired.clear();
}

// Opens the database and records its address as allowed. Parent directories are created as needed,
// because SQLite creates a missing file but not a missing folder. Naming the same address twice
// keeps the first connection.
Result<void> Registry::preload(std::string_view address) {
    if (!address.starts_with(address_prefix)) {
        return tvq::unexpected(fmt::format("unsupported database address: {}", address),
                               Errc::invalid_argument);
    }
    std::string_view name = address.substr(address_prefix.size());
    if (name.empty()) {
        return tvq::unexpected(fmt::format("the database address {} names no file", address),
                               Errc::invalid_argument);
    }
    std::filesystem::path file;
    if (name == ":memory:") {
        file = ":memory:";
    } else {
        file = m_dir / name;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return tvq::unexpected(
                fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message()),
                Errc::io);
        }
    }
    std::lock_guard lock(m_mutex);
    if (m_open.contains(address))
        return {};
    auto opened = Connection::open(file);
    if (!opened)
        return tvq::unexpected(std::move(opened).error());
    std::string key(address);
    // Recorded only after a successful open and kept when the database is closed, which is what
    // lets load open it again later.
    m_allowed[key] = file;
    m_open[key] = std::shared_ptr<Connection>(std::move(*opened));
    return {};
}

// Builds the complete map aside and swaps it in at the end, so a faulty entry leaves the earlier
// batches in place. The SQL is not compiled here; a mistake in it shows only when the batch runs.
Result<void> Registry::define_batches(const ordered_json& batches) {
    if (!batches.is_object())
        return tvq::unexpected("\"batches\" must be an object of name to statements");
    std::map<std::string, std::shared_ptr<const std::vector<std::string>>, std::less<>> defined;
    for (const auto& [name, list] : batches.items()) {
        if (!list.is_array())
            return tvq::unexpected(fmt::format("batch {} must be a list of statements", name));
        std::vector<std::string> statements;
        for (const auto& entry : list) {
            std::string text;
            if (entry.is_string()) {
                text = entry.get<std::string>();
            } else if (entry.is_array()) {
                for (const auto& line : entry) {
                    if (!line.is_string())
                        return tvq::unexpected(fmt::format("batch {}: a line must be text", name));
                    // Lines are joined with a newline, so a "--" comment ends with its own line
                    // and does not swallow the next: ["SELECT 1 -- one", ", 2"] stays one
                    // statement with two columns.
                    if (!text.empty())
                        text += '\n';
                    text += line.get<std::string>();
                }
            } else {
                return tvq::unexpected(
                    fmt::format("batch {}: a statement must be text or a list of lines", name));
            }
            if (text.find_first_not_of(" \t\r\n") == std::string::npos)
                return tvq::unexpected(fmt::format("batch {}: a statement is empty", name));
            statements.push_back(std::move(text));
        }
        defined[name] = std::make_shared<const std::vector<std::string>>(std::move(statements));
    }
    std::lock_guard lock(m_mutex);
    m_batches = std::move(defined);
    return {};
}

// Returns true for every command it knows, also when the arguments are wrong, because `done` then
// carries the error. False means that the command is unknown and `done` was not called.
bool Registry::handle(std::string_view command, const json& args, Done done) {
    if (command == "load") {
        auto db = required_text(args, "db", command);
        if (!db) {
            done(tvq::unexpected(std::move(db).error()));
            return true;
        }
        load(*db, std::move(done));
        return true;
    }
    if (command == "execute" || command == "select") {
        auto db = required_text(args, "db", command);
        if (!db) {
            done(tvq::unexpected(std::move(db).error()));
            return true;
        }
        auto query = required_text(args, "query", command);
        if (!query) {
            done(tvq::unexpected(std::move(query).error()));
            return true;
        }
        auto values = optional_values(args, "values", command);
        if (!values) {
            done(tvq::unexpected(std::move(values).error()));
            return true;
        }
        if (command == "execute") {
            execute(*db, std::move(*query), std::move(*values), std::move(done));
        } else {
            select(*db, std::move(*query), std::move(*values), std::move(done));
        }
        return true;
    }
    if (command == "batch") {
        auto db = required_text(args, "db", command);
        if (!db) {
            done(tvq::unexpected(std::move(db).error()));
            return true;
        }
        auto name = required_text(args, "name", command);
        if (!name) {
            done(tvq::unexpected(std::move(name).error()));
            return true;
        }
        batch(*db, *name, std::move(done));
        return true;
    }
    if (command == "close") {
        auto db = optional_text(args, "db", command);
        if (!db) {
            done(tvq::unexpected(std::move(db).error()));
            return true;
        }
        close(*db, std::move(done));
        return true;
    }
    return false;
}

void Registry::load(const std::string& address, Done done) {
    Result<ordered_json> answer = ordered_json(address);
    {
        std::lock_guard lock(m_mutex);
        // Finished workers are dropped here and in close, when the registry is in use anyway;
        // joining them takes next to no time, as their work is done.
        std::erase_if(m_retired, [](const auto& c) { return c->finished(); });
        auto allowed = m_allowed.find(address);
        if (allowed == m_allowed.end()) {
            // A page may open only what the application named, never a file of its choosing.
            answer = tvq::unexpected(
                fmt::format("database {} cannot be loaded: only the preloaded databases are "
                            "available",
                            echo_input(address)),
                Errc::not_found);
        } else if (!m_open.contains(address)) {
            auto opened = Connection::open(allowed->second);
            if (opened) {
                m_open[address] = std::shared_ptr<Connection>(std::move(*opened));
            } else {
                answer = tvq::unexpected(std::move(opened).error());
            }
        }
    }
    // Called after the lock is released, so the callback may use the registry again.
    done(std::move(answer));
}

// The caller must hold `m_mutex`, since this reads `m_open` without locking.
std::shared_ptr<Connection> Registry::loaded(std::string_view address) const {
    auto it = m_open.find(address);
    return it == m_open.end() ? nullptr : it->second;
}

// Shared path of execute, select and batch. `done` is called on the worker when the database is
// open, and on the calling thread when it is not. `statement` and `done` are moved only inside the
// branch that returns, so `done` is still intact for the final line.
void Registry::run_statement(const std::string& address, Statement statement, Done done) {
    {
        std::lock_guard lock(m_mutex);
        if (auto connection = loaded(address)) {
            connection->post(
                [statement = std::move(statement), done = std::move(done)](sqlite3* db) {
                    if (db == nullptr)
                        return done(tvq::unexpected("the database is closed"));
                    Result<ordered_json> answer = ordered_json();
                    // An exception, for example from running out of memory while building rows,
                    // becomes an answer here. Connection::run would swallow it, and the page would
                    // never hear back.
                    try {
                        answer = statement(db);
                    } catch (const std::exception& e) {
                        answer = tvq::unexpected(e.what());
                    }
                    done(std::move(answer));
                });
            return;
        }
    }
    done(tvq::unexpected(not_loaded(address), Errc::not_found));
}

void Registry::execute(const std::string& address, std::string query, json values, Done done) {
    run_statement(
        address,
        [query = std::move(query),
         values = std::move(values)](sqlite3* db) -> Result<ordered_json> {
            auto outcome = sql::execute(db, query, values);
            if (!outcome)
                return tvq::unexpected(std::move(outcome).error());
            // The answer is a two-element list: after an INSERT of one row with id 12 it is [1,
            // 12].
            return ordered_json::array({outcome->rows_affected, outcome->last_insert_id});
        },
        std::move(done));
}

void Registry::select(const std::string& address, std::string query, json values, Done done) {
    run_statement(
        address,
        [query = std::move(query), values = std::move(values)](sqlite3* db) {
            return sql::select(db, query, values);
        },
        std::move(done));
}

void Registry::batch(const std::string& address, const std::string& name, Done done) {
    // The shared pointer keeps the statements alive until the task has run, even if define_batches
    // replaces the map meanwhile. The lock ends before run_statement, which takes the same mutex.
    std::shared_ptr<const std::vector<std::string>> statements;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_batches.find(name); it != m_batches.end())
            statements = it->second;
    }
    if (!statements) {
        done(tvq::unexpected(fmt::format("no batch named {}", echo_input(name)), Errc::not_found));
        return;
    }
    run_statement(
        address,
        [statements = std::move(statements)](sqlite3* db) -> Result<ordered_json> {
            if (auto ran = run_batch(db, *statements); !ran)
                return tvq::unexpected(std::move(ran).error());
            return ordered_json();
        },
        std::move(done));
}

// Without an address every open database is closed. Entries leave `m_open` under the lock, so no
// later statement can reach a closing connection, and the address can be loaded again while the
// old worker is still draining its queue.
void Registry::close(const std::optional<std::string>& address, Done done) {
    std::vector<std::shared_ptr<Connection>> closing;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_retired, [](const auto& c) { return c->finished(); });
        if (address) {
            if (auto it = m_open.find(*address); it != m_open.end()) {
                closing.push_back(std::move(it->second));
                m_open.erase(it);
            }
        } else {
            for (auto& [name, connection] : m_open)
                closing.push_back(std::move(connection));
            m_open.clear();
        }
        if (!closing.empty()) {
            // One answer once the last of them has closed.
            auto remaining = std::make_shared<std::atomic<std::size_t>>(closing.size());
            // Several close callbacks share the one `done`, so it is moved into shared ownership
            // together with the counter.
            auto shared_done = std::make_shared<Done>(std::move(done));
            for (auto& connection : closing) {
                // Keeps the connection alive until its worker has finished. Otherwise the last
                // reference would go at the end of this function, and the destructor would block
                // the caller.
                m_retired.push_back(connection);
                connection->close([remaining, shared_done] {
                    // fetch_sub returns the value before the subtraction: with two databases the
                    // first worker sees 2 and stays silent, the second sees 1 and answers. The
                    // atomic counter is needed because the workers are different threads.
                    if (remaining->fetch_sub(1) == 1)
                        (*shared_done)(ordered_json(true));
                });
            }
            return;
        }
    }
    done(ordered_json(false));
}

}  // namespace tvq::shell::sql
