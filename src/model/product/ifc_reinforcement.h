// Reinforcing elements: bars, meshes and tendons with their steel grade, diameters, areas,
// lengths and forces, shown as rows of the element's " Element Specific" group. Their own
// fields are not kept by the model cache: a cached reinforcing element has its element block only.
#pragma once

#include "model/product/ifc_elements.h"

class Ifc_Reinforcing_Element : public Ifc_Element_Component {
public:
    Ifc_Reinforcing_Element() = default;
    explicit Ifc_Reinforcing_Element(const Step_Entity& record);

    // A null node means the entity's own " Element Specific" group, made when missing and
    // removed again when it stays empty. GUI thread (the rows are new entities of the model).
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text SteelGrade = nullptr;

protected:
    // The group the rows go to: the node, else the entity's own group.
    Ifc_Tree_Node* panel_group(Ifc_Tree_Node* node);
    // Removes the entity's own group when the call that made it added nothing.
    void close_panel_group(Ifc_Tree_Node* given);
};

class Ifc_Reinforcing_Bar : public Ifc_Reinforcing_Element {
public:
    Ifc_Reinforcing_Bar() = default;
    explicit Ifc_Reinforcing_Bar(const Step_Entity& record);

    void fill_property_panel(Ifc_Tree_Node* node) override;
    // BarLength in model units; the stored value whether set or not.
    double get_length() const override { return BarLength.value * current_length_scale; }

    Optional_Number NominalDiameter;
    Optional_Number CrossSectionArea;
    Optional_Number BarLength;
    int16_t BarSurface = -1;
};

class Ifc_Reinforcing_Mesh : public Ifc_Reinforcing_Element {
public:
    Ifc_Reinforcing_Mesh() = default;
    explicit Ifc_Reinforcing_Mesh(const Step_Entity& record);

    void fill_property_panel(Ifc_Tree_Node* node) override;
    double get_length() const override { return MeshLength.value * current_length_scale; }
    double get_width() const override { return MeshWidth.value * current_length_scale; }

    Optional_Number MeshLength;
    Optional_Number MeshWidth;
    Optional_Number LongitudinalBarNominalDiameter;
    Optional_Number TransverseBarNominalDiameter;
    Optional_Number LongitudinalBarCrossSectionArea;
    Optional_Number TransverseBarCrossSectionArea;
    Optional_Number LongitudinalBarSpacing;
    Optional_Number TransverseBarSpacing;
};

// Every number of a tendon counts as set: absent ones read as 0.
class Ifc_Tendon : public Ifc_Reinforcing_Element {
public:
    Ifc_Tendon() = default;
    explicit Ifc_Tendon(const Step_Entity& record);

    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number NominalDiameter;
    Optional_Number CrossSectionArea;
    Optional_Number TensionForce;
    Optional_Number PreStress;
    Optional_Number FrictionCoefficient;
    Optional_Number AnchorageSlip;
    Optional_Number MinCurvatureRadius;
};
