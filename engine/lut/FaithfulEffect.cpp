/*
 * Wraps a FaithfulKernel as an AppliedEffect whose map forwards pixels to the kernel and whose
 * held memory is the kernel object plus its lattice copy.
 */
#include "lut/FaithfulEffect.h"

#include "common/Error.h"
#include "lut/LutMessages.h"

#include <new>

namespace teintelle {

namespace {

class FaithfulEffect final : public AppliedEffect {
public:
    // The reported size is the 3D table's edge when there is one, else the 1D table's length.
    FaithfulEffect(const AuthorCube& cube, FaithfulKernel::Path path)
        : AppliedEffect(Rendering::Faithful, cube.cube.present() ? cube.cube.size : cube.shaper.size),
          kernel_(cube, path)
    {
    }

    void map(const TColor32* source, TColor32* destination, std::size_t count) const override
    {
        kernel_.map(source, destination, count);
    }

    std::size_t heldBytes() const override { return sizeof(kernel_) + kernel_.latticeBytes(); }

private:
    FaithfulKernel kernel_;
};

} // namespace

std::shared_ptr<const AppliedEffect> faithfulEffect(const AuthorCube& cube, FaithfulKernel::Path path)
{
    // A cube with neither table is refused before any kernel is built.
    if (!cube.cube.present() && !cube.shaper.present())
        throw Error("Aucun effet chargé");
    try {
        return std::make_shared<FaithfulEffect>(cube, path);
    } catch (const std::bad_alloc&) {
        throw Error(lutmsg::kOutOfMemory);
    }
}

} // namespace teintelle
