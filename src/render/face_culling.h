// Back-face culling of closed meshes, switched only when it changes. A mirrored placement turns
// the faces' winding round on the screen: its back faces are then the ones GL takes for front
// faces. The front-face winding itself stays, so that the programs that colour the two sides
// apart still tell them apart.
#pragma once

#include <GL/gl.h>

namespace OpenGL {

struct Face_Culling {
    bool on = false;
    bool front = false; // glCullFace(GL_FRONT)

    // cull: the record's back faces may go; mirrored: its placement turns the faces' winding round.
    void set(bool cull, bool mirrored) {
        if (cull != on) {
            if (cull)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            on = cull;
        }
        if (cull && mirrored != front) {
            glCullFace(mirrored ? GL_FRONT : GL_BACK);
            front = mirrored;
        }
    }
    void end() {
        set(false, false);
        if (front) glCullFace(GL_BACK);
        front = false;
    }
};

} // namespace OpenGL
