// Plug-ins that so far only take their place in the registration order: their commands are not
// granted to any window yet, or arrive with later work.

#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

class NamedPlugin final : public Plugin {
  public:
    explicit NamedPlugin(std::string_view name) : m_name(name) {}
    [[nodiscard]] std::string_view name() const override { return m_name; }
    Result<void> init(App&, const nlohmann::ordered_json&) override { return {}; }

  private:
    std::string_view m_name;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
    return std::make_unique<NamedPlugin>("global-shortcut");
}

}  // namespace tvq::shell
