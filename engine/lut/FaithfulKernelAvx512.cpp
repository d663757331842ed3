// The faithful kernel's AVX-512 path: sixteen pixels at a time, each channel
// of them in one vector of floats, the look-ups and the four corners gathered.
//
// Why its levels are the double paths' own. Let M be the largest magnitude of
// an entry and u = 2^-24 the relative rounding error of a float. Against the
// double path's value for the same pixel, the single-precision value differs
// by at most:
//   - 6uM for the fractions rounded to floats: each moves by at most u, and
//     the interpolation is continuous and piecewise linear across the cell's
//     tetrahedra, each partial derivative the difference of two entries (at
//     most 2M). So choosing the tetrahedron from the floats' comparisons is
//     safe: where they tie and the doubles do not, both tetrahedra give the
//     same exact value at the floats' point.
//   - 9uM for the three steps value + f * (c' - c), each a fused multiply-add
//     of a rounded difference: the difference's rounding costs at most 2uM
//     (f <= 1, |c' - c| <= 2M), the step's own at most uM, because every
//     partial sum is a convex combination of entries (the sorted fractions
//     make its weights 1 - f1, f1 - f2, ...), so at most M in magnitude.
//   - a negligible amount (below 2^-49 M) for the double path's own roundings.
// Clipping to 0..1 does not widen the gap; scaling by 255 multiplies it by
// 255 and adds at most 128u (half a float's step below 256), so the scaled
// values differ by less than 255u (16M + 1) levels. The margin, twice that
// (far more than its own rounding to a float), is kept around every half
// level: a float result nearer a half level than the margin sends its pixel
// to the double path (mapAvx2, the portable path's bits); any other lies on
// the same side of the same half level as the double result, so rounds to the
// same level (and neither is a tie). With entries in 0..1 the margin is
// 5.2e-4 of a level and about one pixel in 300 goes to the double path; with
// |entries| up to kSingleMaxEntry it is 7.8e-3, beyond which the constructor
// takes the AVX2 path instead. The tests compare this path with the portable
// one over every 8-bit colour; without the margin they see it differ.
#include "lut/FaithfulKernel.h"

// GCC 12's AVX-512 intrinsics (shifts, min/max, conversions) start from a
// deliberately undefined vector, which its uninitialised-use warnings flag.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

