// teintelle-cli export: photos at their full size through an effect, as
// files to keep; one photo to a file, or many into a folder, on every core.
#include "cli/Arguments.h"
#include "cli/CliFiles.h"
#include "cli/Commands.h"
#include "cli/PhotoOutput.h"
#include "cli/ProgressLine.h"

#include "common/Error.h"
#include "export/PhotoExport.h"
#include "imaging/PhotoLoading.h"
#include "lut/AppliedEffect.h"
#include "lut/EffectRead.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>


namespace {

using namespace teintelle;
using namespace teintelle::cli;

constexpr const char* kUsage =
    "usage: teintelle-cli export EFFECT.cube PHOTO... -o OUT [--strength S] [--quality Q]\n"
    "                            [--format jpg|png|tif] [--jobs N] [--force] [--faithful]\n";
constexpr const char* kHelp =
    "Applies the effect to each photo at its full size, exactly as the window\n"
    "maps a pixel, and writes the result. With one photo, OUT is the file to\n"
    "write, unless it names a folder; with several, OUT is a folder that exists\n"
    "and each photo gives PHOTONAME-EFFECTNAME.EXT there.\n"
    "\n"
    "Photos: JPEG (whatever its name), BMP, ICO, TIFF, WMF, EMF, PNG, WebP.\n"
    "\n"
    "  -o OUT          the output file, or folder\n"
    "  --strength S    0 to 1 (default 1): each channel becomes o + (g - o) x S,\n"
    "                  rounded half up; 0 keeps the photo's colours\n"
    "  --quality Q     JPEG quality, 1 to 100 (default 95)\n"
    "  --format F      jpg, png or tif; by default OUT's extension, or jpg into a\n"
    "                  folder. JPEG keeps the photo's chroma subsampling (4:4:4\n"
    "                  when it has none); TIFF is 8-bit RGB, deflated\n"
    "  --jobs N        photos exported at once (default: one per core); with\n"
    "                  fewer photos than N, a photo uses two cores\n"
    "  --force         replace existing files (never the photo itself)\n"
    "  --faithful      the effect as its author made it (the faithful rendering:\n"
    "                  the file read as grading programs read it, each pixel\n"
    "                  interpolated in double precision inside a tetrahedron of\n"
    "                  its cell), instead of the window's own arithmetic\n"
    "\n"
    "Pixels are not turned, so the orientation stays true. A JPEG keeps the\n"
    "EXIF, XMP, IPTC, ICC profile and JFIF density; a TIFF the orientation,\n"
    "EXIF, IPTC, XMP, ICC profile and density; a PNG the EXIF, XMP, ICC\n"
    "profile, IPTC and density. The EXIF thumbnail shows the graded photo (none\n"
    "in TIFF). Each file is written beside its final name and renamed once\n"
    "whole, so a failed or interrupted photo leaves nothing. A progressive JPEG\n"
    "whose decoding would hold more than a share of the memory is refused\n"
    "(\"Mémoire insuffisante\"). After a second, progress shows on standard\n"
    "error.\n"
    "\n"
    "Example:\n"
    "  teintelle-cli export Chaud.cube ~/Photos/*.jpg -o ~/Photos/chaud --strength 0.8\n"
    "\n"
    "Exit status: 0 every photo written; 1 the effect's structure is wrong, or\n"
    "a photo could not be read (each named with its reason; the others go on);\n"
    "2 the effect raised an error; 3 no file at EFFECT.cube; 64 usage error;\n"
    "73 an output could not be written (the disk, the rights, a file already\n"
    "there without --force, or a file that is also an input: then nothing is\n"
    "written).\n";

const ArgumentRules kRules{
    .command = "export",
    .usage = kUsage,
    .help = kHelp,
    .flags = {"--force", "--faithful"},
    .valued = {"-o", "--strength", "--quality", "--format", "--jobs"},
    .required = {"-o"},
    .fewestWords = 2,
    .mostWords = cli::kAnyNumber};

bool parseStrength(const std::string& text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0.0 && value <= 1.0;
}

struct Job {
    std::string photo;
    std::string output;
};

// What the command asked for, once the arguments are read.
struct Plan {
    std::vector<Job> jobs;
    ExportOptions options;
    unsigned threads = 1;
};

// What one photo's decoding may hold when `jobs` run at once: half the
// machine's memory shared among them, at least 256 MiB (a 40 MP progressive
// photo) and at most the engine's default, 1 GiB.
std::size_t memoryBudgetPerJob(unsigned jobs)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t half = pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) / 2 : 0;
    return std::clamp(half / std::max(1u, jobs), std::size_t(256) << 20, kDefaultExportMemoryBudget);
}

