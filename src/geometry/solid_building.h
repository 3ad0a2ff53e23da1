// The kernel's test offset: how far the inside and crossing tests of the mesh operations move a
// point or a face off a face along its normal. The building and repair operations themselves are
// members of OpenGL::Solid (solid.h).
#pragma once

namespace OpenGL {

// Model units; 1e-4 at start. The model build sets it to 1e-4 / (metres per file unit) before the
// workers of its item pass start and back to 1e-4 once they are joined, so it is written only on
// the loading thread and never while a builder thread reads it.
extern double test_offset;

inline constexpr double default_test_offset = 1e-4;

// What the test offset is taken by on this thread, 1 unless a cut of a model in other units than
// the metre is made in metres (Test_Offset_Factor); the offset the tests move by is
// current_test_offset().
extern thread_local double test_offset_factor;

inline double current_test_offset() {
    return test_offset * test_offset_factor;
}

// Sets this thread's test offset factor for its lifetime.
class Test_Offset_Factor {
public:
    explicit Test_Offset_Factor(double factor) : before_(test_offset_factor) { test_offset_factor = factor; }
    ~Test_Offset_Factor() { test_offset_factor = before_; }
    Test_Offset_Factor(const Test_Offset_Factor&) = delete;
    Test_Offset_Factor& operator=(const Test_Offset_Factor&) = delete;

private:
    double before_;
};

} // namespace OpenGL
