#include "model/geometry/ifc_face_sets.h"

#include "model/core/ifc_breps.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_colour_maps.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/tessellated_lists_ahead.h"
#include "model/product/ifc_texture_maps.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/ifc_config.h"
#include "core/kv_buff.h"
#include "core/text_reason.h"
#include "geometry/tessellation.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr int16_t tessellated_face_set_code = 912;
constexpr int16_t triangulated_face_set_code = 918;
constexpr int16_t polygonal_face_set_code = 833;

std::vector<int32_t> index_list(const Step_Param* list) {
    std::vector<int32_t> out;
    const uint32_t n = list == nullptr ? 0 : list->list_size();
    out.reserve(n);
    for (uint32_t j = 0; j < n; ++j)
        out.push_back(step_param_integer(list->item(j)));
    return out;
}

bool every_triple(const Ifc_Triangulated_Face_Set&, std::size_t) {
    return true;
}

bool flag_not_negative(const Ifc_Triangulated_Face_Set& set, std::size_t i) {
    const auto& flags = static_cast<const Ifc_Triangulated_Irregular_Network&>(set).Flags;
    return i >= flags.size() || flags[i] >= 0;
}

} // namespace

// ---------------------------------------------------------------- tessellated face set

Ifc_Tessellated_Face_Set::Ifc_Tessellated_Face_Set() {
    item_kind = tessellated_face_set_code;
}

Ifc_Tessellated_Face_Set::Ifc_Tessellated_Face_Set(const Step_Entity& record) : Ifc_Tessellated_Item(record) {
    type_code = tessellated_face_set_code;
    item_kind = tessellated_face_set_code;
    Coordinates = referenced_as<Ifc_Cartesian_Point_List_3D>(record, 0);
}

void Ifc_Tessellated_Face_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Coordinates, target, source);
    renumber_entity(colour_map, target, source);
    Ifc_Tessellated_Item::renumber(target, source);
}

void Ifc_Tessellated_Face_Set::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Coordinates, scratch, file);
    write_referenced_entity(colour_map, scratch, file);
    Ifc_Tessellated_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Coordinates));
    block.write_uint(cache_id_of(colour_map));
    record.write_buffer(block);
}

void Ifc_Tessellated_Face_Set::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Tessellated_Item::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    Coordinates = cached_entity_as<Ifc_Cartesian_Point_List_3D>(scratch.read_uint());
    colour_map = cached_entity_as<Ifc_Indexed_Colour_Map>(scratch.read_uint());
}

bool Ifc_Tessellated_Face_Set::valid_index(int32_t v) const {
    return Coordinates != nullptr && static_cast<uint32_t>(v - 1) < Coordinates->point_count();
}

void Ifc_Tessellated_Face_Set::finish_mesh() {
    mesh().edge_set_method = main_config != nullptr && main_config->use_fast_edge_detection ? 1 : 0;
}

// ---------------------------------------------------------------- triangulated face set

Index_Triples read_index_triples(const Step_Entity& record, uint32_t i) {
    const uint32_t count = record.list_count(i);
    Index_Triples triples;
    triples.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const Step_Param* triple = record.list_item(i, k);
        std::array<int32_t, 3> t{0, 0, 0};
        for (uint32_t j = 0; j < 3; ++j)
            t[j] = step_list_integer(triple, j);
        triples.push_back(t);
    }
    return triples;
}

