#!/usr/bin/env python3
"""Writes the seed corpus of the whole-model fuzz target from the repository's own small building:
the building itself and variants with the broken structures the loader must survive.

Usage: python3 tools/make_model_load_seeds.py [--out DIR]
(default DIR: tests/trees/corpus/model_load). Deterministic: the same files on every run."""
import argparse
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Extra records put before the end of the data section, by seed file name.
VARIANTS = {
    "project_building_cycle.ifc": "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#43,(#30));\n",
    "building_storey_cycle.ifc": "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#45,(#43));\n",
    "building_in_wall_cycle.ifc":
        "#300=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,(#43),#70);\n"
        "#301=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,#70,(#43));\n",
    "wall_voids_itself.ifc": "#300=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#70,#70);\n",
    "opening_in_wall.ifc":
        "#300=IFCRECTANGLEPROFILEDEF(.AREA.,'Door',#62,900.,400.);\n"
        "#301=IFCEXTRUDEDAREASOLID(#300,#23,#21,2100.);\n"
        "#302=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#301));\n"
        "#303=IFCPRODUCTDEFINITIONSHAPE($,$,(#302));\n"
        "#304=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0304',#5,'Door opening',$,$,#69,#303,$,.OPENING.);\n"
        "#305=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0305',#5,$,$,#70,#304);\n",
}


def repeated_profile():
    """A slab whose outline goes round the same three points many times."""
    points = "#400=IFCCARTESIANPOINT((0.,0.));\n#401=IFCCARTESIANPOINT((1000.,0.));\n" \
             "#402=IFCCARTESIANPOINT((0.,1000.));\n"
    refs = ",".join(["#400,#401,#402"] * 1500)
    return points + (
        "#403=IFCPOLYLINE((" + refs + "));\n"
        "#404=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'Cycling',#403);\n"
        "#405=IFCEXTRUDEDAREASOLID(#404,#23,#21,200.);\n"
        "#406=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#405));\n"
        "#407=IFCPRODUCTDEFINITIONSHAPE($,$,(#406));\n"
        "#408=IFCSLAB('2Xj8ZrZ0nB8fKq2b8d0408',#5,'Cycling slab',$,$,#88,#407,$,.FLOOR.);\n"
        "#409=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0409',#5,$,$,(#408),#45);\n")


def bspline_of_many_knots():
    """A slab outlined by a B-spline curve of the largest degree read, whose 300 knots are each
    repeated as often as that degree allows: 19,200 knots over five control points."""
    points = "#410=IFCCARTESIANPOINT((0.,0.));\n#411=IFCCARTESIANPOINT((1000.,0.));\n" \
             "#412=IFCCARTESIANPOINT((1000.,1000.));\n#413=IFCCARTESIANPOINT((0.,1000.));\n"
    multiplicities = ",".join(["64"] * 300)
    knots = ",".join(f"{k}." for k in range(300))
    return points + (
        "#414=IFCBSPLINECURVEWITHKNOTS(63,(#410,#411,#412,#413,#410),.UNSPECIFIED.,.T.,.F.,(" + multiplicities +
        "),(" + knots + "),.UNSPECIFIED.);\n"
        "#415=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'Spline',#414);\n"
        "#416=IFCEXTRUDEDAREASOLID(#415,#23,#21,200.);\n"
        "#417=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#416));\n"
        "#418=IFCPRODUCTDEFINITIONSHAPE($,$,(#417));\n"
        "#419=IFCSLAB('2Xj8ZrZ0nB8fKq2b8d0419',#5,'Spline slab',$,$,#88,#418,$,.FLOOR.);\n"
        "#420=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0420',#5,$,$,(#419),#45);\n")


