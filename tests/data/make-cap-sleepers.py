# Writes the sleeper fixture of the section-cap tests: python3 make-cap-sleepers.py cap-sleepers.ifc
import sys
seed=12345
def rnd():
    global seed
    seed=(seed*1103515245+12345)%(2**31)
    return seed/(2**31)*2-1
def sub(a,b): return tuple(x-y for x,y in zip(a,b))
def cross(a,b): return (a[1]*b[2]-a[2]*b[1],a[2]*b[0]-a[0]*b[2],a[0]*b[1]-a[1]*b[0])
def dot(a,b): return sum(x*y for x,y in zip(a,b))
def oriented(tris, centre):
    out=[]
    for t in tris:
        n=cross(sub(t[1],t[0]),sub(t[2],t[0]))
        c=tuple(sum(p[i] for p in t)/3 for i in range(3))
        out.append(t if dot(n,sub(c,centre))>0 else (t[0],t[2],t[1]))
    return out
def prism(profile, ys):
    # profile in (x,z), extruded along y through the stations ys
    tris=[]
    n=len(profile)
    for k in range(len(ys)-1):
        for i in range(n):
            a,b=profile[i],profile[(i+1)%n]
            p=[(a[0],ys[k],a[1]),(b[0],ys[k],b[1]),(b[0],ys[k+1],b[1]),(a[0],ys[k+1],a[1])]
            tris+= [(p[0],p[1],p[2]),(p[0],p[2],p[3])]
    for y in (ys[0],ys[-1]):
        p=[(q[0],y,q[1]) for q in profile]
        for i in range(1,n-1): tris.append((p[0],p[i],p[i+1]))
    cx=sum(q[0] for q in profile)/n; cz=sum(q[1] for q in profile)/n
    return oriented(tris,(cx,(ys[0]+ys[-1])/2,cz))
def box(x0,x1,y0,y1,z0,z1):
    return prism([(x0,z0),(x1,z0),(x1,z1),(x0,z1)],[y0,y1])
jitter=1.2e-5
body=prism([(-0.15,0.0),(0.15,0.0),(0.11,0.2),(-0.11,0.2)],[0.0,0.8,1.6,2.4])
fastening=box(-0.08,0.08,0.35,0.65,0.2,0.22)+box(-0.03,0.03,0.45,0.55,0.19,0.26)
lines=[]
nid=[100]
def new(text):
    i=nid[0]; nid[0]+=1; lines.append('#%d=%s;'%(i,text)); return i
def fmt(v):
    s=repr(round(v,9))
    return s if ('.' in s or 'e' in s) else s+'.'
def faceset(tris, jit):
    pts=[]
    for t in tris:
        for p in t:
            pts.append(tuple(c+jit*rnd() for c in p))
    pl=new('IFCCARTESIANPOINTLIST3D((%s),$)'%','.join('(%s)'%','.join(fmt(c) for c in p) for p in pts))
    faces=[new('IFCINDEXEDPOLYGONALFACE((%d,%d,%d))'%(3*i+1,3*i+2,3*i+3)) for i in range(len(tris))]
    return new('IFCPOLYGONALFACESET(#%d,.T.,(%s),$)'%(pl,','.join('#%d'%f for f in faces)))
b=faceset(body,jitter)
f=faceset(fastening,0.0)
rep=new("IFCSHAPEREPRESENTATION(#5,'Body','Tessellation',(#%d,#%d))"%(b,f))
mapsrc=new('IFCREPRESENTATIONMAP(#3,#%d)'%rep)
guids=['1sleeper0Track00000001','1sleeper0Track00000002','1sleeper0Track00000003']
prods=[]
for k,g in enumerate(guids):
    pt=new('IFCCARTESIANPOINT((%s,0.,0.))'%fmt(0.6*k))
    ax=new('IFCAXIS2PLACEMENT3D(#%d,$,$)'%pt)
    lp=new('IFCLOCALPLACEMENT(#21,#%d)'%ax)
    op=new('IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#2,1.,$)')
    mi=new('IFCMAPPEDITEM(#%d,#%d)'%(mapsrc,op))
    sr=new("IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#%d))"%mi)
    pds=new('IFCPRODUCTDEFINITIONSHAPE($,$,(#%d))'%sr)
    prods.append(new("IFCBUILDINGELEMENTPROXY('%s',$,'Sleeper %d',$,$,#%d,#%d,$,$)"%(g,k+1,lp,pds)))
head='''ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('Three sleepers with a fastening each, for section caps: the sleeper faces carry their own copies of their corners, off by up to 1.2e-5 m as in single precision, and the fastening is a plate and a block set into it in one face set'),'2;1');
FILE_NAME('cap-sleepers.ifc','2026-12-17T00:00:00',('Tessaline tests'),('Tessaline'),'','','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
DATA;
#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,0.0001,#3,$);
#2=IFCCARTESIANPOINT((0.,0.,0.));
#3=IFCAXIS2PLACEMENT3D(#2,$,$);
#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);
#10=IFCPROJECT('2sleeperProject0000001',$,'Sleepers',$,$,$,$,(#1),#11);
#11=IFCUNITASSIGNMENT((#12));
#12=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#20=IFCBUILDING('2sleeperBuilding000001',$,'Track',$,$,#21,$,$,$,$,$,$);
#21=IFCLOCALPLACEMENT($,#3);
#22=IFCRELAGGREGATES('2sleeperAggregates0001',$,$,$,#10,(#20));
'''
tail='#23=IFCRELCONTAINEDINSPATIALSTRUCTURE(\'2sleeperContained00001\',$,$,$,(%s),#20);\nENDSEC;\nEND-ISO-10303-21;\n'%','.join('#%d'%p for p in prods)
open(sys.argv[1],'w').write(head+'\n'.join(lines)+'\n'+tail)
