#!/usr/bin/env python3
"""Writes one shared shape placed many times as an IFC4 file, the shape of a model whose
fittings all come from one type: a representation map of many small extruded boxes, placed
by every object through an IfcMappedItem of its own, all in one storey.

With --nested (the default) the map's representation holds --items IfcMappedItems, each
placing a map of one box; with --flat it holds the --items boxes themselves.

With --shared-shape every object names one IfcProductDefinitionShape of that representation
instead of a mapped item of its own.

With --turned every object's placement is turned by 7 degrees more than the one before, and its
mapped item's operator turns, mirrors and scales the shared shape in a cycle of five: a plain
IfcCartesianTransformationOperator3D turned a quarter, one scaled by 1.5, and
IfcCartesianTransformationOperator3DnonUniform scales (1, 0.5, 2), mirrored in y (Axis2 -y) and
mirrored in z (Axis3 -z, scales 1.2, 1.2, 0.8). --unit foot writes the lengths in feet (an
IfcConversionBasedUnit), the same model in metres.

Usage: make_mapped.py OUT.ifc [--objects N] [--items N] [--flat] [--shared-shape] [--turned]
                              [--unit mm|foot]
"""

import argparse
import math

from step_writer import guid, step_text, Writer


def real(value):
    # A STEP real: "2.5", "0.", "-1.25".
    return ("%.6f" % value).rstrip("0")


# Millimetres per file unit; the shapes below are written in millimetres.
UNIT_MM = 1.0


def point(w, x, y, z):
    return w.add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(x / UNIT_MM), real(y / UNIT_MM), real(z / UNIT_MM)))


def length(value):
    return real(value / UNIT_MM)


# The operators of --turned, by object number modulo 5: (class, Axis1, Axis2, Axis3, scales).
TURNED_OPERATORS = [
    ("IFCCARTESIANTRANSFORMATIONOPERATOR3D", (0, 1, 0), (-1, 0, 0), (0, 0, 1), (1.0,)),
    ("IFCCARTESIANTRANSFORMATIONOPERATOR3D", None, None, None, (1.5,)),
    ("IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM", None, None, None, (1.0, 0.5, 2.0)),
    ("IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM", (1, 0, 0), (0, -1, 0), (0, 0, 1), (1.0, 1.0, 1.0)),
    ("IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM", None, None, (0, 0, -1), (1.2, 1.2, 0.8)),
]


def direction(w, ratios):
    if ratios is None:
        return "$"
    return "#%d" % w.add("IFCDIRECTION((%s))" % ",".join(real(float(r)) for r in ratios))


def turned_operator(w, k, origin):
    kind, axis1, axis2, axis3, scales = TURNED_OPERATORS[k % len(TURNED_OPERATORS)]
    text = "%s(%s,%s,#%d,%s,%s" % (kind, direction(w, axis1), direction(w, axis2), origin, real(scales[0]),
                                   direction(w, axis3))
    if len(scales) == 3:
        text += ",%s,%s" % (real(scales[1]), real(scales[2]))
    return w.add(text + ")")


