// The perfect-hash function behind the embedded asset table.
//
// A table of n keys is split into buckets by one part of a seeded 64-bit hash; every bucket gets a
// displacement pair (d1, d2) chosen at build time so that each key lands in a slot of its own:
//
//     bucket = g % n_displacements
//     slot   = (f1 + d1 * f2 + d2) % n            (32-bit wrapping arithmetic)
//
// g, f1 and f2 are three 32-bit values derived from the key's hash under the table's seed. The
// packer (build time) and the lookup (run time) both use this header, so they cannot disagree.
// Everything here is constexpr, allocation-free and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tvq::shell::phf {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

struct Hashes {
    std::uint32_t g = 0;   // chooses the bucket
    std::uint32_t f1 = 0;  // with f2 and the bucket's displacement, chooses the slot
    std::uint32_t f2 = 0;
};

// The 64-bit finaliser of SplitMix64: a bijection that spreads every input bit over the output.
constexpr std::uint64_t mix(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Seeded 64-bit hash of a key: eight bytes at a time (little-endian), each word folded into the
// state through mix(); the length is part of the initial state so "a" and "a\0" differ.
constexpr std::uint64_t hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = mix(seed ^ (static_cast<std::uint64_t>(key.size()) * 0x9e3779b97f4a7c15ULL));
    std::size_t i = 0;
    while (i < key.size()) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8 && i < key.size(); ++b, ++i) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * b);
        }
        h = mix(h ^ word) + 0x9e3779b97f4a7c15ULL;
    }
    return mix(h);
}

constexpr Hashes split(std::uint64_t h) noexcept {
    const std::uint64_t second = mix(h ^ 0x2545f4914f6cdd1dULL);
    return Hashes{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
                  static_cast<std::uint32_t>(second >> 32)};
}

constexpr Hashes hashes(std::string_view key, std::uint64_t seed) noexcept {
    return split(hash(key, seed));
}

// Bucket of a key; n_displacements must not be 0.
constexpr std::size_t bucket(const Hashes& h, std::size_t n_displacements) noexcept {
    return static_cast<std::size_t>(h.g % static_cast<std::uint64_t>(n_displacements));
}

// Slot of a key in a table of n entries (n > 0) under its bucket's displacement.
constexpr std::size_t slot(const Hashes& h, Displacement d, std::size_t n) noexcept {
    const std::uint32_t mixed = h.f1 + d.d1 * h.f2 + d.d2;  // unsigned: wraps by definition
    return static_cast<std::size_t>(mixed % static_cast<std::uint64_t>(n));
}

// The one slot a key can occupy, or n when the table is empty or has no displacements.
constexpr std::size_t index(std::string_view key, std::uint64_t seed,
                            std::span<const Displacement> displacements, std::size_t n) noexcept {
    if (n == 0 || displacements.empty()) {
        return n;
    }
    const Hashes h = hashes(key, seed);
    return slot(h, displacements[bucket(h, displacements.size())], n);
}

}  // namespace tvq::shell::phf
