/*
 * Builds the closed cross-section outlines of I-shaped profiles from their step record. The
 * constructors copy the dimensions, and make_outline later walks a pen round the section in
 * relative moves centred on the origin. Each walk starts at the bottom-left corner and ends on the
 * left edge above it, leaving the last side implicit. apply_position comes last because the walk
 * knows nothing of the profile's placement.
 */
#include "model/geometry/ifc_ishape_profiles.h"

#include "model/core/ifc_model_globals.h"

#include "step/step_entity.h"

namespace {

// A pen that appends its position after every move.
struct Outline_Pen {
    Dptr_vct<OpenGL::Vector3d>& points;
    OpenGL::Vector3d at;

    void move(double dx, double dy) {
        at += OpenGL::Vector3d(dx, dy, 0);
        points.add(at);
    }
    // A quarter fillet's inner points, then its end; nothing for radius 0.
    void arc(double r, int quadrant, bool reverse, double dx, double dy) {
        // A move of zero length would add the corner a second time.
        if (r == 0) return;
        if (reverse)
            append_fillet_arc_reverse(at, r, quadrant, points);
        else
            append_fillet_arc(at, r, quadrant, points);
        // Runs after the fillet call, which needs the pen still at the arc's start.
        move(dx, dy);
    }
};

} // namespace

Ifc_IShape_Profile_Def_4::Ifc_IShape_Profile_Def_4(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    // Indices 0 to 2 hold the profile type, name and position.
    OverallWidth = record.get_abs_real(3);
    OverallDepth = record.get_abs_real(4);
    WebThickness = record.get_abs_real(5);
    FlangeThickness = record.get_abs_real(6);
    FilletRadius = record.get_abs_real(7);
    FlangeEdgeRadius = record.get_abs_real(8);
    FlangeSlope = record.get_abs_real(9);
}

void Ifc_IShape_Profile_Def_4::make_outline() {
    if (!begin_outline()) return;
    const double w = OverallWidth, d = OverallDepth, tw = WebThickness, tf = FlangeThickness;
    const double r = FilletRadius, e = FlangeEdgeRadius;
    // Straight part of a flange's inner edge: width 200, web 10, fillet 12 and edge radius 3 leave
    // 95 - 12 - 3 = 80.
    const double m = (w - tw) / 2 - r - e;
    const double h = d - 2 * tf - 2 * r;
    Outline_Pen pen{outline, OpenGL::Vector3d(-w / 2, -d / 2, 0)};
    outline.add(pen.at);
    pen.move(w, 0);
    pen.move(0, tf - e);
    pen.arc(e, 1, false, -e, e);
    pen.move(-m, 0);
    // Web fillets are concave, so their quarter circle is run backwards; the convex flange edges
    // run forwards.
    pen.arc(r, 3, true, -r, r);
    pen.move(0, h);
    pen.arc(r, 2, true, r, r);
    pen.move(m, 0);
    pen.arc(e, 4, false, e, e);
    pen.move(0, tf - e);
    pen.move(-w, 0);
    pen.move(0, -(tf - e));
    pen.arc(e, 3, false, e, -e);
    pen.move(m, 0);
    pen.arc(r, 1, true, r, -r);
    pen.move(0, -h);
    pen.arc(r, 4, true, -r, -r);
    pen.move(-m, 0);
    pen.arc(e, 2, false, -e, -e);
    apply_position();
}

Ifc_Asymmetric_IShape_Profile_Def_4::Ifc_Asymmetric_IShape_Profile_Def_4(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    BottomFlangeWidth = record.get_real(3);
    OverallDepth = record.get_real(4);
    WebThickness = record.get_real(5);
    BottomFlangeThickness = record.get_real(6);
    BottomFlangeFilletRadius = record.get_real(7);
    TopFlangeWidth = record.get_real(8);
    TopFlangeThickness = record.get_real(9);
    TopFlangeFilletRadius = record.get_real(10);
    // The edge radii and slopes follow both flanges' sizes in the record.
    BottomFlangeEdgeRadius = record.get_real(11);
    BottomFlangeSlope = record.get_real(12);
    TopFlangeEdgeRadius = record.get_real(13);
    TopFlangeSlope = record.get_real(14);
}

void Ifc_Asymmetric_IShape_Profile_Def_4::make_outline() {
    if (!begin_outline()) return;
    const double wb = BottomFlangeWidth, wt = TopFlangeWidth, d = OverallDepth, tw = WebThickness;
    const double tb = BottomFlangeThickness, tt = TopFlangeThickness;
    Outline_Pen pen{outline, OpenGL::Vector3d(-wb / 2, -d / 2, 0)};
    outline.add(pen.at);
    pen.move(wb, 0);
    pen.move(0, tb);
    pen.move(-(wb - tw) / 2, 0);
    pen.move(0, d - tb - tt);
    // The top overhang has its own width: top 100 and web 10 give 45, whatever the bottom flange
    // measures.
    pen.move((wt - tw) / 2, 0);
    pen.move(0, tt);
    pen.move(-wt, 0);
    pen.move(0, -tt);
    pen.move((wt - tw) / 2, 0);
    pen.move(0, -(d - tb - tt));
    pen.move(-(wb - tw) / 2, 0);
    apply_position();
}
