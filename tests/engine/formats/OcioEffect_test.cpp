// The compositing formats against OpenColorIO's own processor applying the
// source file: the import's copy, read back, must give what OpenColorIO
// gives within one 8-bit level over every grey and a 17³ spread, values
// beyond 0..1 and steep curves included.
#include "FormatFixtures.h"
#include "common/TempFolder.h"

#include "common/Error.h"
#include "formats/OcioEffect.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <sstream>

using namespace teintelle;
namespace OCIO = OCIO_NAMESPACE;

namespace {

// A strong, uneven effect, within 0..1 (the window's copy clips its
// entries there): every channel mixes the others.
CubeRgb graded(double r, double g, double b)
{
    return {std::pow(r, 0.8) * 0.7 + g * 0.2 + 0.05 + 0.05 * std::sin(6 * b), g * g * 0.9 + r * 0.1,
            std::sqrt(b) * 0.6 + 0.3 * r * g};
}

int toInteger(double value, int top) { return int(std::lround(std::clamp(value, 0.0, 1.0) * top)); }

// A 17-point .3dl at 12 bits with an uneven mesh at 10 bits, blue fastest.
std::string threeDlUnevenMesh()
{
    std::ostringstream text;
    text << "3DMESH\nMesh 4 12\n";
    const int mesh[17] = {0, 20, 45, 80, 120, 170, 230, 300, 380, 470, 560, 650, 740, 830, 910, 970, 1023};
    for (int i = 0; i < 17; ++i)
        text << (i ? " " : "") << mesh[i];
    text << "\n";
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                const CubeRgb v = graded(r / 16.0, g / 16.0, b / 16.0);
                text << toInteger(v[0], 4095) << " " << toInteger(v[1], 4095) << " " << toInteger(v[2], 4095) << "\n";
            }
    text << "\nLUT8\ngamma 1.0\n";
    return text.str();
}

// A .csp whose pre-tables differ per channel (points, range), then a 9³
// table, red fastest.
std::string cspWithPreTables()
{
    std::ostringstream text;
    text << "CSPLUTV100\n3D\n\nBEGIN METADATA\nmade for the tests\nEND METADATA\n\n";
    text << "3\n0.0 0.5 1.0\n0.0 0.3 1.0\n";
    text << "2\n-0.1 1.1\n0.0 1.0\n";
    text << "5\n0.0 0.1 0.3 0.6 1.0\n0.0 0.2 0.5 0.8 1.0\n\n";
    text << "9 9 9\n";
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) {
                const CubeRgb v = graded(r / 8.0, g / 8.0, b / 8.0);
                text << v[0] << " " << v[1] << " " << v[2] << "\n";
            }
    return text.str();
}

// An .spi3d of size 11 whose lines come in a shuffled order.
std::string spi3dShuffled()
{
    std::vector<std::string> lines;
    for (int r = 0; r < 11; ++r)
        for (int g = 0; g < 11; ++g)
            for (int b = 0; b < 11; ++b) {
                const CubeRgb v = graded(r / 10.0, g / 10.0, b / 10.0);
                std::ostringstream line;
                line << r << " " << g << " " << b << " " << v[0] << " " << v[1] << " " << v[2] << "\n";
                lines.push_back(line.str());
            }
    std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
    std::string text = "SPILUT 1.0\n3 3\n11 11 11\n";
    for (const auto& line : lines)
        text += line;
    return text;
}

// An .spi1d of 64 entries over -0.125..1.25, a log-like curve.
std::string spi1dWithRange()
{
    std::ostringstream text;
    text << "Version 1\nFrom -0.125 1.25\nLength 64\nComponents 1\n{\n";
    for (int i = 0; i < 64; ++i) {
        const double x = -0.125 + 1.375 * i / 63.0;
        text << "  " << std::log2(1 + 3 * std::max(x, 0.0)) / 2 << "\n";
    }
    text << "}\n";
    return text.str();
}

// An .spi3d of size 5 reaching from -0.2 to 1.6, as a strong look of a
// grading program does: a copy clipped to 0..1 at its points departs where
// it is interpolated towards them.
std::string spi3dBeyondZeroOne()
{
    std::string text = "SPILUT 1.0\n3 3\n5 5 5\n";
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b) {
                const CubeRgb v = graded(r / 4.0, g / 4.0, b / 4.0);
                std::ostringstream line;
                line << r << " " << g << " " << b << " " << 1.8 * v[0] - 0.2 << " " << 1.8 * v[1] - 0.2 << " "
                     << 1.8 * v[2] - 0.2 << "\n";
                text += line.str();
            }
    return text;
}

// An .spi1d climbing from 0 to 64 over 0..1: all its detail lies in its last
// few points, which a 65-point lattice cannot follow.
std::string spi1dClimbingTo64()
{
    std::ostringstream text;
    text << "Version 1\nFrom 0 1\nLength 256\nComponents 1\n{\n";
    for (int i = 0; i < 256; ++i)
        text << "  " << std::pow(65.0, i / 255.0) - 1 << "\n";
    text << "}\n";
    return text.str();
}

