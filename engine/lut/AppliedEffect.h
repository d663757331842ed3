#pragma once
// An effect ready to apply: built once per effect read, never changed after,
// and shared by everything that applies it (the window, the export's
// threads, the sheet's and the gallery's workers). Every member is const and
// may be called from several threads at once.

#include "imaging/TBitmap32.h"
#include "lut/LutTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace teintelle {

enum class Rendering {
    Described, // the window's own arithmetic, bit for bit: the default everywhere
    Faithful,  // the effect as its author made it
};

class AppliedEffect {
public:
    virtual ~AppliedEffect() = default;
    AppliedEffect(const AppliedEffect&) = delete;
    AppliedEffect& operator=(const AppliedEffect&) = delete;

    Rendering rendering() const { return rendering_; }
    // The edge size of the lattice the effect is applied through.
    std::int32_t size() const { return size_; }
    // The memory it holds for its table, for a caller that keeps many.
    virtual std::size_t heldBytes() const = 0;

    // Maps count pixels from source to destination, alpha kept. The two may
    // be the same array.
    virtual void map(const TColor32* source, TColor32* destination, std::size_t count) const = 0;

    // Sizes destination as source (its memory error reaches the caller), then
    // maps every pixel, split over at most `threads` threads (0: one per
    // core; fewer when a thread cannot be had). The result does not depend on
    // the split.
    virtual void apply(const TBitmap32& source, TBitmap32& destination, unsigned threads = 0) const;

protected:
    AppliedEffect(Rendering rendering, std::int32_t size) : rendering_(rendering), size_(size) {}

private:
    Rendering rendering_;
    std::int32_t size_;
};

// The described rendering of a table read by the window's reader (N >= 1):
// a copy of its entries and the kernel prepared for its size, so that a later
// read into the same table cannot change it. Throws Error "Mémoire
// insuffisante" when the copy cannot be had.
std::shared_ptr<const AppliedEffect> describedEffect(const LutTable& table);

} // namespace teintelle
