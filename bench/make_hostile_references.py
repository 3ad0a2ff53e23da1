#!/usr/bin/env python3
"""Writes the small building (samples/small_building.ifc: project #30, site #41, building #43,
storey #45 holding wall #70 and slab #89) with records added that a loader follows by reference
again and again: cycles, chains far deeper than any model needs and fans that multiply at every
level. Each file loads to the same building, with the added parts cut or left out, in the time
the small building takes; load_model gives the figures.

  maps:        a representation map whose representation maps itself, two maps mapping each
               other, a chain of N maps (default 3,000) each mapping the one below, and maps of
               maps 6 deep, each placing N copies (--fan, default 100) of the one below
  placements:  a placement placed relative to itself, a cycle of three, and a chain of N
               placements (default 100,000), a proxy on every 1,000th and on the deepest
  booleans:    a boolean result and a clipping result listing themselves, a cycle of two, chains
               N deep (default 100,000) written from the top and from the bottom, and a result
               whose two operands are the result below, 60 deep
  profiles:    composite, derived and mirrored profiles listing themselves or each other, chains of
               N derived and of N mirrored profiles (default 100,000), and composite profiles of
               --fan composites of the one below, 8 deep, each extruded by a proxy
  spatial:     a storey aggregating itself, containing itself, nesting itself; a storey and a wall
               nesting each other; a chain of N walls (default 100,000) each nesting the next,
               the last nesting the first
  voids:       an opening that voids itself, fills itself, an opening filled by the wall it voids,
               openings voiding each other, a door filling an opening of its own, a chain of N
               openings (default 20,000) each voiding the next and filled by the one before
  properties:  complex properties listing themselves and each other, a chain of N complex
               properties (default 100,000), complex properties of --fan of the one below 8 deep,
               reference values naming themselves, each other, a chain of N, a property set, the
               wall and the project, and applied values whose components list themselves and a
               chain of N
  materials:   layer sets, constituent sets, profile sets and material lists listing themselves or
               each other as their materials, a usage of itself, material properties of
               themselves, and a chain of N layer sets (default 100,000) each a layer's material
               in the next
  styles:      styled items styling themselves, style assignments and surface styles listing
               themselves, a chain of N styled items (default 100,000) each styling the one below,
               and N styled items on the wall's solid
  types:       a type given to the wall N times (default 1,000,000 listings), a type typing itself,
               a type typing another, a wall as a type, a type whose map maps the type's own map,
               and --fan maps of maps 6 deep as a type's map given to N proxies
  listed:      an opening in the wall whose shape lists one box N times (default 100,000) and
               whose product shape lists that shape N times, and a proxy whose shape lists the
               slab's solid N times
  grids:       a grid of N axes each way (default 20,000) and one axis listed N * 50 times, with a
               column at the crossing of the first and last axes

Usage: make_hostile_references.py KIND OUT.ifc [--count N] [--fan F]
"""

import argparse
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(HERE, os.pardir, "samples", "small_building.ifc")


class Records:
    """Records numbered from 1000 on, and the products to put in the storey."""

    def __init__(self):
        self.lines = []
        self.next_id = 1000
        self.contained = []
        self.guid_count = 0

    def add(self, text):
        rid = self.next_id
        self.next_id += 1
        self.lines.append("#%d=%s;\n" % (rid, text % {"self": "#%d" % rid}))
        return rid

    def reserve(self, count=1):
        first = self.next_id
        self.next_id += count
        return first

    def several(self, count):
        first = self.reserve(count)
        return list(range(first, first + count))

    def put(self, rid, text):
        self.lines.append("#%d=%s;\n" % (rid, text))
        return rid

    def guid(self):
        self.guid_count += 1
        digits = str(self.guid_count)
        return "'h" + "0" * (21 - len(digits)) + digits + "'"

    def proxy(self, name, shape="$", placement="#88"):
        rid = self.add("IFCBUILDINGELEMENTPROXY(%s,#5,'%s',$,$,%s,%s,$,$)" % (self.guid(), name, placement, shape))
        self.contained.append(rid)
        return rid

    def shaped_proxy(self, name, items, kind="SweptSolid", placement="#88"):
        rep = self.add("IFCSHAPEREPRESENTATION(#25,'Body','%s',(%s))" % (kind, refs(items)))
        pds = self.add("IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))" % rep)
        return self.proxy(name, "#%d" % pds, placement)

    def text(self):
        base = open(BASE, encoding="ascii").read()
        at = base.index("ENDSEC;\nEND-ISO-10303-21;")
        extra = "".join(self.lines)
        if self.contained:
            extra += "#%d=IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,#5,$,$,(%s),#45);\n" % (
                self.next_id, self.guid(), refs(self.contained))
        return base[:at] + extra + base[at:]


