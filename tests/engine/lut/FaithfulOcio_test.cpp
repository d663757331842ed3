// The faithful rendering beside OpenColorIO's own application of the same
// .cube files (a FileTransform with tetrahedral interpolation, its CPU
// processor in single precision), on every 8-bit colour taken as floats:
// within one level on the files both read alike.
#include "common/TempFolder.h"
#include "lut/FaithfulEffect.h"
#include "lut/FaithfulTetrahedra.h"
#include "FaithfulFixtures.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;
using namespace teintelle;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kColourStep = 61;
#else
constexpr std::uint32_t kColourStep = 1;
#endif

// Nine significant digits: the float each value was made as, for both readers.
std::string entriesText(const AuthorTable& table)
{
    std::string text;
    char line[96];
    for (std::size_t i = 0; i < table.values.size(); i += 3) {
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", double(table.values[i]), double(table.values[i + 1]),
                      double(table.values[i + 2]));
        text += line;
    }
    return text;
}

// The largest difference in levels, over every colour, between the faithful
// effect read from the file and OpenColorIO's processor of it.
int largestDeparture(const std::string& path)
{
    const auto effect = faithfulEffect(readAuthorCubeFile(path));
    auto file = OCIO::FileTransform::Create();
    file->setSrc(path.c_str());
    file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    const auto cpu = OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();

    constexpr std::size_t kRun = 1 << 16;
    std::vector<TColor32> in, out(kRun);
    std::vector<float> floats(3 * kRun);
    int largest = 0;
    for (std::uint32_t first = 0; first < (1u << 24); first += kRun * kColourStep) {
        const std::size_t count = test::colourRun(first, kColourStep, kRun, in);
        effect->map(in.data(), out.data(), count);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                floats[3 * i + c] = float((in[i] >> (16 - 8 * c)) & 0xFF) / 255.0f;
        OCIO::PackedImageDesc image(floats.data(), long(count), 1, 3);
        cpu->apply(image);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                const int ours = int((out[i] >> (16 - 8 * c)) & 0xFF);
                largest = std::max(largest, std::abs(ours - int(faithful::level(floats[3 * i + c]))));
            }
    }
    return largest;
}

} // namespace

TEST(FaithfulOcio, WithinOneLevelOfOpenColorIO)
{
    const AuthorTable shaper = test::curve1D(256, 0.0f, 1.0f);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"2³", "LUT_3D_SIZE 2\n" + entriesText(test::scattered3D(2, 21))},
        {"17³", "TITLE \"t\"\nLUT_3D_SIZE 17\n" + entriesText(test::scattered3D(17, 22))},
        {"33³", "LUT_3D_SIZE 33\n" + entriesText(test::scattered3D(33, 23))},
        {"65³", "LUT_3D_SIZE 65\n" + entriesText(test::scattered3D(65, 24))},
        {"17³ over a domain", "DOMAIN_MIN -0.1 0.05 -0.25\nDOMAIN_MAX 1.1 0.9 1.25\nLUT_3D_SIZE 17\n"
                                  + entriesText(test::scattered3D(17, 25))},
        {"a 1D table alone", "LUT_1D_SIZE 1024\n" + entriesText(test::curve1D(1024, 0.0f, 1.0f))},
        {"a shaper over 0 to 1.25, then 17³", "LUT_1D_SIZE 256\nLUT_1D_INPUT_RANGE 0 1.25\nLUT_3D_SIZE 17\n"
                                                  + entriesText(shaper) + entriesText(test::scattered3D(17, 26))},
    };
    test::TempFolder temp;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own each: OpenColorIO keeps what it read by name.
        const std::string path = temp.write("case" + std::to_string(++index) + ".cube", c.text);
        const int departure = largestDeparture(path);
        EXPECT_LE(departure, 1);
        std::printf("%s: at most %d level from OpenColorIO\n", c.what, departure);
    }
}
