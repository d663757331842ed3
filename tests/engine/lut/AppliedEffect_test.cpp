#include "lut/AppliedEffect.h"
#include "lut/AppliqueLut.h"
#include "lut/CubeFixtures.h"
#include "ReferenceLut.h"

#include <gtest/gtest.h>

#include <random>

using namespace teintelle;

namespace {

// A table of edge n with pseudo-random entries, read as the window reads it.
void loadRandomTable(LutTable& table, int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    const auto text = test::cubeText(n, [&](int, int, int, double& r, double& v, double& b) {
        r = value(random);
        v = value(random);
        b = value(random);
    });
    std::int32_t taille = 0;
    ASSERT_EQ(test::readText(text, table, taille), CubeStatus::Loaded);
}

// Every 8-bit colour once, with an alpha that varies too.
void fillWithEveryColour(TBitmap32& picture)
{
    picture.SetSize(4096, 4096);
    for (std::uint32_t i = 0; i < 4096u * 4096u; ++i)
        picture.Bits()[i] = ((i * 37u) << 24) | i;
}

} // namespace

// The described rendering is the window's application bit for bit (which its
// own tests hold against the plain reference), over every input colour,
// whether applied as a whole picture or pixel run by pixel run.
TEST(AppliedEffect, DescribedRenderingEqualsTheReferenceForEveryColour)
{
    TBitmap32 source;
    fillWithEveryColour(source);
    for (const int n : {1, 2, 3, 17, 33, 65}) {
        SCOPED_TRACE(n);
        LutTable table;
        loadRandomTable(table, n, unsigned(n));
        const auto effect = describedEffect(table);
        EXPECT_EQ(effect->rendering(), Rendering::Described);
        EXPECT_EQ(effect->size(), n);

        TBitmap32 whole;
        effect->apply(source, whole);
        std::vector<TColor32> inRuns(1000);
        std::size_t mismatches = 0;
        TBitmap32 window;
        float coef = 0;
        AppliqueLut(source, window, table, n, coef);
        for (std::size_t i = 0; i < 4096u * 4096u; ++i)
            mismatches += whole.Bits()[i] != window.Bits()[i];
        for (std::size_t i = 0; i < 4096u * 4096u; i += 9973)
            mismatches += whole.Bits()[i] != test::referencePixel(source.Bits()[i], table, n);
        for (std::size_t i = 0; i + 1000 <= 4096u * 4096u; i += 1234567) {
            effect->map(source.Bits() + i, inRuns.data(), 1000);
            for (std::size_t j = 0; j < 1000; ++j)
                mismatches += inRuns[j] != whole.Bits()[i + j];
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The effect keeps its own copy: a later read into the window's table does
// not change what an export still running applies.
TEST(AppliedEffect, KeepsItsOwnCopyOfTheTable)
{
    LutTable table;
    loadRandomTable(table, 17, 1);
    const auto effect = describedEffect(table);
    TBitmap32 source, before, after;
    source.SetSize(256, 1);
    for (std::uint32_t x = 0; x < 256; ++x)
        source.pixel(std::int32_t(x), 0) = 0xFF000000u | (x << 16) | ((255 - x) << 8) | (x / 2);
    effect->apply(source, before);
    loadRandomTable(table, 17, 2);
    effect->apply(source, after);
    EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 256, after.Bits()));
}

TEST(AppliedEffect, AnEmptyTableIsRefused)
{
    const LutTable empty;
    EXPECT_THROW(describedEffect(empty), Error);
}
