// The SQL database plug-in. At initialisation it opens the databases its "preload" setting names,
// so their files exist before the first window opens; pages may load only those. Its "batches"
// setting names the fixed statement lists a page may have run in one transaction.
//
// Commands (arguments as the page sends them):
//   load    {db: "sqlite:NAME"}              → the same address
//   execute {db, query, values?}             → [rows affected, last insert id]
//   select  {db, query, values?}             → [{column: value, …}, …]
//   batch   {db, name}                       → null, once the named batch of the settings ran
//                                               in one transaction
//   close   {db?}                            → true when a database was closed
// Statements run on the database's own worker thread; answers come from there.

#include <memory>

#include "plugins/sql_engine.hpp"
#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

class SqlPlugin final : public Plugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "sql"; }

    Result<void> init(App& app, const nlohmann::ordered_json& settings) override {
        m_registry = std::make_unique<sql::Registry>(app.config_dir());
        if (auto batches = settings.find("batches"); batches != settings.end()) {
            if (auto defined = m_registry->define_batches(*batches); !defined)
                return defined;
        }
        auto preload = settings.find("preload");
        if (preload == settings.end() || preload->is_null())
            return {};
        if (!preload->is_array())
            return tvq::unexpected("\"preload\" must be a list");
        for (const auto& entry : *preload) {
            if (!entry.is_string())
                return tvq::unexpected("a \"preload\" entry must be text");
            if (auto opened = m_registry->preload(entry.get_ref<const std::string&>()); !opened) {
                return opened;
            }
        }
        return {};
    }

    bool handle(App&, std::string_view command, Call& call) override {
        if (!m_registry)
            return false;
        return m_registry->handle(
            command, call.args,
            [responder = call.responder](Result<nlohmann::ordered_json> answer) {
                if (!answer)
                    return responder.reject(answer.error().message);
                responder.resolve(std::move(*answer));
            });
    }

  private:
    std::unique_ptr<sql::Registry> m_registry;
};

}  // namespace

std::unique_ptr<Plugin> make_sql_plugin() {
    return std::make_unique<SqlPlugin>();
}

}  // namespace tvq::shell
