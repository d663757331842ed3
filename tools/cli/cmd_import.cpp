// teintelle-cli import: effect files in the formats other programs write
// (Hald images, .3dl, .csp, .spi3d, .spi1d, .cube), single files or whole
// folders, made into .cube copies the window reads as their authors meant.
#include "cli/Arguments.h"
#include "cli/CliFiles.h"
#include "cli/Commands.h"
#include "cli/ImportSources.h"
#include "cli/ProgressLine.h"

#include "common/Error.h"
#include "common/OutputFile.h"
#include "formats/EffectFormat.h"
#include "formats/EffectImport.h"
#include "formats/HaldImage.h"
#include "lut/AuthorCube.h"
#include "lut/CarriedTables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace teintelle;

constexpr const char* kUsage = "usage: teintelle-cli import SOURCE [SOURCE2 ...] -o DEST [--size N] [--force]\n";
constexpr const char* kHelp =
    "Makes each effect file of the SOURCEs a .cube copy in the folder DEST\n"
    "(made if absent) that the window reads as the file's author meant it.\n"
    "A SOURCE is a file, or a folder walked with all its sub-folders (a\n"
    "folder is entered once, whatever links lead back to it). The format is\n"
    "told by the file's content first, its extension second: Hald images\n"
    "(PNG or TIFF of L^3 x L^3 pixels, L from 2 to 16; 8 or 16 bits, RGB,\n"
    "RGBA, grey or palette), .3dl, .csp, .spi3d, .spi1d (as OpenColorIO\n"
    "reads them), and .cube (as fix reads it).\n"
    "\n"
    "A file named as a SOURCE goes to DEST/<its name>.cube; the files found\n"
    "in a folder go to DEST/<their path in it>.cube, sub-folders kept. A 3D\n"
    "table alone keeps its lattice up to 65 per side; a larger one, and an\n"
    "effect with a shaper or an input domain, is sampled at 65 per side, or\n"
    "N with --size (2 to 256). Where the copy's table is not the effect\n"
    "itself (values beyond 0..1, which the window cannot read, a shaper, a\n"
    "domain, a table sampled to another size), the author's own tables follow\n"
    "it as \"#:\" comment lines, which the faithful rendering reads in its place\n"
    "and other programs pass over; not for a table larger than the copy.\n"
    "A file that is no effect (a text, a photo whose sides are no Hald\n"
    "image's) is passed over with one line saying so. An existing file is\n"
    "replaced only with --force, never by half a file.\n"
    "\n"
    "Standard output: one line per copy written, one per file passed over.\n"
    "Standard error: one line per effect that could not be read or written,\n"
    "with the reason; the progress, once the work has lasted a second.\n"
    "\n"
    "Exit status: 0 every effect written, 1 some effect could not be read (or\n"
    "a source is missing), 64 usage error, 73 some copy could not be written\n"
    "(the disk, the rights, a file already there without --force, a copy\n"
    "that would replace a file of the run).\n";

// The same options as fix: -o is required, --size and --force are optional, and any number of
// sources is accepted.
const cli::ArgumentRules kRules{
    .command = "import",
    .usage = kUsage,
    .help = kHelp,
    .flags = {"--force"},
    .valued = {"-o", "--size"},
    .required = {"-o"},
    .mostWords = cli::kAnyNumber};

// folder must be non-empty; runImport refuses an empty -o before any call. A slash is added only
// when folder lacks one: "out" or "out/" with "a/b.cube" both give "out/a/b.cube".
std::string joined(const std::string& folder, const std::string& relative)
{
    return folder + (folder.back() == '/' ? "" : "/") + relative;
}

