// Opening a model file for a view of its own: the loader builds it into a tree, the view draws it.
#pragma once

#include <string>

class Ifc_Tree;
class Ifc_File;

// Loads path into the (empty) tree; the file record must live as long as the tree. An empty
// text when it loaded, else what went wrong.
std::string load_view_model(const std::string& path, Ifc_Tree& tree, Ifc_File& file);

// Reads "WxH"; false when the text is no size of two positive numbers.
bool parse_view_size(const std::string& text, std::size_t& width, std::size_t& height);
