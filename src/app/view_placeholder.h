// The one place where the main window gets its 3D view widget; the real view
// replaces the placeholder here.
#pragma once

class QWidget;

// Creates the 3D view inside parent (which owns it).
QWidget* create_3d_view(QWidget* parent);