def clothoid_of_a_thousandth():
    """A proxy swept along a clothoid of constant 1E-3: its own points from -100 to 100 asked for a
    million points of a million steps of integration each."""
    return (
        "#430=IFCCARTESIANPOINT((0.,0.));\n#431=IFCDIRECTION((1.,0.));\n#432=IFCAXIS2PLACEMENT2D(#430,#431);\n"
        "#433=IFCCLOTHOID(#432,1.E-3);\n"
        "#434=IFCCURVESEGMENT(.CONTINUOUS.,#432,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#433);\n"
        "#435=IFCCOMPOSITECURVE((#434),.F.);\n#436=IFCSWEPTDISKSOLID(#435,10.,$,$,$);\n"
        "#437=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedSweptSolid',(#436));\n"
        "#438=IFCPRODUCTDEFINITIONSHAPE($,$,(#437));\n"
        "#439=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0439',#5,'Spiral',$,$,#88,#438,$,$);\n"
        "#440=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0440',#5,$,$,(#439),#45);\n")


# Standalone files in metres (IFC4X3): a project, site, building and storey, then the products.
HEAD = """ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('{description}'),'2;1');
FILE_NAME('s.ifc','2027-01-02T12:00:00',(''),(''),'','','');
FILE_SCHEMA(('IFC4X3_ADD2'));
ENDSEC;
DATA;
#1=IFCCARTESIANPOINT((0.,0.,0.));
#2=IFCDIRECTION((0.,0.,1.));
#3=IFCDIRECTION((1.,0.,0.));
#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);
#5=IFCDIRECTION((0.,1.,0.));
#6=IFCCARTESIANPOINT((0.,0.));
#7=IFCDIRECTION((1.,0.));
#8=IFCAXIS2PLACEMENT2D(#6,#7);
#90005=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);
#90006=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#90005,$,.MODEL_VIEW.,$);
#90010=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#90011=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);
#90012=IFCUNITASSIGNMENT((#90010,#90011));
#90020=IFCPROJECT('0nctDU2G000000]0000000',$,'P',$,$,$,$,(#90005),#90012);
#90021=IFCLOCALPLACEMENT($,#4);
#90022=IFCSITE('0YDlRy4W00000000000000',$,'Site',$,$,#90021,$,$,.ELEMENT.,$,$,$,$,$);
#90023=IFCBUILDING('0JqcfQ7m00000000000000',$,'Building',$,$,#90021,$,$,.ELEMENT.,$,$,$);
#90024=IFCBUILDINGSTOREY('04RUtu9010000000000000',$,'Storey',$,$,#90021,$,$,.ELEMENT.,0.);
#90025=IFCRELAGGREGATES('0r1M5NCG10000000000000',$,$,$,#90020,(#90022));
#90026=IFCRELAGGREGATES('0ceDJrEW10000000000000',$,$,$,#90022,(#90023));
#90027=IFCRELAGGREGATES('0NF5XJHm10000000000000',$,$,$,#90023,(#90024));
"""


def standalone(description, body, products):
    """A whole file of the given records, its products contained in the storey."""
    return (HEAD.replace("{description}", description) + body +
            "#90100=IFCRELCONTAINEDINSPATIALSTRUCTURE('0RgZOENDS0000000000000',$,$,$,(" +
            ",".join(products) + "),#90024);\nENDSEC;\nEND-ISO-10303-21;\n")


def product(n, name, items, kind="IFCBUILDINGELEMENTPROXY", placement="#90021"):
    """Records n .. n+2: the body representation of the items, its shape and the product."""
    tail = ",$,$);\n" if kind == "IFCBUILDINGELEMENTPROXY" else ",$,.SOLIDWALL.);\n"
    return (f"#{n}=IFCSHAPEREPRESENTATION(#90006,'Body','AdvancedSweptSolid',({items}));\n"
            f"#{n + 1}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n}));\n"
            f"#{n + 2}={kind}('0Fz00000000000000{n:05d}',$,'{name}',$,$,{placement},#{n + 1}{tail}")


def measure(lengths, value):
    return ("IFCLENGTHMEASURE(" if lengths else "IFCPARAMETERVALUE(") + value + ")"


