/*
 * Answers questions about paths through stat, which follows symbolic links. It tells whether a
 * path is a folder, gives its base name, and says what kind of non-regular file stands there. It
 * also finds which outputs are the same file as an input, and noOutputIsAnInput builds on that to
 * print one refusal per conflicting pair.
 */
#include "cli/CliFiles.h"

#include <cstdio>

#include <sys/stat.h>

namespace teintelle::cli {

bool isFolder(const std::string& path)
{
    struct stat status {};
    // A path that cannot be examined, such as a missing one, counts as no folder.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // Only '/' separates, so a trailing slash gives an empty name: "a/b/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string whatIsNotAFile(const std::string& path)
{
    struct stat status {};
    // A missing path and a regular file both give "", so callers must tell them apart some other
    // way.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return "";
    if (S_ISDIR(status.st_mode))
        return "est un dossier";
    if (S_ISFIFO(status.st_mode))
        return "est un tube (FIFO)";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "est un périphérique";
    if (S_ISSOCK(status.st_mode))
        return "est une socket";
    return "n'est pas un fichier ordinaire";
}

std::vector<SameFile> outputsThatAreInputs(const std::vector<std::string>& outputs,
                                           const std::vector<std::string>& inputs)
{
    // Files are compared by device and inode, so "a", "./a" and a link to a are all caught as the
    // same file.
    struct Identity {
        dev_t device;
        ino_t inode;
        std::size_t index;
    };
    std::vector<Identity> read;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        struct stat status {};
        // An input that cannot be examined is left out, since no output can match it.
        if (::stat(inputs[i].c_str(), &status) == 0)
            read.push_back({status.st_dev, status.st_ino, i});
    }
    std::vector<SameFile> same;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        struct stat status {};
        // An output that does not exist yet cannot be an input.
        if (::stat(outputs[o].c_str(), &status) != 0)
            continue;
        // Every output is checked against every input. An input listed twice yields two pairs for
        // the same output.
        for (const auto& identity : read) {
            if (identity.device == status.st_dev && identity.inode == status.st_ino)
                same.push_back({o, identity.index});
        }
    }
    return same;
}

bool noOutputIsAnInput(const char* command, const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs, const std::function<bool(const SameFile&)>& allowed)
{
    bool none = true;
    for (const SameFile& pair : outputsThatAreInputs(outputs, inputs)) {
        // The empty default std::function is tested before it is called.
        if (allowed && allowed(pair))
            continue;
        std::fprintf(stderr, "teintelle-cli %s: « %s » est aussi une entrée de cette commande (« %s ») : rien n'est écrit\n",
                     command, outputs[pair.output].c_str(), inputs[pair.input].c_str());
        // The loop goes on, so every conflicting pair is reported, not only the first.
        none = false;
    }
    return none;
}

} // namespace teintelle::cli
