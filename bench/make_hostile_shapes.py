#!/usr/bin/env python3
"""Writes one of three small IFC4 files whose shapes a crafted file can make far larger than the
file, for load_model's memory and cancel figures:

  stacked:  a face set naming one triangle N times (default 1,000,000, 8 MB)
  chain:    boolean results N deep (default 1,500), each the first operand of the next; with
            --from-top the outermost result has the first id, so that making it makes the chain
  disks:    N swept disks (default 100) along one composite curve of 4,096 points

Usage: make_hostile_shapes.py KIND OUT.ifc [--count N] [--op UNION|DIFFERENCE|INTERSECTION]
                              [--from-top]
"""

import argparse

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["stacked", "chain", "disks"])
    parser.add_argument("out")
    parser.add_argument("--count", type=int)
    parser.add_argument("--op", default="UNION", choices=["UNION", "DIFFERENCE", "INTERSECTION"])
    parser.add_argument("--from-top", action="store_true")
    args = parser.parse_args()
    if args.kind == "stacked":
        body = stacked(args.count or 1000000)
    elif args.kind == "chain":
        body = chain(args.count or 1500, args.op, args.from_top)
    else:
        body = disks(args.count or 100)
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        out.write(HEAD + body + TAIL)


if __name__ == "__main__":
    main()
