/*
 * Walks a widget tree and writes the design's fonts and palette colours into each control it
 * reaches. apply_design_to_form hands the root to apply_design_to_control, which takes the first
 * match in a shared rule list searched from the back, then recurses into direct children if that
 * rule allows it. The list is built on first use and grows through add_design_rule, so rules have
 * to be registered before the forms they concern are designed. Colouring by tag and the caption
 * font bypass the rules and touch one control only.
 */
#include "core/ui/Updtdsgn.h"

#include "core/ui/TSizeForm.h"

#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>

#include <vector>

namespace {

// The element-set roles the design uses.
constexpr int standard_element = 9; // "Pole podstawowe"
constexpr int caption_element = 14; // "Nazwa grupy"

// The cast succeeds for derived classes too, so one control can match several rules and their
// order decides which one wins.
template <typename T> bool is_a(const QWidget& w) {
    return dynamic_cast<const T*>(&w) != nullptr;
}

// Changes two roles in a copy of the control's own palette, so its other roles survive. The two
// colours stand side by side as plain integers, background first.
void set_colours(QWidget& w, QPalette::ColorRole back_role, std::uint32_t back, std::uint32_t text,
                 QPalette::ColorRole text_role) {
    QPalette palette = w.palette();
    palette.setColor(back_role, design_colour(back));
    palette.setColor(text_role, design_colour(text));
    w.setPalette(palette);
}

// The index is not checked and the table pointer must not be null; the public functions test the
// pointers before they get here.
const Design_Element& element(const Design_Sets& sets, int index) {
    return (*sets.screen_elements)[static_cast<std::size_t>(index)];
}

// Goes from element to font slot to font: with the default tables element 14 names slot 5, which
// is Arial 10 bold.
QFont element_font(const Design_Sets& sets, int index) {
    return (*sets.screen_fonts)[static_cast<std::size_t>(element(sets, index).font)].font;
}

// Input fields paint with Base and Text, so they get both colours; anything else gets only
// WindowText and keeps its background.
void standard_text(QWidget& w, const Design_Sets& sets, bool with_background) {
    w.setFont(element_font(sets, standard_element));
    const Design_Element& e = element(sets, standard_element);
    if (with_background)
        set_colours(w, QPalette::Base, e.background, e.text_colour, QPalette::Text);
    else {
        QPalette palette = w.palette();
        palette.setColor(QPalette::WindowText, design_colour(e.text_colour));
        w.setPalette(palette);
    }
}

// Order matters because QLabel, QListWidget and QPlainTextEdit derive from QFrame. A label matches
// the catch-all, the frame rule and its own; its own is found first and does nothing, so it is not
// filled with the panel colour.
std::vector<Design_Rule> built_in_rules() {
    std::vector<Design_Rule> rules;
    // Most general first: the search runs from the back.
    rules.push_back({[](const QWidget&) { return true; },
                     [](QWidget& w, const Design_Sets& s) { standard_text(w, s, false); }, true});
    rules.push_back({is_a<QFrame>,
                     [](QWidget& w, const Design_Sets&) {
                         w.setAutoFillBackground(true);
                         QPalette palette = w.palette();
                         palette.setColor(QPalette::Window, design_colour(design_colours::panel));
                         w.setPalette(palette);
                     },
                     true});
    // Labels and buttons keep their parent's font and the text colour of the form.
    rules.push_back({is_a<QLabel>, [](QWidget&, const Design_Sets&) {}, false});
    rules.push_back({is_a<QAbstractButton>, [](QWidget&, const Design_Sets&) {}, false});
    // Children are not visited, so the inner parts of these controls, such as the line edit of an
    // editable combo box, are not restyled separately.
    for (auto matches : {is_a<QLineEdit>, is_a<QComboBox>, is_a<QListWidget>, is_a<QPlainTextEdit>})
        rules.push_back(
            {matches, [](QWidget& w, const Design_Sets& s) { standard_text(w, s, true); }, false});
    rules.push_back({is_a<TSizeForm>,
                     [](QWidget& w, const Design_Sets& s) {
                         w.setFont(element_font(s, standard_element));
                         QPalette palette = w.palette();
                         palette.setColor(QPalette::Window, design_colour(design_colours::panel));
                         w.setPalette(palette);
                     },
                     true});
    return rules;
}

// Built inside the first call, so the built-in rules are at the front even if the first caller is
// add_design_rule.
std::vector<Design_Rule>& rules() {
    static std::vector<Design_Rule> all = built_in_rules();
    return all;
}

} // namespace

// Do not call this from a rule's apply function: growing the vector can invalidate the iterator of
// the search in progress.
void add_design_rule(Design_Rule rule) {
    rules().push_back(std::move(rule));
}

// children_only holds for the top control alone, since the recursion passes false. Without screen
// fonts or elements nothing is changed.
void apply_design_to_control(QWidget& control, bool children_only, const Design_Sets& sets) {
    if (sets.screen_fonts == nullptr || sets.screen_elements == nullptr) return;
    control.setToolTipDuration(-1);
    bool visit_children = true;
    if (!children_only) {
        const auto& all = rules();
        for (auto rule = all.rbegin(); rule != all.rend(); ++rule) {
            if (!rule->matches(control)) continue;
            rule->apply(control, sets);
            visit_children = rule->visit_children;
            break;
        }
    }
    if (!visit_children) return;
    for (QWidget* child : control.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        apply_design_to_control(*child, false, sets);
}

void apply_design_to_form(QWidget* component, bool whole, const Design_Sets& sets) {
    if (component == nullptr) return;
    // The earlier value is restored rather than false, so a nested call does not clear the flag
    // while an outer one is still working.
    const bool was_sizing = size_move_in_progress;
    size_move_in_progress = true;
    apply_design_to_control(*component, !whole, sets);
    size_move_in_progress = was_sizing;
}

// A control without the property reads as 0 and gets the panel colour. Tag -1 switches the fill
// off, which lets the parent show through.
void apply_colour_by_tag(QWidget& control) {
    const int tag = control.property("design_tag").toInt();
    if (tag == -1) {
        control.setAutoFillBackground(false);
        return;
    }
    const std::uint32_t colour = tag == 1   ? design_colours::tag_1
                                 : tag == 2 ? design_colours::tag_2
                                 : tag == 3 ? design_colours::tag_3
                                            : design_colours::panel;
    control.setAutoFillBackground(true);
    QPalette palette = control.palette();
    palette.setColor(QPalette::Window, design_colour(colour));
    control.setPalette(palette);
}

// Repeats the null test because callers reach it without going through apply_design_to_control.
// The element's background colour is not used.
void apply_caption_font(QWidget& control, const Design_Sets& sets) {
    if (sets.screen_fonts == nullptr || sets.screen_elements == nullptr) return;
    control.setFont(element_font(sets, caption_element));
    QPalette palette = control.palette();
    palette.setColor(QPalette::WindowText, design_colour(element(sets, caption_element).text_colour));
    control.setPalette(palette);
}
