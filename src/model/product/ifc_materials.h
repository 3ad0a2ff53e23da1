// Materials, material lists, layers, layer sets and layer-set usages that the tree build
// hangs under elements and colours from their styled representations.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/core/ifc_node.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// What a material definition is: the byte the cache and the panel tell them apart by.
constexpr uint8_t material_kind_material = 0;
constexpr uint8_t material_kind_layer = 1;
constexpr uint8_t material_kind_list = 2;
constexpr uint8_t material_kind_layer_set = 3;
constexpr uint8_t material_kind_layer_set_usage = 4;

class Ifc_Material_Definition : public Ifc_Node {
public:
    Ifc_Material_Definition() = default;
    explicit Ifc_Material_Definition(const Step_Entity& record) : Ifc_Node(record) {}

    uint8_t material_kind = material_kind_material;
};

class Ifc_Material : public Ifc_Material_Definition {
public:
    Ifc_Material() = default;
    explicit Ifc_Material(const Step_Entity& record);
    // Deletes the node of the material's property sets.
    ~Ifc_Material() override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return Name; }
    // "%s(%s)" of Description and Category when there is a Category.
    Pooled_Text get_description() const override;
    void get_display_text(UnicodeString& out) const override;
    Ifc_Tree_Node* get_tree_node() const override { return tree_node_; }
    bool set_tree_node(Ifc_Tree_Node* node) override;

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Pooled_Text Category = nullptr;
    OpenGL::Color colour{192, 192, 192, 255};
    bool colour_set = false;

private:
    Ifc_Tree_Node* tree_node_ = nullptr; // owned
    mutable Pooled_Text described_ = nullptr;
};

class Ifc_Material_List : public Ifc_Material_Definition {
public:
    Ifc_Material_List() { material_kind = material_kind_list; }
    explicit Ifc_Material_List(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The Names of the listed materials joined by "; ".
    void get_display_text(UnicodeString& out) const override;

    // Entries without an entity stay as null.
    Dptr_vct<Ifc_Material*> Materials{1};
};

// The rows the panels of material layers copy of their materials' property sets, together: each
// layer shows its material's sets again, and a file of a thousand layers of one material holding a
// thousand properties made a million rows from two thousand records. While a bound lives on a
// thread, the layers filled there take their copies from it (the model's fill gives it what the
// property walks of its load have, by the file's records); a layer filled with none has
// least_material_row_copies of its own. A set that would pass it is left out whole and counted.
// One bound a thread at a time.
constexpr std::size_t least_material_row_copies = 1024;
class Material_Rows_Bound {
public:
    explicit Material_Rows_Bound(std::size_t nodes);
    ~Material_Rows_Bound();
    Material_Rows_Bound(const Material_Rows_Bound&) = delete;
    Material_Rows_Bound& operator=(const Material_Rows_Bound&) = delete;
    // The nodes not taken yet, and the sets left out so far.
    std::size_t left() const;
    std::size_t left_out() const;
};

class Ifc_Material_Layer : public Ifc_Material_Definition {
public:
    Ifc_Material_Layer() { material_kind = material_kind_layer; }
    explicit Ifc_Material_Layer(const Step_Entity& record);
    ~Ifc_Material_Layer() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return Name; }
    Pooled_Text get_description() const override { return Description; }
    void get_display_text(UnicodeString& out) const override;
    // LayerThickness in model units; 0 when never set.
    double get_thickness() const override;
    // The IsVentilated byte: 1 ventilated, 0 not or unknown.
    int get_is_ventilated() const override { return IsVentilated.value_or(false) ? 1 : 0; }
    Ifc_Tree_Node* get_tree_node() const override { return tree_node_; }
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // The layer's rows, then a "Material" set with the material's rows and copies of its property
    // sets, as many as the thread's Material_Rows_Bound allows. A null node means the layer's own
    // " Element Specific" group. GUI thread, or the thread that fills the model's panels.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Ifc_Material* Material = nullptr;
    Pooled_Text material_name = nullptr;
    std::optional<double> LayerThickness;
    // F or a missing argument reads as false, U leaves it unset.
    std::optional<bool> IsVentilated;
    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Pooled_Text Category = nullptr;
    std::optional<int32_t> Priority;

private:
    Ifc_Tree_Node* tree_node_ = nullptr; // owned
};

class Ifc_Material_Layer_Set : public Ifc_Material_Definition {
public:
    Ifc_Material_Layer_Set() { material_kind = material_kind_layer_set; }
    explicit Ifc_Material_Layer_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return LayerSetName; }
    Pooled_Text get_description() const override { return Description; }

    Dptr_vct<Ifc_Material_Layer*> MaterialLayers{1};
    Pooled_Text LayerSetName = nullptr;
    Pooled_Text Description = nullptr;
};

class Ifc_Material_Layer_Set_Usage : public Ifc_Material_Definition {
public:
    Ifc_Material_Layer_Set_Usage() { material_kind = material_kind_layer_set_usage; }
    explicit Ifc_Material_Layer_Set_Usage(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Material_Layer_Set* ForLayerSet = nullptr;
};
