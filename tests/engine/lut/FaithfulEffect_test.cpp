// The faithful rendering against its plain reference over every 8-bit colour,
// and each vector path against the portable one, bit for bit.
#include "lut/FaithfulEffect.h"
#include "lut/FaithfulTetrahedra.h"
#include "FaithfulFixtures.h"
#include "FaithfulReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace teintelle;
using Path = FaithfulKernel::Path;

namespace {

// Under the sanitizers every colour costs tens of times more: every 61st
// there (61 is prime, so every channel value still comes round).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kColourStep = 61;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint32_t kColourStep = 61;
#else
constexpr std::uint32_t kColourStep = 1;
#endif
#else
constexpr std::uint32_t kColourStep = 1;
#endif

struct Tally {
    std::size_t colours = 0;
    std::size_t nearHalf = 0;    // within 1e-9 of a half level: either level is right
    std::size_t wrong = 0;       // any other colour whose level is not the reference's
    std::size_t pathsDiffer = 0; // a vector path's pixel not the portable path's
    std::size_t alphaChanged = 0;
};

// Every colour through the portable path, compared with the reference, and
// through each vector path the processor has, compared with the portable one.
Tally checkEveryColour(const AuthorCube& cube)
{
    const test::ReferenceChannels channels = test::referenceChannels(cube);
    const FaithfulKernel portable(cube, Path::Portable);
    EXPECT_EQ(portable.path(), Path::Portable);
    std::vector<FaithfulKernel> vectors;
    if (__builtin_cpu_supports("avx2"))
        vectors.emplace_back(cube, Path::Avx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f"))
        vectors.emplace_back(cube, Path::Avx512);
    for (const FaithfulKernel& kernel : vectors)
        EXPECT_NE(kernel.path(), Path::Portable);
    Tally tally;
    constexpr std::size_t kRun = 1 << 16;
    std::vector<TColor32> in, out(kRun), vector(kRun);
    for (std::uint32_t first = 0; first < (1u << 24); first += kRun * kColourStep) {
        const std::size_t count = test::colourRun(first, kColourStep, kRun, in);
        portable.map(in.data(), out.data(), count);
        for (const FaithfulKernel& kernel : vectors) {
            kernel.map(in.data(), vector.data(), count);
            for (std::size_t i = 0; i < count; ++i)
                tally.pathsDiffer += vector[i] != out[i];
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto expected = test::referenceFaithful(cube, channels, in[i]);
            const int got[3] = {int(out[i] >> 16) & 0xFF, int(out[i] >> 8) & 0xFF, int(out[i]) & 0xFF};
            bool near = false, wrong = false;
            for (std::size_t c = 0; c < 3; ++c) {
                near = near || test::nearHalfLevel(expected[c]);
                wrong = wrong || (got[c] != test::referenceLevel(expected[c]) && !test::nearHalfLevel(expected[c]));
            }
            tally.nearHalf += near;
            tally.wrong += wrong;
            tally.alphaChanged += (out[i] >> 24) != (in[i] >> 24);
        }
        tally.colours += count;
    }
    return tally;
}

AuthorCube cubeOf(AuthorTable table3D, AuthorTable shaper = {})
{
    AuthorCube cube;
    cube.cube = std::move(table3D);
    cube.shaper = std::move(shaper);
    return cube;
}

} // namespace

TEST(FaithfulEffect, EveryColourIsTheReferenceRoundedAndEveryPathTheSame)
{
    struct Case {
        const char* what;
        AuthorCube (*make)();
    } cases[] = {
        {"2³", [] { return cubeOf(test::scattered3D(2, 2)); }},
        {"3³", [] { return cubeOf(test::scattered3D(3, 3)); }},
        {"17³", [] { return cubeOf(test::scattered3D(17, 17)); }},
        {"33³", [] { return cubeOf(test::scattered3D(33, 33)); }},
        {"65³", [] { return cubeOf(test::scattered3D(65, 65)); }},
        {"406³, the largest the author's reading takes", [] { return cubeOf(test::scattered3D(kAuthorMax3D, 406)); }},
        {"17³ over a domain wider on one channel, narrower on another",
         [] {
             AuthorCube cube = cubeOf(test::scattered3D(17, 5));
             cube.cube.min = {-0.1, 0.05, -0.25};
             cube.cube.max = {1.1, 0.9, 1.25};
             return cube;
         }},
        {"a shaper of 1024 over its own domain, then 33³",
         [] {
             AuthorCube cube = cubeOf(test::scattered3D(33, 6), test::curve1D(1024, -0.05f, 1.02f));
             cube.shaper.min = {0.02, 0.0, -0.1};
             cube.shaper.max = {0.98, 1.0, 1.1};
             return cube;
         }},
        {"a 1D table of 4096 alone, values beyond 0..1", [] { return cubeOf({}, test::curve1D(4096, -0.2f, 1.3f)); }},
        {"a 1D table of 2 alone", [] { return cubeOf({}, test::curve1D(2, 0.1f, 0.9f)); }},
        {"17³, values from -0.5 to 1.5", [] { return cubeOf(test::scattered3D(17, 8, -0.5f, 1.5f)); }},
        {"17³, values from -16 to 16, the widest margin of single precision",
         [] {
             return cubeOf(test::scattered3D(17, 9, -FaithfulKernel::kSingleMaxEntry, FaithfulKernel::kSingleMaxEntry));
         }},
        {"9³, values from -1000 to 1000", [] { return cubeOf(test::scattered3D(9, 10, -1000.0f, 1000.0f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Tally tally = checkEveryColour(c.make());
        EXPECT_EQ(tally.colours, ((1u << 24) + kColourStep - 1) / kColourStep);
        EXPECT_EQ(tally.wrong, 0u);
        EXPECT_EQ(tally.pathsDiffer, 0u);
        EXPECT_EQ(tally.alphaChanged, 0u);
        // The half-level cases are rare; the count shows they stay so.
        EXPECT_LT(tally.nearHalf, tally.colours / 10000 + 16);
        std::printf("%s: %zu colours, %zu within 1e-9 of a half level\n", c.what, tally.colours, tally.nearHalf);
    }
}

// The AVX-512 path works in single precision while the table's entries are
// small enough for its margin around half levels to settle most pixels.
TEST(FaithfulEffect, SinglePrecisionPathOnlyForModerateEntries)
{
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("avx512f"))
        GTEST_SKIP() << "no AVX-512 on this processor";
    const float limit = FaithfulKernel::kSingleMaxEntry;
    struct Case {
        float entry; // one entry of a 5³ table with the others in 0..1
        Path expected;
    } cases[] = {
        {1.0f, Path::Avx512},
        {-limit, Path::Avx512},
        {limit, Path::Avx512},
        {-2 * limit, Path::Avx2},
        {std::nextafter(limit, 99.0f), Path::Avx2},
        {HUGE_VALF, Path::Avx2},
        {std::nanf(""), Path::Avx2},
    };
    for (const Case& c : cases) {
        AuthorCube cube = cubeOf(test::scattered3D(5, 12));
        cube.cube.values[40] = c.entry;
        EXPECT_EQ(FaithfulKernel(cube, Path::Avx512).path(), c.expected) << c.entry;
        EXPECT_EQ(FaithfulKernel(cube, Path::Best).path(), c.expected) << c.entry;
    }
}

// The effect object: its kind and size, the picture split over threads as
// one run gives it, a run mapped in place.
TEST(FaithfulEffect, AppliesAsItsKernelWhateverTheSplit)
{
    const AuthorCube cube = cubeOf(test::scattered3D(9, 11), test::curve1D(64, 0.0f, 1.0f));
    const auto effect = faithfulEffect(cube);
    EXPECT_EQ(effect->rendering(), Rendering::Faithful);
    EXPECT_EQ(effect->size(), 9);
    EXPECT_EQ(faithfulEffect(cubeOf({}, test::curve1D(64, 0.0f, 1.0f)))->size(), 64);

    TBitmap32 source, two, one;
    source.SetSize(700, 300);
    std::vector<TColor32> run;
    test::colourRun(12345, 797, 700 * 300, run);
    std::copy(run.begin(), run.end(), source.Bits());
    effect->apply(source, two, 2);
    effect->apply(source, one, 1);
    const FaithfulKernel kernel(cube, Path::Portable);
    std::vector<TColor32> expected(run.size());
    kernel.map(run.data(), expected.data(), run.size());
    std::vector<TColor32> inPlace = run;
    effect->map(inPlace.data(), inPlace.data(), inPlace.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        ASSERT_EQ(two.Bits()[i], expected[i]) << i;
        ASSERT_EQ(one.Bits()[i], expected[i]) << i;
        ASSERT_EQ(inPlace[i], expected[i]) << i;
    }
}

// Greys through an identity table stay themselves.
TEST(FaithfulEffect, IdentityKeepsEveryGrey)
{
    AuthorCube cube;
    cube.cube.size = 2;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube.cube.values.insert(cube.cube.values.end(), {float(r), float(g), float(b)});
    const auto identity = faithfulEffect(cube);
    for (TColor32 v = 0; v < 256; ++v) {
        const TColor32 grey = 0xFF000000u | v * 0x010101u;
        TColor32 out = 0;
        identity->map(&grey, &out, 1);
        ASSERT_EQ(out, grey);
    }
}

// A value at exactly half a level goes to the even level on every path.
TEST(FaithfulEffect, HalfLevelsGoToTheEvenLevel)
{
    int ties = 0;
    for (int k = 0; k < 255; ++k) {
        const double value = (k + 0.5) / 255.0;
        if (value * 255.0 != k + 0.5)
            continue; // not a tie once rounded to a double
        ++ties;
        EXPECT_EQ(faithful::level(value), k % 2 == 0 ? k : k + 1) << k;
    }
    EXPECT_GT(ties, 100);
}

// A domain too wide for its width to be a double (9e307 - (-9e307) is beyond
// the largest one) once made every entry of fix's copy 0 and every pixel of
// the rendering black or NaN. Identity 2³ over [min, max]: each input x in
// 0..1 lies at (x - min) / (max - min) of the domain.
TEST(FaithfulEffect, DomainsOfAnyWidthMapWithoutOverflow)
{
    struct Case {
        double min, max;
        double entry;  // every value of fix's copy
        TColor32 grey; // what every colour becomes
    } cases[] = {
        {-1e300, 1e300, 0.5, 0x808080}, {-9e307, 9e307, 0.5, 0x808080}, {-1.7e308, 1.7e308, 0.5, 0x808080},
        {-1.7e308, 0, 1.0, 0xFFFFFF},   {0, 1.7e308, 0.0, 0x000000},
    };
    for (const Case& c : cases) {
        char head[256];
        std::snprintf(head, sizeof head, "DOMAIN_MIN %.17g %.17g %.17g\nDOMAIN_MAX %.17g %.17g %.17g\n", c.min, c.min,
                      c.min, c.max, c.max, c.max);
        SCOPED_TRACE(head);
        std::istringstream text(std::string(head)
                                + "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        const AuthorCube cube = readAuthorCube(text);
        std::string copy;
        cube.writeWindowCopy(2, [&](std::string_view piece) { copy += piece; });
        // Every entry of the window's table holds the expected value (the
        // first written in the form the window takes for a first data line);
        // the author's tables follow it as comments.
        const std::size_t start = copy.find("LUT_3D_SIZE 2\n") + 14;
        std::istringstream lines(copy.substr(start, copy.find('#', start) - start));
        std::size_t values = 0;
        for (std::string word; lines >> word; ++values)
            EXPECT_EQ(std::stod(word), c.entry) << copy;
        EXPECT_EQ(values, 24u);

        const auto effect = faithfulEffect(cube);
        const TColor32 in[] = {0xFF000000, 0xFF123456, 0xFFFFFFFF};
        TColor32 out[3];
        effect->map(in, out, 3);
        for (const TColor32 pixel : out)
            EXPECT_EQ(pixel, 0xFF000000 | c.grey);
    }
}
