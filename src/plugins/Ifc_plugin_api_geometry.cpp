// The exports that read the meshes of the open model: the walk over one object's
// meshes with their triangles, edges and colours, the corners, edges and plane
// areas of an object, its volume, surface centroid and surface area, the view's
// cutting planes, and saving the model under a new name.
#include "plugins/plugin_api.h"

#include "geometry/face.h"
#include "geometry/feature_edges.h"
#include "geometry/product_area.h"
#include "geometry/solid.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/generated/api_operations.h"
#include "render/ifc_renderer.h"
#include "render/measure_areas.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace plugin {

// Does the rebuild for objects added or removed since the last call, once for the lot: however
// many changes set the two flags, the product list and the index are rebuilt one time. With
// neither flag set it returns without touching the view.
void apply_pending_object_changes(Plugin& p) {
    // Kept in a local because the flags are cleared before the host is told. It is true when
    // objects were removed, even if others were added as well, and false when objects were only
    // added.
    const bool removed = p.pending_objects_removed;
    if (!removed && !p.pending_objects_added) return;
    // Cleared before the work, not after it: a change flagged while the calls below run then stays
    // pending for the next time instead of being wiped.
    p.pending_objects_removed = p.pending_objects_added = false;
    // Without a view only the drawing side is skipped; the index is still rebuilt and the host
    // still told.
    if (IfcRenderer* view = view_of(p)) {
        view->rebuild_product_list();
        view->clear_measurement();
    }
    p.container->rebuild_index(true);
    const Host_Options& o = p.container->options();
    if (o.after_objects_changed) o.after_objects_changed(removed);
}

// Drops the pointers into the model that the container, the view and the plug-ins hold, so that
// none is followed after its node is gone. It must run before the nodes are freed.
void PluginContainer::release_model_nodes(bool whole_model) {
    click_object = hover_object = drop_object = nullptr;
    click_point = hover_point = drop_point = {};
    if (IfcRenderer* view = options_.renderer ? options_.renderer() : nullptr)
        view->last_click_product = nullptr;
    for (Plugin* p : plugins) {
        // Each plug-in's walk goes too, since it holds a product and its meshes. A plug-in must
        // call first_geometry again before it reads pieces.
        p->reset_geometry();
        // The ids are kept when only part of the model goes; they are dropped only with the whole
        // model.
        if (whole_model) p->user_object_ids.clear();
    }
}

