#pragma once
// The faithful rendering's arithmetic: an effect applied as its author's
// program applies it, prepared once per effect.
//
// Each 8-bit input v is taken as v / 255, mapped from the first table's input
// domain (an input outside it taken at its edge) and through the 1D shaper
// (linear interpolation) when there is one, then from the 3D table's domain
// onto its lattice 0..N-1 (outside: at its edge), and interpolated inside its
// cell by tetrahedral interpolation. A 1D table alone: linear per channel.
// Values outside 0..1 are kept until the end; the result is clipped to 0..1,
// scaled by 255 and rounded to the nearest level, a tie to the even one (the
// rounding of every other step of the engine). Every step is in double
// precision; the author's values are single precision as read, so widening
// them to double when they are loaded is exact.
//
// Tetrahedral rather than trilinear: it is what most grading programs and
// ffmpeg use by default, so the result is the one the author saw; it is exact
// on the cube's diagonal (greys stay on the table's own grey axis); and it
// reads 4 entries a pixel instead of 8.
//
// Since each channel's input is one of 256 values, everything that concerns
// one channel alone (domains, shaper, lattice index and fraction) is worked
// out for each of them when the kernel is made; a pixel then costs three
// look-ups, three comparisons, four entry reads and the interpolation.

#include "imaging/TBitmap32.h"
#include "lut/AuthorCube.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace teintelle {

class FaithfulKernel {
public:
    enum class Path {
        Best,     // the fastest path the processor has
        Portable, // plain 64-bit code
        Avx2,     // AVX2: the three channels of a pixel in one vector of four doubles
        Avx512,   // AVX-512: sixteen pixels in single precision, a pixel near a
                  // half level done again by the AVX2 path (same bits as Portable)
    };

    // Throws std::bad_alloc when the lattice's copy cannot be had. The cube
    // must hold a 3D table, a 1D table, or both (as readAuthorCube gives).
    explicit FaithfulKernel(const AuthorCube& cube, Path path = Path::Best);

    // Maps count pixels from source to destination, alpha kept. The two may
    // be the same array.
    void map(const TColor32* source, TColor32* destination, std::size_t count) const;

    // The 3D table's edge N, or the 1D table's length when it is alone.
    int size() const { return size_; }
    // The memory of its copy of the lattice (none for a 1D table alone).
    std::size_t latticeBytes() const { return entries_.size() * sizeof(Entry); }
    // Which path map runs (never Best): a path the processor lacks gives the
    // portable one. Avx512 needs AVX2 too, and a lattice whose entries all lie
    // within +-kSingleMaxEntry (beyond, single precision is too coarse to
    // settle most pixels): else it gives Avx2. A 1D table alone is three byte
    // look-ups on every path.
    Path path() const { return path_; }
    // The largest magnitude of an entry for which the Avx512 path is taken.
    static constexpr float kSingleMaxEntry = 16.0f;

    // One lattice entry: red, green, blue and a pad, for one aligned load.
    struct alignas(16) Entry {
        float value[4];
    };

private:
    void prepareCurves(const AuthorCube& cube);
    void prepareLattice(const AuthorTable& table);
    void mapCurves(const TColor32* source, TColor32* destination, std::size_t count) const;
    void mapPortable(const TColor32* source, TColor32* destination, std::size_t count) const;
    void mapAvx2(const TColor32* source, TColor32* destination, std::size_t count) const;
    void mapAvx512(const TColor32* source, TColor32* destination, std::size_t count) const;
    static bool processorHasAvx2();
    static bool processorHasAvx512();
    static float singleMargin(float largestEntry);

    int size_ = 0;
    Path path_ = Path::Portable;
    bool lattice_ = false; // false: a 1D table alone, applied through curves_

    // 1D table alone: the output byte of each channel and input value.
    std::array<std::array<std::uint8_t, 256>, 3> curves_{};

    // 3D table: for each channel and input value, the lattice index of its
    // lower entry times the channel's stride (1, N, N^2), and its fraction
    // inside the cell.
    std::array<std::array<std::uint32_t, 256>, 3> offsets_{};
    std::array<std::array<double, 256>, 3> fractions_{};
    // For each order of the fractions (see tetrahedronCode), the offsets of
    // the second and third corners from the first.
    std::array<std::array<std::uint32_t, 2>, 8> corners_{};
    std::uint32_t farCorner_ = 0; // 1 + N + N^2
    std::vector<Entry> entries_;  // N^3, red fastest

    // The single-precision path's: each fraction rounded to a float, and how
    // near a half level (in levels) its result must not come for its level
    // to be the double paths' (FaithfulKernelAvx512.cpp says why).
    std::array<std::array<float, 256>, 3> singleFractions_{};
    float singleMargin_ = 0.5f;
};

} // namespace teintelle
