#pragma once
// The author's own tables, carried in a copy written for the window.
//
// The window reads one 3D table of values within 0..1: it wraps a value
// beyond 1 round, and it cannot pass over a 1D table or read a domain. So
// where the window's table is not the author's effect itself (values
// beyond 0..1 clipped, a shaper or a domain sampled on the lattice, a 1D
// curve sampled on 65 points), the copy goes on, after the table, with the
// author's tables as a .cube text of their own, each line behind "#:":
//
//   # <a word for whoever opens the file>
//   #:TEINTELLE_AUTHOR_TABLES 1f0c3a5e9b27d486
//   #:LUT_1D_SIZE 4096
//   #:DOMAIN_MIN -0.125 -0.125 -0.125
//   ...
//
// The window never reads them (they come after its N³ data lines); other
// programs take them for comments; the author's reading (readAuthorCube)
// takes them in place of the table above when the number on their first
// line is that table's fingerprint, so a table edited since, by hand or by
// another program, sends them back to being comments.

#include "lut/CubeWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace teintelle {

struct AuthorCube;

namespace cube {

// What the tools say of a copy that carries them.
inline constexpr const char* kCarriedWritten = "tables de l'auteur jointes pour le rendu fidèle";

// Every line of the carried tables begins with this.
constexpr std::string_view kCarriedMark = "#:";
// The first carried line: this keyword and the fingerprint in hexadecimal.
constexpr std::string_view kCarriedKeyword = "TEINTELLE_AUTHOR_TABLES";

// The fingerprint of a window's table, fed its entries in file order as
// the writer writes them (each channel clipped to 0..1000000).
class TableFingerprint {
public:
    void add(const Micros& entry);
    // The millionths the author's reading gives a value written with six
    // decimals (its float, rounded back).
    void addRead(float r, float g, float b);
    std::string hex() const;

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull; // FNV-1a, 64 bits
};

// The author's tables can be written as a .cube text the author's reading
// gives back bit for bit: values within ±kFarthestValue, finite domains, and
// with a shaper, a 3D table whose domain is the same on each channel (the
// format gives it one range, LUT_3D_INPUT_RANGE).
bool canBeCarried(const AuthorCube& cube);

// Writes the carried lines for the table of that fingerprint, in pieces.
// Values are written with nine significant digits (floats come back bit
// for bit), domains with seventeen (doubles too).
void writeCarriedTables(const AuthorCube& cube, const std::string& fingerprint,
                        const std::function<void(std::string_view)>& sink);

} // namespace cube

} // namespace teintelle
