#include "project/Ifc_classif_tree.h"

#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include "core/Localization.h"
#include "core/string_functions.h"
#include "core/strings_pool.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "step/ifc_type_registry.h"

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr int16_t reference_kind = 110; // IfcClassificationReference
constexpr int16_t classification_kind = 936;
constexpr int unknown_category = 689;

// The row keys of the rows named in the loaded language: the same in every language, and of a
// control character no classification's caption or code holds.
constexpr const char16_t* unclassified_row_key = u"\u0001unclassified";
constexpr const char16_t* undefined_row_key = u"\u0001undefined";
std::u16string row_key_of_type(int category) {
    std::u16string key = u"\u0001";
    for (const char c : ifc_type_name(category))
        key += static_cast<char16_t>(static_cast<unsigned char>(c));
    return key;
}

enum class Key_Kind { none, code, item };
// A classification (or none) and a code text, a standard item ID or nothing.
using Node_Key = std::tuple<const void*, Key_Kind, std::u16string>;

class Builder {
public:
    explicit Builder(Lay_Tree_Node& root) : root_(root) {}

    // project: the project whose list holds the classification; its file is the node's
    // description, so that the same classification of two revisions is told apart.
    void add_classification(Ifc_Classification* c, const Ifc_Project* project = nullptr) {
        if (c == nullptr || nodes_.count({c, Key_Kind::none, {}}) != 0) return;
        auto* node = new Lay_Tree_Node(classification_kind);
        node->text = UnicodeString(c->caption != nullptr ? c->caption : u"");
        if (project != nullptr && project->file != nullptr) {
            std::u16string file = project->file->display_name;
            if (file.empty()) file = std::filesystem::path(project->file->path).filename().u16string();
            node->description = UnicodeString(file.c_str());
        }
        node->object = c;
        root_.add_child(node);
        nodes_[{c, Key_Kind::none, {}}] = node;
    }

    Lay_Tree_Node* place_reference(Ifc_Classification_Reference& reference) {
        Ifc_Classification* c = reference.find_classification();
        if (c == nullptr) {
            // Each reference without a classification gets a group of its own.
            auto* group = new Lay_Tree_Node(classification_kind);
            group->text = program_texts.get("txt_classification_undefined");
            group->row_key = undefined_row_key;
            root_.add_child(group);
            nodes_[{nullptr, Key_Kind::none, {}}] = group;
        } else {
            // A classification of no loaded project's list still gets its node.
            add_classification(c);
        }
        const std::u16string code = reference.Identification != nullptr ? reference.Identification : u"";
        const Node_Key key{c, Key_Kind::code, code};
        if (auto found = nodes_.find(key); found != nodes_.end()) return found->second;
        if (mode_ == 1 && c != nullptr && c->level_definition.type == 3) return item_node(*c, code, 0);
        const std::vector<std::u16string> levels =
            split_classification_code(mode_, code, c != nullptr ? &c->level_definition : nullptr);
        Lay_Tree_Node* parent = level_node(c, levels, static_cast<int>(levels.size()) - 1);
        auto* node = new Lay_Tree_Node(reference_kind);
        node->text = UnicodeString(code.c_str());
        node->description = UnicodeString(reference.Name != nullptr ? reference.Name : u"");
        node->object = &reference;
        parent->add_child(node);
        nodes_[key] = node;
        return node;
    }

    Lay_Tree_Node* category_node(Lay_Tree_Node& unclassified, int category) {
        const UnicodeString caption = ifc_type_caption(category);
        const Node_Key key{nullptr, Key_Kind::item, caption.c_str()};
        if (auto found = nodes_.find(key); found != nodes_.end()) return found->second;
        auto* node = new Lay_Tree_Node(static_cast<int16_t>(category));
        node->text = caption;
        node->row_key = row_key_of_type(category);
        unclassified.add_child(node);
        nodes_[key] = node;
        return node;
    }

