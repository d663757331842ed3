// teintelle-cli apply, run as a separate process.
#include "cli/PhotoCli.h"

#include "imaging/PhotoFixtures.h"
#include "imaging/PhotoLoading.h"
#include "lut/AppliqueLut.h"
#include "lut/CubeReader.h"
#include "lut/EffectRead.h"
#include "lut/LutTable.h"

#include <gtest/gtest.h>

using namespace teintelle;
using namespace teintelle::clitest;
using namespace teintelle::fixtures;

namespace {


// Thirty black data lines, a body for the malformed effects below, so that each file differs from
// a readable one by its header.
std::string thirtyLines()
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "0.0 0.0 0.0\n";
    return text;
}

// Each test gets its own temporary folder, and the command runs with that folder as its working
// directory, so relative outputs such as x.ppm land there and exists() finds them.
class ApplyCommand : public ::testing::Test {
protected:
    CliRun apply(std::vector<std::string> args)
    {
        args.insert(args.begin(), "apply");
        return runCli(folder.top(), args);
    }
    std::string writeText(const std::string& name, const std::string& text)
    {
        return folder.write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder.path(name)); }

    TempFolder folder;
};

} // namespace

TEST_F(ApplyCommand, WritesTheEffectAppliedToTheQuarterPicture)
{
    const std::string effect = writeText("swap.cube", kSwap);
    // A 150×90 picture: the quarter size rounds up, so 150/4 = 37.5 gives 38 and 90/4 = 22.5 gives
    // 23, the sizes checked below.
    const std::string photo = folder.write("p.jpg", encodeJpeg({150, 90, JpegKind::Rgb420, true}));
    const auto run = apply({effect, photo, "-o", "out.ppm"});
    ASSERT_EQ(run.status, 0) << run.err;

    TBitmap32 source, expected;
    // The expected picture is built the window's way: the quarter-size loader, which must return
    // 4, then the same .cube read and applied.
    ASSERT_EQ(ChargePhotoReduite(photo, source), 4);
    LutTable table;
    std::int32_t taille = 0;
    ASSERT_EQ(loadCubeFile(effect, table, taille), CubeStatus::Loaded);
    float coef = 0;
    AppliqueLut(source, expected, table, taille, coef);
    const Ppm ppm = readPpm(slurp(folder.path("out.ppm")));
    EXPECT_EQ(ppm.width, 38);
    EXPECT_EQ(ppm.height, 23);
    // PPM carries no alpha, so the expected pixels are compared with alpha forced to 255.
    EXPECT_EQ(ppm.pixels, opaquePixels(expected));
    // The effect did something: blue and red are swapped.
    EXPECT_NE(ppm.pixels, opaquePixels(source));
}

