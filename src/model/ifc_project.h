// Ifc_Project: the root of one loaded file - its units and the scales derived from them, the range
// of STEP ids it occupies, its relation index, the STEP header rows and its model-cache record.
#pragma once

#include "geometry/math_types.h"
#include "model/ifc_relation_index.h"
#include "model/ifc_roots.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Ifc_File;
class Ifc_Unit;
class Ifc_Unit_Assignment;

// The loaded-file record's part the project shows: names and the STEP header lists.
struct Project_File_Header {
    std::u16string path;
    std::u16string display_name;
    std::u16string entry_name;           // the model entry inside a project container
    std::vector<std::u16string> rows[9]; // Time Stamp ... Schema Identifiers
};

class Ifc_Project : public Ifc_Object {
public:
    Ifc_Project();
    explicit Ifc_Project(const Step_Entity& record);
    ~Ifc_Project() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override;
    // The object's rows, "FileName", "LongName", "Phase", then the "File Header" set with the
    // nine lists of the STEP header, each joined with line feeds; texts only when not empty.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    void set_current_length_scale() const { current_length_scale = length_scale; }
    // Reads every unit of the assignment; "-force_mm" on the command line makes lengths millimetres.
    void apply_units();
    // The "FileName" row: the file name, with "|" and the entry name for a project container.
    std::u16string file_name_row() const;

    Pooled_Text LongName = nullptr;
    Pooled_Text Phase = nullptr;
    Ifc_Unit_Assignment* UnitsInContext = nullptr;
    Project_File_Header* file = nullptr; // not owned
    int32_t file_sequence = -1;
    int32_t first_id = 0;
    int32_t last_id = 0;
    double length_scale = 1.0, area_scale = 1.0, volume_scale = 1.0, mass_scale = 1.0, pressure_scale = 1.0;
    uint8_t length_unit = 0, area_unit = 0, volume_unit = 0, mass_unit = 0, pressure_unit = 0;
    OpenGL::Vector3d model_centre{0, 0, 0};
    Relation_Index relation_index;
    // The project's unit of each unit kind literal.
    std::map<int16_t, Ifc_Unit*> default_units;

private:
    void apply_named_unit(Ifc_Unit* unit);
};

// The names and header lists of a loaded file as the project shows them: the path, the model
// entry of a project container, then time stamp ... schema identifiers in the order of the rows.
Project_File_Header project_file_header(const Ifc_File& file);

// True when the program was started with "-force_mm".
bool force_millimetres();
