/*
 * Maps a bitmap through a 3D lookup table. coefForSize gives the lattice cell width. AppliqueLut
 * first sets coef and resizes the destination, then checks the table against the size. It builds a
 * LutKernel and the kernel's paired corners, and splits the pixel range over threads. Each thread
 * maps its own slice of source into the same slice of destination.
 */
#include "lut/AppliqueLut.h"

#include "lut/LutKernel.h"
#include "lut/ParallelMap.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace teintelle {

float coefForSize(std::int32_t n)
{
    // A size of zero gives infinity instead of a division by zero; for example, size 16 gives 256
    // / 16 = 16.
    if (n == 0)
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(256.0L / static_cast<long double>(n));
}

void AppliqueLut(const TBitmap32& source, TBitmap32& destination, const LutTable& table,
                 std::int32_t size, float& coef)
{
    AppliqueLut(source, destination, table, size, coef, 0);
}

void AppliqueLut(const TBitmap32& source, TBitmap32& destination, const LutTable& table,
                 std::int32_t size, float& coef, unsigned threads)
{
    coef = coefForSize(size);
    destination.SetSize(source.Width(), source.Height());
    try {
        // These early returns still leave destination resized, holding whatever SetSize left in
        // it.
        if (size < 1 || table.taille() != size)
            return; // the first pixel would fail: nothing is written
        const auto pixels = std::size_t(source.Width()) * std::size_t(source.Height());
        if (pixels == 0)
            return;
        const LutKernel kernel(size, coef);
        const auto* entries = reinterpret_cast<const std::uint8_t*>(table.data());
        const std::vector<std::uint64_t> paired = kernel.pairCorners(entries, pixels);
        // When pairCorners gives nothing, the kernel receives null and works from the entries
        // alone.
        const std::uint64_t* pairedOrNone = paired.empty() ? nullptr : paired.data();
        const TColor32* from = source.Bits();
        TColor32* to = destination.Bits();
        // Each slice [begin, end) is disjoint, so threads never write the same pixel.
        mapInParallel(pixels, usefulThreads(threads, pixels), [&](std::size_t begin, std::size_t end) {
            kernel.map(from + begin, to + begin, end - begin, entries, pairedOrNone);
        });
    } catch (...) {
        // The loop's guard: a failure stops it silently.
    }
}

} // namespace teintelle
