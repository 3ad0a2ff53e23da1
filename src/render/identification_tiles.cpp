// The identification image in tiles. Drawing the whole image takes as long as the picture's own
// faces, and a click that waits for it waits that long: so the idle time after a complete frame
// draws it a few tiles per event, and a pick on a pixel that no tile has drawn yet draws only
// the pixels around its point. A region draws the pickable products whose boxes' pictures reach
// it, under a scissor, with the matrices, options and order of the whole image: the pixels in it
// are the whole image's pixels.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "render/screen_extent.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int16_t ifc_grid = 298;
// Tiles of the idle time, and the square a pick draws around its point.
constexpr int tile_px = 64;
constexpr int pick_region_half_px = 6;
// The pixels a product's picture may reach past its box's: line items are drawn 5 pixels wide.
constexpr float box_margin_px = 4;

} // namespace

// A new image under a signature not seen before: the tiles start over, and the framebuffer no
// longer holds the whole image of any signature. False when the image goes the whole way at once:
// while plug-ins are attached, when the products' part kept aside holds (a copy and the plug-ins'
// items are quicker than tiles) or flattened views draw after the plug-ins.
bool IfcRenderer::start_identification_tiles() {
    const bool plugged = plugins != &no_view_plugins();
    uint64_t signature = 0;
    if (plugged) {
        for (int kind = 0; kind < 3; ++kind)
            if (!flattening_cameras(kind).empty()) return false;
        if (!render_->framebuffers_enabled()) return false;
        signature = products_identification_signature();
        if (signature == kept_products_signature_) return false;
        // The plug-ins' items are drawn anew for every image: the tiles of the products may stay.
        signature ^= 0x5bd1e995ull;
    } else {
        signature = identification_signature();
        if (signature == 0) return false;
        if (signature == identification_signature_) {
            identification_done_ = true;
            return true;
        }
    }
    if (signature == tiles_signature_ && plugged == plugged_tiles_ && (tiles_left_ > 0 || !plugged))
        return true;
    plugged_tiles_ = plugged;
    tiles_signature_ = signature;
    identification_signature_ = 0;
    const int width = render_->viewport_width(), height = render_->viewport_height();
    tile_columns_ = (width + tile_px - 1) / tile_px;
    const int rows = (height + tile_px - 1) / tile_px;
    tiles_drawn_.assign(static_cast<std::size_t>(tile_columns_ * rows), 0);
    tiles_left_ = tiles_drawn_.size();
    pick_region_ = Pixel_Region{};
    const OpenGL::Screen_Extent_Test test = extent_test();
    product_pixel_boxes_.resize(drawable_.size());
    tile_products_.assign(tiles_drawn_.size(), {});
    for (std::size_t i = 0; i < drawable_.size(); ++i) {
        Ifc_Product& p = *drawable_[i];
        Pixel_Box& box = product_pixel_boxes_[i];
        box = Pixel_Box{1, 0, 1, 0};
        // As the passes leave out what lies outside the view: what reaches past its mesh box
        // (grids, texts) may be anywhere.
        if (skip_unseen_detail && p.type_code != ifc_grid && p.text_objects.empty()) {
            OpenGL::Vector3d lo, hi;
            double bounds[4];
            if (p.get_mesh_bounds(lo, hi) && test.pixel_bounds(lo, hi, p.offset_matrix(), bounds))
                box = Pixel_Box{static_cast<float>(bounds[0]) - box_margin_px,
                                static_cast<float>(bounds[1]) + box_margin_px,
                                static_cast<float>(bounds[2]) - box_margin_px,
                                static_cast<float>(bounds[3]) + box_margin_px};
        }
        // The tiles the box may reach (a pixel more on each side); an unknown box, every tile.
        int column_lo = 0, column_hi = tile_columns_ - 1, row_lo = 0, row_hi = rows - 1;
        if (box.x0 <= box.x1) {
            if (box.x1 < -1 || box.y1 < -1 || box.x0 > static_cast<float>(width + 1) ||
                box.y0 > static_cast<float>(height + 1))
                continue;
            const auto tile_of = [](float v) { return static_cast<int>(std::floor(v / tile_px)); };
            column_lo = std::max(column_lo, tile_of(box.x0 - 1));
            column_hi = std::min(column_hi, tile_of(box.x1 + 1));
            row_lo = std::max(row_lo, tile_of(box.y0 - 1));
            row_hi = std::min(row_hi, tile_of(box.y1 + 1));
        }
        for (int row = row_lo; row <= row_hi; ++row)
            for (int column = column_lo; column <= column_hi; ++column)
                tile_products_[static_cast<std::size_t>(row * tile_columns_ + column)].push_back(
                    static_cast<uint32_t>(i));
    }
    return true;
}

