/*
 * Reads a .cube text as grading tools mean it and evaluates or rewrites the effect it describes.
 * AuthorReading takes text in pieces, rebuilds lines across piece boundaries (LF, CR or CRLF), and
 * sends each line to the comment, keyword, data or carried-table handling; finish checks the entry
 * counts and may swap in carried tables. AuthorCube::apply runs the shaper and then trilinear
 * interpolation through the 3D table. writeWindowCopy either copies the entries or samples apply
 * onto a lattice, and appends the author's tables when needed. readAuthorCubeFile opens the file
 * and feeds it to the same reader.
 */
#include "lut/AuthorCube.h"

#include "common/Error.h"
#include "common/InputFile.h"
#include "common/LongPath.h"
#include "lut/CarriedTables.h"
#include "lut/CubeNumbers.h"
#include "lut/CubeText.h"
#include "lut/CubeWriter.h"
#include "lut/LutMessages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

namespace teintelle {

namespace cube {

namespace {
// Line breaks are not blanks here, since lines are already split before words are taken.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
} // namespace

// Runs of blanks are skipped, so " a\tb " gives {"a", "b"}, and an empty or all-blank line gives
// no words.
std::vector<std::string_view> blankSeparatedWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Traces: "-.5e3" and "5." pass; "." fails (no digit); "1e" fails (no exponent digit); "1.2.3"
// fails because the second point stops the scan short of the end.
bool isDecimalNumber(std::string_view word)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        if (word[i] >= '0' && word[i] <= '9')
            ++digits;
        else if (word[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // Digits on either side of the point count together, so ".5" needs none before the point.
    if (digits == 0)
        return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            ++i;
        if (i == exponentStart)
            return false;
    }
    return i == word.size();
}

} // namespace cube

namespace {

// A line longer than this is no line of a .cube file.
constexpr std::size_t kLongestLine = std::size_t(64) * 1024;

// The value of a number word, with the window's arithmetic (a word of any
// length, locale-free); a "+" sign is the window's too.
long double valueOf(std::string_view word)
{
    // Most words take the plain decimal path; only words it refuses go on to the exponent check
    // and the field parser.
    long double plain = 0;
    if (cube::parsePlainDecimal(word, plain))
        return plain;
    // The window's parser takes exponents below 500 and reads a larger one
    // as an invalid field; the author means 0 or a value beyond any range.
    const auto mark = word.find_first_of("eE");
    if (mark != std::string_view::npos) {
        long exponent = 0;
        // The exponent stops growing at 100000, so a long run of digits cannot overflow the long.
        for (const char c : word.substr(mark + 1))
            if (c >= '0' && c <= '9')
                exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        if (exponent >= 500) {
            const bool zero = word.substr(0, mark).find_first_of("123456789") == std::string_view::npos;
            // For example, "3e-700" and "0.00e900" give 0, while "2e600" gives HUGE_VALL, which
            // data lines then reject as out of range.
            return word[mark + 1] == '-' || zero ? 0 : HUGE_VALL;
        }
    }
    // Remaining words are fed character by character, as the window's parser reads a field.
    cube::FieldParser field;
    for (const char c : word)
        field.put(c);
    return field.value();
}

std::string atLine(std::uint64_t line, const std::string& text)
{
    return "ligne " + std::to_string(line) + " : " + text;
}

bool valuesWithinZeroOne(const AuthorTable& table)
{
    // An empty table counts as within 0..1.
    return std::all_of(table.values.begin(), table.values.end(), [](float v) { return v >= 0 && v <= 1; });
}

class AuthorReading {
public:
    // A reading of carried tables reads no carried tables of its own.
    explicit AuthorReading(bool readsCarried = true) : readsCarried_(readsCarried) {}