namespace {
constexpr Reason_Text face_set_triangles_beyond{
    "txt_left_out_face_set_triangles",
    u"%s: %d of its %d triangles name points beyond the %d of its point list; they are left out."};
constexpr Reason_Text face_set_triangles_beyond_pn_index{
    "txt_left_out_face_set_pn_index_triangles",
    u"%s: %d of its %d triangles name numbers beyond the %d of its PnIndex list; they are left out."};

// The PnIndex list of a face set (argument 4 of a triangulated set, 3 of a polygonal one), empty
// when it is not given. The first IFC4 schema had a triangulated set's NormalIndex there, a list of
// triples: a list that is not of numbers is none.
std::vector<int32_t> pn_index_list(const Step_Entity& record, uint32_t argument) {
    const Step_Param* list = step_param_at(record.params, argument);
    const uint32_t n = list == nullptr ? 0 : list->list_size();
    for (uint32_t j = 0; j < n; ++j)
        if (list->item(j) == nullptr || !is_integer_tag(list->item(j)->tag)) return {};
    return index_list(list);
}

// Triples that count in PnIndex turned into the point list's numbers its entries give: the mesh,
// the cache and the texture maps then see plain triples. A number past PnIndex becomes 0 (no
// point) and the triangle is left out; an entry past the point list is left for valid_index to
// find. Answers how many triples named a number past PnIndex.
std::size_t resolve_pn_index(Index_Triples& triples, const std::vector<int32_t>& pn_index) {
    std::size_t beyond = 0;
    Index_Triples resolved;
    resolved.reserve(triples.size());
    for (std::array<int32_t, 3> t : triples) {
        bool outside = false;
        for (int32_t& v : t) {
            const auto at = static_cast<uint32_t>(v - 1);
            outside = outside || at >= pn_index.size();
            v = at < pn_index.size() ? pn_index[at] : 0;
        }
        beyond += outside ? 1 : 0;
        resolved.push_back(t);
    }
    triples = std::move(resolved);
    return beyond;
}

// A face is the same face again when its loop names the same corners in the same turn from
// any corner it starts at: its key starts at its least corner. A loop read the other way round
// is the face's back and keeps its own key.
void turn_to_least(std::vector<int32_t>& loop) {
    if (loop.empty()) return;
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
}

// Marks each face whose key is that of a face listed before it; keys compares two faces' keys.
template <class Less, class Equal>
std::vector<bool> faces_listed_before(std::size_t count, Less&& less, Equal&& equal) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<bool> again(count, false);
    for (std::size_t k = 1; k < count; ++k)
        if (equal(order[k - 1], order[k])) again[order[k]] = true;
    return again;
}
} // namespace

Ifc_Triangulated_Face_Set::Ifc_Triangulated_Face_Set() {
    item_kind = triangulated_face_set_code;
}

Ifc_Triangulated_Face_Set::Ifc_Triangulated_Face_Set(const Step_Entity& record)
    : Ifc_Tessellated_Face_Set(record) {
    type_code = triangulated_face_set_code;
    item_kind = triangulated_face_set_code;
    Closed = record.get_boolean(2) == 1;
    CoordIndex = index_triples_read_ahead(record, 3);
    const std::vector<int32_t> pn_index = pn_index_list(record, 4);
    const std::size_t beyond_pn_index = pn_index.empty() ? 0 : resolve_pn_index(CoordIndex, pn_index);
    std::size_t beyond = 0;
    for (const std::array<int32_t, 3>& t : CoordIndex)
        beyond += !valid_index(t[0]) || !valid_index(t[1]) || !valid_index(t[2]) ? 1 : 0;
    if (Coordinates == nullptr) return;
    const UnicodeString named = UnicodeString::from_utf8("#" + std::to_string(record.number) + " " +
                                                         ifc_type_caption(record.type_code).to_utf8());
    if (beyond_pn_index != 0)
        note_item_part_left_out(shown_text(face_set_triangles_beyond_pn_index,
                                           {named, beyond_pn_index, CoordIndex.size(), pn_index.size()})
                                    .to_utf8());
    // The triangles past the point list that are not already named for PnIndex.
    if (beyond > beyond_pn_index)
        note_item_part_left_out(
            shown_text(face_set_triangles_beyond,
                       {named, beyond - beyond_pn_index, CoordIndex.size(), Coordinates->point_count()})
                .to_utf8());
}

void Ifc_Triangulated_Face_Set::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Tessellated_Face_Set::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_int(static_cast<int32_t>(CoordIndex.size()));
    for (const auto& t : CoordIndex)
        for (int32_t v : t)
            block.write_int(v);
    record.write_buffer(block);
}

void Ifc_Triangulated_Face_Set::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Tessellated_Face_Set::read_cache(record, scratch);
    CoordIndex.clear();
    if (!record.read_buffer(scratch)) return;
    const int32_t count = scratch.read_int();
    if (count <= 0) return;
    // A count past the record's bytes throws before anything is stored or taken.
    constexpr uint32_t triple_bytes = 3 * sizeof(int32_t);
    if (static_cast<uint32_t>(count) > scratch.remaining() / triple_bytes) throw KvReadException();
    CoordIndex.assign_le32(scratch.skip(static_cast<uint32_t>(count) * triple_bytes),
                           static_cast<std::size_t>(count));
}

