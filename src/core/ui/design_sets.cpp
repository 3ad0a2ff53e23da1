/*
 * Holds the program-wide font sets and element tables in one static state object and turns design
 * colour values into Qt colours. install_design measures and stores the fonts, then records the
 * callback together with pointers to the tables in that same object. Later changes made through
 * the accessors are therefore seen by whoever applies the installed sets. free_design resets the
 * fonts and clears the callback and pointers, but leaves the element tables as they are.
 */
#include "core/ui/design_sets.h"

#include "platform/forms/font_mapping.h"

#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <string_view>

namespace {

// The four flags are adjacent booleans in the order fixed, bold, italic, strike-out. make_font
// takes them in another order, so make_design_font passes them by name.
struct Font_Row {
    std::string_view face;
    int points;
    bool fixed;
    bool bold;
    bool italic;
    bool strike_out;
};

// The design's default fonts by slot.
constexpr std::array<Font_Row, screen_font_count> screen_font_rows{{
    {"Tahoma", 8, false, false, false, false},
    {"Tahoma", 8, false, false, false, false},
    {"Tahoma", 8, false, false, false, false},
    {"Courier New", 8, true, false, false, false},
    {"Arial", 10, false, true, false, false},
    {"Arial", 10, false, true, false, false},
    {"Arial", 10, false, true, false, false},
    {"Tahoma", 8, false, false, true, false},
    {"Courier New", 9, true, false, false, false},
    {"Arial", 10, false, true, false, false},
    {"Tahoma", 8, false, false, false, true},
    {"Tahoma", 8, false, false, false, false},
}};

// A row's position is its slot number, and print element i uses slot i, so these rows must stay in
// step with the names in default_print_elements.
constexpr std::array<Font_Row, print_font_count> print_font_rows{{
    {"Arial", 8, true, false, false, false},
    {"Arial", 10, false, true, false, false},
    {"Arial", 8, false, true, false, false},
    {"Arial", 8, false, false, false, false},
    {"Arial", 9, false, true, false, false},
    {"Arial", 8, false, true, false, false},
    {"Arial", 8, false, false, false, false},
    {"Arial", 9, false, true, false, false},
    {"Arial", 10, false, true, false, false},
    {"Marlett", 10, false, false, false, false},
    {"Arial", 1, false, false, false, false},
    {"Arial", 8, false, false, true, false},
    {"Arial", 8, false, false, false, true},
}};

// Columns are name, flags, font slot, text colour and background. Other code picks rows by
// position, for example 9 and 14 in the control rules, so inserting or moving a row changes what
// those controls look like. Font slots must stay below screen_font_count, as the lookup does not
// check them.
Screen_Elements default_screen_elements() {
    return {{
        {"Markowany tekst", 0, 0, 0x8000000E, 0x8000000D},
        {"Nagłówek tabeli", 3, 2, 0x007F007F, 0x8000000F},
        {"Pole zablokowane", 7, 7, 0x00000000, 0x00FFFFFF},
        {"Pole aktywne", 6, 0, 0x00000000, 0x0042AEFE},
        {"Pole wyróżnione", 6, 0, 0x00000000, 0x0059DAFF},
        {"Nazwa elementu", 7, 6, 0x000000FF, 0x00FFFFFF},
        {"Opis opcji", 0, 0, 0x00000000, 0x00FFFFFF},
        {"Pole edytowane", 6, 0, 0x00000000, 0x0080FFFF},
        {"Pole niedostępne", 7, 0, 0x80000012, 0x8000000F},
        {"Pole podstawowe", 7, 0, 0x00000000, 0x00FFFFFF},
        {"Tekst stały", 2, 0, 0x00000000, 0x00FFFFFF},
        {"Teksty przeglądane", 11, 3, 0x00000000, 0x00FFFFFF},
        {"Zakładka aktywna", 0, 1, 0x000000FF, 0xFF00000F},
        {"Zakładka nieaktywna", 0, 1, 0x00000000, 0xFF00000F},
        {"Nazwa grupy", 7, 5, 0x00FF0000, 0x00FFFFFF},
        {"Nazwa rozdziału", 7, 4, 0x00008000, 0x00FFFFFF},
        {"Notatka", 1, 8, 0x00000000, 0x00FFFFFF},
        {"Nazwa kosztorysu", 7, 9, 0x00FF00FF, 0x00FFFFFF},
        {"Inspektor nadzoru", 0, 10, 0x00808080, 0x00FFFFFF},
        {"Komentarz", 7, 11, 0x00000000, 0x00FFFFFF},
    }};
}

Print_Elements default_print_elements() {
    static const char* const names[print_element_count] = {"Podgląd wydruku tekstowego",
                                                           "Tytuł wydruku",
                                                           "Nagłówek tabeli",
                                                           "Pole podstawowe",
                                                           "Nazwa elementu",
                                                           "Pole wyróżnione",
                                                           "Nagłówek i stopka strony",
                                                           "Nazwa grupy",
                                                           "Nazwa rozdziału",
                                                           "Marlett",
                                                           "Arial",
                                                           "Komentarz",
                                                           "Rejestracja zmian"};
    Print_Elements elements;
    // Each element takes the font slot of its own number. Row 12, for example, gets flags 3, slot
    // 12, which is the struck-out Arial 8, and grey text; rows 5 and 6 get flags 2.
    for (int i = 0; i < print_element_count; ++i) {
        const int flags = (i == 5 || i == 6) ? 2 : 3;
        const std::uint32_t text = i == 12 ? 0x00808080 : 0x00000000;
        elements[static_cast<std::size_t>(i)] = {names[i], flags, i, text, 0x00FFFFFF};
    }
    return elements;
}

// Measures the font once, so height and average_width describe it only as long as the slot's font
// is not replaced separately. Font metrics need a running QGuiApplication.
Design_Font make_design_font(const Font_Row& row) {
    Design_Font slot;
    slot.font = make_font({row.face, row.points, row.bold, row.italic, row.strike_out, row.fixed});
    const QFontMetrics metrics(slot.font);
    slot.height = metrics.height();
    slot.average_width = metrics.averageCharWidth();
    return slot;
}

// The element tables are filled on construction, while the fonts stay default with zero metrics
// until install_design. The pointers in sets start as null, which the functions applying the
// design take as nothing to apply.
struct Design_State {
    Screen_Fonts screen_fonts;
    Print_Fonts print_fonts;
    Screen_Elements screen_elements = default_screen_elements();
    Print_Elements print_elements = default_print_elements();
    Design_Callback callback = nullptr;
    Design_Sets sets;
};

// Created on first use and never moved, so the table addresses kept in sets stay valid while the
// program runs.
Design_State& state() {
    static Design_State design;
    return design;
}

// The Windows system colour indices the design uses, by their nearest palette role.
QColor system_colour(unsigned index) {
    // The palette is read on every call, so a changed application palette affects later
    // conversions; controls coloured earlier keep their colour until the design is applied again.
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5:
        return palette.color(QPalette::Base); // window background
    case 8:
        return palette.color(QPalette::Text); // window text
    case 13:
        return palette.color(QPalette::Highlight); // highlight
    case 14:
        return palette.color(QPalette::HighlightedText); // highlighted text
    case 15:
        return palette.color(QPalette::Button); // button face
    case 16:
        return palette.color(QPalette::Dark); // button shadow
    case 17:
        // Grey text has no role of its own in Qt, so it is taken from the disabled colour group.
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20:
        return palette.color(QPalette::Light); // button highlight
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace

Screen_Fonts& screen_fonts() {
    return state().screen_fonts;
}
Print_Fonts& print_fonts() {
    return state().print_fonts;
}
Screen_Elements& screen_elements() {
    return state().screen_elements;
}
Print_Elements& print_elements() {
    return state().print_elements;
}

// Overwrites the table in place, so installed pointers and references obtained earlier stay valid,
// but changes made to the rows are lost.
void load_screen_elements() {
    state().screen_elements = default_screen_elements();
}

void load_print_elements() {
    state().print_elements = default_print_elements();
}

// Both font sets are filled before the callback is installed, so it cannot be handed empty slots.
// The element tables are not reloaded here, and rows changed beforehand remain in force.
void install_design(Design_Callback callback) {
    Design_State& design = state();
    for (std::size_t i = 0; i < screen_font_rows.size(); ++i)
        design.screen_fonts[i] = make_design_font(screen_font_rows[i]);
    for (std::size_t i = 0; i < print_font_rows.size(); ++i)
        design.print_fonts[i] = make_design_font(print_font_rows[i]);
    set_design_callback(callback, {&design.screen_fonts, &design.screen_elements, &design.print_elements,
                                   &design.print_fonts});
}

// Copies the pointers, not the tables, so the caller's sets must outlive their use by the
// callback.
void set_design_callback(Design_Callback callback, const Design_Sets& sets) {
    state().callback = callback;
    state().sets = sets;
}

// Assigning empty arrays releases the fonts but keeps the arrays themselves, so references from
// screen_fonts and print_fonts still point to valid, default slots. install_design can fill them
// again.
void free_design() {
    Design_State& design = state();
    design.screen_fonts = {};
    design.print_fonts = {};
    design.callback = nullptr;
    design.sets = {};
}

Design_Callback design_callback() {
    return state().callback;
}
// Returns a reference to the live state, so a holder sees the pointers turn null after
// free_design.
const Design_Sets& installed_design() {
    return state().sets;
}

// The top byte selects the kind: 0x8000000D is system colour 13, the highlight. Otherwise the
// lowest byte is red, so 0x00FAF1E9 becomes red 233, green 241, blue 250. Any other top byte is
// ignored, and the result is opaque.
QColor design_colour(std::uint32_t colour) {
    const std::uint32_t kind = colour & 0xFF000000u;
    if (kind == 0x80000000u || kind == 0xFF000000u) return system_colour(colour & 0xFFu);
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}
