// Render records of a product and the colour setters over them.
#include "model/ifc_product.h"

#include "model/ifc_model_globals.h"

// Appends to solid_records without clearing them, so call release_display_lists before building
// again, or each solid gets a second record.
void Ifc_Product::build_render_records() {
    for (const auto& s : solids) {
        Render_Record record;
        compile_solid_display_lists(*s, record);
        solid_records.push_back(record);
    }
    needs_rebuild = 0;
}

// Undoes build_render_records and sets needs_rebuild, which the next build resets.
void Ifc_Product::release_display_lists() {
    needs_rebuild = 1;
    for (auto* records : {&section_line_records, &section_cap_records, &solid_records}) {
        // The leading :: selects the free function; without it the name would find this member.
        for (Render_Record& r : *records)
            ::release_display_lists(r);
        records->clear();
    }
    item_records.clear();
}

bool Ifc_Product::get_default_color(OpenGL::Color& face, OpenGL::Color& edge) const {
    return category_default_colour(category, face, edge);
}

namespace {

using OpenGL::Color;

// Keeps the target's alpha, so a recoloured item stays as transparent as it was: {10, 20, 30, 128}
// with the rgb of {255, 0, 0, 255} gives {255, 0, 0, 128}.
Color with_rgb(const Color& target, const Color& rgb) {
    return Color{rgb.red, rgb.green, rgb.blue, target.alpha};
}

} // namespace

// Passes each record's face and edge colour to apply by reference, followed by the two new
// colours. The new colours travel as arguments because a lambda with captures can't become a
// function pointer. Section line and cap records are not touched.
void Ifc_Product::for_each_record(void (*apply)(Color&, Color&, const Color&, const Color&),
                                  const Color& face, const Color& edge) {
    for (Render_Record& r : solid_records)
        apply(r.face_colour, r.edge_colour, face, edge);
    for (Item_Record& r : item_records)
        apply(r.face_colour, r.edge_colour, face, edge);
}

void Ifc_Product::set_color(const Color& face, const Color& edge) {
    for_each_record([](Color& f, Color& e, const Color& a, const Color& b) { f = a, e = b; }, face, edge);
    colours_applied = 1;
}

// The colour is passed twice only to fill both parameters; the lambda ignores the second.
void Ifc_Product::set_face_colour(const Color& colour) {
    for_each_record([](Color& f, Color&, const Color& a, const Color&) { f = a; }, colour, colour);
    colours_applied = 1;
}

void Ifc_Product::set_face_rgb(const Color& colour) {
    for_each_record([](Color& f, Color&, const Color& a, const Color&) { f = with_rgb(f, a); }, colour,
                    colour);
    colours_applied = 1;
}

// The face keeps its alpha, while the edge colour is replaced along with its alpha.
void Ifc_Product::set_face_rgb_edge_colour(const Color& face, const Color& edge) {
    for_each_record([](Color& f, Color& e, const Color& a, const Color& b) { f = with_rgb(f, a), e = b; },
                    face, edge);
    colours_applied = 1;
}

// Leaves colours_applied alone, unlike the setters that change the face colour.
void Ifc_Product::set_edge_colour(const Color& colour) {
    for_each_record([](Color&, Color& e, const Color&, const Color& b) { e = b; }, colour, colour);
}

void Ifc_Product::set_edge_rgb(const Color& colour) {
    for_each_record([](Color&, Color& e, const Color&, const Color& b) { e = with_rgb(e, b); }, colour,
                    colour);
}

// Works on the section lines alone, which for_each_record leaves out.
void Ifc_Product::set_line_rgb(const Color& colour) {
    for (Render_Record& r : section_line_records)
        r.edge_colour = with_rgb(r.edge_colour, colour);
}
