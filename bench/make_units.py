#!/usr/bin/env python3
"""Writes a small building in a chosen length unit, placed far from the origin, the shape of a
Revit export in feet or a georeferenced site: a site whose placement lies --offset metres out
(turned by --turn degrees about the vertical), two walls of 10 ft by 10 ft by 0.5 ft (3.048 m,
3.048 m and 0.1524 m whatever the unit), a slab, and --copies boxes of one shared representation
map, each 1 ft square and 2 ft high, in a row 2 ft apart. Every wall carries its length, area and
volume in an element quantity and a property of its length, all in the file's units.

--grid adds a grid of two axes each way, 10 ft apart, with a column of 1 ft square and 10 ft high
placed by an IfcGridPlacement at each crossing; --radians assigns the plane angle unit in radians
(degrees otherwise) and --revolved adds a 1 ft square revolved a quarter turn in it.

--unit foot, inch, yard, mile, mm or m; --length-only leaves the area and volume units out of the
assignment (the file's areas and volumes are then in the square and cube of its length unit, as the
walls' quantities are written); --schema IFC2X3 or IFC4 (IFC4 adds an IfcMapConversion with
--eastings/--northings, in metres); --true-north DEG turns the context's true north.

Usage: make_units.py OUT.ifc [--unit foot] [--schema IFC4] [--offset X,Y,Z] [--turn DEG]
                             [--true-north DEG] [--copies N] [--eastings M] [--northings M] [--stray]
                             [--length-only] [--grid] [--radians] [--revolved]
"""

import argparse
import math

from step_writer import step_real as real, step_text, Writer as Step_Writer

UNIT_METRES = {"foot": 0.3048, "inch": 0.0254, "yard": 0.9144, "mile": 1609.344, "mm": 0.001, "m": 1.0}
FOOT = 0.3048


class Writer(Step_Writer):
    def __init__(self, unit):
        super().__init__()
        self.metres = UNIT_METRES[unit]

    def length(self, metres):
        # A length in metres written in the file's unit.
        return real(metres / self.metres)

    def point(self, x, y, z):
        return self.add("IFCCARTESIANPOINT((%s,%s,%s))" % (self.length(x), self.length(y), self.length(z)))


def units(w, unit, length_only=False, radians=False):
    dims = w.add("IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0)")
    area_dims = w.add("IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0)")
    volume_dims = w.add("IFCDIMENSIONALEXPONENTS(3,0,0,0,0,0,0)")
    metre = w.add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
    square = w.add("IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)")
    cubic = w.add("IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.)")
    out = []
    if unit == "m":
        out = [metre, square, cubic]
    elif unit == "mm":
        out = [w.add("IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)"), square, cubic]
    else:
        name = {"foot": "FOOT", "inch": "INCH", "yard": "YARD", "mile": "MILE"}[unit]
        f = UNIT_METRES[unit]
        m = w.add("IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(%s),#%d)" % (real(f), metre))
        out.append(w.add("IFCCONVERSIONBASEDUNIT(#%d,.LENGTHUNIT.,'%s',#%d)" % (dims, name, m)))
        am = w.add("IFCMEASUREWITHUNIT(IFCAREAMEASURE(%s),#%d)" % (real(f * f), square))
        out.append(w.add("IFCCONVERSIONBASEDUNIT(#%d,.AREAUNIT.,'SQUARE %s',#%d)" % (area_dims, name, am)))
        vm = w.add("IFCMEASUREWITHUNIT(IFCVOLUMEMEASURE(%s),#%d)" % (real(f * f * f), cubic))
        out.append(w.add("IFCCONVERSIONBASEDUNIT(#%d,.VOLUMEUNIT.,'CUBIC %s',#%d)" % (volume_dims, name, vm)))
    if length_only:
        out = out[:1]
    radian = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    if radians:
        out.append(radian)
        return w.add("IFCUNITASSIGNMENT((%s))" % ",".join("#%d" % u for u in out))
    am = w.add("IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#%d)" % radian)
    degree = w.add("IFCCONVERSIONBASEDUNIT(#%d,.PLANEANGLEUNIT.,'DEGREE',#%d)" % (
        w.add("IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0)"), am))
    out.append(degree)
    return w.add("IFCUNITASSIGNMENT((%s))" % ",".join("#%d" % u for u in out))


