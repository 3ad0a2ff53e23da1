#!/usr/bin/env python3
"""Writes seeds of the whole-model fuzz target in which something small is referred to several
times at every level and nested many levels deep: mapped items of the map one level down (also
over a map of many curves), complex
properties holding the one below, composite curves whose segments share the curve below (also
with no curve at the bottom, so that none has points), booleans whose operands are the solid
below (also over an empty solid), geometric sets listing the set below, and a disk swept along a
composite curve whose segments share the curve below, a revolution of the profile it outlines or
that profile swept along another such curve (alone or as both sections of a sectioned spine), a
sectioned spine along composite curves whose segments alternate between the two curves of the
level below (and none has points), a horizontal sectioned solid of that profile along a
circle trimmed over many turns, and composite curves of segments of curves trimmed by points from
the composite curve below (also swept by a circle). Expanded, each is fan-out^depth times its leaf; the loader must
cost what the file holds.

Usage: python3 tools/make_shared_reference_seeds.py [--out DIR] [--kind K --fan-out F --depth D]
(default DIR: tests/trees/corpus/model_load; by default the seed set below). Deterministic: the
same files on every run. With --kind, one file of that pattern is written to DIR/<kind>_F_D.ifc."""
import argparse
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

NESTED_KINDS = ("mapped", "complex", "composite", "empty_composite", "boolean", "empty_boolean", "geometric_set", "disk",
                "revolution", "directrix", "spine")
KINDS = NESTED_KINDS + ("mapped_curves", "alternating", "sectioned", "trimmed_composite", "trimmed_chain", "trimmed_sweep")

# The seeds: small enough for the corpus run, deep enough that expanding them would take minutes.
SEEDS = [(kind, fan_out, depth) for kind in NESTED_KINDS for fan_out, depth in ((2, 30), (7, 12))]
# A curve within a curve's bound of points, past what one swept disk may follow.
SEEDS += [("disk", 2, 16), ("revolution", 2, 15), ("directrix", 2, 8), ("spine", 2, 8)]
# Curves within that bound and a disk's faces within theirs, far past the points a file of so few
# records may join (9,604 and 16,384 points: half a million triangles and more from 2 KB).
SEEDS += [("disk", 7, 4), ("disk", 2, 12)]
# Two curves at every level, each asked for its step by both of the level above; a profile of 2^8
# segments (1,024 points) lofted along 8,900 stations.
SEEDS += [("alternating", 2, 40), ("alternating", 7, 14), ("sectioned", 2, 8)]
# A hundred curves placed at each of 2^15 places: past what one object may place without faces.
SEEDS += [("mapped_curves", 2, 15)]
# Trimmed curves over the composite curve below, asked three times a segment at every level.
SEEDS += [("trimmed_composite", 1, 20), ("trimmed_composite", 2, 12)]
# A circle swept along such a chain: each point and tangent of the sweep asks the top curve for
# points at parameters, whose trims ask every level below (the cube of the depth, seconds at 80).
SEEDS += [("trimmed_sweep", 1, 80)]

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
#8=IFCWALL('0DWgwt6o1FOx7466fPk$jl',$,'Nested wall',$,$,#6,#9,$,$);
#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd5',$,$,$,(#8),#5);
#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);
#12=IFCDIRECTION((0.,0.,1.));
#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);
#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));
#15=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,$);
"""
TAIL = "ENDSEC;\nEND-ISO-10303-21;\n"


def refs(record, fan_out):
    return ",".join([f"#{record}"] * fan_out)


def mapped(fan_out, depth, shape=14):
    """Each map's representation holds fan_out mapped items of the map one level down."""
    lines, n = [], 100
    for _ in range(depth):
        lines.append(f"#{n}=IFCREPRESENTATIONMAP(#4,#{shape});")
        items = ",".join(f"#{n + 1 + k}" for k in range(fan_out))
        for k in range(fan_out):
            lines.append(f"#{n + 1 + k}=IFCMAPPEDITEM(#{n},#15);")
        shape = n + 1 + fan_out
        lines.append(f"#{shape}=IFCSHAPEREPRESENTATION(#2,'Body','MappedRepresentation',({items}));")
        n = shape + 1
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{shape}));")
    return lines


def mapped_curves(fan_out, depth):
    """The mapped pattern over a map of a hundred polylines: a record of the view for every curve at
    every place, which no triangle counts."""
    curves = [f"#{5000 + k}" for k in range(100)]
    lines = ["#90=IFCCARTESIANPOINT((0.,0.,0.));", "#91=IFCCARTESIANPOINT((1.,0.,0.));"]
    lines += [f"{curve}=IFCPOLYLINE((#90,#91));" for curve in curves]
    lines.append(f"#5100=IFCSHAPEREPRESENTATION(#2,'Body','Curve3D',({','.join(curves)}));")
    return lines + mapped(fan_out, depth, shape=5100)


