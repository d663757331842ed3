/*
 * Decides an effect file's format from its first kFormatProbeBytes, and uses the extension only
 * when the content gives Unknown. byContent checks in a fixed order: a PNG or TIFF signature means
 * a Hald image; then the first meaningful line may carry a CSP, SPI 3D or SPI 1D header; then any
 * line that starts with a .cube keyword or a .3dl mesh marker, or is made of more than three
 * integers, decides. recogniseEffectFile reads the head itself and turns read errors into Unknown.
 */
#include "formats/EffectFormat.h"

#include "common/Error.h"
#include "formats/EffectBytes.h"
#include "lut/AuthorCube.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace teintelle {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isImageSignature(std::string_view head)
{
    // These are PNG's eight-byte signature and TIFF's little- and big-endian headers. The TIFF
    // ones need explicit lengths because they contain a NUL.
    return startsWith(head, "\x89PNG\r\n\x1a\n") || startsWith(head, std::string_view("II*\0", 4))
           || startsWith(head, std::string_view("MM\0*", 4));
}

// The complete lines of the head (the last one may be cut by the probe's
// end, so it is left out unless the head is the whole file), without their
// line ends or surrounding blanks, empty ones and "#" comments dropped.
std::vector<std::string_view> meaningfulLines(std::string_view head, bool whole)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < head.size()) {
        // A CR LF pair yields an empty line between the CR and the LF, which the empty-line rule
        // below drops.
        std::size_t end = head.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // A head shorter than the probe is the whole file, so its unterminated last line
            // counts; a full head may end in the middle of a line.
            if (!whole)
                break;
            end = head.size();
        }
        std::string_view line = head.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty() && line.front() != '#')
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isInteger(std::string_view word)
{
    if (!word.empty() && (word.front() == '+' || word.front() == '-'))
        word.remove_prefix(1);
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool firstWordIs(std::string_view line, std::string_view keyword)
{
    const auto words = cube::blankSeparatedWords(line);
    return !words.empty() && words.front() == keyword;
}

EffectFormat byContent(std::string_view head, bool whole)
{
    if (isImageSignature(head))
        return EffectFormat::HaldImage;
    const auto lines = meaningfulLines(head, whole);
    if (lines.empty())
        return EffectFormat::Unknown;
    if (firstWordIs(lines.front(), "CSPLUTV100"))
        return EffectFormat::Csp;
    if (startsWith(lines.front(), "SPILUT 1.0"))
        return EffectFormat::Spi3d;
    // "Version 1" alone is not enough: a From or Length line anywhere in the head is also needed
    // for .spi1d.
    if (startsWith(lines.front(), "Version 1") && std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
            return firstWordIs(line, "From") || firstWordIs(line, "Length");
        }))
        return EffectFormat::Spi1d;
    // Each line is tried against the .cube keywords before the .3dl tests, and the first line that
    // matches any of them decides; lines that match none are passed over.
    for (const std::string_view line : lines) {
        for (const char* keyword : {"LUT_3D_SIZE", "LUT_1D_SIZE", "TITLE", "DOMAIN_MIN", "DOMAIN_MAX",
                                    "LUT_3D_INPUT_RANGE", "LUT_1D_INPUT_RANGE"})
            if (firstWordIs(line, keyword))
                return EffectFormat::Cube;
        if (firstWordIs(line, "3DMESH") || firstWordIs(line, "Mesh"))
            return EffectFormat::ThreeDL;
        // Example: "0 64 128 192 256" has five integers and decides .3dl, while a line of three
        // integers does not; a sign in front of the digits is accepted.
        const auto words = cube::blankSeparatedWords(line);
        // A mesh line: more than three integers, the lattice's input points.
        if (words.size() > 3 && std::all_of(words.begin(), words.end(), isInteger))
            return EffectFormat::ThreeDL;
    }
    return EffectFormat::Unknown;
}

std::string lowerExtension(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder name, so "dir.v2/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

EffectFormat byExtension(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    if (extension == "cube")
        return EffectFormat::Cube;
    if (extension == "3dl")
        return EffectFormat::ThreeDL;
    if (extension == "csp")
        return EffectFormat::Csp;
    if (extension == "spi3d")
        return EffectFormat::Spi3d;
    if (extension == "spi1d")
        return EffectFormat::Spi1d;
    return EffectFormat::Unknown;
}

} // namespace

EffectFormat recogniseEffectFormat(std::string_view head, const std::string& name)
{
    // A head of kFormatProbeBytes or more is treated as cut, even when the file is exactly that
    // long, and is trimmed to the probe size.
    const bool whole = head.size() < kFormatProbeBytes;
    head = head.substr(0, kFormatProbeBytes);
    const EffectFormat format = byContent(head, whole);
    return format != EffectFormat::Unknown ? format : byExtension(name);
}

EffectFormat recogniseEffectFile(const std::string& path)
{
    try {
        return recogniseEffectFormat(readFileHead(path, kFormatProbeBytes), path);
    } catch (const Error&) {
        return EffectFormat::Unknown;
    }
}

const char* effectFormatName(EffectFormat format)
{
    switch (format) {
    case EffectFormat::Cube:
        return ".cube";
    case EffectFormat::HaldImage:
        return "image Hald";
    case EffectFormat::ThreeDL:
        return ".3dl";
    case EffectFormat::Csp:
        return ".csp";
    case EffectFormat::Spi3d:
        return ".spi3d";
    case EffectFormat::Spi1d:
        return ".spi1d";
    case EffectFormat::Unknown:
        break;
    }
    return "inconnu";
}

} // namespace teintelle
