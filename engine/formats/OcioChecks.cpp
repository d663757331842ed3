/*
 * Checks the text of .3dl, .csp, .spi1d and .spi3d files against rules of their formats, throwing
 * Error with a formatmsg message that names the faulty line. Each check walks the text once
 * through a Lines object, so lines.number() always names the line read last. The checks pull lines
 * from it in the order the format lays them out, and refuse formats and throws the message.
 * integerWord and numberWord accept only a whole word, with an optional leading '+'. checkThreeDL
 * also returns the depth of the file's entries.
 */
#include "formats/OcioChecks.h"

#include "common/Error.h"
#include "formats/FormatMessages.h"
#include "lut/AuthorCube.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace teintelle {

namespace {

// The text line by line, numbered from 1, without line ends.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line)
    {
        if (at_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at_ = end + 1;
        ++number_;
        return true;
    }

    // The next line with a word in it, its words in `words`.
    bool nextWords(std::vector<std::string_view>& words)
    {
        std::string_view line;
        while (next(line)) {
            words = cube::blankSeparatedWords(line);
            if (!words.empty())
                return true;
        }
        return false;
    }

    unsigned long long number() const { return number_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    unsigned long long number_ = 0;
};

// The message is cut at 511 characters. Each value must match its conversion in the format string,
// since snprintf gets them unchecked.
template <typename... Values> [[noreturn]] void refuse(const char* format, Values... values)
{
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    throw Error(text);
}

// An integer as the whole word; false for anything else. Beyond the range of
// long long it saturates, which every check below refuses anyway.
bool integerWord(std::string_view word, long long& value)
{
    // from_chars takes no '+', so it is stepped over. The later check begin == end refuses an
    // empty word and a lone "+".
    const char* begin = word.data();
    if (!word.empty() && word.front() == '+')
        ++begin;
    const auto result = std::from_chars(begin, word.data() + word.size(), value);
    if (result.ptr != word.data() + word.size() || begin == word.data() + word.size())
        return false;
    // On overflow from_chars still consumes the digits, so the ptr test above passes first.
    if (result.ec == std::errc::result_out_of_range)
        value = word.front() == '-' ? -0x7fffffffffffffffLL : 0x7fffffffffffffffLL;
    else if (result.ec != std::errc())
        return false;
    return true;
}

bool numberWord(std::string_view word, double& value)
{
    const char* begin = word.data();
    if (!word.empty() && word.front() == '+')
        ++begin;
    const auto result = std::from_chars(begin, word.data() + word.size(), value);
    return result.ptr == word.data() + word.size() && begin != word.data() + word.size() && result.ec == std::errc();
}

// Leading blanks and tabs are skipped, and each character is upper-cased before the comparison, so
// `prefix` must be upper case. For example, "  version 1" matches "VERSION".
bool startsWithUpper(std::string_view line, std::string_view prefix)
{
    const auto first = line.find_first_not_of(" \t");
    line = first == std::string_view::npos ? std::string_view() : line.substr(first);
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i])
            return false;
    return true;
}

// The first line with a word in it must begin with `header`.
void expectHeader(Lines& lines, const char* header)
{
    std::string_view line;
    while (lines.next(line))
        if (!cube::blankSeparatedWords(line).empty())
            break;
    if (!startsWithUpper(line, header))
        refuse(formatmsg::kHeaderExpected, std::max(lines.number(), 1ULL), header);
}

} // namespace

// The first line of more than three integers is the mesh and must strictly increase. Any later
// such line is ignored. Lines of exactly three integers are entries. Lines holding any non-integer
// word, and lines of one or two integers, are skipped. A declared depth binds only the entries
// after its Mesh line.
ThreeDLDepth checkThreeDL(std::string_view text)
{
    Lines lines(text);
    std::vector<std::string_view> words;
    std::vector<long long> integers;
    bool meshSeen = false;
    int declaredBits = 0;
    struct Entry {
        unsigned long long line;
        long long value;
    };
    // Starting at -1 tells "no entries" apart from a file whose entries are all 0.
    Entry largest{0, -1};
    while (lines.nextWords(words)) {
        if (words[0].front() == '<')
            refuse(formatmsg::kThreeDLMarkup, lines.number());
        // A Mesh depth outside 8..16 is ignored, leaving the depth to be chosen from the largest
        // entry.
        if ((words[0] == "Mesh" || words[0] == "mesh") && words.size() == 3) {
            long long bits = 0;
            if (integerWord(words[2], bits) && bits >= 8 && bits <= 16)
                declaredBits = int(bits);
            continue;
        }
        integers.clear();
        long long value = 0;
        bool allIntegers = true;
        for (const auto word : words)
            if (integerWord(word, value))
                integers.push_back(value);
            else
                allIntegers = false;
        if (!allIntegers)
            continue;
        if (integers.size() > 3 && !meshSeen) {
            meshSeen = true;
            for (std::size_t i = 1; i < integers.size(); ++i)
                if (integers[i] <= integers[i - 1])
                    refuse(formatmsg::kMeshNotIncreasing, lines.number(), integers[i], integers[i - 1]);
        } else if (integers.size() == 3) {
            for (const long long entry : integers) {
                if (entry < 0)
                    refuse(formatmsg::kEntryNegative, lines.number(), entry);
                // For example, with "Mesh 5 12" the limit is 4095, so 4096 is refused.
                if (declaredBits != 0 && entry > (1LL << declaredBits) - 1)
                    refuse(formatmsg::kEntryBeyondDepth, lines.number(), entry, declaredBits,
                           (1LL << declaredBits) - 1);
                if (entry > 65535)
                    refuse(formatmsg::kEntryBeyondDepth, lines.number(), entry, 16, 65535LL);
                if (entry > largest.value)
                    largest = {lines.number(), entry};
            }
        }
    }
    ThreeDLDepth depth;
    if (largest.value < 0)
        return depth;
    depth.largest = largest.value;
    // With no declared depth, a largest entry of 1000 gives 10 bits, 3000 gives 12 and 5000 gives
    // 16.
    depth.bits = declaredBits != 0 ? declaredBits : largest.value <= 1023 ? 10 : largest.value <= 4095 ? 12 : 16;
    return depth;
}

