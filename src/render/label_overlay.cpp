#include "render/label_overlay.h"

#include "platform/worker_threads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>

namespace OpenGL {

namespace {

// The pixels [from, to) of row y that the quad draws within its clip planes; false when none.
bool row_span(const Overlay_Quad& q, int y, int& from, int& to) {
    from = q.x0;
    to = q.x1;
    for (int i = 0; i < q.planes; ++i) {
        const double a = q.plane[i][0], rest = q.plane[i][1] * (y + 0.5) + q.plane[i][2];
        if (a == 0) {
            if (rest < 0) return false;
            continue;
        }
        // a (x + 0.5) + rest >= 0; the edge kept within the quad so that it converts to int.
        const double edge = std::clamp(-rest / a - 0.5, double(q.x0) - 1, double(q.x1) + 1);
        if (a > 0)
            from = std::max(from, static_cast<int>(std::ceil(edge)));
        else
            to = std::min(to, static_cast<int>(std::floor(edge)) + 1);
    }
    return from < to;
}

// The texel over what the pixel holds, both times their alpha, in byte units.
inline void blend_over(float* pixel, std::uint32_t texel) {
    const float r = float(texel & 0xff), g = float(texel >> 8 & 0xff), b = float(texel >> 16 & 0xff),
                a = float(texel >> 24);
    if (a == 255) {
        pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = a;
        return;
    }
    const float keep = 1 - a / 255;
    pixel[0] = r + keep * pixel[0];
    pixel[1] = g + keep * pixel[1];
    pixel[2] = b + keep * pixel[2];
    pixel[3] = a + keep * pixel[3];
}

// Rows are looked at in tiles of this many pixels: a quad passes over a tile where none of its
// pixels can change.
constexpr int tile_px = 16;

// The rows [from_row, to_row) of the area. A solid texel drawn over an opaque one of its own
// leaves nothing of what was under it, so each pixel is put together only from its last opaque
// solid texel on: first the solid texels drawn are found (depth tests alone), then the faint
// texels where no opaque solid one covers them, then the solid ones from the last opaque one on.
struct Band {
    const Overlay_Area& area;
    const std::vector<Overlay_Quad>& quads;
    std::uint32_t* depth;
    Overlay_Picture& picture;
    int from_row, to_row;

    int width = 0, tiles = 0;
    std::vector<std::uint32_t> tested;       // the depths the faint and then the solid texels meet
    std::vector<std::int32_t> start;         // per pixel: the quad of its last opaque solid texel, or -1
    std::vector<std::int32_t> tile_from;     // per tile: the least of its pixels' start
    std::vector<std::uint32_t> tile_nearest; // per tile: the least depth of the frame there
    std::vector<float> sums;

    // Calls visit(quad index, row in the band, first pixel in the area's row, pixel count) for
    // every span of the quad's rows within the band and its clip planes.
    template <typename Visit> void spans(const Overlay_Quad& q, Visit&& visit) const {
        const int y0 = std::max(q.y0, area.y + from_row), y1 = std::min(q.y1, area.y + to_row);
        for (int y = y0; y < y1; ++y) {
            int from = 0, to = 0;
            if (!row_span(q, y, from, to)) continue;
            from = std::max(from, area.x);
            to = std::min(to, area.x + width);
            if (from < to) visit(y - area.y - from_row, from - area.x, to - from, y);
        }
    }

    const std::uint32_t* texels(const std::uint32_t* picture_texels, const Overlay_Quad& q, int y,
                                int x) const {
        return picture_texels + std::size_t(y - q.bottom) * std::size_t(q.stride) +
               std::size_t(x + area.x - q.left);
    }

    void compose() {
        width = area.width;
        tiles = (width + tile_px - 1) / tile_px;
        const std::size_t rows = std::size_t(to_row - from_row), pixels = rows * std::size_t(width);
        std::uint32_t* band_depth = depth + std::size_t(from_row) * std::size_t(width);
        tested.assign(band_depth, band_depth + pixels);
        start.assign(pixels, -1);
        find_solid(band_depth);
        tile_from.assign(rows * std::size_t(tiles), 0);
        tile_nearest.assign(rows * std::size_t(tiles), 0);
        for (std::size_t r = 0; r < rows; ++r)
            for (int t = 0; t < tiles; ++t) {
                const std::size_t first = r * std::size_t(width) + std::size_t(t * tile_px),
                                  last = r * std::size_t(width) +
                                         std::size_t(std::min(width, (t + 1) * tile_px));
                tile_from[r * std::size_t(tiles) + std::size_t(t)] = *std::min_element(
                    start.begin() + std::ptrdiff_t(first), start.begin() + std::ptrdiff_t(last));
                tile_nearest[r * std::size_t(tiles) + std::size_t(t)] = *std::min_element(
                    tested.begin() + std::ptrdiff_t(first), tested.begin() + std::ptrdiff_t(last));
            }
        sums.assign(pixels * 4, 0.0f);
        blend_faint();
        blend_solid();
        for (std::size_t i = 0; i < pixels; ++i) {
            const float* s = &sums[i * 4];
            auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
            picture.colour[std::size_t(from_row) * std::size_t(width) + i] =
                byte(s[0]) | byte(s[1]) << 8 | byte(s[2]) << 16 | byte(s[3]) << 24;
        }
    }

