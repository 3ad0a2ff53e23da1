// The model's classification tree: under the classifications root of the auxiliary tree, one
// node per classification, below them the levels of the codes its references use (split as the
// user defined, or by a standard classification's items), the references and their objects;
// the products of no classification last, by category. GUI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Ifc_Tree;
class Lay_Tree;
struct CLASSIF_ROOT_ATTR;

// Codes with more levels keep the first ones.
constexpr int max_classification_levels = 17;

// The level codes of a reference code, from the top, then the code itself. Mode 1 (the user's
// definitions): a delimiter definition cuts before each delimiter, a positions definition takes
// the first start + length - 1 characters per pair; mode 0, a standard definition or none give
// no levels.
std::vector<std::u16string> split_classification_code(int mode, std::u16string_view code,
                                                      const CLASSIF_ROOT_ATTR* definition);

// Rebuilds the classification branch of tree from model (whose tables must be current).
void build_classification_tree(Ifc_Tree& model, Lay_Tree& tree);
