#include "lut/CarriedTables.h"

#include "lut/AuthorCube.h"
#include "lut/CubeNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace teintelle::cube {

namespace {

constexpr std::size_t kPiece = std::size_t(256) * 1024;

// Written locale-free so that the author's reading gives the number back
// bit for bit. A double (a domain's bound) with seventeen significant
// digits: the decimal lies within 5e-17 of its size from the double, and
// the point halfway to the next double at least 5.55e-17 away; the 5e-18
// between them is a hundred times the error of the reading (correctly
// rounded to extended precision, 5.4e-20, then to double). A float (an
// entry) in its shortest form when that is a short decimal, which the
// reading turns into the nearest float exactly (CubeNumbers.h); otherwise
// with nine significant digits, by the same argument with a wider margin.
void appendNumber(std::string& out, double value)
{
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr;
    out.append(text, end);
}

void appendNumber(std::string& out, float value)
{
    char text[40];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    ShortDecimal number{};
    if (!parseShortDecimal(std::string_view(text, std::size_t(end - text)), number)
        || shortDecimalFloat(number) != value || std::signbit(value) != number.negative)
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr;
    out.append(text, end);
}

void appendTriple(std::string& out, std::string_view keyword, const CubeRgb& values)
{
    out += kCarriedMark;
    out += keyword;
    for (const double value : values) {
        out += ' ';
        appendNumber(out, value);
    }
    out += '\n';
}

void appendEntries(std::string& out, const AuthorTable& table, const std::function<void(std::string_view)>& sink)
{
    for (std::size_t i = 0; i < table.values.size(); i += 3) {
        out += kCarriedMark;
        for (std::size_t c = 0; c < 3; ++c) {
            if (c != 0)
                out += ' ';
            appendNumber(out, table.values[i + c]);
        }
        out += '\n';
        if (out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    }
}

bool sameOnEachChannel(const CubeRgb& values) { return values[0] == values[1] && values[1] == values[2]; }

// What the author's reading gives back as it was: values within
// ±kFarthestValue (it keeps others there) and finite domains.
bool readsBackAsIs(const AuthorTable& table)
{
    const auto isFinite = [](double value) { return std::isfinite(value); };
    const auto kept = [](float value) { return value >= -kFarthestValue && value <= kFarthestValue; };
    return std::all_of(table.values.begin(), table.values.end(), kept)
        && std::all_of(table.min.begin(), table.min.end(), isFinite)
        && std::all_of(table.max.begin(), table.max.end(), isFinite);
}

} // namespace

void TableFingerprint::add(const Micros& entry)
{
    for (const std::int32_t channel : entry) {
        auto value = std::uint32_t(std::clamp(channel, 0, 1000000));
        for (int byte = 0; byte < 4; ++byte, value >>= 8)
            hash_ = (hash_ ^ (value & 0xFF)) * 0x100000001b3ull;
    }
}

void TableFingerprint::addRead(float r, float g, float b)
{
    const auto micros = [](float value) { return std::int32_t(std::lround(std::clamp(double(value), -1.0, 2.0) * 1e6)); };
    add({micros(r), micros(g), micros(b)});
}

std::string TableFingerprint::hex() const
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
}

bool canBeCarried(const AuthorCube& cube)
{
    if (!readsBackAsIs(cube.shaper) || !readsBackAsIs(cube.cube))
        return false;
    if (cube.shaper.present() && cube.cube.present())
        return sameOnEachChannel(cube.cube.min) && sameOnEachChannel(cube.cube.max);
    return cube.shaper.present() || cube.cube.present();
}

void writeCarriedTables(const AuthorCube& cube, const std::string& fingerprint,
                        const std::function<void(std::string_view)>& sink)
{
    std::string out = "# Les tables de l'auteur de cet effet : le rendu fidèle de Teintelle les lit à la place de"
                      " la table ci-dessus, qui en est la copie pour la fenêtre.\n";
    out += std::string(kCarriedMark) + std::string(kCarriedKeyword) + " " + fingerprint + "\n";
    if (cube.shaper.present())
        out += std::string(kCarriedMark) + "LUT_1D_SIZE " + std::to_string(cube.shaper.size) + "\n";
    if (cube.cube.present())
        out += std::string(kCarriedMark) + "LUT_3D_SIZE " + std::to_string(cube.cube.size) + "\n";
    // DOMAIN_MIN / DOMAIN_MAX belong to the table the colour enters first.
    const AuthorTable& first = cube.shaper.present() ? cube.shaper : cube.cube;
    if (!first.plainDomain()) {
        appendTriple(out, "DOMAIN_MIN", first.min);
        appendTriple(out, "DOMAIN_MAX", first.max);
    }
    if (cube.shaper.present() && cube.cube.present() && !cube.cube.plainDomain()) {
        out += std::string(kCarriedMark) + "LUT_3D_INPUT_RANGE ";
        appendNumber(out, cube.cube.min[0]);
        out += ' ';
        appendNumber(out, cube.cube.max[0]);
        out += '\n';
    }
    appendEntries(out, cube.shaper, sink);
    appendEntries(out, cube.cube, sink);
    sink(out);
}

} // namespace teintelle::cube
