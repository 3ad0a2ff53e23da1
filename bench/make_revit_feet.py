#!/usr/bin/env python3
"""Writes a large building export in feet, as a building design program writes one: an IFC2X3 or
IFC4 file whose lengths are in feet (an IfcConversionBasedUnit FOOT through an IfcRatioMeasure, with
square and cubic feet and degrees), many storeys, walls with IfcFacetedBrep bodies, furniture
families placed many times through IfcMappedItem (faceted B-reps in IFC2X3; triangulated and
polygonal face sets in IFC4), proxies with bodies of their own, IfcRelDefinesByType, and every
product with its own property sets ("Pset_...", "Identity Data", "Dimensions", "Constraints") and
an IfcElementQuantity of lengths, areas and volumes, each through an IfcRelDefinesByProperties of
its own. The site lies far out (its placement at survey coordinates in feet, with its latitude,
longitude and elevation; IFC4 adds an IfcMapConversion in feet).

With --expect FILE it also writes each product's box in metres as the file places it, one line a
product: `GLOBALID x0 y0 z0 x1 y1 z1 triangles` (world coordinates, the site's offset included),
for bench/check_boxes.py to compare with `load_model --products 1 --origin 1`.

Usage: make_revit_feet.py OUT.ifc [--schema IFC2X3|IFC4] [--storeys N] [--bays N] [--families N]
                                  [--site X,Y,Z] [--expect FILE]
The size grows with storeys x bays (a bay: 4 walls, 6 pieces of furniture, 1 proxy); the defaults
(40 storeys, 100 bays, IFC2X3) write about 150 MB.
"""

import argparse
import math

from step_writer import guid, step_text

FOOT = 0.3048


def real(v):
    # A STEP real as the exports write it: "10.", "0.5", "-3.25", to 10 decimals at most.
    t = ("%.10f" % v).rstrip("0")
    if t == "-0.":
        t = "0."
    return t


class Out:
    def __init__(self, path):
        self.f = open(path, "w", buffering=1 << 20)
        self.next_id = 1
        self.guids = 0
        self.buf = []

    def add(self, text):
        ident = self.next_id
        self.next_id += 1
        self.buf.append("#%d= %s;\n" % (ident, text))
        if len(self.buf) > 20000:
            self.flush()
        return ident

    def gid(self):
        self.guids += 1
        return step_text(guid(self.guids))

    def flush(self):
        self.f.write("".join(self.buf))
        self.buf = []

    def close(self):
        self.flush()
        self.f.close()


def refs(ids):
    return "(" + ",".join("#%d" % i for i in ids) + ")"


def family_mesh(k):
    """Family k's body in feet: a seat of rings x segments faces on four legs. Returns the
    points and the triangles (0-based corners)."""
    pts, tris = [], []
    # Four legs: boxes 0.15 ft square, 1.5 ft high.
    w, d = 2.0 + 0.25 * (k % 5), 1.5 + 0.25 * (k % 3)
    for (x, y) in ((0, 0), (w - 0.15, 0), (0, d - 0.15), (w - 0.15, d - 0.15)):
        base = len(pts)
        for c in range(8):
            pts.append((x + (0.15 if c & 1 else 0), y + (0.15 if c & 2 else 0), 1.5 if c & 4 else 0.0))
        for f in ((0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4), (2, 6, 3), (3, 6, 7),
                  (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)):
            tris.append(tuple(base + c for c in f))
    # A rounded seat over them: a squashed sphere, its extent exactly the legs' in x and y.
    rings, segments = 6 + k % 5, 12 + 2 * (k % 4)
    cx, cy, cz, rx, ry, rz = w / 2, d / 2, 1.75, w / 2, d / 2, 0.25
    base = len(pts)
    pts.append((cx, cy, cz - rz))
    for r in range(1, rings):
        a = math.pi * r / rings - math.pi / 2
        for s in range(segments):
            b = 2 * math.pi * s / segments
            pts.append((round(cx + rx * math.cos(a) * math.cos(b), 6), round(cy + ry * math.cos(a) * math.sin(b), 6),
                        round(cz + rz * math.sin(a), 6)))
    pts.append((cx, cy, cz + rz))
    top = base + 1 + (rings - 1) * segments

    def at(r, s):
        return base + 1 + (r - 1) * segments + s % segments

    for s in range(segments):
        tris.append((base, at(1, s + 1), at(1, s)))
        tris.append((top, at(rings - 1, s), at(rings - 1, s + 1)))
        for r in range(1, rings - 1):
            tris.append((at(r, s), at(r, s + 1), at(r + 1, s + 1)))
            tris.append((at(r, s), at(r + 1, s + 1), at(r + 1, s)))
    return pts, tris