    void set_mode(int mode) { mode_ = mode; }

private:
    Lay_Tree_Node* classification_node(const Ifc_Classification* c) {
        auto found = nodes_.find({c, Key_Kind::none, {}});
        return found != nodes_.end() ? found->second : &root_;
    }

    // The node of levels[0 .. upto) (the levels above the code at upto), made with its parents.
    Lay_Tree_Node* level_node(Ifc_Classification* c, const std::vector<std::u16string>& levels, int upto) {
        if (upto <= 0) {
            Lay_Tree_Node* node = classification_node(c);
            if (c != nullptr) node->object = c;
            return node;
        }
        const std::u16string& code = levels[static_cast<std::size_t>(upto - 1)];
        const Node_Key key{c, Key_Kind::code, code};
        if (auto found = nodes_.find(key); found != nodes_.end()) return found->second;
        Lay_Tree_Node* parent = level_node(c, levels, upto - 1);
        auto* node = new Lay_Tree_Node(reference_kind);
        node->text = UnicodeString(code.c_str());
        if (c != nullptr && current_strings_pool != nullptr) {
            // Looking a level up names it from the stored level names, and remembers the level.
            Pooled_Text pooled = current_strings_pool->add(code.c_str());
            auto [slot, added] = c->item_texts.try_emplace(pooled, nullptr);
            (void)added;
            if (slot->second != nullptr) node->description = UnicodeString(slot->second);
        }
        parent->add_child(node);
        nodes_[key] = node;
        return node;
    }

    // A standard item's node under its parent items; a code that is no item, an empty parent
    // or a cycle of parents ends at the classification's node, and so does a chain of parents
    // deeper than max_item_nesting (a definition file's, which a call a level would take off the
    // stack; real ones nest a few levels).
    static constexpr int max_item_nesting = 1000;
    Lay_Tree_Node* item_node(Ifc_Classification& c, const std::u16string& id, int depth) {
        const auto item = c.definition_items.find(id);
        if (item == c.definition_items.end() || depth > static_cast<int>(c.definition_items.size()) ||
            depth > max_item_nesting) {
            Lay_Tree_Node* node = classification_node(&c);
            node->object = &c;
            return node;
        }
        const Node_Key key{&c, Key_Kind::item, id};
        if (auto found = nodes_.find(key); found != nodes_.end()) return found->second;
        Lay_Tree_Node* parent = item->second.parent.empty() || item->second.parent == id
                                    ? classification_node(&c)
                                    : item_node(c, item->second.parent, depth + 1);
        // The cycle came back to this item while its parents were made.
        if (auto found = nodes_.find(key); found != nodes_.end()) return found->second;
        auto* node = new Lay_Tree_Node(reference_kind);
        node->text = UnicodeString(id.c_str());
        node->description = UnicodeString(item->second.name.c_str());
        parent->add_child(node);
        nodes_[key] = node;
        return node;
    }

    Lay_Tree_Node& root_;
    int mode_ = 1;
    std::map<Node_Key, Lay_Tree_Node*> nodes_;
};

Lay_Tree_Node* object_node(Ifc_Node* entity) {
    auto* product = dynamic_cast<Ifc_Product*>(entity);
    if (product != nullptr && product->tree_node != nullptr) {
        Lay_Tree_Node* node = Lay_Tree_Node::for_tree_node(product->tree_node);
        node->object = entity;
        return node;
    }
    return Lay_Tree_Node::for_entity(entity);
}

bool listed_unclassified(int type_code) {
    return type_code != IfcDistributionPort && type_code != IfcOpeningElement &&
           type_code != IfcOpeningStandardCase && type_code != IfcVoidingFeature;
}

int compare_names(const Smp_Node& a, const Smp_Node& b) {
    const UnicodeString x = static_cast<const Lay_Tree_Node&>(a).get_name();
    const UnicodeString y = static_cast<const Lay_Tree_Node&>(b).get_name();
    return compare_wstr_nocase(x.c_str(), y.c_str());
}

} // namespace