    // line holds a line begun in an earlier piece. pendingCr records a CR that ended a piece, so
    // that an LF opening the next piece is not read as a second, empty line.
    AuthorCube run(std::istream& in)
    {
        cube::CubeTextSource text(in);
        std::string line; // a line begun in an earlier piece
        bool pendingCr = false;
        bool open = false;
        for (auto piece = text.next(); !piece.empty(); piece = text.next()) {
            const char* p = piece.data();
            const char* const end = p + piece.size();
            if (pendingCr && *p == '\n')
                ++p;
            pendingCr = false;
            while (p != end) {
                const char* const lineEnd = cube::findLineBreak(p, end);
                const std::string_view part(p, std::size_t(lineEnd - p));
                // The bound covers the buffered part plus this one, so a line split over pieces is
                // limited too. The line is not yet counted, hence lineNumber_ + 1.
                if (line.size() + part.size() > kLongestLine)
                    fail(lineNumber_ + 1, "ligne de plus de 65536 caractères");
                // open marks a non-empty unfinished line, so that a last line without a break is
                // still taken after the loop.
                if (lineEnd == end) { // the line goes on in the next piece
                    line += part;
                    open = open || !part.empty();
                    break;
                }
                // Without a buffered start, the part is taken in place without being copied.
                if (line.empty()) {
                    take(part);
                } else {
                    line += part;
                    take(line);
                    line.clear();
                }
                open = false;
                p = lineEnd + 1;
                // A CR followed by an LF is one break; if the CR ends the piece, the check waits
                // for the next piece.
                if (*lineEnd == '\r') {
                    if (p == end)
                        pendingCr = true;
                    else if (*p == '\n')
                        ++p;
                }
            }
        }
        if (open)
            take(line);
        return finish();
    }

private:
    [[noreturn]] static void fail(std::uint64_t line, const std::string& why) { throw Error(atLine(line, why)); }

    void take(std::string_view line)
    {
        // The count goes up first, so every failure below names this line.
        ++lineNumber_;
        if (readsCarried_ && line.substr(0, cube::kCarriedMark.size()) == cube::kCarriedMark)
            return carriedLine(line.substr(cube::kCarriedMark.size()));
        // A data line needs its first four words at most: three numbers and
        // what follows them (nothing, or a comment).
        std::array<std::string_view, 4> words;
        const std::size_t count = firstWords(line, words);
        // Blank lines and lines whose first word begins with "#" are skipped.
        if (count == 0 || words[0].front() == '#')
            return;
        const char first = words[0].front();
        // A first character of digit, sign or point makes a data line; any other word is a
        // keyword, which is refused once data has begun.
        if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')
            return dataLine(words, count);
        if (inData_)
            fail(lineNumber_, "« " + std::string(words[0]) + " » au milieu des données");
        // The whole line is passed too, because TITLE reads its quoted text from it, blanks
        // included.
        keyword(line, cube::blankSeparatedWords(line));
    }

    // The first words of the line (as blankSeparatedWords splits it), as many
    // as `words` holds; how many there are, up to that.
    static std::size_t firstWords(std::string_view line, std::array<std::string_view, 4>& words)
    {
        std::size_t count = 0, i = 0;
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
        // Stops after as many words as the array holds, so a long data line builds no vector.
        while (count < words.size()) {
            while (i < line.size() && blank(line[i]))
                ++i;
            if (i == line.size())
                break;
            const std::size_t start = i;
            while (i < line.size() && !blank(line[i]))
                ++i;
            words[count++] = line.substr(start, i - start);
        }
        return count;
    }

    // The words of a keyword line after the keyword, a comment after them cut off.
    static std::vector<std::string_view> arguments(const std::vector<std::string_view>& words)
    {
        std::vector<std::string_view> rest;
        // Arguments stop at the first word that begins with "#".
        for (std::size_t i = 1; i < words.size() && words[i].front() != '#'; ++i)
            rest.push_back(words[i]);
        return rest;
    }

