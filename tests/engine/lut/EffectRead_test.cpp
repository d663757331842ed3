/*
 * Checks the two entry points for reading an effect file against one table of cases each, with
 * every file written into a temporary folder. readEffectFile fills a caller's table and size and
 * returns an outcome and a message. readAppliedEffect takes a path and a rendering and returns
 * that read together with an effect object. The second test also maps one orange pixel through
 * each loaded effect and compares the result with the expected colour.
 */
#include "common/TempFolder.h"
#include "lut/CubeFixtures.h"
#include "lut/EffectRead.h"

#include <gtest/gtest.h>

#include <string>

using namespace teintelle;
using teintelle::test::repeatLine;

// Each way a read can end, and what a caller is left with: the outcome, the
// text it shows, the size and the table as the reader left them.
TEST(EffectRead, EachWayAReadEndsGivesItsOutcomeAndText)
{
    // One black entry line, then the white line repeated, to make the data of a 2³ table that the
    // size line placed before it declares.
    const std::string data = "0.0 0.0 0.0\n" + repeatLine("1.0 1.0 1.0", 7);
    struct Case {
        const char* what;
        bool onDisk;
        std::string content;
        EffectReadOutcome outcome;
        std::string message;
        std::int32_t taille; // after the read, starting from 9
    } cases[] = {
        {"a table", true, "LUT_3D_SIZE 2\n" + data, EffectReadOutcome::Loaded, "", 2},
        {"no file", false, "", EffectReadOutcome::Missing, "", 9},
        {"no size line", true, "# none\n" + data + repeatLine("#", 20), EffectReadOutcome::Structure,
         "Erreur dans la structure du fichier. Impossible de déterminer la taille de la table.", 0},
        {"data past the head", true, "LUT_3D_SIZE 2\n" + repeatLine("#", 19) + data, EffectReadOutcome::Structure,
         "Erreur dans la structure du fichier. Impossible de trouver les données de la table.", 2},
        {"a raised error", true, "LUT_3D_SIZE 4\n", EffectReadOutcome::Failed, "Index de liste hors limites (1)", 4},
        {"no memory for the table", true, "LUT_3D_SIZE 1000000\n" + data, EffectReadOutcome::Failed,
         "Mémoire insuffisante", 1000000},
    };
    test::TempFolder temp;
    for (const Case& c : cases) {
        // The absent name is never written, so the path names nothing; write returns the path of
        // the file it made.
        const std::string path = c.onDisk ? temp.write("effect.cube", c.content) : temp.path("absent.cube");
        LutTable table;
        // The size starts at 9, a value no case writes, so each case shows whether the reader left
        // it alone (no file), zeroed it (no size line) or set it from the file.
        std::int32_t taille = 9;
        const EffectRead read = readEffectFile(path, table, taille);
        EXPECT_EQ(read.outcome, c.outcome) << c.what;
        EXPECT_EQ(read.loaded(), c.outcome == EffectReadOutcome::Loaded) << c.what;
        EXPECT_EQ(read.message, c.message) << c.what;
        EXPECT_EQ(taille, c.taille) << c.what;
        // The table holds entries only after a full load: in "data past the head" the size was
        // already set to 2, yet the table stays empty.
        EXPECT_EQ(table.taille(), read.loaded() ? 2 : 0) << c.what;
    }
}