def complex_property(fan_out, depth):
    """Each complex property holds the one below fan_out times."""
    lines = ["#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#14));", "#99=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);"]
    below = 99
    for level in range(depth):
        lines.append(f"#{100 + level}=IFCCOMPLEXPROPERTY('c{level}',$,'u',({refs(below, fan_out)}));")
        below = 100 + level
    n = 100 + depth
    lines.append(f"#{n}=IFCPROPERTYSET('2aG1gZj7PD2PztLOx2$IVX',$,'Pset',$,(#{below}));")
    lines.append(f"#{n + 1}=IFCRELDEFINESBYPROPERTIES('1$EkFElNT8TB_VUVG1FtMe',$,$,$,(#8),#{n});")
    return lines


def extruded_profile(n, outline):
    """Records n to n + 2: the wall's body, the extrusion of a closed profile of the outline."""
    return [f"#{n}=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#{outline});",
            f"#{n + 1}=IFCEXTRUDEDAREASOLID(#{n},$,#12,1.);",
            f"#{n + 2}=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#{n + 1}));",
            f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n + 2}));"]


def composite(fan_out, depth):
    """Each composite curve's segments are fan_out segments of the curve below; the top one is the
    outline of the wall's extruded profile."""
    lines = ["#90=IFCCARTESIANPOINT((0.,0.));", "#91=IFCCARTESIANPOINT((1.,0.));",
             "#92=IFCCARTESIANPOINT((1.,1.));", "#93=IFCPOLYLINE((#90,#91,#92,#90));"]
    below, n = 93, 100
    for _ in range(depth):
        lines.append(f"#{n}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{below});")
        lines.append(f"#{n + 1}=IFCCOMPOSITECURVE(({refs(n, fan_out)}),.F.);")
        below, n = n + 1, n + 2
    return lines + extruded_profile(n, below)


def empty_composite(fan_out, depth):
    """As composite, but the lowest segment has no parent curve: every curve has no points, and a
    curve without points must still be built only once."""
    lines = composite(fan_out, depth)[4:]
    lines[0] = "#100=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,$);"
    return lines


def boolean(fan_out, depth, lines=None, below=13):
    """Each level unites the solid below with itself, fan_out - 1 unions in a chain."""
    lines, n = lines or [], 100
    for _ in range(depth):
        first = below
        for _ in range(max(fan_out - 1, 1)):
            lines.append(f"#{n}=IFCBOOLEANRESULT(.UNION.,#{first},#{below});")
            first, n = n, n + 1
        below = first
    lines.append(f"#{n}=IFCSHAPEREPRESENTATION(#2,'Body','CSG',(#{below}));")
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n}));")
    return lines


def empty_boolean(fan_out, depth):
    """As boolean, over an extrusion of depth 0: no result has faces, and a result without faces
    must still be built only once."""
    return boolean(fan_out, depth, ["#16=IFCEXTRUDEDAREASOLID(#11,$,#12,0.);"], 16)


def disk(fan_out, depth):
    """As composite, the top curve the directrix of a swept disk instead of a profile's outline."""
    lines = composite(fan_out, depth)
    curve, n = 100 + 2 * depth - 1, 100 + 2 * depth
    return [f"#{n + 1}=IFCSWEPTDISKSOLID(#{curve},0.1,$,$,$);" if line.startswith(f"#{n + 1}=") else line
            for line in lines]


def revolution(fan_out, depth):
    """As composite, the profile revolved a full turn instead of extruded."""
    lines = composite(fan_out, depth)
    profile, n = 100 + 2 * depth, 100 + 2 * depth
    lines = [f"#{n + 1}=IFCREVOLVEDAREASOLID(#{profile},$,#16,360.);" if line.startswith(f"#{n + 1}=") else line
             for line in lines]
    return lines + ["#16=IFCAXIS1PLACEMENT(#17,#18);", "#17=IFCCARTESIANPOINT((-5.,0.,0.));",
                    "#18=IFCDIRECTION((0.,1.,0.));"]