    // Depth tests only: where solid texels are drawn, the depths they leave and each pixel's last
    // opaque one.
    void find_solid(std::uint32_t* band_depth) {
        std::vector<std::int32_t> drawn_any(start.size(), 0);
        for (std::size_t qi = 0; qi < quads.size(); ++qi) {
            const Overlay_Quad& q = quads[qi];
            const std::int32_t index = static_cast<std::int32_t>(qi);
            spans(q, [&](int row, int x, int n, int y) {
                const std::size_t first = std::size_t(row) * std::size_t(width) + std::size_t(x);
                test_solid(texels(q.solid, q, y, x), q.depth, index, band_depth + first, &start[first],
                           &drawn_any[first], n);
            });
        }
        std::uint8_t* written = &picture.written[std::size_t(from_row) * std::size_t(width)];
        for (std::size_t i = 0; i < drawn_any.size(); ++i)
            written[i] = drawn_any[i] != 0 ? 1 : 0;
    }

    // The depth tests of n solid texels: where one is drawn it leaves its depth, and an opaque one
    // its quad's index. Four pixels at a time (the compiler's vectors), the rest one by one.
    static void test_solid(const std::uint32_t* t, std::uint32_t qd, std::int32_t index, std::uint32_t* d,
                           std::int32_t* s, std::int32_t* w, int n) {
        using U4 = std::uint32_t __attribute__((vector_size(16)));
        using I4 = std::int32_t __attribute__((vector_size(16)));
        const U4 depth4 = {qd, qd, qd, qd};
        const I4 index4 = {index, index, index, index};
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            U4 tv, dv;
            I4 sv, wv;
            std::memcpy(&tv, t + i, sizeof tv);
            std::memcpy(&dv, d + i, sizeof dv);
            std::memcpy(&sv, s + i, sizeof sv);
            std::memcpy(&wv, w + i, sizeof wv);
            const U4 alpha = tv >> 24;
            const I4 drawn = (alpha != 0) & (depth4 <= dv);
            const I4 opaque = drawn & (alpha == 255);
            dv = (dv & ~U4(drawn)) | (depth4 & U4(drawn));
            sv = (sv & ~opaque) | (index4 & opaque);
            wv |= drawn;
            std::memcpy(d + i, &dv, sizeof dv);
            std::memcpy(s + i, &sv, sizeof sv);
            std::memcpy(w + i, &wv, sizeof wv);
        }
        for (; i < n; ++i) {
            const std::uint32_t alpha = t[i] >> 24;
            const bool drawn = alpha != 0 && qd <= d[i];
            d[i] = drawn ? qd : d[i];
            w[i] = drawn ? -1 : w[i];
            s[i] = drawn && alpha == 255 ? index : s[i];
        }
    }

    // The faint texels where the frame lies in front of them and no opaque solid texel will cover
    // them; tested holds the frame's depths still.
    void blend_faint() {
        for (const Overlay_Quad& q : quads) {
            const std::uint32_t qd = q.depth;
            spans(q, [&](int row, int x, int n, int y) {
                const std::uint32_t* t = texels(q.faint, q, y, x);
                for (int i = 0; i < n;) {
                    const int tile = (x + i) / tile_px, end = std::min(n, (tile + 1) * tile_px - x);
                    const std::size_t at = std::size_t(row) * std::size_t(tiles) + std::size_t(tile);
                    if (tile_from[at] < 0 && qd > tile_nearest[at])
                        for (int j = i; j < end; ++j) {
                            const std::size_t p = std::size_t(row) * std::size_t(width) + std::size_t(x + j);
                            if (start[p] < 0 && qd > tested[p] && t[j] != 0) blend_over(&sums[p * 4], t[j]);
                        }
                    i = end;
                }
            });
        }
    }

