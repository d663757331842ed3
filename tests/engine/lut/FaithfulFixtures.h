#pragma once
// Author's cubes made in memory for the faithful rendering's tests, with
// entries spread over the whole lattice (not smooth: every rounding of the
// interpolation shows), and every 8-bit colour in turn.

#include "imaging/TBitmap32.h"
#include "lut/AuthorCube.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace teintelle::test {

// A value in [low, high) from the entry's index and a seed, cheap enough for
// the 200 million values of the largest table.
inline float scatteredValue(std::uint64_t index, std::uint64_t seed, float low, float high)
{
    std::uint64_t h = (index + 1) * 0x9E3779B97F4A7C15ull ^ seed * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return low + (high - low) * float(h >> 40) / float(1 << 24);
}

inline AuthorTable scatteredTable(int size, std::size_t entries, std::uint64_t seed, float low, float high)
{
    AuthorTable table;
    table.size = size;
    table.values.resize(3 * entries);
    for (std::size_t i = 0; i < table.values.size(); ++i)
        table.values[i] = scatteredValue(i, seed, low, high);
    return table;
}

inline AuthorTable scattered3D(int n, std::uint64_t seed, float low = 0.0f, float high = 1.0f)
{
    const auto edge = std::size_t(n);
    return scatteredTable(n, edge * edge * edge, seed, low, high);
}

// A rising curve of `size` entries per channel, from about low to high, each
// channel bent its own way, with a little noise.
inline AuthorTable curve1D(int size, float low, float high)
{
    AuthorTable table;
    table.size = size;
    for (int i = 0; i < size; ++i) {
        const double t = double(i) / (size - 1);
        const double gamma[3] = {0.45, 1.0, 2.2};
        for (std::size_t c = 0; c < 3; ++c) {
            const double noise = 0.002 * (scatteredValue(std::uint64_t(3 * i) + c, 7, -1.0f, 1.0f));
            table.values.push_back(float(low + (high - low) * std::pow(t, gamma[c]) + noise));
        }
    }
    return table;
}

// Every 8-bit colour from `first`, every `step`-th, at most `count`, with an
// alpha that varies too. Red varies fastest, as the lattice does, so that
// neighbouring colours read neighbouring entries even in the largest table.
inline std::size_t colourRun(std::uint32_t first, std::uint32_t step, std::size_t count, std::vector<TColor32>& run)
{
    run.clear();
    for (std::uint64_t colour = first; colour < (1u << 24) && run.size() < count; colour += step) {
        const auto c = TColor32(colour);
        run.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16) | (c * 37u) << 24);
    }
    return run.size();
}

} // namespace teintelle::test