def directrix(fan_out, depth):
    """As composite, the profile swept along a zigzag rising along z: a composite curve whose
    segments share the one below fan_out times, ten levels deep."""
    lines = composite(fan_out, depth)
    profile, n = 100 + 2 * depth, 100 + 2 * depth
    path, below, m = [], 5003, 5004
    for _ in range(10):
        path.append(f"#{m}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{below});")
        path.append(f"#{m + 1}=IFCCOMPOSITECURVE(({refs(m, fan_out)}),.F.);")
        below, m = m + 1, m + 2
    lines = [f"#{n + 1}=IFCFIXEDREFERENCESWEPTAREASOLID(#{profile},$,#{below},$,$,#18);" if line.startswith(f"#{n + 1}=")
             else line for line in lines]
    return lines + ["#5000=IFCCARTESIANPOINT((0.,0.,0.));", "#5001=IFCCARTESIANPOINT((1.,0.,1.));",
                    "#5002=IFCCARTESIANPOINT((0.,0.,2.));", "#5003=IFCPOLYLINE((#5000,#5001,#5002));",
                    "#18=IFCDIRECTION((0.,1.,0.));"] + path


def spine(fan_out, depth):
    """As directrix, the profile both sections of a sectioned spine along the zigzag one level
    deeper."""
    lines = directrix(fan_out, depth)
    n, top = 100 + 2 * depth, 5004 + 2 * 10 - 1
    lines = [f"#{n + 1}=IFCSECTIONEDSPINE(#{top + 2},(#{n},#{n}),(#4,#19));" if line.startswith(f"#{n + 1}=")
             else line for line in lines]
    return lines + [f"#{top + 1}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{top});",
                    f"#{top + 2}=IFCCOMPOSITECURVE(({refs(top + 1, fan_out)}),.F.);",
                    "#19=IFCAXIS2PLACEMENT3D(#20,$,$);", f"#20=IFCCARTESIANPOINT((0.,0.,{2 << 11}.));"]


def alternating(fan_out, depth):
    """Two composite curves at every level, each of fan_out pairs of segments, one of either curve
    of the level below (A, B, A, B ...); the lowest two have one segment without a parent curve, so
    that none has points. A sectioned spine along the top curve asks it for its step."""
    lines = ["#100=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,$);", "#101=IFCCOMPOSITECURVE((#100),.F.);",
             "#102=IFCCOMPOSITECURVE((#100),.F.);"]
    below, n = (101, 102), 103
    for _ in range(depth):
        lines.append(f"#{n}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{below[0]});")
        lines.append(f"#{n + 1}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{below[1]});")
        segments = ",".join([f"#{n},#{n + 1}"] * fan_out)
        lines.append(f"#{n + 2}=IFCCOMPOSITECURVE(({segments}),.F.);")
        lines.append(f"#{n + 3}=IFCCOMPOSITECURVE(({segments}),.F.);")
        below, n = (n + 2, n + 3), n + 4
    lines.append(f"#{n}=IFCSECTIONEDSPINE(#{below[0]},(#11,#11),(#4,#19));")
    lines.append(f"#{n + 1}=IFCSHAPEREPRESENTATION(#2,'Body','AdvancedSweptSolid',(#{n}));")
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n + 1}));")
    lines.append("#19=IFCAXIS2PLACEMENT3D(#20,$,$);")
    lines.append("#20=IFCCARTESIANPOINT((0.,0.,10.));")
    return lines


def sectioned(fan_out, depth):
    """As composite, the profile lofted by a horizontal sectioned solid (IFC4X3) from the start to
    the end of a circle of radius 10 trimmed over 100,000 degrees: 278 turns, a station every
    sixteenth of a half turn."""
    lines = composite(fan_out, depth)
    profile, n = 100 + 2 * depth, 100 + 2 * depth
    lines = [f"#{n + 1}=IFCSECTIONEDSOLIDHORIZONTAL(#5004,(#{profile},#{profile}),(#5005,#5007));"
             if line.startswith(f"#{n + 1}=") else line for line in lines]
    return lines + ["#5000=IFCCARTESIANPOINT((0.,0.));", "#5001=IFCAXIS2PLACEMENT2D(#5000,$);",
                    "#5002=IFCCIRCLE(#5001,10.);",
                    "#5004=IFCTRIMMEDCURVE(#5002,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(100000.)),.T.,.PARAMETER.);",
                    "#5005=IFCAXIS2PLACEMENTLINEAR(#5006,$,$);",
                    "#5006=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(0.),$,$,$,#5004);",
                    "#5007=IFCAXIS2PLACEMENTLINEAR(#5008,$,$);",
                    "#5008=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(17453.),$,$,$,#5004);"]


