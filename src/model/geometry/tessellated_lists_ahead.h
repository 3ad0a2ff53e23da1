// The long number lists of tessellated bodies (a triangulated face set's index triples, a point
// list's points) read out of their records on helper threads while the loading thread makes the
// entities in order, which then takes each list read ahead instead of reading it itself.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/geometry/index_triples.h"

#include <cstdint>
#include <memory>

class Step_Record_Table;
struct Step_Entity;

// While it lives on a thread, the face sets' and point lists' constructors on that thread ask
// it for their lists (index_triples_read_ahead, points_read_ahead). Nothing runs beside until the
// first list of least_items or more is asked for: from then on helpers read the lists of the
// records after it, each list exactly as its constructor would (the same functions, the same
// room), so the entities are those the thread alone makes. The records must stay put and
// unchanged while it lives (the entities' stage). Its destruction stops the helpers and waits
// for the ones at work. Made and destroyed on one thread; nested ones leave the outer in charge.
class Tessellated_Lists_Ahead {
public:
    static constexpr uint32_t least_items = 256;

    explicit Tessellated_Lists_Ahead(const Step_Record_Table& records);
    ~Tessellated_Lists_Ahead();
    Tessellated_Lists_Ahead(const Tessellated_Lists_Ahead&) = delete;
    Tessellated_Lists_Ahead& operator=(const Tessellated_Lists_Ahead&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    bool installed_ = false;
};

// The index triples of list argument i of a triangulated face set's record, as read_index_triples
// reads them; read ahead where a Tessellated_Lists_Ahead of this thread had them.
Index_Triples index_triples_read_ahead(const Step_Entity& record, uint32_t i);
// The points of a 3D point list's record (argument 0), in a list of exactly their count; read
// ahead likewise.
Dptr_vct<OpenGL::Vector3d> points_read_ahead(const Step_Entity& record);
