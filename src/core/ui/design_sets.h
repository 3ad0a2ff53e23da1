// The program's design: the screen and print font sets and element tables that
// every base form applies when it is shown, and the callback that applies them.
// Installed once at start-up, freed at shut-down; GUI thread only.
#pragma once

#include <QtGui/QFont>

#include <array>
#include <cstdint>
#include <string>

class QWidget;

// A font of the design with the metrics measured when it was made.
struct Design_Font {
    QFont font;
    int height = 0;        // text height in pixels
    int average_width = 0; // average character width in pixels
};

// One kind of text of the design. Colours are the design's colour values:
// 0x00BBGGRR, or 0x80000000 / 0xFF000000 + a system colour index.
struct Design_Element {
    std::string name;
    int flags = 0;
    int font = 0; // slot in the font set of the same kind
    std::uint32_t text_colour = 0;
    std::uint32_t background = 0;
};

constexpr int screen_font_count = 12;
constexpr int print_font_count = 13;
constexpr int screen_element_count = 20;
constexpr int print_element_count = 13;

using Screen_Fonts = std::array<Design_Font, screen_font_count>;
using Print_Fonts = std::array<Design_Font, print_font_count>;
using Screen_Elements = std::array<Design_Element, screen_element_count>;
using Print_Elements = std::array<Design_Element, print_element_count>;

// The sets a form applies: null pointers when no design is installed.
struct Design_Sets {
    Screen_Fonts* screen_fonts = nullptr;
    Screen_Elements* screen_elements = nullptr;
    Print_Elements* print_elements = nullptr;
    Print_Fonts* print_fonts = nullptr;
};

// Applies the design to component (to the component itself too when whole).
using Design_Callback = void (*)(QWidget* component, bool whole, const Design_Sets& sets);

// The program-wide sets; the element tables hold their defaults from the start.
Screen_Fonts& screen_fonts();
Print_Fonts& print_fonts();
Screen_Elements& screen_elements();
Print_Elements& print_elements();

// Put the built-in rows into the program-wide element tables.
void load_screen_elements();
void load_print_elements();

// Fills both font sets with the design's default fonts, then installs callback
// with the program-wide sets.
void install_design(Design_Callback callback);
// Installs callback and sets for every base form made afterwards.
void set_design_callback(Design_Callback callback, const Design_Sets& sets);
// Frees the fonts of both sets and removes the callback.
void free_design();

Design_Callback design_callback();
const Design_Sets& installed_design();

// A design colour as Qt sees it; system colours come from the application palette.
QColor design_colour(std::uint32_t colour);
