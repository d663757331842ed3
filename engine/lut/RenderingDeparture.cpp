/*
 * Measures how far two renderings of an effect disagree. Both map the same spread of opaque
 * colours, and each colour counts by the largest of its three channel differences. The result
 * keeps the largest of those and their mean.
 */
#include "lut/RenderingDeparture.h"

#include <algorithm>
#include <cstdlib>

namespace teintelle {

std::vector<TColor32> departureSpread()
{
    std::vector<TColor32> colours;
    TColor32 levels[17];
    for (TColor32 i = 0; i < 17; ++i)
        levels[i] = (i * 255 + 8) / 16;
    for (const TColor32 red : levels)
        for (const TColor32 green : levels)
            for (const TColor32 blue : levels)
                colours.push_back(0xFF000000u | red << 16 | green << 8 | blue);
    for (TColor32 grey = 0; grey < 256; ++grey)
        colours.push_back(0xFF000000u | grey * 0x010101u);
    return colours;
}

RenderingDeparture departureBetween(const AppliedEffect& one, const AppliedEffect& other)
{
    const std::vector<TColor32> colours = departureSpread();
    std::vector<TColor32> first(colours.size()), second(colours.size());
    one.map(colours.data(), first.data(), colours.size());
    other.map(colours.data(), second.data(), colours.size());
    RenderingDeparture departure;
    double sum = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        int largest = 0;
        // Only the red, green and blue bytes are compared. Bits 24 to 31 never count.
        for (const int shift : {16, 8, 0})
            largest = std::max(largest, std::abs(int((first[i] >> shift) & 0xFF) - int((second[i] >> shift) & 0xFF)));
        departure.largest = std::max(departure.largest, largest);
        sum += largest;
    }
    // The spread always holds 5169 colours, so the divisor is never zero.
    departure.mean = sum / double(colours.size());
    return departure;
}

} // namespace teintelle