// Makes the folder and the folders above it that are missing.
bool makeFolder(const std::string& path, std::string& failure)
{
    // Each prefix up to a slash is made in turn: "a/b/c" makes "a", then "a/b", then "a/b/c" once
    // find returns npos and substr takes the whole path. Searching from 1 passes over the leading
    // slash of an absolute path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // EEXIST is not a failure here; the next test then checks that what exists is a folder and
        // not a file.
        if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            failure = "impossible de créer le dossier « " + folder + " ». " + std::strerror(errno);
            return false;
        }
        if (!folder.empty() && !cli::isFolder(folder)) {
            failure = "« " + folder + " » existe et n'est pas un dossier";
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// runImport makes one Importer. target is used to check every item before any write; import is
// called once per walked item in order, missing reports sources the walk could not use, and status
// gives the exit status.
class Importer {
public:
    Importer(std::string dest, int size, bool force, cli::ProgressLine& progress)
        : dest_(std::move(dest)), size_(size), force_(force), progress_(progress)
    {
    }

    // item.relative is the path under DEST, e.g. "sub/look.cube" for a file found in a sub-folder
    // of a source.
    std::string target(const cli::ImportItem& item) const { return joined(dest_, item.relative); }

    // Writes the copy of one file, or passes over it; its reason on standard
    // error when it cannot.
    void import(const cli::ImportItem& item)
    {
        const std::string out = target(item);
        try {
            if (const std::string what = cli::whatIsNotAFile(item.source); !what.empty())
                throw Error("« " + item.source + " » " + what);
            // A NotALook raised while recognising or reading is caught below and reported as
            // passed over.
            const EffectFormat format = recogniseEffectFile(item.source);
            const AuthorCube cube = readEffectAsAuthored(item.source, format);
            // The source is read before the target is checked, so an unreadable source reports its
            // read error even when its target already exists.
            refuseOut(out);
            std::string failure;
            // Sub-folders of DEST are made only for an item with a slash in relative, and only
            // after the read and the target check succeed, so a failing source leaves no new empty
            // folder.
            const auto slash = item.relative.find_last_of('/');
            if (slash != std::string::npos && !makeFolder(joined(dest_, item.relative.substr(0, slash)), failure))
                throw WriteError(failure);
            // importSize picks this item's size from the effect and the size asked for.
            const int size = importSize(cube, size_);
            OutputFile file(out);
            const bool carried =
                cube.writeWindowCopy(size, [&file](std::string_view piece) { file.write(piece.data(), piece.size()); });
            file.commit();
            written_.insert(out);
            // The clearing text goes to standard error before the result line, so a progress line
            // there does not run into it.
            std::fputs(progress_.clearing(), stderr);
            std::printf("%s -> %s : %s, taille %d%s%s\n", item.source.c_str(), out.c_str(),
                        effectDescription(format, cube).c_str(), size, described(cube, size).c_str(),
                        carried ? (std::string(" ; ") + cube::kCarriedWritten).c_str() : "");
        } catch (const NotALook& reason) {
            // NotALook is caught before WriteError and Error and sets no flag, so a folder that
            // also holds texts or photos can still exit 0.
            std::fputs(progress_.clearing(), stderr);
            std::printf("%s : ignoré : %s\n", item.source.c_str(), reason.what());
        } catch (const WriteError& error) {
            fail(item.source, error, notWritten_);
        } catch (const Error& error) {
            fail(item.source, error, failed_);
        }
    }

    // Reports a problem found by the walk, a missing source, an unreadable folder or the walk
    // limit, and counts it as a read failure: exit 1 unless a copy also failed to be written.
    void missing(const std::string& what)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "%steintelle-cli import: %s\n", progress_.clearing(), what.c_str());
        failed_ = true;
    }

    // The status of the run: a copy not written first, then a file that failed.
    cli::Exit status() const { return notWritten_ ? cli::kCannotWrite : failed_ ? cli::kSomeFailed : cli::kDone; }

