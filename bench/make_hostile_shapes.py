#!/usr/bin/env python3
"""Writes one of a set of small IFC4 files whose shapes a crafted file can make far larger than the
file, or whose numbers and references are out of any sensible range, for load_model's memory, time
and cancel figures:

  stacked:     a face set naming one triangle N times (default 1,000,000, 8 MB)
  chain:       boolean results N deep (default 1,500), each the first operand of the next; with
               --from-top the outermost result has the first id, so that making it makes the chain
  disks:       N swept disks (default 100) along one composite curve of 4,096 points
  profiles:    N extrusions (default 1,000) of one profile of 4,096 points, all items of one product
  extrusions:  extrusions of zero, tiny, huge and infinite depth and direction, placed through
               transformation operators of zero, negative, huge and infinite scale (N of each, 1)
  revolutions: revolutions of huge, infinite, negative and zero angle about axes through, along and
               far from the profile (N of each, default 1)
  mapped:      a chain of mapped items N deep (default 10,000), a map holding two of the next N/1000
               deep, and a cycle of N maps
  facesets:    triangulated and polygonal face sets whose indices point past the point list, at 0,
               below it and past 2^31, N faces each (default 10,000)
  polycurves:  indexed poly curves whose line and arc indices point past the point list, as
               profiles, directrices and curve sets, N segments each (default 10,000)
  alignments:  alignment segments, clothoids, polynomial and other spirals of huge, infinite and
               tiny parameters and lengths, as curve segments of composite, gradient and segmented
               reference curves swept by disks (N copies of each, default 1)
  sections:    a horizontal sectioned solid and a sectioned spine of N cross sections (default
               5,000) along a polyline of N points
  openings:    N openings (default 2,000) in one wall, and a chain of N openings each voiding the
               one before
  bsplines:    B-spline curves and surfaces of huge degree, knot multiplicities and weights (N
               copies of each, default 1)
  bigface:     one face of N points (default 1,000,000) in a polygonal face set and a faceted brep
  bounds:      one face of N inner bounds (default 10,000), some of no area, repeated or outside
               the outer one, in faceted, advanced and surface-model breps, and a brep of many voids
  degenerate:  swept disks of sensible and wild radii along curves of no length (a point repeated N
               times, default 1,000, lines of zero direction, circles of zero radius, trims at one
               parameter, a composite curve of N such segments)
  halfspaces:  half spaces of zero, tiny and huge normals, boxed and polygonal ones of no area, as
               operands of clippings and booleans, and a chain of N clippings (default 1,000)
  bsplinegrids: B-spline surfaces of an N x N control grid (default 300) of degree 3, N - 1 and N + 5
               in advanced breps, and curves of N^2 control points
  transitions: an IFC4X3 alignment whose horizontal layout is N transitions (default 100,000) of
               length 1 from a radius of 1E-300 (each point of one at the most steps of integration)
  clothoids:   a disk swept along a composite curve of N clothoid segments (default 100) of
               constant 5 and length 10 (each clothoid just within its own steps of integration)
  listed:      the shape listed N times (default 1,000,000) by one containment of its building
  selfcurves:  curves that are parts of themselves through each path a curve names another (a
               segment's parent, a trimmed or offset curve's basis, a composite curve below, a
               gradient curve's base curve and vertical segment, a segment placed along the curve),
               each swept by a disk and a sectioned spine (N copies of each, default 1)
  listedfaces: a cube's triangles listed N times (default 4,000) in a triangulated face set, and
               its quads as N times six face records in a polygonal face set
  listedrounds: swept disks along a ring of 64 points as one closed line index listed N times
               (default 150), and as a line and an arc listed N times
  rings:       a sectioned spine along a circle trimmed over N degrees (default 1,000,000), whose
               rings come at the circle's step

Usage: make_hostile_shapes.py KIND OUT.ifc [--count N] [--op UNION|DIFFERENCE|INTERSECTION]
                              [--from-top]
"""

import argparse
import math

HEAD = """ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('','',(''),(''),'','','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
DATA;
#1=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'Project',$,$,$,$,(#2),$);
#2=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#4,$);
#3=IFCCARTESIANPOINT((0.,0.,0.));
#4=IFCAXIS2PLACEMENT3D(#3,$,$);
#5=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9W',$,'Building',$,$,#6,$,$,$,$,$,$);
#6=IFCLOCALPLACEMENT($,#4);
#7=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7a',$,$,$,#1,(#5));
#8=IFCBUILDINGELEMENTPROXY('0DWgwt6o1FOx7466fPk$jl',$,'Shape',$,$,#6,#9,$,$);
#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd5',$,$,$,(#8),#5);
"""
TAIL = "ENDSEC;\nEND-ISO-10303-21;\n"


def shape(items):
    return ("#18=IFCSHAPEREPRESENTATION(#2,'Body','Shape',(%s));\n"
            "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#18));\n" % ",".join("#%d" % i for i in items))


def stacked(count):
    return ("#11=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(0.,1000.,0.)),$);\n"
            "#12=IFCTRIANGULATEDFACESET(#11,$,$,(" + ",".join(["(1,2,3)"] * count) + "),$);\n" +
            shape([12]))


def chain(count, op, from_top):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n",
             "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n", "#14=IFCCARTESIANPOINT((0.,0.,0.5));\n",
             "#15=IFCAXIS2PLACEMENT3D(#14,$,$);\n", "#16=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,0.2);\n",
             "#17=IFCEXTRUDEDAREASOLID(#16,#15,#12,2.);\n"]
    first = 100
    for level in range(count):  # level 0 is the outermost result
        own = first + level if from_top else first + count - 1 - level
        below = 13 if level + 1 == count else own + 1 if from_top else own - 1
        lines.append("#%d=IFCBOOLEANRESULT(.%s.,#%d,#17);\n" % (own, op, below))
    return "".join(lines) + shape([first if from_top else first + count - 1])


def disks(count):
    lines = ["#90=IFCCARTESIANPOINT((0.,0.));\n", "#91=IFCCARTESIANPOINT((1.,0.));\n",
             "#92=IFCCARTESIANPOINT((1.,1.));\n", "#93=IFCPOLYLINE((#90,#91,#92,#90));\n"]
    below, n = 93, 100
    for _ in range(5):  # four segments a level: 4 * 4^5 points
        lines.append("#%d=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#%d);\n" % (n, below))
        lines.append("#%d=IFCCOMPOSITECURVE((%s),.F.);\n" % (n + 1, ",".join(["#%d" % n] * 4)))
        below, n = n + 1, n + 2
    items = [1000 + i for i in range(count)]
    lines += ["#%d=IFCSWEPTDISKSOLID(#%d,0.1,$,$,$);\n" % (i, below) for i in items]
    return "".join(lines) + shape(items)