    void keyword(std::string_view line, const std::vector<std::string_view>& words)
    {
        const std::string name(words[0]);
        const auto args = arguments(words);
        if (name == "TITLE")
            return title(line);
        if (name == "LUT_3D_SIZE")
            return size(cube_, name, args, 2, kAuthorMax3D);
        if (name == "LUT_1D_SIZE")
            return size(shaper_, name, args, 2, kAuthorMax1D);
        if (name == "DOMAIN_MIN" || name == "DOMAIN_MAX") {
            // The domain is only recorded here, with its line; startData decides which table gets
            // it.
            const CubeRgb value = numbers<3>(name, args);
            (name == "DOMAIN_MIN" ? domainMin_ : domainMax_) = value;
            domainLine_ = lineNumber_;
            return;
        }
        if (name == "LUT_3D_INPUT_RANGE" || name == "LUT_1D_INPUT_RANGE") {
            const auto range = numbers<2>(name, args);
            AuthorTable& table = name == "LUT_3D_INPUT_RANGE" ? cube_.table : shaper_.table;
            // An input range is one pair for all three channels; ranged lets it take precedence
            // over DOMAIN_MIN / DOMAIN_MAX.
            table.min = {range[0], range[0], range[0]};
            table.max = {range[1], range[1], range[1]};
            (name == "LUT_3D_INPUT_RANGE" ? cube_ : shaper_).ranged = true;
            checkDomain(table.min, table.max, name);
            return;
        }
        fail(lineNumber_, "mot-clé inconnu « " + name + " »");
    }

    void title(std::string_view line)
    {
        // The title is the text between the first two double quotes; a line with fewer than two
        // quotes fails, and "" gives an empty title.
        const auto open = line.find('"');
        const auto close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close == std::string_view::npos)
            fail(lineNumber_, "TITLE attend un titre entre guillemets");
        title_ = std::string(line.substr(open + 1, close - open - 1));
    }

    // line stays 0 until the size keyword is seen, which is how a repeated keyword is caught.
    struct Declared {
        AuthorTable table;
        std::uint64_t line = 0;
        bool ranged = false;
    };

    void size(Declared& declared, const std::string& name, const std::vector<std::string_view>& args, int low,
              int high)
    {
        if (declared.line != 0)
            fail(lineNumber_, name + " déjà donné ligne " + std::to_string(declared.line));
        // A lone "-" does not count as negative, so it fails as "not an integer". For example,
        // "-3" becomes -1 and fails the minimum, "0005" gives 5, and more than 12 digits count as
        // above high, so stoll never sees them.
        const bool negative = args.size() == 1 && args[0].size() > 1 && args[0].front() == '-';
        const std::string_view digits = args.size() == 1 ? args[0].substr(negative ? 1 : 0) : std::string_view();
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            fail(lineNumber_, name + " attend un nombre entier");
        const long long n = negative ? -1 : digits.size() > 12 ? high + 1LL : std::stoll(std::string(digits));
        if (n < low)
            fail(lineNumber_, name + " " + std::string(args[0]) + " : il faut au moins " + std::to_string(low));
        if (n > high)
            fail(lineNumber_, name + " " + std::string(args[0]) + " : une table de cette taille ne tient pas en"
                                                                  " mémoire (au plus " + std::to_string(high) + ")");
        declared.table.size = int(n);
        declared.line = lineNumber_;
    }

    template <std::size_t kCount>
    std::array<double, kCount> numbers(const std::string& name, const std::vector<std::string_view>& args) const
    {
        // Every argument must be a decimal number and their count must be exact; "1 2" for
        // DOMAIN_MIN fails.
        if (args.size() != kCount || !std::all_of(args.begin(), args.end(), cube::isDecimalNumber))
            fail(lineNumber_, name + " attend " + std::to_string(kCount) + " nombres");
        std::array<double, kCount> values{};
        for (std::size_t i = 0; i < kCount; ++i)
            values[i] = double(valueOf(args[i]));
        return values;
    }

    void checkDomain(const CubeRgb& min, const CubeRgb& max, const std::string& name) const
    {
        for (int c = 0; c < 3; ++c)
            if (!(std::isfinite(min[c]) && std::isfinite(max[c]) && min[c] < max[c]))
                fail(lineNumber_, name + " : le bas de la plage doit être en dessous du haut");
    }

