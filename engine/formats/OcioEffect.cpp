#include "formats/OcioEffect.h"

#include "common/Error.h"
#include "formats/EffectBytes.h"
#include "formats/EffectImport.h"
#include "formats/FormatMessages.h"
#include "formats/OcioChecks.h"
#include "lut/LutMessages.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace teintelle {

namespace {

// The text in a private temporary file named with the format's extension:
// OpenColorIO reads files, and chooses its reader by the extension first.
// Removed with this object, and OpenColorIO's cache of it with it.
class TemporaryCopy {
public:
    TemporaryCopy(std::string_view text, EffectFormat format)
    {
        const char* folder = std::getenv("TMPDIR");
        const std::string extension = effectFormatName(format); // ".3dl", ".csp", ...
        path_ =
            std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/teintelle-effect-XXXXXX" + extension;
        const int fd = ::mkstemps(path_.data(), int(extension.size()));
        if (fd < 0)
            throw Error(std::string("Impossible de créer une copie temporaire de l'effet. ") + std::strerror(errno));
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(path_.c_str());
                throw Error(std::string("Impossible d'écrire une copie temporaire de l'effet. ")
                            + std::strerror(error));
            }
            written += std::size_t(n);
        }
        ::close(fd);
    }
    ~TemporaryCopy()
    {
        ::unlink(path_.c_str());
        OCIO::ClearAllCaches();
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void silenceOcio()
{
    static std::once_flag once;
    std::call_once(once, [] { OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_NONE); });
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// OpenColorIO's reason on one line: after its preamble ("The specified
// transform file ... could not be loaded. All formats have been tried ...
// gave the error:"), only what its reader of the format said, line breaks
// and runs of blanks made single spaces.
std::string oneLineReason(const std::string& text)
{
    constexpr std::string_view kReader = "failed with: ";
    const auto at = text.rfind(kReader);
    const std::string reason = at == std::string::npos ? text : text.substr(at + kReader.size());
    std::string line;
    for (const char c : reason) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// x' = scale x + offset, per channel: what the matrices and ranges before a
// table do to the colour.
struct Affine {
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};

    bool identity() const
    {
        return scale == std::array<double, 3>{1, 1, 1} && offset == std::array<double, 3>{0, 0, 0};
    }
    void then(const std::array<double, 3>& s, const std::array<double, 3>& o)
    {
        for (std::size_t c = 0; c < 3; ++c) {
            scale[c] *= s[c];
            offset[c] = offset[c] * s[c] + o[c];
        }
    }
    // The inputs that the affine map takes to 0 and to 1: the table's domain.
    bool domain(AuthorTable& table) const
    {
        for (std::size_t c = 0; c < 3; ++c) {
            if (!(scale[c] > 0) || !std::isfinite(scale[c]) || !std::isfinite(offset[c]))
                return false;
            table.min[c] = -offset[c] / scale[c];
            table.max[c] = (1 - offset[c]) / scale[c];
        }
        return true;
    }
};

bool addMatrix(const OCIO::MatrixTransform& matrix, Affine& affine)
{
    double m[16], offset[4];
    matrix.getMatrix(m);
    matrix.getOffset(offset);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m[row * 4 + column] != 0)
                return false;
    if (matrix.getDirection() != OCIO::TRANSFORM_DIR_FORWARD)
        return false;
    affine.then({m[0], m[5], m[10]}, {offset[0], offset[1], offset[2]});
    return true;
}

bool addRange(const OCIO::RangeTransform& range, Affine& affine)
{
    // A range with all four values scales and clamps; the clamp is the
    // domain's own edge. A one-sided range clamps only: not a domain.
    if (!range.hasMinInValue() || !range.hasMaxInValue() || !range.hasMinOutValue() || !range.hasMaxOutValue()
        || range.getDirection() != OCIO::TRANSFORM_DIR_FORWARD)
        return false;
    const double scale =
        (range.getMaxOutValue() - range.getMinOutValue()) / (range.getMaxInValue() - range.getMinInValue());
    const double offset = range.getMinOutValue() - range.getMinInValue() * scale;
    affine.then({scale, scale, scale}, {offset, offset, offset});
    return true;
}

