// teintelle-cli import run as a separate process: a folder tree of effects in
// every format becomes a tree of .cube copies the window reads as meant.
#include "cli/PhotoCli.h"
#include "common/TempFolder.h"

#include "lut/AuthorCube.h"
#include "lut/CubeCheck.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace teintelle;
using namespace teintelle::clitest;

namespace {

// A Hald image of level L, 8-bit RGB, each entry through `look`.
std::string haldPng(int level, const std::function<CubeRgb(double, double, double)>& look)
{
    // n is the lattice side and side is the image side. Level 3 gives n = 9 and a 27 × 27 image,
    // whose 729 pixels are exactly the 9³ entries.
    const int n = level * level, side = level * level * level;
    std::vector<std::uint8_t> pixels;
    // Red changes fastest, then green, then blue, so reading the pixels row by row walks the
    // lattice in Hald order.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (const double v : look(r / double(n - 1), g / double(n - 1), b / double(n - 1)))
                    pixels.push_back(std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
    // libpng's simplified write API needs a zeroed png_image with its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = png_uint_32(side);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer, this first call only stores the needed byte count in size. The second
    // call writes the image, and resize trims the string to the count actually written.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// Raises red by 10% plus 0.02, capped at 1, and cuts blue to 85%: (0.5, 0.5, 0.5) becomes (0.57,
// 0.5, 0.425).
CubeRgb warm(double r, double g, double b) { return {std::min(1.0, r * 1.1 + 0.02), g, b * 0.85}; }

std::string spi3dWarm()
{
    std::ostringstream text;
    // Header, then the lattice dimensions 3 3 3. Each following line holds an index triple and its
    // output, with blue changing fastest here, unlike in the Hald image.
    text << "SPILUT 1.0\n3 3\n3 3 3\n";
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b) {
                // Indices 0, 1 and 2 map to inputs 0, 0.5 and 1.
                const CubeRgb v = warm(r / 2.0, g / 2.0, b / 2.0);
                text << r << " " << g << " " << b << " " << v[0] << " " << v[1] << " " << v[2] << "\n";
            }
    return text.str();
}

class ImportCommand : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        // Nested names get their parent folder created first, since folder.write is given only the
        // full name.
        const auto slash = name.find_last_of('/');
        if (slash != std::string::npos)
            folder.folder(name.substr(0, slash));
        return folder.write(name, std::string_view(bytes));
    }
    CliRun run(std::vector<std::string> args)
    {
        // Every run starts with the "import" subcommand and runs with folder.top() as the CLI's
        // folder.
        args.insert(args.begin(), "import");
        return runCli(folder.top(), args);
    }
    AuthorCube readCopy(const std::string& path) { return readAuthorCubeFile(path); }
    test::TempFolder folder;
};

} // namespace

