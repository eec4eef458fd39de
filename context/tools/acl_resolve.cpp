// Resolves the capability files into the command keys the shell checks every plug-in call
// against, and writes them as a generated C++ source.
//
//   acl_resolve <permissions.json> <out.cpp> <capability.json>...
//
// A permission is "PLUGIN:default", "PLUGIN:allow-COMMAND" or "PLUGIN:deny-COMMAND" (command
// names with hyphens for underscores); "core:default" stands for the default sets of every core
// group. Core groups are named "core:GROUP" and their commands are keyed "plugin:GROUP|COMMAND".
// A denial wins over any grant in the same capability. Unknown plug-ins, commands or permission
// forms fail the build.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Manifest {
    std::vector<std::string> commands;
    std::vector<std::string> defaults;
};

struct Resolved {
    std::string identifier;
    std::vector<std::string> windows;
    bool local = true;
    std::set<std::string> keys;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "acl_resolve: %s\n", message.c_str());
    std::exit(1);
}

json read_json(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) fail(path + " is not a JSON object");
    return doc;
}

std::vector<std::string> strings(const json& value, const std::string& what) {
    if (!value.is_array()) fail(what + " must be a list");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) fail(what + " must hold texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string plugin_of(const std::string& manifest) {
    return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

std::string key_of(const std::string& manifest, const std::string& command) {
    return "plugin:" + plugin_of(manifest) + "|" + command;
}

std::string command_of(std::string permission_command) {
    std::replace(permission_command.begin(), permission_command.end(), '-', '_');
    return permission_command;
}

Resolved resolve(const json& capability, const std::map<std::string, Manifest>& manifests,
                 const std::string& path) {
    Resolved out;
    out.identifier = capability.value("identifier", path);
    out.windows = strings(capability.value("windows", json::array()), path + ": windows");
    out.local = capability.value("local", true);
    std::set<std::string> denied;

    auto add_defaults = [&](const std::string& name, const Manifest& m) {
        for (const auto& c : m.defaults) out.keys.insert(key_of(name, c));
    };
    for (const auto& permission :
         strings(capability.value("permissions", json::array()), path + ": permissions")) {
        if (permission == "core:default") {
            for (const auto& [name, m] : manifests) {
                if (name.starts_with("core:")) add_defaults(name, m);
            }
            continue;
        }
        auto colon = permission.rfind(':');
        if (colon == std::string::npos) fail(path + ": malformed permission " + permission);
        std::string name = permission.substr(0, colon);
        std::string rule = permission.substr(colon + 1);
        auto it = manifests.find(name);
        if (it == manifests.end()) fail(path + ": unknown plug-in in " + permission);
        if (rule == "default") {
            add_defaults(name, it->second);
            continue;
        }
        bool allow = rule.starts_with("allow-");
        if (!allow && !rule.starts_with("deny-")) fail(path + ": malformed permission " + permission);
        std::string command = command_of(rule.substr(allow ? 6 : 5));
        const auto& commands = it->second.commands;
        if (std::find(commands.begin(), commands.end(), command) == commands.end()) {
            fail(path + ": " + name + " has no command " + command);
        }
        (allow ? out.keys : denied).insert(key_of(name, command));
    }
    for (const auto& key : denied) out.keys.erase(key);
    return out;
}

std::string quoted(const std::string& text) { return json(text).dump(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: acl_resolve <permissions.json> <out.cpp> <capability.json>...\n");
        return 2;
    }
    std::map<std::string, Manifest> manifests;
    const json permissions = read_json(argv[1]);
    for (const auto& [name, value] : permissions.items()) {
        if (name.starts_with("$")) continue;
        Manifest m{strings(value.value("commands", json::array()), name + ".commands"),
                   strings(value.value("default", json::array()), name + ".default")};
        for (const auto& c : m.defaults) {
            if (std::find(m.commands.begin(), m.commands.end(), c) == m.commands.end()) {
                fail(name + ": default names an unknown command " + c);
            }
        }
        manifests.emplace(name, std::move(m));
    }
    std::vector<Resolved> capabilities;
    for (int i = 3; i < argc; ++i) capabilities.push_back(resolve(read_json(argv[i]), manifests, argv[i]));

    std::ostringstream out;
    out << "// Generated by acl_resolve from the capability files. Do not edit.\n"
           "#include <array>\n#include <string_view>\n\n"
           "#include \"tvq/shell/capabilities.hpp\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        const auto& c = capabilities[i];
        out << "// " << c.identifier << "\n";
        out << fmt::format("constexpr std::array<std::string_view, {}> windows_{} = {{{{\n",
                           c.windows.size(), i);
        for (const auto& w : c.windows) out << "    " << quoted(w) << ",\n";
        out << "}};\n";
        out << fmt::format("constexpr std::array<std::string_view, {}> commands_{} = {{{{\n",
                           c.keys.size(), i);
        for (const auto& k : c.keys) out << "    " << quoted(k) << ",\n";
        out << "}};\n\n";
    }
    out << fmt::format("constexpr std::array<tvq::shell::Capability, {}> capabilities = {{{{\n",
                       capabilities.size());
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        out << fmt::format("    {{windows_{0}, {1}, commands_{0}}},\n", i,
                           capabilities[i].local ? "true" : "false");
    }
    out << "}};\n\n}  // namespace\n\nnamespace tvq::context {\n\n"
           "const tvq::shell::CapabilityList& capability_list() noexcept {\n"
           "    static constexpr tvq::shell::CapabilityList list{capabilities};\n"
           "    return list;\n}\n\n}  // namespace tvq::context\n";

    std::string text = out.str();
    {
        std::ifstream old(argv[2]);
        std::stringstream existing;
        existing << old.rdbuf();
        if (old && existing.str() == text) return 0;
    }
    std::ofstream file(argv[2], std::ios::trunc);
    file << text;
    if (!file) fail(std::string("cannot write ") + argv[2]);
    return 0;
}
