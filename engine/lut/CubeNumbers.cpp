/*
 * Converts .cube text to numbers and stored bytes the way the reader does. FieldParser reads one
 * field a character at a time, and DataLineParser spreads a line over three of them. parseLine,
 * parsePlainDecimal, and parseShortDecimal with firstMicrosOfBytes are shortcuts: for the words
 * they accept, they reach the value or byte through the same arithmetic, an integer mantissa
 * scaled by an exact power of ten. findLineBreak finds line ends and parseSizeInteger reads the
 * size field.
 */
#include "lut/CubeNumbers.h"

#include "common/Error.h"
#include "lut/LutMessages.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <emmintrin.h>
#include <limits>

namespace teintelle::cube {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Powers of ten up to 10^27 are exact in extended precision (5^27 < 2^64).
constexpr int kExactPowers = 27;

std::array<long double, kExactPowers + 1> exactPowersOfTen()
{
    std::array<long double, kExactPowers + 1> powers{};
    powers[0] = 1.0L;
    for (int i = 1; i <= kExactPowers; ++i)
        powers[i] = powers[i - 1] * 10.0L;
    return powers;
}

long double powerOfTen(std::int64_t magnitude)
{
    static const auto exact = exactPowersOfTen();
    if (magnitude <= kExactPowers)
        return exact[std::size_t(magnitude)];
    if (magnitude > 6000) // beyond the extended range either way
        return std::numeric_limits<long double>::infinity();
    return std::pow(10.0L, static_cast<long double>(magnitude));
}

} // namespace

// Example: "  -$1F" skips the spaces, takes the sign and the hex marker, gathers 31 and returns
// -31. "17 " returns 0, since the trailing space is no digit.
std::int32_t parseSizeInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return 0;

    // The magnitude may reach 2^31 for a negative value only.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return 0;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit magnitude never overflows (at most 2^31 × 16 +
        // 15). "-2147483648" passes only because it is negative.
        if (magnitude > limit)
            return 0;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

void FieldParser::addMantissaDigit(unsigned digit)
{
    // Gathered exactly while the integer fits 64 bits, which is also where
    // extended precision is exact; past that, each step rounds to extended.
    if (!mantissaIsWide_) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        // True exactly when mantissa_ × 10 + digit still fits in 64 bits. Since 10^19 - 1 fits,
        // any 19 digits stay exact.
        if (mantissa_ <= (kMax - digit) / 10) {
            mantissa_ = mantissa_ * 10 + digit;
            return;
        }
        // The switch is one-way: every later digit goes to wideMantissa_, and value() reads that
        // instead.
        mantissaIsWide_ = true;
        wideMantissa_ = static_cast<long double>(mantissa_);
    }
    volatile long double scaled = wideMantissa_ * 10.0L; // one rounding per operation
    wideMantissa_ = scaled + static_cast<long double>(digit);
}

void FieldParser::put(char c)
{
    const bool isDigit = c >= '0' && c <= '9';
    switch (state_) {
    case State::Lead:
        if (c == ' ')
            return;
        if (c == '+' || c == '-') {
            negative_ = c == '-';
            state_ = State::Sign;
            return;
        }
        // A first character other than a space or a sign is handled as if it came after a sign.
        [[fallthrough]];
    case State::Sign:
        if (isDigit) {
            addMantissaDigit(unsigned(c - '0'));
            state_ = State::Whole;
        } else {
            state_ = c == '.' ? State::Fraction : State::Invalid;
        }
        return;
    case State::Whole:
        if (isDigit)
            addMantissaDigit(unsigned(c - '0'));
        else if (c == '.')
            state_ = State::Fraction;
        else
            endOfMantissa(c);
        return;
    case State::Fraction:
        if (isDigit) {
            addMantissaDigit(unsigned(c - '0'));
            ++fractionLength_;
        } else {
            endOfMantissa(c);
        }
        return;
    case State::ExpMark:
        if (c == '+' || c == '-') {
            exponentNegative_ = c == '-';
            state_ = State::ExpSign;
            return;
        }
        [[fallthrough]];
    case State::ExpSign:
        if (!isDigit) {
            state_ = State::Invalid;
            return;
        }
        state_ = State::Exponent;
        [[fallthrough]];
    case State::Exponent:
        if (isDigit) {
            // Example: "500" is taken because 50 < 500 before its last digit, but any further
            // digit makes the field invalid. So 4999 is the largest exponent read and exponent_
            // cannot overflow.
            if (exponent_ >= 500) // a digit left over
                state_ = State::Invalid;
            else
                exponent_ = exponent_ * 10 + (c - '0');
        } else {
            state_ = c == ' ' ? State::Trail : State::Invalid;
        }
        return;
    case State::Trail:
        if (c != ' ')
            state_ = State::Invalid;
        return;
    case State::Invalid:
        return;
    }
}

