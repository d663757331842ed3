// teintelle-cli fix: for each .cube file, a copy that the window reads as the
// file's author meant it, the effect baked into one 3D table.
#include "cli/Arguments.h"
#include "cli/CliFiles.h"
#include "cli/Commands.h"

#include "common/Error.h"
#include "common/OutputFile.h"
#include "lut/AuthorCube.h"
#include "lut/CarriedTables.h"
#include "lut/CubeCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace teintelle;

// The usage and help texts reach the argument parser only through kRules below; the help text
// states the exit statuses that Fixer::status and runFix return.
constexpr const char* kUsage = "usage: teintelle-cli fix IN.cube [IN2.cube ...] -o OUT [--size N] [--force]\n";
constexpr const char* kHelp =
    "Reads each file as its author meant it (TITLE, LUT_3D_SIZE and LUT_1D_SIZE\n"
    "anywhere in the head, DOMAIN_MIN / DOMAIN_MAX, LUT_3D_INPUT_RANGE and\n"
    "LUT_1D_INPUT_RANGE, comments and blank lines anywhere, fields separated\n"
    "by spaces or tabs, integers and every decimal form, CR, LF or CR LF, a 1D\n"
    "shaper before a 3D table, a 1D table alone) and writes a copy the window\n"
    "reads exactly so: one 3D table, the shaper and the input domain folded\n"
    "in, inputs outside the domain taken at its edge, values clipped to 0..1,\n"
    "the size line first, six decimals, red fastest. Where that table is not\n"
    "the effect itself (values beyond 0..1, a shaper, a domain, a table\n"
    "sampled to another size), the author's own tables follow it as \"#:\"\n"
    "comment lines, which the faithful rendering reads in its place and other\n"
    "programs pass over (not for a table larger than the copy).\n"
    "\n"
    "A 3D table alone over 0..1 the window can apply (up to 256) keeps its size\n"
    "and its entries; any other effect (a domain, a shaper, a 1D table alone, a\n"
    "larger table) is sampled at size N (65 by default). With one file, OUT is\n"
    "the copy (or a folder to put it in); with several, OUT is a folder, made\n"
    "if absent, and each copy takes its file's name. An existing file is\n"
    "replaced only with --force, never by half a file; an original is never\n"
    "replaced.\n"
    "\n"
    "Standard output: one line per file written, saying what was mended.\n"
    "Standard error: one line per file that could not be, with the reason.\n"
    "\n"
    "Exit status: 0 every file written; 1 some file could not be read (each\n"
    "named with its reason; the others go on); 64 usage error; 73 a copy could\n"
    "not be written (the disk, the rights, a file already there without\n"
    "--force, the original itself, or another file of the run: then nothing is\n"
    "written).\n";

// --force takes no value, -o and --size each take one, -o must be given, and any number of words,
// the input files, is accepted.
const cli::ArgumentRules kRules{
    .command = "fix",
    .usage = kUsage,
    .help = kHelp,
    .flags = {"--force"},
    .valued = {"-o", "--size"},
    .required = {"-o"},
    .mostWords = cli::kAnyNumber};