std::vector<std::u16string> split_classification_code(int mode, std::u16string_view code,
                                                      const CLASSIF_ROOT_ATTR* definition) {
    std::vector<std::u16string> levels;
    if (mode == 1 && definition != nullptr) {
        if (definition->type == 1 && definition->delimiter != 0) {
            for (std::size_t i = 0; i < code.size(); ++i)
                if (code[i] == definition->delimiter) levels.emplace_back(code.substr(0, i));
        } else if (definition->type == 2) {
            for (const auto& [start, length] : definition->attributes) {
                const int end = static_cast<int>(start) + static_cast<int>(length) - 1;
                levels.emplace_back(code.substr(0, end <= 0 ? 0 : static_cast<std::size_t>(end)));
            }
        }
    }
    if (levels.size() > static_cast<std::size_t>(max_classification_levels))
        levels.resize(static_cast<std::size_t>(max_classification_levels));
    levels.emplace_back(code);
    return levels;
}

void build_classification_tree(Ifc_Tree& model, Lay_Tree& tree) {
    Lay_Tree_Node* root = tree.classifications_root;
    if (root == nullptr) return;
    Smp_Tree_Update update(tree);
    root->text = program_texts.get("txt_classifications");
    // The rows the user opened in the branch being replaced open again where they are made again.
    const std::vector<Lay_Row_Path> open_rows = expanded_rows_below(*root);
    while (Smp_Node* c = root->first_child())
        delete c;
    model.clear_visited();
    Builder builder(*root);
    builder.set_mode(model.user_classification);
    for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling()) {
        auto* project = dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(top)->entity);
        if (project == nullptr) continue;
        for (Ifc_Classification* c : project->classifications)
            builder.add_classification(c, project);
        // The index is unordered: its references are placed in id order, so the tree is the
        // same from one build to the next.
        std::set<uint32_t> references;
        for (const auto& [id, related] : project->classified_objects)
            references.insert(id);
        for (uint32_t id : references) {
            auto* reference =
                dynamic_cast<Ifc_Classification_Reference*>(model.entities.at(static_cast<int32_t>(id)));
            if (reference == nullptr || reference->type_code != reference_kind) continue;
            Lay_Tree_Node* node = builder.place_reference(*reference);
            const auto& related = project->classified_objects.at(id);
            for (uint32_t j = 0; j < related.count(); ++j) {
                Ifc_Node* object = model.entities.at(static_cast<int32_t>(related[j]));
                if (object == nullptr) continue;
                object->visited = true;
                node->add_child(object_node(object));
            }
        }
    }
    root->stable_sort_children([](const Smp_Node& a, const Smp_Node& b) { return compare_names(a, b) < 0; },
                               true);

    auto* unclassified = new Lay_Tree_Node(classification_kind);
    unclassified->text = program_texts.get("txt_unclassified");
    unclassified->row_key = unclassified_row_key;
    root->add_child(unclassified);
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* entity = model.entities.at(static_cast<int32_t>(id));
        if (entity == nullptr || entity->visited || dynamic_cast<Ifc_Product*>(entity) == nullptr) continue;
        if (!listed_unclassified(entity->type_code)) continue;
        int category = entity_category(entity);
        if (category == 0) category = unknown_category;
        builder.category_node(*unclassified, category)->add_child(object_node(entity));
    }
    unclassified->stable_sort_children(
        [](const Smp_Node& a, const Smp_Node& b) {
            const auto& x = static_cast<const Lay_Tree_Node&>(a);
            const auto& y = static_cast<const Lay_Tree_Node&>(b);
            const UnicodeString cx = ifc_type_caption(x.kind), cy = ifc_type_caption(y.kind);
            if (const int k = compare_wstr(cx.c_str(), cy.c_str()); k != 0) return k < 0;
            return compare_names(a, b) < 0;
        },
        true);
    expand_rows_below(*root, open_rows);
}
