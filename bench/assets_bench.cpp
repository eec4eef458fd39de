// Micro benchmarks of serving from the embedded asset table: resolving a request path (an exact
// file, a client-side route that falls back to the page, a miss), decompressing an entry, and
// building the content-security policy of the page.
//
// The table is built here from a deterministic stand-in of a built interface (a page, hashed
// script chunks, style sheets and fonts, a large main chunk), packed at the packer's qualities.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tvq/shell/assets.hpp>
#include <vector>

namespace tvq::shell {
namespace {

// The script and stylesheet URLs in this markup are the same paths interface_table() adds as
// entries, so renaming one means renaming the other.
constexpr std::string_view page =
    "<!doctype html><html lang=\"en\" class=\"dark\"><head><meta charset=\"UTF-8\" />"
    "<title>Bench</title>"
    "<script type=\"module\" crossorigin src=\"/assets/index-0a1b2c3d.js\"></script>"
    "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-0a1b2c3d.css\"></head>"
    "<body><div id=\"root\"></div></body></html>";

constexpr std::string_view policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' https://portal.localhost:47443; img-src 'self' data: blob:";

// Script-like text: repetitive enough to compress as real bundles do, never identical lines.
std::vector<unsigned char> script_text(std::size_t size, std::uint32_t seed) {
    std::string out;
    // The loop overshoots by less than one line, and a line is at most 69 characters, so 128 spare
    // bytes rule out a reallocation.
    out.reserve(size + 128);
    std::uint32_t x = seed;
    while (out.size() < size) {
        // A linear congruential step that wraps modulo 2^32, so a seed yields the same text on
        // every run. Seed 1 gives 1015568748, hence a first line with f68748 and the factor 88.
        x = x * 1664525u + 1013904223u;
        out += fmt::format("export function f{}(a,b){{return a.map(v=>v*{}+b).filter(Boolean)}}\n",
                           x % 100000, x % 97);
    }
    // Cuts the last line short so that the entry has exactly the requested size.
    out.resize(size);
    return {out.begin(), out.end()};
}

const OwnedAssetTable& interface_table() {
    // Built and packed once, on the first call. The benchmarks make that call before their timed
    // loops, so packing never counts, and references into the table stay valid until the program
    // exits.
    static const OwnedAssetTable table = [] {
        std::vector<AssetSource> files;
        files.push_back({"/index.html", {page.begin(), page.end()}});
        files.push_back({"/assets/index-0a1b2c3d.js", script_text(220 * 1024, 1)});
        files.push_back({"/assets/index-0a1b2c3d.css", script_text(40 * 1024, 2)});
        // The unsigned product wraps, and because the multiplier is odd, different values of i
        // cannot give the same name: 0 gives chunk-00000000, 1 gives chunk-9e3779b1. Sizes grow
        // from 4096 to 34304 bytes.
        for (std::uint32_t i = 0; i < 60; ++i)
            files.push_back({fmt::format("/assets/chunk-{:08x}.js", i * 2654435761u),
                             script_text(4 * 1024 + i * 512, 10 + i)});
        for (std::uint32_t i = 0; i < 20; ++i) {
            auto font = script_text(24 * 1024, 100 + i);
            // Only the WOFF2 signature is real; the rest of the entry stays script text and so
            // compresses like it.
            font[0] = 'w', font[1] = 'O', font[2] = 'F', font[3] = '2';
            files.push_back({fmt::format("/assets/KaTeX_Font{}-Regular.woff2", i), font});
        }
        files.push_back({"/assets/pdf.worker-5e6f7a8b.mjs", script_text(1024 * 1024, 3)});
        auto owned = OwnedAssetTable::create(std::move(files));
        if (!owned) {
            fmt::print(stderr, "cannot build the table: {}\n", owned.error().message);
            std::abort();
        }
        return std::move(owned).value();
    }();
    return table;
}

void resolve(benchmark::State& state, std::string_view path) {
    const AssetTable& table = interface_table().table();
    for (auto _ : state) {
        auto found = resolve_asset(table, path);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(resolve, exact_file, std::string_view("/assets/index-0a1b2c3d.js"));
BENCHMARK_CAPTURE(resolve, root, std::string_view("/"));
BENCHMARK_CAPTURE(resolve, route_falls_back_to_page, std::string_view("/settings/account"));
// The captured expression is evaluated inside the call to resolve(), so the temporary string
// outlives the view taken of it.
BENCHMARK_CAPTURE(resolve, long_miss_falls_back, std::string(900, 'a'));

void decompress_entry(benchmark::State& state, std::string_view path) {
    // Looked up before the loop so that only decompression is timed.
    const AssetEntry* entry = interface_table().table().find(path);
    if (!entry) {
        state.SkipWithError("entry missing");
        return;
    }
    for (auto _ : state) {
        auto bytes = decompress(*entry);
        benchmark::DoNotOptimize(bytes);
    }
    // Widened before multiplying, since a 1 MiB entry passes the 32-bit range after a few thousand
    // iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(entry->size));
}
BENCHMARK_CAPTURE(decompress_entry, page, std::string_view("/index.html"));
BENCHMARK_CAPTURE(decompress_entry, main_chunk_220k, std::string_view("/assets/index-0a1b2c3d.js"));
BENCHMARK_CAPTURE(decompress_entry, worker_1m, std::string_view("/assets/pdf.worker-5e6f7a8b.mjs"));

void page_policy_of_index(benchmark::State& state) {
    const AssetTable& table = interface_table().table();
    const AssetEntry* entry = table.find("/index.html");
    // Unpacked once, outside the loop, so the timing covers page_policy() alone.
    auto body = decompress(*entry);
    if (!body) {
        state.SkipWithError("cannot decompress the page");
        return;
    }
    for (auto _ : state) {
        auto response = page_policy(policy, table, "/index.html", *body);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(page_policy_of_index);

}  // namespace
}  // namespace tvq::shell

// Defines main(), so it has to stand outside the namespaces.
BENCHMARK_MAIN();
