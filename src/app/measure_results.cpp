/*
 * Works out one main value, three components and per-item values from what a measurement has
 * collected, and shows them in a panel of four edits. compute_measure_results fixes the quantity
 * kind, then runs compute_value before compute_components, because the first may build the
 * polygon, turn a segment round or clear the measurement that the second reads. Value and
 * components are converted to display units once, at the end, while item values are converted as
 * they are added.
 */
#include "app/measure_results.h"

#include "core/Localization.h"
#include "core/number_format.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "platform/forms/qt_strings.h"
#include "render/measure_modes.h"
#include "render/takeoff_units.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using OpenGL::Vector3d;

namespace {

bool mode_in(std::uint8_t mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), static_cast<int>(mode)) != modes.end();
}

constexpr double degrees = 180.0 / OpenGL::pi;

Vector3d world(const MeasurePoint& p) {
    return Segment::world_point(p);
}

// Two equal points give the zero vector; its dot product with anything is 0, so the acos-based
// angles then read 90 degrees.
Vector3d direction(const Vector3d& from, const Vector3d& to) {
    Vector3d d = to - from;
    if (d.length() != 0) d.normalize();
    return d;
}

Vector3d normal_of(const SelectedArea& a) {
    return Vector3d(a.plane.n.x, a.plane.n.y, a.plane.n.z);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos would return NaN;
// hence the clamp.
double acos_degrees(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0)) * degrees;
}

// The quantity kind of a measurement kind's value; -1 for angles and counts.
int quantity_kind_of(std::uint8_t kind, bool unit_kg) {
    if (kind == 6) return quantity_volume;
    if (mode_in(kind, {7, 14, 15, 19, 22})) return quantity_area;
    if (kind == 13) return unit_kg ? quantity_mass_kg : quantity_mass_t;
    // These kinds skip conversion. Whatever is not listed counts as a length, including 17 and 18,
    // whose components are converted as lengths.
    if (mode_in(kind, {16, 23, 24, 25, 26, 27, 32, 33, 34})) return -1;
    return quantity_length;
}

// A lone face is compared with the vertical axis, so a horizontal face gives 0 and a vertical one
// 90. Folding at 90 makes the side a normal points to irrelevant: normals 150 degrees apart read
// 30.
double angle_of_plane(const AreaSelection& areas) {
    const Vector3d n1 = normal_of(*areas.oldest());
    const Vector3d n2 = areas.size() >= 2 ? normal_of(*areas.newest()) : Vector3d(0, 0, 1);
    const double a = acos_degrees(n1.dot(n2));
    return std::min(a, 180 - a);
}

// The sign of the cross product's z widens atan2's 0 to 180 into a full turn, so the order of
// selection counts: normals along x then y give 90, along y then x -90, returned as 270.
double angle_between_planes(const AreaSelection& areas) {
    const Vector3d n1 = normal_of(*areas.oldest()), n2 = normal_of(*areas.newest());
    const double d = n1.dot(n2);
    const Vector3d x = OpenGL::cross(n1, n2);
    double a = d == 0 && x.length() == 0 ? 0 : std::atan2(x.length(), d);
    if (x.z < 0) a = -a;
    a *= degrees;
    return a < 0 ? a + 360 : a;
}

// The direction of the oldest face's normal about the vertical axis; false for a horizontal face.
bool angle_axis_plane(const AreaSelection& areas, double& value) {
    const Vector3d n = normal_of(*areas.oldest());
    if (std::fabs(n.z - 1) <= 1e-6 || std::fabs(n.z + 1) <= 1e-6) return false;
    Vector3d h(n.x, n.y, 0);
    if (h.length() != 0) h.normalize();
    const Vector3d x_axis(1, 0, 0);
    // The turn runs from the normal to the x axis: a normal along +y gives z = -1 here, so -90 and
    // then 270, while one along -y gives 90.
    const Vector3d c = OpenGL::cross(h, x_axis);
    double a = std::atan2(c.length(), h.dot(x_axis));
    if (c.dot(Vector3d(0, 0, 1)) < 0) a = -a;
    a *= degrees;
    value = a < 0 ? a + 360 : a;
    return true;
}

// One segment is compared with its own horizontal projection, which gives its slope: (0,0,0) to
// (1,0,1) reads 45. A vertical segment has a zero projection, so the dot product is 0 and the
// result 90. Two segments give the angle between their lines, at most 90.
double angle_of_edge(const std::vector<Segment>& w) {
    const Vector3d d1 = direction(world(w.front().start), world(w.front().end));
    Vector3d d2 = w.size() == 1 ? Vector3d(d1.x, d1.y, 0) : world(w.back().end) - world(w.back().start);
    if (d2.length() != 0) d2.normalize();
    const double a = acos_degrees(d1.dot(d2));
    return std::min(a, 180 - a);
}