// A .csp whose pre-tables reach beyond 0..1 and whose 3D table does too.
std::string cspBeyondZeroOne()
{
    std::ostringstream text;
    text << "CSPLUTV100\n3D\n\n";
    text << "3\n0.0 0.5 1.0\n0.0 0.6 1.1\n";
    text << "2\n0.0 1.0\n-0.05 1.05\n";
    text << "2\n0.0 1.0\n0.0 1.0\n\n";
    text << "3 3 3\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) {
                const CubeRgb v = graded(r / 2.0, g / 2.0, b / 2.0);
                text << 1.3 * v[0] - 0.1 << " " << 1.3 * v[1] << " " << 1.3 * v[2] - 0.15 << "\n";
            }
    return text.str();
}

// An .spi1d with an entry far beyond any range (the import keeps it at
// 1e6, as the .cube reading keeps its values).
std::string spi1dFarEntry() { return "Version 1\nFrom 0 1\nLength 4\nComponents 1\n{\n0\n0.25\n1e7\n1\n}\n"; }

struct Fixture {
    const char* name;
    EffectFormat format;
    std::string text;
    bool carries; // the copy carries the author's tables: its table alone is not the effect
};

CubeRgb ocioApplies(const OCIO::ConstCPUProcessorRcPtr& cpu, const CubeRgb& colour)
{
    float pixel[3] = {float(colour[0]), float(colour[1]), float(colour[2])};
    cpu->applyRGB(pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

TEST(OcioEffect, ImportedCopyGivesWhatOpenColorIOGivesWithinOneLevel)
{
    const test::TempFolder folder;
    const Fixture fixtures[] = {
        {"uneven.3dl", EffectFormat::ThreeDL, threeDlUnevenMesh(), true},
        {"pre.csp", EffectFormat::Csp, cspWithPreTables(), true},
        {"shuffled.spi3d", EffectFormat::Spi3d, spi3dShuffled(), false},
        {"range.spi1d", EffectFormat::Spi1d, spi1dWithRange(), true},
        {"beyond.spi3d", EffectFormat::Spi3d, spi3dBeyondZeroOne(), true},
        {"steep.spi1d", EffectFormat::Spi1d, spi1dClimbingTo64(), true},
        {"beyond.csp", EffectFormat::Csp, cspBeyondZeroOne(), true},
        {"far.spi1d", EffectFormat::Spi1d, spi1dFarEntry(), true},
    };
    OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_NONE);
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string path = folder.write(fixture.name, fixture.text);
        const OcioReading reading = readOcioEffectDetailed(fixture.text, fixture.format, path);
        EXPECT_FALSE(reading.baked) << "OpenColorIO's tables map onto a shaper and a 3D table";
        const AuthorCube copy = test::importedCopy(reading.cube);
        EXPECT_EQ(copy.carried == CarriedTables::Taken, fixture.carries);
        if (fixture.carries) { // the import's own tables, bit for bit
            EXPECT_EQ(copy.shaper.values, reading.cube.shaper.values);
            EXPECT_EQ(copy.cube.values, reading.cube.cube.values);
        }

        const auto file = OCIO::FileTransform::Create();
        file->setSrc(path.c_str());
        const auto cpu = OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();
        const auto ocio = [&](const CubeRgb& c) { return ocioApplies(cpu, c); };
        const double authors =
            test::largestLevelDifference(ocio, [&](const CubeRgb& c) { return reading.cube.apply(c); });
        const double windows = test::largestLevelDifference(ocio, [&](const CubeRgb& c) { return copy.apply(c); });
        std::printf("%s: the author's reading within %.4f levels, the window's copy within %.4f\n", fixture.name,
                    authors, windows);
        EXPECT_LE(authors, 1.0) << "the author's reading";
        // Where the window's table is not the effect itself, the copy carries
        // the author's tables. Without them the window's table alone was
        // measured 0.36 levels off (.3dl's uneven mesh), 1.39 (.csp's steep
        // pre-tables), 1.12 (range.spi1d), 36.8 (beyond.spi3d), 6.5
        // (steep.spi1d), 1.7 (beyond.csp).
        EXPECT_LE(windows, 1.0) << "the window's copy";
    }
}

TEST(OcioEffect, ThreeDLDepthIsTheDeclaredOneOrTheWritersNotOpenColorIOsGuess)
{
    // Entries whose largest is 600 are 10-bit for the writers of the format;
    // OpenColorIO takes anything up to 2047 for 10 bits, so both agree here,
    // and with "Mesh 4 12" the entries are 12-bit whatever their largest.
    std::string entries;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                entries +=
                    std::to_string(600 * b) + " " + std::to_string(600 * g) + " " + std::to_string(600 * r) + "\n";
    const std::string plain = entries;
    const std::string declared = "Mesh 1 12\n" + entries;
    const AuthorCube tenBits = readOcioEffect(plain, EffectFormat::ThreeDL, "a.3dl");
    const AuthorCube twelveBits = readOcioEffect(declared, EffectFormat::ThreeDL, "b.3dl");
    EXPECT_NEAR(tenBits.apply({1, 1, 1})[0], 600.0 / 1023, 1e-6);
    EXPECT_NEAR(twelveBits.apply({1, 1, 1})[0], 600.0 / 4095, 1e-6);
}