// Values as the .cube reading keeps them (within ±kFarthestValue), so that
// a copy's carried tables read back as the import holds them.
void keepWithinReach(std::vector<float>& values)
{
    for (float& value : values)
        value = std::clamp(value, -kFarthestValue, kFarthestValue);
}

bool takeLut1D(const OCIO::Lut1DTransform& lut, const Affine& affine, AuthorTable& shaper)
{
    if (lut.getDirection() != OCIO::TRANSFORM_DIR_FORWARD || lut.getInputHalfDomain()
        || lut.getHueAdjust() != OCIO::HUE_NONE || lut.getLength() < 2 || lut.getLength() > unsigned(kAuthorMax1D))
        return false;
    if (lut.getInterpolation() != OCIO::INTERP_DEFAULT && lut.getInterpolation() != OCIO::INTERP_LINEAR)
        return false;
    if (!affine.domain(shaper))
        return false;
    shaper.size = int(lut.getLength());
    shaper.values.resize(3 * std::size_t(shaper.size));
    for (unsigned long i = 0; i < lut.getLength(); ++i)
        lut.getValue(i, shaper.values[3 * i], shaper.values[3 * i + 1], shaper.values[3 * i + 2]);
    keepWithinReach(shaper.values);
    return true;
}

bool takeLut3D(const OCIO::Lut3DTransform& lut, const Affine& affine, double valueScale, AuthorTable& table)
{
    const unsigned long n = lut.getGridSize();
    if (lut.getDirection() != OCIO::TRANSFORM_DIR_FORWARD || n < 2 || n > unsigned(kAuthorMax3D))
        return false;
    if (!affine.domain(table))
        return false;
    table.size = int(n);
    table.values.resize(3 * n * n * n);
    float* out = table.values.data();
    for (unsigned long b = 0; b < n; ++b)
        for (unsigned long g = 0; g < n; ++g)
            for (unsigned long r = 0; r < n; ++r, out += 3) {
                lut.getValue(r, g, b, out[0], out[1], out[2]);
                for (int c = 0; c < 3; ++c)
                    out[c] = float(out[c] * valueScale);
            }
    keepWithinReach(table.values);
    fillWindowBytes(table);
    return true;
}

// A table of one entry a side is no effect (OpenColorIO takes a .3dl of a
// single line for one).
void refuseTooSmall(const char* kind, unsigned long size)
{
    char text[256];
    std::snprintf(text, sizeof text, formatmsg::kTableTooSmall, kind, size);
    throw Error(text);
}

// OpenColorIO's tables as the author's reading: [ranges and diagonal
// matrices] [1D table] [ranges and diagonal matrices] [3D table], each
// part optional, the affine maps becoming the following table's domain.
// False when the group holds anything else.
bool mapGroup(const OCIO::GroupTransform& group, double lut3dScale, AuthorCube& cube)
{
    Affine affine;
    for (int i = 0; i < group.getNumTransforms(); ++i) {
        const OCIO::ConstTransformRcPtr transform = group.getTransform(i);
        if (const auto matrix = OCIO::DynamicPtrCast<const OCIO::MatrixTransform>(transform)) {
            if (!addMatrix(*matrix, affine))
                return false;
        } else if (const auto range = OCIO::DynamicPtrCast<const OCIO::RangeTransform>(transform)) {
            if (!addRange(*range, affine))
                return false;
        } else if (const auto lut1d = OCIO::DynamicPtrCast<const OCIO::Lut1DTransform>(transform)) {
            if (lut1d->getLength() < 2)
                refuseTooSmall("1D", lut1d->getLength());
            if (cube.shaper.present() || cube.cube.present() || !takeLut1D(*lut1d, affine, cube.shaper))
                return false;
            affine = Affine();
        } else if (const auto lut3d = OCIO::DynamicPtrCast<const OCIO::Lut3DTransform>(transform)) {
            if (lut3d->getGridSize() < 2)
                refuseTooSmall("3D", lut3d->getGridSize());
            // Between a shaper and the 3D table the author's reading has no
            // place for an affine map.
            if (cube.cube.present() || (cube.shaper.present() && !affine.identity())
                || !takeLut3D(*lut3d, affine, lut3dScale, cube.cube))
                return false;
            affine = Affine();
        } else {
            return false;
        }
    }
    return affine.identity() && (cube.shaper.present() || cube.cube.present());
}