std::optional<int> makePlan(const Arguments& arguments, Plan& plan)
{
    const std::string& effect = arguments.words[0];
    const std::vector<std::string> photos(arguments.words.begin() + 1, arguments.words.end());
    const std::string& out = arguments.value("-o");
    ExportOptions& options = plan.options;
    options.overwrite = arguments.has("--force");
    if (arguments.has("--strength") && !parseStrength(arguments.value("--strength"), options.strength))
        return usageError(kRules, "--strength attend un nombre de 0 à 1");
    if (arguments.has("--quality") && !parseInteger(arguments.value("--quality"), 1, 100, options.quality))
        return usageError(kRules, "--quality attend un entier de 1 à 100");
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    if (arguments.has("--jobs") && !parseInteger(arguments.value("--jobs"), 1, 256, jobs))
        return usageError(kRules, "--jobs attend un entier de 1 à 256");
    plan.threads = unsigned(std::min<std::size_t>(std::size_t(jobs), photos.size()));
    // Fewer photos than jobs: a job's core left over decodes while the
    // photo's encoder works. --jobs 1 keeps to one core.
    options.overlap = plan.threads < unsigned(jobs);
    options.memoryBudget = memoryBudgetPerJob(plan.threads);

    const bool intoFolder = photos.size() > 1 || isFolder(out);
    std::optional<ExportFormat> format;
    if (arguments.has("--format")) {
        format = exportFormatForName("." + arguments.value("--format"));
        if (!format)
            return usageError(kRules, "--format attend jpg, png ou tif");
    } else if (!intoFolder) {
        format = exportFormatForName(out);
        if (!format)
            return usageError(kRules, "l'extension de « " + out + " » ne dit pas le format : --format jpg, png ou tif");
    }
    options.format = format.value_or(ExportFormat::Jpeg);
    if (photos.size() > 1 && !isFolder(out))
        return usageError(kRules, "avec plusieurs photos, -o nomme un dossier qui existe");
    for (const std::string& photo : photos)
        plan.jobs.push_back({photo, intoFolder ? out + "/" + exportName(photo, effect, options.format) : out});
    return std::nullopt;
}

// No output of the run may be one of its inputs (the effect, another
// photo): refused before anything is written, each named on standard error.
// A photo named as its own output is left to the export, which refuses it
// with its own message.
bool outputsAreNotInputs(const Plan& plan, const std::string& effect)
{
    std::vector<std::string> outputs, inputs{effect};
    for (const Job& job : plan.jobs) {
        outputs.push_back(job.output);
        inputs.push_back(job.photo);
    }
    // A job's own photo comes one after its output's index: the effect is first.
    return noOutputIsAnInput("export", outputs, inputs,
                             [](const SameFile& pair) { return pair.input == pair.output + 1; });
}

// Whether the export leaves the photo to the platform's readers.
bool needsPlatform(const std::string& photo)
{
    return classifyPhotoFile(photo, PhotoReading::Export).reader == PhotoReader::Platform;
}

// The photos shared among the threads, and what each has done so far.
class WorkQueue {
public:
    WorkQueue(const Plan& plan, const AppliedEffect& effect, const PhotoDecoders& decoders)
        : plan_(plan), effect_(effect), decoders_(decoders), fractions_(plan.threads)
    {
        std::map<std::string, std::size_t> firsts;
        for (std::size_t i = 0; i < plan.jobs.size(); ++i)
            firstWithOutput_.push_back(firsts.emplace(plan.jobs[i].output, i).first->second);
    }

