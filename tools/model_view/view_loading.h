// Opening a model file for a view of its own: the loader builds it into a tree, the view draws it.
#pragma once

#include <string>

class Ifc_Tree;
class Ifc_File;

// Loads path into the (empty) tree; the file record must live as long as the tree. An empty
// text when it loaded, else what went wrong.
std::string load_view_model(const std::string& path, Ifc_Tree& tree, Ifc_File& file);

// Saves the loaded tree as a project with its model cache in a new folder of the temporary
// folder and opens it again from that cache into the (empty) tree reopened, as a saved project
// opens; the folder is removed. An empty text when it opened from its cache, else what went wrong.
std::string reopen_through_cache(Ifc_Tree& loaded, Ifc_Tree& reopened);

// Reads "WxH"; false when the text is no size of two positive numbers.
bool parse_view_size(const std::string& text, std::size_t& width, std::size_t& height);
