#pragma once
// What `teintelle-cli import` reads: each source named, a file or a folder
// walked to its depths, and the copy each file found becomes.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace teintelle::cli {

struct ImportItem {
    std::string source;   // the file's path as it is opened
    std::string relative; // its copy's path under the destination, ".cube" at the end
};

// The most files and folders a walk looks at, all sources together; beyond
// it the walk stops and says so.
constexpr std::size_t kImportWalkLimit = 500000;

struct ImportWalk {
    std::vector<ImportItem> items;
    std::vector<std::string> missing;  // sources that name nothing
    std::vector<std::string> unopened; // folders that could not be read, with the reason
    bool limitReached = false;
};

// A file named as a source gives DEST/<its base name>.cube; the files under
// a folder named as a source give DEST/<their path under it, extension
// .cube>. Links are followed, but a folder is entered once only (a link
// back to an ancestor is not followed again), and the folder `skipped`
// (the destination, when it lies inside a source) is not entered at all.
ImportWalk walkImportSources(const std::vector<std::string>& sources, const std::string& skipped);

// "a/b.3dl" -> "a/b.cube"; "a/b" -> "a/b.cube".
std::string withCubeExtension(const std::string& path);

} // namespace teintelle::cli