def circle_segments(n, lengths, start, extent, radius=".5", leg="2.", sweep="IFCSWEPTDISKSOLID(#{c},.05,$,$,$)"):
    """A composite curve of curve segments from record n: a line, a stretch of a circle of the
    radius from `start` for `extent` (lengths along it or its parameter) and a line, swept."""
    return (f"#{n}=IFCVECTOR(#7,1.);\n#{n + 1}=IFCLINE(#6,#{n});\n#{n + 2}=IFCCIRCLE(#8,{radius});\n"
            f"#{n + 3}=IFCCARTESIANPOINT(({leg},0.));\n#{n + 4}=IFCAXIS2PLACEMENT2D(#{n + 3},#7);\n"
            f"#{n + 5}=IFCCARTESIANPOINT(({leg},{radius}));\n#{n + 6}=IFCDIRECTION((0.,1.));\n"
            f"#{n + 7}=IFCAXIS2PLACEMENT2D(#{n + 5},#{n + 6});\n"
            f"#{n + 8}=IFCCURVESEGMENT(.CONTINUOUS.,#8,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE({leg}),#{n + 1});\n"
            f"#{n + 9}=IFCCURVESEGMENT(.CONTINUOUS.,#{n + 4},{measure(lengths, start)},{measure(lengths, extent)},"
            f"#{n + 2});\n"
            f"#{n + 10}=IFCCURVESEGMENT(.CONTINUOUS.,#{n + 7},IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE({leg}),"
            f"#{n + 1});\n"
            f"#{n + 11}=IFCCOMPOSITECURVE((#{n + 8},#{n + 9},#{n + 10}),.F.);\n"
            f"#{n + 12}=" + sweep.replace("{c}", str(n + 11)) + ";\n")


def curve_segments_of_circles():
    """Arcs of circles as IFC4X3 curve segments between two lines: by lengths from the circle's
    start and from a quarter round, by parameters from a half round walked backwards, by lengths
    backwards, and along an inclined-reference sweep of a circle."""
    rows = [(True, "0.", ".785398163397448"), (True, ".785398163397448", ".785398163397448"),
            (False, "3.14159265358979", "-1.5707963267949"), (True, "0.", "-.785398163397448"),
            (False, "1.5707963267949", "1.5707963267949")]
    products = []
    body = "#99=IFCCIRCLEPROFILEDEF(.AREA.,$,$,.05);\n"
    for k, (lengths, start, extent) in enumerate(rows):
        n = 1000 * (k + 1)
        sweep = "IFCSWEPTDISKSOLID(#{c},.05,$,$,$)" if k < 4 else "IFCINCLINEDREFERENCESWEPTAREASOLID(#99,$,#{c},$,$,.T.,$)"
        body += circle_segments(n, lengths, start, extent, sweep=sweep)
        body += product(n + 20, f"arc {k}", f"#{n + 12}")
        products.append(f"#{n + 22}")
    return standalone("curve segments of circles by lengths and parameters", body, products)


def polyline_profile(n, points):
    """Records n .. : the points, a closed polyline through them and its profile (record returned)."""
    text, refs = "", []
    for k, (x, y) in enumerate(points):
        text += f"#{n + k}=IFCCARTESIANPOINT(({x!r},{y!r}));\n"
        refs.append(f"#{n + k}")
    m = n + len(points)
    text += f"#{m}=IFCPOLYLINE(({','.join(refs + refs[:1])}));\n"
    text += f"#{m + 1}=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#{m});\n"
    return text, m + 1


def tapered_revolution_seed(outlines, first=1000):
    """Quarter turns about the y axis of one outline into another of a different count of points,
    their records from `first` on (past the storey's records for outlines of many points)."""
    body = "#9=IFCAXIS1PLACEMENT(#1,#5);\n"
    products = []
    n = first
    for k, (start, end) in enumerate(outlines):
        a, pa = polyline_profile(n, start)
        b, pb = polyline_profile(pa + 1, end)
        body += a + b + f"#{pb + 1}=IFCREVOLVEDAREASOLIDTAPERED(#{pa},#4,#9,1.5707963267949,#{pb});\n"
        body += product(pb + 2, f"tapered {k}", f"#{pb + 1}")
        products.append(f"#{pb + 4}")
        n = (pb + 1000) // 1000 * 1000
    return body, products