// Both renderings through the one call every reader of effects makes: the
// outcome, its text, and an effect exactly when the read loaded. The faithful
// reading takes what grading programs write and renders it as meant, where
// the described reader misreads it (here the integer first line and the
// tabs shift every entry) or refuses it.
TEST(EffectRead, ReadAppliedEffectGivesEachRenderingItsOutcome)
{
    // Identity 2³ with red varying fastest, so each entry gives back its own coordinates.
    const std::string identity = "LUT_3D_SIZE 2\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1.0 1.0 0.0\n"
                                 "0.0 0.0 1.0\n1.0 0.0 1.0\n0.0 1.0 1.0\n1.0 1.0 1.0\n";
    // Header lines, an integer first data line and tab-separated entries: the forms the faithful
    // reading takes as meant.
    const std::string graded = "# from a grading program\nTITLE \"x\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                               "LUT_3D_SIZE 2\n0 0 0\n1\t0\t0\n0\t1\t0\n1\t1\t0\n0\t0\t1\n1\t0\t1\n0\t1\t1\n1\t1\t1\n";
    // A 1D table alone with three entries per channel, which the faithful reading loads with size
    // 3.
    const std::string curve = "LUT_1D_SIZE 3\n0 0 0\n0.25 0.5 0.75\n1 1 1\n";
    struct Case {
        const char* what;
        Rendering rendering;
        const char* file; // nullptr: nothing at the path; "/": a folder
        std::string content;
        EffectReadOutcome outcome;
        std::string message;
        std::int32_t size;    // the effect's, when loaded
        TColor32 orange;      // what (255, 128, 30) becomes, when loaded
    } cases[] = {
        {"described, a plain table (two entries per pixel, at 2³ far from the author's)", Rendering::Described,
         "a.cube", identity, EffectReadOutcome::Loaded, "", 2, 0xFFFFFF3C},
        {"described, no file", Rendering::Described, nullptr, "", EffectReadOutcome::Missing, "", 0, 0},
        {"described, no size", Rendering::Described, "a.cube", "# none\n" + identity.substr(14) + repeatLine("#", 20),
         EffectReadOutcome::Structure,
         "Erreur dans la structure du fichier. Impossible de déterminer la taille de la table.", 0, 0},
        {"described, a grading program's table", Rendering::Described, "a.cube", graded, EffectReadOutcome::Failed,
         "Index de liste hors limites (13)", 0, 0},
        {"faithful, a plain table", Rendering::Faithful, "a.cube", identity, EffectReadOutcome::Loaded, "", 2,
         0xFFFF801E},
        {"faithful, a grading program's table", Rendering::Faithful, "a.cube", graded, EffectReadOutcome::Loaded, "",
         2, 0xFFFF801E},
        {"faithful, a 1D table alone", Rendering::Faithful, "a.cube", curve, EffectReadOutcome::Loaded, "", 3,
         0xFFFF802D},
        {"faithful, no file", Rendering::Faithful, nullptr, "", EffectReadOutcome::Missing, "", 0, 0},
        {"faithful, a folder", Rendering::Faithful, "/", "", EffectReadOutcome::Missing, "", 0, 0},
        {"faithful, entries missing", Rendering::Faithful, "a.cube", "LUT_3D_SIZE 2\n0 0 0\n",
         EffectReadOutcome::Structure, "ligne 2 : fin du fichier après 1 entrée : le fichier en déclare 8 entrées 3D (2³)",
         0, 0},
        {"faithful, an unknown keyword", Rendering::Faithful, "a.cube", "LUT_3D_GAMMA 2\n",
         EffectReadOutcome::Structure, "ligne 1 : mot-clé inconnu « LUT_3D_GAMMA »", 0, 0},
    };
    test::TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder case passes the temporary folder's own path, which exists but is not a file,
        // and the faithful reading reports it as Missing.
        const std::string path = c.file == nullptr         ? temp.path("absent.cube")
                                 : std::string(c.file) == "/" ? temp.path("")
                                                              : temp.write(c.file, c.content);
        const EffectLoad load = readAppliedEffect(path, c.rendering);
        EXPECT_EQ(load.read.outcome, c.outcome);
        EXPECT_EQ(load.read.message, c.message);
        // ASSERT rather than EXPECT, so that a null effect on a loaded read ends the case before
        // it is dereferenced below.
        ASSERT_EQ(load.effect != nullptr, load.read.loaded());
        if (!load.effect)
            continue;
        // A loaded effect reports the rendering it was asked for, whichever file format it read.
        EXPECT_EQ(load.effect->rendering(), c.rendering);
        EXPECT_EQ(load.effect->size(), c.size);
        const TColor32 orange = 0xFFFF801E;
        TColor32 out = 0;
        // Maps a single pixel: the count of 1 limits the read to orange and the write to out.
        load.effect->map(&orange, &out, 1);
        // Printed in hex on failure, so the alpha and each channel byte of the pixel can be read
        // off directly.
        EXPECT_EQ(out, c.orange) << std::hex << out;
    }
}
