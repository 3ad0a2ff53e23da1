/*
 * Turns a finished or hovered measurement into positioned text labels for the 3D view. The entry
 * point measurement_labels picks one source and returns: held areas come first, then measured
 * products, then coordinates, then plain segments. Each source either writes one label from the
 * value computed beforehand, which is printed without conversion, or, with the multiple setting,
 * one label per item, mostly from the item's own figure in model units times a display factor.
 * Label positions are in world. The cutting plane's offset label is built apart from this path and
 * shares the same formatter.
 */
#include "render/measure_labels.h"

#include "core/ifc_config.h"
#include "core/number_format.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/product/ifc_product.h"
#include "render/measure_modes.h"
#include "render/takeoff_units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

using OpenGL::Vector3d;

namespace {

bool mode_in(std::uint8_t mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), static_cast<int>(mode)) != modes.end();
}

std::u32string utf32(const char* text) {
    return UnicodeString::from_utf8(text).to_utf32();
}

// Each end goes to world by itself before the averaging, because the two ends may be recorded with
// different products and so carry different user offsets.
Vector3d middle(const Segment& s) {
    return Vector3d::scaled(Segment::world_point(s.start) + Segment::world_point(s.end), 0.5);
}

Vector3d mean(const std::vector<Vector3d>& points) {
    Vector3d sum(0, 0, 0);
    for (const Vector3d& p : points)
        sum += p;
    // An empty list gives (0, 0, 0) and never reaches the division by its size.
    return points.empty() ? sum : Vector3d::scaled(sum, 1.0 / static_cast<double>(points.size()));
}

Measure_Label box(std::u32string text, const Vector3d& at) {
    Measure_Label l;
    l.text = std::move(text);
    l.at = at;
    return l;
}

// Asks the product for its volume alone and computes it on every call, so callers should take it
// once per product and label.
double product_volume(Ifc_Product& p) {
    Geometry_Quantities q;
    q.want_volume = true;
    p.add_quantities(q);
    return q.volume;
}

// The unit of a product mode's value: volume, the weight unit shown, or the counting unit.
UnicodeString product_unit(std::uint8_t mode, const Measure_Label_Settings& s) {
    if (mode == 6) return unit_symbol_of_system(quantity_volume, s.units.unit_system);
    if (mode == 13)
        return unit_symbol_of_system(s.units.unit_kg ? quantity_mass_kg : quantity_mass_t,
                                     s.units.unit_system);
    return s.units.counting_unit;
}

void area_labels(const AreaSelection& areas, std::uint8_t mode, const Measure_Label_Values& v,
                 const Measure_Label_Settings& s, std::vector<Measure_Label>& out) {
    const UnicodeString unit = mode_in(mode, {23, 24, 25})
                                   ? current_measure_unit_text(mode, s.units)
                                   : unit_symbol_of_system(quantity_area, s.units.unit_system);
    // The angle modes show the angle between the areas: each area's own surface in degrees would be
    // no measurement at all, so they keep the one label of the angle.
    if (s.multiple && !mode_in(mode, {23, 24, 25})) {
        // The areas handed to the visitor are in model units and need this factor; v.value further
        // down is printed as it comes.
        const double factor = display_unit_factor(quantity_area, s.units.unit_system);
        // Walking the selection this way leaves its blocks as they are, where asking for areas()
        // would turn each into records.
        areas.for_each_area([&](double area, const MeasurePoint& centroid, const OpenGL::Vector3f&) {
            out.push_back(box(general_label_text(area * factor, s.precision, unit), Segment::world_point(centroid)));
        });
        return;
    }
    out.push_back(box(general_label_text(v.value, s.precision, unit), areas.mean_centroid()));
}

void product_labels(const std::vector<Ifc_Product*>& products, std::uint8_t mode,
                    const Measure_Label_Values& v, const Measure_Label_Settings& s,
                    std::vector<Measure_Label>& out) {
    const UnicodeString unit = product_unit(mode, s);
    // One flag covers the whole measurement: when it is set, every volume or weight label gets the
    // star, also with one label per product.
    const std::u32string star = (mode == 6 || mode == 13) && v.invalid_volume ? U"*" : U"";
    if (s.multiple) {
        // Other modes have no figure per product, so with the multiple setting they give no label
        // at all.
        if (!mode_in(mode, {6, 13, 16})) return;
        for (Ifc_Product* p : products) {
            // Each label carries its own product's figure: a volume, a weight or one piece.
            double figure = 1;
            if (mode == 6) {
                figure = product_volume(*p) * display_unit_factor(quantity_volume, s.units.unit_system);
            } else if (mode == 13) {
                const int kind = s.units.unit_kg ? quantity_mass_kg : quantity_mass_t;
                // Without unit_kg the 0.001 turns kilograms into tonnes: a volume of 2 at density
                // 2500 gives 5000 with unit_kg and 5 without, before the display factor.
                figure = product_volume(*p) * s.density * (s.units.unit_kg ? 1.0 : 0.001) *
                         display_unit_factor(kind, s.units.unit_system);
            }
            out.push_back(box(general_label_text(figure, s.precision, unit) + star, p->centre + p->offset));
        }
        return;
    }
    // The single label stands at the plain mean of the product centres, moved by their user
    // offsets; large and small products weigh the same.
    std::vector<Vector3d> centres;
    for (const Ifc_Product* p : products)
        centres.push_back(p->centre + p->offset);
    out.push_back(box(general_label_text(v.value, s.precision, unit) + star, mean(centres)));
}