    // The solid texels drawn, each pixel from its last opaque one on.
    void blend_solid() {
        for (std::size_t qi = 0; qi < quads.size(); ++qi) {
            const Overlay_Quad& q = quads[qi];
            const std::uint32_t qd = q.depth;
            const std::int32_t index = static_cast<std::int32_t>(qi);
            spans(q, [&](int row, int x, int n, int y) {
                const std::uint32_t* t = texels(q.solid, q, y, x);
                for (int i = 0; i < n;) {
                    const int tile = (x + i) / tile_px, end = std::min(n, (tile + 1) * tile_px - x);
                    if (index >= tile_from[std::size_t(row) * std::size_t(tiles) + std::size_t(tile)])
                        for (int j = i; j < end; ++j) {
                            const std::size_t p = std::size_t(row) * std::size_t(width) + std::size_t(x + j);
                            if (index < start[p] || (t[j] >> 24) == 0 || qd > tested[p]) continue;
                            tested[p] = qd;
                            blend_over(&sums[p * 4], t[j]);
                        }
                    i = end;
                }
            });
        }
    }
};

} // namespace

void compose_label_overlay(const Overlay_Area& area, const std::vector<Overlay_Quad>& quads,
                           std::vector<std::uint32_t>& depth, Overlay_Picture& picture, int threads) {
    const std::size_t pixels = std::size_t(std::max(area.width, 0)) * std::size_t(std::max(area.height, 0));
    picture.colour.assign(pixels, 0);
    picture.written.assign(pixels, 0);
    if (pixels == 0 || depth.size() < pixels) return;
    const int bands = std::clamp(threads, 1, area.height);
    // Bands of about equal work: labels stack where they stack, not evenly over the rows.
    std::vector<double> work(std::size_t(area.height) + 1, 0.0);
    for (const Overlay_Quad& q : quads) {
        const int x0 = std::max(q.x0, area.x), x1 = std::min(q.x1, area.x + area.width);
        if (x0 >= x1) continue;
        for (int y = std::max(q.y0, area.y); y < std::min(q.y1, area.y + area.height); ++y)
            work[std::size_t(y - area.y) + 1] += x1 - x0;
    }
    for (std::size_t r = 1; r < work.size(); ++r)
        work[r] += work[r - 1] + 1; // a row without quads still costs its pixels' conversion a little
    std::vector<int> cuts{0};
    for (int i = 1; i < bands; ++i) {
        const double share = work.back() * i / bands;
        const int row = static_cast<int>(std::lower_bound(work.begin(), work.end(), share) - work.begin());
        cuts.push_back(std::clamp(row, cuts.back() + 1, area.height - (bands - i)));
    }
    cuts.push_back(area.height);
    std::vector<Band> parts;
    for (int i = 0; i < bands; ++i)
        parts.push_back(Band{area,
                             quads,
                             depth.data(),
                             picture,
                             cuts[std::size_t(i)],
                             cuts[std::size_t(i) + 1],
                             0,
                             0,
                             {},
                             {},
                             {},
                             {},
                             {}});
    // A band that fails (out of memory) hands its error to the caller once all are joined.
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
    auto run = [&parts, &errors](std::size_t i) {
        try {
            parts[i].compose();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    {
        // A band whose thread cannot be started is put together here.
        std::vector<Pooled_Thread> workers;
        workers.reserve(parts.size());
        for (std::size_t i = 1; i < parts.size(); ++i) {
            try {
                workers.emplace_back(run, i);
            } catch (const std::system_error&) {
                run(i);
            }
        }
        run(0);
    }
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

} // namespace OpenGL

namespace OpenGL {

namespace {

// Disjoint pixel intervals [first, second) of one row, in order.
using Row_Intervals = std::vector<std::pair<int, int>>;

void add_interval(Row_Intervals& row, int from, int to) {
    auto at = std::lower_bound(row.begin(), row.end(), std::pair{from, INT_MIN});
    if (at != row.begin() && std::prev(at)->second >= from) --at;
    auto last = at;
    while (last != row.end() && last->first <= to) {
        from = std::min(from, last->first);
        to = std::max(to, last->second);
        ++last;
    }
    at = row.erase(at, last);
    row.insert(at, {from, to});
}

// The box's pixels: [first, last] whose centres may lie inside (the driver decides near the
// edges), and [inner_first, inner_last] wholly inside.
struct Box_Pixels {
    int first = 0, last = -1, inner_first = 0, inner_last = -1;
};

Box_Pixels box_pixels(double lo, double hi, int area_lo, int area_hi) {
    // Far more than the driver's rounding of a corner.
    constexpr double edge_px = 1.0 / 64;
    const double a = std::clamp(lo, area_lo - 2.0, area_hi + 2.0),
                 b = std::clamp(hi, area_lo - 2.0, area_hi + 2.0);
    Box_Pixels p;
    p.first = static_cast<int>(std::ceil(a - edge_px - 0.5));
    p.last = static_cast<int>(std::floor(b + edge_px - 0.5));
    p.inner_first = static_cast<int>(std::ceil(a + edge_px));
    p.inner_last = static_cast<int>(std::floor(b - edge_px)) - 1;
    return p;
}

} // namespace

namespace {

bool finite_box(const Shape_Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1);
}

// The runs of [from, to) outside the intervals of a row.
void subtract(const Row_Intervals& row, Row_Intervals& runs) {
    Row_Intervals kept;
    for (const auto& [from, to] : runs) {
        int x = from;
        for (const auto& [c0, c1] : row) {
            if (c1 <= x) continue;
            if (c0 >= to) break;
            if (c0 > x) kept.push_back({x, c0});
            x = std::max(x, c1);
        }
        if (x < to) kept.push_back({x, to});
    }
    runs.swap(kept);
}

struct Box_Cutter {
    const Overlay_Area& area;
    std::vector<Row_Intervals> nearer, alike; // wholly covered pixels of the boxes nearer, and alike after
    std::vector<Box_Piece>& pieces;

    void cover(std::vector<Row_Intervals>& rows, const Shape_Box& c) {
        const Box_Pixels cx = box_pixels(c.x0, c.x1, area.x, area.x + area.width),
                         cy = box_pixels(c.y0, c.y1, area.y, area.y + area.height);
        const int from = std::max(cx.inner_first, area.x),
                  to = std::min(cx.inner_last + 1, area.x + area.width);
        if (from >= to) return;
        for (int y = std::max(cy.inner_first, area.y); y <= std::min(cy.inner_last, area.y + area.height - 1);
             ++y)
            add_interval(rows[std::size_t(y - area.y)], from, to);
    }

    // The box's pieces: runs of its rows outside both coverings, a run like one of the row below
    // making that piece a row taller.
    void cut(std::size_t index, const Shape_Box& b) {
        const Box_Pixels px = box_pixels(b.x0, b.x1, area.x, area.x + area.width),
                         py = box_pixels(b.y0, b.y1, area.y, area.y + area.height);
        const int from = std::max(px.first, area.x), to = std::min(px.last + 1, area.x + area.width);
        const int bottom = std::max(py.first, area.y), top = std::min(py.last, area.y + area.height - 1);
        auto close = [this, &px, &py](Box_Piece piece) {
            piece.own_left = piece.x0 == px.first;
            piece.own_right = piece.x1 == px.last + 1;
            piece.own_bottom = piece.y0 == py.first;
            piece.own_top = piece.y1 == py.last + 1;
            pieces.push_back(piece);
        };
        std::vector<Box_Piece> open, still_open;
        Row_Intervals runs;
        for (int y = bottom; y <= top && from < to; ++y) {
            runs.assign(1, {from, to});
            subtract(nearer[std::size_t(y - area.y)], runs);
            subtract(alike[std::size_t(y - area.y)], runs);
            still_open.clear();
            for (const auto& [r0, r1] : runs) {
                auto same = std::find_if(open.begin(), open.end(), [r0 = r0, r1 = r1](const Box_Piece& o) {
                    return o.x0 == r0 && o.x1 == r1;
                });
                if (same != open.end()) {
                    ++same->y1;
                    still_open.push_back(*same);
                    same->x1 = same->x0; // taken
                    continue;
                }
                still_open.push_back(Box_Piece{index, r0, y, r1, y + 1});
            }
            for (const Box_Piece& o : open)
                if (o.x0 < o.x1) close(o);
            std::swap(open, still_open);
        }
        for (const Box_Piece& o : open)
            close(o);
    }
};

} // namespace

bool visible_box_pieces(const std::vector<Shape_Box>& boxes, const Overlay_Area& area,
                        std::vector<Box_Piece>& pieces) {
    pieces.clear();
    for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].depth < boxes[i - 1].depth) return false;
    if (area.width <= 0 || area.height <= 0) return true;
    Box_Cutter cutter{area, std::vector<Row_Intervals>(std::size_t(area.height)),
                      std::vector<Row_Intervals>(std::size_t(area.height)), pieces};
    // Boxes of one depth from the last: each is cut by the nearer ones and those of its depth after it.
    for (std::size_t first = 0; first < boxes.size();) {
        std::size_t end = first;
        while (end < boxes.size() && boxes[end].depth == boxes[first].depth)
            ++end;
        const std::size_t cut_from = pieces.size();
        for (std::size_t j = end; j-- > first;) {
            if (!finite_box(boxes[j])) continue;
            const std::size_t before = pieces.size();
            cutter.cut(j, boxes[j]);
            // This box's pieces in order of rows, after those of the boxes after it.
            std::reverse(pieces.begin() + std::ptrdiff_t(before), pieces.end());
            cutter.cover(cutter.alike, boxes[j]);
        }
        // The group's pieces back into the boxes' order.
        std::reverse(pieces.begin() + std::ptrdiff_t(cut_from), pieces.end());
        for (std::size_t j = first; j < end; ++j)
            if (finite_box(boxes[j])) cutter.cover(cutter.nearer, boxes[j]);
        for (Row_Intervals& row : cutter.alike)
            row.clear();
        first = end;
    }
    return true;
}

} // namespace OpenGL
