// A plug-in's walk over the meshes of one object (first_geometry, next_geometry):
// the collected meshes and the number of the current one.
#pragma once

#include "model/product/ifc_solid_iterator.h"

#include <cstdint>

class Ifc_Product;

namespace plugin {

struct Geometry_Walk {
    Ifc_Solid_Iterator meshes;
    Ifc_Product* product = nullptr;
    std::uint32_t piece = 0;
};

} // namespace plugin

namespace plugin {

class Plugin;

// What a plug-in's invalidate does about the user objects it added or removed
// since the last one: the view's product list, the measurement and the object
// index are made again, and the main window follows.
void apply_pending_object_changes(Plugin& p);

} // namespace plugin

class Ifc_Node;

namespace plugin {

class PluginContainer;

// Before the plug-ins hear of a selection: the point of the click that picked
// object in the 3D view, relative to the lowest corner of its box (none when the
// selection came from elsewhere). The view forgets the click afterwards.
void record_click_point(PluginContainer& container, Ifc_Node* object);

} // namespace plugin