    // The head is over: the domain goes to the table the colour enters first.
    void startData()
    {
        // Reached at the first data line, or from finish when the file has none.
        inData_ = true;
        if (!cube_.table.present() && !shaper_.table.present())
            fail(lineNumber_, "données sans LUT_3D_SIZE ni LUT_1D_SIZE avant elles");
        // The domain goes to the shaper when there is one, else to the 3D table, unless that table
        // has its own input range.
        Declared& first = shaper_.table.present() ? shaper_ : cube_;
        if (domainLine_ != 0 && !first.ranged) {
            first.table.min = domainMin_;
            first.table.max = domainMax_;
            // The swap makes a failure name the DOMAIN line instead of the current one; the second
            // swap restores the count.
            std::swap(lineNumber_, domainLine_);
            checkDomain(domainMin_, domainMax_, "DOMAIN_MIN / DOMAIN_MAX");
            std::swap(lineNumber_, domainLine_);
        }
        shaperEntries_ = std::uint64_t(shaper_.table.size);
        const auto n = std::uint64_t(cube_.table.size);
        // For example, edge 33 expects 35937 entries.
        cubeEntries_ = n * n * n;
        // Room for the tables as declared, up to a bound: a head may declare
        // more than the file holds.
        constexpr std::uint64_t kReservedEntries = std::uint64_t(1) << 22;
        // Capped at 2^22 entries, so a head that declares huge tables reserves at most that before
        // any data is read.
        shaper_.table.values.reserve(3 * std::min(shaperEntries_, kReservedEntries));
        cube_.table.values.reserve(3 * std::min(cubeEntries_, kReservedEntries));
        cube_.table.bytes.reserve(3 * std::min(cubeEntries_, kReservedEntries));
    }

    void dataLine(const std::array<std::string_view, 4>& words, std::size_t count)
    {
        if (!inData_)
            startData();
        // A fourth word beginning with "#" is a trailing comment.
        if (count > 3 && words[3].front() == '#')
            count = 3;
        if (count != 3)
            fail(lineNumber_, "une ligne de données porte trois nombres");
        // Entries fill the shaper first, then the 3D table, as the file lists them.
        const bool toShaper = shaperStored_ < shaperEntries_;
        cube::ShortDecimal shorts[3];
        if (cube::parseShortDecimal(words[0], shorts[0]) && cube::parseShortDecimal(words[1], shorts[1])
            && cube::parseShortDecimal(words[2], shorts[2]))
            return shortDataLine(shorts, toShaper);
        long double parsed[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // Each word tries the plain decimal path, then must pass isDecimalNumber before
            // valueOf reads it.
            if (cube::parsePlainDecimal(words[i], parsed[i]))
                continue;
            if (!cube::isDecimalNumber(words[i]))
                fail(lineNumber_, "une ligne de données porte trois nombres");
            parsed[i] = valueOf(words[i]);
        }
        // This also refuses any entry after a 1D table alone is full, since then cubeEntries_ and
        // cubeStored_ are both 0.
        if (!toShaper && cubeStored_ == cubeEntries_)
            fail(lineNumber_, "entrée de trop : " + expectation());
        AuthorTable& table = toShaper ? shaper_.table : cube_.table;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string_view word = words[i];
            const long double value = parsed[i];
            // An infinite value fails; finite values are clipped to ±kFarthestValue, and the byte
            // is taken from the value clipped to 0..1.
            if (!std::isfinite(value))
                fail(lineNumber_, "« " + std::string(word) + " » est hors de portée");
            table.values.push_back(float(std::clamp<long double>(value, -kFarthestValue, kFarthestValue)));
            if (!toShaper)
                table.bytes.push_back(cube::storedChannel(std::clamp(value, 0.0L, 1.0L)));
        }
        ++(toShaper ? shaperStored_ : cubeStored_);
    }

    // A line of three short decimals: the same values without extended
    // arithmetic (each is finite and within the clipping bounds).
    void shortDataLine(const cube::ShortDecimal (&numbers)[3], bool toShaper)
    {
        if (!toShaper && cubeStored_ == cubeEntries_)
            fail(lineNumber_, "entrée de trop : " + expectation());
        AuthorTable& table = toShaper ? shaper_.table : cube_.table;
        for (const auto& number : numbers)
            table.values.push_back(cube::shortDecimalFloat(number));
        if (!toShaper)
            for (const auto& number : numbers)
                table.bytes.push_back(cube::shortDecimalByte(number));
        ++(toShaper ? shaperStored_ : cubeStored_);
    }