def refs(ids):
    return ",".join("#%d" % i for i in ids)


def block(r):
    """A small extruded box, the item the chains end in."""
    return r.add("IFCEXTRUDEDAREASOLID(#80,#82,#21,100.)")


def operator(r, dx=0.0):
    point = r.add("IFCCARTESIANPOINT((%g,0.,0.))" % dx)
    return r.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#%d,1.,$)" % point)


def maps(r, count, fan):
    op = operator(r)
    # A map whose representation holds a mapped item of the map itself.
    rep, mp, item = r.several(3)
    r.put(rep, "IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d))" % item)
    r.put(mp, "IFCREPRESENTATIONMAP(#82,#%d)" % rep)
    r.put(item, "IFCMAPPEDITEM(#%d,#%d)" % (mp, op))
    r.shaped_proxy("Map of itself", [item], "MappedRepresentation")
    # Two maps mapping each other.
    rep_a, map_a, item_a, rep_b, map_b, item_b = r.several(6)
    r.put(rep_a, "IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#%d))" % item_b)
    r.put(map_a, "IFCREPRESENTATIONMAP(#82,#%d)" % rep_a)
    r.put(item_a, "IFCMAPPEDITEM(#%d,#%d)" % (map_a, op))
    r.put(rep_b, "IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d))" % item_a)
    r.put(map_b, "IFCREPRESENTATIONMAP(#82,#%d)" % rep_b)
    r.put(item_b, "IFCMAPPEDITEM(#%d,#%d)" % (map_b, op))
    r.shaped_proxy("Maps of each other", [item_a], "MappedRepresentation")
    # A chain of maps, each mapping the one below once, written from the top.
    first = r.reserve(3 * count)
    solid = block(r)
    for level in range(count):
        rep, mp, item = first + 3 * level, first + 3 * level + 1, first + 3 * level + 2
        below = solid if level + 1 == count else first + 3 * (level + 1) + 2
        r.put(rep, "IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d))" % below)
        r.put(mp, "IFCREPRESENTATIONMAP(#82,#%d)" % rep)
        r.put(item, "IFCMAPPEDITEM(#%d,#%d)" % (mp, op))
    r.shaped_proxy("Chain of maps", [first + 2], "MappedRepresentation")
    # Maps of maps, each placing fan copies of the one below.
    below = [block(r)]
    for _ in range(6):
        rep = r.add("IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(%s))" % refs(below))
        mp = r.add("IFCREPRESENTATIONMAP(#82,#%d)" % rep)
        below = [r.add("IFCMAPPEDITEM(#%d,#%d)" % (mp, operator(r, 10.0 * i))) for i in range(fan)]
    r.shaped_proxy("Fan of maps", below[:1], "MappedRepresentation")