void FieldParser::endOfMantissa(char c)
{
    if (c == 'E' || c == 'e')
        state_ = State::ExpMark;
    else
        state_ = c == ' ' ? State::Trail : State::Invalid;
}

long double FieldParser::value() const
{
    // A field is valid only if it ends after a mantissa digit or point, an exponent digit, or
    // trailing spaces after one of those. An empty field, a lone sign or "1e" reads as 0.
    switch (state_) {
    case State::Whole:
    case State::Fraction:
    case State::Exponent:
    case State::Trail:
        break;
    default:
        return 0.0L;
    }
    long double result = mantissaIsWide_ ? wideMantissa_ : static_cast<long double>(mantissa_);
    // A zero mantissa stays zero whatever the power (no 0 x infinity).
    if (result != 0.0L) {
        // Example: "12.50e1" has mantissa 1250, fraction length 2 and exponent 1, so power is -1
        // and the result is 1250 / 10 = 125. Beyond 10^6000 the power is infinite, so the result
        // becomes 0 or infinity.
        const std::int64_t power = (exponentNegative_ ? -exponent_ : exponent_) - fractionLength_;
        if (power < 0)
            result = result / powerOfTen(-power);
        else if (power > 0)
            result = result * powerOfTen(power);
    }
    return negative_ ? -result : result;
}

const char* DataLineParser::feed(const char* p, const char* end)
{
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r')
            return p;
        // Only the first two spaces separate fields; later spaces go into field 3, where
        // FieldParser takes them as leading or trailing blanks. Example: "1  2 3" gives fields
        // "1", "" and "2 3", so fields 2 and 3 both read 0. A tab is no separator and makes its
        // field invalid.
        if (c == ' ' && spaces_ < 2)
            ++spaces_;
        else
            fields_[spaces_].put(c);
    }
    return end;
}

namespace {

// A plain decimal field: optional sign, digits, optional "." and digits, at
// most 19 digits in all (the mantissa is then exact in a 64-bit integer and
// the power of ten exact in extended precision), ending at `expectedEnd`.
// Its value is the one FieldParser gives: mantissa / 10^fraction, negated.
bool plainField(const char*& p, const char* end, char expectedEnd, long double& value)
{
    const char* q = p;
    bool negative = false;
    if (q != end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    std::uint64_t mantissa = 0;
    // The digit test is one comparison, since characters below '0' wrap to large unsigned values.
    // Digits past 19 keep multiplying and may wrap the mantissa, which the length check then
    // rejects.
    const auto digits = [&] {
        const char* start = q;
        for (unsigned digit; q != end && (digit = unsigned(*q) - '0') <= 9; ++q)
            mantissa = mantissa * 10 + digit;
        return int(q - start);
    };
    const int whole = digits();
    const bool point = q != end && *q == '.';
    int fraction = 0;
    if (point) {
        ++q;
        fraction = digits();
    }
    // Past 19 digits the mantissa may have wrapped: the general parser decides.
    if ((whole == 0 && !point) || whole + fraction > 19)
        return false;
    // With a space as expectedEnd, exactly one space must follow and is skipped; with '\0' the
    // field must end the text. So a double space makes the next field fail.
    if (expectedEnd == '\0' ? q != end : (q == end || *q != expectedEnd))
        return false;
    // Same quotient as FieldParser::value() for these words: 19 digits fit the mantissa exactly
    // and the power is -fraction, so both divide the same integer by the same power of ten.
    const long double magnitude = static_cast<long double>(mantissa) / powerOfTen(fraction);
    value = negative ? -magnitude : magnitude;
    p = expectedEnd == '\0' ? q : q + 1;
    return true;
}

} // namespace

bool parsePlainDecimal(std::string_view word, long double& value)
{
    const char* p = word.data();
    const char* end = p + word.size();
    // plainField takes a point alone, which has no digit.
    const std::string_view unsigned_ = !word.empty() && (word[0] == '-' || word[0] == '+') ? word.substr(1) : word;
    return unsigned_ != "." && plainField(p, end, '\0', value);
}

DataLineParser::Values DataLineParser::parseLine(const char* p, const char* end)
{
    Values values{};
    const char* q = p;
    // A failed attempt's values are dropped and the general path restarts from p. This needs the
    // parser between lines, because feed adds to whatever fields_ already hold.
    if (plainField(q, end, ' ', values.r) && plainField(q, end, ' ', values.v) && plainField(q, end, '\0', values.b))
        return values;
    feed(p, end);
    return finish();
}

const char* findLineBreak(const char* p, const char* end)
{
    const __m128i lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Each byte equal to LF or CR sets its bit in the 16-bit mask, bit 0 being the lowest
        // address, so the count of trailing zeros is the first break in the block. Loads stay
        // inside [p, end) because a block is taken only while 16 bytes remain.
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn)));
        if (found != 0)
            return p + __builtin_ctz(unsigned(found));
    }
    for (; p != end; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return end;
}

