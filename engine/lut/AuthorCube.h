#pragma once
// The .cube format as the authors of effect files mean it, read apart from
// the window's reader (which reads its own subset, as it always has). This is
// the reading of grading tools: TITLE; LUT_3D_SIZE and LUT_1D_SIZE anywhere in
// the head; DOMAIN_MIN / DOMAIN_MAX; LUT_3D_INPUT_RANGE and
// LUT_1D_INPUT_RANGE; "#" comment lines and blank lines anywhere; fields
// separated by any run of spaces or tabs; integers and every decimal form;
// a 1D table alone, or a 1D shaper whose entries come before the 3D table's.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace teintelle {

using CubeRgb = std::array<double, 3>;

// One table of the file and the input domain it covers.
struct AuthorTable {
    int size = 0;                 // 1D: its length; 3D: its edge N; 0 when the file has none
    CubeRgb min{0, 0, 0};         // the input that falls on its first entry
    CubeRgb max{1, 1, 1};         // ... and on its last
    std::vector<float> values;    // three per entry, in file order (3D: red fastest)
    std::vector<std::uint8_t> bytes; // 3D only: each value clipped to 0..1 as the window stores it

    bool present() const { return size != 0; }
    bool plainDomain() const { return min == CubeRgb{0, 0, 0} && max == CubeRgb{1, 1, 1}; }
};

// The author's tables carried after a window's copy (see CarriedTables.h),
// as the reading found them.
enum class CarriedTables {
    None,       // the file carries none
    Taken,      // the tables read are the carried ones
    Stale,      // the table above them was changed since they were written: not taken
    Unreadable, // damaged or cut short: not taken
};

struct AuthorCube {
    std::string title;
    AuthorTable shaper; // the 1D table: a shaper before the 3D table, or the whole effect
    AuthorTable cube;   // the 3D table
    CarriedTables carried = CarriedTables::None;

    // The effect on a colour in 0..1, as the author's program applies it:
    // each channel mapped from the shaper's domain to 0..1 (clipped at its
    // edges) and through the shaper (linear interpolation), then mapped from
    // the 3D table's domain and through it (trilinear interpolation), the
    // result clipped to 0..1.
    CubeRgb apply(CubeRgb colour) const;

    // The edge size of the copy the window reads as meant: the 3D table's
    // own when it is a table alone over 0..1 the window can apply, else
    // `requested` (0: 65), on which the effect is sampled.
    int copySize(int requested) const;

    // Writes that copy with edge size `size`, in the subset the window reads
    // as written (cube::writeCube): the effect sampled on the lattice, or,
    // for a 3D table alone of that size over 0..1, its own entries, each
    // stored by the window as the byte it stores for the author's value
    // clipped to 0..1. When copyCarriesTables(size), the author's tables
    // follow the window's; returns whether they do.
    bool writeWindowCopy(int size, const std::function<void(std::string_view)>& sink) const;

    // The copy of that size carries the author's tables after the window's:
    // its table is not the effect itself (a value beyond 0..1, a shaper, a
    // domain, a lattice sampled), and carrying them at most doubles the
    // copy's data lines (a Hald image of 144 per side sampled at 65 carries
    // nothing: its values lie within 0..1 and sampling keeps it within a
    // level).
    bool copyCarriesTables(int size) const;

    // The copy holds the 3D table's entries as they are (no sampling).
    bool windowReadsAsIs(int size) const;
};

// The position of value on a table of `size` entries (at least 2) over
// [min, max] (min < max, both finite), clipped to the table: the entry below
// it (0 to size - 2) and the weight of the one above (0 to 1). No domain
// overflows it, not even -9e307 to 9e307, whose width is beyond a double.
struct TablePosition {
    int below;
    double weight;
};
TablePosition tablePosition(double value, double min, double max, int size);

// One channel of a colour through a 1D table (its domain, then linear
// interpolation), as the author's program applies a shaper.
double shapedValue(const AuthorTable& shaper, double value, std::size_t channel);

constexpr int kWindowMax3D = 256;  // the largest table the window applies
constexpr int kResampledSize = 65; // a sampled copy has this size unless asked otherwise

// The reader keeps every value within ±kFarthestValue: far beyond 0..1
// every value clips alike, and kept finite it interpolates.
constexpr float kFarthestValue = 1e6f;

// The largest 3D edge and 1D length the reader takes: beyond, the table does
// not fit in memory.
constexpr int kAuthorMax3D = 406;
constexpr int kAuthorMax1D = 1 << 20;

// Reads a .cube text. Throws Error with a French message that starts with
// "ligne N : " naming the line at fault.
AuthorCube readAuthorCube(std::istream& in);
AuthorCube readAuthorCubeFile(const std::string& path);

namespace cube {

// The words of a line, separated by any run of spaces, tabs, form feeds or
// vertical tabs.
std::vector<std::string_view> blankSeparatedWords(std::string_view line);

// A number as grading tools write one: an optional sign, digits with an
// optional point (at least one digit), an optional exponent.
bool isDecimalNumber(std::string_view word);

} // namespace cube

} // namespace teintelle
