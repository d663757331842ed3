/*
 * Checks that recogniseEffectFormat judges a file first by the bytes at its head and only then by
 * the extension of its name. One table of cases covers image signatures, first-line keywords,
 * keyword pairs, mesh lines and triplets that only the name can settle. A second test places a
 * line across the end of a head of exactly kFormatProbeBytes.
 */
#include "formats/EffectFormat.h"

#include <gtest/gtest.h>

#include <string>

using namespace teintelle;

namespace {

// One head and file name with the format expected of them; `what` is printed when the expectation
// fails.
struct Case {
    const char* what;
    std::string head;
    std::string name;
    EffectFormat expected;
};

TEST(EffectFormat, ContentFirstThenExtension)
{
    // The length is given because the signature holds NUL bytes, which would end a string built
    // from the literal alone.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const Case cases[] = {
        {"PNG signature, any name", png, "look.cube", EffectFormat::HaldImage},
        {"TIFF little-endian", std::string("II*\0\x08\0\0\0", 8), "look.bin", EffectFormat::HaldImage},
        {"TIFF big-endian", std::string("MM\0*\0\0\0\x08", 8), "look", EffectFormat::HaldImage},
        {"csp first line", "CSPLUTV100\n3D\n\n2\n0 1\n0 1\n", "look.txt", EffectFormat::Csp},
        {"spi3d first line", "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n", "look.cube", EffectFormat::Spi3d},
        {"spi1d: Version 1 and From", "Version 1\nFrom 0.0 1.0\nLength 2\nComponents 1\n{\n0\n1\n}\n", "a.lut",
         EffectFormat::Spi1d},
        {"spi1d: Version 1 and Length", "Version 1\nLength 2\n{\n0\n1\n}\n", "a", EffectFormat::Spi1d},
        {"Version 1 alone is no spi1d", "Version 1\nhello\n", "notes.txt", EffectFormat::Unknown},
        {"3dl mesh line", "# Flame\n0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n0 0 0\n",
         "x.cube", EffectFormat::ThreeDL},
        {"3dl Mesh keyword", "3DMESH\nMesh 4 12\n", "x", EffectFormat::ThreeDL},
        {"cube keyword after a comment", "# made by\nTITLE \"a\"\nLUT_3D_SIZE 2\n", "x.3dl", EffectFormat::Cube},
        {"cube data only: extension", "0 0 0\n1 0 0\n", "x.cube", EffectFormat::Cube},
        {"3dl triplets only: extension", "0 0 0\n1023 0 0\n", "x.3DL", EffectFormat::ThreeDL},
        {"spi3d by extension", "garbage\n", "x.spi3d", EffectFormat::Spi3d},
        {"a README", "# Looks\nThese are my looks.\n", "README.md", EffectFormat::Unknown},
        {"a JPEG photo", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10), "photo.jpg", EffectFormat::Unknown},
        {"empty file, no extension", "", "empty", EffectFormat::Unknown},
        {"a folder dot is no extension", "text", "a.cube/readme", EffectFormat::Unknown},
    };
    // Each case is checked on its own, so one wrong answer does not hide the rest.
    for (const Case& c : cases)
        EXPECT_EQ(recogniseEffectFormat(c.head, c.name), c.expected) << c.what;
}

TEST(EffectFormat, AMeshLineCutByTheProbeIsNotTakenForOne)
{
    // A head of exactly the probe's size ends inside a line: that line is
    // not read, the rest decides.
    std::string head = std::string(100, '#') + "\n1 2 3 4";
    // Pads with '5' up to exactly the probe's size, so the line starting "1 2 3 4" runs on to the
    // end with no newline.
    head.resize(kFormatProbeBytes, '5');
    EXPECT_EQ(recogniseEffectFormat(head, "x"), EffectFormat::Unknown);
    // The same bytes with the last one replaced by a newline close that line, and it now counts as
    // a 3dl mesh line.
    EXPECT_EQ(recogniseEffectFormat(head.substr(0, kFormatProbeBytes - 1) + "\n", "x"), EffectFormat::ThreeDL);
}

} // namespace