def placements(r, count):
    own = r.reserve()
    r.put(own, "IFCLOCALPLACEMENT(#%d,#23)" % own)
    r.proxy("Placed in itself", placement="#%d" % own)
    a, b, c = r.several(3)
    r.put(a, "IFCLOCALPLACEMENT(#%d,#23)" % b)
    r.put(b, "IFCLOCALPLACEMENT(#%d,#23)" % c)
    r.put(c, "IFCLOCALPLACEMENT(#%d,#23)" % a)
    r.proxy("Placed in a cycle", shape="#85", placement="#%d" % a)
    step = r.add("IFCAXIS2PLACEMENT3D(#%d,$,$)" % r.add("IFCCARTESIANPOINT((0.,0.,1.))"))
    # Written from the top: each placement names the next one, made before it.
    first = r.reserve(count)
    for level in range(count):
        rel = "#44" if level + 1 == count else "#%d" % (first + level + 1)
        r.put(first + level, "IFCLOCALPLACEMENT(%s,#%d)" % (rel, step))
    for level in range(0, count, 1000):
        r.proxy("Level %d" % level, shape="#85", placement="#%d" % (first + level))
    r.proxy("Deepest", shape="#85", placement="#%d" % first)


def booleans(r, count, part):
    solid = block(r)
    if part in (None, "self"):
        booleans_of_themselves(r, solid)
    small = r.add("IFCEXTRUDEDAREASOLID(#63,#82,#21,50.)")
    for from_top in (True, False):
        if part not in (None, "top" if from_top else "bottom"):
            continue
        first = r.reserve(count)
        for level in range(count):  # level 0 is the outermost result
            own_id = first + level if from_top else first + count - 1 - level
            below = solid if level + 1 == count else own_id + 1 if from_top else own_id - 1
            r.put(own_id, "IFCBOOLEANRESULT(.UNION.,#%d,#%d)" % (below, small))
        r.shaped_proxy("Chain from the %s" % ("top" if from_top else "bottom"),
                       [first if from_top else first + count - 1], "CSG")
    if part in (None, "shared"):
        below = solid
        for _ in range(60):
            below = r.add("IFCBOOLEANRESULT(.UNION.,#%d,#%d)" % (below, below))
        r.shaped_proxy("Shared operands", [below], "CSG")


def booleans_of_themselves(r, solid):
    own = r.reserve()
    r.put(own, "IFCBOOLEANRESULT(.UNION.,#%d,#%d)" % (own, solid))
    clip = r.reserve()
    r.put(clip, "IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#%d,#%d)" % (clip, clip))
    a, b = r.several(2)
    r.put(a, "IFCBOOLEANRESULT(.DIFFERENCE.,#%d,#%d)" % (b, solid))
    r.put(b, "IFCBOOLEANRESULT(.UNION.,#%d,#%d)" % (a, solid))
    r.shaped_proxy("Booleans of themselves", [own, clip, a], "CSG")


def profiles(r, count, fan):
    def extruded(name, profile):
        r.shaped_proxy(name, [r.add("IFCEXTRUDEDAREASOLID(#%d,#82,#21,100.)" % profile)])

    own = r.reserve()
    r.put(own, "IFCCOMPOSITEPROFILEDEF(.AREA.,'Composite of itself',(#%d,#80),$)" % own)
    extruded("Composite of itself", own)
    own = r.reserve()
    r.put(own, "IFCDERIVEDPROFILEDEF(.AREA.,'Derived of itself',#%d,#%d,$)" % (own, operator2(r)))
    extruded("Derived of itself", own)
    own = r.reserve()
    r.put(own, "IFCMIRROREDPROFILEDEF(.AREA.,'Mirrored of itself',#%d,#%d,$)" % (own, operator2(r)))
    extruded("Mirrored of itself", own)
    a, b = r.several(2)
    r.put(a, "IFCCOMPOSITEPROFILEDEF(.AREA.,'A',(#%d),$)" % b)
    r.put(b, "IFCDERIVEDPROFILEDEF(.AREA.,'B',#%d,#%d,$)" % (a, operator2(r)))
    extruded("Profiles of each other", a)
    op = operator2(r)
    for kind in ("DERIVED", "MIRRORED"):
        first = r.reserve(count)
        for level in range(count):
            below = "#63" if level + 1 == count else "#%d" % (first + level + 1)
            r.put(first + level, "IFC%sPROFILEDEF(.AREA.,$,%s,#%d,$)" % (kind, below, op))
        extruded("Chain of %s profiles" % kind.lower(), first)
    below = [63]
    for _ in range(8):
        below = [r.add("IFCCOMPOSITEPROFILEDEF(.AREA.,$,(%s),$)" % refs(below))] * fan
    extruded("Fan of composite profiles", below[0])


