// The project's rows in the property panel: its names and the STEP header of its file.
#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_project.h"

#include "step/ifc_file.h"
#include "step/step_entity.h"

#include <iterator>
#include <type_traits>
#include <vector>

namespace {

// In the order of the loaded-file record's header lists.
constexpr const char16_t* header_captions[] = {
    u"Time Stamp",    u"Author",      u"Organization",         u"Preprocessor Version", u"Originating System",
    u"Authorization", u"Description", u"Implementation Level", u"Schema Identifiers",
};
static_assert(std::size(header_captions) == std::extent_v<decltype(Project_File_Header::rows)>);

std::vector<std::u16string> texts_of(const std::vector<UnicodeString>& list) {
    std::vector<std::u16string> texts;
    for (const UnicodeString& text : list)
        texts.emplace_back(text.c_str());
    return texts;
}

} // namespace

Project_File_Header project_file_header(const Ifc_File& file) {
    Project_File_Header header;
    header.path = file.path.c_str();
    header.entry_name = file.container_entry.c_str();
    // FILE_NAME holds the name, then time stamp, author, organization, preprocessor version,
    // originating system and authorization; FILE_DESCRIPTION the description and the level.
    for (std::size_t i = 1; i < file.file_name.size(); ++i)
        header.rows[i - 1] = texts_of(file.file_name[i]);
    header.rows[6] = texts_of(file.file_description[0]);
    header.rows[7] = texts_of(file.file_description[1]);
    header.rows[8] = texts_of(file.file_schema);
    return header;
}

void Ifc_Project::fill_property_panel(Ifc_Tree_Node* node) {
    if (node == nullptr) node = add_element_specific_node(this);
    add_object_rows(node);
    const std::u16string file_name = file_name_row();
    add_nonempty_text_row(node, u"FileName", file_name.c_str());
    add_nonempty_text_row(node, u"LongName", LongName);
    add_nonempty_text_row(node, u"Phase", Phase);
    if (file == nullptr) return;
    Ifc_Tree_Node* header = add_attribute_set_node(this, u"File Header");
    for (std::size_t i = 0; i < std::size(header_captions); ++i) {
        std::vector<const char16_t*> lines;
        for (const std::u16string& line : file->rows[i])
            lines.push_back(line.c_str());
        add_nonempty_text_row(header, header_captions[i], join_lines_pooled(lines));
    }
}