TEST_F(ImportCommand, AFolderTreeBecomesATreeOfCopies)
{
    // A non-ASCII folder name, carried into every path of the expected report.
    const std::string src = folder.path("Téléchargés");
    write("Téléchargés/Chaud.png", haldPng(3, warm));
    write("Téléchargés/Flame/Chaud.spi3d", spi3dWarm());
    write("Téléchargés/Flame/Nul.csp", "CSPLUTV100\n3D\n\n2\n0 1\n0 1\n2\n0.5 0.5\n0 1\n2\n0 1\n0 1\n\n2 2 2\n");
    write("Téléchargés/LISEZMOI.txt", "Des effets pour vos photos.\n");
    // A real PNG's first 16 bytes followed by a width and height. The expected message reads them
    // as 70 × 46, which is not square, so the file is skipped as not a Hald image.
    write("Téléchargés/Photo.png", haldPng(3, warm).substr(0, 16) + std::string("\0\0\0\x46\0\0\0\x2e", 8));
    // "retour" links back to the source folder, so the tree has a loop. The file count below shows
    // it is not walked a second time.
    ASSERT_EQ(::symlink("..", folder.path("Téléchargés/Flame/retour").c_str()), 0);
    const std::string out = folder.path("Effets/Importés");

    const auto result = run({src, "-o", out});
    // Status 1 comes from Nul.csp alone; the skipped files only produce "ignoré" lines on stdout.
    EXPECT_EQ(result.status, 1) << result.err;
    // A folder's files first, in name order, then its sub-folders.
    EXPECT_EQ(result.out,
              src + "/Chaud.png -> " + out + "/Chaud.cube : image Hald de niveau 3, taille 9\n" + src
                  + "/LISEZMOI.txt : ignoré : pas une table d'effet\n" + src
                  + "/Photo.png : ignoré : image de 70 × 46 pixels : une image Hald est carrée, de côté L³ (L"
                    " de 2 à 16 : 8, 27, 64, 125, 216, 343, 512, 729, 1000, 1331, 1728, 2197, 2744, 3375 ou"
                    " 4096 pixels)\n"
                  + src + "/Flame/Chaud.spi3d -> " + out + "/Flame/Chaud.cube : .spi3d, taille 3\n");
    EXPECT_EQ(result.err,
              "teintelle-cli import: " + src
                  + "/Flame/Nul.csp : ligne 8 : la pré-table du canal vert couvre une étendue nulle (de 0.5 à"
                    " 0.5)\n");
    for (const char* name : {"/Chaud.cube", "/Flame/Chaud.cube"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(checkCubeFile(out + name).asMeant());
        const AuthorCube copy = readCopy(out + name);
        for (const CubeRgb colour : {CubeRgb{0.2, 0.5, 0.9}, CubeRgb{1, 1, 1}, CubeRgb{0.5, 0.5, 0.5}})
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(copy.apply(colour)[c], warm(colour[0], colour[1], colour[2])[c], 1.0 / 255);
    }
    // Nothing but the copies, and no copy of the link's second way in.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);

    // Again: nothing is replaced without --force.
    const auto again = run({src + "/Chaud.png", "-o", out});
    // Re-importing over an existing copy gives status 73 unless --force is given.
    EXPECT_EQ(again.status, 73);
    EXPECT_NE(again.err.find("existe déjà (--force pour le remplacer)"), std::string::npos) << again.err;
    EXPECT_EQ(run({src + "/Chaud.png", "-o", out, "--force"}).status, 0);
}

// Level 9 gives 81 lattice points per side and a 729 × 729 image. The copy is sampled down to 65
// by default, or to the --size given.
TEST_F(ImportCommand, ALargeLatticeIsSampledAt65OrTheSizeAsked)
{
    // Level 9: 81 per side.
    const std::string hald = write("Grand.png", haldPng(9, warm));
    const auto sampled = run({hald, "-o", folder.path("a")});
    EXPECT_EQ(sampled.status, 0) << sampled.err;
    EXPECT_EQ(sampled.out, hald + " -> " + folder.path("a")
                               + "/Grand.cube : image Hald de niveau 9, taille 65 (table de"
                                 " taille 81 échantillonnée)\n");
    EXPECT_EQ(readCopy(folder.path("a/Grand.cube")).cube.size, 65);
    EXPECT_EQ(run({hald, "-o", folder.path("b"), "--size", "33"}).status, 0);
    EXPECT_EQ(readCopy(folder.path("b/Grand.cube")).cube.size, 33);
}

// A curve climbing to 64, which a window's table (within 0..1, 65 points)
// cannot follow: its own table travels with the copy, and check says so.
TEST_F(ImportCommand, WhatTheWindowsTableCannotHoldTravelsWithTheCopy)
{
    std::ostringstream curve;
    curve << "Version 1\nFrom 0 1\nLength 64\nComponents 1\n{\n";
    // 65^x − 1 runs from 0 at x = 0 to 64 at x = 1. It reaches 1 where 65^x = 2, at x = ln 2 / ln
    // 65 ≈ 0.166.
    const auto climb = [](double x) { return std::pow(65.0, x) - 1; };
    // 64 samples at i/63, so they cover 0..1 inclusive.
    for (int i = 0; i < 64; ++i)
        curve << "  " << climb(i / 63.0) << "\n";
    curve << "}\n";
    const std::string source = write("Montée.spi1d", curve.str());
    const std::string out = folder.path("Effets");

    const auto result = run({source, "-o", out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, source + " -> " + out
                              + "/Montée.cube : .spi1d, taille 65 (table 1D de 64 entrées échantillonnée) ; tables"
                                " de l'auteur jointes pour le rendu fidèle\n");
    const std::string copy = out + "/Montée.cube";
    // check runs as its own process on the copy and must say that the author's 64-entry table goes
    // with it.
    const CliRun check = runCli(folder.top(), {"check", copy});
    EXPECT_NE(check.out.find("\n  tables de l'auteur jointes (table 1D de 64 entrées) : le rendu fidèle les lit à la"
                             " place de la table\n"),
              std::string::npos)
        << check.out;
    // Where the curve leaves 0..1 (x = 0.166), between two of the window's
    // lattice points: the window's table alone is 6 levels off there.
    const AuthorCube read = readCopy(copy);
    EXPECT_EQ(read.carried, CarriedTables::Taken);
    // Points on both sides of x ≈ 0.166 are compared with the curve capped at 1. That is where
    // only the carried table keeps the copy within 1/255.
    for (const double x : {0.160, 0.164, 0.168})
        EXPECT_NEAR(read.apply({x, x, x})[0], std::min(1.0, climb(x)), 1.0 / 255) << x;

    // The window's table edited by hand: its tables are passed over, and
    // check says why.
    std::ifstream in(copy);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search for "\n0." is repeated from past its first hit, and the +3 skips "\n0." to land
    // on the first digit after the decimal point.
    const std::size_t second = text.find("\n0.", text.find("\n0.") + 1) + 3; // a digit of the second entry
    // Toggling between '5' and '6' makes sure the byte always changes, whatever digit was there.
    text[second] = text[second] == '5' ? '6' : '5';
    folder.write("Effets/Montée.cube", text);
    EXPECT_NE(runCli(folder.top(), {"check", copy})
                  .out.find("\n  tables de l'auteur jointes ignorées : la table a changé depuis qu'elles ont été"
                            " écrites\n"),
              std::string::npos);
}

TEST_F(ImportCommand, ACopyThatWouldReplaceASourceIsRefusedBeforeAnythingIsWritten)
{
    // Effets/Chaud.cube imported into Effets would be its own copy.
    const std::string cube = write("Effets/Chaud.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const std::string spi = write("Chaud.spi3d", spi3dWarm());
    const std::string before = slurp(cube);
    // The .spi3d and Effets/Chaud.cube both map to Effets/Chaud.cube, and the second is that
    // source itself. This holds even with --force.
    const auto result = run({spi, cube, "-o", folder.path("Effets"), "--force"});
    EXPECT_EQ(result.status, 73);
    // Both copies would stand where Chaud.cube is: the .spi3d's, and its own.
    const std::string line = "teintelle-cli import: « " + folder.path("Effets") + "/Chaud.cube » est aussi une entrée de"
                             " cette commande (« " + cube + " ») : rien n'est écrit\n";
    // One identical error line per input that would land there, so the line appears twice.
    EXPECT_EQ(result.err, line + line);
    EXPECT_EQ(slurp(cube), before);
}

TEST_F(ImportCommand, AMazeOfLinksIsWalkedOnce)
{
    // 24 folders, each linking twice to the next: 2^24 paths through them,
    // one effect at the bottom, taken once.
    for (int level = 0; level < 24; ++level) {
        folder.folder("maze/" + std::to_string(level));
        for (const char* way : {"a", "b"})
            ASSERT_EQ(::symlink(("../" + std::to_string(level + 1)).c_str(),
                                folder.path("maze/" + std::to_string(level) + "/" + way).c_str()),
                      0);
    }
    write("maze/24/Chaud.spi3d", spi3dWarm());
    const auto result = run({folder.path("maze/0"), "-o", folder.path("out")});
    EXPECT_EQ(result.status, 0) << result.err;
    // Exactly one report line: the single effect is imported once.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    // The copy's path follows the first route found, through "a" at all 24 levels.
    EXPECT_TRUE(std::filesystem::exists(folder.path("out/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/Chaud.cube")));
}

TEST_F(ImportCommand, UsageErrors)
{
    const std::string file = write("a.spi3d", spi3dWarm());
    // Missing -o, an -o that names an existing file, and --size 1 are usage errors (64). A missing
    // source is a run failure (1) with its own message.
    EXPECT_EQ(run({file}).status, 64);
    EXPECT_EQ(run({file, "-o", file}).status, 64) << "-o names a file";
    EXPECT_EQ(run({file, "-o", folder.path("x"), "--size", "1"}).status, 64);
    const auto missing = run({folder.path("absent"), "-o", folder.path("x")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "teintelle-cli import: aucun fichier ni dossier « " + folder.path("absent") + " »\n");
}

TEST_F(ImportCommand, CheckNamesTheFormatAndTheCommand)
{
    const std::string spi = write("Chaud.spi3d", spi3dWarm());
    const auto result = runCli(folder.top(), {"check", spi});
    // check recognises .spi3d but returns 1. It reports that the window does not apply the file,
    // points to import, and gives the lattice side.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, spi
                              + " : fichier .spi3d ; la fenêtre ne l'applique pas, « teintelle-cli import » en fait un"
                                " effet\n  .spi3d ; table 3D de 3 de côté\n");
}