namespace {

// The point as plug-ins see it: with the model's coordinate offset.
void write_point(const OpenGL::Vector3d& point, double* out) {
    // A mesh corner at (1, 2, 3) with an offset of (100, 0, 0) is shown as (101, 2, 3). Only
    // positions go through here: a normal is a direction, and adding the offset would turn it.
    const OpenGL::Vector3d shown = point + coordinate_offset;
    out[0] = shown.x;
    out[1] = shown.y;
    out[2] = shown.z;
}

// Makes the plug-in's walk on first use and answers the same one from then on, so the calls that
// follow first_geometry go on from where it stands. The plug-in owns it.
Geometry_Walk& walk_of(Plugin& p) {
    if (!p.geometry) p.geometry = std::make_unique<Geometry_Walk>();
    return *p.geometry;
}

// The mesh the walk stands on, or null when no walk was started or it has run past its last piece.
// It makes no walk of its own, so a read before first_geometry finds nothing.
OpenGL::Solid* current_piece(Plugin& p) {
    return p.geometry ? p.geometry->meshes.current() : nullptr;
}

// The mesh's edge list, built from its faces when it has none yet, as corner-to-
// corner segments.
void prepare_edges(OpenGL::Solid& mesh) {
    // An edge list already there is kept, so a second call does not compute it again. A mesh
    // without faces is left as it is.
    if (mesh.edges.empty() && mesh.first_face != nullptr) mesh.compute_edges(OpenGL::current_worker_index());
    // The result is not used: the call is made for what it does to mesh.edges, which segment_count
    // and write_segments then read in pairs.
    mesh.get_edges();
}

// Writes the point pairs of the meshes' edge lists as segments: the count of them
// all for a null array, else at most max.
std::uint64_t segment_count(const std::vector<const OpenGL::Solid*>& meshes) {
    // Five points in one mesh count as two segments, the odd one left out, just as the loop in
    // write_segments skips it. The two must agree, because the room is checked with this count.
    std::uint64_t n = 0;
    for (const OpenGL::Solid* mesh : meshes)
        n += mesh->edges.size() / 2;
    return n;
}

// Points 0 and 1 of a mesh make the first segment, 2 and 3 the next. The numbering runs on across
// the meshes, so the second mesh's segments follow the first's in the array.
std::uint32_t write_segments(const std::vector<const OpenGL::Solid*>& meshes, Edge_Segment_Record* out,
                             std::uint64_t max) {
    std::uint64_t n = 0;
    for (const OpenGL::Solid* mesh : meshes)
        for (std::size_t i = 0; i + 1 < mesh->edges.size(); i += 2) {
            // Checked before each write, so a short array gets the first max segments and the
            // answer is the number written. With a null array max is not looked at.
            if (out != nullptr && n >= max) return static_cast<std::uint32_t>(n);
            if (out != nullptr) {
                write_point(mesh->edges[i], out[n].start);
                write_point(mesh->edges[i + 1], out[n].end);
            }
            ++n;
        }
    return static_cast<std::uint32_t>(n);
}

// Puts the walk on the first mesh of the object and answers whether there is one. It replaces the
// walk before it: a plug-in has one walk at a time.
std::uint8_t start_walk(Plugin& p, std::uint64_t id) {
    Geometry_Walk& walk = walk_of(p);
    Ifc_Product* product = product_of(p, id);
    // Set before set_product, so that it already holds when the iterator is given its product.
    walk.meshes.copy_edges = 1;
    walk.meshes.set_product(product);
    // An id that names no product ends the old walk too; the reads that follow must not go on with
    // the object before.
    if (product == nullptr) walk.meshes.clear();
    walk.product = product;
    // The piece number is counted beside the iterator and must move in step with it, since
    // piece_colours finds the colours by this number alone.
    walk.piece = 0;
    return walk.meshes.first() != nullptr ? 1 : 0;
}

// Moves the iterator and the piece number together. Past the last mesh it answers 0, and the check
// on the current mesh keeps the number from rising further.
std::uint8_t step_walk(Plugin& p) {
    if (!p.geometry || p.geometry->meshes.current() == nullptr) return 0;
    ++p.geometry->piece;
    return p.geometry->meshes.next() != nullptr ? 1 : 0;
}

// Counts the triangles of the current mesh for a null array, else copies at most max of them. The
// walk does not move, so the count and the copy read the same mesh.
std::int32_t piece_triangles(Plugin& p, Triangle_Record* out, std::int32_t max) {
    if (!list_room(p, "get_geometry", out, max)) return 0;
    const OpenGL::Solid* mesh = current_piece(p);
    if (mesh == nullptr) return 0;
    if (out != nullptr) {
        // The faces are a linked list with no count at hand, so they are counted in a pass of
        // their own: the room is checked before the first record is written.
        std::uint64_t faces = 0;
        for (const OpenGL::Face* f = mesh->first_face; f != nullptr; f = f->next)
            ++faces;
        if (!filled_room(p, "get_geometry", out, max, faces)) return 0;
    }
    std::int32_t n = 0;
    for (const OpenGL::Face* f = mesh->first_face; f != nullptr; f = f->next) {
        if (out != nullptr) {
            if (n >= max) break;
            Triangle_Record& t = out[n];
            write_point(f->p0, t.points[0]);
            write_point(f->p1, t.points[1]);
            write_point(f->p2, t.points[2]);
            // The face's own normal, without the coordinate offset; all three corners share it.
            t.normal[0] = f->normal.x;
            t.normal[1] = f->normal.y;
            t.normal[2] = f->normal.z;
        }
        ++n;
    }
    return n;
}

// Reads the current mesh only and leaves the walk in place. Call it with a null array first, then
// with the array, before next_geometry moves on.
std::int32_t piece_edges(Plugin& p, Edge_Segment_Record* out, std::int32_t max) {
    if (!list_room(p, "get_geometry_edges", out, max)) return 0;
    OpenGL::Solid* mesh = current_piece(p);
    if (mesh == nullptr) return 0;
    // The counting call builds the list; the copying call copies what is there.
    if (out == nullptr) prepare_edges(*mesh);
    if (out != nullptr && max <= 0) return 0;
    if (!filled_room(p, "get_geometry_edges", out, max, mesh->edges.size() / 2)) return 0;
    // A negative max is held at 0, because -1 turned into an unsigned 64-bit number would be a
    // huge one.
    return static_cast<std::int32_t>(
        write_segments({mesh}, out, static_cast<std::uint64_t>(std::max(max, 0))));
}

void piece_colours(Plugin& p, Colour_Record* colour, Colour_Record* second) {
    if (!writable_record(p, "get_geometry_color", "the colour", colour) ||
        !writable_record(p, "get_geometry_color", "the second colour", second))
        return;
    // Both records stay as the caller left them when there is no current piece; nothing is set to
    // a default colour.
    if (!p.geometry || p.geometry->product == nullptr || p.geometry->meshes.current() == nullptr) return;
    const Ifc_Product& product = *p.geometry->product;
    const std::size_t i = p.geometry->piece;
    OpenGL::Color face{}, edge{};
    // The piece number runs through solid_records first and then through item_records. With 2
    // solid records and 3 item records, piece 1 is solid_records[1], piece 3 is item_records[1],
    // and piece 5 is past both and writes nothing.
    if (i < product.solid_records.size()) {
        face = product.solid_records[i].face_colour;
        edge = product.solid_records[i].edge_colour;
    } else if (i - product.solid_records.size() < product.item_records.size()) {
        const Item_Record& r = product.item_records[i - product.solid_records.size()];
        face = r.face_colour;
        edge = r.edge_colour;
    } else {
        return;
    }
    if (colour != nullptr) *colour = Colour_Record{face.red, face.green, face.blue, face.alpha};
    if (second != nullptr) *second = Colour_Record{edge.red, edge.green, edge.blue, edge.alpha};
}

// The product's own meshes, or for a product drawing a representation it shares with others the
// copies it stands for (made in meshes, which holds them), as the product kept them before.
std::vector<OpenGL::Solid*> object_meshes(Ifc_Product& product, Ifc_Solid_Iterator& meshes) {
    // The pointers are borrowed from the product or from the iterator. The caller must keep the
    // iterator alive, and not set it to another product, for as long as it uses the list.
    std::vector<OpenGL::Solid*> out;
    if (product.solids.empty() && product.shared_items != 0) {
        meshes.set_product(&product);
        for (OpenGL::Solid* mesh = meshes.first(); mesh != nullptr; mesh = meshes.next())
            out.push_back(mesh);
        return out;
    }
    for (const auto& s : product.solids)
        out.push_back(s.get());
    return out;
}

// Gives the corners of all the object's meshes, one after the other. The product's own meshes keep
// the corners that the counting call builds, and the copying call reads those, so call it with a
// null array first.
std::uint32_t object_corners(Plugin& p, std::uint64_t id, double* out, std::uint32_t max) {
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    std::uint64_t n = 0;
    Ifc_Solid_Iterator iterator;
    const std::vector<OpenGL::Solid*> meshes = object_meshes(*product, iterator);
    if (out == nullptr) {
        for (OpenGL::Solid* mesh : meshes) {
            mesh->build_corner_points();
            n += mesh->corners.size();
        }
        return static_cast<std::uint32_t>(n);
    }
    // max is the array's room, as for every list: room past the memory of the program is
    // refused before the corners are counted (UINT_MAX corners into an array of a few).
    if (!list_room(p, "get_object_corners", out, max, 3 * sizeof(double))) return 0;
    // The copies are made anew for each call: their corners too.
    const bool copies = product->solids.empty();
    // Counts again rather than trusting the earlier call, and for copies builds the corners first,
    // because a fresh copy has none from the call before.
    for (OpenGL::Solid* mesh : meshes) {
        if (copies) mesh->build_corner_points();
        n += mesh->corners.size();
    }
    // Only what will be written needs room: with 10 corners and a max of 4, room for 4 is checked
    // and 4 are written.
    if (!output_room(p, "get_object_corners", out, std::min<std::uint64_t>(n, max), 3 * sizeof(double)))
        return 0;
    n = 0;
    for (OpenGL::Solid* mesh : meshes) {
        for (const OpenGL::Vector3d& corner : mesh->corners) {
            if (n >= max) return static_cast<std::uint32_t>(n);
            // Three numbers to a corner: corner 2 goes to out[6], out[7] and out[8].
            write_point(corner, out + 3 * n);
            ++n;
        }
    }
    return static_cast<std::uint32_t>(n);
}

// Unlike piece_edges, it prepares the edge lists in both calls. It has to: meshes made in the
// local iterator are gone when the call returns, and their edges with them.
std::uint32_t object_edges(Plugin& p, std::uint64_t id, Edge_Segment_Record* out, std::uint32_t max) {
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    Ifc_Solid_Iterator iterator;
    const std::vector<OpenGL::Solid*> meshes = object_meshes(*product, iterator);
    for (OpenGL::Solid* mesh : meshes)
        prepare_edges(*mesh);
    if (out != nullptr && max == 0) return 0;
    const std::vector<const OpenGL::Solid*> pieces(meshes.begin(), meshes.end());
    if (!list_room(p, "get_object_edges", out, max) ||
        !filled_room(p, "get_object_edges", out, max, segment_count(pieces)))
        return 0;
    return write_segments(pieces, out, max);
}

std::uint8_t object_area(Plugin& p, std::uint64_t id, Object_Area_Record* out) {
    if (!writable_record(p, "get_object_area", "the areas", out)) return 0;
    // Emptied before the id is looked up, so an id without a product leaves zeros and not what the
    // caller had there.
    if (out != nullptr) *out = Object_Area_Record{};
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    // As every getter given no record: the answer it would give, nothing written.
    if (out == nullptr) return 1;
    Ifc_Solid_Iterator meshes;
    const ProductArea<> areas(product, meshes);
    const std::vector<double>& a = areas.areas;
    // The first and last areas are taken as largest and smallest, which rests on ProductArea
    // listing them from large to small. A single area is both.
    if (!a.empty()) {
        out->largest = a.front();
        out->smallest = a.back();
    }
    // With areas 9, 6, 4 and 1 the second is 6 and the next to last 4. With three, both are the
    // middle one; with fewer, both stay 0, as there is none between the ends.
    if (a.size() >= 3) {
        out->second = a[1];
        out->next_to_last = a[a.size() - 2];
    }
    out->total = areas.total_area;
    return 1;
}

double object_volume(Plugin& p, std::uint64_t id) {
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    Geometry_Quantities q;
    // Only the volume is asked for; the other quantities in q are not to be read. An id without a
    // product answers 0, the same as an object of no volume.
    q.want_volume = true;
    product->add_quantities(q);
    return q.volume;
}

// Carries one centre and one weight through all the object's meshes, so the point is that of the
// whole object and not of its last mesh. Each output is written only when it is not null.
std::int32_t object_centroid(Plugin& p, std::uint64_t id, double* point, double* weight) {
    if (!writable_record(p, "get_centroid", "the point", point, 3 * sizeof *point) ||
        !writable_record(p, "get_centroid", "the weight", weight))
        return 0;
    // Zeroed before the lookup, so the outputs hold 0 when the answer is 0. A product without
    // meshes answers 1 with the same zeros, and the weight tells it apart from a real centre.
    if (point != nullptr) point[0] = point[1] = point[2] = 0;
    if (weight != nullptr) *weight = 0;
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    OpenGL::Vector3d centre(0, 0, 0);
    double total = 0;
    Ifc_Solid_Iterator meshes;
    meshes.set_product(product);
    for (const OpenGL::Solid* mesh = meshes.first(); mesh != nullptr; mesh = meshes.next())
        mesh->surface_centroid(centre, total);
    // In the view's coordinates, as the meshes are.
    if (point != nullptr) {
        // Not passed through write_point: to compare it with get_object_corners, add the
        // coordinate offset.
        point[0] = centre.x;
        point[1] = centre.y;
        point[2] = centre.z;
    }
    if (weight != nullptr) *weight = total;
    return 1;
}

// Adds up the areas that collect_product_areas gathers, not those of the ProductArea behind
// get_object_area; a change to one does not reach the other.
double object_surface(Plugin& p, std::uint64_t id) {
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return 0;
    Area_List areas;
    collect_product_areas(product, product->centre, areas);
    double sum = 0;
    for (const auto& a : areas)
        sum += a->area();
    return sum;
}

std::uint32_t read_planes(Plugin& p, Cutting_Plane_Record* out, std::uint32_t max) {
    const IfcRenderer* view = view_of(p);
    if (view == nullptr) return 0;
    // The claimed room first, whether cutting is on or not (as every list function does).
    if (!list_room(p, "get_cutting_planes", out, max, sizeof(Cutting_Plane_Record))) return 0;
    // With cutting off the answer is 0, even if the view still holds planes in its list.
    if (view->view_options.cutting == 0) return 0;
    if (!output_room(p, "get_cutting_planes", out,
                     std::min<std::uint64_t>(view->view_options.cutting_planes.size(), max),
                     sizeof(Cutting_Plane_Record)))
        return 0;
    std::uint32_t n = 0;
    for (const CuttingPlane& plane : view->view_options.cutting_planes) {
        if (out != nullptr && n >= max) break;
        if (out != nullptr) {
            out[n].normal[0] = plane.normal.x;
            out[n].normal[1] = plane.normal.y;
            out[n].normal[2] = plane.normal.z;
            write_point(plane.point, out[n].point);
        }
        ++n;
    }
    return n;
}

// Replaces the view's planes with the given list. A null or empty list, once let through, takes
// the planes away and turns cutting off.
void write_planes(Plugin& p, const Cutting_Plane_Record* planes, std::uint32_t count) {
    IfcRenderer* view = view_of(p);
    // The planes are named A to Z: a longer list is refused whole.
    if (view == nullptr || !counted_records(p, "set_cutting_planes", planes, count, sizeof *planes, 26))
        return;
    // A plane of a normal 0 or of numbers not finite cut away the whole model, or nothing, until
    // the user took the planes away: the list is refused whole, the planes left as they were.
    for (std::uint32_t i = 0; planes != nullptr && i < count; ++i) {
        const Cutting_Plane_Record& r = planes[i];
        constexpr const char* advice = "pass a point and a normal of finite numbers, the normal not 0";
        if (!finite_numbers(p, "set_cutting_planes", r.normal, 3, advice) ||
            !finite_numbers(p, "set_cutting_planes", r.point, 3, advice))
            return;
        if (r.normal[0] == 0 && r.normal[1] == 0 && r.normal[2] == 0) {
            log_refused_call(p, "set_cutting_planes", "a normal of length 0", advice);
            return;
        }
    }
    view->clear_cutting_planes();
    view->view_options.cutting = planes != nullptr && count != 0 ? 1 : 0;
    for (std::uint32_t i = 0; planes != nullptr && i < count; ++i) {
        const Cutting_Plane_Record& r = planes[i];
        CuttingPlane plane;
        // The letter is the counter modulo 26: 0 gives A, 25 gives Z, and 26 gives A again.
        plane.name = UnicodeString(1, static_cast<char16_t>(u'A' + view->plane_name_counter % 26));
        ++view->plane_name_counter;
        plane.normal = {r.normal[0], r.normal[1], r.normal[2]};
        // The reverse of write_point: a plug-in's (101, 2, 3) with an offset of (100, 0, 0) is
        // kept as (1, 2, 3). A list read with get_cutting_planes can so be passed back and cut at
        // the same places.
        plane.point = OpenGL::Vector3d{r.point[0], r.point[1], r.point[2]} - coordinate_offset;
        plane.anchor = plane.point;
        plane.anchored = 1;
        plane.offset = 1e-4;
        view->view_options.cutting_planes.push_back(plane);
    }
    const Host_Options& o = p.container->options();
    if (o.update_controls) o.update_controls();
    view->redraw(false);
}

// A save inside the plug-in's own on_draw would paint its progress window (and the questions a
// save may ask) inside the frame being drawn, which Qt refuses with a warning: refused and told.
bool may_save(const Plugin& p, const char* function) {
    if (!p.drawing) return true;
    log_refused_call(p, function, "inside on_draw", "save outside on_draw, from a click or a timer");
    return false;
}

// A mode past the two kinds of file would save neither (a flag passed on, a count gone wrong):
// refused and told, not answered 0 in silence.
bool save_mode_known(const Plugin& p, std::uint8_t mode) {
    if (mode <= 1) return true;
    // The longest text, for mode 255, takes 37 characters and the closing 0, so it fits.
    char why[64];
    std::snprintf(why, sizeof why, "mode %u, which names no kind of file", static_cast<unsigned>(mode));
    log_refused_call(p, "save_file_as", why,
                     "pass 0 for a project container (.TSF) or 1 for a model cache file (.tss)");
    return false;
}

std::uint8_t save_as(Plugin& p, const char16_t* path, std::uint8_t mode) {
    const Host_Options& o = p.container->options();
    // The two checks that write to the log come first; an empty path or a host without this save
    // is answered 0 with no entry.
    if (!may_save(p, "save_file_as") || !save_mode_known(p, mode)) return 0;
    if (path == nullptr || path[0] == 0 || !o.save_model_as) return 0;
    return o.save_model_as(UnicodeString(path), mode) ? 1 : 0;
}

std::uint8_t save_project(Plugin& p) {
    const Host_Options& o = p.container->options();
    if (!may_save(p, "save_file")) return 0;
    // Without project data to save the host is not called and the answer is 0.
    if (!p.tsf_data_to_save || !o.save_current) return 0;
    return o.save_current() ? 1 : 0;
}

} // namespace

} // namespace plugin

