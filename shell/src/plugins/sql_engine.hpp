// The SQL plug-in's engine, free of GTK: statements on an SQLite handle, one connection per
// database with a worker thread of its own, and the registry of the databases a page may use.
//
// Parameters are written "$1", "$2", … and bound by name: SQLite numbers parameters by their
// first appearance, so "$2 … $1" still takes values[1] for "$2". "?NNN" and a bare "?" take the
// value at SQLite's own index for them. Values map to SQLite as null → NULL, booleans → 1/0,
// integers → INTEGER (an unsigned value above the 64-bit signed range → REAL), other numbers →
// REAL, texts → TEXT, arrays and objects → their JSON text; a parameter beyond the values is NULL.
// Results map back as INTEGER → integer, REAL → number, TEXT → text, NULL → null and BLOB → an
// array of byte values.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tvq/result.hpp"

struct sqlite3;

namespace tvq::shell::sql {

// The prefix of every database address: "sqlite:NAME".
inline constexpr std::string_view address_prefix = "sqlite:";

struct ExecOutcome {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

// `execute` and `select` run exactly one statement. Text after it other than blanks, comments and
// empty statements (";") is refused before anything runs; a query with no statement at all does
// nothing and answers no rows.

// Runs the statement of `query` on the calling thread. Rows it yields are stepped over.
Result<ExecOutcome> execute(sqlite3* db, std::string_view query, const nlohmann::json& values);

// Runs the statement of `query` and answers its rows, each an object keyed by column name in
// column order.
Result<nlohmann::ordered_json> select(sqlite3* db, std::string_view query,
                                      const nlohmann::json& values);

// Runs `statements` in order inside one transaction of their own, each as `execute` runs one
// statement (one per entry, no parameters). The first failure rolls all of them back and is the
// answer. Refused while a transaction is already open on `db`: the batch never joins one.
Result<void> run_batch(sqlite3* db, const std::vector<std::string>& statements);

// One open database and the thread its statements run on. Tasks run one at a time in the order
// they were posted.
class Connection {
    struct Opened {};  // only open() makes connections

  public:
    using Task = std::function<void(sqlite3*)>;

    // Opens `file` (":memory:" for a private in-memory database), creating it when missing, with
    // foreign keys enforced and a busy time-out. Its statements stay inside that file: ATTACH,
    // DETACH, VACUUM (which writes through an attached file), the pragmas that choose a directory
    // for SQLite's files and the functions that load code (load_extension, fts3_tokenizer) are
    // refused with a text that names them, and extension loading is off. Runs on the calling
    // thread.
    static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file);
    Connection(Opened, sqlite3* db);

    // Runs the tasks still queued, closes the database and joins the worker.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&&) = delete;
    Connection& operator=(Connection&&) = delete;

    // Thread-safe. Once close() has been called, `task` runs at once on the calling thread, with a
    // null handle.
    void post(Task task);
    // Thread-safe. The queued tasks still run; then the database is closed and `then` runs, on the
    // worker.
    void close(std::function<void()> then);
    // Thread-safe: the worker has closed the database and ended.
    [[nodiscard]] bool finished() const;

  private:
    void run();

    sqlite3* m_db;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<std::function<void()>> m_on_closed;
    bool m_closing = false;
    bool m_finished = false;
    std::thread m_worker;
};

// What one command ends in: a JSON value (rows keep their column order) or the rejection text.
using Done = std::function<void(Result<nlohmann::ordered_json>)>;

// The databases of the plug-in. Only those named when the plug-in initialised may be loaded; all
// callers share one connection per database. Thread-safe; nothing here waits for a statement.
//
// Batches are lists of statements fixed by the application (the plug-in's settings), known by
// name. A page can ask for a batch to run, never hand one in: it runs on the connection's worker
// as one task, inside one transaction, so no other caller's statement falls between two of its
// statements and a failure leaves nothing of it behind.
class Registry {
  public:
    // Database names are relative to `dir`, which is created when missing.
    explicit Registry(std::filesystem::path dir);
    // Waits for the queued statements of every connection.
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    Registry(Registry&&) = delete;
    Registry& operator=(Registry&&) = delete;

    // Opens the database at `address` ("sqlite:NAME") now and allows it to be loaded.
    Result<void> preload(std::string_view address);

    // Reads the batches of the plug-in's settings: an object of name → list of statements, each a
    // text or a list of lines (joined with line feeds). Refuses anything else, and a statement that
    // holds no statement at all.
    Result<void> define_batches(const nlohmann::ordered_json& batches);

    // Decodes `args` of `command` (load, execute, select, batch, close) and starts it; `done` gets the
    // answer on the connection's worker, or at once on the calling thread when there is nothing to
    // wait for. Answers false for any other command, without calling `done`.
    bool handle(std::string_view command, const nlohmann::json& args, Done done);

    // The commands, with their arguments decoded.
    void load(const std::string& address, Done done);
    void execute(const std::string& address, std::string query, nlohmann::json values, Done done);
    void select(const std::string& address, std::string query, nlohmann::json values, Done done);
    // Runs the batch named `name` on a loaded database; answers null.
    void batch(const std::string& address, const std::string& name, Done done);
    // Closes one database, or every loaded one when `address` is not given; answers true when a
    // database was closed. A closed database must be loaded again before it is used.
    void close(const std::optional<std::string>& address, Done done);

  private:
    // With m_mutex held.
    std::shared_ptr<Connection> loaded(std::string_view address) const;
    // Runs `statement` on the connection of a loaded database, in order with the others there.
    using Statement = std::function<Result<nlohmann::ordered_json>(sqlite3*)>;
    void run_statement(const std::string& address, Statement statement, Done done);

    std::filesystem::path m_dir;
    std::mutex m_mutex;
    std::map<std::string, std::filesystem::path, std::less<>> m_allowed;  // address → file
    std::map<std::string, std::shared_ptr<Connection>, std::less<>> m_open;
    std::map<std::string, std::shared_ptr<const std::vector<std::string>>, std::less<>> m_batches;
    std::vector<std::shared_ptr<Connection>> m_retired;  // closing; dropped once finished
};

}  // namespace tvq::shell::sql