def box(w, body, place_xyz, size, z_axis, profile_place, turn=0.0):
    # An extruded box in metres: its corner at place_xyz, size (x, y, z), its profile centred.
    sx, sy, sz = size
    ref = w.add("IFCDIRECTION((%s,%s,0.))" % (real(math.cos(math.radians(turn))), real(math.sin(math.radians(turn)))))
    place = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (w.point(*place_xyz), z_axis, ref))
    centre = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add("IFCCARTESIANPOINT((%s,%s))" % (
        w.length(sx / 2), w.length(sy / 2))))
    del profile_place
    profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (centre, w.length(sx), w.length(sy)))
    solid = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (profile, place, z_axis, w.length(sz)))
    return w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, solid))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--unit", choices=sorted(UNIT_METRES), default="foot")
    parser.add_argument("--schema", choices=["IFC2X3", "IFC4"], default="IFC4")
    parser.add_argument("--offset", default="0,0,0", help="the site's placement in metres")
    parser.add_argument("--turn", type=float, default=0.0, help="the site's turn about z in degrees")
    parser.add_argument("--true-north", type=float, default=0.0)
    parser.add_argument("--copies", type=int, default=3)
    parser.add_argument("--eastings", type=float, default=None)
    parser.add_argument("--northings", type=float, default=0.0)
    parser.add_argument("--length-only", action="store_true",
                        help="no area or volume unit in the assignment")
    parser.add_argument("--grid", action="store_true", help="columns placed at the crossings of a grid")
    parser.add_argument("--radians", action="store_true", help="the plane angle unit in radians")
    parser.add_argument("--revolved", action="store_true", help="a square revolved a quarter turn")
    parser.add_argument("--stray", action="store_true",
                        help="adds a 1 ft marker at the file's origin, outside the site's placement")
    args = parser.parse_args()
    ox, oy, oz = (float(v) for v in args.offset.split(","))

    w = Writer(args.unit)
    origin = w.point(0, 0, 0)
    z_axis = w.add("IFCDIRECTION((0.,0.,1.))")
    x_axis = w.add("IFCDIRECTION((1.,0.,0.))")
    world = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (origin, z_axis, x_axis))
    north = w.add("IFCDIRECTION((%s,%s))" % (real(-math.sin(math.radians(args.true_north))),
                                             real(math.cos(math.radians(args.true_north)))))
    context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#%d,#%d)" % (world, north))
    body = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % context)
    unit_assignment = units(w, args.unit, args.length_only, args.radians)
    project = w.add("IFCPROJECT(%s,$,'Units %s',$,$,$,$,(#%d),#%d)" % (
        w.gid(), args.unit, context, unit_assignment))
    if args.schema == "IFC4" and args.eastings is not None:
        crs = w.add("IFCPROJECTEDCRS('EPSG:32633',$,$,$,$,$,$)")
        w.add("IFCMAPCONVERSION(#%d,#%d,%s,%s,0.,1.,0.,$)" % (
            context, crs, w.length(args.eastings), w.length(args.northings)))

    turn = math.radians(args.turn)
    site_ref = w.add("IFCDIRECTION((%s,%s,0.))" % (real(math.cos(turn)), real(math.sin(turn))))
    site_axes = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (w.point(ox, oy, oz), z_axis, site_ref))
    site_place = w.add("IFCLOCALPLACEMENT($,#%d)" % site_axes)
    site = w.add("IFCSITE(%s,$,'Site',$,$,#%d,$,$,.ELEMENT.,$,$,$,$,$)" % (w.gid(), site_place))
    building_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (site_place, world))
    if args.schema == "IFC4":
        building = w.add("IFCBUILDING(%s,$,'Building',$,$,#%d,$,$,.ELEMENT.,$,$,$)" % (w.gid(), building_place))
    else:
        building = w.add("IFCBUILDING(%s,$,'Building',$,$,#%d,$,$,.ELEMENT.,$,$,$)" % (w.gid(), building_place))
    storey_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (building_place, world))
    storey = w.add("IFCBUILDINGSTOREY(%s,$,'Level 1',$,$,#%d,$,$,.ELEMENT.,0.)" % (w.gid(), storey_place))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), project, site))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), site, building))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), building, storey))

    products = []
    length_m, height_m, thick_m = 10 * FOOT, 10 * FOOT, 0.5 * FOOT
    wall_kind = "IFCWALL" if args.schema == "IFC4" else "IFCWALLSTANDARDCASE"
    for k, (at, turn_deg) in enumerate([((0, 0, 0), 0.0), ((0, 0, 0), 90.0)]):
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (
            w.point(*at), z_axis, w.add("IFCDIRECTION((%s,%s,0.))" % (
                real(round(math.cos(math.radians(turn_deg)), 12)),
                real(round(math.sin(math.radians(turn_deg)), 12))))))))
        shape = box(w, body, (0, 0, 0), (length_m, thick_m, height_m), z_axis, None)
        pds = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
        tail = ",$" if args.schema == "IFC4" else ""
        wall = w.add("%s(%s,$,%s,$,$,#%d,#%d,$%s)" % (wall_kind, w.gid(), step_text("Wall %d" % (k + 1)),
                                                      place, pds, tail))
        products.append(wall)
        q_len = w.add("IFCQUANTITYLENGTH('Length',$,$,%s%s)" % (w.length(length_m), ",$" if args.schema == "IFC4" else ""))
        q_area = w.add("IFCQUANTITYAREA('GrossSideArea',$,$,%s%s)" % (
            real(length_m * height_m / w.metres ** 2), ",$" if args.schema == "IFC4" else ""))
        q_vol = w.add("IFCQUANTITYVOLUME('GrossVolume',$,$,%s%s)" % (
            real(length_m * height_m * thick_m / w.metres ** 3), ",$" if args.schema == "IFC4" else ""))
        quantities = w.add("IFCELEMENTQUANTITY(%s,$,'Qto_WallBaseQuantities',$,$,(#%d,#%d,#%d))" % (
            w.gid(), q_len, q_area, q_vol))
        w.add("IFCRELDEFINESBYPROPERTIES(%s,$,$,$,(#%d),#%d)" % (w.gid(), wall, quantities))
        prop = w.add("IFCPROPERTYSINGLEVALUE('Unconnected Height',$,IFCLENGTHMEASURE(%s),$)" % w.length(height_m))
        pset = w.add("IFCPROPERTYSET(%s,$,'Dimensions',$,(#%d))" % (w.gid(), prop))
        w.add("IFCRELDEFINESBYPROPERTIES(%s,$,$,$,(#%d),#%d)" % (w.gid(), wall, pset))

    slab_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, world))
    slab_shape = box(w, body, (0, 0, -thick_m), (length_m, length_m, thick_m), z_axis, None)
    slab = w.add("IFCSLAB(%s,$,'Slab',$,$,#%d,#%d,$,.FLOOR.%s)" % (
        w.gid(), slab_place, w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % slab_shape),
        "" if args.schema == "IFC2X3" else ""))
    products.append(slab)

    shared = box(w, body, (0, 0, 0), (FOOT, FOOT, 2 * FOOT), z_axis, None)
    shared_map = w.add("IFCREPRESENTATIONMAP(#%d,#%d)" % (world, shared))
    identity = w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % origin)
    for i in range(args.copies):
        where = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % w.point(2 * FOOT * (i + 1), 2 * FOOT, 0))
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, where))
        mapped = w.add("IFCMAPPEDITEM(#%d,#%d)" % (shared_map, identity))
        shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','MappedRepresentation',(#%d))" % (body, mapped))
        pds = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
        products.append(w.add("IFCBUILDINGELEMENTPROXY(%s,$,%s,$,$,#%d,#%d,$,%s)" % (
            w.gid(), step_text("Box %d" % (i + 1)), place, pds, ".ELEMENT." if args.schema == "IFC4" else "$")))

    grid = None
    if args.grid:
        # Axes "1" and "2" along x at y = 0 and 10 ft, "A" and "B" along y at x = 0 and 10 ft,
        # each drawn 2 ft past the others; the grid placed 5 ft east of the storey.
        def axis(tag, a, b):
            line = w.add("IFCPOLYLINE((#%d,#%d))" % tuple(
                w.add("IFCCARTESIANPOINT((%s,%s))" % (w.length(x), w.length(y))) for x, y in (a, b)))
            return w.add("IFCGRIDAXIS('%s',#%d,.T.)" % (tag, line))
        lo, hi = -2 * FOOT, 12 * FOOT
        u_axes = [axis(str(k + 1), (lo, 10 * FOOT * k), (hi, 10 * FOOT * k)) for k in range(2)]
        v_axes = [axis("AB"[k], (10 * FOOT * k, lo), (10 * FOOT * k, hi)) for k in range(2)]
        grid_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, w.add(
            "IFCAXIS2PLACEMENT3D(#%d,$,$)" % w.point(5 * FOOT, 0, 0))))
        column_shape = box(w, body, (-FOOT / 2, -FOOT / 2, 0), (FOOT, FOOT, 10 * FOOT), z_axis, None)
        column_pds = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % column_shape)
        for u in u_axes:
            for v in v_axes:
                crossing = w.add("IFCVIRTUALGRIDINTERSECTION((#%d,#%d),(0.,0.))" % (u, v))
                at = w.add("IFCGRIDPLACEMENT(#%d,$)" % crossing)
                tail = ",$" if args.schema == "IFC4" else ""
                products.append(w.add("IFCCOLUMN(%s,$,%s,$,$,#%d,#%d,$%s)" % (
                    w.gid(), step_text("Column %d" % (len(products) + 1)), at, column_pds, tail)))
        grid = w.add("IFCGRID(%s,$,'Grid',$,$,#%d,$,(%s),(%s),$%s)" % (
            w.gid(), grid_place, ",".join("#%d" % a for a in u_axes), ",".join("#%d" % a for a in v_axes),
            ",$" if args.schema == "IFC4" else ""))
        products.append(grid)

    if args.revolved:
        # A 1 ft square 1 ft out from the y axis, turned a quarter about it: x 0..2 ft, z -2..0 ft.
        profile_at = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add("IFCCARTESIANPOINT((%s,%s))" % (
            w.length(1.5 * FOOT), w.length(0.5 * FOOT))))
        square = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (profile_at, w.length(FOOT), w.length(FOOT)))
        y_axis = w.add("IFCAXIS1PLACEMENT(#%d,#%d)" % (origin, w.add("IFCDIRECTION((0.,1.,0.))")))
        quarter = real(math.pi / 2) if args.radians else "90."
        solid = w.add("IFCREVOLVEDAREASOLID(#%d,$,#%d,%s)" % (square, y_axis, quarter))
        shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, solid))
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, world))
        products.append(w.add("IFCBUILDINGELEMENTPROXY(%s,$,'Revolved',$,$,#%d,#%d,$,%s)" % (
            w.gid(), place, w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape),
            ".ELEMENT." if args.schema == "IFC4" else "$")))

    if args.stray:
        # Exports often keep a survey or base point marker at the file's own origin.
        marker_place = w.add("IFCLOCALPLACEMENT($,#%d)" % world)
        marker_shape = box(w, body, (0, 0, 0), (FOOT, FOOT, FOOT), z_axis, None)
        products.append(w.add("IFCBUILDINGELEMENTPROXY(%s,$,'Origin marker',$,$,#%d,#%d,$,%s)" % (
            w.gid(), marker_place, w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % marker_shape),
            ".ELEMENT." if args.schema == "IFC4" else "$")))

    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(%s),#%d)" % (
        w.gid(), ",".join("#%d" % m for m in products), storey))

    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n")
        f.write("FILE_NAME('units.ifc','2026-01-01T00:00:00',(''),(''),'make_units.py','make_units.py','');\n")
        f.write("FILE_SCHEMA(('%s'));\nENDSEC;\nDATA;\n" % args.schema)
        f.write("\n".join(w.lines))
        f.write("\nENDSEC;\nEND-ISO-10303-21;\n")


if __name__ == "__main__":
    main()
