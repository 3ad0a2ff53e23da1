// The two per-product colouring callbacks the renderer runs before a frame: by display category
// and state, or by the products' own colours. GUI thread only (they keep their colours between
// calls as the renderer's colour pass expects).
#pragma once

#include "model/product/render_record.h"

class Ifc_Product;

void color_product_by_category(Ifc_Product& product, const Colour_View_Options& options);
void color_product_own(Ifc_Product& product, const Colour_View_Options& options);
// The colour of the section line records.
void apply_section_line_colour(Ifc_Product& product, const Colour_View_Options& options);
// The category a product is coloured by: its parent product's, unless that is a site or terrain
// or the product is a window or a door.
int colour_category(const Ifc_Product& product);
