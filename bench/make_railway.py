#!/usr/bin/env python3
"""Writes a railway track of --km kilometres along one IFC4X3 alignment, as an alignment-based
export lays it out, half a million metres east and five million north in a projected system
(--east, --north; an IfcMapConversion names it): every kilometre a straight of 400 m, an entry
clothoid of 100 m, a circular curve of 1,500 m radius and 300 m, an exit clothoid of 100 m and a
straight of 100 m, the curves turning left and right in turn; in height a grade of +1% or -1% and a
vertical circle of 20,000 m (a crest, then a sag) to the opposite grade over the last 400 m.

A sleeper every --spacing metres (0.6: 33,333 on 20 km) is an IfcTrackElement of one shared
representation map (a block of 2.6 m by 0.26 m by 0.2 m centred on its placement), placed by an
IfcLinearPlacement at its distance along the gradient curve; the two rails are IfcRail pieces of
--rail-piece metres (100), each an IfcSectionedSolidHorizontal of a rail's rectangle 0.75 m each side
of the alignment between two IfcAxis2PlacementLinear positions.

--unit foot writes every length in feet (the same railway; its file's numbers are those of metres
divided by 0.3048). The script prints `expected NAME guid=GLOBALID at=x,y,z` in metres for the first sleeper, the
middle one and the last, where their placements lie by the alignment's formulas (the clothoid by
its Fresnel series), to check bench/load_model's boxes against.

Usage: make_railway.py OUT.ifc [--km 20] [--spacing 0.6] [--rail-piece 100] [--unit m|foot]
                               [--east 500000] [--north 5000000]
"""

import argparse
import math

from step_writer import step_real as real, Writer as Step_Writer

FOOT = 0.3048


# ---------------------------------------------------------------- the layout by its formulas


