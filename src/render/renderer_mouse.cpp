#include "render/ifc_renderer.h"

// Placeholder handlers until the navigation unit lands.
void IfcRenderer::mouse_move(unsigned, int, int) {}
void IfcRenderer::mouse_leave() {}
void IfcRenderer::mouse_down(Mouse_Button, unsigned, int, int) {}
void IfcRenderer::mouse_up(Mouse_Button, unsigned, int, int) {}
void IfcRenderer::double_click() {}
void IfcRenderer::mouse_wheel(unsigned, int, int, int, bool&) {}