def operator2(r):
    point = r.add("IFCCARTESIANPOINT((10.,0.))")
    return r.add("IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#%d,1.)" % point)


def wall(r, name):
    rid = r.add("IFCWALL(%s,#5,'%s',$,$,#69,#66,$,.SOLIDWALL.)" % (r.guid(), name))
    return rid


def spatial(r, count):
    r.add("IFCRELAGGREGATES(%s,#5,$,$,#45,(#45))" % r.guid())
    r.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,#5,$,$,(#45),#45)" % r.guid())
    r.add("IFCRELNESTS(%s,#5,$,$,#45,(#45))" % r.guid())
    r.add("IFCRELNESTS(%s,#5,$,$,#70,(#45))" % r.guid())
    r.add("IFCRELNESTS(%s,#5,$,$,#45,(#70))" % r.guid())
    r.add("IFCRELAGGREGATES(%s,#5,$,$,#70,(#70,#89))" % r.guid())
    r.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(%s,#5,$,$,(#43),#45)" % r.guid())
    first = r.reserve(count)
    for i in range(count):
        r.put(first + i, "IFCWALL(%s,#5,'N%d',$,$,#69,$,$,.SOLIDWALL.)" % (r.guid(), i))
    r.contained.append(first)
    for i in range(count):
        r.add("IFCRELNESTS(%s,#5,$,$,#%d,(#%d))" % (r.guid(), first + i, first + (i + 1) % count))


def voids(r, count):
    def opening(name):
        return r.add("IFCOPENINGELEMENT(%s,#5,'%s',$,$,#88,#85,$,.OPENING.)" % (r.guid(), name))

    o = opening("Voids itself")
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), o, o))
    r.add("IFCRELFILLSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), o, o))
    o = opening("Filled by its wall")
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#70,#%d)" % (r.guid(), o))
    r.add("IFCRELFILLSELEMENT(%s,#5,$,$,#%d,#70)" % (r.guid(), o))
    a, b = opening("A"), opening("B")
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), a, b))
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), b, a))
    door = r.add("IFCDOOR(%s,#5,'Door',$,$,#88,#85,$,$,$,$,$,$)" % r.guid())
    r.contained.append(door)
    o = opening("Of the door")
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), door, o))
    r.add("IFCRELFILLSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), o, door))
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#89,#%d)" % (r.guid(), o))
    first = r.reserve(count)
    for i in range(count):
        r.put(first + i, "IFCOPENINGELEMENT(%s,#5,'O%d',$,$,#88,#85,$,.OPENING.)" % (r.guid(), i))
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#89,#%d)" % (r.guid(), first))
    for i in range(count):
        r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), first + i, first + (i + 1) % count))
        r.add("IFCRELFILLSELEMENT(%s,#5,$,$,#%d,#%d)" % (r.guid(), first + (i + 1) % count, first + i))


def pset(r, props, target="#70"):
    s = r.add("IFCPROPERTYSET(%s,#5,'Pset_Hostile',$,(%s))" % (r.guid(), refs(props)))
    r.add("IFCRELDEFINESBYPROPERTIES(%s,#5,$,$,(%s),#%d)" % (r.guid(), target, s))
    return s


