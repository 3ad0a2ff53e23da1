/*
 * Undo and redo share one path that hands a stored camera to the target, then redraws the view.
 */
#include "render/ifc_undo_cam.h"

Ifc_Undo_Cam::Ifc_Undo_Cam(const CentralCam& camera, UnicodeString caption, CentralCam* target,
                           Undo_View_Target* view)
    : Ifc_Undo_Entry(std::move(caption)), before(camera), target_(target), view_(view) {}

void Ifc_Undo_Cam::restore(const CentralCam& camera) {
    // The camera goes first so the redraw follows the change; a null pointer skips only its own
    // step.
    if (target_ != nullptr) target_->assign(camera);
    if (view_ != nullptr) view_->redraw(false);
}

void Ifc_Undo_Cam::undo() {
    restore(before);
}

void Ifc_Undo_Cam::redo() {
    restore(after);
}
