// The SQL plug-in's engine on real SQLite databases: temporary files and :memory:.

#include "plugins/sql_engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tvq::shell::sql {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Sends commands with JSON arguments to a Registry and compares the answer, a value or a
// rejection, with the exact text expected. start() turns the registry's callback into a future and
// run() waits for it, so a test reads as a plain sequence of calls, while the queueing tests keep
// the futures and collect them later. SqlEngine gives each of its tests a fresh directory with
// app.db preloaded, and SqlBatch adds named batches and a log table. Calls in one test share one
// connection, so temporary tables, open transactions and the last insert id carry over from call
// to call, and their order matters.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "tvq-sql-XXXXXX").string();
        // mkdtemp writes the final name over the six X's, so it needs the string's own writable
        // buffer, and the string holds the real path afterwards. If it fails, the constructor
        // throws and the destructor does not run, so there is nothing to remove.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // A copy would be a second owner, and the first of the two to go would delete the directory
    // under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// What a command answered: the value's JSON text, or the rejection text.
struct Outcome {
    bool ok = false;
    std::string text;
};

std::future<Outcome> start(Registry& registry, std::string_view command, const json& args) {
    // The answer may come on another thread after start() has returned, so the callback must keep
    // the promise alive itself. The shared pointer also keeps the lambda copyable, which a promise
    // held by value would not.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bool handled = registry.handle(command, args, [promise](Result<ordered_json> answer) {
        // dump() without an indent gives compact text, and ordered_json keeps the keys in
        // insertion order, so the expected strings can fix the column order as well.
        promise->set_value(answer ? Outcome{true, answer->dump()}
                                  : Outcome{false, answer.error().message});
    });
    // The future must become ready for a command the registry does not know, too. This relies on
    // the callback staying uncalled when handle() answers false: a second set_value would throw.
    if (!handled)
        promise->set_value(Outcome{false, "<not handled>"});
    return future;
}

Outcome run(Registry& registry, std::string_view command, const json& args) {
    // Blocks until the callback has run. If the registry dropped the callback unanswered, the last
    // reference to the promise would go with it, and get() would throw broken_promise instead of
    // waiting on.
    return start(registry, command, args).get();
}

// The part after the scheme is resolved against the directory given to the Registry: here it
// becomes config/app.db below the scratch directory.
constexpr const char* app_db = "sqlite:app.db";

class SqlEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preloading also opens the database: the tests send statements straight after it, without
        // a load command. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(registry.preload(app_db));
        // Hundreds of one-statement writes: durability on disk is not what these tests check.
        ASSERT_TRUE(execute("PRAGMA synchronous = OFF").ok);
    }

    // Answers the JSON text of [rows affected, last insert id]. It waits for the answer, so the
    // next call in a test sees this one's effect.
    Outcome execute(const std::string& query, const json& values = json::array()) {
        return run(registry, "execute", {{"db", app_db}, {"query", query}, {"values", values}});
    }
    // Answers a JSON array with one object per row, keyed by column name; no rows give [].
    Outcome select(const std::string& query, const json& values = json::array()) {
        return run(registry, "select", {{"db", app_db}, {"query", query}, {"values", values}});
    }

    // The order of these two members matters. The directory must exist before the registry takes
    // its path, and since members are destroyed in reverse, the registry goes before the files
    // under it are removed.
    ScratchDir dir;
    // ScratchDir makes only the top directory, so config does not exist yet at this point and has
    // to be created on the way to the first database file.
    Registry registry{dir.path() / "config"};
};

TEST_F(SqlEngine, PreloadCreatesTheFileAndLoadAnswersTheAddress) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "config" / "app.db"));
    Outcome loaded = run(registry, "load", {{"db", app_db}});
    EXPECT_TRUE(loaded.ok) << loaded.text;
    // The answer is a JSON string, so its quotes belong to the expected text.
    EXPECT_EQ(loaded.text, R"("sqlite:app.db")");
}

TEST_F(SqlEngine, OnlyPreloadedDatabasesCanBeLoaded) {
    // Addresses are matched as text, not as the files they lead to: ./app.db names the preloaded
    // file and is still refused, and so is APP.db. The in-memory address is refused here only
    // because this fixture did not preload it; SqlPreload below does.
    const char* refused[] = {
        "sqlite:other.db", "sqlite:./app.db", "sqlite:../app.db", "sqlite:/tmp/x.db",
        "sqlite:APP.db",   "app.db",          "sqlite::memory:",  ""};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        Outcome loaded = run(registry, "load", {{"db", address}});
        EXPECT_FALSE(loaded.ok);
        // The address is quoted back unchanged. For the empty address this leaves two spaces in a
        // row: "database  cannot be loaded".
        EXPECT_EQ(loaded.text, std::string("database ") + address +
                                   " cannot be loaded: only the preloaded databases are available");
    }
    // SQLite normally creates a missing file when it opens one, so an absent file shows that the
    // refusal came before any open.
    EXPECT_FALSE(fs::exists(dir.path() / "config" / "other.db"));
    EXPECT_FALSE(fs::exists(dir.path() / "config" / "APP.db"));
    EXPECT_FALSE(fs::exists(dir.path() / "x.db"));
}

