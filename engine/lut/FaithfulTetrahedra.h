#pragma once
// What every path of the faithful kernel shares: which tetrahedron of its
// cell a colour falls in, and how a value becomes an 8-bit level. Each path
// must choose the same tetrahedron, even where two fractions tie (both then
// give the same value in exact arithmetic, not always in double).

#include <array>
#include <cstddef>
#include <cstdint>

namespace teintelle::faithful {

// The three comparisons of a colour's fractions, red, green, blue, as three
// bits; kTetrahedra gives for each the axes from the largest fraction to the
// smallest (0 red, 1 green, 2 blue). Codes 3 and 4 cannot occur (they would
// need r > g > b > r or r <= g <= b < r) and name an order all the same.
inline unsigned tetrahedronCode(double red, double green, double blue)
{
    return unsigned(red > green) | unsigned(green > blue) << 1 | unsigned(red > blue) << 2;
}

inline constexpr std::array<std::array<std::size_t, 3>, 8> kTetrahedra{{
    {2, 1, 0}, // 0: b >= g >= r
    {2, 0, 1}, // 1: b >= r > g
    {1, 2, 0}, // 2: g > b >= r
    {0, 1, 2}, // 3: none
    {0, 1, 2}, // 4: none
    {0, 2, 1}, // 5: r > b >= g
    {1, 0, 2}, // 6: g >= r > b
    {0, 1, 2}, // 7: r > g > b
}};

// The distance, in entries, between two neighbours along an axis of an
// N-sized lattice, red fastest.
inline std::uint32_t stride(int n, std::size_t axis)
{
    const auto edge = std::uint32_t(n);
    return axis == 0 ? 1 : axis == 1 ? edge : edge * edge;
}

// The value clipped to 0..1 as an 8-bit level: 255 times it, rounded to
// nearest, a tie to the even level, whatever the processor's rounding mode.
inline std::uint8_t level(double value)
{
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    const double scaled = value * 255.0;
    // scaled is 0 to 255: truncating is flooring, and costs no library call
    // where the processor has no rounding instruction.
    const auto whole = int(scaled);
    const double rest = scaled - whole; // exact
    return std::uint8_t(rest > 0.5 || (rest == 0.5 && (whole & 1) != 0) ? whole + 1 : whole);
}

} // namespace teintelle::faithful