// Faces are linked at the head of the mesh's list, so the colour entries are
// collected in creation order and reversed to follow the list.
void Ifc_Triangulated_Face_Set::build_triangles(bool (*use)(const Ifc_Triangulated_Face_Set&, std::size_t)) {
    std::vector<int> entries;
    // Networks take no texture; a map without textures gives none either.
    Ifc_Surface_Texture* texture = nullptr;
    if (use == every_triple && texture_map != nullptr && !texture_map->Maps.empty())
        texture = texture_map->Maps[0];
    const auto colour_entry = [this](std::size_t i) {
        return colour_map != nullptr && i < colour_map->ColourIndex.count()
                   ? colour_map->ColourIndex[static_cast<uint32_t>(i)]
                   : -1;
    };
    // A triangle listed again (the same corners in the same turn, the same colour) is made once;
    // a textured one keeps every listing, its texture points being its own. A listing left out
    // (a network's negative flag) is no face for a later one to repeat.
    std::vector<bool> again;
    if (texture == nullptr && CoordIndex.size() > 1) {
        std::vector<std::array<int32_t, 4>> keys(CoordIndex.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::array<int32_t, 3> t = CoordIndex[i];
            if (!use(*this, i)) {
                keys[i] = {INT32_MIN, static_cast<int32_t>(i), 0, 0}; // a key of its own
                continue;
            }
            const std::size_t least = t[0] <= t[1] && t[0] <= t[2] ? 0 : t[1] <= t[2] ? 1 : 2;
            keys[i] = {t[least], t[(least + 1) % 3], t[(least + 2) % 3], colour_entry(i)};
        }
        again = faces_listed_before(
            keys.size(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; },
            [&](uint32_t a, uint32_t b) { return keys[a] == keys[b]; });
    }
    for (std::size_t i = 0; i < CoordIndex.size(); ++i) {
        const std::array<int32_t, 3> t = CoordIndex[i];
        if (!use(*this, i) || !valid_index(t[0]) || !valid_index(t[1]) || !valid_index(t[2])) continue;
        if (!again.empty() && again[i]) continue;
        const uint32_t before = mesh().face_count;
        mesh().add_triangle(Coordinates->point(static_cast<uint32_t>(t[0] - 1)),
                            Coordinates->point(static_cast<uint32_t>(t[1] - 1)),
                            Coordinates->point(static_cast<uint32_t>(t[2] - 1)));
        if (mesh().face_count == before) continue;
        if (texture != nullptr) {
            OpenGL::Face* face = mesh().first_face; // new faces are linked at the head
            face->set_texture({texture, texture_map->texture_coordinates(i, 0),
                               texture_map->texture_coordinates(i, 1),
                               texture_map->texture_coordinates(i, 2)});
            mesh().textured = 1;
        }
        entries.push_back(colour_entry(i));
    }
    if (colour_map == nullptr) return;
    mesh_colours_.indices.assign(entries.rbegin(), entries.rend());
    mesh_colours_.colours.clear();
    if (colour_map->Colours != nullptr)
        for (const OpenGL::Color& c : colour_map->Colours->ColourList)
            mesh_colours_.colours.push_back(c);
    mesh_colours_.opacity = colour_map->opacity;
    mesh().colour_map = &mesh_colours_;
}

void Ifc_Triangulated_Face_Set::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh().face_count > 0 || Coordinates == nullptr) return;
    build_triangles(every_triple);
    finish_mesh();
}

Ifc_Triangulated_Irregular_Network::Ifc_Triangulated_Irregular_Network(const Step_Entity& record)
    : Ifc_Triangulated_Face_Set(record) {
    Flags = index_list(step_param_at(record.params, 5));
}

void Ifc_Triangulated_Irregular_Network::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh().face_count > 0 || Coordinates == nullptr) return;
    build_triangles(flag_not_negative);
    finish_mesh();
}

// ---------------------------------------------------------------- polygonal faces

Ifc_Indexed_Polygonal_Face::Ifc_Indexed_Polygonal_Face(const Step_Entity& record)
    : Ifc_Tessellated_Item(record) {
    CoordIndex = index_list(step_param_at(record.params, 0));
}

Ifc_Indexed_Polygonal_Face_With_Voids::Ifc_Indexed_Polygonal_Face_With_Voids(const Step_Entity& record)
    : Ifc_Indexed_Polygonal_Face(record) {
    const uint32_t count = record.list_count(1);
    for (uint32_t i = 0; i < count; ++i)
        InnerCoordIndices.push_back(index_list(record.list_item(1, i)));
}

Ifc_Polygonal_Face_Set::Ifc_Polygonal_Face_Set() {
    item_kind = polygonal_face_set_code;
}