TEST(SqlPreload, RefusesAddressesItCannotServe) {
    ScratchDir dir;
    // A plain TEST with its own registry, because the fixture would already have preloaded app.db.
    // Here the scratch directory itself is the base, with no config level.
    Registry registry(dir.path());
    // One address without a scheme, one with nothing after the scheme, and one with another
    // scheme.
    for (const char* address : {"app.db", "sqlite:", "mysql:app.db"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(registry.preload(address));
    }
    ASSERT_TRUE(registry.preload("sqlite::memory:"));
    // Joined to the base directory like other names, :memory: would become an ordinary file of
    // that name; it has to reach SQLite as its in-memory name.
    EXPECT_FALSE(fs::exists(dir.path() / ":memory:"));
    Outcome rows =
        run(registry, "select", {{"db", "sqlite::memory:"}, {"query", "SELECT 1 AS one"}});
    EXPECT_EQ(rows.text, R"([{"one":1}])");
}

// Each row: a statement, its values and the rows it answers (JSON text, column order kept).
struct SelectCase {
    const char* name;
    std::string query;
    // nlohmann reads a brace list as an array unless each element is itself a pair that starts
    // with a string, which makes an object. An empty {} would give null, so rows without values
    // write json::array() in full.
    json values;
    const char* rows;
};

// SQLite numbers $N parameters by first appearance, so in "SELECT $2 AS b, $1 AS a" its index 1
// belongs to $2. Binding [10, 20] by index would give b = 10; binding by the number in the name
// gives b = 20. The ? forms do follow SQLite's index: ?2 takes the second value, and the bare ?
// after it takes the next index, 3, so [1, 2, 3] gives x = 2 and y = 3.
TEST_F(SqlEngine, BindsParametersByNumberAndMapsTypes) {
    // The integer limits are chosen to expose a detour through double: 9007199254740993 is 2^53 +
    // 1, which a double rounds to an even neighbour. The lowest 64-bit value is written as a
    // subtraction because its positive literal does not fit a long long. 18446744073709551615 is
    // 2^64 - 1, too large for SQLite's signed integers, so it is stored as a real and loses
    // exactness.
    const SelectCase cases[] = {
        {"$N by name, not by first appearance",
         "SELECT $2 AS b, $1 AS a",
         {10, 20},
         R"([{"b":20,"a":10}])"},
        {"a repeated $N takes one value",
         "SELECT $1 AS a, $1 AS again",
         {7},
         R"([{"a":7,"again":7}])"},
        {"$N beyond the values is NULL", "SELECT $1 AS a, $3 AS c", {1}, R"([{"a":1,"c":null}])"},
        {"no values at all", "SELECT $1 AS a", json::array(), R"([{"a":null}])"},
        {"?NNN and ? sit at SQLite's index",
         "SELECT ?2 AS x, ? AS y",
         {1, 2, 3},
         R"([{"x":2,"y":3}])"},
        {"null, booleans, texts",
         "SELECT $1 AS n, $2 AS t, $3 AS f, $4 AS s",
         {nullptr, true, false, "æøå 🙂"},
         R"([{"n":null,"t":1,"f":0,"s":"æøå 🙂"}])"},
        {"integer and real stay apart",
         "SELECT $1 AS i, $2 AS r, 1.0 AS lit, 1 AS one",
         {42, 2.5},
         R"([{"i":42,"r":2.5,"lit":1.0,"one":1}])"},
        {"64-bit integers exactly",
         "SELECT $1 AS big, $2 AS low",
         {9007199254740993LL, -9223372036854775807LL - 1},
         R"([{"big":9007199254740993,"low":-9223372036854775808}])"},
        {"unsigned beyond the signed range becomes real",
         "SELECT typeof($1) AS t",
         {18446744073709551615ULL},
         R"([{"t":"real"}])"},
        {"arrays and objects as their JSON text", "SELECT $1 AS a, $2 AS o",
         json::array({json::array({1, "x"}), json{{"k", nullptr}}}),
         R"([{"a":"[1,\"x\"]","o":"{\"k\":null}"}])"},
        {"blobs as byte arrays", "SELECT x'00ff10' AS b, x'' AS e", json::array(),
         R"([{"b":[0,255,16],"e":[]}])"},
        {"no rows", "SELECT 1 AS a WHERE 0", json::array(), "[]"},
        {"only blanks and a comment", "  -- nothing\n", json::array(), "[]"},
        {"blanks, comments and empty statements after the statement",
         "SELECT 1 AS a; -- done\n /* really */ ;\t\r\n", json::array(), R"([{"a":1}])"},
        {"a semicolon inside a text is no statement end", "SELECT 'a; DROP TABLE t' AS s",
         json::array(), R"([{"s":"a; DROP TABLE t"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome rows = select(c.query, c.values);
        EXPECT_TRUE(rows.ok) << rows.text;
        // Compared as text, not as parsed JSON, since nlohmann treats 1 and 1.0 as equal numbers
        // and would hide a real that came back as an integer.
        EXPECT_EQ(rows.text, c.rows);
    }
}

TEST_F(SqlEngine, StoredIntegersAndRealsKeepTheirTypes) {
    ASSERT_TRUE(execute("CREATE TABLE t (n INTEGER, r REAL, a)").ok);
    // The declared column types convert two of these values: INTEGER turns 2.0 into 2, and REAL
    // turns 5 into 5.0. Column a has no type and keeps what was bound, so 5.0 has to arrive as a
    // real.
    Outcome inserted = execute("INSERT INTO t (n, r, a) VALUES ($1, $2, $3)", {2.0, 5, 5.0});
    ASSERT_TRUE(inserted.ok) << inserted.text;
    // The counterpart for column a: 3 is bound as an integer and must stay one, beside the 5.0 of
    // the first row.
    ASSERT_TRUE(
        execute("INSERT INTO t (n, r, a) VALUES ($1, $2, $3)", {9007199254740993LL, 0.1, 3}).ok);
    // SQL promises no row order by itself; sorting by rowid gives the order of insertion that the
    // expected text needs.
    Outcome rows = select("SELECT n, r, a, typeof(a) AS ta FROM t ORDER BY rowid");
    EXPECT_EQ(rows.text, R"([{"n":2,"r":5.0,"a":5.0,"ta":"real"},)"
                         R"({"n":9007199254740993,"r":0.1,"a":3,"ta":"integer"}])");
}

TEST_F(SqlEngine, ForeignKeysAreEnforced) {
    // SQLite's usual default leaves foreign keys off for each new connection. Nothing in the
    // fixture turns them on, so a 1 here comes from the engine's own setup.
    EXPECT_EQ(select("PRAGMA foreign_keys").text, R"([{"foreign_keys":1}])");
    ASSERT_TRUE(execute("CREATE TABLE p (id TEXT PRIMARY KEY)").ok);
    ASSERT_TRUE(execute("CREATE TABLE c (id TEXT PRIMARY KEY, pid TEXT NOT NULL,"
                        " FOREIGN KEY (pid) REFERENCES p (id))")
                    .ok);
    Outcome orphan = execute("INSERT INTO c VALUES ($1, $2)", {"c1", "missing"});
    EXPECT_FALSE(orphan.ok);
    // 787 is SQLite's extended result code, 19 + 3 * 256. The plain constraint code 19 would not
    // tell a foreign key from a unique or NOT NULL failure.
    EXPECT_EQ(orphan.text,
              "error returned from database: (code: 787) FOREIGN KEY constraint failed");
    ASSERT_TRUE(execute("INSERT INTO p VALUES ($1)", {"p1"}).ok);
    EXPECT_TRUE(execute("INSERT INTO c VALUES ($1, $2)", {"c1", "p1"}).ok);
    // The row c1 still refers to p1, and the key declares no ON DELETE action, so removing the
    // parent fails.
    EXPECT_FALSE(execute("DELETE FROM p").ok);
}

// A page's statements reach no file but their own database and load no code.
TEST_F(SqlEngine, StatementsStayInsideTheirDatabase) {
    ASSERT_TRUE(execute("CREATE TABLE kept (x)").ok);
    // This row has to go in before the trigger exists: once it does, each insert into kept would
    // run load_extension and be refused.
    ASSERT_TRUE(execute("INSERT INTO kept VALUES (1)").ok);
    ASSERT_TRUE(
        execute("CREATE TRIGGER t AFTER INSERT ON kept BEGIN SELECT load_extension('x'); END").ok);
    const fs::path outside = dir.path() / "outside";
    // The directory must exist. Without it SQLite could not create copy.db anyway, and the
    // emptiness check at the end would pass even if the statements were let through.
    fs::create_directories(outside);
    const std::string target = (outside / "copy.db").string();
    const std::string inside = "statements run only on this database and open no other file";
    struct Case {
        const char* command;
        std::string query;
        std::string text;
    };
    // The spelling varies on purpose: lower-case attach, file: URIs, an in-memory target, and
    // LOAD_EXTENSION in capitals, which the answer names in lower case. VACUUM is refused in its
    // plain form as well as with INTO.
    const Case cases[] = {
        {"execute", "ATTACH DATABASE '" + target + "' AS other", "ATTACH is refused: " + inside},
        {"execute", "ATTACH 'file:" + target + "?mode=rwc' AS other",
         "ATTACH is refused: " + inside},
        {"execute", "attach ':memory:' as scratch", "ATTACH is refused: " + inside},
        {"execute", "DETACH DATABASE main", "DETACH is refused: " + inside},
        {"execute", "VACUUM INTO '" + target + "'", "VACUUM is refused: " + inside},
        {"execute", "VACUUM main INTO 'file:" + target + "'", "VACUUM is refused: " + inside},
        {"execute", "VACUUM", "VACUUM is refused: " + inside},
        {"select", "SELECT load_extension('" + (outside / "x.so").string() + "')",
         "the function load_extension is refused: statements load no code"},
        {"select", "SELECT LOAD_EXTENSION('x', 'entry')",
         "the function load_extension is refused: statements load no code"},
        {"select", "SELECT hex(fts3_tokenizer('simple'))",
         "the function fts3_tokenizer is refused: statements load no code"},
        {"execute", "PRAGMA temp_store_directory = '" + outside.string() + "'",
         "PRAGMA temp_store_directory is refused: " + inside},
        // The trigger can be written, never run.
        {"execute", "INSERT INTO kept VALUES (2)",
         "the function load_extension is refused: statements load no code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Outcome answer = run(registry, c.command,
                             {{"db", app_db}, {"query", c.query}, {"values", json::array()}});
        EXPECT_FALSE(answer.ok);
        // The exact text tells the engine's refusal from an ordinary SQLite failure, which would
        // start with "error returned from database:" and could come merely from a missing file or
        // function.
        EXPECT_EQ(answer.text, c.text);
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // What the interface asks of its database still works, on the same connection.
    for (const char* pragma :
         {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 10000"}) {
        SCOPED_TRACE(pragma);
        EXPECT_TRUE(execute(pragma).ok);
    }
    EXPECT_EQ(select("PRAGMA journal_mode").text, R"([{"journal_mode":"wal"}])");
    // Only the first row is there: the INSERT of 2 was undone along with the trigger it set off.
    EXPECT_EQ(select("SELECT x FROM kept").text, R"([{"x":1}])");
    EXPECT_TRUE(execute("CREATE TEMP TABLE scratch (y)").ok);
    EXPECT_EQ(select("SELECT lower('A') AS a").text, R"([{"a":"a"}])");
}

// Each row: statements for execute and its answer [rows affected, last insert id].
struct ExecuteCase {
    const char* name;
    std::string query;
    json values;
    const char* answer;
};

// The rows build on each other and must run in this order. The last insert id belongs to the
// connection and stays 2 after the second insert, whatever follows. The update turns 1 and 2 into
// 11 and 12 and counts two rows, and the final DELETE counts both again.
TEST_F(SqlEngine, ExecuteCountsChangedRows) {
    const ExecuteCase cases[] = {
        {"schema", "CREATE TABLE a (x);", json::array(), "[0,0]"},
        {"index", "CREATE INDEX ia ON a (x) -- by value", json::array(), "[0,0]"},
        {"insert", "INSERT INTO a VALUES ($1)", {1}, "[1,1]"},
        {"another insert", "INSERT INTO a VALUES ($1)", {2}, "[1,2]"},
        {"a schema change after an insert changes no rows", "CREATE TABLE b (y)", json::array(),
         "[0,2]"},
        {"update", "UPDATE a SET x = x + $1", {10}, "[2,2]"},
        {"nothing matched", "DELETE FROM a WHERE x = $1", {999}, "[0,2]"},
        {"a statement that yields rows", "PRAGMA journal_mode = WAL", json::array(), "[0,2]"},
        {"delete", "DELETE FROM a", json::array(), "[2,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome answer = execute(c.query, c.values);
        EXPECT_TRUE(answer.ok) << answer.text;
        EXPECT_EQ(answer.text, c.answer);
    }
    EXPECT_EQ(select("PRAGMA journal_mode").text, R"([{"journal_mode":"wal"}])");
}

TEST_F(SqlEngine, FailuresAreRejectionsWithTheDatabaseText) {
    ASSERT_TRUE(execute("CREATE TABLE a (x UNIQUE)").ok);
    // Sets up the duplicate: inserting 1 again breaks UNIQUE with the extended code 2067, which is
    // 19 + 8 * 256.
    ASSERT_TRUE(execute("INSERT INTO a VALUES (1)").ok);
    struct Case {
        const char* command;
        std::string query;
        json values;
        const char* text;
    };
    // Texts that start with "error returned from database:" carry SQLite's own message; the others
    // are the engine's. The last query needs the explicit length 22 (9 characters, the NUL, then
    // 12), since a string built from the bare literal would end at the NUL and leave a valid
    // SELECT.
    const Case cases[] = {
        {"select", "SELECT * FROM missing", json::array(),
         "error returned from database: (code: 1) no such table: missing"},
        {"execute", "SELEC 1", json::array(),
         "error returned from database: (code: 1) near \"SELEC\": syntax error"},
        {"execute", "INSERT INTO a VALUES (1)", json::array(),
         "error returned from database: (code: 2067) UNIQUE constraint failed: a.x"},
        {"select", "SELECT $0", json::array(),
         "parameter $0 is not allowed: parameters are numbered from $1"},
        {"select", "SELECT :name", json::array(),
         "unsupported parameter :name: write parameters as $1, $2 and so on"},
        {"select", "SELECT $first", json::array(),
         "unsupported parameter $first: write parameters as $1, $2 and so on"},
        {"execute", std::string("SELECT 1;\0DROP TABLE a", 22), json::array(),
         "the query holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Outcome answer =
            run(registry, c.command, {{"db", app_db}, {"query", c.query}, {"values", c.values}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.text);
    }
    // The table still exists with its one row, so neither the duplicate insert nor the text behind
    // the NUL took effect.
    EXPECT_EQ(select("SELECT x FROM a").text, R"([{"x":1}])");
}

// A second statement rides along with the first in each of these; none of them may run, and
// neither may the first.
TEST_F(SqlEngine, RefusesASecondStatementAndRunsNothing) {
    ASSERT_TRUE(execute("CREATE TABLE messages (id INTEGER PRIMARY KEY, body TEXT)").ok);
    ASSERT_TRUE(execute("INSERT INTO messages (body) VALUES ('kept')").ok);
    struct Case {
        const char* command;
        const char* query;
    };
    // The second statement also hides behind comments and an empty statement (;;). "not even sql"
    // and the missing table show that it need not compile to count: the answer is the same text,
    // not a syntax or table error. Trailing blanks, comments and bare semicolons alone do not
    // count, as the select cases above check.
    const Case cases[] = {
        {"select", "SELECT 1; DELETE FROM messages"},
        {"select", "SELECT 1; DROP TABLE messages"},
        {"select", "SELECT 1 -- one\n; /* two */ DELETE FROM messages;"},
        {"execute", "INSERT INTO messages (body) VALUES ('new'); DELETE FROM messages"},
        {"execute", "DELETE FROM messages; SELECT 1"},
        {"execute", "UPDATE messages SET body = 'x';;DROP TABLE messages"},
        {"execute", "DELETE FROM messages; CREATE TABLE later (y)"},
        {"execute", "DELETE FROM messages; not even sql"},
        {"select", "SELECT * FROM messages; SELECT * FROM missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Outcome answer = run(registry, c.command,
                             {{"db", app_db}, {"query", c.query}, {"values", json::array()}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text,
                  "the query holds more than one statement: send one statement per call");
    }
    // One unchanged row rules out the first statements too: the INSERT would have added 'new', the
    // UPDATE would have left 'x', and each DELETE would have emptied the table.
    EXPECT_EQ(select("SELECT body FROM messages").text, R"([{"body":"kept"}])");
    EXPECT_EQ(select("SELECT name FROM sqlite_master WHERE name = 'later'").text, "[]");
}

TEST_F(SqlEngine, DecodesArgumentsStrictly) {
    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    // An argument that is absent and one of the wrong type get different texts, and a null query
    // counts as a wrong type. Arguments that are an array instead of an object are reported as a
    // missing db. The message shows the offending value as JSON would write it.
    const Case cases[] = {
        {"load", json::object(),
         "invalid args `db` for command `load`: command load missing required key db"},
        {"load", json::array({app_db}),
         "invalid args `db` for command `load`: command load missing required key db"},
        {"execute",
         {{"db", 5}, {"query", "SELECT 1"}},
         "invalid args `db` for command `execute`: invalid type: integer `5`, expected a string"},
        {"execute",
         {{"db", app_db}, {"query", nullptr}},
         "invalid args `query` for command `execute`: invalid type: null, expected a string"},
        {"select",
         {{"db", app_db}},
         "invalid args `query` for command `select`: command select missing required key query"},
        {"select",
         {{"db", app_db}, {"query", "SELECT 1"}, {"values", "x"}},
         "invalid args `values` for command `select`: invalid type: string \"x\", expected a "
         "sequence"},
        {"close",
         {{"db", true}},
         "invalid args `db` for command `close`: invalid type: boolean `true`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        Outcome answer = run(registry, c.command, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.text);
    }
    // The text comes from start(): handle() answered false, which is how an unknown command
    // differs from a failed one.
    EXPECT_EQ(run(registry, "drop", {{"db", app_db}}).text, "<not handled>");
    // Values may be left out or null when a statement has no parameters.
    EXPECT_EQ(run(registry, "select", {{"db", app_db}, {"query", "SELECT 1 AS a"}}).text,
              R"([{"a":1}])");
    EXPECT_EQ(
        run(registry, "select", {{"db", app_db}, {"query", "SELECT 1 AS a"}, {"values", nullptr}})
            .text,
        R"([{"a":1}])");
}

TEST_F(SqlEngine, ClosedDatabasesMustBeLoadedAgain) {
    ASSERT_TRUE(execute("CREATE TABLE a (x)").ok);
    ASSERT_TRUE(execute("INSERT INTO a VALUES (1)").ok);
    // close answers whether it closed something. A second close of the same database, or one of an
    // address that was not open, answers false and is no error.
    EXPECT_EQ(run(registry, "close", {{"db", app_db}}).text, "true");
    // A statement does not reopen a closed database by itself; only the load below does, and the
    // row is still there because it was written to the file.
    Outcome after = select("SELECT x FROM a");
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.text, "database sqlite:app.db is not loaded");
    EXPECT_EQ(run(registry, "close", {{"db", app_db}}).text, "false");
    EXPECT_EQ(run(registry, "close", {{"db", "sqlite:other.db"}}).text, "false");

    ASSERT_TRUE(run(registry, "load", {{"db", app_db}}).ok);
    EXPECT_EQ(select("SELECT x FROM a").text, R"([{"x":1}])");
    // Without an address, close reaches the database that is open. A null address is accepted in
    // the same way, unlike the boolean refused above, and answers false because nothing is left to
    // close.
    EXPECT_EQ(run(registry, "close", json::object()).text, "true");
    EXPECT_EQ(run(registry, "close", {{"db", nullptr}}).text, "false");
}

TEST_F(SqlEngine, CloseLetsQueuedStatementsFinish) {
    ASSERT_TRUE(execute("CREATE TABLE a (x)").ok);
    // The futures are collected without waiting, so that inserts can still be queued when close is
    // sent.
    std::vector<std::future<Outcome>> inserts;
    for (int i = 0; i < 200; ++i) {
        inserts.push_back(
            start(registry, "execute",
                  {{"db", app_db}, {"query", "INSERT INTO a VALUES ($1)"}, {"values", {i}}}));
    }
    auto closed = start(registry, "close", {{"db", app_db}});
    EXPECT_EQ(closed.get().text, "true");
    for (auto& insert : inserts) {
        // A wait of zero seconds only looks. Once close has answered, each insert must have its
        // answer already; a longer wait would hide a close that overtook them.
        ASSERT_EQ(insert.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(insert.get().ok);
    }
    ASSERT_TRUE(run(registry, "load", {{"db", app_db}}).ok);
    EXPECT_EQ(select("SELECT count(*) AS n FROM a").text, R"([{"n":200}])");
}

TEST_F(SqlEngine, CallersShareOneConnection) {
    // A temporary table lives in its connection only.
    ASSERT_TRUE(execute("CREATE TEMP TABLE scratch (x)").ok);
    ASSERT_TRUE(execute("INSERT INTO scratch VALUES (1)").ok);
    // The row written through execute shows up in select, so both commands use the same
    // connection.
    EXPECT_EQ(select("SELECT x FROM scratch").text, R"([{"x":1}])");
}

TEST_F(SqlEngine, ConcurrentCallsRunInOrderOnTheConnectionsWorker) {
    ASSERT_TRUE(execute("CREATE TABLE log (caller INTEGER, seq INTEGER)").ok);
    constexpr int callers = 8;
    constexpr int per_caller = 50;
    // Guards done, callers_ids and answered_on, which the calling threads and the answering thread
    // change at the same time.
    std::mutex mutex;
    std::set<std::thread::id> answered_on;
    // Starts with the main thread, so that an answer on any thread of the test's own would be
    // noticed.
    std::set<std::thread::id> callers_ids{std::this_thread::get_id()};
    std::vector<std::future<void>> done;
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        // caller is captured by value because the loop changes it while the threads run; the rest
        // is shared by reference and outlives them through the joins and gets below.
        threads.emplace_back([&, caller] {
            {
                std::lock_guard lock(mutex);
                callers_ids.insert(std::this_thread::get_id());
            }
            for (int seq = 0; seq < per_caller; ++seq) {
                auto promise = std::make_shared<std::promise<void>>();
                {
                    // The lock ends with this block, before handle() is called. The callback takes
                    // the same mutex, so an answer given directly on the calling thread would
                    // otherwise deadlock.
                    std::lock_guard lock(mutex);
                    done.push_back(promise->get_future());
                }
                registry.handle("execute",
                                {{"db", app_db},
                                 {"query", "INSERT INTO log VALUES ($1, $2)"},
                                 {"values", {caller, seq}}},
                                [&, promise](Result<ordered_json> answer) {
                                    EXPECT_TRUE(answer) << answer.error().message;
                                    {
                                        std::lock_guard lock(mutex);
                                        answered_on.insert(std::this_thread::get_id());
                                    }
                                    // Must come last: the main thread reads answered_on without
                                    // the lock once the futures are ready, so the thread id has to
                                    // be in the set by then.
                                    promise->set_value();
                                });
            }
        });
    }
    // Joining comes first because the threads still add to done while they run. After it the list
    // is complete, and the gets wait for all 8 * 50 = 400 answers.
    for (auto& thread : threads)
        thread.join();
    for (auto& future : done)
        future.get();

    EXPECT_EQ(answered_on.size(), 1u);
    for (const auto& id : answered_on)
        EXPECT_EQ(callers_ids.count(id), 0u);
    EXPECT_EQ(select("SELECT count(*) AS n FROM log").text,
              "[{\"n\":" + std::to_string(callers * per_caller) + "}]");
    // Each caller's statements ran in the order it made them.
    Outcome out_of_order = select(
        "SELECT count(*) AS n FROM log a JOIN log b ON a.caller = b.caller "
        "AND a.seq < b.seq AND a.rowid > b.rowid");
    // The query pairs statements of one caller and counts pairs whose later seq has the smaller
    // rowid. If caller 3's seq 4 had rowid 90 and its seq 5 rowid 88, that would count 1. Order
    // between different callers is left open.
    EXPECT_EQ(out_of_order.text, R"([{"n":0}])");
}

// --- batches ------------------------------------------------------------------------------------

class SqlBatch : public SqlEngine {
  protected:
    void SetUp() override {
        // The base step opens app.db, which the CREATE TABLE below needs.
        SqlEngine::SetUp();
        // A statement may be a list of lines, which are joined with a line feed into one. The raw
        // string has its own delimiter because the SQL contains a closing parenthesis followed by
        // a quote, which would end a plain one.
        ASSERT_TRUE(registry.define_batches(ordered_json::parse(R"json({
            "schema": [
                "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body TEXT)",
                ["CREATE INDEX IF NOT EXISTS idx_notes_body", "  ON notes (body)"],
                "INSERT OR IGNORE INTO notes (id, body) VALUES (1, 'seed')"
            ],
            "broken": [
                "CREATE TABLE made (x)",
                "INSERT INTO log (who) VALUES ('batch')",
                "INSERT INTO missing VALUES (1)"
            ],
            "smuggled": ["INSERT INTO log (who) VALUES ('batch'); DROP TABLE log"]
        })json")));
        // The log table is made outside the batches, so that a row left behind by "broken" or
        // "smuggled" could be counted after they fail.
        ASSERT_TRUE(execute("CREATE TABLE log (who TEXT)").ok);
    }
    Outcome batch(const std::string& name) {
        return run(registry, "batch", {{"db", app_db}, {"name", name}});
    }
};

TEST_F(SqlBatch, RunsTheNamedStatementsAndCanRunAgain) {
    // The second round finds the table, index and row in place. IF NOT EXISTS and OR IGNORE let it
    // pass, and the single seed row below shows that it added nothing.
    for (int round = 0; round < 2; ++round) {
        Outcome ran = batch("schema");
        EXPECT_TRUE(ran.ok) << ran.text;
        EXPECT_EQ(ran.text, "null");
    }
    EXPECT_EQ(select("SELECT id, body FROM notes").text, R"([{"id":1,"body":"seed"}])");
    // SQLite keeps the statement's text but drops IF NOT EXISTS. The \n is JSON's escape for the
    // line feed that joined the two lines.
    EXPECT_EQ(select("SELECT sql FROM sqlite_master WHERE name = 'idx_notes_body'").text,
              R"json([{"sql":"CREATE INDEX idx_notes_body\n  ON notes (body)"}])json");
}

TEST_F(SqlBatch, RefusalsLeaveNothingOfTheBatchBehind) {
    struct Case {
        const char* name;
        const char* before;  // run first, on the shared connection
        const char* text;
    };
    // In "broken" the first two statements succeed and the third fails, so the table and the log
    // row must be rolled back; statements are counted from 1. Names are matched with their case,
    // and the empty name leaves the message ending in a space.
    const Case cases[] = {
        {"broken", nullptr,
         "error returned from database: (code: 1) no such table: missing (statement 3 of the "
         "batch)"},
        {"smuggled", nullptr,
         "the query holds more than one statement: send one statement per call (statement 1 of "
         "the batch)"},
        {"schema", "BEGIN",
         "a transaction is already open on this database: a batch runs only in its own"},
        {"Schema", nullptr, "no batch named Schema"},
        {"", nullptr, "no batch named "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before != nullptr) {
            ASSERT_TRUE(execute(c.before).ok);
        }
        Outcome ran = batch(c.name);
        EXPECT_FALSE(ran.ok);
        EXPECT_EQ(ran.text, c.text);
        if (c.before != nullptr) {
            // This ROLLBACK succeeds only if the refused batch left the caller's transaction open.
            // It also has to run before the next case, which would otherwise meet the open
            // transaction.
            ASSERT_TRUE(execute("ROLLBACK").ok);
        }
        EXPECT_EQ(select("SELECT count(*) AS n FROM log").text, R"([{"n":0}])");
        // made would come from "broken" and notes from "schema", so this covers both batches that
        // create tables.
        EXPECT_EQ(select("SELECT name FROM sqlite_master WHERE name IN ('made', 'notes')").text,
                  "[]");
    }
    EXPECT_FALSE(run(registry, "batch", {{"db", "sqlite:other.db"}, {"name", "schema"}}).ok);
}

// Another caller's statement sent while a batch is under way is never part of its transaction:
// when the batch fails, that statement's row stays.
TEST_F(SqlBatch, AFailedBatchTakesBackOnlyItsOwnStatements) {
    constexpr int others = 20;
    std::vector<std::future<Outcome>> pending;
    // Sent first and not waited for, so the inserts that follow can arrive while it is queued or
    // running.
    pending.push_back(start(registry, "batch", {{"db", app_db}, {"name", "broken"}}));
    for (int i = 0; i < others; ++i) {
        pending.push_back(start(registry, "execute",
                                {{"db", app_db},
                                 {"query", "INSERT INTO log (who) VALUES ($1)"},
                                 {"values", {"other"}}}));
    }
    EXPECT_FALSE(pending.front().get().ok);
    for (std::size_t i = 1; i < pending.size(); ++i)
        EXPECT_TRUE(pending[i].get().ok);
    // A surviving row of the batch would form a second group, 'batch', so this text checks both
    // sides: 20 rows of the others and none of the batch.
    EXPECT_EQ(select("SELECT who, count(*) AS n FROM log GROUP BY who").text,
              "[{\"who\":\"other\",\"n\":" + std::to_string(others) + "}]");
}

TEST(SqlBatches, RefusesSettingsThatAreNotListsOfStatements) {
    ScratchDir dir;
    Registry registry(dir.path());
    // All of these are valid JSON, so the refusal comes from define_batches and not from parse().
    // In order: no object at the top, a batch that is a bare string, a statement that is a number,
    // a line that is a number, a blank statement, and a statement without lines.
    const char* refused[] = {
        R"json([])json",
        R"json({"a": "CREATE TABLE t (x)"})json",
        R"json({"a": [1]})json",
        R"json({"a": [["CREATE TABLE t", 2]]})json",
        R"json({"a": ["  \n"]})json",
        R"json({"a": [[]]})json",
    };
    for (const char* settings : refused) {
        SCOPED_TRACE(settings);
        EXPECT_FALSE(registry.define_batches(ordered_json::parse(settings)));
    }
    // A batch without statements is accepted, while [[]], a batch with one empty statement, is
    // refused above.
    EXPECT_TRUE(registry.define_batches(ordered_json::parse(R"json({"a": [], "b": ["SELECT 1"]})json")));
}

}  // namespace
}  // namespace tvq::shell::sql