def tapered_revolutions_of_other_counts():
    """A rectangle into itself with its sides' middles from another corner (4 against 8 points), a
    triangle into a pentagon, and a square into a circle's 16 points."""
    import math
    rectangle = [(2., 0.), (3., 0.), (3., .5), (2., .5)]
    middles = [(3., .5), (2.5, .5), (2., .5), (2., .25), (2., 0.), (2.5, 0.), (3., 0.), (3., .25)]
    triangle = [(2., 0.), (3., 0.), (2.5, 1.)]
    pentagon = [(round(2.5 + .5 * math.cos(2 * math.pi * k / 5), 6), round(.5 + .5 * math.sin(2 * math.pi * k / 5), 6))
                for k in range(5)]
    circle = [(round(2.5 + .25 * math.cos(2 * math.pi * k / 16), 6), round(.25 + .25 * math.sin(2 * math.pi * k / 16), 6))
              for k in range(16)]
    body, products = tapered_revolution_seed([(rectangle, middles), (triangle, pentagon), (rectangle, circle)])
    body += "#9001=IFCCIRCLEPROFILEDEF(.AREA.,$,#90,.25);\n#90=IFCAXIS2PLACEMENT2D(#91,#7);\n" \
            "#91=IFCCARTESIANPOINT((2.5,.25));\n#9002=IFCELLIPSEPROFILEDEF(.AREA.,$,#90,.5,.25);\n" \
            "#9003=IFCREVOLVEDAREASOLIDTAPERED(#9001,#4,#9,-1.5707963267949,#9002);\n"
    body += product(9004, "circle into ellipse", "#9003")
    products.append("#9006")
    return standalone("tapered revolutions of outlines of different point counts", body, products)


def wall_cut_by_turned_doors(count=70, angle=0.7, out=0.):
    """Walls 85 long, 0.25 thick, 3 high, turned `angle` about the vertical, here and `out` along x
    and y, each voided by one opening of `count` doors flush with the floor and the front face
    (0.9 wide, 2.1 high, from the front face to a quarter past the back one, 1.2 apart)."""
    import math
    c, s = repr(round(math.cos(angle), 15)), repr(round(math.sin(angle), 15))
    body = (f"#90=IFCDIRECTION(({c},{s},0.));\n#91=IFCCARTESIANPOINT((42.5,.125));\n"
            "#92=IFCAXIS2PLACEMENT2D(#91,#7);\n#93=IFCRECTANGLEPROFILEDEF(.AREA.,$,#92,85.,.25);\n"
            "#94=IFCEXTRUDEDAREASOLID(#93,#4,#2,3.);\n#95=IFCCARTESIANPOINT((.45,.25));\n"
            "#96=IFCAXIS2PLACEMENT2D(#95,#7);\n#97=IFCRECTANGLEPROFILEDEF(.AREA.,$,#96,.9,.5);\n")
    items = []
    for k in range(count):
        n = 100 + 3 * k
        body += (f"#{n}=IFCCARTESIANPOINT(({0.5 + 1.2 * k:.1f},0.,0.));\n#{n + 1}=IFCAXIS2PLACEMENT3D(#{n},$,$);\n"
                 f"#{n + 2}=IFCEXTRUDEDAREASOLID(#97,#{n + 1},#2,2.1);\n")
        items.append(f"#{n + 2}")
    body += (f"#600=IFCSHAPEREPRESENTATION(#90006,'Body','SweptSolid',({','.join(items)}));\n"
             "#601=IFCPRODUCTDEFINITIONSHAPE($,$,(#600));\n")
    products = []
    for k, at in enumerate(["0.", repr(out)]):
        n = 700 + 20 * k
        body += (f"#{n}=IFCCARTESIANPOINT(({at},{at},0.));\n#{n + 1}=IFCAXIS2PLACEMENT3D(#{n},#2,#90);\n"
                 f"#{n + 2}=IFCLOCALPLACEMENT(#90021,#{n + 1});\n")
        body += product(n + 3, f"wall {k}", "#94", "IFCWALL", f"#{n + 2}")
        body += (f"#{n + 6}=IFCLOCALPLACEMENT(#{n + 2},#4);\n"
                 f"#{n + 7}=IFCOPENINGELEMENT('0Op00000000000000{n:05d}',$,'doors',$,$,#{n + 6},#601,$,.OPENING.);\n"
                 f"#{n + 8}=IFCRELVOIDSELEMENT('0Rv00000000000000{n:05d}',$,$,$,#{n + 5},#{n + 7});\n")
        products.append(f"#{n + 5}")
    return standalone(f"walls turned {angle} rad cut by {count} flush doors", body, products)


