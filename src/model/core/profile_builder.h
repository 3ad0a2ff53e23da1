// ProfileBuilder: writes a parameterised profile's outline as a chain of straight
// moves and quarter-circle fillets; its destruction applies the profile's Position.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"

class Ifc_Parameterized_Profile_Def;

class ProfileBuilder {
public:
    // Writes into the profile's outline, starting at (0, 0, 0).
    explicit ProfileBuilder(Ifc_Parameterized_Profile_Def& profile,
                            Dptr_vct<OpenGL::Vector3d>* second = nullptr);
    // Moves every written point by the profile's Position, also when an exception
    // leaves the builder.
    ~ProfileBuilder();
    ProfileBuilder(const ProfileBuilder&) = delete;
    ProfileBuilder& operator=(const ProfileBuilder&) = delete;

    // Adds (dx, dy) to the pen and appends the pen; a step of (0, 0) still appends.
    void move(double dx, double dy);
    // The move that takes the pen to (x, y).
    void to(double x, double y) { move(x - current.x, y - current.y); }
    // Quarter circles of radius r starting at the pen (quadrant 0 to 3); nothing
    // for r 0. Without the end point the pen stays at the last intermediate point.
    void arc_ccw(double r, int quadrant, bool with_end = true);
    void arc_cw(double r, int quadrant, bool with_end = true);
    // Further points go to the second list, from the pen reset to (0, 0).
    void switch_to_second();

    OpenGL::Vector3d current{0, 0, 0};
    Dptr_vct<OpenGL::Vector3d>* target;
    Dptr_vct<OpenGL::Vector3d>* second;
    Ifc_Parameterized_Profile_Def* profile;

private:
    void arc(double r, double cx, double cy, double start_degrees, double sign, bool with_end);
};
