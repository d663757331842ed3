// teintelle-cli fix run as a separate process: copies written beside the
// originals, read by check and by the window's reader as their authors meant.
#include "cli/PhotoCli.h"

#include "imaging/PhotoFixtures.h"
#include "lut/AuthorCube.h"
#include "lut/CubeCheck.h"
#include "lut/CubeFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

using namespace teintelle;
using namespace teintelle::clitest;
using teintelle::test::CubeLines;

namespace {

// Fixture whose only addition is fix(), which runs the "fix" subcommand through CommandTest's
// runCommand with the arguments given.
class FixCommand : public CommandTest {
protected:
    CliRun fix(std::vector<std::string> args) { return runCommand("fix", std::move(args)); }
};

} // namespace

// Four inputs go into one output folder, and one of them is too short. The good copies must still
// be written, the bad one reported on stderr, and the run must end with status 1 because at least
// one input failed.
TEST_F(FixCommand, AFolderOfCopiesWithOneBadFileAmongThem)
{
    CubeLines integers;
    // The first data line is rewritten in integer form, and the report expects only "le début des
    // données" to be mended.
    integers.data[0] = "0 0.500000 0.900000";
    CubeLines tabs;
    // Tabs between the values of one entry: the only repair named for this file is "les
    // séparateurs".
    tabs.data[3] = "0.300000\t0.500000\t0.600000";
    CubeLines resolve; // a shaper, then the 3D table
    // A 1D shaper of size 2 ahead of the 3D size. The report lists the shaper, the data start and
    // the line count as mended, the 2-point lattice resampled to 65, and the author's tables
    // joined.
    resolve.head = {"LUT_1D_SIZE 2", "LUT_3D_SIZE 2", "0 0 0", "1 1 1"};
    // The inputs are given in this order. The court.cube text declares a size of 2 but holds only
    // one entry, so it is the one that fails.
    const std::vector<std::string> files = {write("entiers.cube", integers.text()), write("tabs.cube", tabs.text()),
                                            write("court.cube", "LUT_3D_SIZE 2\n0 0 0\n"),
                                            write("resolve.cube", resolve.text())};
    // The -o target is a folder, so each copy keeps its input's file name inside it.
    const std::string out = folder.path("copies");

    // The report lines on stdout follow the argument order, and the failing third input is skipped
    // there.
    const auto run = fix({files[0], files[1], files[2], files[3], "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, files[0] + " -> " + out + "/entiers.cube : taille 2 ; corrigé : le début des données\n" +
                           files[1] + " -> " + out + "/tabs.cube : taille 2 ; corrigé : les séparateurs\n" + files[3] +
                           " -> " + out + "/resolve.cube : taille 65 ; corrigé : la table 1D d'entrée, le début des"
                                          " données, le nombre de lignes de données, taille 2 ré-échantillonnée en 65 ; tables"
                                          " de l'auteur jointes pour le rendu fidèle\n");
    EXPECT_EQ(run.err, "teintelle-cli fix: " + files[2] + " : ligne 2 : fin du fichier après 1 entrée : le fichier en"
                                                          " déclare 8 entrées 3D (2³)\n");
    // Each written copy must read back through check as its author meant.
    for (const char* name : {"entiers.cube", "tabs.cube", "resolve.cube"}) {
        const CubeCheck check = checkCubeFile(out + "/" + name);
        EXPECT_TRUE(check.asMeant()) << name;
    }
    // A failed input leaves no copy behind.
    EXPECT_FALSE(std::filesystem::exists(out + "/court.cube"));
    // Nothing but the copies: no temporary left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 3);

    // Again: every copy is there, and is replaced only with --force.
    const auto again = fix({files[0], "-o", out});
    // Status 73 when a target already exists and --force is absent.
    EXPECT_EQ(again.status, 73);
    EXPECT_NE(again.err.find("existe déjà (--force pour le remplacer)"), std::string::npos) << again.err;
    // With --force, both existing copies are replaced and the run succeeds.
    EXPECT_EQ(fix({files[0], files[1], "-o", out, "--force"}).status, 0);
}

TEST_F(FixCommand, OneFileToAFileAndItsSize)
{
    // A 3-point 1D curve with a title and no 3D table.
    const std::string oneD = write("courbe.cube", "TITLE \"courbe\"\nLUT_1D_SIZE 3\n0 0 0\n0.25 0.25 0.25\n1 1 1\n");
    const std::string copy = folder.path("copie.cube");
    // Here -o names a file rather than a folder, and --size 5 sets the 3D lattice the copy is
    // sampled to.
    const auto run = fix({oneD, "-o", copy, "--size", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, oneD + " -> " + copy + " : taille 5 ; corrigé : la table 1D, le début des données ; tables de"
                                              " l'auteur jointes pour le rendu fidèle\n");
    const std::string text = slurp(copy);
    // The first 30 characters are "LUT_3D_SIZE 5\n" (14), the title line (15) and the first digit
    // of data. So the size line is moved ahead of TITLE.
    EXPECT_EQ(text.substr(0, 30), "LUT_3D_SIZE 5\nTITLE \"courbe\"\n0");
    EXPECT_TRUE(checkCubeFile(copy).asMeant());
    // The curve itself follows the window's table, for the faithful rendering.
    const AuthorCube carried = readAuthorCubeFile(copy);
    EXPECT_EQ(carried.carried, CarriedTables::Taken);
    // The carried shaper is the original curve: 3 points × 3 channels, flattened per entry into 9
    // floats.
    EXPECT_EQ(carried.shaper.values, (std::vector<float>{0, 0, 0, 0.25f, 0.25f, 0.25f, 1, 1, 1}));
    EXPECT_EQ(carried.title, "courbe");
    // The copy fixed again: the same bytes, and nothing said to be mended.
    const std::string again = folder.path("encore.cube");
    // Fixing a fixed copy must find nothing to mend and reproduce the same bytes.
    const auto second = fix({copy, "-o", again, "--size", "5"});
    EXPECT_EQ(second.out, copy + " -> " + again + " : taille 5 ; rien à corriger ; tables de l'auteur jointes pour le"
                                                  " rendu fidèle\n");
    EXPECT_EQ(slurp(again), text);

    // No file: nothing written.
    const auto absent = fix({folder.path("absent.cube"), "-o", folder.path("rien.cube")});
    EXPECT_EQ(absent.status, 1);
    // The error must start at position 0: the command prefix, then the path, then the open
    // failure.
    EXPECT_EQ(absent.err.find("teintelle-cli fix: " + folder.path("absent.cube") + " : Impossible d'ouvrir le fichier"),
              0u)
        << absent.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path("rien.cube")));

    // The original is never the copy, even with --force.
    const auto over = fix({oneD, "-o", oneD, "--force"});
    // Writing over the input itself is refused with status 73 even with --force, and the original
    // text stays byte for byte.
    EXPECT_EQ(over.status, 73);
    EXPECT_NE(over.err.find("est le fichier d'origine"), std::string::npos) << over.err;
    EXPECT_EQ(slurp(oneD), "TITLE \"courbe\"\nLUT_1D_SIZE 3\n0 0 0\n0.25 0.25 0.25\n1 1 1\n");
}

