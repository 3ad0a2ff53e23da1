#!/usr/bin/env python3
"""Writes one wall cut by many box openings as an IFC4 file: an IfcWallStandardCase whose
body is an extruded rectangle, and N IfcOpeningElements, each an extruded square running
through the wall's thickness, in rows and columns over the wall's face, each voiding the
wall through an IfcRelVoidsElement. A screen or a perforated facade panel looks like it.

Usage: make_perforated_wall.py OUT.ifc [--openings N] [--columns C] [--far METRES]

With --far D the wall stands 2D metres out along x and a post 200 mm square stands at the origin:
the model's centre (which the load moves to the origin) lies halfway, so the wall is cut D metres
from it, as a building far from a site's other parts is.
"""

import argparse
import math

from step_writer import guid, step_text, Writer


def real(value):
    return ("%.6f" % value).rstrip("0")


# Millimetres: the wall is 200 thick, the openings 200 square on a 400 pitch with a 300 border.
thickness = 200.0
size = 200.0
pitch = 400.0
border = 300.0


def write(out, openings, columns, far=0.0):
    rows = max(1, math.ceil(openings / columns))
    length = 2 * border + (columns - 1) * pitch + size
    height = 2 * border + (rows - 1) * pitch + size
    w = Writer()
    origin = w.add("IFCCARTESIANPOINT((0.,0.,0.))")
    z_axis = w.add("IFCDIRECTION((0.,0.,1.))")
    y_axis = w.add("IFCDIRECTION((0.,1.,0.))")
    x_axis = w.add("IFCDIRECTION((1.,0.,0.))")
    world = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (origin, z_axis, x_axis))
    context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#%d,$)" % world)
    body = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % context)
    length_unit = w.add("IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)")
    angle = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    units = w.add("IFCUNITASSIGNMENT((#%d,#%d))" % (length_unit, angle))
    project = w.add("IFCPROJECT(%s,$,'Screen',$,$,$,$,(#%d),#%d)" % (w.gid(), context, units))
    site_place = w.add("IFCLOCALPLACEMENT($,#%d)" % world)
    site = w.add("IFCSITE(%s,$,'Site',$,$,#%d,$,$,.ELEMENT.,$,$,$,$,$)" % (w.gid(), site_place))
    building_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (site_place, world))
    building = w.add("IFCBUILDING(%s,$,'Building',$,$,#%d,$,$,.ELEMENT.,$,$,$)" % (w.gid(), building_place))
    storey_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (building_place, world))
    storey = w.add("IFCBUILDINGSTOREY(%s,$,'Ground',$,$,#%d,$,$,.ELEMENT.,0.)" % (w.gid(), storey_place))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), project, site))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), site, building))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), building, storey))

    # The wall: a rectangle length x thickness centred on (length / 2, 0), extruded upwards.
    profile_centre = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add(
        "IFCCARTESIANPOINT((%s,0.))" % real(length / 2)))
    profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (profile_centre, real(length), real(thickness)))
    solid = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (profile, world, z_axis, real(height)))
    shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, solid))
    wall_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
    wall_at = world
    if far:
        wall_at = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % w.add("IFCCARTESIANPOINT((%s,0.,0.))" % real(2000 * far)))
        post_profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,$,200.,200.)")
        post_solid = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,3000.)" % (post_profile, world, z_axis))
        post_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % w.add(
            "IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, post_solid)))
        post = w.add("IFCCOLUMN(%s,$,'Post',$,$,#%d,#%d,$,.COLUMN.)" % (
            w.gid(), w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, world)), post_shape))
        w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(#%d),#%d)" % (w.gid(), post, storey))
    wall_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, wall_at))
    wall = w.add("IFCWALLSTANDARDCASE(%s,$,'Screen wall',$,$,#%d,#%d,$,.SOLIDWALL.)" % (
        w.gid(), wall_place, wall_shape))
    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(#%d),#%d)" % (w.gid(), wall, storey))

    # Each opening: a square profile in the wall's x-z plane, extruded along y through the wall
    # from 100 in front of it to 100 behind it.
    square_place = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add("IFCCARTESIANPOINT((0.,0.))"))
    square = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (square_place, real(size), real(size)))
    through = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (
        square, world, z_axis, real(thickness + 200)))
    through_shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, through))
    opening_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % through_shape)
    minus_y = w.add("IFCDIRECTION((0.,-1.,0.))")
    for i in range(openings):
        row, col = divmod(i, columns)
        x = border + size / 2 + col * pitch
        z = border + size / 2 + row * pitch
        # The extrusion's z runs along -y of the wall, its x along the wall's x; it starts at
        # y = thickness / 2 + 100 and ends at -(thickness / 2 + 100).
        where = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (
            w.add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(x), real(thickness / 2 + 100), real(z))), minus_y, x_axis))
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (wall_place, where))
        opening = w.add("IFCOPENINGELEMENT(%s,$,%s,$,$,#%d,#%d,$,.OPENING.)" % (
            w.gid(), step_text("Opening %d" % (i + 1)), place, opening_shape))
        w.add("IFCRELVOIDSELEMENT(%s,$,$,$,#%d,#%d)" % (w.gid(), wall, opening))

    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n")
        f.write("FILE_NAME('wall.ifc','2026-01-01T00:00:00',(''),(''),'make_perforated_wall.py','','');\n")
        f.write("FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n")
        f.write("\n".join(w.lines))
        f.write("\nENDSEC;\nEND-ISO-10303-21;\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--openings", type=int, default=1000)
    parser.add_argument("--columns", type=int, default=50)
    parser.add_argument("--far", type=float, default=0.0)
    args = parser.parse_args()
    write(args.out, args.openings, max(1, args.columns), args.far)


if __name__ == "__main__":
    main()
