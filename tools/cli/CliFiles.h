#pragma once
// The file questions the commands ask of the paths they are given.

#include <functional>
#include <string>
#include <vector>

namespace teintelle::cli {

// Whether path names a folder (links followed).
bool isFolder(const std::string& path);

// The last part of a path: "a/b/c.cube" gives "c.cube".
std::string baseName(const std::string& path);

// What stands at path when it is not a regular file, in words that finish
// "« path » ...": "est un dossier", "est un tube (FIFO)", "est un
// périphérique", "est une socket"; empty for a regular file or nothing.
std::string whatIsNotAFile(const std::string& path);

// The outputs that exist and are the same file (device and inode, links
// followed) as one of the inputs: each as its index in `outputs` and the
// index of that input in `inputs`.
struct SameFile {
    std::size_t output;
    std::size_t input;
};
std::vector<SameFile> outputsThatAreInputs(const std::vector<std::string>& outputs,
                                           const std::vector<std::string>& inputs);

// True when no output of a run is one of its inputs; otherwise names each
// such output on standard error ("teintelle-cli COMMAND: « OUT » est aussi
// une entrée de cette commande (« IN ») : rien n'est écrit") and the run
// writes nothing. `allowed` excuses a pair its command refuses in its own
// words (a photo named as its own output).
bool noOutputIsAnInput(const char* command, const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs,
                       const std::function<bool(const SameFile&)>& allowed = {});

} // namespace teintelle::cli