def trimmed_chain(fan_out, depth):
    """A chain of depth trimmed curves, each the basis of the next and trimmed from 0 to 0, a whole
    turn; every fan_out-th link is an offset curve instead. The bottom is a circle and the top the
    directrix of a swept disk. Written bottom first, so that the chain is as long as the file is.
    Not a seed: it costs the square of its length only when a file of megabytes makes it long."""
    lines = ["#90=IFCCARTESIANPOINT((0.,0.));", "#91=IFCAXIS2PLACEMENT2D(#90,$);", "#100=IFCCIRCLE(#91,1.);"]
    for k in range(1, depth + 1):
        if fan_out > 0 and k % fan_out == 0:
            lines.append(f"#{100 + k}=IFCOFFSETCURVE2D(#{99 + k},0.,.F.);")
        else:
            lines.append(f"#{100 + k}=IFCTRIMMEDCURVE(#{99 + k},(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(0.)),.T.,.PARAMETER.);")
    top = 100 + depth
    lines.append(f"#{top + 1}=IFCSWEPTDISKSOLID(#{top},0.1,$,$,$);")
    lines.append(f"#{top + 2}=IFCSHAPEREPRESENTATION(#2,'Body','AdvancedSweptSolid',(#{top + 1}));")
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{top + 2}));")
    return lines


def trimmed_composite(fan_out, depth):
    """Each composite curve's segments are fan_out segments of one curve trimmed by two points
    (.CARTESIAN.) from the composite curve below; the top one is the outline of the wall's extruded
    profile. A point's parameter on a composite curve asks each trimmed curve, which asks the curve
    below for the point's parameter and its trims'."""
    lines = ["#90=IFCCARTESIANPOINT((0.,0.));", "#91=IFCCARTESIANPOINT((1.,0.));",
             "#92=IFCCARTESIANPOINT((1.,1.));", "#93=IFCPOLYLINE((#90,#91,#92,#90));",
             "#94=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#93);", "#95=IFCCOMPOSITECURVE((#94),.F.);"]
    below, n = 95, 100
    for _ in range(depth):
        lines.append(f"#{n}=IFCTRIMMEDCURVE(#{below},(#90),(#92),.T.,.CARTESIAN.);")
        lines.append(f"#{n + 1}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{n});")
        lines.append(f"#{n + 2}=IFCCOMPOSITECURVE(({refs(n + 1, fan_out)}),.F.);")
        below, n = n + 2, n + 3
    return lines + extruded_profile(n, below)


def trimmed_sweep(fan_out, depth):
    """As trimmed_composite, a circle swept along the top curve with a fixed reference instead of
    the wall's extruded profile."""
    lines = trimmed_composite(fan_out, depth)[:-4]
    top, n = 100 + 3 * depth - 1, 100 + 3 * depth
    return lines + ["#18=IFCDIRECTION((0.,0.,1.));", "#19=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.05);",
                    f"#{n + 1}=IFCFIXEDREFERENCESWEPTAREASOLID(#19,$,#{top},$,$,#18);",
                    f"#{n + 2}=IFCSHAPEREPRESENTATION(#2,'Body','AdvancedSweptSolid',(#{n + 1}));",
                    f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n + 2}));"]


def geometric_set(fan_out, depth):
    """Each geometric set lists the set below fan_out times; the lowest lists a polyline."""
    lines = ["#90=IFCCARTESIANPOINT((0.,0.,0.));", "#91=IFCCARTESIANPOINT((1.,0.,0.));",
             "#93=IFCPOLYLINE((#90,#91));", "#94=IFCGEOMETRICCURVESET((#93));"]
    below = 94
    for level in range(depth):
        lines.append(f"#{100 + level}=IFCGEOMETRICCURVESET(({refs(below, fan_out)}));")
        below = 100 + level
    n = 100 + depth
    lines.append(f"#{n}=IFCSHAPEREPRESENTATION(#2,'Body','GeometricCurveSet',(#{below}));")
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n}));")
    return lines


MAKERS = {"mapped": mapped, "mapped_curves": mapped_curves, "complex": complex_property, "composite": composite, "empty_composite": empty_composite,
          "boolean": boolean, "empty_boolean": empty_boolean, "geometric_set": geometric_set,
          "disk": disk, "revolution": revolution, "directrix": directrix,
          "spine": spine, "alternating": alternating, "sectioned": sectioned,
          "trimmed_composite": trimmed_composite, "trimmed_chain": trimmed_chain,
          "trimmed_sweep": trimmed_sweep}


def model(kind, fan_out, depth):
    head = HEAD.replace("'IFC4'", "'IFC4X3_ADD2'") if kind == "sectioned" else HEAD
    return head + "\n".join(MAKERS[kind](fan_out, depth)) + "\n" + TAIL


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(ROOT / "tests/trees/corpus/model_load"))
    parser.add_argument("--kind", choices=KINDS)
    parser.add_argument("--fan-out", type=int, default=2)
    parser.add_argument("--depth", type=int, default=20)
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    seeds = [(args.kind, args.fan_out, args.depth)] if args.kind else SEEDS
    for kind, fan_out, depth in seeds:
        (out / f"shared_{kind}_{fan_out}_{depth}.ifc").write_text(model(kind, fan_out, depth))


if __name__ == "__main__":
    main()