    void work(unsigned worker)
    {
        for (std::size_t i; (i = next_++) < plan_.jobs.size();) {
            const Job& job = plan_.jobs[i];
            ExportOptions options = plan_.options;
            options.progress = [this, worker](double f) { fractions_[worker] = f; };
            std::string failure;
            bool writing = false; // the failure is the output's
            // Two photos of one name in a batch would write one file.
            if (const auto first = firstWithOutput_[i]; first != i) {
                failure = "même nom de sortie que « " + plan_.jobs[first].photo + " »";
                writing = true;
            } else {
                try {
                    exportPhoto(job.photo, job.output, effect_, options, decoders_);
                } catch (const WriteError& error) {
                    failure = error.what();
                    writing = true;
                } catch (const Error& error) {
                    failure = error.what();
                } catch (const std::bad_alloc&) {
                    failure = kOutOfMemory;
                } catch (const std::exception& error) { // not ours: the photo fails, the run goes on
                    failure = error.what();
                }
            }
            fractions_[worker] = 0.0;
            std::lock_guard<std::mutex> hold(lock_);
            ++done_;
            if (!failure.empty()) {
                ++(writing ? notWritten_ : failed_);
                std::fprintf(stderr, "%steintelle-cli export: « %s » : %s\n", progress_.clearing(), job.photo.c_str(),
                             failure.c_str());
            }
            changed_.notify_all();
        }
    }

    // Waits for the threads; after a second, shows the progress now and then.
    void watch()
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (done_ < plan_.jobs.size()) {
            changed_.wait_for(hold, std::chrono::milliseconds(progress_.terminal() ? 200 : 1000));
            if (done_ == plan_.jobs.size())
                break;
            double sum = double(done_);
            for (const auto& f : fractions_)
                sum += f.load();
            char text[64];
            std::snprintf(text, sizeof text, "%3d %% (%zu/%zu photos)", int(100.0 * sum / double(plan_.jobs.size())),
                          done_, plan_.jobs.size());
            progress_.show(text);
        }
        progress_.finish();
    }

    // The status of the run: an output not written first, then a photo that failed.
    Exit status() const { return notWritten_ != 0 ? kCannotWrite : failed_ != 0 ? kSomeFailed : kDone; }

private:
    const Plan& plan_;
    std::vector<std::size_t> firstWithOutput_; // each job's first job of the same output
    const AppliedEffect& effect_;
    const PhotoDecoders& decoders_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::atomic<double>> fractions_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;    // photos that could not be read
    std::size_t notWritten_ = 0; // outputs that could not be written
    ProgressLine progress_{"export"};
};

int runExport(const std::vector<std::string>& args)
{
    Arguments arguments;
    if (const auto status = parseArguments(args, kRules, arguments))
        return *status;
    Plan plan;
    if (const auto status = makePlan(arguments, plan))
        return *status;
    const std::string& effectPath = arguments.words[0];
    if (!outputsAreNotInputs(plan, effectPath))
        return kCannotWrite;
    const EffectLoad load =
        readAppliedEffect(effectPath, arguments.has("--faithful") ? Rendering::Faithful : Rendering::Described);
    reportEffectRead("export", effectPath, load.read);
    if (!load.read.loaded())
        return effectStatus(load.read.outcome);

    PhotoDecoders decoders;
    // The platform's start costs a tenth of a second: only for photos that need it.
    if (std::any_of(plan.jobs.begin(), plan.jobs.end(), [](const Job& job) { return needsPlatform(job.photo); }))
        decoders = photoDecoders();
    WorkQueue queue(plan, *load.effect, decoders);
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 0; t < plan.threads; ++t)
            threads.emplace_back([&queue, t] { queue.work(t); });
    } catch (const std::system_error&) {
        // No more threads to be had (a process limit, no memory for a
        // stack): those that started do the work, or this one alone.
    }
    if (threads.empty())
        queue.work(0);
    queue.watch();
    for (auto& thread : threads)
        thread.join();
    return queue.status();
}

const bool registered =
    registerCommand({"export", "apply an effect to photos at their full size, into files to keep", &runExport});

} // namespace
