// The rubber-band selection and the double-click search for the nearest product: which products
// a rectangle of the view takes (the whole box inside, or with a band dragged leftwards or upwards
// any corner or the centre inside), and which product's centre lies nearest to a pixel. Plain
// projection arithmetic over the products the caller lets through. GUI thread only.
#pragma once

#include "render/central_cam.h"

#include <functional>
#include <vector>

class Ifc_Product;
struct ViewOptions;

// A rectangle in client pixels, y from the top.
struct Pick_Rectangle {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Projects with the camera's modelview and the given projection; a point on the removed side of a
// cutting plane (while cutting and not slicing) is outside, and so is a point behind the eye.
bool point_in_rectangle(const OpenGL::Vector3d& p, const CentralCam& camera, const double projection[16],
                        const OpenGL::Viewport& viewport, const Pick_Rectangle& rect,
                        const ViewOptions& options);
// Whether a product takes part in rectangle selection and the nearest-product search beyond the
// pick filter: no project, building, storey or site, only products with geometry and a box.
bool rectangle_selectable(Ifc_Product& product);
// The products the rectangle takes, in list order; pickable is the view's pick filter.
std::vector<Ifc_Product*> products_in_rectangle(const std::vector<Ifc_Product*>& products,
                                                const std::function<bool(const Ifc_Product&)>& pickable,
                                                const CentralCam& camera, const double projection[16],
                                                const OpenGL::Viewport& viewport, const Pick_Rectangle& rect,
                                                bool crossing, const ViewOptions& options);
// The product whose box centre projects nearest to the client pixel; the first on ties; null for none.
Ifc_Product* nearest_product(const std::vector<Ifc_Product*>& products,
                             const std::function<bool(const Ifc_Product&)>& pickable,
                             const CentralCam& camera, const double projection[16],
                             const OpenGL::Viewport& viewport, int x, int y);
// The ground-grid cell whose centre (line + cell / 2 in x and y, at the grid's height z) projects
// nearest to the client pixel: i and j index its lower x and y lines, the cell size is the lines'
// spacing. False when the grid has fewer than two lines in a direction or no centre projects.
bool nearest_grid_cell(const std::vector<double>& x_lines, const std::vector<double>& y_lines, double z,
                       const CentralCam& camera, const double projection[16],
                       const OpenGL::Viewport& viewport, int x, int y, int& i, int& j);