TEST_F(ApplyCommand, AnEffectThatCannotBeReadStopsBeforeThePhoto)
{
    const std::string photo = folder.write("p.jpg", encodeJpeg({16, 16}));
    const struct {
        const char* name;
        std::string effect;
        int status;
        std::string err;
    } cases[] = {
        {"missing", folder.path("missing.cube"), 3, ""},
        {"no size", writeText("nosize.cube", "LUT_1D_SIZE 4\n" + thirtyLines()), 1,
         "teintelle-cli apply: « " + folder.path("nosize.cube")
             + " » : Erreur dans la structure du fichier. Impossible de déterminer la taille de la table.\n"},
        {"range", writeText("negative.cube", "LUT_3D_SIZE -2\n0.0 0.0 0.0\n"), 2,
         "teintelle-cli apply: « " + folder.path("negative.cube") + " » : Erreur de vérification d'étendue\n"},
        {"another format", writeText("look.3dl", "0 512 1023\n" + thirtyLines()), 1,
         "teintelle-cli apply: « " + folder.path("look.3dl")
             + " » : Erreur dans la structure du fichier. Impossible de déterminer la taille de la table. (fichier"
               " .3dl : « teintelle-cli import » en fait un effet)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each broken effect is tried with a real photo and with a missing one. The status is the
        // effect's in both, so the effect is read and refused before the photo is opened.
        for (const std::string& target : {photo, folder.path("no-photo.jpg")}) {
            const auto run = apply({c.effect, target, "-o", "x.ppm"});
            EXPECT_EQ(run.status, c.status);
            // The missing-effect case leaves its message empty, so only its status is checked.
            if (!c.err.empty()) {
                EXPECT_EQ(run.err, c.err);
            }
            // No case may leave an output file behind.
            EXPECT_FALSE(exists("x.ppm"));
        }
    }
}

TEST_F(ApplyCommand, PhotoOutcomes)
{
    const std::string effect = writeText("swap.cube", kSwap);
    const std::string bmp = folder.write("p.bmp", bmp32(4, 4, true));

    // A missing photo ends with status 3 and writes nothing.
    auto run = apply({effect, folder.path("missing.jpg"), "-o", "x.ppm"});
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(exists("x.ppm"));

    // A BMP is no JPEG: status 4 with a message, and an empty 0×0 PPM is still written rather than
    // no file.
    run = apply({effect, bmp, "-o", "x.ppm"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err, "");
    EXPECT_EQ(slurp(folder.path("x.ppm")), "P6\n0 0\n255\n");

    // Usage errors end with 64 before anything is written: no -o, no photo, two photos, and --full
    // given first.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {effect, bmp}, {effect, "-o", "y.ppm"}, {effect, bmp, bmp, "-o", "y.ppm"}, {"--full", effect, bmp, "-o", "y.ppm"}}) {
        run = apply(args);
        EXPECT_EQ(run.status, 64);
        EXPECT_FALSE(exists("y.ppm"));
    }
}

// After a failed quarter-size decode the window still applies a selected
// effect to what the small view holds: nothing after a file that is no
// JPEG, white at the quarter size after a decode that failed past the header.
TEST_F(ApplyCommand, AFailedQuarterDecodeGivesTheEffectOnWhatTheSmallViewHolds)
{
    const std::string effect = writeText("swap.cube", kSwap);
    LutTable table;
    std::int32_t taille = 0;
    ASSERT_EQ(loadCubeFile(effect, table, taille), CubeStatus::Loaded);
    const struct {
        const char* name;
        std::string photo;
        int width, height;
    } cases[] = {
        {"no JPEG", folder.write("p.bmp", bmp32(9, 4, true)), 0, 0},
        {"fails after the header", folder.write("two.jpg", encodeJpeg({40, 21, JpegKind::TwoComponents})), 10, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = apply({effect, c.photo, "-o", "out.ppm"});
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, "teintelle-cli apply: « " + c.photo + " » ne se décode pas en JPEG au quart de sa taille\n");

        TBitmap32 held, expected;
        // The loader does not return 4 here, yet it leaves in held what the small view shows. The
        // command's output must be that picture with the effect applied.
        ASSERT_NE(ChargePhotoReduite(c.photo, held), 4);
        float coef = 0;
        AppliqueLut(held, expected, table, taille, coef);
        const Ppm ppm = readPpm(slurp(folder.path("out.ppm")));
        EXPECT_EQ(ppm.width, c.width);
        EXPECT_EQ(ppm.height, c.height);
        EXPECT_EQ(ppm.pixels, opaquePixels(expected));
        // For the BMP, held is empty and there is nothing to compare. For the failed JPEG, held is
        // white, which kSwap turns into (1.0, 0.5, 1.0), so green drops to about half.
        if (!held.Empty()) {
            EXPECT_NE(ppm.pixels, opaquePixels(held)) << "the effect changes white";
        }
    }
}

// --faithful: the author's reading and the faithful rendering, on a file the
// window's reader refuses (a 1D shaper before the table, tabs, an integer
// first line), and a file that reading refuses, named by its line.
TEST_F(ApplyCommand, FaithfulAppliesTheEffectAsItsAuthorMadeIt)
{
    // One 1D shaper of two lines, then the eight 3D entries, red fastest. The second entry, at red
    // 1, is 0 0 1, and the fifth, at blue 1, is 1 0 0, so the table exchanges red and blue and
    // keeps green.
    const std::string effect = writeText("auteur.cube", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n"
                                                        "0 0 0\n0\t0\t1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n");
    const std::string photo = folder.write("p.jpg", encodeJpeg({150, 90, JpegKind::Rgb420, true}));
    const auto run = apply({effect, photo, "-o", "out.ppm", "--faithful"});
    ASSERT_EQ(run.status, 0) << run.err;
    TBitmap32 source;
    ASSERT_EQ(ChargePhotoReduite(photo, source), 4);
    const auto expected = readAppliedEffect(effect, Rendering::Faithful);
    ASSERT_TRUE(expected.effect);
    TBitmap32 graded;
    expected.effect->apply(source, graded);
    const Ppm ppm = readPpm(slurp(folder.path("out.ppm")));
    EXPECT_EQ(ppm.pixels, opaquePixels(graded));
    // The table swaps red and blue, exactly: every pixel of the photo so.
    std::vector<TColor32> swapped = opaquePixels(source);
    for (TColor32& pixel : swapped)
        pixel = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
    EXPECT_EQ(ppm.pixels, swapped);

    // Without --faithful the same file is refused.
    const auto described = apply({effect, photo, "-o", "described.ppm"});
    EXPECT_NE(described.status, 0);

    const std::string bad = writeText("court.cube", "LUT_3D_SIZE 2\n0 0 0\n");
    const auto refused = apply({bad, photo, "-o", "bad.ppm", "--faithful"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "teintelle-cli apply: « " + bad
                               + " » : ligne 2 : fin du fichier après 1 entrée : le fichier en déclare 8 entrées 3D"
                                 " (2³)\n");
    EXPECT_FALSE(exists("bad.ppm"));
}
