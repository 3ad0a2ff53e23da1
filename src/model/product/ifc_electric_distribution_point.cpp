/*
 * Adds the distribution point's function and its user-defined text, attributes 8 and 9, to its
 * flow controller base.
 */
#include "model/product/ifc_electric_distribution_point.h"

#include "model/registry/ifc_entity_registry.h"

#include "step/step_entity.h"

Ifc_Electric_Distribution_Point::Ifc_Electric_Distribution_Point(const Step_Entity& record)
    : Ifc_Flow_Controller(record) {
    DistributionPointFunction = record.get_enum(8);
    UserDefinedFunction = pooled_or_null(record.get_string(9));
}