def fresnel_series(a, t):
    """x = int cos(u^2 / 2a^2), y = int sin(u^2 / 2a^2) from 0 to t >= 0, by their power series."""
    k = 1 / (2 * a * a)
    x = y = 0.0
    power, factorial = t, 1.0
    for m in range(40):
        if m > 0:
            power *= k * t * t
            factorial *= m
        term = (1 if (m // 2) % 2 == 0 else -1) * power / ((2 * m + 1) * factorial)
        if m % 2 == 0:
            x += term
        else:
            y += term
    return x, y


def clothoid_point(a, sense, t):
    """The clothoid turning by sense * t|t| / 2a^2: x odd in t, y even."""
    x, y = fresnel_series(a, abs(t))
    return (x if t >= 0 else -x), sense * y


class Piece:
    def __init__(self, kind, length, sense=0, radius=0.0, start_t=0.0):
        self.kind, self.length, self.sense, self.radius, self.start_t = kind, length, sense, radius, start_t


def layout_pieces(km):
    spiral, radius, arc = 100.0, 1500.0, 300.0
    pieces = []
    for k in range(km):
        sense = 1 if k % 2 == 0 else -1
        pieces += [
            Piece("line", 400.0),
            Piece("clothoid", spiral, sense, radius, 0.0),
            Piece("circle", arc, sense, radius),
            Piece("clothoid", spiral, sense, radius, -spiral),
            Piece("line", 100.0),
        ]
    return pieces


def advance(p, piece, s):
    x, y, h = p
    if piece.kind == "line":
        return x + s * math.cos(h), y + s * math.sin(h), h
    if piece.kind == "circle":
        r = piece.radius * piece.sense
        cx, cy = x - r * math.sin(h), y + r * math.cos(h)
        h1 = h + s / r
        return cx + r * math.sin(h1), cy - r * math.cos(h1), h1
    a = math.sqrt(piece.radius * piece.length)
    t0 = piece.start_t
    x0, y0 = clothoid_point(a, piece.sense, t0)
    x1, y1 = clothoid_point(a, piece.sense, t0 + s)
    h0 = piece.sense * t0 * abs(t0) / (2 * a * a)
    h1 = piece.sense * (t0 + s) * abs(t0 + s) / (2 * a * a)
    turn = h - h0
    dx, dy = x1 - x0, y1 - y0
    return (x + math.cos(turn) * dx - math.sin(turn) * dy, y + math.sin(turn) * dx + math.cos(turn) * dy,
            h + h1 - h0)


class Plan:
    def __init__(self, pieces, start):
        self.pieces = pieces
        self.starts = []
        p, d = start, 0.0
        for piece in pieces:
            self.starts.append((d, p))
            p = advance(p, piece, piece.length)
            d += piece.length
        self.length = d

    def at(self, d):
        lo, hi = 0, len(self.pieces) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.starts[mid][0] <= d:
                lo = mid
            else:
                hi = mid - 1
        d0, p = self.starts[lo]
        return advance(p, self.pieces[lo], min(d - d0, self.pieces[lo].length))


VERTICAL_RADIUS = 20000.0
GRADE = 0.01


def profile_pieces(km, height):
    """(kind, start distance, start height, start angle, end angle, horizontal length) of each
    vertical piece: a kilometre is a grade and a circle from it to the opposite grade."""
    pieces = []
    x, z = 0.0, height
    t = math.atan(GRADE)
    circle_length = 2 * VERTICAL_RADIUS * math.sin(t)
    for k in range(km):
        t1 = t if k % 2 == 0 else -t
        line_length = 1000.0 - circle_length
        pieces.append(("line", x, z, t1, t1, line_length))
        x += line_length
        z += math.tan(t1) * line_length
        pieces.append(("circle", x, z, t1, -t1, circle_length))
        x += circle_length
        # Symmetric about the circle's top (or bottom): the height comes back to where it began.
    return pieces


def height_at(pieces, d):
    for i in range(len(pieces) - 1, -1, -1):
        kind, x1, z1, t1, t2, _ = pieces[i]
        if d >= x1 - 1e-9 or i == 0:
            break
    if kind == "line":
        return z1 + math.tan(t1) * (d - x1)
    side = -1 if t1 > t2 else 1
    xc = x1 - side * VERTICAL_RADIUS * math.sin(t1)
    zc = z1 + side * VERTICAL_RADIUS * math.cos(t1)
    return zc - side * math.sqrt(VERTICAL_RADIUS ** 2 - (d - xc) ** 2)


# ---------------------------------------------------------------- the file


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--km", type=int, default=20)
    parser.add_argument("--spacing", type=float, default=0.6)
    parser.add_argument("--rail-piece", type=float, default=100.0)
    parser.add_argument("--unit", choices=["m", "foot"], default="m")
    parser.add_argument("--east", type=float, default=500000.0)
    parser.add_argument("--north", type=float, default=5000000.0)
    args = parser.parse_args()
    unit = FOOT if args.unit == "foot" else 1.0

    def length(metres):
        return real(metres / unit)

    start_height = 120.0
    plan = Plan(layout_pieces(args.km), (args.east, args.north, 0.3))
    profile = profile_pieces(args.km, start_height)

    w = Step_Writer()
    origin3 = w.add("IFCCARTESIANPOINT((0.,0.,0.))")
    up = w.add("IFCDIRECTION((0.,0.,1.))")
    world = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % origin3)
    context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#%d,$)" % world)
    body = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % context)
    axis_context = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Axis','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)"
                         % context)
    if args.unit == "foot":
        metre = w.add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
        exponents = w.add("IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0)")
        measure = w.add("IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#%d)" % metre)
        length_unit = w.add("IFCCONVERSIONBASEDUNIT(#%d,.LENGTHUNIT.,'FOOT',#%d)" % (exponents, measure))
    else:
        length_unit = w.add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
    angle_unit = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    units = w.add("IFCUNITASSIGNMENT((#%d,#%d))" % (length_unit, angle_unit))
    project = w.add("IFCPROJECT(%s,$,'Railway',$,$,$,$,(#%d),#%d)" % (w.gid(), context, units))
    crs = w.add("IFCPROJECTEDCRS('EPSG:25832',$,$,$,$,$,$)")
    w.add("IFCMAPCONVERSION(#%d,#%d,0.,0.,0.,1.,0.,%s)" % (context, crs, real(unit)))
    site_placement = w.add("IFCLOCALPLACEMENT($,#%d)" % world)
    site = w.add("IFCSITE(%s,$,'Site',$,$,#%d,$,$,.ELEMENT.,$,$,$,$,$)" % (w.gid(), site_placement))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), project, site))
    railway = w.add("IFCRAILWAY(%s,$,'Line',$,$,#%d,$,$,.ELEMENT.,$)" % (w.gid(), site_placement))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), site, railway))

    def placement_2d(x, y, angle):
        p = w.add("IFCCARTESIANPOINT((%s,%s))" % (length(x), length(y)))
        d = w.add("IFCDIRECTION((%s,%s))" % (real(math.cos(angle)), real(math.sin(angle))))
        return w.add("IFCAXIS2PLACEMENT2D(#%d,#%d)" % (p, d))

    zero2 = w.add("IFCCARTESIANPOINT((0.,0.))")
    x_dir = w.add("IFCDIRECTION((1.,0.))")
    origin2 = w.add("IFCAXIS2PLACEMENT2D(#%d,#%d)" % (zero2, x_dir))
    unit_vector = w.add("IFCVECTOR(#%d,1.)" % x_dir)
    line = w.add("IFCLINE(#%d,#%d)" % (zero2, unit_vector))

    def segment(placement, start, seg_length, parent):
        return w.add("IFCCURVESEGMENT(.CONTSAMEGRADIENTSAMECURVATURE.,#%d,IFCLENGTHMEASURE(%s),"
                     "IFCLENGTHMEASURE(%s),#%d)" % (placement, length(start), length(seg_length), parent))

    horizontal = []
    clothoids = {}
    circle = w.add("IFCCIRCLE(#%d,%s)" % (origin2, length(1500.0)))
    for (d0, (x, y, h)), piece in zip(plan.starts, plan.pieces):
        placement = placement_2d(x, y, h)
        if piece.kind == "line":
            horizontal.append(segment(placement, 0, piece.length, line))
        elif piece.kind == "circle":
            horizontal.append(segment(placement, 0, piece.sense * piece.length, circle))
        else:
            a = math.sqrt(piece.radius * piece.length)
            # The entry spiral of a left turn is the clothoid of constant +a from 0, its exit that of
            # -a from -L; a right turn's the other way round.
            constant = piece.sense * a if piece.start_t == 0 else -piece.sense * a
            if constant not in clothoids:
                clothoids[constant] = w.add("IFCCLOTHOID(#%d,%s)" % (origin2, length(constant)))
            horizontal.append(segment(placement, piece.start_t, piece.length, clothoids[constant]))
    horizontal_curve = w.add("IFCCOMPOSITECURVE((%s),.F.)" % ",".join("#%d" % s for s in horizontal))

    vertical = []
    vertical_circle = w.add("IFCCIRCLE(#%d,%s)" % (origin2, length(VERTICAL_RADIUS)))
    for kind, x1, z1, t1, t2, horizontal_length in profile:
        placement = placement_2d(x1, z1, t1)
        if kind == "line":
            vertical.append(segment(placement, 0, horizontal_length / math.cos(t1), line))
        else:
            crest = t1 > t2
            start = VERTICAL_RADIUS * (math.pi / 2 + t1 if crest else t1 - math.pi / 2)
            arc = VERTICAL_RADIUS * abs(t1 - t2)
            vertical.append(segment(placement, start, -arc if crest else arc, vertical_circle))
    gradient = w.add("IFCGRADIENTCURVE((%s),.F.,#%d,$)" % (",".join("#%d" % s for s in vertical), horizontal_curve))

    axis = w.add("IFCSHAPEREPRESENTATION(#%d,'Axis','Curve3D',(#%d))" % (axis_context, gradient))
    alignment_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % axis)
    alignment = w.add("IFCALIGNMENT(%s,$,'Track axis',$,$,#%d,#%d,.NOTDEFINED.)"
                      % (w.gid(), site_placement, alignment_shape))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), railway, alignment))

    # The sleeper: a block centred on its placement, shared through a representation map.
    block_corner = w.add("IFCCARTESIANPOINT((0.,0.,%s))" % length(-0.1))
    block_position = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % block_corner)
    block_profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,'sleeper',$,%s,%s)" % (length(0.26), length(2.6)))
    block = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (block_profile, block_position, up, length(0.2)))
    block_shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, block))
    sleeper_map = w.add("IFCREPRESENTATIONMAP(#%d,#%d)" % (world, block_shape))
    identity = w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % origin3)
    mapped = w.add("IFCMAPPEDITEM(#%d,#%d)" % (sleeper_map, identity))
    mapped_shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','MappedRepresentation',(#%d))" % (body, mapped))
    sleeper_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % mapped_shape)

    contained = []
    count = int(math.floor(plan.length / args.spacing + 1e-9)) + 1
    names = {0: None, count // 2: None, count - 1: None}
    for i in range(count):
        d = min(i * args.spacing, plan.length)
        by = w.add("IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(%s),$,$,$,#%d)" % (length(d), gradient))
        linear = w.add("IFCAXIS2PLACEMENTLINEAR(#%d,$,$)" % by)
        placement = w.add("IFCLINEARPLACEMENT(#%d,#%d,$)" % (site_placement, linear))
        name = "sleeper %d" % i
        gid = w.gid()
        contained.append(w.add("IFCTRACKELEMENT(%s,$,'%s',$,$,#%d,#%d,$,.SLEEPER.)"
                               % (gid, name, placement, sleeper_shape)))
        if i in names:
            x, y, _ = plan.at(d)
            names[i] = (name, gid.strip("'"), x, y, height_at(profile, d))

    # The rails, piece by piece.
    rail_profiles = []
    for side in (0.75, -0.75):
        centre = w.add("IFCCARTESIANPOINT((%s,%s))" % (length(side), length(0.08)))
        position = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % centre)
        rail_profiles.append(w.add("IFCRECTANGLEPROFILEDEF(.AREA.,'rail',#%d,%s,%s)"
                                   % (position, length(0.072), length(0.16))))
    rail_placement = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (site_placement, world))
    d = 0.0
    piece = 0
    while d < plan.length - 1e-9:
        end = min(d + args.rail_piece, plan.length)
        positions = []
        for at in (d, end):
            by = w.add("IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(%s),$,$,$,#%d)" % (length(at), gradient))
            positions.append(w.add("IFCAXIS2PLACEMENTLINEAR(#%d,$,$)" % by))
        for side, profile_def in zip(("left", "right"), rail_profiles):
            solid = w.add("IFCSECTIONEDSOLIDHORIZONTAL(#%d,(#%d,#%d),(#%d,#%d))"
                          % (gradient, profile_def, profile_def, positions[0], positions[1]))
            shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','AdvancedSweptSolid',(#%d))" % (body, solid))
            product_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
            contained.append(w.add("IFCRAIL(%s,$,'rail %s %d',$,$,#%d,#%d,$,.RAIL.)"
                                   % (w.gid(), side, piece, rail_placement, product_shape)))
        d = end
        piece += 1
    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(%s),#%d)"
          % (w.gid(), ",".join("#%d" % c for c in contained), railway))

    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        out.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [Alignment-basedView]'),'2;1');\n"
                  "FILE_NAME('%s','2027-01-02T00:00:00',('bench'),('bench'),'','make_railway.py','');\n"
                  "FILE_SCHEMA(('IFC4X3_ADD2'));\nENDSEC;\nDATA;\n" % args.out.split("/")[-1])
        out.write("\n".join(w.lines))
        out.write("\nENDSEC;\nEND-ISO-10303-21;\n")
    print("km=%d sleepers=%d rails=%d records=%d length_m=%.3f" % (args.km, count, 2 * piece, w.next_id - 1,
                                                                   plan.length))
    for name, gid, x, y, z in names.values():
        print("expected %s guid=%s at=%.4f,%.4f,%.4f" % (name.replace(" ", "_"), gid, x, y, z))


if __name__ == "__main__":
    main()