# A closed cylinder of radius 1 and height 2 as an advanced B-rep: its side (#130) and its two
# discs (#131, #132), the bottom disc's bound #126.
ADVANCED_CYLINDER = """#110=IFCCARTESIANPOINT((1.,0.,0.));
#111=IFCCARTESIANPOINT((1.,0.,2.));
#112=IFCCARTESIANPOINT((0.,0.,2.));
#113=IFCAXIS2PLACEMENT3D(#112,#2,#3);
#114=IFCCIRCLE(#4,1.);
#115=IFCCIRCLE(#113,1.);
#116=IFCVERTEXPOINT(#110);
#117=IFCVERTEXPOINT(#111);
#118=IFCEDGECURVE(#116,#116,#114,.T.);
#119=IFCEDGECURVE(#117,#117,#115,.T.);
#120=IFCORIENTEDEDGE(*,*,#118,.T.);
#121=IFCORIENTEDEDGE(*,*,#119,.T.);
#122=IFCEDGELOOP((#120));
#123=IFCEDGELOOP((#121));
#124=IFCFACEBOUND(#122,.T.);
#125=IFCFACEBOUND(#123,.F.);
#126=IFCFACEOUTERBOUND(#122,.T.);
#127=IFCFACEOUTERBOUND(#123,.T.);
#128=IFCPLANE(#4);
#129=IFCPLANE(#113);
#133=IFCCYLINDRICALSURFACE(#4,1.);
#130=IFCADVANCEDFACE((#124,#125),#133,.T.);
#131=IFCADVANCEDFACE((#126),#128,.F.);
#132=IFCADVANCEDFACE((#127),#129,.T.);
"""


def advanced_breps_listing_again():
    """Advanced B-reps of the cylinder that list the same things again and again, by file name: a
    shell listing its three faces 850 times, and a bottom disc listing 1500 times a bound whose loop
    runs round its circle 200 times (twenty million points of loops, were they all sampled)."""
    faces = ",".join(["#130,#131,#132"] * 850)
    shell = ADVANCED_CYLINDER + f"#140=IFCCLOSEDSHELL(({faces}));\n#141=IFCADVANCEDBREP(#140);\n"
    loops = (ADVANCED_CYLINDER + "#150=IFCEDGELOOP((" + ",".join(["#120"] * 200) + "));\n"
             "#151=IFCFACEOUTERBOUND(#150,.T.);\n"
             "#152=IFCADVANCEDFACE((" + ",".join(["#151"] * 1500) + "),#128,.F.);\n"
             "#140=IFCCLOSEDSHELL((#130,#152,#132));\n#141=IFCADVANCEDBREP(#140);\n")
    return {
        "advanced_brep_shell_listing_its_faces_850_times.ifc":
            standalone("shell listing its faces 850 times", shell + product(1000, "column", "#141"), ["#1002"]),
        "advanced_face_listing_a_loop_of_its_circle_200_times_1500_times.ifc":
            standalone("face listing a loop 1500 times", loops + product(1000, "column", "#141"), ["#1002"]),
    }


