#!/usr/bin/env python3
"""Writes samples/small_building.ifc with --signals building element proxies placed by linear
placements along a gradient curve, every --spacing metres, whose one horizontal segment cuts
100 m of a clothoid of constant --constant starting --start metres along it (a file a hostile
writer could send: from the clothoid's origin each point took two million steps of integration).

Usage: make_clothoid_signals.py OUT.ifc [--signals 2000] [--constant 200.] [--start 1.E9]
                                        [--spacing 0.05]
"""

import argparse
import os


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--signals", type=int, default=2000)
    parser.add_argument("--constant", default="200.")
    parser.add_argument("--start", default="1.E9")
    parser.add_argument("--spacing", type=float, default=0.05)
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "samples", "small_building.ifc"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("FILE_SCHEMA(('IFC4'))", "FILE_SCHEMA(('IFC4X3_ADD2'))", 1)
    lines = [
        "#500=IFCCARTESIANPOINT((0.,0.));",
        "#501=IFCDIRECTION((1.,0.));",
        "#502=IFCAXIS2PLACEMENT2D(#500,#501);",
        "#503=IFCCLOTHOID(#502,%s);" % args.constant,
        "#504=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(%s),IFCLENGTHMEASURE(100.),#503);" % args.start,
        "#505=IFCCOMPOSITECURVE((#504),.F.);",
        "#506=IFCVECTOR(#501,1.);",
        "#507=IFCLINE(#500,#506);",
        "#508=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#507);",
        "#509=IFCGRADIENTCURVE((#508),.F.,#505,$);",
    ]
    contained = []
    for k in range(args.signals):
        n = 1000 + 4 * k
        lines.append("#%d=IFCBUILDINGELEMENTPROXY('3Signal%015d',#5,'Signal %d',$,$,#%d,$,$,$);" % (n, k, k, n + 1))
        lines.append("#%d=IFCLINEARPLACEMENT(#44,#%d,$);" % (n + 1, n + 2))
        lines.append("#%d=IFCAXIS2PLACEMENTLINEAR(#%d,$,$);" % (n + 2, n + 3))
        lines.append("#%d=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(%r),$,$,$,#509);" % (n + 3, k * args.spacing))
        contained.append("#%d" % n)
    lines.append("#%d=IFCRELCONTAINEDINSPATIALSTRUCTURE('3SignalContainment0001',#5,$,$,(%s),#45);"
                 % (1000 + 4 * args.signals, ",".join(contained)))
    end = text.rfind("ENDSEC;")
    text = text[:end] + "\n".join(lines) + "\n" + text[end:]
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