def ids(first, count):
    return ",".join("#%d" % (first + i) for i in range(count))


def profiles(count):
    # A polygon of 4,096 distinct points on a circle.
    lines = ["#%d=IFCCARTESIANPOINT((%.6f,%.6f));\n" % (20000 + i, math.cos(i * math.pi / 2048),
                                                      math.sin(i * math.pi / 2048)) for i in range(4096)]
    lines.append("#199=IFCPOLYLINE((%s,#20000));\n" % ids(20000, 4096))
    lines += ["#200=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#199);\n",
              "#201=IFCDIRECTION((0.,0.,1.));\n"]
    items = [1000 + i for i in range(count)]
    lines += ["#%d=IFCEXTRUDEDAREASOLID(#200,$,#201,%d.);\n" % (i, 1 + i % 7) for i in items]
    return "".join(lines) + shape(items)


# Numbers no sensible file holds (the reader refuses a file with a number beyond 1.8E308).
WILD = ["0.", "-0.", "1.E-300", "-1.E-300", "1.E300", "-1.E300", "1.E308", "-1.7E308", "4.9E-324"]


def extrusions(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n"]
    items, n = [], 1000
    for depth in WILD:
        for direction in ["(0.,0.,1.)", "(0.,0.,0.)", "(1.E300,1.E300,1.E300)", "(1.E-300,0.,1.E-300)",
                          "(1.7E308,-1.7E308,1.7E308)"]:
            for _ in range(count):
                lines.append("#%d=IFCDIRECTION(%s);\n" % (n, direction))
                lines.append("#%d=IFCEXTRUDEDAREASOLID(#11,$,#%d,%s);\n" % (n + 1, n, depth))
                items.append(n + 1)
                n += 2
    lines.append("#%d=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));\n" % n)
    lines.append("#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n")
    lines.append("#14=IFCREPRESENTATIONMAP(#4,#%d);\n" % n)
    n += 1
    for scale in WILD + ["$"]:
        for _ in range(count):
            lines.append("#%d=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,%s);\n" % (n, scale))
            lines.append("#%d=IFCMAPPEDITEM(#14,#%d);\n" % (n + 1, n))
            lines.append("#%d=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#3,%s,$,%s,%s);\n" %
                         (n + 2, scale, scale, "1.E300" if scale == "0." else "0."))
            lines.append("#%d=IFCMAPPEDITEM(#14,#%d);\n" % (n + 3, n + 2))
            items += [n + 1, n + 3]
            n += 4
    return "".join(lines) + shape(items)


def revolutions(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,#15,1.,1.);\n", "#14=IFCCARTESIANPOINT((5.,0.));\n",
             "#15=IFCAXIS2PLACEMENT2D(#14,$);\n", "#16=IFCDIRECTION((0.,1.,0.));\n",
             "#17=IFCCARTESIANPOINT((1.E300,0.,0.));\n", "#19=IFCDIRECTION((0.,0.,0.));\n"]
    axes = ["IFCAXIS1PLACEMENT(#3,#16)", "IFCAXIS1PLACEMENT(#3,$)", "IFCAXIS1PLACEMENT(#17,#16)",
            "IFCAXIS1PLACEMENT(#3,#19)"]
    items, n = [], 1000
    for angle in WILD + ["6.2832", "-6.2832", "1.E9"]:
        for axis in axes:
            for _ in range(count):
                lines.append("#%d=%s;\n" % (n, axis))
                lines.append("#%d=IFCREVOLVEDAREASOLID(#11,$,#%d,%s);\n" % (n + 1, n, angle))
                items.append(n + 1)
                n += 2
    return "".join(lines) + shape(items)


def mapped(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n",
             "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n",
             "#14=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,$);\n",
             "#15=IFCCARTESIANPOINT((1.,0.,0.));\n",
             "#16=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#15,1.,$);\n"]

    def chain(first, depth, fan, last_item):
        # Map k at first+3k (its representation at +1, its items at +2 ...): each level's
        # representation holds fan mapped items of the level below.
        out = []
        for level in range(depth):
            m, rep = first + 4 * level, first + 4 * level + 1
            below = last_item if level == depth - 1 else None
            out.append("#%d=IFCREPRESENTATIONMAP(#4,#%d);\n" % (m, rep))
            if below is not None:
                out.append("#%d=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#%d));\n" % (rep, below))
            else:
                nxt = first + 4 * (level + 1)
                out.append("#%d=IFCMAPPEDITEM(#%d,#14);\n" % (m + 2, nxt))
                out.append("#%d=IFCMAPPEDITEM(#%d,#16);\n" % (m + 3, nxt))
                out.append("#%d=IFCSHAPEREPRESENTATION(#2,'Body','MappedRepresentation',(%s));\n" %
                           (rep, ",".join("#%d" % (m + 2 + k) for k in range(fan))))
        return out

    deep = 100000
    lines += chain(deep, count, 1, 13)
    fanned = deep + 4 * count + 10
    lines += chain(fanned, max(count // 1000, 2), 2, 13)
    cycle = fanned + 4 * max(count // 1000, 2) + 10
    for level in range(count):
        m = cycle + 3 * level
        nxt = cycle + 3 * ((level + 1) % count)
        lines.append("#%d=IFCREPRESENTATIONMAP(#4,#%d);\n" % (m, m + 1))
        lines.append("#%d=IFCSHAPEREPRESENTATION(#2,'Body','MappedRepresentation',(#%d));\n" % (m + 1, m + 2))
        lines.append("#%d=IFCMAPPEDITEM(#%d,#14);\n" % (m + 2, nxt))
    lines += ["#20=IFCMAPPEDITEM(#%d,#14);\n" % deep, "#21=IFCMAPPEDITEM(#%d,#14);\n" % fanned,
              "#22=IFCMAPPEDITEM(#%d,#14);\n" % cycle]
    return "".join(lines) + shape([20, 21, 22, 13])


def facesets(count):
    lines = ["#11=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(1.,1.,0.)),$);\n"]
    bad = ["(1,2,5)", "(0,1,2)", "(-1,2,3)", "(1,2,2147483647)", "(1,2,65536)", "(4,4,4)", "(1,2)",
           "(1,2,3,4)", "(2147483647,1,2)"]
    faces = ",".join(bad[i % len(bad)] for i in range(count))
    lines.append("#12=IFCTRIANGULATEDFACESET(#11,$,$,(%s),$);\n" % faces)
    lines.append("#13=IFCTRIANGULATEDFACESET(#11,$,.T.,(%s),(%s));\n" %
                 (",".join(["(1,2,3)"] * count), ",".join(["5", "0", "-3", "2147483647"][i % 4] for i in range(4))))
    lines.append("#14=IFCTRIANGULATEDFACESET(#11,$,.T.,(%s),(1,2,3,4));\n" % faces)
    polys = []
    n = 1000
    for i in range(count):
        face = ["(1,2,5,4)", "(1,2,3,0)", "(1,2,2147483647)", "(1,-2,3)", "(1,2,3,4,1,2,3,4,99)"][i % 5]
        if i % 7 == 0:
            lines.append("#%d=IFCINDEXEDPOLYGONALFACEWITHVOIDS((1,2,4,3),((9,9,9),(1,2,2000000000)));\n" % n)
        else:
            lines.append("#%d=IFCINDEXEDPOLYGONALFACE(%s);\n" % (n, face))
        polys.append(n)
        n += 1
    lines.append("#15=IFCPOLYGONALFACESET(#11,.T.,(%s),$);\n" % ",".join("#%d" % i for i in polys))
    lines.append("#16=IFCPOLYGONALFACESET(#11,.T.,(%s),(7,0,-1,2147483647));\n" % ",".join("#%d" % i for i in polys))
    return "".join(lines) + shape([12, 13, 14, 15, 16])


def polycurves(count):
    lines = ["#11=IFCCARTESIANPOINTLIST2D(((0.,0.),(1.,0.),(1.,1.),(0.,1.)),$);\n",
             "#12=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,1.)),$);\n",
             "#13=IFCDIRECTION((0.,0.,1.));\n"]
    bad = ["IFCLINEINDEX((1,2,5))", "IFCARCINDEX((1,2,5))", "IFCLINEINDEX((0,1))", "IFCARCINDEX((1,1,1))",
           "IFCLINEINDEX((1,2147483647))", "IFCARCINDEX((-1,2,3))", "IFCLINEINDEX((4,3,2,1,99999))",
           "IFCARCINDEX((1,2))", "IFCLINEINDEX(())", "IFCLINEINDEX((1,2,3,4,1))"]
    segments = ",".join(bad[i % len(bad)] for i in range(count))
    lines += ["#20=IFCINDEXEDPOLYCURVE(#11,(%s),$);\n" % segments,
              "#21=IFCINDEXEDPOLYCURVE(#12,(%s),.F.);\n" % segments,
              "#22=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#20);\n",
              "#23=IFCEXTRUDEDAREASOLID(#22,$,#13,1.);\n",
              "#24=IFCSWEPTDISKSOLID(#21,0.1,$,$,$);\n",
              "#25=IFCGEOMETRICCURVESET((#20,#21));\n",
              "#26=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.1);\n",
              "#27=IFCFIXEDREFERENCESWEPTAREASOLID(#26,$,#21,$,$,#13);\n",
              "#28=IFCREVOLVEDAREASOLID(#22,$,#29,1.);\n",
              "#29=IFCAXIS1PLACEMENT(#3,$);\n"]
    return "".join(lines) + shape([23, 24, 25, 27, 28])


def alignments(count):
    lines = ["#11=IFCCARTESIANPOINT((0.,0.));\n", "#12=IFCAXIS2PLACEMENT2D(#11,$);\n",
             "#13=IFCCARTESIANPOINT((0.,0.,0.));\n", "#14=IFCAXIS2PLACEMENT3D(#13,$,$);\n",
             "#15=IFCDIRECTION((1.,0.));\n", "#16=IFCVECTOR(#15,1.);\n", "#17=IFCLINE(#11,#16);\n"]
    n = 1000
    items = []
    horizontal = []
    for length in WILD:
        for kind in ["LINE", "CIRCULARARC", "CLOTHOID", "CUBIC", "HELMERTCURVE", "BLOSSCURVE",
                     "COSINECURVE", "SINECURVE", "VIENNESEBEND"]:
            for radius in ["0.", "1.E-300", "1.E300", "1.7E308"]:
                horizontal.append("IFCALIGNMENTHORIZONTALSEGMENT($,$,#11,0.,%s,%s,%s,$,.%s.)" %
                                  (radius, WILD[(len(horizontal) * 5) % len(WILD)], length, kind))
    vertical = []
    for length in WILD:
        for kind in ["CONSTANTGRADIENT", "CIRCULARARC", "PARABOLICARC", "CLOTHOID"]:
            vertical.append("IFCALIGNMENTVERTICALSEGMENT($,$,0.,%s,0.,%s,%s,$,.%s.)" %
                            (length, WILD[len(vertical) % len(WILD)], WILD[(3 * len(vertical)) % len(WILD)], kind))
    curves = []
    for constant in WILD:
        curves.append("IFCCLOTHOID(#12,%s)" % constant)
        curves.append("IFCPOLYNOMIALCURVE(#12,(0.,1.),(0.,0.,%s),$)" % constant)
        curves.append("IFCSECONDORDERPOLYNOMIALSPIRAL(#12,%s,%s,%s)" % (constant, constant, constant))
        curves.append("IFCTHIRDORDERPOLYNOMIALSPIRAL(#12,%s,%s,%s,%s)" % (constant, constant, constant, constant))
        curves.append("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#12,%s,%s,$,$,$,$,$,$)" % (constant, constant))
        curves.append("IFCSINESPIRAL(#12,%s,%s,%s)" % (constant, constant, constant))
        curves.append("IFCCOSINESPIRAL(#12,%s,%s)" % (constant, constant))
        curves.append("IFCCIRCLE(#12,%s)" % constant)
    for _ in range(count):
        segs = []
        for curve in curves:
            for length in ["1.", "1.E12", "1.E300", "1.7E308", "-1.E300"]:
                lines.append("#%d=%s;\n" % (n, curve))
                lines.append("#%d=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(%s),#%d);\n" %
                             (n + 1, length, n))
                segs.append(n + 1)
                n += 2
        lines.append("#%d=IFCCOMPOSITECURVE((%s),.F.);\n" % (n, ",".join("#%d" % k for k in segs)))
        lines.append("#%d=IFCGRADIENTCURVE((%s),.F.,#%d,$);\n" % (n + 1, ",".join("#%d" % k for k in segs[:40]), n))
        lines.append("#%d=IFCSEGMENTEDREFERENCECURVE((%s),.F.,#%d,$);\n" % (n + 2, ",".join("#%d" % k for k in segs[40:80]), n + 1))
        for k in range(3):
            lines.append("#%d=IFCSWEPTDISKSOLID(#%d,0.1,$,$,$);\n" % (n + 3 + k, n + k))
            items.append(n + 3 + k)
        lines.append("#%d=IFCGEOMETRICCURVESET((#%d,#%d,#%d));\n" % (n + 6, n, n + 1, n + 2))
        items.append(n + 6)
        n += 7
    # An alignment of these segments, placed on the building.
    lines += ["#500=IFCALIGNMENT('2aG1gZj7PD2PztLOx2$IV1',$,'A',$,$,#6,$,$);\n",
              "#501=IFCRELAGGREGATES('2aG1gZj7PD2PztLOx2$IV2',$,$,$,#5,(#500));\n",
              "#502=IFCALIGNMENTHORIZONTAL('2aG1gZj7PD2PztLOx2$IV3',$,$,$,$,#6,$);\n",
              "#503=IFCALIGNMENTVERTICAL('2aG1gZj7PD2PztLOx2$IV4',$,$,$,$,#6,$);\n"]
    hs, vs = [], []
    for seg in horizontal:
        lines.append("#%d=%s;\n" % (n, seg))
        lines.append("#%d=IFCALIGNMENTSEGMENT('h%021d',$,$,$,$,#6,$,#%d);\n" % (n + 1, n, n))
        hs.append(n + 1)
        n += 2
    for seg in vertical:
        lines.append("#%d=%s;\n" % (n, seg))
        lines.append("#%d=IFCALIGNMENTSEGMENT('v%021d',$,$,$,$,#6,$,#%d);\n" % (n + 1, n, n))
        vs.append(n + 1)
        n += 2
    lines += ["#504=IFCRELNESTS('2aG1gZj7PD2PztLOx2$IV5',$,$,$,#500,(#502,#503));\n",
              "#505=IFCRELNESTS('2aG1gZj7PD2PztLOx2$IV6',$,$,$,#502,(%s));\n" % ",".join("#%d" % k for k in hs),
              "#506=IFCRELNESTS('2aG1gZj7PD2PztLOx2$IV7',$,$,$,#503,(%s));\n" % ",".join("#%d" % k for k in vs)]
    return "".join(lines) + shape(items)


def sections(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n",
             "#12=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n"]
    points = []
    n = 1000
    for i in range(count):
        lines.append("#%d=IFCCARTESIANPOINT((%d.,%d.,0.));\n" % (n, i, (i * 7) % 3))
        points.append(n)
        n += 1
    lines.append("#%d=IFCPOLYLINE((%s));\n" % (n, ",".join("#%d" % k for k in points)))
    directrix = n
    n += 1
    positions = []
    for i in range(count):
        along = ["%d." % i, "1.E300", "-1.", "1.7E308", "%d.5" % i][i % 5] if i % 50 == 49 else "%d." % i
        lines.append("#%d=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(%s),$,$,$,#%d);\n" % (n, along, directrix))
        lines.append("#%d=IFCAXIS2PLACEMENTLINEAR(#%d,$,$);\n" % (n + 1, n))
        positions.append(n + 1)
        n += 2
    # One profile throughout, but for a circle at every hundredth section.
    profiles = ",".join("#12" if i % 100 == 99 else "#11" for i in range(count))
    lines.append("#20=IFCSECTIONEDSOLIDHORIZONTAL(#%d,(%s),(%s));\n" %
                 (directrix, profiles, ",".join("#%d" % k for k in positions)))
    lines.append("#21=IFCSECTIONEDSOLIDHORIZONTAL(#%d,(%s),(%s));\n" %
                 (directrix, profiles, ",".join("#%d" % k for k in reversed(positions))))
    lines.append("#22=IFCSECTIONEDSPINE(#%d,(%s),(%s));\n" % (directrix, profiles, ",".join(["#4"] * count)))
    return "".join(lines) + shape([20, 21, 22])


def openings(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,100.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n",
             "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,3.);\n",
             "#14=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.01,2.);\n",
             "#15=IFCEXTRUDEDAREASOLID(#14,$,#12,2.);\n",
             "#16=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#15));\n",
             "#17=IFCPRODUCTDEFINITIONSHAPE($,$,(#16));\n"]
    n = 1000
    for i in range(count):  # openings side by side in the proxy
        lines.append("#%d=IFCCARTESIANPOINT((%f,0.,0.5));\n" % (n, -50 + 100.0 * i / count))
        lines.append("#%d=IFCAXIS2PLACEMENT3D(#%d,$,$);\n" % (n + 1, n))
        lines.append("#%d=IFCLOCALPLACEMENT(#6,#%d);\n" % (n + 2, n + 1))
        lines.append("#%d=IFCOPENINGELEMENT('o%021d',$,$,$,$,#%d,#17,$,$);\n" % (n + 3, i, n + 2))
        lines.append("#%d=IFCRELVOIDSELEMENT('r%021d',$,$,$,#8,#%d);\n" % (n + 4, i, n + 3))
        n += 5
    lines.append("#%d=IFCWALL('1DWgwt6o1FOx7466fPk$jl',$,'Chained',$,$,#6,#17,$,$);\n" % n)
    lines.append("#%d=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd6',$,$,$,(#%d),#5);\n" % (n + 1, n))
    previous = n
    n += 2
    for i in range(count):  # each opening voids the one before
        lines.append("#%d=IFCOPENINGELEMENT('p%021d',$,$,$,$,#6,#17,$,$);\n" % (n, i))
        lines.append("#%d=IFCRELVOIDSELEMENT('s%021d',$,$,$,#%d,#%d);\n" % (n + 1, i, previous, n))
        previous = n
        n += 2
    return "".join(lines) + shape([13])


def bsplines(count):
    lines = []
    n = 1000
    items = []
    grid = "(%s)" % ",".join("(%s)" % ",".join("#%d" % (20 + 3 * r + c) for c in range(3)) for r in range(3))
    for r in range(3):
        for c in range(3):
            lines.append("#%d=IFCCARTESIANPOINT((%d.,%d.,%d.));\n" % (20 + 3 * r + c, r, c, (r * c) % 2))
    for _ in range(count):
        for degree, mults, knots in [("1000000", "(3,3)", "(0.,1.)"), ("2", "(1000000,1000000)", "(0.,1.)"),
                                     ("2", "(3,3)", "(0.,1.E300)"), ("2", "(3,3)", "(1.,0.)"),
                                     ("2", "(3,3)", "(1.7E308,-1.7E308)"), ("2147483647", "(-1,3)", "(0.,1.)"),
                                     ("0", "(1,1)", "(0.,1.)"), ("-3", "(3,3)", "(0.,1.)")]:
            lines.append("#%d=IFCBSPLINECURVEWITHKNOTS(%s,(#20,#21,#22),.UNSPECIFIED.,.F.,.F.,%s,%s,.UNSPECIFIED.);\n" %
                         (n, degree, mults, knots))
            lines.append("#%d=IFCSWEPTDISKSOLID(#%d,0.1,$,$,$);\n" % (n + 1, n))
            lines.append("#%d=IFCBSPLINESURFACEWITHKNOTS(%s,%s,%s,.UNSPECIFIED.,.F.,.F.,.F.,%s,%s,%s,%s,.UNSPECIFIED.);\n" %
                         (n + 2, degree, degree, grid, mults, mults, knots, knots))
            lines.append("#%d=IFCRATIONALBSPLINESURFACEWITHKNOTS(%s,%s,%s,.UNSPECIFIED.,.F.,.F.,.F.,%s,%s,%s,%s,.UNSPECIFIED.,((0.,1.E300,-1.),(1.7E308,0.,1.),(1.,1.,1.)));\n" %
                         (n + 3, degree, degree, grid, mults, mults, knots, knots))
            for k, surface in enumerate([n + 2, n + 3]):
                base = n + 4 + 6 * k
                lines += ["#%d=IFCPOLYLOOP((#20,#22,#28,#26));\n" % base,
                          "#%d=IFCFACEOUTERBOUND(#%d,.T.);\n" % (base + 1, base),
                          "#%d=IFCADVANCEDFACE((#%d),#%d,.T.);\n" % (base + 2, base + 1, surface),
                          "#%d=IFCCLOSEDSHELL((#%d));\n" % (base + 3, base + 2),
                          "#%d=IFCADVANCEDBREP(#%d);\n" % (base + 4, base + 3)]
                items.append(base + 4)
            items.append(n + 1)
            n += 20
    return "".join(lines) + shape(items)


def bigface(count):
    # One face of N distinct points on a circle, in a polygonal face set and as a faceted brep's loop.
    coords = ",".join("(%.9f,%.9f,0.)" % (math.cos(i * 2 * math.pi / count), math.sin(i * 2 * math.pi / count))
                      for i in range(count))
    lines = ["#11=IFCCARTESIANPOINTLIST3D((%s),$);\n" % coords,
             "#12=IFCINDEXEDPOLYGONALFACE((%s));\n" % ",".join(str(i + 1) for i in range(count)),
             "#13=IFCPOLYGONALFACESET(#11,.F.,(#12),$);\n"]
    n = 100000 + count
    points = []
    for i in range(count):
        lines.append("#%d=IFCCARTESIANPOINT((%.9f,%.9f,0.));\n" % (n + i, math.cos(i * 2 * math.pi / count),
                                                                   math.sin(i * 2 * math.pi / count)))
        points.append(n + i)
    n += count
    lines += ["#%d=IFCPOLYLOOP((%s));\n" % (n, ",".join("#%d" % k for k in points)),
              "#%d=IFCFACEOUTERBOUND(#%d,.T.);\n" % (n + 1, n),
              "#%d=IFCFACE((#%d));\n" % (n + 2, n + 1),
              "#%d=IFCCLOSEDSHELL((#%d));\n" % (n + 3, n + 2),
              "#14=IFCFACETEDBREP(#%d);\n" % (n + 3)]
    return "".join(lines) + shape([13, 14])


def bounds(count):
    # One face of a square outer bound and N inner bounds (small triangles, some of them zero,
    # repeated or outside the square), in a faceted brep, an advanced brep on a plane and a face set
    # with voids.
    lines = ["#20=IFCCARTESIANPOINT((0.,0.,0.));\n", "#21=IFCCARTESIANPOINT((1000.,0.,0.));\n",
             "#22=IFCCARTESIANPOINT((1000.,1000.,0.));\n", "#23=IFCCARTESIANPOINT((0.,1000.,0.));\n",
             "#24=IFCPOLYLOOP((#20,#21,#22,#23));\n", "#25=IFCFACEOUTERBOUND(#24,.T.);\n",
             "#26=IFCPLANE(#4);\n"]
    n = 1000
    inner = []
    side = max(1, int(math.sqrt(count)))
    for i in range(count):
        x, y = 1 + (i % side) * 998.0 / side, 1 + (i // side) * 998.0 / side
        d = 998.0 / side / 2
        if i % 11 == 5:
            pts = [(x, y), (x, y), (x, y)]
        elif i % 13 == 7:
            pts = [(x + 5000, y), (x + 5001, y), (x + 5000, y + 1)]
        elif i % 17 == 3:
            pts = [(1, 1), (1 + d, 1), (1, 1 + d)]
        else:
            pts = [(x, y), (x + d, y), (x, y + d)]
        ids_here = []
        for (px, py) in pts:
            lines.append("#%d=IFCCARTESIANPOINT((%.6f,%.6f,0.));\n" % (n, px, py))
            ids_here.append(n)
            n += 1
        lines.append("#%d=IFCPOLYLOOP((%s));\n" % (n, ",".join("#%d" % k for k in ids_here)))
        lines.append("#%d=IFCFACEBOUND(#%d,.T.);\n" % (n + 1, n))
        inner.append(n + 1)
        n += 2
    bound_list = ",".join(["#25"] + ["#%d" % k for k in inner])
    lines += ["#30=IFCFACE((%s));\n" % bound_list, "#31=IFCCLOSEDSHELL((#30));\n", "#32=IFCFACETEDBREP(#31);\n",
              "#33=IFCFACESURFACE((%s),#26,.T.);\n" % bound_list, "#34=IFCOPENSHELL((#33));\n",
              "#35=IFCSHELLBASEDSURFACEMODEL((#34));\n",
              "#36=IFCADVANCEDFACE((%s),#26,.T.);\n" % bound_list, "#37=IFCCLOSEDSHELL((#36));\n",
              "#38=IFCADVANCEDBREP(#37);\n",
              "#39=IFCFACETEDBREPWITHVOIDS(#31,(%s));\n" % ",".join(["#31"] * min(count, 5000))]
    return "".join(lines) + shape([32, 35, 38, 39])


def degenerate(count):
    # Swept disks along curves of no length: one point repeated, a line trimmed at one parameter,
    # circles of zero, tiny and huge radius, a composite curve of such segments, a polyline of one
    # point; disks of zero, negative, tiny and huge radius; N copies of each.
    lines = ["#40=IFCCARTESIANPOINT((0.,0.,0.));\n", "#41=IFCDIRECTION((0.,0.,0.));\n",
             "#42=IFCVECTOR(#41,0.);\n", "#43=IFCLINE(#40,#42);\n",
             "#44=IFCDIRECTION((1.,0.,0.));\n", "#45=IFCVECTOR(#44,1.E-300);\n", "#46=IFCLINE(#40,#45);\n",
             "#47=IFCPOLYLINE((%s));\n" % ",".join(["#40"] * max(2, count)),
             "#48=IFCPOLYLINE((#40));\n",
             "#49=IFCTRIMMEDCURVE(#43,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.)),.T.,.PARAMETER.);\n",
             "#50=IFCTRIMMEDCURVE(#46,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.E300)),.T.,.PARAMETER.);\n",
             "#51=IFCCIRCLE(#4,0.);\n", "#52=IFCCIRCLE(#4,1.E-300);\n", "#53=IFCCIRCLE(#4,1.E300);\n",
             "#54=IFCTRIMMEDCURVE(#53,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.E-300)),.T.,.PARAMETER.);\n",
             "#55=IFCTRIMMEDCURVE(#52,(#40),(#40),.T.,.CARTESIAN.);\n",
             "#56=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#49);\n",
             "#57=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.F.,#55);\n",
             "#58=IFCCOMPOSITECURVE((%s),.F.);\n" % ",".join(["#56", "#57"] * max(1, count // 2)),
             "#59=IFCELLIPSE(#4,0.,1.E300);\n",
             "#60=IFCTRIMMEDCURVE(#51,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(360.)),.T.,.PARAMETER.);\n"]
    curves = [43, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 58, 59, 60]
    items, n = [], 1000
    for curve in curves:
        for radius, inner in [("0.1", "$"), ("0.", "$"), ("-1.", "$"), ("1.E-300", "$"), ("1.E300", "$"),
                              ("0.1", "0.1"), ("0.1", "1.E300"), ("1.", "-0.5")]:
            for start, end in [("$", "$"), ("0.", "0."), ("1.E300", "-1.E300")]:
                for _ in range(max(1, count // 1000)):
                    lines.append("#%d=IFCSWEPTDISKSOLID(#%d,%s,%s,%s,%s);\n" % (n, curve, radius, inner, start, end))
                    items.append(n)
                    n += 1
    return "".join(lines) + shape(items)


def halfspaces(count):
    # Half spaces of zero, tiny, huge and infinite normals and positions, bounded by boxes and
    # polygons of no area, as operands of differences, and a chain of N clippings by them.
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n",
             "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n", "#14=IFCCARTESIANPOINT((0.,0.,0.5));\n",
             "#15=IFCCARTESIANPOINT((1.E300,0.,0.));\n", "#16=IFCCARTESIANPOINT((0.,0.));\n",
             "#17=IFCPOLYLINE((#16,#16,#16));\n", "#19=IFCBOUNDINGBOX(#14,0.,0.,0.)"]
    lines[-1] += ";\n"
    n = 1000
    items = []
    for direction in ["(0.,0.,0.)", "(1.E-300,0.,0.)", "(1.E300,1.E300,0.)", "(1.7E308,-1.7E308,1.7E308)",
                      "(0.,0.,1.)"]:
        for origin in ["#14", "#15"]:
            lines.append("#%d=IFCDIRECTION(%s);\n" % (n, direction))
            lines.append("#%d=IFCAXIS2PLACEMENT3D(%s,#%d,$);\n" % (n + 1, origin, n))
            lines.append("#%d=IFCAXIS2PLACEMENT3D(%s,#%d,#%d);\n" % (n + 2, origin, n, n))
            lines.append("#%d=IFCPLANE(#%d);\n" % (n + 3, n + 1))
            lines.append("#%d=IFCPLANE(#%d);\n" % (n + 4, n + 2))
            lines.append("#%d=IFCHALFSPACESOLID(#%d,.F.);\n" % (n + 5, n + 3))
            lines.append("#%d=IFCHALFSPACESOLID(#%d,.T.);\n" % (n + 6, n + 4))
            lines.append("#%d=IFCBOXEDHALFSPACE(#%d,.F.,#19);\n" % (n + 7, n + 3))
            lines.append("#%d=IFCPOLYGONALBOUNDEDHALFSPACE(#%d,.F.,#%d,#17);\n" % (n + 8, n + 3, n + 2))
            for k, operand in enumerate([n + 5, n + 6, n + 7, n + 8]):
                lines.append("#%d=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#13,#%d);\n" % (n + 9 + k, operand))
                items.append(n + 9 + k)
            lines.append("#%d=IFCBOOLEANRESULT(.INTERSECTION.,#%d,#13);\n" % (n + 13, n + 5))
            lines.append("#%d=IFCBOOLEANRESULT(.UNION.,#%d,#%d);\n" % (n + 14, n + 5, n + 6))
            items += [n + 13, n + 14]
            n += 15
    # The chain: each clipping takes the one before, by a half space of a zero normal every other level.
    below = 13
    for level in range(count):
        operand = 1005 if level % 2 == 0 else 1005 + 15 * 8
        lines.append("#%d=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#%d,#%d);\n" % (n, below, operand))
        below = n
        n += 1
    items.append(below)
    return "".join(lines) + shape(items)


def bsplinegrids(count):
    # B-spline surfaces of an N x N grid of control points (default 300), of degree 3 and of
    # degree N - 1, with N + 4 knots each of multiplicity one, all as advanced breps; a curve of N
    # points and N knots of multiplicity one.
    lines = []
    n = 1000
    grid_rows = []
    for r in range(count):
        row = []
        for c in range(count):
            lines.append("#%d=IFCCARTESIANPOINT((%d.,%d.,%d.));\n" % (n, r, c, (r * c) % 3))
            row.append("#%d" % n)
            n += 1
        grid_rows.append("(%s)" % ",".join(row))
    grid = "(%s)" % ",".join(grid_rows)
    items = []
    for degree in [3, count - 1, count + 5]:
        knots = count + degree + 1
        mults = "(%s)" % ",".join(["1"] * knots)
        values = "(%s)" % ",".join("%d." % k for k in range(knots))
        lines.append("#%d=IFCBSPLINESURFACEWITHKNOTS(%d,%d,%s,.UNSPECIFIED.,.F.,.F.,.F.,%s,%s,%s,%s,.UNSPECIFIED.);\n" %
                     (n, degree, degree, grid, mults, mults, values, values))
        lines += ["#%d=IFCPOLYLOOP((#1000,#%d,#%d,#%d));\n" % (n + 1, 1000 + count - 1, 1000 + count * count - 1,
                                                              1000 + count * (count - 1)),
                  "#%d=IFCFACEOUTERBOUND(#%d,.T.);\n" % (n + 2, n + 1),
                  "#%d=IFCADVANCEDFACE((#%d),#%d,.T.);\n" % (n + 3, n + 2, n),
                  "#%d=IFCCLOSEDSHELL((%s));\n" % (n + 4, ",".join(["#%d" % (n + 3)] * 4)),
                  "#%d=IFCADVANCEDBREP(#%d);\n" % (n + 5, n + 4)]
        items.append(n + 5)
        curve_knots = count * count + degree + 1
        lines.append("#%d=IFCBSPLINECURVEWITHKNOTS(%d,(%s),.UNSPECIFIED.,.F.,.F.,(%s),(%s),.UNSPECIFIED.);\n" %
                     (n + 6, degree, ",".join("#%d" % (1000 + k) for k in range(count * count)),
                      ",".join(["1"] * curve_knots), ",".join("%d." % k for k in range(curve_knots))))
        lines.append("#%d=IFCSWEPTDISKSOLID(#%d,0.1,$,$,$);\n" % (n + 7, n + 6))
        items.append(n + 7)
        n += 8
    return "".join(lines) + shape(items)


def transitions(count):
    lines = ["#11=IFCALIGNMENT('2aG1gZj7PD2PztLOx2$IV1',$,'Track',$,$,#6,$,$);\n",
             "#12=IFCRELAGGREGATES('2aG1gZj7PD2PztLOx2$IV2',$,$,$,#5,(#11));\n",
             "#13=IFCALIGNMENTHORIZONTAL('2aG1gZj7PD2PztLOx2$IV3',$,$,$,$,#6,$);\n",
             "#14=IFCRELNESTS('2aG1gZj7PD2PztLOx2$IV4',$,$,$,#11,(#13));\n"]
    segments = []
    for i in range(count):
        n = 1000 + 3 * i
        lines.append("#%d=IFCCARTESIANPOINT((%d.,0.));\n" % (n, i))
        lines.append("#%d=IFCALIGNMENTHORIZONTALSEGMENT($,$,#%d,0.,1.E-300,0.,1.,$,.CLOTHOID.);\n" % (n + 1, n))
        lines.append("#%d=IFCALIGNMENTSEGMENT('s%021d',$,$,$,$,#6,$,#%d);\n" % (n + 2, n + 2, n + 1))
        segments.append(n + 2)
    lines.append("#15=IFCRELNESTS('2aG1gZj7PD2PztLOx2$IV5',$,$,$,#13,(%s));\n" %
                 ",".join("#%d" % s for s in segments))
    return "".join(lines)


def clothoids(count):
    lines = ["#11=IFCCARTESIANPOINT((0.,0.));\n", "#12=IFCAXIS2PLACEMENT2D(#11,$);\n"]
    segments = []
    for i in range(count):
        n = 1000 + 2 * i
        lines.append("#%d=IFCCLOTHOID(#12,5.);\n" % n)
        lines.append("#%d=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#%d);\n" %
                     (n + 1, n))
        segments.append(n + 1)
    lines.append("#13=IFCCOMPOSITECURVE((%s),.F.);\n" % ",".join("#%d" % s for s in segments))
    lines.append("#14=IFCSWEPTDISKSOLID(#13,0.1,$,$,$);\n")
    return "".join(lines) + shape([14])


def listed(count):
    lines = ["#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n", "#12=IFCDIRECTION((0.,0.,1.));\n",
             "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n",
             "#14=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd6',$,$,$,(%s),#5);\n" %
             ",".join(["#8"] * count)]
    return "".join(lines) + shape([13])


# The records of each path of selfcurves, #C the curve; #L a line, #P a circle, #A a 2D placement.
SELF_PATHS = [
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n#C1=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#P);\n"
    "#C2=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#C);\n",
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n"
    "#C1=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#L);\n"
    "#C2=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCPARAMETERVALUE(0.),IFCPARAMETERVALUE(1.E-6),#C);\n",
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n#C1=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#P);\n"
    "#C2=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#C3);\n"
    "#C3=IFCTRIMMEDCURVE(#C,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.E9)),.T.,.PARAMETER.);\n",
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n#C1=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#P);\n"
    "#C2=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#C3);\n#C3=IFCOFFSETCURVE2D(#C,1.,.F.);\n",
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n#C1=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#P);\n"
    "#C2=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#C3);\n#C3=IFCCOMPOSITECURVE((#C4),.F.);\n"
    "#C4=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.F.,#C);\n",
    "#C=IFCGRADIENTCURVE((#C1),.F.,#C,$);\n"
    "#C1=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#L);\n",
    "#C=IFCGRADIENTCURVE((#C1,#C2),.F.,#C3,$);\n"
    "#C1=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#L);\n"
    "#C2=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#C);\n"
    "#C3=IFCCOMPOSITECURVE((#C1),.F.);\n",
    "#C=IFCCOMPOSITECURVE((#C1,#C2),.F.);\n"
    "#C1=IFCCURVESEGMENT(.CONTINUOUS.,#A,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#L);\n"
    "#C2=IFCCURVESEGMENT(.CONTINUOUS.,#C4,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#L);\n"
    "#C3=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#C);\n#C4=IFCAXIS2PLACEMENTLINEAR(#C3,$,$);\n",
]
CURVE_PARTS = ("#11=IFCCARTESIANPOINT((0.,0.));\n#12=IFCAXIS2PLACEMENT2D(#11,$);\n#15=IFCDIRECTION((1.,0.));\n"
               "#16=IFCVECTOR(#15,1.);\n#17=IFCLINE(#11,#16);\n#19=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n"
               "#20=IFCCARTESIANPOINT((0.,0.,0.));\n#21=IFCAXIS2PLACEMENT3D(#20,$,$);\n"
               "#22=IFCCARTESIANPOINT((10.,0.,0.));\n#23=IFCAXIS2PLACEMENT3D(#22,$,$);\n#24=IFCCIRCLE(#12,5.);\n")


def selfcurves(count):
    lines = [CURVE_PARTS]
    items = []
    n = 1000
    for _ in range(count):
        for path in SELF_PATHS:
            text = path.replace("#L", "#17").replace("#P", "#24").replace("#A", "#12")
            for k in range(4, 0, -1):
                text = text.replace("#C%d" % k, "#%d" % (n + k))
            lines.append(text.replace("#C", "#%d" % n))
            lines.append("#%d=IFCSWEPTDISKSOLID(#%d,0.1,$,$,$);\n" % (n + 5, n))
            lines.append("#%d=IFCSECTIONEDSPINE(#%d,(#19,#19),(#21,#23));\n" % (n + 6, n))
            items += [n + 5, n + 6]
            n += 10
    return "".join(lines) + shape(items)


CUBE_POINTS = ("#11=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),(0.,0.,1.),(1.,0.,1.),"
               "(1.,1.,1.),(0.,1.,1.)),$);\n")
CUBE_QUADS = [(1, 4, 3, 2), (5, 6, 7, 8), (1, 2, 6, 5), (2, 3, 7, 6), (3, 4, 8, 7), (4, 1, 5, 8)]


def listedfaces(count):
    triangles = []
    for q in CUBE_QUADS:
        triangles += ["(%d,%d,%d)" % (q[0], q[1], q[2]), "(%d,%d,%d)" % (q[0], q[2], q[3])]
    lines = [CUBE_POINTS, "#12=IFCTRIANGULATEDFACESET(#11,$,.T.,(%s),$);\n" % ",".join(triangles * count)]
    refs = []
    n = 1000
    for _ in range(count):
        for q in CUBE_QUADS:
            lines.append("#%d=IFCINDEXEDPOLYGONALFACE((%s));\n" % (n, ",".join(map(str, q))))
            refs.append(n)
            n += 1
    lines.append("#13=IFCPOLYGONALFACESET(#11,.T.,(%s),$);\n" % ",".join("#%d" % r for r in refs))
    return "".join(lines) + shape([12, 13])


def listedrounds(count):
    n = 64
    points = ",".join("(%.6f,%.6f,0.)" % (10 * math.cos(2 * math.pi * k / n), 10 * math.sin(2 * math.pi * k / n))
                      for k in range(n))
    ring = "IFCLINEINDEX((%s))" % ",".join(str(k) for k in list(range(1, n + 1)) + [1])
    halves = "IFCLINEINDEX((%s)),IFCARCINDEX((%d,%d,1))" % (",".join(str(k) for k in range(1, n // 2 + 1)),
                                                           n // 2, n // 2 + n // 4)
    return ("#11=IFCCARTESIANPOINTLIST3D((%s),$);\n" % points +
            "#12=IFCINDEXEDPOLYCURVE(#11,(%s),$);\n" % ",".join([ring] * count) +
            "#13=IFCINDEXEDPOLYCURVE(#11,(%s),$);\n" % ",".join([halves] * count) +
            "#14=IFCSWEPTDISKSOLID(#12,0.1,$,$,$);\n#15=IFCSWEPTDISKSOLID(#13,0.1,$,$,$);\n") + shape([14, 15])


def rings(count):
    return (CURVE_PARTS +
            "#30=IFCTRIMMEDCURVE(#24,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(%d.)),.T.,.PARAMETER.);\n"
            "#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#30);\n#32=IFCCOMPOSITECURVE((#31),.F.);\n"
            "#33=IFCSECTIONEDSPINE(#32,(#19,#19),(#21,#21));\n" % count) + shape([33])


KINDS = {"profiles": (profiles, 1000), "extrusions": (extrusions, 1), "revolutions": (revolutions, 1),
         "mapped": (mapped, 10000), "facesets": (facesets, 10000), "polycurves": (polycurves, 10000),
         "alignments": (alignments, 1), "sections": (sections, 5000), "openings": (openings, 2000),
         "bsplines": (bsplines, 1), "bigface": (bigface, 1000000), "bounds": (bounds, 10000),
         "degenerate": (degenerate, 1000), "halfspaces": (halfspaces, 1000), "bsplinegrids": (bsplinegrids, 300),
         "transitions": (transitions, 100000), "clothoids": (clothoids, 100), "listed": (listed, 1000000),
         "selfcurves": (selfcurves, 1), "rings": (rings, 1000000),
         "listedfaces": (listedfaces, 4000), "listedrounds": (listedrounds, 150)}
# The kinds whose entities only IFC4X3 has.
IFC4X3_KINDS = {"transitions", "clothoids", "selfcurves", "rings"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["stacked", "chain", "disks"] + sorted(KINDS))
    parser.add_argument("out")
    parser.add_argument("--count", type=int)
    parser.add_argument("--op", default="UNION", choices=["UNION", "DIFFERENCE", "INTERSECTION"])
    parser.add_argument("--from-top", action="store_true")
    args = parser.parse_args()
    if args.kind == "stacked":
        body = stacked(args.count or 1000000)
    elif args.kind == "chain":
        body = chain(args.count or 1500, args.op, args.from_top)
    elif args.kind == "disks":
        body = disks(args.count or 100)
    else:
        make, default = KINDS[args.kind]
        body = make(args.count or default)
    head = HEAD.replace("FILE_SCHEMA(('IFC4'))", "FILE_SCHEMA(('IFC4X3_ADD2'))") if args.kind in IFC4X3_KINDS else HEAD
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        out.write(head + body + TAIL)


if __name__ == "__main__":
    main()