Ifc_Polygonal_Face_Set::Ifc_Polygonal_Face_Set(const Step_Entity& record) : Ifc_Tessellated_Face_Set(record) {
    type_code = polygonal_face_set_code;
    item_kind = polygonal_face_set_code;
    Closed = record.get_boolean(1) == 1;
    read_reference_list<Ifc_Indexed_Polygonal_Face>(record, 2, Faces);
    PnIndex = pn_index_list(record, 3);
}

void Ifc_Polygonal_Face_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Faces, target, source);
    Ifc_Tessellated_Face_Set::renumber(target, source);
}

void Ifc_Polygonal_Face_Set::build_mesh() {
    std::lock_guard<std::mutex> guard(build_lock_);
    if (mesh().face_count > 0 || Coordinates == nullptr) return;
    // With PnIndex the faces' numbers count in it (one past it is no point), its entries in the
    // point list.
    const auto point_number = [this](int32_t v) {
        if (PnIndex.empty()) return v;
        const auto at = static_cast<uint32_t>(v - 1);
        return at < PnIndex.size() ? PnIndex[at] : 0;
    };
    const auto feed = [&](const std::vector<int32_t>& loop) {
        for (int32_t v : loop)
            if (const int32_t p = point_number(v); valid_index(p))
                OpenGL::tess_vertex(Coordinates->point_address(static_cast<uint32_t>(p - 1)));
    };
    const auto finite_loop = [&](const std::vector<int32_t>& loop) {
        for (int32_t v : loop)
            if (const int32_t p = point_number(v); valid_index(p)) {
                if (!OpenGL::is_finite_vector(*Coordinates->point_address(static_cast<uint32_t>(p - 1))))
                    return false;
            }
        return true;
    };
    // A face with a point that is no number (written past what a double holds): the tessellator
    // passes over such a point, and the face was drawn without it, or not at all, without a word.
    // Its outer loop goes into the mesh as a fan, the point with it, as a triangulated set's
    // triangles do, so that the product built of it is left out and named.
    const auto add_fan = [&](const std::vector<int32_t>& loop) {
        std::vector<OpenGL::Vector3d> corners;
        for (int32_t v : loop)
            if (const int32_t p = point_number(v); valid_index(p))
                corners.push_back(Coordinates->point(static_cast<uint32_t>(p - 1)));
        for (std::size_t k = 1; k + 1 < corners.size(); ++k)
            mesh().add_triangle(corners[0], corners[k], corners[k + 1]);
    };
    // A face listed again, by its record or by the same corners in the same turn (and the same
    // holes), is made once.
    std::vector<std::vector<int32_t>> keys(Faces.count());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Ifc_Indexed_Polygonal_Face* face = Faces[static_cast<uint32_t>(i)];
        if (face == nullptr) continue;
        std::vector<int32_t> outer = face->CoordIndex;
        turn_to_least(outer);
        // Each loop after its length.
        std::vector<int32_t>& key = keys[i];
        const auto add_loop = [&key](const std::vector<int32_t>& loop) {
            key.push_back(static_cast<int32_t>(loop.size()));
            key.insert(key.end(), loop.begin(), loop.end());
        };
        add_loop(outer);
        for (const std::vector<int32_t>& inner : face->InnerCoordIndices)
            add_loop(inner);
    }
    const std::vector<bool> again = faces_listed_before(
        keys.size(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; },
        [&](uint32_t a, uint32_t b) { return keys[a] == keys[b] && Faces[a] != nullptr; });
    keys.clear();
    keys.shrink_to_fit();
    for (uint32_t i = 0; i < Faces.count(); ++i) {
        const Ifc_Indexed_Polygonal_Face* face = Faces[i];
        if (face == nullptr || again[i]) continue;
        const std::uint32_t before = mesh().face_count;
        bool finite = finite_loop(face->CoordIndex);
        for (const std::vector<int32_t>& inner : face->InnerCoordIndices)
            finite = finite && finite_loop(inner);
        if (!finite) {
            add_fan(face->CoordIndex);
            take_tessellated_faces(mesh().face_count - before);
            continue;
        }
        OpenGL::tess_begin_polygon(mesh());
        feed(face->CoordIndex);
        for (const std::vector<int32_t>& inner : face->InnerCoordIndices) {
            OpenGL::tess_next_contour();
            feed(inner);
        }
        OpenGL::tess_end_polygon();
        take_tessellated_faces(mesh().face_count - before);
    }
    finish_mesh();
}