// The effect evaluated by OpenColorIO's processor on a lattice.
AuthorCube bake(const OCIO::ConstProcessorRcPtr& processor)
{
    const OCIO::ConstCPUProcessorRcPtr cpu = processor->getDefaultCPUProcessor();
    AuthorCube cube;
    const int n = kBakedSize;
    cube.cube.size = n;
    cube.cube.values.resize(3 * std::size_t(n) * std::size_t(n) * std::size_t(n));
    float* out = cube.cube.values.data();
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r, out += 3) {
                out[0] = float(r) / float(n - 1);
                out[1] = float(g) / float(n - 1);
                out[2] = float(b) / float(n - 1);
                cpu->applyRGB(out);
            }
    fillWindowBytes(cube.cube);
    return cube;
}

// OpenColorIO's bit depth for .3dl entries whose largest is `largest`: the
// even depth whose doubled range holds it (its reader allows a twofold
// overshoot), 14 bits read as 16.
int ocioThreeDLBits(long long largest)
{
    for (int bits = 8; bits <= 16; bits += 2)
        if (largest <= (1LL << (bits + 1)) - 1)
            return bits == 14 ? 16 : bits;
    return 16;
}

} // namespace

OcioReading readOcioEffectDetailed(std::string_view text, EffectFormat format, const std::string& name)
{
    double lut3dScale = 1;
    switch (format) {
    case EffectFormat::ThreeDL: {
        // OpenColorIO divides the entries by the depth it guesses from the
        // largest; the author's depth is the declared one or the writers'.
        const ThreeDLDepth depth = checkThreeDL(text);
        if (depth.bits != 0)
            lut3dScale = double((1LL << ocioThreeDLBits(depth.largest)) - 1) / double((1LL << depth.bits) - 1);
        break;
    }
    case EffectFormat::Csp:
        checkCsp(text);
        break;
    case EffectFormat::Spi3d:
        checkSpi3d(text);
        break;
    case EffectFormat::Spi1d:
        checkSpi1d(text);
        break;
    default:
        throw NotALook(formatmsg::kNotALook);
    }
    silenceOcio();
    const TemporaryCopy copy(text, format);
    try {
        const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
        const OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
        file->setSrc(copy.path().c_str());
        const OCIO::ConstProcessorRcPtr processor = config->getProcessor(file);
        OcioReading reading;
        if (!mapGroup(*processor->createGroupTransform(), lut3dScale, reading.cube)) {
            reading.cube = bake(processor);
            reading.baked = true;
        }
        return reading;
    } catch (const std::bad_alloc&) {
        throw Error(lutmsg::kOutOfMemory);
    } catch (const Error&) {
        throw; // the reader's own refusal
    } catch (const std::exception& error) {
        // OpenColorIO's own exceptions, and any other its readers let out.
        char message[1024];
        const std::string reason = oneLineReason(replaced(error.what(), copy.path(), name));
        std::snprintf(message, sizeof message, formatmsg::kOcioRefused, effectFormatName(format), reason.c_str());
        throw Error(message);
    }
}

AuthorCube readOcioEffect(std::string_view text, EffectFormat format, const std::string& name)
{
    return readOcioEffectDetailed(text, format, name).cube;
}

AuthorCube readOcioEffectFile(const std::string& path, EffectFormat format)
{
    return readOcioEffect(readWholeFile(path), format, path);
}

} // namespace teintelle
