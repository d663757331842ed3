#pragma once
// The faithful rendering: an effect as its author made it, read by the
// author's reading (readAuthorCube) and applied in double precision with
// tetrahedral interpolation (FaithfulKernel.h says how, step by step).

#include "lut/AppliedEffect.h"
#include "lut/AuthorCube.h"
#include "lut/FaithfulKernel.h"

#include <memory>

namespace teintelle {

// The faithful rendering of a cube read by readAuthorCube (a 3D table, a 1D
// table, or a shaper and a 3D table). It keeps what it needs of the cube,
// which the caller may then drop. rendering() is Rendering::Faithful; size()
// is the 3D table's edge, or the 1D table's length when it is alone. Throws
// Error "Mémoire insuffisante" when its copy of the lattice cannot be had.
std::shared_ptr<const AppliedEffect> faithfulEffect(const AuthorCube& cube,
                                                    FaithfulKernel::Path path = FaithfulKernel::Path::Best);

} // namespace teintelle
