#include "desktop.hpp"

#include "deep_link.hpp"

namespace tvq::host {

void relay_second_instance(shell::App& app, std::vector<std::string> args, std::string) {
    if (app.has_window("main")) {
        // Each step is tried whatever the one before it did.
        static_cast<void>(app.show("main"));
        static_cast<void>(app.unminimize("main"));
        static_cast<void>(app.set_focus("main"));
    }
    std::vector<std::string_view> views(args.begin(), args.end());
    if (auto link = find_deep_link(views)) app.emit("deeplink-received", *link);
}

void setup_app(shell::App&) {}

}  // namespace tvq::host
