// teintelle-cli check run as a separate process.
#include "cli/PhotoCli.h"

#include "imaging/PhotoFixtures.h"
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

// Runs teintelle-cli check with the given arguments in the test's own folder, through CommandTest.
class CheckCommand : public CommandTest {
protected:
    CliRun check(std::vector<std::string> args) { return runCommand("check", std::move(args)); }
};

} // namespace

TEST_F(CheckCommand, ReportsEachFileAndExitsOnTheWorst)
{
    // An identity of size 33 has 33³ = 35937 data lines, the count the report states.
    const std::string clean = write("propre.cube", test::identityCubeText(33));
    CubeLines tabbed;
    tabbed.data[3] = "0.300000\t0.500000\t0.600000";
    const std::string tabs = write("tabs.cube", tabbed.text());

    // A clean file exits 0, yet the report still says how far the described rendering departs: 7
    // levels at most for size 33.
    const auto good = check({clean});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(good.out, clean + " : s'applique comme son auteur l'a voulu\n"
                                "  taille 33 ; 35937 lignes de données pour 35937 attendues (33³)\n"
                                "  le rendu décrit s'écarte de celui de l'auteur de 7 niveaux au plus, 4,3 en"
                                " moyenne\n");

    // A folder and a named pipe with .cube names each get a line of their own, and the other files
    // are still reported.
    std::filesystem::create_directory(folder.path("dossier.cube"));
    ASSERT_EQ(::mkfifo(folder.path("tube.cube").c_str(), 0644), 0);
    const auto mixed = check({clean, tabs, folder.path("absent.cube"), folder.path("dossier.cube"),
                              folder.path("tube.cube")});
    // Status 1 for this mix, though the first file alone gave 0.
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.out.find(tabs + " : s'applique, mais pas comme son auteur l'a voulu\n"
                                    "  taille 2 ; 8 lignes de données pour 8 attendues (2³)\n"
                                    "  - ligne 6 : champs séparés par des tabulations"),
              std::string::npos)
        << mixed.out;
    EXPECT_NE(mixed.out.find(folder.path("absent.cube") + " : aucun fichier\n"), std::string::npos);
    EXPECT_NE(mixed.out.find(folder.path("dossier.cube") + " : est un dossier\n"), std::string::npos);
    EXPECT_NE(mixed.out.find(folder.path("tube.cube") + " : est un tube (FIFO)\n"), std::string::npos);

    CubeLines noSize;
    // A trailing space after the size leaves it unread: the report gives size 0 beside the
    // declared 2.
    noSize.head[1] = "LUT_3D_SIZE 2 ";
    const auto failing = check({write("taille.cube", noSize.text())});
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.out.find(" : ne s'applique pas : Erreur dans la structure du fichier. Impossible de"
                               " déterminer la taille de la table.\n  taille 0 (le fichier déclare 2)"),
              std::string::npos)
        << failing.out;
}

TEST_F(CheckCommand, UsageErrors)
{
    // No arguments, or the option --frobnicate, give status 64 with the usage on standard error
    // and nothing on standard output.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--frobnicate", "x.cube"}}) {
        const auto run = check(args);
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.err.find("usage: teintelle-cli check"), std::string::npos);
        EXPECT_TRUE(run.out.empty());
    }
    // --help is not an error: status 0, and the help, with its exit statuses, on standard output.
    const auto help = check({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// The identity 2³, read as written, through the window's two corners and
// lattice step of 256 / 2: a channel at 128 or above takes the far entry, 255
// (128 gives 255: 127 levels off); one below it nearly doubles (127 gives
// 253: 126 off). The file is not said to apply as meant, the faithful
// rendering is named, and the status says so.
TEST_F(CheckCommand, MeasuresHowFarTheDescribedRenderingDepartsFromTheAuthors)
{
    const std::string identity = write("identite.cube", test::identityCubeText(2));
    const auto run = check({identity});
    // Status 1 although the file applies, because the described rendering departs from the
    // faithful one.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, identity + " : s'applique, ses valeurs lues telles qu'elles sont écrites\n"
                                  "  taille 2 ; 8 lignes de données pour 8 attendues (2³)\n"
                                  "  le rendu décrit s'écarte de celui de l'auteur de 127 niveaux au plus, 92,3 en"
                                  " moyenne\n"
                                  "  rendu fidèle à l'auteur : teintelle-cli apply, export ou sheet avec --faithful,"
                                  " ou « Rendu fidèle à l'auteur » (Ctrl+R) dans la fenêtre\n");
}