// The second segment is read backwards, so for a chain A to V to B both directions point at V and
// enclose the inner angle: a straight chain reads 180, one that doubles back 0.
double angle_at_vertex(const std::vector<Segment>& w) {
    const Vector3d d1 = direction(world(w.front().start), world(w.front().end));
    const Vector3d d2 = direction(world(w.back().end), world(w.back().start));
    return acos_degrees(d1.dot(d2));
}

// With one segment the rotation's centre and first arm swap ends; with two, the turn from the first
// arm to the second about the vertical axis, -180 to 180 degrees.
double rotation_angle(std::vector<Segment>& w) {
    if (w.size() == 1) {
        Segment& s = w.front();
        // Saved before s.start is overwritten, since the new end is built from it. Each call with
        // a lone segment swaps again.
        const Vector3d start = world(s.start);
        s.start = s.end;
        s.end = MeasurePoint{start, nullptr};
        return 0;
    }
    if (w.size() != 2) return 0;
    const Vector3d d1 = direction(world(w.front().start), world(w.front().end));
    const Vector3d d2 = direction(world(w.back().end), world(w.back().start));
    // Only x and y enter, so height does not count. Arms at 170 and -170 degrees differ by -340,
    // which the corrections below turn into 20.
    double t = std::atan2(d2.y, d2.x) - std::atan2(d1.y, d1.x);
    if (t > OpenGL::pi) t -= 2 * OpenGL::pi;
    if (t <= -OpenGL::pi) t += 2 * OpenGL::pi;
    return t * degrees;
}

// Half of each edge list is counted, which takes it that every edge is listed twice: 24 entries
// make 12 edges.
double edge_count(const std::vector<Ifc_Product*>& products) {
    double n = 0;
    for (Ifc_Product* p : products)
        for (const auto& s : p->solids) {
            s->get_edges();
            n += static_cast<double>(s->edges.size()) / 2;
        }
    if (!products.empty()) {
        // The edges alone are read: packed faces stay packed.
        std::vector<Mapped_Mesh> reached;
        products.front()->collect_mapped_meshes(reached, true);
        for (const Mapped_Mesh& m : reached) {
            if (m.mesh == nullptr) continue;
            auto* mesh = const_cast<OpenGL::Solid*>(m.mesh);
            mesh->get_edges();
            n += static_cast<double>(mesh->edges.size()) / 2;
        }
    }
    return n;
}

// Corners are added solid by solid, so a point shared by two solids counts twice.
double corner_count(const std::vector<Ifc_Product*>& products) {
    double n = 0;
    for (Ifc_Product* p : products)
        for (const auto& s : p->solids) {
            s->build_corner_points();
            n += static_cast<double>(s->corners.size());
        }
    return n;
}