// What the copy mends, in the words of check's departures.
std::string mended(const std::string& in, const AuthorCube& cube, int size)
{
    // seen keeps each phrase once, because several departure kinds map to one phrase (SizeLine and
    // NoSizeLine, Domain and InputRange), and a file may report one kind several times.
    std::set<std::string> seen;
    std::string text;
    auto add = [&](const std::string& what) {
        // insert(...).second is true only for a new phrase; the first is written bare and the next
        // ones after a comma, e.g. "la ligne de taille, les séparateurs".
        if (seen.insert(what).second)
            text += (text.empty() ? "" : ", ") + what;
    };
    // The file is checked again from its path, apart from the read that built cube, so the phrases
    // follow check's own departures.
    const CubeCheck check = checkCubeFile(in);
    for (const auto& departure : check.departures) {
        switch (departure.kind) {
        case CubeDeparture::SizeLine:
        case CubeDeparture::NoSizeLine:
            add("la ligne de taille");
            break;
        case CubeDeparture::DataStart:
            add("le début des données");
            break;
        case CubeDeparture::LinesInData:
            add("les lignes au milieu des données");
            break;
        case CubeDeparture::Separators:
            add("les séparateurs");
            break;
        case CubeDeparture::UnreadableData:
            add("les nombres");
            break;
        case CubeDeparture::WrappedValues:
            add("les valeurs hors de 0..1");
            break;
        case CubeDeparture::Domain:
        case CubeDeparture::InputRange:
            add("le domaine d'entrée");
            break;
        case CubeDeparture::Table1D:
            // A 1D table ahead of a present 3D table is named as the input 1D table; with no 3D
            // table the 1D table is the whole effect.
            add(cube.cube.present() ? "la table 1D d'entrée" : "la table 1D");
            break;
        case CubeDeparture::SizeNotApplied:
            add("la taille");
            break;
        case CubeDeparture::LineCount:
            add("le nombre de lignes de données");
            break;
        case CubeDeparture::Entries:
            add("les entrées");
            break;
        }
    }
    // The size the user sees in the file: its window's table when it carries
    // the author's tables (the copy is made from those, as before).
    const int from = cube.carried == CarriedTables::Taken ? check.taille : cube.cube.present() ? cube.cube.size : 0;
    // from is 0 when the author's tables are not taken and there is no 3D table, so that case adds
    // no resampling phrase; a 33 table written at size 65 adds "taille 33 ré-échantillonnée en
    // 65".
    if (from != 0 && from != size)
        add("taille " + std::to_string(from) + " ré-échantillonnée en " + std::to_string(size));
    // With no departure and no size change the line says there is nothing to correct.
    return text.empty() ? "rien à corriger" : "corrigé : " + text;
}

// runFix makes one Fixer per run and calls fix for each file in argument order; fix records each
// committed target in written_ and each failure in failed_ or notWritten_, and status is read once
// at the end.
class Fixer {
public:
    Fixer(int size, bool force) : size_(size), force_(force) {}

    // Writes the copy of in at out; its reason on standard error when it
    // cannot.
    void fix(const std::string& in, const std::string& out)
    {
        // Any Error raised by the steps below ends this file's work here; the file is reported and
        // runFix goes on with the next one.
        try {
            // whatIsNotAFile returns an empty string for a plain file; otherwise its text
            // completes the message after the quoted path.
            if (const std::string what = cli::whatIsNotAFile(in); !what.empty())
                throw Error("« " + in + " » " + what);
            // The target is checked before the input is read, so a refused target gives a
            // WriteError whatever the input holds.
            refuseOut(in, out);
            const AuthorCube cube = readAuthorCubeFile(in);
            // copySize picks this file's size from the effect and the size asked for, so two files
            // of one run can get different sizes.
            const int size = cube.copySize(size_);
            OutputFile file(out);
            // writeWindowCopy hands the copy out in pieces and returns whether the author's tables
            // were carried after it; that result adds the carried note to the printed line.
            const bool carried =
                cube.writeWindowCopy(size, [&file](std::string_view piece) { file.write(piece.data(), piece.size()); });
            file.commit();
            // Recorded only after commit, so a later file of the run with the same target is
            // refused by refuseOut even with --force.
            written_.insert(out);
            std::printf("%s -> %s : taille %d ; %s%s\n", in.c_str(), out.c_str(), size, mended(in, cube, size).c_str(),
                        carried ? (std::string(" ; ") + cube::kCarriedWritten).c_str() : "");
        } catch (const WriteError& error) {
            // WriteError is passed to fail as an Error, so it derives from Error and must be
            // caught first; otherwise a write failure would count as a read failure and exit 1
            // instead of 73.
            fail(in, error, notWritten_);
        } catch (const Error& error) {
            fail(in, error, failed_);
        }
    }