void coordinate_labels(const std::vector<Segment>& w, std::uint8_t mode, const Measure_Label_Values& v,
                       const Measure_Label_Settings& s, std::vector<Measure_Label>& out) {
    // The offset branch reads w.front(), so an empty list has to leave here.
    if (w.empty()) return;
    // One label object serves all segments: coordinate_lines overwrites its three lines each time
    // and push_back stores a copy, while block and unit stay set.
    Measure_Label l;
    l.block = true;
    // The numbers are in the display unit system (the offset's values come converted), so is the
    // symbol beside them.
    l.unit = utf32(unit_symbol_of_system(quantity_length, s.units.unit_system).to_utf8().c_str());
    if (mode == 18) {
        coordinate_lines(Vector3d(v.offset[0], v.offset[1], v.offset[2]), s.precision, l.lines);
        l.at = middle(w.front());
        out.push_back(l);
        return;
    }
    const double factor = display_unit_factor(quantity_length, s.units.unit_system);
    for (const Segment& seg : w) {
        // The origin is subtracted before scaling, so it must be in model units: 12.5 with origin
        // 10 and factor 1000 shows 2500.
        coordinate_lines(Vector3d::scaled(seg.start.position - s.origin, factor), s.precision, l.lines);
        l.at = Segment::world_point(seg.start);
        out.push_back(l);
    }
}

void segment_labels(const Measurement& m, const std::vector<Segment>& w, std::uint8_t mode,
                    const Measure_Label_Values& v, const Measure_Label_Settings& s, bool hover,
                    std::vector<Measure_Label>& out) {
    const int r = s.precision;
    const double length_factor = display_unit_factor(quantity_length, s.units.unit_system);
    const UnicodeString length_unit = unit_symbol_of_system(quantity_length, s.units.unit_system);
    if (hover) {
        if (mode_in(mode, {11, 12, 20, 21, 29, 30, 22, 26, 27, 31}) || !s.hovering || w.empty()) return;
        const std::vector<Segment>& committed = m.segments.segments;
        // Hovering shows a length while nothing is committed or the first committed segment still
        // has zero length; once that segment has a length, the hover label is dropped.
        if (!committed.empty() && committed.front().length() != 0) return;
        const Segment& last = w.back();
        const double length = last.length();
        if (length > 0)
            out.push_back(box(fixed_label_text(length * length_factor, r, length_unit), middle(last)));
        return;
    }
    if (mode_in(mode, {11, 12, 20, 21, 29, 30})) {
        if (s.multiple) {
            for (const Segment& seg : w)
                out.push_back(
                    box(fixed_label_text(seg.length() * length_factor, r, length_unit), middle(seg)));
        } else if (w.size() >= (mode_in(mode, {20, 21, 29}) ? 2u : 1u)) {
            out.push_back(box(fixed_label_text(v.value, r, length_unit), middle(w.back())));
        }
        return;
    }
    if (mode == 22 && w.size() < 2) return;
    if (mode == 27 && w.size() != 2) return;
    // The angle modes show the angle: a length in degrees would be no measurement at all.
    const bool angle = mode_in(mode, {26, 27, 32});
    const UnicodeString unit = mode == 22 ? unit_symbol_of_system(quantity_area, s.units.unit_system)
                               : angle    ? current_measure_unit_text(mode, s.units)
                                          : length_unit;
    if (s.multiple && !angle) {
        for (const Segment& seg : w) {
            // The polygon's area reaches the labels in display units already: no second conversion.
            const double figure = mode == 22 ? v.value : seg.length() * length_factor;
            // Written as a negated comparison so that a NaN length is skipped together with zero.
            if (mode == 10 && !(seg.length() > 0)) continue;
            out.push_back(box(fixed_label_text(figure, r, unit), middle(seg)));
        }
        return;
    }
    if (mode == 10 && !(v.value > 0)) return;
    if (w.empty()) return;
    std::vector<Vector3d> middles;
    for (const Segment& seg : w)
        middles.push_back(middle(seg));
    // The last end point counts as one more middle: for (0, 0) to (4, 0) to (4, 4) the points (2,
    // 0), (4, 2) and (4, 4) put the label at about (3.33, 2).
    if (mode == 22) middles.push_back(Segment::world_point(w.back().end));
    out.push_back(box(fixed_label_text(v.value, r, unit), mean(middles)));
}

} // namespace

