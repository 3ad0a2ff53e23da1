// Fonts named by their Windows face names (as settings, grids and plug-ins name them), resolved to families
// that the Debian font packages install. Tests pin one family so that text
// metrics do not depend on what else a machine has installed.
#pragma once

#include <QtGui/QFont>

#include <string_view>

struct Font_Request {
    std::string_view face; // Windows face name: "Tahoma", "Courier New", "Arial", ...
    int points = 8;
    bool bold = false;
    bool italic = false;
    bool strike_out = false;
    bool fixed_pitch = false;
};

// The family that stands for a Windows face: monospaced faces (and fixed pitch)
// map to "DejaVu Sans Mono", symbol faces keep their name, the rest "DejaVu Sans".
// With a pinned family every face maps to it.
QString map_font_family(std::string_view face, bool fixed_pitch = false);
QFont make_font(const Font_Request& request);

// Pins every face to family (tests); an empty family lifts the pin. GUI thread,
// before fonts are made.
void pin_font_family(const QString& family);
