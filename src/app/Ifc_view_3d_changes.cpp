// The changes tab: which changes between revisions the 3D view shows, the lists of files and
// revisions added lately, and what a new open resets of the per-model display.
#include "app/Ifc_view_3d.h"

#include "app/open_link.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/last_opened_files.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"

#include <QtWidgets/QMenu>

#include <iterator>

namespace {

// The change buttons and the bits of the change-state mask each stands for, in the order the
// mask is built.
struct Change_Row {
    const char* item;
    int tag;
    unsigned bits;
};
const Change_Row change_rows[] = {
    {"btn_show_unchanged", 81, 1},   {"btn_show_deleted", 78, 2},      {"btn_show_added", 76, 4},
    {"btn_show_changed_old", 80, 8}, {"btn_show_changed_new", 80, 16}, {"btn_show_layer", 79, 96},
    {"btn_show_property", 77, 384},
};

// Buttons whose Tag is above this show their state by the picture Tag (off) or Tag + 8 (on).
constexpr int picture_tag_limit = 75;
constexpr int picture_on_step = 8;

// A drop-down of recently used files under a ribbon button (a split button from now on).
std::unique_ptr<LastOpenedFilesMenu> recent_menu(Tfrm_ifc_view& window, Bar_Item& button, const char* name,
                                                 KV_config_list& list, const char* caption_key,
                                                 LastOpenedFiles::Open_Callback click) {
    auto* menu = new QMenu(&window);
    menu->setObjectName(QString::fromLatin1(name));
    button.set_drop_down_menu(menu);
    button.set_button_style(Bar_Button_Style::bsDropDown);
    auto files = std::make_unique<LastOpenedFilesMenu>(*menu);
    if (caption_key != nullptr) files->set_caption(program_texts.get(caption_key));
    files->set_empty_text(program_texts.contains("txt_no_recent_files")
                              ? program_texts.get("txt_no_recent_files")
                              : UnicodeString(u"Brak ostatnich plików"));
    files->set_list(&list);
    files->set_open_callback(std::move(click));
    return files;
}

} // namespace

void Tfrm_ifc_view::set_change_button(Bar_Item& button, bool on) {
    if (button.Tag <= picture_tag_limit) {
        set_check_button(button, on);
        return;
    }
    // The check-box pictures of the two-state buttons, then the index that keeps the state.
    button.ImageIndex = on ? 1 : 0;
    set_check_button(button, on);
    button.ImageIndex = button.Tag + (on ? picture_on_step : 0);
}

bool Tfrm_ifc_view::is_change_button_on(const Bar_Item& button) const {
    if (button.Tag <= picture_tag_limit) return is_check_button_on(button);
    return button.ImageIndex == button.Tag + picture_on_step;
}

void Tfrm_ifc_view::toggle_change_button(Bar_Item& button) {
    set_change_button(button, !is_change_button_on(button));
}

void Tfrm_ifc_view::update_change_mask() {
    unsigned mask = 0;
    for (const Change_Row& row : change_rows)
        if (Bar_Item* button = find_item(QString::fromLatin1(row.item));
            button == nullptr || !button->isEnabled() || is_change_button_on(*button))
            mask |= row.bits;
    change_state_mask = mask;
    renderer().view_options.colours.revision_filter = mask;
}

void Tfrm_ifc_view::btn_show_changes_click(Bar_Item* sender) {
    if (sender != nullptr) toggle_change_button(*sender);
    update_change_mask();
    renderer().apply_view_options();
    renderer().redraw();
    refresh_comparison_window();
}

void Tfrm_ifc_view::refresh_comparison_window() {
    open_link().set_comparison_mode(change_state_mask);
}

bool Tfrm_ifc_view::change_display_on() const {
    return renderer().view_options.colours.revision_colouring != 0;
}

void Tfrm_ifc_view::set_change_display(bool on) {
    if (on) {
        renderer().view_options.colours.revision_colouring = 1;
        btn_show_changes_click(nullptr);
    } else if (change_display_on()) {
        renderer().view_options.colours.revision_colouring = 0;
        renderer().apply_view_options();
        renderer().redraw();
    }
}

void Tfrm_ifc_view::reset_color_source() {
    // The chooser (where the ribbon has it) back to the standard source: the styled item's colour,
    // else the material's, else the layer's; the view colours by it already.
    auto show = [this](const char* name, int picture) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) {
            b->ImageIndex = picture & 2;
            set_check_button(*b, (picture & 1) != 0);
        }
    };
    show("btn_multi_color_use_standard", 3);
    for (const char* name : {"btn_multi_color_choose_subitem", "btn_multi_color_styled_item",
                             "btn_multi_color_material", "btn_multi_color_layer_with_style"})
        show(name, 2);
    show("btn_multi_color_skip_mapped_item", 0);
    apply_colour_switches();
}

void Tfrm_ifc_view::bind_change_commands() {
    for (const Change_Row& row : change_rows)
        if (Bar_Item* button = find_item(QString::fromLatin1(row.item))) {
            button->Tag = row.tag;
            // The picture shows the state: a click must not press the button as well.
            button->set_button_style(Bar_Button_Style::bsDefault);
            set_change_button(*button, true);
            connect(button, &QAction::triggered, this, [this, button] { btn_show_changes_click(button); });
        }
    if (Bar_Item* pair = find_item(QStringLiteral("btn_compare_selected")))
        connect(pair, &QAction::triggered, this, [this] { btn_compare_selected_click(); });
    last_added_menu_ = recent_menu(
        *this, item("btn_add_ifc"), "popup_last_added", main_config->last_added_files, "txt_last_added_files",
        [this](const UnicodeString& path) { return add_recent_file(to_qstring(path).toStdWString()); });
    last_revision_menu_ = recent_menu(
        *this, item("btn_open_revision"), "popup_last_revision", main_config->last_revisions, nullptr,
        [this](const UnicodeString& path) { return add_recent_revision(to_qstring(path).toStdWString()); });
}
