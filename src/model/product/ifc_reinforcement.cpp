/*
 * Reads the steel grade, sizes and forces of reinforcing elements from STEP records and turns them
 * into property panel rows. Each constructor lets its base class read first, then takes its own
 * arguments by fixed position. Each fill_property_panel resolves the row group, hands it to the
 * base class so that inherited rows come first, adds its own rows, and closes with the node it was
 * originally given. Numbers pass through value_of, which tells set from unset; the mesh width is
 * the exception.
 */
#include "model/product/ifc_reinforcement.h"

#include "model/geometry/ifc_alignment_segments.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_tree_node.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <optional>

namespace {

// Goes with the tendon rows that are neither lengths nor areas: force, prestress and friction.
constexpr uint8_t kind_real = 2;
// The same number that Ifc_Quantity_Area gives as its unit kind.
constexpr uint8_t kind_area = 10;
constexpr int schema_ifc2x3 = 1;

// Tests the flag and not the number: a set 0 stays a value of 0, while an unset number gives
// nullopt whatever its value field holds.
std::optional<double> value_of(const Optional_Number& number) {
    return number.set != 0 ? std::optional<double>(number.value) : std::nullopt;
}

} // namespace

Ifc_Reinforcing_Element::Ifc_Reinforcing_Element(const Step_Entity& record) : Ifc_Element_Component(record) {
    SteelGrade = pooled_or_null(record.get_string(8));
}

// A group handed down by a derived class comes back unchanged, so the nested fill_property_panel
// calls of one element share the group that the outermost call opened.
Ifc_Tree_Node* Ifc_Reinforcing_Element::panel_group(Ifc_Tree_Node* node) {
    return node != nullptr ? node : open_element_specific_node(property_node);
}

// Expects the node the caller was given, not the group it worked with. Only a call that got null
// closes the group; a base class call that was handed the group leaves it open for the derived
// rows still to come.
void Ifc_Reinforcing_Element::close_panel_group(Ifc_Tree_Node* given) {
    if (given == nullptr) close_element_specific_node(property_node);
}

void Ifc_Reinforcing_Element::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* group = panel_group(node);
    Ifc_Element_Component::fill_property_panel(group);
    add_nonempty_text_row(group, u"SteelGrade", SteelGrade);
    close_panel_group(node);
}

Ifc_Reinforcing_Bar::Ifc_Reinforcing_Bar(const Step_Entity& record)
    : Ifc_Reinforcing_Element(record), NominalDiameter(optional_number_of(record, 9)),
      CrossSectionArea(optional_number_of(record, 10)), BarLength(optional_number_of(record, 11)) {
    // An absent surface becomes -1, the same as the field's default. Argument 12 is not read here,
    // hence the jump from 11 to 13.
    BarSurface = record.is_set(13) ? record.get_enum(13) : int16_t{-1};
}

void Ifc_Reinforcing_Bar::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* group = panel_group(node);
    Ifc_Reinforcing_Element::fill_property_panel(group);
    add_optional_length_row(group, u"NominalDiameter", value_of(NominalDiameter));
    add_optional_measure_row(group, u"CrossSectionArea", value_of(CrossSectionArea), kind_area);
    add_optional_length_row(group, u"BarLength", value_of(BarLength));
    // IFC4 moved the surface into the bar's type.
    if (current_schema == schema_ifc2x3) add_enum_row(group, u"BarSurface", BarSurface);
    close_panel_group(node);
}

// Takes eight consecutive arguments, 9 to 16, and keeps for each whether the file set it.
Ifc_Reinforcing_Mesh::Ifc_Reinforcing_Mesh(const Step_Entity& record)
    : Ifc_Reinforcing_Element(record), MeshLength(optional_number_of(record, 9)),
      MeshWidth(optional_number_of(record, 10)),
      LongitudinalBarNominalDiameter(optional_number_of(record, 11)),
      TransverseBarNominalDiameter(optional_number_of(record, 12)),
      LongitudinalBarCrossSectionArea(optional_number_of(record, 13)),
      TransverseBarCrossSectionArea(optional_number_of(record, 14)),
      LongitudinalBarSpacing(optional_number_of(record, 15)),
      TransverseBarSpacing(optional_number_of(record, 16)) {}

void Ifc_Reinforcing_Mesh::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* group = panel_group(node);
    Ifc_Reinforcing_Element::fill_property_panel(group);
    add_optional_length_row(group, u"MeshLength", value_of(MeshLength));
    // Shown whether the file gives it or not.
    add_length_row(group, u"MeshWidth", MeshWidth.value);
    add_optional_length_row(group, u"LongitudinalBarNominalDiameter",
                            value_of(LongitudinalBarNominalDiameter));
    add_optional_length_row(group, u"TransverseBarNominalDiameter", value_of(TransverseBarNominalDiameter));
    add_optional_measure_row(group, u"LongitudinalBarCrossSectionArea",
                             value_of(LongitudinalBarCrossSectionArea), kind_area);
    add_optional_measure_row(group, u"TransverseBarCrossSectionArea", value_of(TransverseBarCrossSectionArea),
                             kind_area);
    add_optional_length_row(group, u"LongitudinalBarSpacing", value_of(LongitudinalBarSpacing));
    add_optional_length_row(group, u"TransverseBarSpacing", value_of(TransverseBarSpacing));
    close_panel_group(node);
}

// set_number_of marks each number as set, so value_of yields a number for every tendon row, 0
// where the record has none. The positions start at 10 because argument 9 is not read here.
Ifc_Tendon::Ifc_Tendon(const Step_Entity& record)
    : Ifc_Reinforcing_Element(record), NominalDiameter(set_number_of(record, 10)),
      CrossSectionArea(set_number_of(record, 11)), TensionForce(set_number_of(record, 12)),
      PreStress(set_number_of(record, 13)), FrictionCoefficient(set_number_of(record, 14)),
      AnchorageSlip(set_number_of(record, 15)), MinCurvatureRadius(set_number_of(record, 16)) {}

void Ifc_Tendon::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* group = panel_group(node);
    Ifc_Reinforcing_Element::fill_property_panel(group);
    add_optional_length_row(group, u"NominalDiameter", value_of(NominalDiameter));
    add_optional_measure_row(group, u"CrossSectionArea", value_of(CrossSectionArea), kind_area);
    add_optional_measure_row(group, u"TensionForce", value_of(TensionForce), kind_real);
    add_optional_measure_row(group, u"PreStress", value_of(PreStress), kind_real);
    add_optional_measure_row(group, u"FrictionCoefficient", value_of(FrictionCoefficient), kind_real);
    add_optional_length_row(group, u"AnchorageSlip", value_of(AnchorageSlip));
    add_optional_length_row(group, u"MinCurvatureRadius", value_of(MinCurvatureRadius));
    close_panel_group(node);
}