private:
    // The first case that applies gives the note: no 3D table, a 3D table of another size, then a
    // table the window does not read as is; otherwise "". A 33 table copied at 65 gives " (table
    // de taille 33 échantillonnée)".
    static std::string described(const AuthorCube& cube, int size)
    {
        if (!cube.cube.present())
            return " (table 1D de " + std::to_string(cube.shaper.size) + " entrées échantillonnée)";
        if (cube.cube.size != size)
            return " (table de taille " + std::to_string(cube.cube.size) + " échantillonnée)";
        if (!cube.windowReadsAsIs(size))
            return " (table 1D d'entrée ou domaine intégrés)";
        return "";
    }


    // The same order as fix's check, without the test for the original: a target written earlier
    // in this run is refused even with --force, any other existing file only without it.
    void refuseOut(const std::string& out) const
    {
        struct stat status{};
        if (::stat(out.c_str(), &status) != 0)
            return;
        if (written_.count(out) != 0)
            throw WriteError("« " + out + " » vient d'être écrit pour un autre fichier du même nom");
        if (!force_)
            throw WriteError("« " + out + " » existe déjà (--force pour le remplacer)");
    }

    // The clearing text starts the error line so it does not run into the progress line; stdout is
    // flushed first to keep the lines of both streams in order.
    void fail(const std::string& source, const Error& error, bool& kind)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "%steintelle-cli import: %s : %s\n", progress_.clearing(), source.c_str(), error.what());
        kind = true;
    }

    std::string dest_;
    int size_;
    bool force_;
    // Owned by runImport, where it outlives the Importer.
    cli::ProgressLine& progress_;
    std::set<std::string> written_;
    // Set by missing as well as by read errors.
    bool failed_ = false;     // a file could not be read, a source is missing
    bool notWritten_ = false; // a copy could not be written
};

// No copy may be written over a file of the run (a .cube source whose copy
// would be itself, say): refused before anything is written.
bool targetsAreNotInputs(const cli::ImportWalk& walk, const Importer& importer)
{
    // Parallel lists of every walked item's source and target, so the check sees the whole run
    // before the first copy.
    std::vector<std::string> sources, targets;
    for (const cli::ImportItem& item : walk.items) {
        sources.push_back(item.source);
        targets.push_back(importer.target(item));
    }
    return cli::noOutputIsAnInput("import", targets, sources);
}

int runImport(const std::vector<std::string>& args)
{
    cli::Arguments arguments;
    if (const auto status = cli::parseArguments(args, kRules, arguments))
        return *status;
    int size = 0;
    if (const auto status = cli::parseEffectSize(arguments, kRules, size))
        return *status;
    const std::string& dest = arguments.value("-o");
    // An empty -o is refused before joined or makeFolder reads its last character.
    if (dest.empty())
        return cli::usageError(kRules, "-o doit nommer un dossier");
    struct stat status {};
    // An existing DEST that is not a folder is a usage error; a missing DEST is created with every
    // missing folder above it.
    if (::stat(dest.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        return cli::usageError(kRules, "-o doit nommer un dossier");
    std::string failure;
    if (!cli::isFolder(dest) && !makeFolder(dest, failure)) {
        std::fprintf(stderr, "teintelle-cli import: %s\n", failure.c_str());
        return cli::kCannotWrite;
    }

    const cli::ImportWalk walk = cli::walkImportSources(arguments.words, dest);
    cli::ProgressLine progress("import");
    Importer importer(dest, size, arguments.has("--force"), progress);
    // This check runs before any walk problem is printed, so a clash exits 73 with nothing
    // written.
    if (!targetsAreNotInputs(walk, importer))
        return cli::kCannotWrite;
    // Walk problems are all reported before the first item is imported.
    for (const std::string& missing : walk.missing) {
        const std::string what = cli::whatIsNotAFile(missing);
        // A path that exists but is not a file gets whatIsNotAFile's text; a path with nothing
        // there gets the "no file or folder" message.
        importer.missing(what.empty() ? "aucun fichier ni dossier « " + missing + " »" : "« " + missing + " » " + what);
    }
    for (const std::string& unopened : walk.unopened)
        importer.missing("dossier illisible : " + unopened);
    if (walk.limitReached)
        importer.missing("plus de " + std::to_string(cli::kImportWalkLimit)
                         + " fichiers et dossiers : la recherche s'arrête là");
    for (std::size_t i = 0; i < walk.items.size(); ++i) {
        importer.import(walk.items[i]);
        // The count is shown after each item, e.g. "3/10 fichiers" after the third of ten.
        progress.show(std::to_string(i + 1) + "/" + std::to_string(walk.items.size()) + " fichiers");
    }
    progress.finish();
    std::fflush(stdout);
    return importer.status();
}

// Runs during static initialisation and adds the command to the list main searches; the value
// itself is never read.
const bool registered = cli::registerCommand(
    {"import", "make .cube copies of effects in other formats (Hald images, .3dl, .csp, .spi3d, .spi1d), folders too",
     &runImport});

} // namespace