    std::string expectation() const
    {
        std::string text;
        // For example, a 1024 shaper and a 33 table give "1024 entrées 1D puis 35937 entrées 3D
        // (33³)".
        if (shaperEntries_ != 0)
            text = std::to_string(shaperEntries_) + " entrées 1D";
        if (cubeEntries_ != 0)
            text += (text.empty() ? "" : " puis ") + std::to_string(cubeEntries_) + " entrées 3D ("
                + std::to_string(cube_.table.size) + "³)";
        return "le fichier en déclare " + text;
    }

    // A line of the author's tables carried after a window's copy, read by
    // a reading of their own. "#:" lines before the keyword line are
    // anyone's comments; a fault inside the tables leaves the table above.
    void carriedLine(std::string_view line)
    {
        // Once broken, the remaining carried lines are ignored.
        if (carriedBroken_)
            return;
        if (!carried_) {
            // Before the keyword line, marked lines count as comments unless they hold exactly the
            // keyword and one word, which is kept as the fingerprint.
            const auto words = cube::blankSeparatedWords(line);
            if (words.size() == 2 && words[0] == cube::kCarriedKeyword) {
                carried_ = std::make_unique<AuthorReading>(false);
                carriedFingerprint_ = std::string(words[1]);
            }
            return;
        }
        try {
            // A fault in the carried tables marks them broken instead of failing the whole file.
            carried_->take(line);
        } catch (const Error&) {
            carriedBroken_ = true;
        }
    }

    // The carried tables in place of the window's table they follow, when
    // they are whole and that table is still the one they were written with.
    AuthorCube withCarriedTables(AuthorCube visible)
    {
        AuthorCube carried;
        bool whole = !carriedBroken_;
        if (whole) {
            try {
                // finish can still fail here, for example on tables cut short, which makes them
                // Unreadable.
                carried = carried_->finish();
            } catch (const Error&) {
                whole = false; // cut short
            }
        }
        if (!whole) {
            visible.carried = CarriedTables::Unreadable;
            return visible;
        }
        // A window's table is written within 0..1: a value beyond was put
        // there since (the fingerprint, made of millionths within 0..1,
        // would not tell).
        if (!visible.windowReadsAsIs(visible.cube.size) || !valuesWithinZeroOne(visible.cube)
            || fingerprintOf(visible.cube) != carriedFingerprint_) {
            visible.carried = CarriedTables::Stale;
            return visible;
        }
        // The carried tables keep the visible copy's title.
        carried.title = std::move(visible.title);
        carried.carried = CarriedTables::Taken;
        return carried;
    }

    static std::string fingerprintOf(const AuthorTable& table)
    {
        cube::TableFingerprint fingerprint;
        const float* v = table.values.data();
        // Values are read in triples; a trailing incomplete triple would be left out.
        for (std::size_t i = 0; i + 2 < table.values.size(); i += 3)
            fingerprint.addRead(v[i], v[i + 1], v[i + 2]);
        return fingerprint.hex();
    }

    AuthorCube finish()
    {
        if (!inData_) {
            if (!cube_.table.present() && !shaper_.table.present())
                fail(std::max<std::uint64_t>(lineNumber_, 1), "fin du fichier sans LUT_3D_SIZE ni LUT_1D_SIZE");
            // A head with sizes but no data still passes through startData, so the count check
            // below reports 0 entries.
            startData();
        }
        const std::uint64_t stored = shaperStored_ + cubeStored_;
        if (shaperStored_ < shaperEntries_ || cubeStored_ < cubeEntries_)
            fail(lineNumber_, "fin du fichier après " + std::to_string(stored)
                                  + (stored == 1 ? " entrée : " : " entrées : ") + expectation());
        AuthorCube cube;
        cube.title = std::move(title_);
        cube.shaper = std::move(shaper_.table);
        cube.cube = std::move(cube_.table);
        // carried_ exists only when the carried keyword line was seen.
        if (carried_)
            return withCarriedTables(std::move(cube));
        return cube; // moved, not copied as the other arm of a ?: would be
    }

