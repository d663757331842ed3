/*
 * Gathers the files an import reads. Each named source is examined with stat: a file becomes one
 * item at once, and a folder is walked depth-first by Walker with an explicit stack. Walker
 * appends items, missing sources and unreadable folders to the ImportWalk owned by
 * walkImportSources. The set of entered folders and the count of entries looked at persist across
 * sources, so once-only entry and the limit span the whole run.
 */
#include "cli/ImportSources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace teintelle::cli {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

std::string baseNameOf(std::string path)
{
    // Trailing slashes are stripped so that "dir/" gives "dir"; "/" alone stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // No slash is doubled when the folder already ends in one. An empty folder, the top's relative
    // path, gives the bare name.
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

class Walker {
public:
    Walker(ImportWalk& walk, const std::string& skipped) : walk_(walk)
    {
        struct stat status {};
        // If the skipped path is missing or not a folder, skipped_ keeps its sentinel and nothing
        // is skipped.
        if (!skipped.empty() && ::stat(skipped.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            skipped_ = FolderId(status.st_dev, status.st_ino);
    }

    void source(const std::string& path)
    {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            walk_.missing.push_back(path);
            return;
        }
        if (!S_ISDIR(status.st_mode)) {
            // A named file keeps only its base name: "x/y/a.3dl" becomes item relative "a.cube".
            walk_.items.push_back({path, withCubeExtension(baseNameOf(path))});
            return;
        }
        // The relative path starts empty, so files under a named folder are placed by their path
        // under it.
        folder(path, "", status);
    }

private:
    // Walks the folder at `path` (its copies under `relative`) with an
    // explicit stack, so that depth costs no recursion.
    void folder(const std::string& top, const std::string& topRelative, const struct stat& topStatus)
    {
        std::vector<std::pair<std::string, std::string>> pending;
        // The top folder itself may be refused, when it is the destination or an earlier source
        // already entered it; then nothing is walked.
        if (enter(topStatus))
            pending.emplace_back(top, topRelative);
        while (!pending.empty() && !walk_.limitReached) {
            // The pair is moved out before pop_back, which would destroy the element that back()
            // refers to.
            const auto [path, relative] = std::move(pending.back());
            pending.pop_back();
            DIR* dir = ::opendir(path.c_str());
            if (dir == nullptr) {
                // A folder that cannot be opened is recorded with the errno text, and the walk
                // goes on with the others.
                walk_.unopened.push_back(path + " : " + std::strerror(errno));
                continue;
            }
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
            // Sorted, then stacked in reverse: the files come out in name order.
            std::sort(names.begin(), names.end());
            std::vector<std::pair<std::string, std::string>> subfolders;
            for (const std::string& name : names) {
                // Every entry counts, files and folders alike, over all sources. Passing the limit
                // ends the whole walk, not just this folder.
                if (++looked_ > kImportWalkLimit) {
                    walk_.limitReached = true;
                    return;
                }
                const std::string childPath = joined(path, name), childRelative = joined(relative, name);
                struct stat status {};
                if (::stat(childPath.c_str(), &status) != 0)
                    continue; // a dangling link names nothing
                // stat followed any link, so a link to a folder is walked like the folder itself,
                // subject to enter().
                if (S_ISDIR(status.st_mode)) {
                    if (enter(status))
                        subfolders.emplace_back(childPath, childRelative);
                } else if (S_ISREG(status.st_mode)) {
                    // Entries that are neither folders nor regular files, such as FIFOs or
                    // devices, are passed over without a record.
                    walk_.items.push_back({childPath, withCubeExtension(childRelative)});
                }
            }
            // Pushed in reverse so the first name is popped first. With subfolders a and b, b is
            // pushed, then a, and a is walked next.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                pending.push_back(std::move(*it));
        }
    }

    // Whether the folder is entered: not the destination, and not one
    // entered already (a link back to it, or a second link to it).
    bool enter(const struct stat& status)
    {
        const FolderId id(status.st_dev, status.st_ino);
        // Checking skipped_ first means the destination is never recorded. insert fails for a
        // folder already entered, which stops link cycles.
        return id != skipped_ && entered_.insert(id).second;
    }

    ImportWalk& walk_;
    FolderId skipped_{dev_t(-1), ino_t(-1)};
    std::set<FolderId> entered_;
    std::size_t looked_ = 0;
};

} // namespace

std::string withCubeExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // The dot must come after the first character of the last part. So ".x" gives ".x.cube",
    // "a/.x" gives "a/.x.cube", and "a.b/c" gives "a.b/c.cube".
    const bool hasExtension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".cube";
}

ImportWalk walkImportSources(const std::vector<std::string>& sources, const std::string& skipped)
{
    ImportWalk walk;
    Walker walker(walk, skipped);
    for (const std::string& source : sources) {
        // Once the limit is reached the remaining sources are not examined, not even to be listed
        // as missing.
        if (walk.limitReached)
            break;
        walker.source(source);
    }
    return walk;
}

} // namespace teintelle::cli
