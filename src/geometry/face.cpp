#include "geometry/face.h"

#include <GL/gl.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace OpenGL {

// A face is rejected when an edge is shorter than 1e-6, or when its area / perimeter (an
// inscribed-circle-like measure) is below a millionth of its longest edge: a sliver. The ratio makes
// the test independent of the model's scale.
//
// The perimeter lies between twice and three times the longest edge L, so the measure lies between
// |c| / (6 L^2) and |c| / (4 L^2), c the cross product of two edges: where |c|^2 lies well beyond
// 36e-12 L^4, or well below 16e-12 L^4, the answer is known without a square root or a division
// (the feature edges ask it of every face of every mesh, four roots and two divisions each). The
// margin of a millionth is far beyond the rounding of either form; between the two bounds, and for
// lengths that are not finite or overflow, the measure itself decides.
bool Face::is_valid() const {
    const Vector3d* edge[3][2] = {{&p0, &p1}, {&p0, &p2}, {&p1, &p2}};
    double longest_squared = 0;
    bool finite = true;
    for (auto& e : edge) {
        Vector3d d = *e[0] - *e[1];
        const double squared = d.dot(d);
        if (squared < 1e-12) return false;
        finite = finite && squared <= 1e150;
        longest_squared = std::max(longest_squared, squared);
    }
    if (finite) {
        const Vector3d c = cross(p1 - p0, p2 - p0);
        const double c_squared = c.dot(c);
        const double l4 = longest_squared * longest_squared;
        if (c_squared >= 36e-12 * (1 + 1e-6) * l4) return true;
        if (c_squared <= 16e-12 * (1 - 1e-6) * l4) return false;
    }
    const double l01 = distance(p0, p1), l12 = distance(p1, p2), l20 = distance(p2, p0);
    const double longest = std::max({l01, l12, l20});
    const double perimeter = l01 + l12 + l20;
    if (longest == 0) return true;
    double ratio = 0;
    if (perimeter != 0) {
        const double area = 0.5 * cross(p1 - p0, p2 - p0).length();
        ratio = area / perimeter;
    }
    return ratio / longest >= 1e-6;
}

void Face::centroid(Vector3d& out) const {
    constexpr double third = 0.3333333333333333;
    out = Vector3d((p0.x + p1.x + p2.x) * third, (p0.y + p1.y + p2.y) * third, (p0.z + p1.z + p2.z) * third);
}

void Face::assign(const Face& other) {
    p0 = other.p0;
    p1 = other.p1;
    p2 = other.p2;
    normal = other.normal;
    texture_slot = other.texture_slot;
}

void Face::draw(const Vector3d& o) const {
    glNormal3f(normal.x, normal.y, normal.z);
    glVertex3d(p0.x - o.x, p0.y - o.y, p0.z - o.z);
    glVertex3d(p1.x - o.x, p1.y - o.y, p1.z - o.z);
    glVertex3d(p2.x - o.x, p2.y - o.y, p2.z - o.z);
}

void Face::draw_textured(const Vector3d& o) const {
    const Face_Texture t = texture_coordinates();
    glNormal3f(normal.x, normal.y, normal.z);
    glTexCoord2d(t.uv0.x, t.uv0.y);
    glVertex3d(p0.x - o.x, p0.y - o.y, p0.z - o.z);
    glTexCoord2d(t.uv1.x, t.uv1.y);
    glVertex3d(p1.x - o.x, p1.y - o.y, p1.z - o.z);
    glTexCoord2d(t.uv2.x, t.uv2.y);
    glVertex3d(p2.x - o.x, p2.y - o.y, p2.z - o.z);
}

// The textures of all faces, numbered from 1 in the order they were set; a number is never
// reused while a face may hold it, so copies of a face share it. Emptied when the face pool
// gives its memory back (no face is left then).
namespace {

std::mutex face_textures_lock;
std::deque<Face_Texture> face_textures;

} // namespace

void Face::set_texture(const Face_Texture& texture) {
    if (texture.texture == nullptr) {
        texture_slot = 0;
        return;
    }
    std::lock_guard<std::mutex> hold(face_textures_lock);
    face_textures.push_back(texture);
    texture_slot = static_cast<std::uint32_t>(face_textures.size());
}

Face_Texture Face::texture_coordinates() const {
    if (texture_slot == 0) return {};
    std::lock_guard<std::mutex> hold(face_textures_lock);
    return texture_slot <= face_textures.size() ? face_textures[texture_slot - 1] : Face_Texture{};
}

Ifc_Surface_Texture* Face::texture() const {
    return texture_slot == 0 ? nullptr : texture_coordinates().texture;
}

void Face::turn() {
    std::swap(p1, p2);
    if (texture_slot != 0) {
        Face_Texture t = texture_coordinates();
        std::swap(t.uv1, t.uv2);
        set_texture(t);
    }
}

void forget_face_textures() {
    std::lock_guard<std::mutex> hold(face_textures_lock);
    std::deque<Face_Texture>().swap(face_textures);
}

bool triangle_unit_normal(const Vector3d& p, const Vector3d& q, const Vector3d& r, Vector3f& normal,
                          const Degenerate_Bound& bound) {
    Vector3f n = Vector3f::cross_of(r - q, p - q);
    const float len = n.length();
    if (len * 0.5 <= bound.area || bound.too_low(len * 0.5, p, q, r)) return false;
    const float inv = 1.0f / len;
    n *= inv;
    normal = n;
    return true;
}

} // namespace OpenGL