def properties(r, count, fan):
    props = []
    own = r.reserve()
    r.put(own, "IFCCOMPLEXPROPERTY('Itself',$,'u',(#%d,#100))" % own)
    props.append(own)
    a, b = r.several(2)
    r.put(a, "IFCCOMPLEXPROPERTY('A',$,'u',(#%d,#101))" % b)
    r.put(b, "IFCCOMPLEXPROPERTY('B',$,'u',(#%d))" % a)
    props.append(a)
    first = r.reserve(count)
    for i in range(count):
        below = "#100" if i + 1 == count else "#%d" % (first + i + 1)
        r.put(first + i, "IFCCOMPLEXPROPERTY('C%d',$,'u',(%s))" % (i, below))
    props.append(first)
    below = [100]
    for level in range(8):
        below = [r.add("IFCCOMPLEXPROPERTY('F%d',$,'u',(%s))" % (level, refs(below)))] * fan
    props.append(below[0])
    own = r.reserve()
    r.put(own, "IFCPROPERTYREFERENCEVALUE('Itself',$,$,#%d)" % own)
    props.append(own)
    a, b = r.several(2)
    r.put(a, "IFCPROPERTYREFERENCEVALUE('A',$,$,#%d)" % b)
    r.put(b, "IFCPROPERTYREFERENCEVALUE('B',$,$,#%d)" % a)
    props.append(a)
    first = r.reserve(count)
    for i in range(count):
        below = "#110" if i + 1 == count else "#%d" % (first + i + 1)
        r.put(first + i, "IFCPROPERTYREFERENCEVALUE('R%d',$,$,%s)" % (i, below))
    props.append(first)
    for target in ("#102", "#70", "#30", "#45"):
        props.append(r.add("IFCPROPERTYREFERENCEVALUE('To %s',$,$,%s)" % (target, target)))
    own = r.reserve()
    r.put(own, "IFCAPPLIEDVALUE('Itself',$,IFCREAL(1.),$,$,$,$,$,$,(#%d))" % own)
    props.append(r.add("IFCPROPERTYREFERENCEVALUE('Applied',$,$,#%d)" % own))
    first = r.reserve(count)
    for i in range(count):
        below = "$" if i + 1 == count else "(#%d)" % (first + i + 1)
        r.put(first + i, "IFCAPPLIEDVALUE('V%d',$,IFCREAL(1.),$,$,$,$,$,.ADD.,%s)" % (i, below))
    props.append(r.add("IFCPROPERTYREFERENCEVALUE('Applied chain',$,$,#%d)" % first))
    pset(r, props)
    pset(r, props, "#89")


def associate(r, material, target):
    r.add("IFCRELASSOCIATESMATERIAL(%s,#5,$,$,(%s),#%d)" % (r.guid(), target, material))


def materials(r, count):
    layer, lset = r.several(2)
    r.put(layer, "IFCMATERIALLAYER(#%d,10.,$,'L',$,$,$)" % lset)
    r.put(lset, "IFCMATERIALLAYERSET((#%d,#%d),'Layers of themselves',$)" % (layer, layer))
    associate(r, lset, "#70")
    con, cset = r.several(2)
    r.put(con, "IFCMATERIALCONSTITUENT('C',$,#%d,$,$)" % cset)
    r.put(cset, "IFCMATERIALCONSTITUENTSET('Constituents of themselves',$,(#%d))" % con)
    associate(r, cset, "#89")
    prof, pset_ = r.several(2)
    r.put(prof, "IFCMATERIALPROFILE('P',$,#%d,#80,$,$)" % pset_)
    r.put(pset_, "IFCMATERIALPROFILESET('Profiles of themselves',$,(#%d),$)" % prof)
    associate(r, pset_, "#70")
    own = r.reserve()
    r.put(own, "IFCMATERIALLIST((#%d,#110))" % own)
    associate(r, own, "#89")
    own = r.reserve()
    r.put(own, "IFCMATERIALLAYERSETUSAGE(#%d,.AXIS2.,.POSITIVE.,0.,$)" % own)
    associate(r, own, "#70")
    own = r.reserve()
    r.put(own, "IFCMATERIALPROPERTIES('Pset_Odd',$,(#100),#%d)" % own)
    # Each layer set's only layer is made of the next layer set.
    first = r.reserve(2 * count)
    for i in range(count):
        below = "#110" if i + 1 == count else "#%d" % (first + 2 * (i + 1) + 1)
        r.put(first + 2 * i, "IFCMATERIALLAYER(%s,10.,$,'L%d',$,$,$)" % (below, i))
        r.put(first + 2 * i + 1, "IFCMATERIALLAYERSET((#%d),'S%d',$)" % (first + 2 * i, i))
    associate(r, first + 1, "#89")
    usage = r.add("IFCMATERIALLAYERSETUSAGE(#%d,.AXIS2.,.POSITIVE.,0.,$)" % (first + 1))
    associate(r, usage, "#70")


