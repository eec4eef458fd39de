// The SQL database plug-in. At initialisation it opens the databases its "preload" setting names,
// so their files exist before the first window opens.

#include <sqlite3.h>

#include <filesystem>

#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

constexpr std::string_view sqlite_prefix = "sqlite:";

void close_db(sqlite3* db) { sqlite3_close_v2(db); }
using Database = std::unique_ptr<sqlite3, decltype(&close_db)>;

class SqlPlugin final : public Plugin {
public:
    [[nodiscard]] std::string_view name() const override { return "sql"; }

    Result<void> init(App& app, const nlohmann::ordered_json& settings) override {
        auto preload = settings.find("preload");
        if (preload == settings.end()) return {};
        if (!preload->is_array()) return tvq::unexpected("\"preload\" must be a list");
        for (const auto& entry : *preload) {
            if (!entry.is_string()) return tvq::unexpected("a \"preload\" entry must be text");
            const auto& url = entry.get_ref<const std::string&>();
            if (!std::string_view(url).starts_with(sqlite_prefix)) {
                return tvq::unexpected("unsupported database address: " + url);
            }
            auto opened = open(app.config_dir(), url.substr(sqlite_prefix.size()));
            if (!opened) return tvq::unexpected(std::move(opened).error());
            m_databases.emplace_back(url, std::move(*opened));
        }
        return {};
    }

private:
    static Result<Database> open(const std::filesystem::path& dir, const std::string& name) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return tvq::unexpected("cannot create " + dir.string() + ": " + ec.message());
        std::filesystem::path file = dir / name;
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
        Database db(raw, &close_db);
        if (rc != SQLITE_OK) {
            return tvq::unexpected("cannot open " + file.string() + ": " +
                                   (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
        }
        sqlite3_exec(db.get(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        return db;
    }

    std::vector<std::pair<std::string, Database>> m_databases;
};

}  // namespace

std::unique_ptr<Plugin> make_sql_plugin() { return std::make_unique<SqlPlugin>(); }

}  // namespace tvq::shell