def hostile_variants():
    """Hand-written hostile variants of the curve segments and tapered revolutions, by file name:
    extents of 1E300 and past the reals, radii of 0 and 1E-300, extents of many turns, end outlines
    of one point and of 100,000."""
    files = {}
    for name, lengths, start, extent, radius in [
            ("segment_length_1e300", True, "0.", "1.E300", ".5"),
            ("segment_parameter_1e300", False, "0.", "1.E300", ".5"),
            ("segment_start_1e300", True, "1.E300", "1.", ".5"),
            ("segment_length_past_the_reals", True, "0.", "1.E400", ".5"),
            ("segment_length_minus_past_the_reals", False, "-1.E400", "1.E400", ".5"),
            ("segment_length_nan", True, "0.", "NaN", ".5"),
            ("circle_radius_0", True, "0.", ".785398163397448", "0."),
            ("circle_radius_1e-300", True, "0.", ".785398163397448", "1.E-300"),
            ("circle_radius_1e-300_parameters", False, "0.", "1.5707963267949", "1.E-300"),
            ("segment_parameter_1000_turns", False, "0.", "6283.18530717958", ".5"),
            ("segment_parameter_1e9_turns", False, "0.", "6.28318530717958E9", ".5"),
            ("segment_parameter_1e9_turns_backwards", False, "1.E3", "-6.28318530717958E9", ".5")]:
        body = "#99=IFCCIRCLEPROFILEDEF(.AREA.,$,$,.05);\n" + circle_segments(1000, lengths, start, extent, radius)
        body += circle_segments(2000, lengths, start, extent, radius,
                                sweep="IFCINCLINEDREFERENCESWEPTAREASOLID(#99,$,#{c},$,$,.T.,$)")
        body += product(1020, "disk", "#1012") + product(2020, "inclined", "#2012")
        files[name + ".ifc"] = standalone(name, body, ["#1022", "#2022"])
    import math
    rectangle = [(2., 0.), (3., 0.), (3., .5), (2., .5)]
    many = [(round(2.5 + .25 * math.cos(2 * math.pi * k / 100000), 9),
             round(.25 + .25 * math.sin(2 * math.pi * k / 100000), 9)) for k in range(100000)]
    for name, second in [("tapered_end_outline_of_1_point", [(2.5, .25)]),
                         ("tapered_end_outline_of_2_points", [(2.5, .25), (2.6, .25)]),
                         ("tapered_end_outline_of_100000_points", many),
                         ("tapered_end_outline_of_100000_equal_points", [(2.5, .25)] * 100000)]:
        body, products = tapered_revolution_seed([(rectangle, second), (second, rectangle)], 100000)
        files[name + ".ifc"] = standalone(name, body, products)
    return files


# The hostile variants kept as seeds (the others load as these do, or are too long for the target).
HOSTILE_SEEDS = ["segment_length_1e300.ifc", "segment_parameter_1e9_turns_backwards.ifc", "circle_radius_0.ifc",
                 "circle_radius_1e-300_parameters.ifc", "tapered_end_outline_of_1_point.ifc"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(ROOT / "tests/trees/corpus/model_load"))
    parser.add_argument("--hostile", help="write the hostile variants into this folder instead")
    args = parser.parse_args()
    if args.hostile:
        folder = pathlib.Path(args.hostile)
        folder.mkdir(parents=True, exist_ok=True)
        for name, text in hostile_variants().items():
            (folder / name).write_text(text)
        return
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    base = (ROOT / "samples/small_building.ifc").read_text()
    end = base.rindex("ENDSEC;")
    variants = dict(VARIANTS)
    variants["repeated_profile_points.ifc"] = repeated_profile()
    variants["bspline_of_19200_knots.ifc"] = bspline_of_many_knots()
    variants["clothoid_of_a_thousandth.ifc"] = clothoid_of_a_thousandth()
    for name in sorted(variants):
        (out / name).write_text(base[:end] + variants[name] + base[end:])
    (out / "curve_segments_of_circles_forwards_and_backwards.ifc").write_text(curve_segments_of_circles())
    (out / "tapered_revolutions_of_outlines_of_other_point_counts.ifc").write_text(
        tapered_revolutions_of_other_counts())
    (out / "walls_turned_0_7_rad_cut_by_24_flush_doors.ifc").write_text(
        wall_cut_by_turned_doors(count=24, out=1e5))
    for name, text in advanced_breps_listing_again().items():
        (out / name).write_text(text)
    hostile = hostile_variants()
    for name in HOSTILE_SEEDS:
        (out / ("hostile_" + name)).write_text(hostile[name])
    project = base.index("#30=IFCPROJECT")
    (out / "no_project.ifc").write_text(base[:project] + base[base.index("\n", project) + 1:])


if __name__ == "__main__":
    main()