def box_solid(w, body_place, profile_place, z_axis, width, depth, height):
    profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (profile_place, length(width), length(depth)))
    return w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (profile, body_place, z_axis, length(height)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--objects", type=int, default=20000)
    parser.add_argument("--items", type=int, default=100)
    parser.add_argument("--flat", action="store_true")
    parser.add_argument("--shared-shape", action="store_true",
                        help="every object shows the shared representation itself, through one IfcProductDefinitionShape")
    parser.add_argument("--turned", action="store_true",
                        help="placements turned object by object, operators that turn, mirror and scale")
    parser.add_argument("--unit", choices=["mm", "foot"], default="mm")
    args = parser.parse_args()
    global UNIT_MM
    UNIT_MM = 304.8 if args.unit == "foot" else 1.0

    w = Writer()
    origin = point(w, 0, 0, 0)
    z_axis = w.add("IFCDIRECTION((0.,0.,1.))")
    x_axis = w.add("IFCDIRECTION((1.,0.,0.))")
    world = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (origin, z_axis, x_axis))
    context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#%d,$)" % world)
    body = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % context)
    if args.unit == "foot":
        metre = w.add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
        foot = w.add("IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#%d)" % metre)
        length_unit = w.add("IFCCONVERSIONBASEDUNIT(#%d,.LENGTHUNIT.,'FOOT',#%d)" % (
            w.add("IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0)"), foot))
    else:
        length_unit = w.add("IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)")
    angle = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    units = w.add("IFCUNITASSIGNMENT((#%d,#%d))" % (length_unit, angle))
    project = w.add("IFCPROJECT(%s,$,'Fittings',$,$,$,$,(#%d),#%d)" % (w.gid(), context, units))
    site_place = w.add("IFCLOCALPLACEMENT($,#%d)" % world)
    site = w.add("IFCSITE(%s,$,'Site',$,$,#%d,$,$,.ELEMENT.,$,$,$,$,$)" % (w.gid(), site_place))
    building_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (site_place, world))
    building = w.add("IFCBUILDING(%s,$,'Hall',$,$,#%d,$,$,.ELEMENT.,$,$,$)" % (w.gid(), building_place))
    storey_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (building_place, world))
    storey = w.add("IFCBUILDINGSTOREY(%s,$,'Ground',$,$,#%d,$,$,.ELEMENT.,0.)" % (w.gid(), storey_place))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), project, site))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), site, building))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), building, storey))

    profile_place = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add("IFCCARTESIANPOINT((0.,0.))"))
    # The shared shape: --items small boxes in a 10 x n grid, 12 mm apart.
    items = []
    if args.flat:
        for k in range(args.items):
            place = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % point(w, (k % 10) * 12.0, (k // 10) * 12.0, 0))
            items.append(box_solid(w, place, profile_place, z_axis, 8.0, 8.0, 20.0 + k % 7))
        kind = "SweptSolid"
    else:
        box = box_solid(w, world, profile_place, z_axis, 8.0, 8.0, 20.0)
        box_shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, box))
        box_map = w.add("IFCREPRESENTATIONMAP(#%d,#%d)" % (world, box_shape))
        for k in range(args.items):
            target = w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % point(
                w, (k % 10) * 12.0, (k // 10) * 12.0, 0))
            items.append(w.add("IFCMAPPEDITEM(#%d,#%d)" % (box_map, target)))
        kind = "MappedRepresentation"
    shared = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','%s',(%s))" % (
        body, kind, ",".join("#%d" % i for i in items)))
    shared_map = w.add("IFCREPRESENTATIONMAP(#%d,#%d)" % (world, shared))
    fitting_type = w.add("IFCBUILDINGELEMENTPROXYTYPE(%s,$,'Rack',$,$,$,(#%d),$,$,.NOTDEFINED.)" % (
        w.gid(), shared_map))
    identity = w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % origin)
    common_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shared) if args.shared_shape else None

    objects = []
    for i in range(args.objects):
        row, col = divmod(i, 200)
        if args.turned:
            turn = math.radians(7.0 * i)
            ref = w.add("IFCDIRECTION((%s,%s,0.))" % (real(math.cos(turn)), real(math.sin(turn))))
            where = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (point(w, col * 150.0, row * 150.0, 0), z_axis, ref))
        else:
            where = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % point(w, col * 150.0, row * 150.0, 0))
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, where))
        if common_shape is None:
            target = turned_operator(w, i, origin) if args.turned else identity
            mapped = w.add("IFCMAPPEDITEM(#%d,#%d)" % (shared_map, target))
            shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','MappedRepresentation',(#%d))" % (body, mapped))
            product_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
        else:
            product_shape = common_shape
        objects.append(w.add("IFCBUILDINGELEMENTPROXY(%s,$,%s,$,$,#%d,#%d,$,.ELEMENT.)" % (
            w.gid(), step_text("Rack %d" % (i + 1)), place, product_shape)))

    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(%s),#%d)" % (
        w.gid(), ",".join("#%d" % m for m in objects), storey))
    w.add("IFCRELDEFINESBYTYPE(%s,$,$,$,(%s),#%d)" % (
        w.gid(), ",".join("#%d" % m for m in objects), fitting_type))

    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n")
        f.write("FILE_NAME('mapped.ifc','2026-01-01T00:00:00',(''),(''),'make_mapped.py','make_mapped.py','');\n")
        f.write("FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n")
        f.write("\n".join(w.lines))
        f.write("\nENDSEC;\nEND-ISO-10303-21;\n")


if __name__ == "__main__":
    main()
