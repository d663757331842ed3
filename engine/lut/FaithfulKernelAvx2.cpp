// The faithful kernel's AVX2 path: one pixel at a time, its three channels
// side by side in one vector of four doubles, each corner one aligned load
// widened to double. The same operations in the same order as the portable
// path, none fused (this file is compiled with -ffp-contract=off), so both
// give the same bits. The sorted fractions come from minima and maxima, which
// give the very values the portable path picks by the tetrahedron's order.
#include "lut/FaithfulKernel.h"

#include "lut/FaithfulTetrahedra.h"

#include <immintrin.h>

#include <algorithm>

namespace teintelle {

bool FaithfulKernel::processorHasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

#define TEINTELLE_AVX2 __attribute__((target("avx2")))

namespace {

TEINTELLE_AVX2 inline __m256d corner(const FaithfulKernel::Entry* entries, std::size_t index)
{
    return _mm256_cvtps_pd(_mm_load_ps(entries[index].value));
}

} // namespace

TEINTELLE_AVX2 void FaithfulKernel::mapAvx2(const TColor32* source, TColor32* destination, std::size_t count) const
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d scale = _mm256_set1_pd(255.0);
    // Levels of red, green, blue (32-bit lanes 0, 1, 2) into bytes 2, 1, 0.
    const __m128i pack = _mm_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const Entry* entries = entries_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 s = source[i];
        const std::size_t red = (s >> 16) & 0xFF, green = (s >> 8) & 0xFF, blue = s & 0xFF;
        const double fr = fractions_[0][red], fg = fractions_[1][green], fb = fractions_[2][blue];
        const std::size_t base = std::size_t(offsets_[0][red]) + offsets_[1][green] + offsets_[2][blue];
        const unsigned code = faithful::tetrahedronCode(fr, fg, fb);
        const double high = std::max(fr, fg), low = std::min(fr, fg);
        const __m256d first = _mm256_set1_pd(std::max(high, fb));
        const __m256d second = _mm256_set1_pd(std::max(low, std::min(high, fb)));
        const __m256d third = _mm256_set1_pd(std::min(low, fb));

        const __m256d c0 = corner(entries, base);
        const __m256d c1 = corner(entries, base + corners_[code][0]);
        const __m256d c2 = corner(entries, base + corners_[code][1]);
        const __m256d c3 = corner(entries, base + farCorner_);
        __m256d value = _mm256_add_pd(c0, _mm256_mul_pd(first, _mm256_sub_pd(c1, c0)));
        value = _mm256_add_pd(value, _mm256_mul_pd(second, _mm256_sub_pd(c2, c1)));
        value = _mm256_add_pd(value, _mm256_mul_pd(third, _mm256_sub_pd(c3, c2)));

        value = _mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(value, zero), one), scale);
        const __m256d rounded = _mm256_round_pd(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m128i levels = _mm_shuffle_epi8(_mm256_cvttpd_epi32(rounded), pack);
        destination[i] = (s & 0xFF000000u) | TColor32(_mm_cvtsi128_si32(levels));
    }
}

#undef TEINTELLE_AVX2

} // namespace teintelle