def box_of(pts):
    xs, ys, zs = [p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts]
    return (min(xs), min(ys), min(zs), max(xs), max(ys), max(zs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--schema", default="IFC2X3", choices=["IFC2X3", "IFC4"])
    ap.add_argument("--storeys", type=int, default=40)
    ap.add_argument("--bays", type=int, default=100)
    ap.add_argument("--families", type=int, default=60)
    ap.add_argument("--site", default="2000000,700000,150")
    ap.add_argument("--expect")
    a = ap.parse_args()
    ifc4 = a.schema == "IFC4"
    site = [float(v) for v in a.site.split(",")]
    o = Out(a.out)
    expect = open(a.expect, "w") if a.expect else None
    o.f.write("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [%s]'),'2;1');\n"
              "FILE_NAME('big.ifc','2027-01-02T07:00:00',(''),(''),'The EXPRESS Data Manager Version 5.02.0100.07',"
              "'Building design 2027','');\nFILE_SCHEMA(('%s'));\nENDSEC;\n\nDATA;\n"
              % ("ReferenceView_V1.2" if ifc4 else "CoordinationView_V2.0", a.schema))
    add = o.add
    # Units as the exports in feet write them: through IfcRatioMeasure.
    dim1 = add("IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0)")
    m = add("IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)")
    mwu = add("IFCMEASUREWITHUNIT(IFCRATIOMEASURE(0.3048),#%d)" % m)
    foot = add("IFCCONVERSIONBASEDUNIT(#%d,.LENGTHUNIT.,'FOOT',#%d)" % (dim1, mwu))
    dim2 = add("IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0)")
    m2 = add("IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)")
    mwu = add("IFCMEASUREWITHUNIT(IFCRATIOMEASURE(0.09290304),#%d)" % m2)
    sqft = add("IFCCONVERSIONBASEDUNIT(#%d,.AREAUNIT.,'SQUARE FOOT',#%d)" % (dim2, mwu))
    dim3 = add("IFCDIMENSIONALEXPONENTS(3,0,0,0,0,0,0)")
    m3 = add("IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.)")
    mwu = add("IFCMEASUREWITHUNIT(IFCRATIOMEASURE(0.028316846592),#%d)" % m3)
    cuft = add("IFCCONVERSIONBASEDUNIT(#%d,.VOLUMEUNIT.,'CUBIC FOOT',#%d)" % (dim3, mwu))
    rad = add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)")
    dim0 = add("IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0)")
    mwu = add("IFCMEASUREWITHUNIT(IFCRATIOMEASURE(0.0174532925199433),#%d)" % rad)
    deg = add("IFCCONVERSIONBASEDUNIT(#%d,.PLANEANGLEUNIT.,'DEGREE',#%d)" % (dim0, mwu))
    sec = add("IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.)")
    units = add("IFCUNITASSIGNMENT((#%d,#%d,#%d,#%d,#%d))" % (foot, sqft, cuft, deg, sec))
    person = add("IFCPERSON($,'','',$,$,$,$,$)")
    org = add("IFCORGANIZATION($,'','',$,$)")
    po = add("IFCPERSONANDORGANIZATION(#%d,#%d,$)" % (person, org))
    app = add("IFCAPPLICATION(#%d,'2027','Building design 2027','Design')" % org)
    oh = add("IFCOWNERHISTORY(#%d,#%d,$,.NOCHANGE.,$,$,$,1798876800)" % (po, app))
    origin = add("IFCCARTESIANPOINT((0.,0.,0.))")
    zdir = add("IFCDIRECTION((0.,0.,1.))")
    xdir = add("IFCDIRECTION((1.,0.,0.))")
    ydir = add("IFCDIRECTION((0.,1.,0.))")
    world = add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % origin)
    north = add("IFCDIRECTION((6.12303176911189E-17,1.))")
    ctx = add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,0.01,#%d,#%d)" % (world, north))
    body = add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#%d,$,.MODEL_VIEW.,$)" % ctx)
    project = add("IFCPROJECT(%s,#%d,'Project Number',$,$,'Project Name','Project Status',(#%d),#%d)"
                  % (o.gid(), oh, ctx, units))
    if ifc4:
        crs = add("IFCPROJECTEDCRS('EPSG:2249','Massachusetts Mainland','NAD83',$,$,$,#%d)" % foot)
        add("IFCMAPCONVERSION(#%d,#%d,%s,%s,%s,1.,0.,1.)" % (ctx, crs, real(site[0]), real(site[1]), real(site[2])))
    spt = add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(site[0]), real(site[1]), real(site[2])))
    sax = add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (spt, zdir, xdir))
    spl = add("IFCLOCALPLACEMENT($,#%d)" % sax)
    site_id = add("IFCSITE(%s,#%d,'Default',$,$,#%d,$,$,.ELEMENT.,(42,21,31,181945),(-71,-3,-24,-263305),%s,$,$)"
                  % (o.gid(), oh, spl, real(site[2])))
    bpl = add("IFCLOCALPLACEMENT(#%d,#%d)" % (spl, world))
    building = add("IFCBUILDING(%s,#%d,'',$,$,#%d,$,'',.ELEMENT.,$,$,$)" % (o.gid(), oh, bpl))
    add("IFCRELAGGREGATES(%s,#%d,$,$,#%d,(#%d))" % (o.gid(), oh, project, site_id))
    add("IFCRELAGGREGATES(%s,#%d,$,$,#%d,(#%d))" % (o.gid(), oh, site_id, building))

    def qlen(name, v):
        return add("IFCQUANTITYLENGTH('%s',$,$,%s%s)" % (name, real(v), ",$" if ifc4 else ""))

    def qarea(name, v):
        return add("IFCQUANTITYAREA('%s',$,$,%s%s)" % (name, real(v), ",$" if ifc4 else ""))

    def qvol(name, v):
        return add("IFCQUANTITYVOLUME('%s',$,$,%s%s)" % (name, real(v), ",$" if ifc4 else ""))

    def prop(name, value):
        return add("IFCPROPERTYSINGLEVALUE('%s',$,%s,$)" % (name, value))

    def pset(name, props, objects):
        s = add("IFCPROPERTYSET(%s,#%d,'%s',$,%s)" % (o.gid(), oh, name, refs(props)))
        add("IFCRELDEFINESBYPROPERTIES(%s,#%d,$,$,%s,#%d)" % (o.gid(), oh, refs(objects), s))

    def quantities(qs, obj):
        s = add("IFCELEMENTQUANTITY(%s,#%d,'BaseQuantities',$,$,%s)" % (o.gid(), oh, refs(qs)))
        add("IFCRELDEFINESBYPROPERTIES(%s,#%d,$,$,(#%d),#%d)" % (o.gid(), oh, obj, s))

    def placement(parent, x, y, z, turned):
        p = add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(x), real(y), real(z)))
        ax = add("IFCAXIS2PLACEMENT3D(#%d,#%d,#%d)" % (p, zdir, ydir if turned else xdir))
        return add("IFCLOCALPLACEMENT(#%d,#%d)" % (parent, ax))

    def write_expect(g, lo, hi, tris):
        if expect:
            expect.write("%s %r %r %r %r %r %r %d\n" % (g[1:-1], lo[0] * FOOT, lo[1] * FOOT, lo[2] * FOOT,
                                                          hi[0] * FOOT, hi[1] * FOOT, hi[2] * FOOT, tris))

    def brep(pts, faces):
        # A faceted B-rep of polygons (lists of 0-based corners).
        pids = [add("IFCCARTESIANPOINT((%s,%s,%s))" % (real(p[0]), real(p[1]), real(p[2]))) for p in pts]
        fids = []
        for f in faces:
            loop = add("IFCPOLYLOOP(%s)" % refs(pids[c] for c in f))
            bound = add("IFCFACEOUTERBOUND(#%d,.T.)" % loop)
            fids.append(add("IFCFACE((#%d))" % bound))
        shell = add("IFCCLOSEDSHELL(%s)" % refs(fids))
        return add("IFCFACETEDBREP(#%d)" % shell)

    def tri_set(pts, tris):
        pl = add("IFCCARTESIANPOINTLIST3D((%s))" % ",".join("(%s,%s,%s)" % (real(p[0]), real(p[1]), real(p[2]))
                                                         for p in pts))
        return add("IFCTRIANGULATEDFACESET(#%d,$,.T.,(%s),$)" % (
            pl, ",".join("(%d,%d,%d)" % (t[0] + 1, t[1] + 1, t[2] + 1) for t in tris)))

    def poly_set(pts, faces):
        pl = add("IFCCARTESIANPOINTLIST3D((%s))" % ",".join("(%s,%s,%s)" % (real(p[0]), real(p[1]), real(p[2]))
                                                         for p in pts))
        fids = [add("IFCINDEXEDPOLYGONALFACE((%s))" % ",".join(str(c + 1) for c in f)) for f in faces]
        return add("IFCPOLYGONALFACESET(#%d,.T.,%s,$)" % (pl, refs(fids)))

    def box_faces():
        return [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]

    def box_pts(x0, y0, z0, x1, y1, z1):
        return [(x1 if c & 1 else x0, y1 if c & 2 else y0, z1 if c & 4 else z0) for c in range(8)]

    # Storeys, 12 ft apart.
    storey_h = 12.0
    storeys = []
    for s in range(a.storeys):
        pl = placement(bpl, 0, 0, s * storey_h, False)
        st = add("IFCBUILDINGSTOREY(%s,#%d,'Level %d',$,$,#%d,$,'Level %d',.ELEMENT.,%s)"
                 % (o.gid(), oh, s + 1, pl, s + 1, real(s * storey_h)))
        storeys.append((st, pl))
    add("IFCRELAGGREGATES(%s,#%d,$,$,#%d,%s)" % (o.gid(), oh, building, refs(st for st, _ in storeys)))

    # Furniture families: a type with a representation map and type property sets.
    families = []
    for k in range(a.families):
        pts, tris = family_mesh(k)
        if not ifc4:
            item = brep(pts, tris)
            kind = "Brep"
        elif k % 2 == 0:
            item = tri_set(pts, tris)
            kind = "Tessellation"
        else:
            item = poly_set(pts, tris)
            kind = "Tessellation"
        rep = add("IFCSHAPEREPRESENTATION(#%d,'Body','%s',(#%d))" % (body, kind, item))
        rmap = add("IFCREPRESENTATIONMAP(#%d,#%d)" % (world, rep))
        tp = [prop("Type Name", "IFCLABEL('Chair-%d')" % k), prop("Manufacturer", "IFCLABEL('Maker %d')" % (k % 7)),
              prop("Cost", "IFCREAL(%s)" % real(100 + k))]
        tps = add("IFCPROPERTYSET(%s,#%d,'Identity Data',$,%s)" % (o.gid(), oh, refs(tp)))
        if ifc4:
            t = add("IFCFURNITURETYPE(%s,#%d,'Chair:Chair-%d',$,$,(#%d),(#%d),'%d',$,.NOTDEFINED.,.CHAIR.)"
                    % (o.gid(), oh, k, tps, rmap, 5000 + k))
        else:
            t = add("IFCFURNITURETYPE(%s,#%d,'Chair:Chair-%d',$,$,(#%d),(#%d),'%d',$,.NOTDEFINED.)"
                    % (o.gid(), oh, k, tps, rmap, 5000 + k))
        families.append((t, rmap, box_of(pts), len(tris), []))
    wall_types = []
    for k in range(3):
        tp = [prop("Type Name", "IFCLABEL('Generic - %d\"')" % (6 + 2 * k)), prop("Width", "IFCLENGTHMEASURE(%s)" % real(0.5 + k / 6))]
        tps = add("IFCPROPERTYSET(%s,#%d,'Construction',$,%s)" % (o.gid(), oh, refs(tp)))
        t = add("IFCWALLTYPE(%s,#%d,'Basic Wall:Generic - %d\"',$,$,(#%d),$,'%d',$,.STANDARD.)"
                % (o.gid(), oh, 6 + 2 * k, tps, 6000 + k))
        wall_types.append((t, []))

    # The bays: a square of walls 30 ft a side, six chairs, one proxy, on each storey.
    side = max(1, int(math.ceil(math.sqrt(a.bays))))
    bay_w = 30.0
    mark = 0
    for s, (st, spl_s) in enumerate(storeys):
        contained = []
        z0 = site[2] + s * storey_h
        for b in range(a.bays):
            bx, by = (b % side) * (bay_w + 2), (b // side) * (bay_w + 2)
            # Walls: two along x, two along y (turned a quarter), 0.5 ft thick, storey high.
            for w in range(4):
                mark += 1
                length = bay_w - 0.5 * (w % 2) + 0.25 * (b % 4)
                thick = 0.5 + (w % 3) / 6
                turned = w >= 2
                if not turned:
                    px, py = bx, by + (0 if w == 0 else bay_w)
                else:
                    px, py = bx + (0 if w == 2 else bay_w), by
                pl = placement(spl_s, px, py, 0, turned)
                pts = box_pts(0, -thick / 2, 0, length, thick / 2, storey_h - 1)
                item = brep(pts, box_faces())
                rep = add("IFCSHAPEREPRESENTATION(#%d,'Body','Brep',(#%d))" % (body, item))
                pds = add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % rep)
                g = o.gid()
                wall = add("IFCWALL(%s,#%d,'Basic Wall:Generic:%d',$,'Basic Wall:Generic',#%d,#%d,'%d'%s)"
                           % (g, oh, mark, pl, pds, mark, ",.STANDARD." if ifc4 else ""))
                wall_types[w % 3][1].append(wall)
                contained.append(wall)
                if not turned:
                    lo = (site[0] + px, site[1] + py - thick / 2, z0)
                    hi = (site[0] + px + length, site[1] + py + thick / 2, z0 + storey_h - 1)
                else:
                    lo = (site[0] + px - thick / 2, site[1] + py, z0)
                    hi = (site[0] + px + thick / 2, site[1] + py + length, z0 + storey_h - 1)
                write_expect(g, lo, hi, 12)
                h = storey_h - 1
                pset("Pset_WallCommon", [prop("IsExternal", "IFCBOOLEAN(.%s.)" % ("T" if b % 5 == 0 else "F")),
                                         prop("LoadBearing", "IFCBOOLEAN(.F.)"),
                                         prop("Reference", "IFCIDENTIFIER('Generic')")], [wall])
                pset("Identity Data", [prop("Mark", "IFCTEXT('%d')" % mark),
                                       prop("Phase Created", "IFCLABEL('New Construction')")], [wall])
                pset("Dimensions", [prop("Length", "IFCLENGTHMEASURE(%s)" % real(length)),
                                    prop("Area", "IFCAREAMEASURE(%s)" % real(length * h)),
                                    prop("Volume", "IFCVOLUMEMEASURE(%s)" % real(length * h * thick))], [wall])
                pset("Constraints", [prop("Base Offset", "IFCLENGTHMEASURE(0.)"),
                                     prop("Unconnected Height", "IFCLENGTHMEASURE(%s)" % real(h)),
                                     prop("Base Constraint", "IFCLABEL('Level %d')" % (s + 1))], [wall])
                quantities([qlen("Height", h), qlen("Length", length), qlen("Width", thick),
                            qarea("GrossFootprintArea", length * thick), qarea("GrossSideArea", length * h),
                            qvol("GrossVolume", length * h * thick)], wall)
            # Chairs: six families placed through mapped items, every other one turned.
            for c in range(6):
                mark += 1
                k = (b * 6 + c + s) % a.families
                t, rmap, fb, ntris, objs = families[k]
                px, py = bx + 3 + 4 * c, by + 5 + 3 * (c % 3)
                turned = c % 2 == 1
                pl = placement(spl_s, px, py, 0, turned)
                op = add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % origin)
                item = add("IFCMAPPEDITEM(#%d,#%d)" % (rmap, op))
                rep = add("IFCSHAPEREPRESENTATION(#%d,'Body','MappedRepresentation',(#%d))" % (body, item))
                pds = add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % rep)
                g = o.gid()
                cls = "IFCFURNITURE" if ifc4 else "IFCFURNISHINGELEMENT"
                obj = add("%s(%s,#%d,'Chair:Chair-%d:%d',$,'Chair-%d',#%d,#%d,'%d'%s)"
                          % (cls, g, oh, k, mark, k, pl, pds, mark, ",.CHAIR." if ifc4 else ""))
                objs.append(obj)
                contained.append(obj)
                if not turned:
                    lo = (site[0] + px + fb[0], site[1] + py + fb[1], z0 + fb[2])
                    hi = (site[0] + px + fb[3], site[1] + py + fb[4], z0 + fb[5])
                else:  # x goes to y, y to -x
                    lo = (site[0] + px - fb[4], site[1] + py + fb[0], z0 + fb[2])
                    hi = (site[0] + px - fb[1], site[1] + py + fb[3], z0 + fb[5])
                write_expect(g, lo, hi, ntris)
                pset("Pset_FurnitureTypeCommon", [prop("Reference", "IFCIDENTIFIER('Chair-%d')" % k),
                                                  prop("NominalHeight", "IFCPOSITIVELENGTHMEASURE(%s)" % real(fb[5]))],
                     [obj])
                pset("Identity Data", [prop("Mark", "IFCTEXT('%d')" % mark),
                                       prop("Comments", "IFCTEXT('Bay %d, storey %d')" % (b, s + 1))], [obj])
                pset("Constraints", [prop("Level", "IFCLABEL('Level %d')" % (s + 1)),
                                     prop("Elevation from Level", "IFCLENGTHMEASURE(0.)")], [obj])
                quantities([qlen("Width", fb[3] - fb[0]), qlen("Depth", fb[4] - fb[1]),
                            qlen("Height", fb[5] - fb[2]), qarea("GrossArea", (fb[3] - fb[0]) * (fb[4] - fb[1]))],
                           obj)
            # A proxy with a body of its own: a column 1.25 ft square, 10 ft high.
            mark += 1
            px, py = bx + bay_w / 2, by + bay_w / 2
            pl = placement(spl_s, px, py, 0, False)
            pts = box_pts(-0.625, -0.625, 0, 0.625, 0.625, 10)
            item = poly_set(pts, box_faces()) if ifc4 else brep(pts, box_faces())
            rep = add("IFCSHAPEREPRESENTATION(#%d,'Body','%s',(#%d))" % (body, "Tessellation" if ifc4 else "Brep", item))
            pds = add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % rep)
            g = o.gid()
            obj = add("IFCBUILDINGELEMENTPROXY(%s,#%d,'Generic Model:Column:%d',$,'Column',#%d,#%d,'%d',%s)"
                      % (g, oh, mark, pl, pds, mark, ".NOTDEFINED." if ifc4 else "$"))
            contained.append(obj)
            write_expect(g, (site[0] + px - 0.625, site[1] + py - 0.625, z0),
                         (site[0] + px + 0.625, site[1] + py + 0.625, z0 + 10), 12)
            pset("Dimensions", [prop("Width", "IFCLENGTHMEASURE(1.25)"), prop("Height", "IFCLENGTHMEASURE(10.)"),
                                prop("Volume", "IFCVOLUMEMEASURE(15.625)")], [obj])
            quantities([qlen("Height", 10.0), qarea("CrossSectionArea", 1.5625), qvol("GrossVolume", 15.625)], obj)
        add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,#%d,$,$,%s,#%d)" % (o.gid(), oh, refs(contained), st))
    for t, rmap, fb, ntris, objs in families:
        if objs:
            add("IFCRELDEFINESBYTYPE(%s,#%d,$,$,%s,#%d)" % (o.gid(), oh, refs(objs), t))
    for t, objs in wall_types:
        if objs:
            add("IFCRELDEFINESBYTYPE(%s,#%d,$,$,%s,#%d)" % (o.gid(), oh, refs(objs), t))
    o.flush()
    o.f.write("ENDSEC;\n\nEND-ISO-10303-21;\n")
    o.close()
    if expect:
        expect.close()


if __name__ == "__main__":
    main()
