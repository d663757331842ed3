#pragma once
// The faithful rendering written out plainly, for the tests: each channel
// through the domains (in extended precision, so that no domain overflows)
// and the shaper, then the tetrahedral interpolation as a weighted sum of the
// four corners of the tetrahedron, found by sorting the fractions. Not the
// kernel's arrangement of the arithmetic: the two agree up to the last bits
// of a double, so after rounding to levels everywhere except within a
// hair of a half level.

#include "lut/AuthorCube.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace teintelle::test {

// Where a value falls on a table of `size` entries over [min, max].
inline void referencePlace(double value, double min, double max, int size, int& below, double& weight)
{
    long double t = (static_cast<long double>(value) - min) / (static_cast<long double>(max) - min);
    t = std::clamp(t, 0.0L, 1.0L) * (size - 1);
    below = std::min(int(t), size - 2);
    weight = double(t - below);
}

// What each channel's 8-bit input becomes before the 3D table: the value
// after the shaper (or the input itself), and its place on the lattice.
struct ReferenceChannels {
    std::array<std::array<double, 256>, 3> value{};
    std::array<std::array<int, 256>, 3> below{};
    std::array<std::array<double, 256>, 3> fraction{};
};

inline ReferenceChannels referenceChannels(const AuthorCube& cube)
{
    ReferenceChannels channels;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            double x = double(v) / 255.0;
            if (cube.shaper.present()) {
                int i = 0;
                double w = 0;
                referencePlace(x, cube.shaper.min[c], cube.shaper.max[c], cube.shaper.size, i, w);
                const auto at = [&](int entry) { return double(cube.shaper.values[3 * std::size_t(entry) + c]); };
                x = at(i) * (1 - w) + at(i + 1) * w;
            }
            channels.value[c][v] = x;
            if (cube.cube.present())
                referencePlace(x, cube.cube.min[c], cube.cube.max[c], cube.cube.size, channels.below[c][v],
                               channels.fraction[c][v]);
        }
    }
    return channels;
}

// The colour, clipped to 0..1, before it is scaled to levels.
inline std::array<double, 3> referenceFaithful(const AuthorCube& cube, const ReferenceChannels& channels,
                                               std::uint32_t pixel)
{
    const std::size_t x[3] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF};
    std::array<double, 3> out{};
    if (!cube.cube.present()) {
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = channels.value[c][x[c]];
    } else {
        const auto n = std::size_t(cube.cube.size);
        const std::size_t stride[3] = {1, n, n * n};
        double f[3];
        std::size_t corner = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            f[c] = channels.fraction[c][x[c]];
            corner += std::size_t(channels.below[c][x[c]]) * stride[c];
        }
        // The axes from the largest fraction to the smallest (insertion sort).
        std::size_t axes[3] = {0, 1, 2};
        for (std::size_t i = 1; i < 3; ++i)
            for (std::size_t j = i; j > 0 && f[axes[j]] > f[axes[j - 1]]; --j)
                std::swap(axes[j], axes[j - 1]);
        const double weight[4] = {1 - f[axes[0]], f[axes[0]] - f[axes[1]], f[axes[1]] - f[axes[2]], f[axes[2]]};
        for (std::size_t k = 0; k < 4; ++k) {
            if (k > 0)
                corner += stride[axes[k - 1]];
            for (std::size_t c = 0; c < 3; ++c)
                out[c] += weight[k] * double(cube.cube.values[3 * corner + c]);
        }
    }
    for (double& value : out)
        value = std::clamp(value, 0.0, 1.0);
    return out;
}

// Levels 0..255 of a value in 0..1: nearest, a tie to even.
inline int referenceLevel(double value) { return int(std::nearbyint(value * 255.0)); }

// Whether the value lies within 1e-9 of a half level, where the kernel and
// the reference may round apart.
inline bool nearHalfLevel(double value)
{
    const double scaled = value * 255.0;
    return std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-9;
}

} // namespace teintelle::test
