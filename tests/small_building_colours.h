// Colour sources for the small building (samples/small_building.ifc), as records to add before the
// end of its data section: a green material of the wall and the slab, a blue styled layer and a red
// styled item on the wall's body. The colour tests of the model and of the view read them alike.
#pragma once

#include <string>

namespace small_building_colours {

// The concrete of the wall and the slab is green.
inline const std::string green_material = "#170=IFCCOLOURRGB($,0.,1.,0.);\n"
                                          "#171=IFCSURFACESTYLESHADING(#170,$);\n"
                                          "#172=IFCSURFACESTYLE($,.BOTH.,(#171));\n"
                                          "#173=IFCSTYLEDITEM($,(#172),$);\n"
                                          "#174=IFCSTYLEDREPRESENTATION(#24,$,$,(#173));\n"
                                          "#175=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#174),#110);\n";
// The wall's body is in a blue layer.
inline const std::string blue_layer =
    "#180=IFCCOLOURRGB($,0.,0.,1.);\n"
    "#181=IFCSURFACESTYLESHADING(#180,$);\n"
    "#182=IFCSURFACESTYLE('Blue',.BOTH.,(#181));\n"
    "#183=IFCPRESENTATIONLAYERWITHSTYLE('Blue layer',$,(#64),$,.T.,.F.,.F.,(#182));\n";
// The wall's body has a red styled item.
inline const std::string red_item = "#190=IFCCOLOURRGB($,1.,0.,0.);\n"
                                    "#191=IFCSURFACESTYLESHADING(#190,$);\n"
                                    "#192=IFCSURFACESTYLE($,.BOTH.,(#191));\n"
                                    "#193=IFCSTYLEDITEM(#64,(#192),$);\n";

} // namespace small_building_colours
