// The author's tables a window's copy carries after its own table: read back
// bit for bit by the author's reading, never seen by the window's.
#include "lut/AuthorCube.h"
#include "lut/CarriedTables.h"

#include "lut/CubeCheck.h"
#include "lut/CubeFixtures.h"
#include "lut/CubeNumbers.h"
#include "lut/LutTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace teintelle;

namespace {

AuthorCube readText(const std::string& text)
{
    std::istringstream in(text);
    return readAuthorCube(in);
}

std::string copyText(const AuthorCube& cube, int requested = 0)
{
    std::string text;
    cube.writeWindowCopy(cube.copySize(requested), [&text](std::string_view piece) { text += piece; });
    return text;
}

// A table as the author's reading gives it: for a 3D table, the window's
// bytes beside the values.
AuthorTable table(int size, CubeRgb min, CubeRgb max, std::vector<float> values)
{
    AuthorTable t;
    t.size = size;
    t.min = min;
    t.max = max;
    t.values = std::move(values);
    if (t.values.size() != 3 * std::size_t(size))
        for (const float value : t.values)
            t.bytes.push_back(cube::storedChannel(std::clamp<long double>(value, 0, 1)));
    return t;
}

// Entries of a 3D table of edge n, each channel from f(r, g, b, channel).
template <typename F>
std::vector<float> entries3D(int n, F f)
{
    std::vector<float> values;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < 3; ++c)
                    values.push_back(f(r, g, b, c));
    return values;
}

// Floats of every kind the author's tables hold: short decimals, long
// fractions, large and tiny magnitudes, negative zero, subnormals.
std::vector<float> numbersOfEverySize()
{
    std::vector<float> values = {0.0f, -0.0f, 0.1f, 1.1f, 1.0f / 3, 64.0f, -0.25f, 1e6f, -1e6f,
                                 std::numeric_limits<float>::denorm_min(), 1e-30f, 0.999977112f};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> exponent(-40, 6);
    while (values.size() % 3 != 0 || values.size() < 3000) {
        const double magnitude = std::pow(10.0, exponent(random));
        values.push_back(float(random() % 2 ? magnitude : -magnitude));
    }
    return values;
}

struct Carrying {
    const char* name;
    AuthorCube cube;
};

std::vector<Carrying> carryingCubes()
{
    const CubeRgb zero{0, 0, 0}, one{1, 1, 1};
    std::vector<Carrying> cases(5);
    cases[0].name = "a 1D curve climbing to 64 over a domain";
    cases[0].cube.shaper = table(6, {-0.125, -0.125, -0.125}, {1.25, 1.25, 1.25},
                                 {0, 0, 0, 0.5f, 0.4f, 0.6f, 2, 2, 2, 8, 7.5f, 8, 30, 31, 29, 64, 64, 64});
    cases[1].name = "a 3D table reaching beyond 0..1, kept at its size";
    cases[1].cube.cube = table(3, zero, one, entries3D(3, [](int r, int g, int b, int c) {
                                   return float(0.88 * (c == 0 ? r : c == 1 ? g : b) - 0.1 + 0.013 * (r + 2 * g + 3 * b));
                               }));
    cases[2].name = "a shaper, then a 3D table over a range";
    cases[2].cube.shaper = table(4, {-0.1, -0.2, -0.3}, {1.1, 1.2, 1.3}, {0, 0, 0, 0.2f, 0.3f, 0.4f, 1.2f, 1.1f, 1.0f, 2, 2, 2});
    cases[2].cube.cube = table(2, {0, 0, 0}, {2, 2, 2}, entries3D(2, [](int r, int g, int b, int c) {
                                   return float(c == 0 ? r : c == 1 ? g : b) * 0.9f + 0.05f;
                               }));
    cases[3].name = "a 3D table over a domain of its own on each channel";
    cases[3].cube.cube = table(2, {-1, 0, 0.25}, {2, 1.5, 1e300}, entries3D(2, [](int r, int g, int b, int c) {
                                   return float(c == 0 ? g : c == 1 ? b : r);
                               }));
    cases[4].name = "a 1D table of numbers of every size";
    const std::vector<float> numbers = numbersOfEverySize();
    cases[4].cube.shaper = table(int(numbers.size() / 3), zero, one, numbers);
    return cases;
}

std::vector<std::uint32_t> bits(const std::vector<float>& values)
{
    std::vector<std::uint32_t> out(values.size());
    if (!values.empty())
        std::memcpy(out.data(), values.data(), values.size() * sizeof(float));
    return out;
}

void expectSameTable(const AuthorTable& read, const AuthorTable& written)
{
    EXPECT_EQ(read.size, written.size);
    EXPECT_EQ(read.min, written.min);
    EXPECT_EQ(read.max, written.max);
    EXPECT_EQ(bits(read.values), bits(written.values));
}

