// Ifc_Undo_Cam: the undo entry of a camera move - the view camera before and after it. GUI thread.
#pragma once

#include "render/central_cam.h"
#include "trees/ifc_undo_redo.h"

class Ifc_Undo_Cam : public Ifc_Undo_Entry {
public:
    // "before" is a copy of camera; "after" starts as a default camera and is set by the creator
    // once it has moved the camera. Undo and redo give target the one or the other and redraw the
    // view; both must outlive the entry (the renderer lives as long as the history).
    Ifc_Undo_Cam(const CentralCam& camera, UnicodeString caption, CentralCam* target = nullptr,
                 Undo_View_Target* view = nullptr);
    void undo() override;
    void redo() override;

    CentralCam before;
    CentralCam after;

private:
    void restore(const CentralCam& camera);
    CentralCam* target_;
    Undo_View_Target* view_;
};
