// What the spatial-tree build does with the nesting of alignment layouts, for the tests and
// benchmarks that build alignments from records without a tree.
#pragma once

#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_alignments.h"
#include "model/registry/ifc_entity_registry.h"

#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <vector>

// An alignment takes its horizontal and vertical layouts, a layout its segments, in the
// order of the nesting relationships.
inline void nest_alignment_parts(const std::vector<Step_Entity*>& records) {
    for (Step_Entity* r : records) {
        if (r == nullptr || r->type_code != IfcRelNests) continue;
        Ifc_Node* relating = create_or_find_entity(r->get_referenced_record(4));
        for (uint32_t j = 0; j < r->list_count(5); ++j) {
            Ifc_Node* related = create_or_find_entity(r->get_list_referenced_record(5, j));
            auto* segment = dynamic_cast<Ifc_Alignment_Segment*>(related);
            if (auto* a = dynamic_cast<Ifc_Alignment*>(relating)) {
                if (auto* h = dynamic_cast<Ifc_Alignment_Horizontal*>(related)) a->horizontal = h;
                if (auto* v = dynamic_cast<Ifc_Alignment_Vertical*>(related)) a->vertical = v;
            } else if (auto* h = dynamic_cast<Ifc_Alignment_Horizontal*>(relating); h && segment) {
                h->segments.add(segment);
            } else if (auto* v = dynamic_cast<Ifc_Alignment_Vertical*>(relating); v && segment) {
                v->segments.add(segment);
            }
        }
    }
}
