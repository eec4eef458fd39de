// asset_pack <dist_dir> <out.cpp> <out.bin>
//
// Turns the built interface into the embedded asset table: every file under dist_dir becomes an
// entry "/" + its relative path, Brotli-compressed; script modules and inline page scripts are
// hashed for the content-security policy; a perfect hash is laid out over the paths. The
// compressed bytes go into out.bin, which out.cpp embeds with the assembler's .incbin (far quicker
// to compile than a byte array), and out.cpp defines tvq::context::embedded_assets().
//
// Output files are rewritten only when their content changes, so an unchanged interface does not
// recompile anything downstream.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tvq/shell/assets.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t blob_alignment = 8;
constexpr std::string_view blob_symbol = "tvq_embedded_assets_blob";

struct Failure {
    std::string message;
};

std::optional<std::vector<unsigned char>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Writes `content` to `path` unless the file already holds exactly that; through a temporary
// file and a rename, so a reader never sees half a file.
bool write_if_changed(const fs::path& path, std::string_view content, bool& changed) {
    if (const auto existing = read_file(path);
        existing && std::string_view(reinterpret_cast<const char*>(existing->data()),
                                     existing->size()) == content) {
        changed = false;
        return true;
    }
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    changed = true;
    return true;
}

// A C++ string literal for arbitrary bytes: printable ASCII as is, everything else as three-digit
// octal escapes (which, unlike hex escapes, cannot swallow the next character).
std::string cpp_literal(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += ch;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    out += '"';
    return out;
}

// A string for the assembler's .incbin directive.
std::optional<std::string> asm_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\0') {
            return std::nullopt;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string hex64(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llxULL", static_cast<unsigned long long>(v));
    return buf;
}

std::vector<tvq::shell::AssetSource> collect(const fs::path& root) {
    std::vector<tvq::shell::AssetSource> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) {
            continue;
        }
        auto bytes = read_file(e.path());
        if (!bytes) {
            throw Failure{"cannot read " + e.path().string()};
        }
        files.push_back(
            {"/" + e.path().lexically_relative(root).generic_string(), std::move(*bytes)});
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

bool is_text_path(std::string_view path) {
    for (const std::string_view ext : {".html", ".js", ".mjs", ".css"}) {
        if (path.ends_with(ext)) {
            return true;
        }
    }
    return false;
}

// The build's own files (everything under /assets/) are only ever fetched because the page, a
// module or a style sheet names them. One that nothing names would sit in the executable unserved
// (a font format the web view never picks, a chunk the build left behind), so the table refuses it.
// Files at the top (the page, the icon) are there on purpose and are not checked.
std::vector<std::string> unreferenced_assets(const std::vector<tvq::shell::AssetSource>& files) {
    std::vector<std::string> missing;
    for (const auto& f : files) {
        if (!f.path.starts_with("/assets/")) {
            continue;
        }
        const std::string_view name = std::string_view(f.path).substr(f.path.rfind('/') + 1);
        const bool named = std::any_of(files.begin(), files.end(), [&](const auto& other) {
            if (&other == &f || !is_text_path(other.path)) {
                return false;
            }
            const std::string_view text(reinterpret_cast<const char*>(other.bytes.data()),
                                        other.bytes.size());
            return text.find(name) != std::string_view::npos;
        });
        if (!named) {
            missing.push_back(f.path);
        }
    }
    return missing;
}

