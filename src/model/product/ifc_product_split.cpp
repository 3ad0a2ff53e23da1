// Splitting a product by planes into parts that carry the pieces of its meshes, and the GUID texts
// that name the parts.
#include "model/product/ifc_product.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_solid_iterator.h"

#include "core/Kv_localization.h"
#include "core/strings_pool.h"
#include "geometry/feature_edges.h"
#include "platform/unicode_string.h"

#include <cstdio>
#include <random>

namespace {

using Part_List = std::vector<std::unique_ptr<Ifc_Product>>;
using Mesh_List = std::vector<std::unique_ptr<OpenGL::Solid>>;

Pooled_Text pooled(const UnicodeString& text) {
    return current_strings_pool != nullptr ? current_strings_pool->add(text) : nullptr;
}

// A piece of source: the faces of the clipped copy, and edges computed anew only when the source
// was really divided (an undivided mesh keeps the edges it had).
std::unique_ptr<OpenGL::Solid> piece_of(OpenGL::Solid& faces, const OpenGL::Solid& source, bool divided) {
    auto piece = std::make_unique<OpenGL::Solid>();
    piece->move_faces_from(faces);
    if (divided)
        piece->compute_edges(OpenGL::current_worker_index());
    else
        piece->append_edges(source);
    piece->colour_set = source.colour_set;
    piece->colour = source.colour;
    piece->second_colour = source.second_colour;
    piece->oriented = 1;
    return piece;
}

std::unique_ptr<Ifc_Product> new_part(const Ifc_Product& q, Mesh_List& meshes, const char16_t* side) {
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(q.type_code));
    auto* product = dynamic_cast<Ifc_Product*>(entity.get());
    if (product == nullptr) return nullptr;
    entity.release();
    std::unique_ptr<Ifc_Product> part(product);
    part->category = q.category;
    part->owning_file = q.owning_file;
    part->owning_file_index = q.owning_file_index;
    // Like the planes, the parts follow only the translation of the user offset; their turn about
    // z starts at 0.
    part->offset = q.offset;
    part->split_part = 1;
    part->name = pooled(kv_translate("split_result", u"Split part"));
    part->description = pooled(UnicodeString(side));
    part->GlobalId = pooled(UnicodeString(u"TS_") + new_guid_text());
    for (auto& mesh : meshes)
        part->solids.push_back(std::move(mesh));
    meshes.clear();
    part->update_offset_matrix();
    return part;
}

} // namespace

UnicodeString new_guid_text() {
    std::random_device device;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t word = device();
        for (int k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // A random (version 4) GUID, as the system's GUID generator makes them.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return UnicodeString::ascii(text);
}

void Ifc_Product::make_split_part(Ifc_Product& q, const OpenGL::Plane& plane, Part_List& out) {
    out.clear();
    OpenGL::Vector3d min, max;
    if (!q.get_mesh_bounds(min, max) || !box_is_cut({plane}, min, max)) return;
    Mesh_List kept, other;
    Ifc_Solid_Iterator meshes;
    meshes.set_product(&q);
    for (OpenGL::Solid* m = meshes.first(); m != nullptr; m = meshes.next()) {
        OpenGL::Solid a, b;
        OpenGL::Solid::clipped_copy(*m, plane, a, b);
        const bool has_a = a.first_face != nullptr, has_b = b.first_face != nullptr;
        if (has_a) kept.push_back(piece_of(a, *m, has_b));
        if (has_b) other.push_back(piece_of(b, *m, has_a));
    }
    // A box may straddle the plane while every mesh lies on one side of it: nothing is divided.
    if (kept.empty() || other.empty()) return;
    std::unique_ptr<Ifc_Product> first = new_part(q, kept, u"+");
    std::unique_ptr<Ifc_Product> second = new_part(q, other, u"-");
    if (first == nullptr || second == nullptr) return;
    out.push_back(std::move(first));
    out.push_back(std::move(second));
    q.split = true;
}

void Ifc_Product::split_by_planes(const std::vector<OpenGL::Plane>& planes, Part_List& out) {
    // The planes come as shown, with the user offset; the meshes do not carry it.
    std::vector<OpenGL::Plane> moved = planes;
    for (OpenGL::Plane& p : moved)
        p.d += OpenGL::dot_float_double(p.n, offset);
    split_by_mesh_planes(moved, out);
}

void Ifc_Product::split_by_mesh_planes(const std::vector<OpenGL::Plane>& planes, Part_List& out) {
    out.clear();
    std::vector<OpenGL::Plane> moved = planes;
    // The product itself is held as a null entry: it is never owned by the list.
    Part_List current;
    current.push_back(nullptr);
    Part_List parts;
    for (const OpenGL::Plane& plane : moved) {
        Part_List next;
        for (std::unique_ptr<Ifc_Product>& q : current) {
            make_split_part(q != nullptr ? *q : *this, plane, parts);
            if (parts.size() == 2) {
                // An intermediate part that was cut again goes with q here.
                for (auto& part : parts)
                    next.push_back(std::move(part));
                q.reset();
            } else {
                next.push_back(std::move(q));
            }
        }
        current = std::move(next);
    }
    if (current.size() < 2) return;
    split = true;
    split_planes = std::move(moved);
    out = std::move(current);
}