    // The status of the run: an output not written first, then a file that failed.
    cli::Exit status() const { return notWritten_ ? cli::kCannotWrite : failed_ ? cli::kSomeFailed : cli::kDone; }

private:
    // stdout is flushed before writing to stderr so the lines of both streams keep their order
    // when they share a terminal; kind names the flag that status reads.
    void fail(const std::string& in, const Error& error, bool& kind)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "teintelle-cli fix: %s : %s\n", in.c_str(), error.what());
        kind = true;
    }

    // A target that does not exist yet passes. An existing one is refused when it is the input
    // itself, then when this run already wrote it, then when --force is absent. Each refusal is a
    // WriteError.
    void refuseOut(const std::string& in, const std::string& out) const
    {
        struct stat inStatus{}, outStatus{};
        if (::stat(out.c_str(), &outStatus) != 0)
            return;
        // Device and inode are compared, so another path to the same file is refused too; if in
        // cannot be stat'ed, this test is skipped and the later ones decide.
        if (::stat(in.c_str(), &inStatus) == 0 && inStatus.st_dev == outStatus.st_dev
            && inStatus.st_ino == outStatus.st_ino)
            throw WriteError("« " + out + " » est le fichier d'origine, qui n'est jamais remplacé");
        // This test comes before the force test, so --force never lets one input's copy replace
        // another's, e.g. a/x.cube and b/x.cube sent into one folder.
        if (written_.count(out) != 0)
            throw WriteError("« " + out + " » vient d'être écrit pour un autre fichier du même nom");
        if (!force_)
            throw WriteError("« " + out + " » existe déjà (--force pour le remplacer)");
    }

    // The size from --size, passed to copySize for each file.
    int size_;
    bool force_;
    // Targets committed so far in this run.
    std::set<std::string> written_;
    bool failed_ = false;     // a file could not be read
    bool notWritten_ = false; // a copy could not be written
};

// No copy may be written over another file of the run (an original is never
// replaced): refused before anything is written, each named on standard
// error. A file named as its own copy is refused by the fixer, with the
// original's own message.
bool targetsAreNotInputs(const std::vector<std::string>& files, const std::vector<std::string>& targets)
{
    // The lambda compares the paths as strings, not the files they name.
    return cli::noOutputIsAnInput("fix", targets, files,
                                  [](const cli::SameFile& pair) { return pair.input == pair.output; });
}

int runFix(const std::vector<std::string>& args)
{
    cli::Arguments arguments;
    // Each parse step returns a status only when the run must stop there; that status is returned
    // as it is.
    if (const auto status = cli::parseArguments(args, kRules, arguments))
        return *status;
    int size = 0;
    if (const auto status = cli::parseEffectSize(arguments, kRules, size))
        return *status;
    const std::vector<std::string>& files = arguments.words;
    const std::string& out = arguments.value("-o");

    // A single file goes to out itself unless out is an existing folder; several files always go
    // into a folder, so "fix a.cube b.cube -o looks" gives looks/a.cube and looks/b.cube.
    const bool intoFolder = files.size() > 1 || cli::isFolder(out);
    std::vector<std::string> targets;
    for (const auto& file : files)
        targets.push_back(intoFolder ? out + (out.back() == '/' ? "" : "/") + cli::baseName(file) : out);
    // All targets are checked against all inputs before any folder is made or file written, so a
    // clash writes nothing.
    if (!targetsAreNotInputs(files, targets))
        return cli::kCannotWrite;
    // For a folder target, an existing path that is not a folder is a usage error; a missing one
    // is created, a single level only.
    if (intoFolder && !cli::isFolder(out)) {
        struct stat status{};
        if (::stat(out.c_str(), &status) == 0)
            return cli::usageError(kRules, "-o doit nommer un dossier pour plusieurs fichiers");
        if (::mkdir(out.c_str(), 0777) != 0) {
            std::fprintf(stderr, "teintelle-cli fix: impossible de créer le dossier « %s ». %s\n", out.c_str(),
                         std::strerror(errno));
            return cli::kCannotWrite;
        }
    }
    // A failure on one file does not stop the rest; the flags it sets decide the exit status.
    Fixer fixer(size, arguments.has("--force"));
    for (std::size_t i = 0; i < files.size(); ++i)
        fixer.fix(files[i], targets[i]);
    // Flushed so every result line reaches standard output before the status is returned.
    std::fflush(stdout);
    return fixer.status();
}

// Runs during static initialisation and adds the command to the list main searches; the value
// itself is never read.
const bool registered =
    cli::registerCommand({"fix", "write copies of .cube files that the window reads as their authors meant", &runFix});

} // namespace