    const bool readsCarried_;
    std::unique_ptr<AuthorReading> carried_;
    std::string carriedFingerprint_;
    bool carriedBroken_ = false;
    std::uint64_t lineNumber_ = 0;
    bool inData_ = false;
    std::string title_;
    Declared shaper_;
    Declared cube_;
    CubeRgb domainMin_{0, 0, 0};
    CubeRgb domainMax_{1, 1, 1};
    std::uint64_t domainLine_ = 0;
    std::uint64_t shaperEntries_ = 0, cubeEntries_ = 0;
    std::uint64_t shaperStored_ = 0, cubeStored_ = 0;
};

CubeRgb trilinear(const AuthorTable& table, const CubeRgb& colour)
{
    const int n = table.size;
    int index[3];
    double weight[3];
    for (int c = 0; c < 3; ++c) {
        const auto at = std::size_t(c);
        // Each channel gets its own lower index and upper weight, from that channel's domain.
        const TablePosition step = tablePosition(colour[at], table.min[at], table.max[at], n);
        index[c] = step.below;
        weight[c] = step.weight;
    }
    CubeRgb out{0, 0, 0};
    // Bit c of corner chooses the upper or lower entry along channel c. The entry is r + g·n +
    // b·n², so red is fastest, as in the file. Corners of zero weight are skipped, so a point that
    // lies on the lattice reads one entry.
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        std::size_t entry = 0, stride = 1;
        for (int c = 0; c < 3; ++c) {
            const int up = (corner >> c) & 1;
            w *= up ? weight[c] : 1 - weight[c];
            entry += std::size_t(index[c] + up) * stride;
            stride *= std::size_t(n);
        }
        if (w == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            out[std::size_t(c)] += w * table.values[3 * entry + std::size_t(c)];
    }
    return out;
}

} // namespace

TablePosition tablePosition(double value, double min, double max, int size)
{
    // Halving every term changes no quotient (each halving is exact) but
    // keeps the width of a domain such as -9e307 to 9e307 finite.
    const double width = max - min;
    // For example, value 0.5 over 0..1 at size 33 gives t = 16, below 16, weight 0.
    const double fraction =
        std::isfinite(width) ? (value - min) / width : (0.5 * value - 0.5 * min) / (0.5 * max - 0.5 * min);
    const double t = std::clamp(fraction, 0.0, 1.0) * (size - 1);
    // Capping at size - 2 keeps an upper entry at the top edge: value 1 at size 33 gives t = 32,
    // below 31, weight 1.
    const int below = std::min(int(t), size - 2);
    return {below, t - below};
}

double shapedValue(const AuthorTable& shaper, double value, std::size_t channel)
{
    const auto [i, w] = tablePosition(value, shaper.min[channel], shaper.max[channel], shaper.size);
    const float* v = shaper.values.data();
    // Interpolates linearly between entries i and i + 1 of this channel, which sit three floats
    // apart.
    return v[3 * std::size_t(i) + channel] * (1 - w) + v[3 * std::size_t(i + 1) + channel] * w;
}

CubeRgb AuthorCube::apply(CubeRgb colour) const
{
    // A 1D table alone is the whole effect: the shaped values go straight to the final clip.
    if (shaper.present())
        for (int c = 0; c < 3; ++c)
            colour[std::size_t(c)] = shapedValue(shaper, colour[std::size_t(c)], std::size_t(c));
    if (cube.present())
        colour = trilinear(cube, colour);
    for (double& value : colour)
        value = std::clamp(value, 0.0, 1.0);
    return colour;
}

namespace {

// The millionths nearest to value among those the window stores as byte.
std::int32_t microsFor(std::uint8_t byte, double value)
{
    const auto& first = cube::firstMicrosOfBytes();
    // The clip keeps the millionths within the range the window reads back as this byte, so a
    // reread gives the same byte.
    return std::clamp(cube::micros(value), first[byte], first[std::size_t(byte) + 1] - 1);
}

std::string printableTitle(const std::string& title)
{
    std::string text = title;
    for (char& c : text)
        if (c < 0x20 || c > 0x7E || c == '"')
            c = '?';
    return text;
}

} // namespace

bool AuthorCube::windowReadsAsIs(int size) const
{
    // All four conditions are needed: a 3D table with no shaper, over 0..1, at exactly this size.
    return cube.present() && !shaper.present() && cube.plainDomain() && size == cube.size;
}