namespace teintelle {

bool FaithfulKernel::processorHasAvx512()
{
    static const bool available = __builtin_cpu_supports("avx512f");
    return available;
}

float FaithfulKernel::singleMargin(float largestEntry)
{
    constexpr double u = 1.0 / (1 << 24);
    return float(2 * 255 * u * (16 * double(largestEntry) + 1));
}

#define TEINTELLE_AVX512 __attribute__((target("avx512f")))

namespace {

TEINTELLE_AVX512 inline __m512i byteOf(__m512i pixels, int shift)
{
    return _mm512_and_si512(_mm512_srli_epi32(pixels, unsigned(shift)), _mm512_set1_epi32(0xFF));
}

// One corner of the sixteen pixels' tetrahedra, a channel per vector. Red
// and green are gathered as one 64-bit pair per pixel (two gathers of eight
// rather than two of sixteen), then sorted apart.
struct Corner {
    __m512 red, green, blue;
};

TEINTELLE_AVX512 inline Corner gatherCorner(const float* lattice, __m512i entry)
{
    const __m512i pairs = _mm512_slli_epi32(entry, 1); // an entry is two pairs
    const __m512 low = _mm512_castsi512_ps(_mm512_i32gather_epi64(_mm512_castsi512_si256(pairs), lattice, 8));
    const __m512 high = _mm512_castsi512_ps(_mm512_i32gather_epi64(_mm512_extracti64x4_epi64(pairs, 1), lattice, 8));
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    return {_mm512_permutex2var_ps(low, even, high), _mm512_permutex2var_ps(low, odd, high),
            _mm512_i32gather_ps(_mm512_slli_epi32(entry, 2), lattice + 2, 4)};
}

// The value of one channel at the sixteen pixels, before clipping.
TEINTELLE_AVX512 inline __m512 interpolate(__m512 c0, __m512 c1, __m512 c2, __m512 c3, __m512 first, __m512 second,
                                           __m512 third)
{
    __m512 value = _mm512_fmadd_ps(first, _mm512_sub_ps(c1, c0), c0);
    value = _mm512_fmadd_ps(second, _mm512_sub_ps(c2, c1), value);
    return _mm512_fmadd_ps(third, _mm512_sub_ps(c3, c2), value);
}

} // namespace

TEINTELLE_AVX512 void FaithfulKernel::mapAvx512(const TColor32* source, TColor32* destination, std::size_t count) const
{
    // The second and third corners' offsets from the first, by tetrahedron code.
    alignas(64) std::uint32_t second[16] = {}, third[16] = {};
    for (std::size_t code = 0; code < corners_.size(); ++code) {
        second[code] = corners_[code][0];
        third[code] = corners_[code][1];
    }
    const __m512i secondOf = _mm512_load_si512(second);
    const __m512i thirdOf = _mm512_load_si512(third);
    const __m512i farOf = _mm512_set1_epi32(int(farCorner_));
    const __m512 zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(255.0f);
    const __m512 settled = _mm512_set1_ps(0.5f - singleMargin_);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    const float* lattice = entries_.front().value;
    const auto* offsets = reinterpret_cast<const int*>(offsets_.data()->data());

    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i pixels = _mm512_loadu_si512(source + i);
        const __m512i red = byteOf(pixels, 16), green = byteOf(pixels, 8), blue = byteOf(pixels, 0);
        const __m512i base = _mm512_add_epi32(
            _mm512_add_epi32(_mm512_i32gather_epi32(red, offsets, 4), _mm512_i32gather_epi32(green, offsets + 256, 4)),
            _mm512_i32gather_epi32(blue, offsets + 512, 4));
        const __m512 fr = _mm512_i32gather_ps(red, singleFractions_[0].data(), 4);
        const __m512 fg = _mm512_i32gather_ps(green, singleFractions_[1].data(), 4);
        const __m512 fb = _mm512_i32gather_ps(blue, singleFractions_[2].data(), 4);

        // tetrahedronCode's three bits, and the fractions sorted.
        __m512i code = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(fr, fg, _CMP_GT_OQ), _mm512_set1_epi32(1));
        code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fg, fb, _CMP_GT_OQ), code, _mm512_set1_epi32(2));
        code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fr, fb, _CMP_GT_OQ), code, _mm512_set1_epi32(4));
        const __m512 high = _mm512_max_ps(fr, fg), low = _mm512_min_ps(fr, fg);
        const __m512 first = _mm512_max_ps(high, fb);
        const __m512 middle = _mm512_max_ps(low, _mm512_min_ps(high, fb));
        const __m512 last = _mm512_min_ps(low, fb);

        const Corner c0 = gatherCorner(lattice, base);
        const Corner c1 = gatherCorner(lattice, _mm512_add_epi32(base, _mm512_permutexvar_epi32(code, secondOf)));
        const Corner c2 = gatherCorner(lattice, _mm512_add_epi32(base, _mm512_permutexvar_epi32(code, thirdOf)));
        const Corner c3 = gatherCorner(lattice, _mm512_add_epi32(base, farOf));
        const __m512 values[3] = {
            interpolate(c0.red, c1.red, c2.red, c3.red, first, middle, last),
            interpolate(c0.green, c1.green, c2.green, c3.green, first, middle, last),
            interpolate(c0.blue, c1.blue, c2.blue, c3.blue, first, middle, last),
        };
        __m512i out = _mm512_and_si512(pixels, alpha);
        __mmask16 unsettled = 0;
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            const __m512 value = values[c];
            const __m512 scaled = _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(value, zero), one), scale);
            const __m512 level = _mm512_roundscale_ps(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            unsettled |= _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(scaled, level)), settled, _CMP_GE_OQ);
            out = _mm512_or_si512(out, _mm512_slli_epi32(_mm512_cvttps_epi32(level), unsigned(16 - 8 * c)));
        }
        _mm512_storeu_si512(destination + i, out);

        if (unsettled != 0) {
            // The source may be the destination: the pixels as they were.
            alignas(64) TColor32 kept[16];
            _mm512_store_si512(kept, pixels);
            for (unsigned lanes = unsettled; lanes != 0; lanes &= lanes - 1) {
                const auto lane = unsigned(__builtin_ctz(lanes));
                mapAvx2(kept + lane, destination + i + lane, 1);
            }
        }
    }
    mapAvx2(source + i, destination + i, count - i);
}

#undef TEINTELLE_AVX512

} // namespace teintelle