using namespace plugin;

// Starts the walk that next_geometry moves and that get_geometry, get_geometry_edges and
// get_geometry_color read. Read the piece after an answer of 1, then call next_geometry, until it
// answers 0.
std::uint8_t first_geometry(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(api_op::first_geometry, h, start_walk, id);
}

std::uint8_t next_geometry(PluginHolder* h) {
    return marshalled<std::uint8_t>(api_op::next_geometry, h, step_walk);
}

void get_total_geometry_bounds(PluginHolder* h, Bounds_Record* bounds) {
    marshalled<void>(
        api_op::get_total_geometry_bounds, h,
        [](Plugin& p, Bounds_Record* out) {
            if (out == nullptr || !writable_record(p, "get_total_geometry_bounds", "the bounds", out)) return;
            OpenGL::Vector3d lo, hi;
            // Asks the meshes of the plug-in's walk, so first_geometry should have chosen the
            // object. Before that, a new and empty walk is asked.
            walk_of(p).meshes.get_total_bounds(lo, hi);
            // A low corner beyond the high one means there are no bounds. They are handed over as
            // they are, without the offset, so the plug-in can make the same test.
            if (lo.x > hi.x) {
                *out = Bounds_Record{{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
                return;
            }
            write_point(lo, out->min);
            write_point(hi, out->max);
        },
        bounds);
}

std::int32_t get_geometry(PluginHolder* h, Triangle_Record* triangles, std::int32_t max) {
    return marshalled<std::int32_t>(api_op::get_geometry, h, piece_triangles, triangles, max);
}

std::int32_t get_geometry_edges(PluginHolder* h, Edge_Segment_Record* segments, std::int32_t max) {
    return marshalled<std::int32_t>(api_op::get_geometry_edges, h, piece_edges, segments, max);
}

void get_geometry_color(PluginHolder* h, Colour_Record* colour, Colour_Record* second) {
    marshalled<void>(api_op::get_geometry_color, h, piece_colours, colour, second);
}

std::uint8_t save_file_as(PluginHolder* h, const char16_t* path, std::uint8_t mode) {
    return marshalled<std::uint8_t>(api_op::save_file_as, h, save_as, path, mode);
}

std::uint8_t save_file(PluginHolder* h) {
    return marshalled<std::uint8_t>(api_op::save_file, h, save_project);
}

// The max counts corners, not numbers: a max of 8 needs an array of 24 doubles.
std::uint32_t get_object_corners(PluginHolder* h, std::uint64_t id, double* points, std::uint32_t max) {
    return marshalled<std::uint32_t>(api_op::get_object_corners, h, object_corners, id, points, max);
}

std::uint32_t get_object_edges(PluginHolder* h, std::uint64_t id, Edge_Segment_Record* segments,
                               std::uint32_t max) {
    return marshalled<std::uint32_t>(api_op::get_object_edges, h, object_edges, id, segments, max);
}

// With a null record it answers only whether the id names a product, and computes no areas.
std::uint8_t get_object_area(PluginHolder* h, std::uint64_t id, Object_Area_Record* area) {
    return marshalled<std::uint8_t>(api_op::get_object_area, h, object_area, id, area);
}

double get_volume(PluginHolder* h, std::uint64_t id) {
    return marshalled<double>(api_op::get_volume, h, object_volume, id);
}

std::int32_t get_centroid(PluginHolder* h, std::uint64_t id, double* point, double* weight) {
    return marshalled<std::int32_t>(api_op::get_centroid, h, object_centroid, id, point, weight);
}

double get_total_area(PluginHolder* h, std::uint64_t id) {
    return marshalled<double>(api_op::get_total_area, h, object_surface, id);
}

std::uint32_t get_cutting_planes(PluginHolder* h, Cutting_Plane_Record* planes, std::uint32_t max) {
    return marshalled<std::uint32_t>(api_op::get_cutting_planes, h, read_planes, planes, max);
}

void set_cutting_planes(PluginHolder* h, const Cutting_Plane_Record* planes, std::uint32_t count) {
    marshalled<void>(api_op::set_cutting_planes, h, write_planes, planes, count);
}
