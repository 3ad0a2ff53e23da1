#!/usr/bin/env python3
"""Writes seeds of the whole-model fuzz target in which something small is referred to several
times at every level and nested many levels deep: mapped items of the map one level down, complex
properties holding the one below, composite curves whose segments share the curve below (also
with no curve at the bottom, so that none has points), and booleans whose operands are the solid
below (also over an empty solid). Expanded, each is fan-out^depth times its leaf; the loader must
cost what the file holds.

Usage: python3 tools/make_shared_reference_seeds.py [--out DIR] [--kind K --fan-out F --depth D]
(default DIR: tests/trees/corpus/model_load; by default the seed set below). Deterministic: the
same files on every run. With --kind, one file of that pattern is written to DIR/<kind>_F_D.ifc."""
import argparse
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

KINDS = ("mapped", "complex", "composite", "empty_composite", "boolean", "empty_boolean")

# The seeds: small enough for the corpus run, deep enough that expanding them would take minutes.
SEEDS = [(kind, fan_out, depth) for kind in KINDS for fan_out, depth in ((2, 30), (7, 12))]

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


def mapped(fan_out, depth):
    """Each map's representation holds fan_out mapped items of the map one level down."""
    lines, shape, n = [], 14, 100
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
    lines.append(f"#{n}=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#{below});")
    lines.append(f"#{n + 1}=IFCEXTRUDEDAREASOLID(#{n},$,#12,1.);")
    lines.append(f"#{n + 2}=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#{n + 1}));")
    lines.append(f"#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#{n + 2}));")
    return lines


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


MAKERS = {"mapped": mapped, "complex": complex_property, "composite": composite, "empty_composite": empty_composite,
          "boolean": boolean, "empty_boolean": empty_boolean}


def model(kind, fan_out, depth):
    return HEAD + "\n".join(MAKERS[kind](fan_out, depth)) + "\n" + TAIL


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
