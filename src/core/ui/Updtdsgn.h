// The program's design applied to forms and controls: fonts of the design's font
// set, colours of its element set and the fixed colours of the light-blue scheme,
// chosen by the control's class. The control library adds the rules of its own
// classes; a control takes the rule of the nearest class that has one.
#pragma once

#include "core/ui/design_sets.h"

#include <cstdint>
#include <functional>

class QWidget;

// Fixed colours of the scheme (0x00BBGGRR).
namespace design_colours {
constexpr std::uint32_t panel = 0x00FAF1E9;
constexpr std::uint32_t frame = 0x00E3B28D;
constexpr std::uint32_t tag_1 = 0x00F2E4D5;
constexpr std::uint32_t tag_2 = 0x00FFDBBF;
constexpr std::uint32_t tag_3 = 0x00E5BE9F;
constexpr std::uint32_t preview = 0x00DCB291;
constexpr std::uint32_t splitter = 0x00F2DAC2;
constexpr std::uint32_t splitter_light = 0x00FAF1E9;
constexpr std::uint32_t splitter_dark = 0x00D57833;
constexpr std::uint32_t grid_accent = 0x008B4215;
constexpr std::uint32_t grid_line = 0x00E8C0A1;
} // namespace design_colours

// A rule of one class: matches tells whether a control is of the class (or
// derived from it), apply sets it up; visit_children says whether the design
// then goes on to the control's children.
struct Design_Rule {
    std::function<bool(const QWidget&)> matches;
    std::function<void(QWidget&, const Design_Sets&)> apply;
    bool visit_children = true;
};

// Adds a rule that takes precedence over every rule added before it, so derived
// classes are registered after their bases. GUI thread, at start-up.
void add_design_rule(Design_Rule rule);

// The design callback of the program: the rule of component (when whole) and
// then of every child control.
void apply_design_to_form(QWidget* component, bool whole, const Design_Sets& sets);
// Applies the nearest rule to control (unless children_only) and then, when the
// rule says so, to its children.
void apply_design_to_control(QWidget& control, bool children_only, const Design_Sets& sets);

// By the control's tag (the "design_tag" property): -1 the parent's colour,
// 1, 2, 3 the tag colours, any other value the panel colour.
void apply_colour_by_tag(QWidget& control);
// The caption font and caption text colour of the design, the control's own.
void apply_caption_font(QWidget& control, const Design_Sets& sets);
