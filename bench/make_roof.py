#!/usr/bin/env python3
"""Writes a roof of many small extruded members as an IFC4 file, the shape of a timber
roof exported from a framing tool: rafters, battens and purlins, each an IfcMember with
a placement and a swept rectangle of its own, a property set and a type, every tenth
batten turned end for end, all in one storey.

Usage: make_roof.py OUT.ifc [--members N] [--unit mm|m|ft]
"""

import argparse
import math

from step_writer import guid, step_text, Writer


def real(value):
    # A STEP real: "2.5", "0.", "-1.25".
    return ("%.6f" % value).rstrip("0")


def point(w, x, y, z):
    return w.add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(x), real(y), real(z)))


def direction(w, x, y, z):
    return w.add("IFCDIRECTION((%s,%s,%s))" % (real(x), real(y), real(z)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--members", type=int, default=5000)
    parser.add_argument("--unit", choices=("mm", "m", "ft"), default="mm")
    args = parser.parse_args()
    scale = {"mm": 1000.0, "m": 1.0, "ft": 1.0 / 0.3048}[args.unit]

    w = Writer()
    origin = point(w, 0, 0, 0)
    z_axis = direction(w, 0, 0, 1)
    x_axis = direction(w, 1, 0, 0)
    world = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (origin, z_axis, x_axis))
    context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#%d,$)" % world)
    body = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % context)
    if args.unit == "ft":
        length_si = w.add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
        dims = w.add("IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0)")
        factor = w.add("IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#%d)" % length_si)
        length = w.add("IFCCONVERSIONBASEDUNIT(#%d,.LENGTHUNIT.,'FOOT',#%d)" % (dims, factor))
    else:
        prefix = ".MILLI." if args.unit == "mm" else "$"
        length = w.add("IFCSIUNIT(*,.LENGTHUNIT.,%s,.METRE.)" % prefix)
    angle = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    units = w.add("IFCUNITASSIGNMENT((#%d,#%d))" % (length, angle))
    project = w.add("IFCPROJECT(%s,$,'Roof',$,$,$,$,(#%d),#%d)" % (w.gid(), context, units))
    site_place = w.add("IFCLOCALPLACEMENT($,#%d)" % world)
    site = w.add("IFCSITE(%s,$,'Site',$,$,#%d,$,$,.ELEMENT.,$,$,$,$,$)" % (w.gid(), site_place))
    building_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (site_place, world))
    building = w.add("IFCBUILDING(%s,$,'House',$,$,#%d,$,$,.ELEMENT.,$,$,$)" % (w.gid(), building_place))
    storey_axis = w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % point(w, 0, 0, 6.0 * scale))
    storey_place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (building_place, storey_axis))
    storey = w.add("IFCBUILDINGSTOREY(%s,$,'Roof',$,$,#%d,$,$,.ELEMENT.,%s)" % (
        w.gid(), storey_place, real(6.0 * scale)))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), project, site))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), site, building))
    w.add("IFCRELAGGREGATES(%s,$,$,$,#%d,(#%d))" % (w.gid(), building, storey))

    # Three member kinds: section (width, height) in metres, length, count share.
    kinds = [("Rafter", 0.08, 0.20, 5.5, 0.2), ("Batten", 0.05, 0.03, 1.2, 0.7), ("Purlin", 0.12, 0.24, 4.0, 0.1)]
    types = {}
    for name, width, height, _, _ in kinds:
        types[name] = w.add("IFCMEMBERTYPE(%s,$,%s,$,$,$,$,$,$,.%s.)" % (
            w.gid(), step_text("%s %dx%d" % (name, width * 1000, height * 1000)), name.upper()))
    profile_place = w.add("IFCAXIS2PLACEMENT2D(#%d,$)" % w.add("IFCCARTESIANPOINT((0.,0.))"))
    material = w.add("IFCMATERIAL('Timber C24',$,$)")

    members = []
    by_type = {name: [] for name, *_ in kinds}
    pitch = math.radians(35)
    for i in range(args.members):
        share = (i * 7919) % 1000 / 1000.0
        acc = 0.0
        for name, width, height, length_m, part in kinds:
            acc += part
            if share < acc:
                break
        profile = w.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s)" % (
            profile_place, real(width * scale), real(height * scale)))
        extrude_dir = direction(w, 0, 0, 1)
        solid = w.add("IFCEXTRUDEDAREASOLID(#%d,#%d,#%d,%s)" % (
            profile, w.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % origin), extrude_dir, real(length_m * scale)))
        shape = w.add("IFCSHAPEREPRESENTATION(#%d,'Body','SweptSolid',(#%d))" % (body, solid))
        product_shape = w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % shape)
        # Rows along the roof, rafters laid along the slope; every tenth batten turned.
        row, col = divmod(i, 100)
        x, y = col * 0.6, row * 0.4
        if name == "Rafter":
            axis = direction(w, 0, math.cos(pitch), math.sin(pitch))
            ref = direction(w, 1, 0, 0)
        else:
            axis = direction(w, 1, 0, 0)
            ref = direction(w, 0, -1 if i % 10 == 0 else 1, 0)
        where = w.add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (
            point(w, x * scale, y * scale, y * math.tan(pitch) * scale), axis, ref))
        place = w.add("IFCLOCALPLACEMENT(#%d,#%d)" % (storey_place, where))
        member = w.add("IFCMEMBER(%s,$,%s,$,$,#%d,#%d,%s,.%s.)" % (
            w.gid(), step_text("%s %d" % (name, i + 1)), place, product_shape, step_text(str(i + 1)), name.upper()))
        length_prop = w.add("IFCPROPERTYSINGLEVALUE('Length',$,IFCPOSITIVELENGTHMEASURE(%s),$)" % real(length_m * scale))
        grade = w.add("IFCPROPERTYSINGLEVALUE('StrengthClass',$,IFCLABEL('C24'),$)")
        pset = w.add("IFCPROPERTYSET(%s,$,'Pset_MemberCommon',$,(#%d,#%d))" % (w.gid(), length_prop, grade))
        w.add("IFCRELDEFINESBYPROPERTIES(%s,$,$,$,(#%d),#%d)" % (w.gid(), member, pset))
        members.append(member)
        by_type[name].append(member)

    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,$,$,$,(%s),#%d)" % (
        w.gid(), ",".join("#%d" % m for m in members), storey))
    w.add("IFCRELASSOCIATESMATERIAL(%s,$,$,$,(%s),#%d)" % (
        w.gid(), ",".join("#%d" % m for m in members), material))
    for name, ids in by_type.items():
        if ids:
            w.add("IFCRELDEFINESBYTYPE(%s,$,$,$,(%s),#%d)" % (
                w.gid(), ",".join("#%d" % m for m in ids), types[name]))

    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n")
        f.write("FILE_NAME('roof.ifc','2026-01-01T00:00:00',(''),(''),'make_roof.py','make_roof.py','');\n")
        f.write("FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n")
        f.write("\n".join(w.lines))
        f.write("\nENDSEC;\nEND-ISO-10303-21;\n")


if __name__ == "__main__":
    main()
