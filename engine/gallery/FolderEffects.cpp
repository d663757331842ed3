/*
 * Lists a folder's effect files by letting AnalyseRepertoire fill a flat NodeList, then walking
 * that list in its order. Each node stores only its parent's index, so a node's path is rebuilt by
 * climbing to the root and reversing. Effect nodes whose rebuilt path passes isEffectPath become
 * FolderEffect entries, in the scan's order.
 */
#include "gallery/FolderEffects.h"

#include "library/AnalyseRepertoire.h"
#include "library/EffectNames.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace teintelle {

namespace {

// The nodes of a scan kept in a plain list, each with its parent.
class NodeList : public TreeSink {
public:
    struct Node {
        NodeId parent;
        std::string name;
        NodeKind kind;
    };

    explicit NodeList(std::string rootText) { nodes_.push_back({0, std::move(rootText), NodeKind::Root}); }

    std::optional<NodeId> addNode(NodeId parent, std::string_view name, NodeKind kind) override
    {
        nodes_.push_back({parent, std::string(name), kind});
        // A node's id is its index in the list, so the first node added after the root gets id 1.
        return nodes_.size() - 1;
    }

    const std::vector<Node>& nodes() const { return nodes_; }

    // The texts from the root down to the node.
    std::string pathOf(NodeId node) const
    {
        std::vector<std::string_view> texts;
        // The loop stops on reaching the root (index 0), whose own parent is also 0, so it cannot
        // cycle there.
        for (NodeId at = node;; at = nodes_[at].parent) {
            texts.push_back(nodes_[at].name);
            if (at == 0)
                break;
        }
        std::reverse(texts.begin(), texts.end());
        return CheminDuNoeud(texts);
    }

private:
    std::vector<Node> nodes_;
};

} // namespace

std::vector<FolderEffect> effectsOfFolder(const std::string& folderText)
{
    NodeList tree(folderText);
    AnalyseRepertoire(searchPathFor(folderText), 0, tree);
    std::vector<FolderEffect> effects;
    // Starts at 1 to skip the root.
    for (NodeId id = 1; id < tree.nodes().size(); ++id) {
        if (tree.nodes()[id].kind != NodeKind::Effect)
            continue;
        std::string path = tree.pathOf(id);
        if (isEffectPath(path))
            effects.push_back({tree.nodes()[id].name, std::move(path)});
    }
    return effects;
}

} // namespace teintelle
