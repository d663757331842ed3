/*
 * Keeps the list of commands that register themselves during static initialisation. It also turns
 * the outcome of reading an effect into an exit status and a single error line on standard error.
 */
#include "cli/Commands.h"

#include "cli/CliFiles.h"

#include "formats/EffectFormat.h"

#include <cstdio>

namespace teintelle::cli {

static std::vector<Command>& registry()
{
    // A function-local static is built on first use, so registration from other files' static
    // initialisers works whatever their initialisation order.
    static std::vector<Command> all;
    return all;
}

bool registerCommand(const Command& command)
{
    registry().push_back(command);
    // The result is always true; it only gives the static bool in each command's file something to
    // be initialised with.
    return true;
}

const std::vector<Command>& commands() { return registry(); }

Exit effectStatus(EffectReadOutcome outcome)
{
    switch (outcome) {
    case EffectReadOutcome::Loaded:
        return kDone;
    case EffectReadOutcome::Missing:
        return kMissing;
    case EffectReadOutcome::Structure:
        return kStructure;
    case EffectReadOutcome::Failed:
        // Failed, and any value outside the enumeration, fall through to kRaised.
        break;
    }
    return kRaised;
}

void reportEffectRead(const char* command, const std::string& path, const EffectRead& read)
{
    if (read.loaded())
        return;
    if (read.outcome == EffectReadOutcome::Missing) {
        // "Missing" also covers a folder, FIFO or device at the path; whatIsNotAFile tells these
        // apart from nothing at all.
        const std::string what = whatIsNotAFile(path);
        if (what.empty())
            std::fprintf(stderr, "teintelle-cli %s: aucun fichier « %s »\n", command, path.c_str());
        else
            std::fprintf(stderr, "teintelle-cli %s: « %s » %s\n", command, path.c_str(), what.c_str());
        return;
    }
    // A file of another effect format is no .cube to either reading: say
    // which command makes it one.
    std::string hint;
    // The file is examined again, only to find its format for the hint.
    const EffectFormat format = recogniseEffectFile(path);
    if (format != EffectFormat::Cube && format != EffectFormat::Unknown)
        hint = std::string(" (fichier ") + effectFormatName(format) + " : « teintelle-cli import » en fait un effet)";
    std::fprintf(stderr, "teintelle-cli %s: « %s » : %s%s\n", command, path.c_str(), read.message.c_str(), hint.c_str());
}

} // namespace teintelle::cli
