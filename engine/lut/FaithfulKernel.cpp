// The faithful kernel's preparation and its portable path. Compiled with
// -ffp-contract=off, as is the AVX2 path: no product and sum may fuse into
// one rounding in one path and not in the other.
#include "lut/FaithfulKernel.h"

#include "lut/FaithfulTetrahedra.h"

#include <algorithm>
#include <cmath>

namespace teintelle {

// size_ and lattice_ must be set before prepareCurves, which reads both. prepareLattice must run
// before the path is chosen, because it sets singleMargin_. Without a lattice, singleMargin_ stays
// 0.5, which fails the < 0.5 test, so Avx512 is never chosen.
FaithfulKernel::FaithfulKernel(const AuthorCube& cube, Path path)
{
    lattice_ = cube.cube.present();
    size_ = lattice_ ? cube.cube.size : cube.shaper.size;
    if (lattice_)
        prepareLattice(cube.cube);
    prepareCurves(cube);
    const bool avx2 = processorHasAvx2();
    const bool avx512 = avx2 && processorHasAvx512() && singleMargin_ < 0.5f;
    // Best or Avx512 on a processor with AVX-512 gives Avx512. Avx512 without that support, or
    // Best or Avx2, gives Avx2 when AVX2 is present. Portable, or any request on a processor
    // without AVX2, gives Portable.
    if ((path == Path::Best || path == Path::Avx512) && avx512)
        path_ = Path::Avx512;
    else if (path != Path::Portable && avx2)
        path_ = Path::Avx2;
    else
        path_ = Path::Portable;
}

void FaithfulKernel::prepareCurves(const AuthorCube& cube)
{
    for (std::size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            // Each of the 256 input levels is prepared once, for example v = 255 gives 1.0, so a
            // pixel later needs only table look-ups.
            double value = v / 255.0;
            if (cube.shaper.present())
                value = shapedValue(cube.shaper, value, c);
            if (!lattice_) {
                curves_[c][std::size_t(v)] = faithful::level(value);
                continue;
            }
            const TablePosition at = tablePosition(value, cube.cube.min[c], cube.cube.max[c], size_);
            // Scaling the lower index by the channel's stride lets map add the three channels'
            // offsets to get the cell's lower corner. For example, with N = 33 and green's lower
            // index 2, green contributes 66.
            offsets_[c][std::size_t(v)] = std::uint32_t(at.below) * faithful::stride(size_, c);
            fractions_[c][std::size_t(v)] = at.weight;
            singleFractions_[c][std::size_t(v)] = float(at.weight);
        }
    }
}

void FaithfulKernel::prepareLattice(const AuthorTable& table)
{
    const std::size_t count = table.values.size() / 3;
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        entries_[i] = {{table.values[3 * i], table.values[3 * i + 1], table.values[3 * i + 2], 0.0f}};
    float largest = 0.0f;
    for (const float value : table.values)
        largest = std::isfinite(value) ? std::max(largest, std::fabs(value)) : HUGE_VALF;
    // Entries within 0..1 give largest 1, so the margin is 2·255·2^-24·17 ≈ 5.2e-4 of a level.
    singleMargin_ = largest <= kSingleMaxEntry ? singleMargin(largest) : 0.5f;
    for (unsigned code = 0; code < faithful::kTetrahedra.size(); ++code) {
        const auto& order = faithful::kTetrahedra[code];
        const std::uint32_t first = faithful::stride(size_, order[0]);
        // The second corner steps from the lower corner along the axis listed first in the order;
        // the third adds a step along the axis listed second.
        corners_[code] = {first, first + faithful::stride(size_, order[1])};
    }
    farCorner_ = faithful::stride(size_, 0) + faithful::stride(size_, 1) + faithful::stride(size_, 2);
}

void FaithfulKernel::map(const TColor32* source, TColor32* destination, std::size_t count) const
{
    // A 1D table alone always goes through the byte curves, whatever path_ holds.
    if (!lattice_)
        mapCurves(source, destination, count);
    else if (path_ == Path::Avx512)
        mapAvx512(source, destination, count);
    else if (path_ == Path::Avx2)
        mapAvx2(source, destination, count);
    else
        mapPortable(source, destination, count);
}

void FaithfulKernel::mapCurves(const TColor32* source, TColor32* destination, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 s = source[i];
        // Alpha is kept, and each channel is replaced through its own 256-entry curve.
        destination[i] = (s & 0xFF000000u) | TColor32(curves_[0][(s >> 16) & 0xFF]) << 16
                         | TColor32(curves_[1][(s >> 8) & 0xFF]) << 8 | curves_[2][s & 0xFF];
    }
}

void FaithfulKernel::mapPortable(const TColor32* source, TColor32* destination, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 s = source[i];
        const std::size_t x[3] = {(s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF};
        const double f[3] = {fractions_[0][x[0]], fractions_[1][x[1]], fractions_[2][x[2]]};
        const std::size_t base = std::size_t(offsets_[0][x[0]]) + offsets_[1][x[1]] + offsets_[2][x[2]];
        const unsigned code = faithful::tetrahedronCode(f[0], f[1], f[2]);
        const auto& order = faithful::kTetrahedra[code];
        const float* c0 = entries_[base].value;
        const float* c1 = entries_[base + corners_[code][0]].value;
        const float* c2 = entries_[base + corners_[code][1]].value;
        const float* c3 = entries_[base + farCorner_].value;
        const double fa = f[order[0]], fb = f[order[1]], fc = f[order[2]];
        TColor32 out = s & 0xFF000000u;
        for (std::size_t c = 0; c < 3; ++c) {
            // Each float entry widens to double exactly. Differences and sums are taken in this
            // order, unfused, so the result has the same bits as the AVX2 path.
            double value = c0[c];
            value = value + fa * (double(c1[c]) - double(c0[c]));
            value = value + fb * (double(c2[c]) - double(c1[c]));
            value = value + fc * (double(c3[c]) - double(c2[c]));
            // Channel 0 (red) goes to bits 16 to 23, and channel 2 (blue) to bits 0 to 7.
            out |= TColor32(faithful::level(value)) << (16 - 8 * c);
        }
        destination[i] = out;
    }
}

} // namespace teintelle
