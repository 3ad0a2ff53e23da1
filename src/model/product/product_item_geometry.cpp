// The geometry-build entry of a product: its items' builders run under the tessellation settings
// of its element group; and the geometric items its mapped items reach.
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/geometry/ifc_representations.h"

#include "core/ifc_config.h"
#include "model/registry/generated/ifc_built_element_classes.h"
#include "model/registry/generated/ifc_element_classes.h"
#include "model/core/ifc_model_globals.h"
#include "model/product/product_colouring.h"

namespace {

// The settings group of the product's element class; null for the default settings. One table
// instead of an override per class: the classes of the groups carry no code of their own.
const Geometry_Create_Param* tessellation_group(const Ifc_Product& product) {
    if (main_config == nullptr) return nullptr;
    if (dynamic_cast<const Ifc_Distribution_Element*>(&product) != nullptr)
        return &main_config->geometry_distribution_element;
    if (dynamic_cast<const Ifc_Reinforcing_Element*>(&product) != nullptr)
        return &main_config->geometry_reinforcing_element;
    if (dynamic_cast<const Ifc_Column*>(&product) != nullptr ||
        dynamic_cast<const Ifc_Pile*>(&product) != nullptr)
        return &main_config->geometry_column;
    if (dynamic_cast<const Ifc_Beam*>(&product) != nullptr ||
        dynamic_cast<const Ifc_Member*>(&product) != nullptr)
        return &main_config->geometry_beam;
    return nullptr;
}

} // namespace

void Ifc_Product::build_item_geometry() {
    if (Representation == nullptr || placements_left_out()) return;
    auto build = [this] {
        for (Ifc_Representation* representation : Representation->shapes)
            if (representation != nullptr) representation->build_geometry();
    };
    const Geometry_Create_Param* group = tessellation_group(*this);
    if (group == nullptr) {
        build();
        return;
    }
    build_with_category_settings(group, build);
}

bool Ifc_Product::collect_mapped_geometric_items(std::vector<Ifc_Geometric_Representation_Item*>& out) {
    if (Representation != nullptr && !placements_left_out())
        for (Ifc_Representation* representation : Representation->shapes) {
            if (representation == nullptr) continue;
            for (Ifc_Representation_Item* item : representation->Items) {
                auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item);
                const Ifc_Representation* inner =
                    mapped != nullptr ? mapped->mapped_representation() : nullptr;
                if (inner == nullptr) continue;
                for (Ifc_Representation_Item* leaf : inner->Items)
                    out.push_back(leaf != nullptr ? leaf->as_geometric_item() : nullptr);
            }
        }
    return !out.empty();
}

void Ifc_Product::compute_item_edges(double angle) {
    if (Representation == nullptr || placements_left_out()) return;
    for (Ifc_Representation* representation : Representation->shapes)
        if (representation != nullptr)
            for (Ifc_Representation_Item* item : representation->Items)
                if (item != nullptr) item->compute_mesh_edges(angle);
}

void Ifc_Product::apply_color(const Colour_View_Options& options) {
    apply_section_line_colour(*this, options);
}
