#pragma once
// The effects of a folder as the effect tree lists them.

#include <string>
#include <vector>

namespace teintelle {

struct FolderEffect {
    std::string name; // the node's text: the label under a thumbnail
    std::string path; // CheminDuNoeud of the node
};

// The effect files of the folder and its sub-folders as the tree lists them:
// the file nodes whose path is an effect path, in the tree's order (depth
// first, pre-order, as the scan appends them). Throws Error(kInsertError)
// when the scan passes its budget of nodes.
std::vector<FolderEffect> effectsOfFolder(const std::string& folderText);

} // namespace teintelle