bool IfcRenderer::region_may_hold(std::size_t index) const {
    if (identification_region_ == nullptr || index >= product_pixel_boxes_.size()) return true;
    const Pixel_Box& b = product_pixel_boxes_[index];
    if (b.x0 > b.x1) return true;
    const Pixel_Region& r = *identification_region_;
    return b.x1 >= static_cast<float>(r.x0) && b.x0 <= static_cast<float>(r.x1) &&
           b.y1 >= static_cast<float>(r.y0) && b.y0 <= static_cast<float>(r.y1);
}

void IfcRenderer::draw_identification_region(const Pixel_Region& region) {
    control_->make_current();
    render_->bind_identification_framebuffer();
    glViewport(0, 0, render_->viewport_width(), render_->viewport_height());
    camera.apply();
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
    identification_region_ = &region;
    draw_identification_pass(true, 0, 0);
    identification_region_ = nullptr;
    glDisable(GL_SCISSOR_TEST);
    render_->bind_window_buffer();
}

// Tiles not drawn yet, in rows from the bottom, until the budget is spent (one at least); true
// when the image is whole.
bool IfcRenderer::draw_identification_tiles(double budget_s) {
    const auto start = std::chrono::steady_clock::now();
    const int width = render_->viewport_width(), height = render_->viewport_height();
    for (std::size_t t = 0; t < tiles_drawn_.size() && tiles_left_ > 0; ++t) {
        if (tiles_drawn_[t]) continue;
        const int column = static_cast<int>(t) % tile_columns_, row = static_cast<int>(t) / tile_columns_;
        Pixel_Region tile;
        tile.x0 = column * tile_px;
        tile.y0 = row * tile_px;
        tile.x1 = std::min(width, tile.x0 + tile_px);
        tile.y1 = std::min(height, tile.y0 + tile_px);
        region_products_ = &tile_products_[t];
        identification_part_ = Identification_Part::tile_products;
        draw_identification_region(tile);
        identification_part_ = Identification_Part::whole;
        region_products_ = nullptr;
        tiles_drawn_[t] = 1;
        std::vector<uint32_t>().swap(tile_products_[t]);
        --tiles_left_;
        ++identification_tile_draws;
        // With plug-ins attached the tile holds the products only: the pixels a pick drew there
        // with the plug-ins' items are gone until the image's last step.
        if (plugged_tiles_ && tile.x0 < pick_region_.x1 && pick_region_.x0 < tile.x1 &&
            tile.y0 < pick_region_.y1 && pick_region_.y0 < tile.y1)
            pick_region_ = Pixel_Region{};
        if (tiles_left_ > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= budget_s)
            return false;
    }
    if (plugged_tiles_) {
        // The products' part aside for the frames that find it unchanged, then the plug-ins' items.
        kept_products_signature_ =
            render_->keep_identification_image() ? products_identification_signature() : 0;
        control_->make_current();
        render_->bind_identification_framebuffer();
        glViewport(0, 0, width, height);
        camera.apply();
        identification_part_ = Identification_Part::plugins_only;
        draw_identification_pass(true, 0, 0);
        identification_part_ = Identification_Part::whole;
        render_->bind_window_buffer();
    } else {
        identification_signature_ = tiles_signature_;
    }
    identification_done_ = true;
    ++identification_draws;
    return true;
}

// Before a pick reads a pixel: nothing when the tile under it or the last pick's region drew it.
void IfcRenderer::draw_identification_around(int x, int y) {
    if (!start_identification_tiles()) {
        refresh_identification();
        return;
    }
    if (identification_done_ || pick_region_.holds(x, y)) return;
    const int column = x / tile_px, row = y / tile_px;
    const std::size_t tile = static_cast<std::size_t>(row * tile_columns_ + column);
    // A drawn tile holds the whole image's pixels, but while plug-ins are attached it holds the
    // products only (their items come at the image's last step): a click on an item there read
    // the product or the background behind it, and never reached the plug-in.
    if (!plugged_tiles_ && tile < tiles_drawn_.size() && tiles_drawn_[tile]) return;
    Pixel_Region region;
    region.x0 = std::max(0, x - pick_region_half_px);
    region.y0 = std::max(0, y - pick_region_half_px);
    region.x1 = std::min(render_->viewport_width(), x + pick_region_half_px + 1);
    region.y1 = std::min(render_->viewport_height(), y + pick_region_half_px + 1);
    // The click waits for this region: no corner list is compiled for it.
    corner_lists_compiled_when_drawn_ = false;
    draw_identification_region(region);
    corner_lists_compiled_when_drawn_ = true;
    pick_region_ = region;
    ++identification_region_draws;
}
