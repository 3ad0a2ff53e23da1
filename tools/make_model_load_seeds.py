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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(ROOT / "tests/trees/corpus/model_load"))
    out = pathlib.Path(parser.parse_args().out)
    out.mkdir(parents=True, exist_ok=True)
    base = (ROOT / "samples/small_building.ifc").read_text()
    end = base.rindex("ENDSEC;")
    variants = dict(VARIANTS)
    variants["repeated_profile_points.ifc"] = repeated_profile()
    variants["bspline_of_19200_knots.ifc"] = bspline_of_many_knots()
    variants["clothoid_of_a_thousandth.ifc"] = clothoid_of_a_thousandth()
    for name in sorted(variants):
        (out / name).write_text(base[:end] + variants[name] + base[end:])
    project = base.index("#30=IFCPROJECT")
    (out / "no_project.ifc").write_text(base[:project] + base[base.index("\n", project) + 1:])


if __name__ == "__main__":
    main()