// The window's table of a text, in file order; empty when it does not load.
std::vector<TLutValeur> windowTable(const std::string& text)
{
    LutTable lut;
    std::int32_t taille = 0;
    if (test::readText(text, lut, taille) != CubeStatus::Loaded)
        return {};
    return std::vector<TLutValeur>(lut.data(), lut.data() + lut.entryCount());
}

bool sameEntries(const std::vector<TLutValeur>& a, const std::vector<TLutValeur>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TLutValeur)) == 0);
}

// The copy without what follows its table.
std::string windowPart(const std::string& copy) { return copy.substr(0, copy.find("\n#") + 1); }

// A copy that carries tables, its window's table at line 2 onwards.
std::string carryingCopy() { return copyText(carryingCubes()[1].cube); }

} // namespace

TEST(CarriedTables, TheAuthorsTablesComeBackBitForBitAndTheWindowReadsItsTableAsBefore)
{
    for (const Carrying& c : carryingCubes()) {
        SCOPED_TRACE(c.name);
        const int size = c.cube.copySize(0);
        ASSERT_TRUE(c.cube.copyCarriesTables(size));
        const std::string copy = copyText(c.cube);

        const AuthorCube back = readText(copy);
        EXPECT_EQ(back.carried, CarriedTables::Taken);
        expectSameTable(back.shaper, c.cube.shaper);
        expectSameTable(back.cube, c.cube.cube);

        // The window reads the same table with the carried lines as without.
        const auto window = windowTable(copy);
        EXPECT_EQ(window.size(), std::size_t(size) * std::size_t(size) * std::size_t(size));
        EXPECT_TRUE(sameEntries(window, windowTable(windowPart(copy))));
        const CubeCheck check = checkCube(copy);
        EXPECT_TRUE(check.asMeant()) << (check.departures.empty() ? check.failure : check.departures[0].text);
    }
}

TEST(CarriedTables, NoneWhereTheCopyIsTheEffectOrWhereTheyWouldOutgrowIt)
{
    // A table alone within 0..1: the copy is the author's table.
    const AuthorCube plain = readText("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 1 1\n");
    EXPECT_EQ(copyText(plain).find(cube::kCarriedMark), std::string::npos);
    // A value the author's reading would not give back (it keeps values
    // within ±1e6).
    AuthorCube far;
    far.shaper = table(2, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1e7f, 1, 1});
    EXPECT_FALSE(far.copyCarriesTables(far.copySize(0)));
    // 9³ entries over a domain, copied at 5³: they would outgrow the copy.
    AuthorCube large;
    large.cube = table(9, {0, 0, 0}, {2, 2, 2}, entries3D(9, [](int r, int, int, int) { return r / 8.0f; }));
    const std::string copy = copyText(large, 5);
    EXPECT_EQ(copy.find(cube::kCarriedMark), std::string::npos);
    const AuthorCube back = readText(copy);
    EXPECT_EQ(back.carried, CarriedTables::None);
    EXPECT_EQ(back.cube.size, 5);
}

TEST(CarriedTables, AChangedTableOrDamagedTablesLeaveTheWindowsTable)
{
    const std::string copy = carryingCopy();
    const std::size_t mark = copy.find("\n#:") + 1;
    ASSERT_NE(mark, std::string::npos + 1);
    const std::size_t secondData = copy.find('\n', copy.find('\n') + 1) + 1; // the table's second line
    std::string edited = copy;
    edited[secondData + 2] = edited[secondData + 2] == '9' ? '8' : '9';
    // A 1 made 7.25, which the fingerprint's millionths (within 0..1) would
    // take for the 1 it was.
    std::string beyond = copy;
    ASSERT_LT(copy.find(" 1.000000"), mark);
    beyond.replace(copy.find(" 1.000000") + 1, 8, "7.250000");
    std::string withDomain = copy;
    withDomain.insert(copy.find('\n') + 1, "DOMAIN_MIN 0 0 0.5\n");

    struct Case {
        const char* name;
        std::string text;
        CarriedTables carried;
    } cases[] = {
        {"a table edited since", edited, CarriedTables::Stale},
        {"a value of the table set beyond 1", beyond, CarriedTables::Stale},
        {"a domain given to the table", withDomain, CarriedTables::Stale},
        {"cut short inside the carried tables", copy.substr(0, copy.size() - 20), CarriedTables::Unreadable},
        {"a carried line that is no .cube line", copy + "#:encore\n", CarriedTables::Unreadable},
        {"a comment inside the carried tables", copy + "#:# un mot\n", CarriedTables::Taken},
        {"someone's own \"#:\" comments", windowPart(copy) + "#: fait à la main\n#:0 0 0\n", CarriedTables::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthorCube read = readText(c.text);
        EXPECT_EQ(read.carried, c.carried);
        if (c.carried == CarriedTables::Taken)
            continue;
        // The window's table, as the author's reading reads any table.
        const AuthorCube visible = readText(windowPart(c.text));
        EXPECT_FALSE(read.shaper.present());
        expectSameTable(read.cube, visible.cube);
    }
}