def styles(r, count):
    own = r.reserve()
    r.put(own, "IFCSTYLEDITEM(#%d,(#%d),'Itself')" % (own, own))
    assign = r.reserve()
    r.put(assign, "IFCPRESENTATIONSTYLEASSIGNMENT((#%d))" % assign)
    surface = r.reserve()
    colour = r.add("IFCCOLOURRGB($,1.,0.,0.)")
    shading = r.add("IFCSURFACESTYLESHADING(#%d,0.)" % colour)
    r.put(surface, "IFCSURFACESTYLE('Itself',.BOTH.,(#%d,#%d))" % (surface, shading))
    r.add("IFCSTYLEDITEM(#64,(#%d,#%d,#%d),'Odd styles')" % (assign, surface, own))
    first = r.reserve(count)
    for i in range(count):
        item = "#83" if i + 1 == count else "#%d" % (first + i + 1)
        r.put(first + i, "IFCSTYLEDITEM(%s,(#%d),'S%d')" % (item, surface, i))
    good = r.add("IFCSURFACESTYLE('Red',.BOTH.,(#%d))" % shading)
    for i in range(count):
        r.add("IFCSTYLEDITEM(#64,(#%d),$)" % good)


def types(r, count, fan):
    t = r.add("IFCWALLTYPE(%s,#5,'Type',$,$,$,$,$,$,.STANDARD.)" % r.guid())
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(%s),#%d)" % (r.guid(), ",".join(["#70"] * count), t))
    own = r.reserve()
    r.put(own, "IFCWALLTYPE(%s,#5,'Types itself',$,$,$,$,$,$,.STANDARD.)" % r.guid())
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(#%d,#89),#%d)" % (r.guid(), own, own))
    other = r.add("IFCSLABTYPE(%s,#5,'Typed',$,$,$,$,$,$,.FLOOR.)" % r.guid())
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(#%d),#%d)" % (r.guid(), other, t))
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(#89),#70)" % r.guid())
    # A type whose map's representation maps the map itself.
    rep, mp, item = r.several(3)
    op = operator(r)
    r.put(rep, "IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d,#83))" % item)
    r.put(mp, "IFCREPRESENTATIONMAP(#82,#%d)" % rep)
    r.put(item, "IFCMAPPEDITEM(#%d,#%d)" % (mp, op))
    mapped = r.add("IFCBUILDINGELEMENTPROXYTYPE(%s,#5,'Maps itself',$,$,$,(#%d),$,$,.ELEMENT.)" % (r.guid(), mp))
    # Maps of maps, each of fan copies, as the map of a type given to fan proxies.
    below = [block(r)]
    for _ in range(6):
        rep = r.add("IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(%s))" % refs(below))
        mp = r.add("IFCREPRESENTATIONMAP(#82,#%d)" % rep)
        below = [r.add("IFCMAPPEDITEM(#%d,#%d)" % (mp, operator(r, 10.0 * i))) for i in range(fan)]
    rep = r.add("IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d))" % below[0])
    mp = r.add("IFCREPRESENTATIONMAP(#82,#%d)" % rep)
    fanned = r.add("IFCBUILDINGELEMENTPROXYTYPE(%s,#5,'Fan',$,$,$,(#%d),$,$,.ELEMENT.)" % (r.guid(), mp))
    proxies = [r.shaped_proxy("Typed %d" % i, [r.add("IFCMAPPEDITEM(#%d,#%d)" % (mp, op))],
                              "MappedRepresentation") for i in range(fan)]
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(%s),#%d)" % (r.guid(), refs(proxies), fanned))
    p = r.proxy("Typed by the map of itself")
    r.add("IFCRELDEFINESBYTYPE(%s,#5,$,$,(#%d),#%d)" % (r.guid(), p, mapped))


def grids(r, count):
    points = [r.add("IFCCARTESIANPOINT((%d.,%d.))" % xy) for xy in ((0, 0), (10000, 0), (0, 10000))]
    u_line = r.add("IFCPOLYLINE((#%d,#%d))" % (points[0], points[1]))
    v_line = r.add("IFCPOLYLINE((#%d,#%d))" % (points[0], points[2]))
    u_axes = [r.add("IFCGRIDAXIS('U%d',#%d,.T.)" % (i, u_line)) for i in range(count)]
    v_axes = [r.add("IFCGRIDAXIS('V%d',#%d,.T.)" % (i, v_line)) for i in range(count)]
    grid = r.add("IFCGRID(%s,#5,'Grid',$,$,#44,$,(%s),(%s),$,$)" % (r.guid(), refs(u_axes), refs(v_axes)))
    listed = r.add("IFCGRID(%s,#5,'Listed',$,$,#44,$,(%s),(%s),$,$)" % (
        r.guid(), ",".join(["#%d" % u_axes[0]] * (50 * count)), ",".join(["#%d" % v_axes[0]] * (50 * count))))
    r.contained += [grid, listed]
    cross = r.add("IFCVIRTUALGRIDINTERSECTION((#%d,#%d),(0.,0.))" % (u_axes[0], v_axes[-1]))
    placement = r.add("IFCGRIDPLACEMENT(#%d,$)" % cross)
    r.proxy("Column", shape="#85", placement="#%d" % placement)


def listed(r, count):
    profile = r.add("IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,500.,500.)")
    box = r.add("IFCEXTRUDEDAREASOLID(#%d,#23,#21,3000.)" % profile)
    rep = r.add("IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(%s))" % ",".join(["#%d" % box] * count))
    pds = r.add("IFCPRODUCTDEFINITIONSHAPE($,$,(%s))" % ",".join(["#%d" % rep] * count))
    opening = r.add("IFCOPENINGELEMENT(%s,#5,'Listed',$,$,#69,#%d,$,.OPENING.)" % (r.guid(), pds))
    r.add("IFCRELVOIDSELEMENT(%s,#5,$,$,#70,#%d)" % (r.guid(), opening))
    r.shaped_proxy("Slab listed", [83] * count)


KINDS = {
    "maps": lambda r, a: maps(r, a.count or 3000, a.fan),
    "placements": lambda r, a: placements(r, a.count or 100000),
    "booleans": lambda r, a: booleans(r, a.count or 100000, a.part),
    "profiles": lambda r, a: profiles(r, a.count or 100000, a.fan),
    "spatial": lambda r, a: spatial(r, a.count or 100000),
    "voids": lambda r, a: voids(r, a.count or 20000),
    "properties": lambda r, a: properties(r, a.count or 100000, a.fan),
    "materials": lambda r, a: materials(r, a.count or 100000),
    "styles": lambda r, a: styles(r, a.count or 100000),
    "types": lambda r, a: types(r, a.count or 1000000, a.fan),
    "grids": lambda r, a: grids(r, a.count or 20000),
    "listed": lambda r, a: listed(r, a.count or 100000),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=sorted(KINDS))
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=0)
    parser.add_argument("--fan", type=int, default=100)
    parser.add_argument("--part", help="only one part of the kind's records (booleans: self, top, bottom, shared)")
    args = parser.parse_args()
    r = Records()
    KINDS[args.kind](r, args)
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        out.write(r.text())


if __name__ == "__main__":
    main()