struct Hostile {
    const char* what;
    EffectFormat format;
    std::string text;
    const char* message; // the start of the message
};

TEST(OcioEffect, RefusesWhatTheFormatsRefuseNamingTheLine)
{
    const Hostile cases[] = {
        {"3dl entry beyond the declared 10 bits", EffectFormat::ThreeDL,
         "Mesh 1 10\n0 1023\n0 0 0\n1023 0 0\n0 1023 0\n1023 1023 0\n0 0 1023\n1023 0 1024\n0 1023 1023\n1023 1023 "
         "1023\n",
         "ligne 8 : l'entrée 1024 dépasse 10 bits (au plus 1023)"},
        {"3dl entry beyond 16 bits", EffectFormat::ThreeDL, "0 0 0\n70000 0 0\n",
         "ligne 2 : l'entrée 70000 dépasse 16 bits (au plus 65535)"},
        {"3dl mesh not increasing", EffectFormat::ThreeDL, "# a\n0 512 400 1023\n0 0 0\n",
         "ligne 2 : la ligne de maillage ne croît pas (400 après 512)"},
        {"3dl mesh repeating a point", EffectFormat::ThreeDL, "0 300 300 1023\n", "ligne 1 : la ligne de maillage"},
        {"csp pre-table of one point", EffectFormat::Csp, "CSPLUTV100\n3D\n\n2\n0 1\n0 1\n1\n0.5\n0.5\n2\n0 1\n0 1\n",
         "ligne 7 : la pré-table du canal vert a 1 point(s) ; il en faut au moins deux"},
        {"csp pre-table over a zero range", EffectFormat::Csp,
         "CSPLUTV100\n3D\n\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0.4 0.4\n0 1\n",
         "ligne 11 : la pré-table du canal bleu couvre une étendue nulle"},
        {"csp pre-table with fewer points than announced", EffectFormat::Csp, "CSPLUTV100\n3D\n3\n0 1\n0 1\n",
         "ligne 4 : la pré-table du canal rouge annonce 3 points et en donne 2"},
        {"spi3d index out of range", EffectFormat::Spi3d, "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n0 2 0 0 0 0\n",
         "ligne 5 : indice 2 hors de la table (0 à 1)"},
        {"spi3d negative index", EffectFormat::Spi3d, "SPILUT 1.0\n3 3\n2 2 2\n-1 0 0 0 0 0\n",
         "ligne 4 : indice -1 hors de la table"},
        {"spi3d repeated index", EffectFormat::Spi3d,
         "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n1 0 0 1 0 0\n0 1 0 0 1 0\n0 0 0 1 1 1\n",
         "ligne 7 : les indices 0 0 0 figurent déjà ligne 4"},
        {"spi3d missing entries", EffectFormat::Spi3d, "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 0 0 0\n",
         "la table de taille 2 déclare 8 entrées et n'en donne que 1"},
        {"spi3d huge size", EffectFormat::Spi3d, "SPILUT 1.0\n3 3\n100000 100000 100000\n",
         "ligne 3 : taille de table illisible"},
        {"csp metadata that never ends (OpenColorIO 2.1 would read on for ever)", EffectFormat::Csp,
         "CSPLUTV100\n3D\n\nBEGIN METADATA\nx\nEND0.5\n", "ligne 4 : bloc « BEGIN METADATA » sans « END METADATA »"},
        {"csp of no known kind", EffectFormat::Csp, "CSPLUTV100\n2D\n", "ligne 2 : « 1D » ou « 3D » attendu"},
        {"csp without its first line", EffectFormat::Csp, "\n3D\n2\n0 1\n0 1\n",
         "ligne 2 : « CSPLUTV100 » attendu au début du fichier"},
        {"spi1d without its first line", EffectFormat::Spi1d, "From 0 1\nLength 2\nComponents 1\n{\n0\n1\n}\n",
         "ligne 1 : « VERSION » attendu au début du fichier"},
        {"spi3d without its first line", EffectFormat::Spi3d, "\n 99990.1<ColorCorrectionCollection \n",
         "ligne 2 : « SPILUT » attendu au début du fichier"},
        {"3dl holding markup (OpenColorIO would try its XML readers)", EffectFormat::ThreeDL,
         "0 0 0\n<ColorCorrection id=\"a\">\n", "ligne 2 : ligne commençant par « < »"},
        {"3dl of one entry", EffectFormat::ThreeDL, "1023 1023 1023\n", "table 3D de 1 entrée(s) par côté"},
        {"spi1d without data: OpenColorIO's reason, in a French sentence", EffectFormat::Spi1d,
         "Version 1\nFrom 0 1\nLength 4\n", "le fichier .spi1d n'a pu être lu : Could not find 'Components' Tag"},
    };
    for (const Hostile& c : cases) {
        try {
            readOcioEffect(c.text, c.format, "x");
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << c.what << ": one line";
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.what << ": " << error.what();
        }
    }
}

} // namespace