// Keeps trailing zeros: 2.5 at two decimals with unit m gives "2.50 [m]". The clamp to six
// decimals keeps any finite double within about 320 characters, which leaves room for the unit in
// the buffer.
std::u32string fixed_label_text(double value, int decimals, const UnicodeString& unit) {
    decimals = std::clamp(decimals, 0, 6);
    char text[400];
    std::snprintf(text, sizeof text, "%.*f [%s]", decimals, round_to_decimals(value, decimals),
                  unit.to_utf8().c_str());
    return utf32(text);
}

// Drops trailing zeros, unlike the fixed form: 2.5 at two decimals stays "2.5", and a count reads
// "3". From 1e15 upwards %.15g changes to exponent notation.
std::u32string general_label_text(double value, int decimals, const UnicodeString& unit) {
    char text[400];
    std::snprintf(text, sizeof text, "%.15g [%s]", round_to_decimals(value, decimals),
                  unit.to_utf8().c_str());
    return utf32(text);
}

// Rounds first, so that measuring and printing see the same numbers. The longest of the three as
// %.15g writes them sets the minimum field width of all lines: (12.25, -3, 0.5) at two decimals
// gives "x: 12.25", "y: -3.00" and "z:  0.50".
void coordinate_lines(const Vector3d& v, int decimals, std::u32string (&lines)[3]) {
    decimals = std::clamp(decimals, 0, 6);
    const double c[3] = {round_to_decimals(v.x, decimals), round_to_decimals(v.y, decimals),
                         round_to_decimals(v.z, decimals)};
    int width = 0;
    for (double x : c) {
        char text[64];
        width = std::max(width, std::snprintf(text, sizeof text, "%.15g", x));
    }
    static const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: %*.*f", names[i], width, decimals, c[i]);
        lines[i] = utf32(text);
    }
}

double current_plane_position(const ViewOptions& options, const Vector3d& origin) {
    // The check has to precede the indexing, since the cast would turn a negative index into a
    // huge one. Without a valid plane the position reads as 0.
    if (!options.current_plane_valid()) return 0;
    return options.cutting_planes[static_cast<std::size_t>(options.current_plane)].position(origin);
}

// Returns false and leaves out untouched when there is nothing to show. The text keeps the sign of
// the position and has three decimals whatever precision the measurement labels use.
bool cutting_plane_offset_label(const ViewOptions& options, const Vector3d& origin, int unit_system,
                                Measure_Label& out) {
    if (options.cutting == 0 || options.draw_cutting_offset == 0 || !options.current_plane_valid())
        return false;
    const double position = current_plane_position(options, origin);
    // The threshold is compared before the display conversion, so it does not depend on the unit
    // system; a NaN position fails it too.
    if (!(std::fabs(position) > 0.001)) return false;
    out = box(fixed_label_text(position * display_unit_factor(quantity_length, unit_system), 3,
                               unit_symbol_of_system(quantity_length, unit_system)),
              options.cutting_planes[static_cast<std::size_t>(options.current_plane)].point);
    return true;
}

std::vector<Measure_Label> measurement_labels(const Measurement& m, std::uint8_t mode,
                                              const Measure_Label_Values& values,
                                              const Measure_Label_Settings& settings, bool hover) {
    std::vector<Measure_Label> out;
    if (values.suppressed) return out;
    const AreaSelection& areas = hover ? m.hover_areas : m.areas;
    const std::vector<Segment>& w = hover ? m.hover_segments.segments : m.segments.segments;
    // The excepted modes show a distance, so with areas held they go on to the segment labels,
    // unless measured products take over first.
    if (!hover && !areas.empty() && !mode_in(mode, {11, 12, 20, 21, 29, 30})) {
        area_labels(areas, mode, values, settings, out);
        return out;
    }
    // While products are measured, hovering returns an empty list here instead of falling through
    // to the segment labels.
    if (!m.measured_products.empty()) {
        if (!hover) product_labels(m.measured_products, mode, values, settings, out);
        return out;
    }
    // Coordinates of the committed points; while the offset mode hovers, the length to the cursor
    // from its first point is shown as in the point mode.
    if (mode_in(mode, {17, 18, 31}) && !hover) {
        coordinate_labels(w, mode, values, settings, out);
        return out;
    }
    segment_labels(m, w, mode, values, settings, hover, out);
    return out;
}