std::string generate_source(const tvq::shell::AssetTable& table,
                            const std::vector<std::size_t>& offsets, std::size_t blob_size,
                            const std::string& blob_path) {
    const auto incbin = asm_string(blob_path);
    if (!incbin) {
        throw Failure{"unusable output path for the assembler: " + blob_path};
    }
    std::string s;
    s += "// Generated by asset_pack from the built interface. Do not edit.\n";
    s += "#include <array>\n#include <cstddef>\n#include <string_view>\n\n";
    s += "#include \"tvq/shell/assets.hpp\"\n\n";
    s += "// The compressed bytes of every asset, each entry " + std::to_string(blob_alignment) +
         "-byte aligned.\n";
    s += "__asm__(R\"tvqasm(\n";
    s += "    .pushsection .rodata, \"a\", @progbits\n";
    s += "    .balign 16\n";
    s += "    .globl " + std::string(blob_symbol) + "\n";
    s += "    .hidden " + std::string(blob_symbol) + "\n";
    s += "    .type " + std::string(blob_symbol) + ", @object\n";
    s += "    .size " + std::string(blob_symbol) + ", " + std::to_string(blob_size) + "\n";
    s += std::string(blob_symbol) + ":\n";
    s += "    .incbin " + *incbin + "\n";
    s += "    .popsection\n";
    s += ")tvqasm\");\n\n";
    s += "extern \"C\" const unsigned char " + std::string(blob_symbol) + "[" +
         std::to_string(blob_size) + "];\n\n";
    s += "namespace {\n\n";
    s += "using tvq::shell::AssetEntry;\n\n";
    s += "constexpr std::array<AssetEntry, " + std::to_string(table.entries.size()) +
         "> entries = {{\n";
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const tvq::shell::AssetEntry& e = table.entries[i];
        s += "    {" + cpp_literal(e.path) + ", " + std::string(blob_symbol) + " + " +
             std::to_string(offsets[i]) + ", " + std::to_string(e.compressed_size) + ", " +
             std::to_string(e.size) + "},\n";
    }
    s += "}};\n\n";
    s += "constexpr std::array<tvq::shell::phf::Displacement, " +
         std::to_string(table.displacements.size()) + "> displacements = {{\n";
    for (const auto& d : table.displacements) {
        s += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
    }
    s += "}};\n\n";
    const auto hash_array = [&](const std::string& name, std::span<const std::string_view> hs) {
        s += "constexpr std::array<std::string_view, " + std::to_string(hs.size()) + "> " + name +
             " = {{\n";
        for (const auto h : hs) {
            s += "    " + cpp_literal(h) + ",\n";
        }
        s += "}};\n\n";
    };
    hash_array("global_script_hashes", table.global_script_hashes);
    for (std::size_t p = 0; p < table.page_script_hashes.size(); ++p) {
        hash_array("page_hashes_" + std::to_string(p), table.page_script_hashes[p].hashes);
    }
    s += "constexpr std::array<tvq::shell::PageScriptHashes, " +
         std::to_string(table.page_script_hashes.size()) + "> pages = {{\n";
    for (std::size_t p = 0; p < table.page_script_hashes.size(); ++p) {
        s += "    {" + cpp_literal(table.page_script_hashes[p].path) + ", page_hashes_" +
             std::to_string(p) + "},\n";
    }
    s += "}};\n\n";
    s += "}  // namespace\n\n";
    s += "namespace tvq::context {\n\n";
    s += "const tvq::shell::AssetTable& embedded_assets() noexcept {\n";
    s += "    static constexpr tvq::shell::AssetTable table{\n";
    s += "        entries, " + hex64(table.phf_key) + ", displacements, global_script_hashes,\n";
    s += "        pages, " + std::to_string(table.max_path_length) + "};\n";
    s += "    return table;\n";
    s += "}\n\n";
    s += "}  // namespace tvq::context\n";
    return s;
}

int run(const fs::path& dist, const fs::path& out_cpp, const fs::path& out_bin) {
    const auto start = std::chrono::steady_clock::now();
    std::error_code ec;
    if (!fs::is_directory(dist, ec)) {
        throw Failure{"interface folder " + dist.string() +
                      " does not exist; build the interface first"};
    }
    if (!fs::is_regular_file(dist / "index.html", ec)) {
        throw Failure{"interface folder " + dist.string() + " has no index.html"};
    }
    auto files = collect(dist);
    if (const auto missing = unreferenced_assets(files); !missing.empty()) {
        std::string list;
        for (const auto& path : missing) {
            list += (list.empty() ? "" : ", ") + path;
        }
        throw Failure{"no page, module or style sheet refers to " + list +
                      "; nothing would ever request it"};
    }
    std::size_t raw_size = 0;
    for (const auto& f : files) {
        raw_size += f.bytes.size();
    }

    auto owned = tvq::shell::OwnedAssetTable::create(std::move(files));
    if (!owned) {
        throw Failure{owned.error().message};
    }
    const tvq::shell::AssetTable& table = owned->table();

    std::string blob;
    std::vector<std::size_t> offsets;
    for (const auto& e : table.entries) {
        blob.resize((blob.size() + blob_alignment - 1) / blob_alignment * blob_alignment, '\0');
        offsets.push_back(blob.size());
        blob.append(reinterpret_cast<const char*>(e.data), e.compressed_size);
    }

    const fs::path blob_abs = fs::absolute(out_bin).lexically_normal();
    const std::string source = generate_source(table, offsets, blob.size(), blob_abs.string());

    bool bin_changed = false;
    bool cpp_changed = false;
    if (!write_if_changed(out_bin, blob, bin_changed)) {
        throw Failure{"cannot write " + out_bin.string()};
    }
    if (!write_if_changed(out_cpp, source, cpp_changed)) {
        throw Failure{"cannot write " + out_cpp.string()};
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("asset_pack: %zu files, %zu bytes -> %zu compressed, %lld ms%s\n",
                table.entries.size(), raw_size, blob.size(), static_cast<long long>(ms),
                bin_changed || cpp_changed ? "" : " (unchanged)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: asset_pack <dist_dir> <out.cpp> <out.bin>\n");
        return 2;
    }
    try {
        return run(argv[1], argv[2], argv[3]);
    } catch (const Failure& f) {
        std::fprintf(stderr, "asset_pack: %s\n", f.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_pack: %s\n", e.what());
    }
    return 1;
}