// A copy that would land on another file of the run (an input fixed before
// it) is refused before anything is written, even with --force; what is not
// a file is named for what it is.
TEST_F(FixCommand, ACopyOverAnotherInputIsRefusedAndAPipeIsNamed)
{
    // A size-2 lattice as 8 entries, with red changing fastest.
    const std::string text = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    std::filesystem::create_directories(folder.path("a"));
    std::filesystem::create_directories(folder.path("out"));
    const std::string first = write("a/x.cube", text);
    const std::string second = write("out/x.cube", "# mine\n" + text);
    // Copies are made in argument order. a/x.cube's copy would be out/x.cube, which is the second
    // input, so the whole run is refused before anything is written.
    const auto run = fix({first, second, "-o", folder.path("out"), "--force"});
    EXPECT_EQ(run.status, 73);
    EXPECT_NE(run.err.find("est aussi une entrée de cette commande"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // The second input keeps its own "# mine" line, which shows it was not overwritten.
    EXPECT_EQ(slurp(second), "# mine\n" + text);

    const std::string tube = folder.path("tube.cube");
    // A named pipe with a .cube name: fix must report it as a FIFO, with status 1, instead of
    // treating it as a file.
    ASSERT_EQ(::mkfifo(tube.c_str(), 0644), 0);
    const auto pipe = fix({tube, "-o", folder.path("copie.cube")});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.err, "teintelle-cli fix: " + tube + " : « " + tube + " » est un tube (FIFO)\n");
}

TEST_F(FixCommand, UsageErrors)
{
    const std::string effect = write("e.cube", CubeLines().text());
    const std::string plainFile = write("f.txt", "x");
    // Each argument list must be a usage error. They cover no arguments, no -o, -o without a
    // value, sizes 1 and 257 (outside what is accepted), and two inputs aimed at a plain file.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {effect}, {effect, "-o"}, {effect, "-o", "x.cube", "--size", "1"},
             {effect, "-o", "x.cube", "--size", "257"}, {effect, effect, "-o", plainFile}}) {
        const auto run = fix(args);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("usage: teintelle-cli fix"), std::string::npos);
        // Usage errors print nothing on stdout.
        EXPECT_TRUE(run.out.empty());
    }
    // --help is not an error: status 0, and the help on stdout documents the exit statuses.
    const auto help = fix({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}
