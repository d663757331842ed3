// teintelle-cli: the command-line companion of the Teintelle window, built on
// the same engine, so that what it prints or writes is what the window shows.
#include "cli/Commands.h"

#include "common/OutputFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using teintelle::cli::commands;

// Commands are listed sorted by name with strcmp, whatever order they registered in, each name
// padded to eight columns.
static void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: teintelle-cli COMMAND [ARGS...]\n"
                      "       teintelle-cli COMMAND --help\n\ncommands:\n");
    auto sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& command : sorted)
        std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
}

int main(int argc, char** argv)
{
    teintelle::removeTemporariesWhenInterrupted();
    // With no command, the usage goes to standard error and the status is a usage error.
    if (argc < 2) {
        printUsage(stderr);
        return teintelle::cli::kUsageError;
    }
    const std::string name = argv[1];
    // Help asked for at the top level goes to standard output and exits 0.
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return 0;
    }
    // argv[1] is compared with each registered name; the command receives only the arguments after
    // its name.
    for (const auto& command : commands()) {
        if (name == command.name)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    // An unknown name gets its message and the usage on standard error, then the usage error
    // status.
    std::fprintf(stderr, "teintelle-cli: commande inconnue « %s »\n", name.c_str());
    printUsage(stderr);
    return teintelle::cli::kUsageError;
}