bool parseShortDecimal(std::string_view word, ShortDecimal& number)
{
    const char* p = word.data();
    const char* const end = p + word.size();
    number.negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        number.negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    const char* const wholeStart = p;
    for (unsigned digit; p != end && (digit = unsigned(*p) - '0') <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    const auto whole = p - wholeStart;
    std::ptrdiff_t fraction = 0;
    if (p != end && *p == '.') {
        const char* const fractionStart = ++p;
        for (unsigned digit; p != end && (digit = unsigned(*p) - '0') <= 9; ++p)
            mantissa = mantissa * 10 + digit;
        fraction = p - fractionStart;
    }
    // Past 19 digits the mantissa may have wrapped.
    if (p != end || whole + fraction == 0 || whole + fraction > 19 || fraction > 6)
        return false;
    // kLimits[f] is 10^(6+f), so the magnitude is at most 10^6 whatever the fraction length.
    // "1000000.5" gives mantissa 10000005, above 10^7, and is refused; "-0.25" gives mantissa 25
    // with fraction 2.
    static constexpr std::uint64_t kLimits[7] = {1000000,      10000000,      100000000,    1000000000,
                                                 10000000000, 100000000000, 1000000000000};
    if (mantissa > kLimits[fraction])
        return false;
    number.mantissa = mantissa;
    number.fraction = int(fraction);
    return true;
}

namespace {

// The byte stored for the value written "0.mmmmmm" (or "1.000000").
std::uint8_t microsByte(std::int32_t micro)
{
    char text[16];
    // The text a file would hold for micro millionths, e.g. 500000 gives "0.500000". It goes
    // through FieldParser, so the byte is the one the reader stores for that text.
    std::snprintf(text, sizeof text, "%d.%06d", int(micro / 1000000), int(micro % 1000000));
    FieldParser field;
    for (const char* c = text; *c != 0; ++c)
        field.put(*c);
    return storedChannel(field.value());
}

} // namespace

const std::array<std::int32_t, 257>& firstMicrosOfBytes()
{
    static const auto first = [] {
        std::array<std::int32_t, 257> table{};
        for (int b = 0; b <= 256; ++b) {
            // Binary search whose upper end, 10^6 + 1, stands for no micro at all. It relies on
            // microsByte never decreasing as micro grows, which holds because values up to 1 scale
            // to at most 255. Example: 0.501960 × 255 = 127.9998 and 0.501961 × 255 = 128.00006,
            // so entry 128 is 501961.
            std::int32_t low = 0, high = 1000001; // the first micro whose byte is >= b
            while (low < high) {
                const std::int32_t middle = (low + high) / 2;
                if (middle <= 1000000 && microsByte(middle) < b)
                    low = middle + 1;
                else
                    high = middle;
            }
            table[std::size_t(b)] = low;
        }
        return table;
    }();
    return first;
}

DataLineParser::Values DataLineParser::finish()
{
    Values values{};
    // spaces_ tells how many fields were started, and they are placed from the right: "0.2 0.7"
    // gives (0.2, 0, 0.7) and "0.5" gives (0, 0, 0.5). The reset below lets the next line start
    // from empty fields.
    switch (spaces_) {
    case 0:
        values = {0.0L, 0.0L, fields_[0].value()};
        break;
    case 1:
        values = {fields_[0].value(), 0.0L, fields_[1].value()};
        break;
    default:
        values = {fields_[0].value(), fields_[1].value(), fields_[2].value()};
        break;
    }
    for (auto& field : fields_)
        field.reset();
    spaces_ = 0;
    return values;
}


} // namespace teintelle::cube