int AuthorCube::copySize(int requested) const
{
    // Only a table alone over 0..1 is the effect itself at its own points;
    // anything else is sampled, and on a small lattice a domain or a steep
    // shaper is lost between the points (a 2³ table over a wide domain came
    // out 127 levels off at its own size, 0 at 65).
    if (cube.present() && cube.size <= kWindowMax3D && windowReadsAsIs(cube.size))
        return cube.size;
    return requested != 0 ? requested : kResampledSize;
}

bool AuthorCube::writeWindowCopy(int size, const std::function<void(std::string_view)>& sink) const
{
    cube::CubeHeadLines head;
    if (!title.empty())
        head.afterSize.push_back("TITLE \"" + printableTitle(title) + "\"");
    const bool asIs = windowReadsAsIs(size);
    const bool carries = copyCarriesTables(size);
    cube::TableFingerprint fingerprint;
    const double last = size - 1;
    cube::writeCube(head, size, [&](int r, int g, int b) {
        cube::Micros out{};
        if (asIs) {
            // The same red-fastest order as the file, so entries are copied in place.
            const std::size_t entry = (std::size_t(b) * std::size_t(size) + std::size_t(g)) * std::size_t(size) + std::size_t(r);
            for (std::size_t c = 0; c < 3; ++c)
                out[c] = microsFor(cube.bytes[3 * entry + c], cube.values[3 * entry + c]);
        } else {
            // Lattice points are evenly spaced: at size 65, r = 32 gives 0.5.
            const CubeRgb value = apply({r / last, g / last, b / last});
            for (std::size_t c = 0; c < 3; ++c)
                out[c] = microsFor(cube::storedChannel(static_cast<long double>(value[c])), value[c]);
        }
        if (carries)
            fingerprint.add(out);
        return out;
    }, sink);
    if (carries)
        cube::writeCarriedTables(*this, fingerprint.hex(), sink);
    return carries;
}

bool AuthorCube::copyCarriesTables(int size) const
{
    // Such a copy already holds the author's table to six decimals.
    if (windowReadsAsIs(size) && valuesWithinZeroOne(cube))
        return false; // the copy's table is the author's, to six decimals
    const auto edge = std::uint64_t(std::max(size, 0));
    // For example, a 1024 shaper with a 33³ table is 1024 + 35937 entries, within 65³ = 274625; a
    // negative size counts as 0, which no present table fits within.
    const std::uint64_t carriedEntries = (shaper.values.size() + cube.values.size()) / 3;
    return carriedEntries <= edge * edge * edge && cube::canBeCarried(*this);
}

AuthorCube readAuthorCube(std::istream& in)
{
    try {
        // Only running out of memory is turned into an Error here; Errors from the reading pass
        // through unchanged.
        return AuthorReading().run(in);
    } catch (const std::bad_alloc&) {
        throw Error(lutmsg::kOutOfMemory);
    }
}

AuthorCube readAuthorCubeFile(const std::string& path)
{
    // Named through its folders when the path is longer than the system takes.
    const LongPath where(path);
    // A folder of -1 means the path could not be reached, and errno holds why.
    int error = where.folder() == -1 ? errno : 0;
    struct stat status{};
    if (error == 0)
        error = ::fstatat(where.folder(), where.name(), &status, 0) != 0 ? errno
            : S_ISREG(status.st_mode)                                   ? 0
                                                                        : EISDIR;
    FileDescriptor file;
    if (error == 0) {
        // Opened as every effect is, so that a file another program holds
        // cannot make the reading wait.
        file = openInputFile(where.folder(), where.name());
        // The opened descriptor is checked again, this time on the file itself rather than its
        // name.
        error = !file.isOpen() ? errno : isRegularFile(file.get()) ? 0 : EISDIR;
    }
    if (error != 0)
        throw Error(openFailureMessage(path, error));
    // The buffer takes ownership of the descriptor, and the stream reads through it.
    InputFileBuffer buffer(std::move(file));
    std::istream in(&buffer);
    return readAuthorCube(in);
}

} // namespace teintelle
