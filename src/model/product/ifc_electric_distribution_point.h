// The electric distribution point of the distribution elements, with the function it serves.
#pragma once

#include "model/registry/generated/ifc_flow_controller.h"

class Ifc_Electric_Distribution_Point : public Ifc_Flow_Controller {
public:
    Ifc_Electric_Distribution_Point() = default;
    explicit Ifc_Electric_Distribution_Point(const Step_Entity& record);

    // After the element's rows: "DistributionPointFunction" when set, "UserDefinedFunction" when
    // not empty. The cache keeps the element's levels only.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t DistributionPointFunction = -1;
    Pooled_Text UserDefinedFunction = nullptr;
};
