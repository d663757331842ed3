/*
 * Applies a colour lookup effect to a bitmap. The base apply sizes the destination, splits the
 * pixels across threads, and passes each range to the subclass's map. DescribedEffect keeps its
 * own copy of a LutTable's entries and maps them through LutKernel. Its apply asks the kernel once
 * to pair corners for the whole picture and shares the result among the threads. describedEffect
 * builds one and turns an allocation failure into the engine's memory message.
 */
#include "lut/AppliedEffect.h"

#include "common/Error.h"
#include "lut/AppliqueLut.h"
#include "lut/LutKernel.h"
#include "lut/LutMessages.h"
#include "lut/ParallelMap.h"

#include <cstring>
#include <new>
#include <vector>

namespace teintelle {

void AppliedEffect::apply(const TBitmap32& source, TBitmap32& destination, unsigned threads) const
{
    // Sized before the empty check, so an empty source still leaves the destination resized to
    // match.
    destination.SetSize(source.Width(), source.Height());
    const auto pixels = std::size_t(source.Width()) * std::size_t(source.Height());
    if (pixels == 0)
        return;
    const TColor32* from = source.Bits();
    TColor32* to = destination.Bits();
    // Both bitmaps have the same pixel count, so the same begin offset addresses matching pixels
    // in each.
    mapInParallel(pixels, usefulThreads(threads, pixels),
                  [&](std::size_t begin, std::size_t end) { map(from + begin, to + begin, end - begin); });
}

namespace {

// The window's arithmetic on its own copy of the table's entries (the spare
// zeroed entry after the last one included, which the kernel may read).
class DescribedEffect final : public AppliedEffect {
public:
    explicit DescribedEffect(const LutTable& table)
        : AppliedEffect(Rendering::Described, table.taille()),
          kernel_(table.taille(), coefForSize(table.taille()))
    {
        // One entry more than entryCount, so the trailing zeroed entry the kernel may read is
        // copied too.
        const std::size_t bytes = (table.entryCount() + 1) * sizeof(TLutValeur);
        entries_.resize(bytes);
        std::memcpy(entries_.data(), table.data(), bytes);
    }

    void map(const TColor32* source, TColor32* destination, std::size_t count) const override
    {
        kernel_.map(source, destination, count, entries_.data());
    }

    std::size_t heldBytes() const override { return entries_.size(); }

    // As map over the whole picture, with the corners paired once for all
    // its pixels when the kernel's vector path gains by it.
    void apply(const TBitmap32& source, TBitmap32& destination, unsigned threads) const override
    {
        destination.SetSize(source.Width(), source.Height());
        const auto pixels = std::size_t(source.Width()) * std::size_t(source.Height());
        if (pixels == 0)
            return;
        const std::vector<std::uint64_t> paired = kernel_.pairCorners(entries_.data(), pixels);
        // An empty result means the kernel did not pair the corners; it then gets nullptr and
        // reads the entries alone.
        const std::uint64_t* pairedOrNone = paired.empty() ? nullptr : paired.data();
        const TColor32* from = source.Bits();
        TColor32* to = destination.Bits();
        mapInParallel(pixels, usefulThreads(threads, pixels), [&](std::size_t begin, std::size_t end) {
            kernel_.map(from + begin, to + begin, end - begin, entries_.data(), pairedOrNone);
        });
    }

private:
    LutKernel kernel_;
    std::vector<std::uint8_t> entries_;
};

} // namespace

std::shared_ptr<const AppliedEffect> describedEffect(const LutTable& table)
{
    // A size below 1 leaves no table to build an effect from.
    if (table.taille() < 1)
        throw Error("Aucun effet chargé");
    try {
        return std::make_shared<DescribedEffect>(table);
    } catch (const std::bad_alloc&) {
        throw Error(lutmsg::kOutOfMemory);
    }
}

} // namespace teintelle
