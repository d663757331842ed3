#pragma once
// How far one rendering of an effect departs from another, on a fixed spread
// of colours: the 17³ grid of levels 0, 16, 32, ..., 255 (each i × 255 / 16
// rounded) and every grey.

#include "lut/AppliedEffect.h"

#include <vector>

namespace teintelle {

// Beyond this many levels the described rendering visibly departs from the
// author's, and the faithful rendering is worth naming.
constexpr int kNotableDeparture = 8;

struct RenderingDeparture {
    int largest = 0; // the largest difference of one channel, in levels
    double mean = 0; // the mean over the colours of each one's largest channel difference
};

// The colours of the spread, opaque.
std::vector<TColor32> departureSpread();

RenderingDeparture departureBetween(const AppliedEffect& one, const AppliedEffect& other);

} // namespace teintelle
