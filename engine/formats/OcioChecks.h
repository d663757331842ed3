#pragma once
// What the compositing formats' own definitions refuse and OpenColorIO's
// readers let through, checked on the file's text before OpenColorIO reads
// it, each refusal naming its line.

#include <string_view>

namespace teintelle {

// The output depth of a .3dl file's entries: the one its "Mesh" line
// declares, else the smallest of 10, 12 and 16 bits that holds its largest
// entry, as the writers of the format choose it.
struct ThreeDLDepth {
    int bits = 0;          // 0 when the file has no 3D entries
    long long largest = 0; // its largest entry
};

// .3dl: a mesh line (the lattice's input points) that does not increase, an
// entry beyond its depth or negative, a line of markup (OpenColorIO's reader
// refuses it too, and then tries its other formats' readers on the file).
ThreeDLDepth checkThreeDL(std::string_view text);

// .csp: a first line other than "CSPLUTV100", a kind other than 1D or 3D,
// a metadata block that does not end (OpenColorIO 2.1 reads on for ever),
// a pre-table with fewer than two points, with a number of points other
// than it announces, or over a zero range.
void checkCsp(std::string_view text);

// .spi1d: a first line other than "Version ...".
void checkSpi1d(std::string_view text);

// .spi3d: a first line other than "SPILUT ...", a size outside 2..kSpi3dLargest, indices outside the table,
// repeated, or entries missing.
constexpr int kSpi3dLargest = 129;
void checkSpi3d(std::string_view text);

} // namespace teintelle