// The layout is a header, then the kind, then an optional metadata block. After that, each of
// three channels has a count line, a line of that many input points and a line of outputs. A
// layout this code does not recognise returns silently and is left to OpenColorIO.
void checkCsp(std::string_view text)
{
    Lines lines(text);
    std::vector<std::string_view> words;
    std::string_view line;
    expectHeader(lines, "CSPLUTV100");
    // The table's kind, then a metadata block, read line by line as
    // OpenColorIO reads them.
    if (!lines.nextWords(words))
        return;
    if (words[0] != "1D" && words[0] != "3D")
        refuse(formatmsg::kCspKind, lines.number());
    if (!lines.nextWords(words))
        return;
    // The comparison ignores case. The end marker is sought on the raw line, with leading blanks
    // allowed, and may be any number of lines further on.
    if (words.size() >= 2 && startsWithUpper(words[0], "BEGIN") && startsWithUpper(words[1], "METADATA")) {
        const unsigned long long begin = lines.number();
        bool ended = false;
        while (!ended && lines.next(line))
            ended = startsWithUpper(line, "END METADATA");
        if (!ended)
            refuse(formatmsg::kCspMetadataOpen, begin);
        if (!lines.nextWords(words))
            return;
    }
    static const char* const kChannels[3] = {"rouge", "vert", "bleu"};
    for (int channel = 0; channel < 3; ++channel) {
        if (channel > 0 && !lines.nextWords(words))
            return;
        long long points = 0;
        if (words.size() != 1 || !integerWord(words[0], points))
            return; // OpenColorIO names what is wrong with the layout
        const unsigned long long countLine = lines.number();
        if (points < 2)
            refuse(formatmsg::kCspFewPoints, countLine, kChannels[channel], points);
        if (!lines.nextWords(words))
            return;
        // For example, a count of 3 followed by "0 0.5" is refused on the points line, naming 3
        // expected and 2 found.
        if (static_cast<long long>(words.size()) != points)
            refuse(formatmsg::kCspPointCount, lines.number(), kChannels[channel], points,
                   static_cast<long long>(words.size()));
        double low = 0, high = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            double value = 0;
            if (!numberWord(words[i], value))
                return;
            low = i == 0 ? value : std::min(low, value);
            high = i == 0 ? value : std::max(high, value);
        }
        // Points that are all equal, such as "0 0", span no range.
        if (!(high > low))
            refuse(formatmsg::kCspZeroRange, lines.number(), kChannels[channel], low, high);
        // Steps over the channel's output line, whose values are not checked.
        if (!lines.nextWords(words))
            return;
    }
}

void checkSpi1d(std::string_view text)
{
    Lines lines(text);
    expectHeader(lines, "VERSION");
}

// After the header, two raw lines are read, blank ones included. The second of them must hold the
// size three times.
void checkSpi3d(std::string_view text)
{
    Lines lines(text);
    std::vector<std::string_view> words;
    std::string_view line;
    expectHeader(lines, "SPILUT");
    if (!lines.next(line) || !lines.next(line))
        return;
    words = cube::blankSeparatedWords(line);
    long long size = 0;
    if (words.size() != 3 || !integerWord(words[0], size) || size < 2 || size > kSpi3dLargest)
        refuse(formatmsg::kSpiSize, kSpi3dLargest);
    for (const auto word : words) {
        long long other = 0;
        if (!integerWord(word, other) || other != size)
            refuse(formatmsg::kSpiSize, kSpi3dLargest);
    }
    // The line of each index seen, 0 for none yet.
    std::vector<unsigned long long> seenAt(std::size_t(size * size * size), 0);
    long long entries = 0;
    // Only the first three words are taken as indices. Lines with fewer words, or whose first
    // three are not integers, are skipped.
    while (lines.nextWords(words)) {
        if (words.size() < 3)
            continue;
        long long index[3] = {0, 0, 0};
        bool integers = true;
        for (int c = 0; c < 3; ++c)
            integers = integers && integerWord(words[std::size_t(c)], index[c]);
        if (!integers)
            continue;
        for (const long long i : index)
            if (i < 0 || i >= size)
                refuse(formatmsg::kSpiIndexRange, lines.number(), i, size - 1);
        // For example, with size 2 the index (1,0,1) lands at (1*2+0)*2+1 = 5.
        unsigned long long& at = seenAt[std::size_t((index[0] * size + index[1]) * size + index[2])];
        if (at != 0)
            refuse(formatmsg::kSpiIndexRepeated, lines.number(), index[0], index[1], index[2], at);
        at = lines.number();
        ++entries;
    }
    // With repeats already refused, a count equal to size³ means every cell appears once.
    if (entries != size * size * size)
        refuse(formatmsg::kSpiMissing, size, size * size * size, entries);
}

} // namespace teintelle