// Leaves r.value unconverted but fills r.item_values in display units. A branch whose picks are
// incomplete adds nothing, so the value stays 0. Kinds without a branch, such as 0 or 8, end in
// the total segment length.
void compute_value(Measurement& m, std::uint8_t kind, const Measure_Results_Settings& s, Measure_Results& r) {
    std::vector<Segment>& w = m.segments.segments;
    const AreaSelection& areas = m.areas;
    const int q = r.kind;
    const double factor = q >= 0 ? display_unit_factor(q, s.unit_system) : 1.0;
    // The value is stored unconverted because compute_measure_results multiplies it later; the
    // item is not touched again. With a factor of 1000, 2.5 stays 2.5 here and its item becomes
    // 2500.
    auto single = [&](double v, double item_factor) {
        r.value = v;
        r.item_values.push_back(v * item_factor);
    };
    if (kind == 6 || kind == 13) {
        std::vector<double> volumes;
        r.value = total_volume_of_measured_products(m.measured_products, volumes, r.zero_volume_products,
                                                    r.zero_volume_found, quantity_volume, 0);
        // The 0.001 turns kilograms into tonnes: 0.5 m³ at 7860 kg/m³ gives 3930 kg or 3.93 t.
        const double weight = kind == 13 ? (s.unit_kg ? 1.0 : 0.001) * s.density : 1.0;
        r.value *= weight;
        for (double v : volumes)
            r.item_values.push_back(v * weight * factor);
    } else if (mode_in(kind, {7, 14, 15, 19})) {
        r.value = areas.total_area(r.item_values, quantity_area, s.unit_system);
    } else if (kind == 12) {
        if (areas.size() >= 2) single(std::fabs(areas.oldest()->plane_distance(*areas.newest())), factor);
    } else if (kind == 16) {
        r.value = static_cast<double>(m.measured_products.size());
    } else if (mode_in(kind, {17, 18, 31})) {
        r.value = 0;
    } else if (kind == 20 || kind == 29) {
        // Only the second segment's length is the result; the first merely has to be there. Kind
        // 21 takes the third of three likewise.
        if (w.size() == 2) single(w[1].length(), factor);
    } else if (kind == 21) {
        if (w.size() == 3) single(w[2].length(), factor);
    } else if (kind == 22) {
        if (w.size() >= 2) {
            // Must come before area(); compute_components reuses this polygon without building it
            // again.
            m.build_measured_polygon();
            single(m.measured_polygon.area(), factor);
        }
    } else if (kind == 23) {
        if (!areas.empty()) single(angle_of_plane(areas), 1);
    } else if (kind == 24) {
        if (areas.size() >= 2) single(angle_between_planes(areas), 1);
    } else if (kind == 25) {
        double v = 0;
        if (!areas.empty()) {
            if (angle_axis_plane(areas, v)) {
                single(v, 1);
            } else {
                // The components and has_measurement are worked out after this, from the cleared
                // measurement.
                m.clear();
                r.cleared = true;
            }
        }
    } else if (kind == 26) {
        if (!w.empty()) single(angle_of_edge(w), 1);
    } else if (kind == 27) {
        if (w.size() == 2) single(angle_at_vertex(w), 1);
    } else if (kind == 30) {
        if (areas.size() >= 2 && !w.empty()) single(w.front().length(), factor);
    } else if (kind == 32) {
        r.value = rotation_angle(w);
    } else if (kind == 33) {
        r.value = edge_count(m.measured_products);
    } else if (kind == 34) {
        r.value = corner_count(m.measured_products);
    } else {
        r.value = total_segment_length(m.segments, r.item_values, quantity_length, s.unit_system);
    }
}

void compute_components(Measurement& m, std::uint8_t kind, const Measure_Results_Settings& s,
                        Measure_Results& r) {
    double* c = r.components;
    const std::vector<Segment>& w = m.segments.segments;
    if (mode_in(kind, {7, 14, 15, 19})) {
        for (const SelectedArea* a : m.areas.areas()) {
            if (a->faces.empty()) continue;
            const double v = a->area();
            const OpenGL::Vector3f n = a->faces.front()->normal;
            // The area is projected along z, x and y, in that order: 10 with normal (0.6, 0, 0.8)
            // gives 8, 6 and 0. Absolute values let opposite faces add up instead of cancelling.
            c[0] += std::fabs(n.z) * v;
            c[1] += std::fabs(n.x) * v;
            c[2] += std::fabs(n.y) * v;
        }
    } else if (kind == 17 || kind == 31) {
        if (w.empty()) return;
        // Signed coordinates of the last segment's start, relative to the origin in the settings.
        const Vector3d p = w.back().start.position - s.origin;
        c[0] = p.x, c[1] = p.y, c[2] = p.z;
    } else if (kind == 18) {
        if (w.empty()) return;
        const Vector3d d = world(w.front().end) - world(w.front().start);
        c[0] = d.x, c[1] = d.y, c[2] = d.z;
    } else if (kind == 22) {
        if (m.measured_polygon.first_face == nullptr) return;
        const OpenGL::Vector3f n = m.measured_polygon.first_face->normal;
        const double v = m.measured_polygon.area();
        c[0] = std::fabs(n.z) * v, c[1] = std::fabs(n.x) * v, c[2] = std::fabs(n.y) * v;
    } else {
        // Absolute steps are summed, so a path going 3 along x and back gives 6, not 0.
        for (const Segment& seg : w) {
            const Vector3d d = world(seg.end) - world(seg.start);
            c[0] += std::fabs(d.x), c[1] += std::fabs(d.y), c[2] += std::fabs(d.z);
        }
    }
}

} // namespace

