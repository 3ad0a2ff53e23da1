#include "render/area_drawing.h"
#include "render/record_matrix.h"

#include "geometry/face.h"
#include "model/product/ifc_product.h"
#include "render/measure_areas.h"
#include "render/screen_extent.h"

#include <QtGui/QOpenGLContext>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <map>
#include <unordered_map>

using OpenGL::Face;
using OpenGL::Matrix;
using OpenGL::Vector3d;

namespace {

// A stand-in box is drawn only for pieces with more faces than the box has.
constexpr std::size_t stand_in_faces = 12;

bool is_identity(const Matrix& m) {
    return m == Matrix();
}

void send_faces(const Face_Run& faces, const Vector3d& origin = Vector3d(0, 0, 0)) {
    glBegin(GL_TRIANGLES);
    faces.for_each([&](const Face& f) { f.draw(origin); });
    glEnd();
}

// The run under the modelview the caller loaded: the product's offset, then the run's matrix,
// multiplied by GL in this order as the lists' calls do, so that both give the same depths.
void send_run(const Ifc_Product* product, const Matrix& to_product, const Face_Run& faces) {
    glPushMatrix();
    if (product != nullptr) glTranslated(product->offset.x, product->offset.y, product->offset.z);
    glMultMatrixd(to_product.m);
    send_faces(faces);
    glPopMatrix();
}

void include(Vector3d& lo, Vector3d& hi, const Vector3d& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

void faces_box(const Face_Run& faces, Vector3d& lo, Vector3d& hi) {
    faces.for_each([&](const Face& f) {
        include(lo, hi, f.p0);
        include(lo, hi, f.p1);
        include(lo, hi, f.p2);
    });
}

// The box a..b moved by m, as a box again.
void include_moved_box(Vector3d& lo, Vector3d& hi, const Vector3d& a, const Vector3d& b, const Matrix& m) {
    for (int i = 0; i < 8; ++i) {
        Vector3d p((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
        m.transform_point(p);
        include(lo, hi, p);
    }
}

// The six faces of the box a..b moved by m, appended as quads in the caller's frame: each corner
// and each face's outward unit normal (the moved box is a parallelepiped, its faces still flat).
void append_moved_box(std::vector<Vector3d>& quads, const Vector3d& a, const Vector3d& b, const Matrix& m) {
    Vector3d c[8];
    for (int i = 0; i < 8; ++i) {
        c[i] = Vector3d((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
        m.transform_point(c[i]);
    }
    const Vector3d centre = Vector3d::scaled(c[0] + c[7], 0.5);
    // Corner indexes of the faces -z, +z, -y, +y, -x, +x, counter-clockwise seen from outside.
    static constexpr int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        Vector3d n = OpenGL::cross(c[f[1]] - c[f[0]], c[f[3]] - c[f[0]]);
        const Vector3d middle = Vector3d::scaled(c[f[0]] + c[f[2]], 0.5);
        if (n.dot(middle - centre) < 0) n = Vector3d::scaled(n, -1);
        n.normalize();
        quads.push_back(n);
        for (int k : f)
            quads.push_back(c[k]);
    }
}

void draw_quads(const std::vector<Vector3d>& quads) {
    if (quads.empty()) return;
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i + 4 < quads.size(); i += 5) {
        glNormal3d(quads[i].x, quads[i].y, quads[i].z);
        for (std::size_t k = i + 1; k <= i + 4; ++k)
            glVertex3d(quads[k].x, quads[k].y, quads[k].z);
    }
    glEnd();
}

// The frustum and pixel test of the matrices and viewport GL holds now: the main view and each
// flattened view load their own.
OpenGL::Screen_Extent_Test current_extent_test() {
    double projection[16], modelview[16];
    GLint viewport[4] = {0, 0, 0, 0};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_VIEWPORT, viewport);
    return OpenGL::Screen_Extent_Test(projection, modelview, viewport[2], viewport[3]);
}

QOpenGLContextGroup* current_group() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context != nullptr ? context->shareGroup() : nullptr;
}

} // namespace

void draw_areas_immediately(const AreaSelection& areas) {
    areas.for_each_face_run([](const Ifc_Product* product, const Matrix& to_product, const Face_Run& faces) {
        send_run(product, to_product, faces);
    });
}

Area_Drawing::~Area_Drawing() {
    // A group that is gone (as at the end of the program) took the lists along.
    if (group_ != nullptr) release();
}

bool Area_Drawing::release() {
    if (group_ != nullptr) {
        // Lists of a group that lives on are deleted only with that group current.
        if (current_group() != group_) return false;
        for (unsigned list : lists_)
            glDeleteLists(list, 1);
    }
    // Lists of a group that is gone went with it; their names may belong to others by now.
    lists_.clear();
    pieces_.clear();
    runs_.clear();
    built_ = false;
    return true;
}

void Area_Drawing::build(const AreaSelection& areas, QOpenGLContextGroup* group) {
    if (!release()) {
        // Made in another group that still lives: not ours to delete from here.
        lists_.clear();
        pieces_.clear();
        runs_.clear();
    }
    group_ = group;
    revision_ = areas.revision();
    built_ = true;
    ++builds_;
    areas.for_each_face_run([&](const Ifc_Product* product, const Matrix& to_product, const Face_Run& faces) {
        if (!faces.empty()) runs_.push_back(Run{product, to_product, faces});
    });
    // Faces that several runs share are a placed shared mesh: one list for all its placements.
    std::unordered_map<const void*, std::size_t> uses;
    for (const Run& r : runs_)
        ++uses[r.faces.key()];
    struct Shared {
        unsigned list = 0;
        Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    };
    std::unordered_map<const void*, Shared> shared;
    auto compile = [&](auto&& send) {
        const GLuint list = glGenLists(1);
        if (list == 0) return 0u;
        glNewList(list, GL_COMPILE);
        send();
        glEndList();
        lists_.push_back(list);
        return static_cast<unsigned>(list);
    };
    for (std::size_t i = 0; i < runs_.size();) {
        const Run& r = runs_[i];
        if (uses[r.faces.key()] > 1) {
            auto [it, fresh] = shared.try_emplace(r.faces.key());
            if (fresh) {
                it->second.list = compile([&] { send_faces(r.faces); });
                faces_box(r.faces, it->second.lo, it->second.hi);
            }
            Piece p;
            p.product = r.product;
            p.matrix = r.to_product;
            p.list = it->second.list;
            p.lo = it->second.lo;
            p.hi = it->second.hi;
            p.faces = r.faces.size();
            p.first = i;
            p.last = ++i;
            pieces_.push_back(p);
            continue;
        }
        // The product's runs that no other run shares, one after the other, become one list in
        // the product frame.
        std::size_t j = i;
        while (j < runs_.size() && runs_[j].product == r.product && uses[runs_[j].faces.key()] == 1)
            ++j;
        Piece p;
        p.product = r.product;
        p.first = i;
        p.last = j;
        p.own_matrices = true;
        Vector3d lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        for (std::size_t k = i; k < j; ++k) {
            p.faces += runs_[k].faces.size();
            if (is_identity(runs_[k].to_product)) {
                faces_box(runs_[k].faces, lo, hi);
            } else {
                Vector3d a(DBL_MAX, DBL_MAX, DBL_MAX), b(-DBL_MAX, -DBL_MAX, -DBL_MAX);
                faces_box(runs_[k].faces, a, b);
                include_moved_box(lo, hi, a, b, runs_[k].to_product);
            }
        }
        p.lo = lo;
        p.hi = hi;
        // Far out the product's own faces are given from a corner of the piece, as its lists are;
        // a run's matrix takes the step back to the origin, joined here in double precision.
        p.origin = lo.x <= hi.x ? OpenGL::render_origin_near(lo) : Vector3d(0, 0, 0);
        p.list = compile([&] {
            for (std::size_t k = i; k < j; ++k) {
                const bool moved = !is_identity(runs_[k].to_product);
                if (moved) {
                    Matrix m;
                    m.translate(-p.origin.x, -p.origin.y, -p.origin.z);
                    m.multiply(runs_[k].to_product);
                    glPushMatrix();
                    glMultMatrixd(OpenGL::is_zero_vector(p.origin) ? runs_[k].to_product.m : m.m);
                }
                send_faces(runs_[k].faces, moved ? Vector3d(0, 0, 0) : p.origin);
                if (moved) glPopMatrix();
            }
        });
        pieces_.push_back(p);
        i = j;
    }
}

void Area_Drawing::draw_piece_runs(const Piece& piece) const {
    for (std::size_t k = piece.first; k < piece.last; ++k)
        send_run(runs_[k].product, runs_[k].to_product, runs_[k].faces);
}

bool draw_areas_from_lists = true;

void Area_Drawing::draw(const AreaSelection& areas, bool skip_unseen, const double* camera) {
    QOpenGLContextGroup* group = current_group();
    if (group == nullptr || !draw_areas_from_lists) {
        draw_areas_immediately(areas);
        return;
    }
    if (!built_ || revision_ != areas.revision() || group_ != group) build(areas, group);
    if (pieces_.empty()) return;
    const OpenGL::Screen_Extent_Test test = current_extent_test();
    // Pieces below half a pixel become boxes sent together at the end: one call of their own
    // each (a matrix change apiece) would cost more than their boxes.
    stand_ins_.clear();
    for (const Piece& p : pieces_) {
        const Vector3d offset = p.product != nullptr ? p.product->offset : Vector3d(0, 0, 0);
        if (skip_unseen) {
            Matrix placement;
            placement.translate(offset.x, offset.y, offset.z);
            placement.multiply(p.matrix);
            const OpenGL::Screen_Extent extent = test.classify(p.lo, p.hi, placement);
            if (extent == OpenGL::Screen_Extent::outside) continue;
            const bool flat = !(p.lo.x < p.hi.x && p.lo.y < p.hi.y && p.lo.z < p.hi.z);
            if (extent == OpenGL::Screen_Extent::below_a_pixel && p.faces > stand_in_faces && !flat) {
                append_moved_box(stand_ins_, p.lo, p.hi, placement);
                continue;
            }
        }
        if (p.list == 0) {
            draw_piece_runs(p);
            continue;
        }
        glPushMatrix();
        if (camera != nullptr && OpenGL::drawn_from_own_origin(&p.matrix, p.origin)) {
            Matrix placed;
            placed.translate(offset.x, offset.y, offset.z);
            double m[16];
            OpenGL::record_modelview({camera, &placed}, &p.matrix, p.origin, m);
            glLoadMatrixd(m);
        } else {
            glTranslated(offset.x, offset.y, offset.z);
            glMultMatrixd(p.matrix.m);
            if (!OpenGL::is_zero_vector(p.origin)) glTranslated(p.origin.x, p.origin.y, p.origin.z);
        }
        glCallList(p.list);
        glPopMatrix();
    }
    draw_quads(stand_ins_);
}

namespace {

struct Kept_Drawing {
    Area_Drawing drawing;
    std::uint64_t last_use = 0;
};

} // namespace

Area_Drawing& area_drawing_of(const AreaSelection& areas) {
    // GUI thread only. Drawings of selections that are no longer drawn (the view that held them
    // went) are let go after a while; one still held is only made again when next drawn.
    static std::map<const AreaSelection*, Kept_Drawing> kept;
    static std::uint64_t uses = 0;
    constexpr std::uint64_t idle_uses = 4096;
    ++uses;
    if (uses % idle_uses == 0) {
        for (auto it = kept.begin(); it != kept.end();) {
            const bool idle = it->first != &areas && uses - it->second.last_use > idle_uses;
            it = idle && it->second.drawing.release() ? kept.erase(it) : std::next(it);
        }
    }
    Kept_Drawing& k = kept[&areas];
    k.last_use = uses;
    return k.drawing;
}