Measure_Results compute_measure_results(Measurement& m, std::uint8_t kind,
                                        const Measure_Results_Settings& s) {
    Measure_Results r;
    r.kind = quantity_kind_of(kind, s.unit_kg);
    if (!(kind >= 6 && kind <= 34)) kind = 0;
    compute_value(m, kind, s, r);
    compute_components(m, kind, s, r);
    // Angles and counts have kind -1 and stay as they are. item_values is left out because scaling
    // it here would convert it twice.
    if (r.kind >= 0) {
        const double factor = display_unit_factor(r.kind, s.unit_system);
        r.value *= factor;
        for (double& c : r.components)
            c *= factor;
    }
    r.product_count = m.measured_products.size();
    r.has_measurement = !m.measured_products.empty() || !m.segments.segments.empty() || !m.areas.empty();
    return r;
}

// A precision outside 0 to 6 is pulled to the nearer end, so 9 shows 6 decimals.
QString measure_component_text(double value, const Measure_Results_Settings& s) {
    // The narrow text groups with a Latin-1 no-break space. The value is rounded first as the view's
    // labels round it (halves away from zero), not by printf's reading of the binary value, so that
    // 16.8675 reads 16.868 in both places.
    const int decimals = std::clamp(s.precision, 0, 6);
    return QString::fromLatin1(format_fixed(round_to_decimals(value, decimals), decimals, true, true));
}

// A single product without volume gets no star, as its plain 0 already tells.
QString measure_value_text(const Measure_Results& r, std::uint8_t kind, const Measure_Results_Settings& s) {
    if (kind == 16) return QString::number(static_cast<long long>(std::llround(r.value)));
    QString text = measure_component_text(r.value, s);
    if (r.zero_volume_found && !s.multiple && r.product_count >= 2) text += QLatin1Char('*');
    return text;
}

Measure_Results_Panel::Measure_Results_Panel(QWidget* parent, bool in_a_row) : QWidget(parent) {
    QBoxLayout* layout = in_a_row ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    if (in_a_row) layout->setContentsMargins(0, 0, 0, 0);
    // fields and captions have four places, filled in the order of the make calls, so those calls
    // must stay four and in the order value, x, y, z.
    int next_field = 0;
    auto make = [&](const char* name, const QString& caption) {
        // Each edit with its caption in a field of its own, so that the ribbon can show them apart.
        auto* field = new QWidget(this);
        auto* line = new QHBoxLayout(field);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption, field);
        auto* edit = new QLineEdit(field);
        edit->setObjectName(QString::fromLatin1(name));
        label->setBuddy(edit);
        line->addWidget(label);
        line->addWidget(edit);
        layout->addWidget(field);
        captions[next_field] = label;
        fields[next_field++] = field;
        return edit;
    };
    auto text = [](const char* key) { return to_qstring(program_texts.get(key)); };
    edit_measure = make("edit_measure", text("edit_measure"));
    edit_offset_x = make("edit_offset_x", text("edit_offset_x"));
    edit_offset_y = make("edit_offset_y", text("edit_offset_y"));
    edit_offset_z = make("edit_offset_z", text("edit_offset_z"));
    QLineEdit* components[3] = {edit_offset_x, edit_offset_y, edit_offset_z};
    // textEdited fires for typing but not for setText, so the panel's own updates do not count as
    // edits.
    for (int i = 0; i < 3; ++i)
        connect(components[i], &QLineEdit::textEdited, this, [this, i] { offset_edited[i] = true; });
    // components_editable_ starts true so that this call is not skipped by the early return and
    // really sets the edits read-only and grey.
    set_components_editable(false);
}

void Measure_Results_Panel::set_components_editable(bool editable) {
    if (editable == components_editable_) return;
    components_editable_ = editable;
    // Blue text where a value may be typed, grey where it is only read.
    const QColor text = editable ? QColor(0x00, 0x66, 0xCC) : QColor(0x80, 0x80, 0x80);
    for (QLineEdit* edit : {edit_offset_x, edit_offset_y, edit_offset_z}) {
        edit->setReadOnly(!editable);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, text);
        edit->setPalette(palette);
    }
}

// Overwrites whatever was typed into the components, so a caller that needs typed values must read
// them first. The returned reference is to results_, which the next call replaces.
const Measure_Results& Measure_Results_Panel::update_measure_results(Measurement& m, std::uint8_t kind,
                                                                     const Measure_Results_Settings& s) {
    results_ = compute_measure_results(m, kind, s);
    edit_measure->setText(measure_value_text(results_, kind, s));
    QLineEdit* components[3] = {edit_offset_x, edit_offset_y, edit_offset_z};
    for (int i = 0; i < 3; ++i) {
        components[i]->setText(measure_component_text(results_.components[i], s));
        offset_edited[i] = false;
    }
    return results_;
}
