// Gallery pages of the dialogs: numbered message boxes of each kind, the check
// box and extra buttons, and the wait window in its three modes.
#include "gallery.h"

#include "controls/Kv_warning.h"
#include "controls/Messagedialog.h"
#include "controls/kv_ui_services.h"
#include "core/Kv_localization.h"
#include "core/ui/Tdlg_wait_bar.h"
#include "core/ui/Updtdsgn.h"
#include "core/ui/design_sets.h"

namespace gallery {

namespace {

// Looks up the kind that belongs to the number, fills a request from it and returns a new dialog
// without showing it. The caller takes ownership of the dialog. An empty args list suits messages
// that need no values.
QWidget* numbered_message(int number, const Message_Args& args, bool check = false,
                          const UnicodeString& extra = {}) {
    const KV::Message_Kind& kind = KV::message_kind(KV::message_kind_of(number));
    Message_Dialog_Request request;
    request.message = KV::message_text(number, args);
    request.caption = kv_text(kind.caption_text);
    request.style = kind.style;
    // The low four bits of the style pick the button set and the mask drops the rest, so a style
    // of 0x34 asks for set 4.
    request.standard_captions = KV::button_set_captions(static_cast<int>(kind.style & 0xF));
    request.extra_captions = extra;
    request.show_check = check;
    // One flag both shows the box and gives its state, so a page that has the box passes true for
    // both.
    request.check = check;
    return new Tdlg_message(request);
}

// The window has no parent, so whoever makes the page must delete it.
QWidget* wait_window(int mode, int lower, int upper) {
    auto* window = new Tdlg_wait_bar(nullptr);
    window->set_mode(mode, mode != 0, mode == 0 ? 25 : 10, {});
    if (mode == 2) window->set_line_text(2, u"C:/modele/budynek_biurowy.ifc");
    // Both positions are set in every mode; pages that don't use a value pass 0 for it.
    window->set_position(lower, true);
    window->set_position2(upper, true);
    return window;
}

} // namespace

void add_dialog_pages(Registry& registry) {
    // The dialogs look as in the program: real message texts and the design.
    install_ui_services(&kv_ui_services());
    // The makers below run only when a page is made, so the services and the design are already
    // installed by the time a dialog is built.
    install_design(apply_design_to_form);
    registry.add("message_error", [] { return numbered_message(1, {u"C:/modele/dom.ifc"}); });
    registry.add("message_information", [] { return numbered_message(2, {u"dom.ifc"}); });
    registry.add("message_warning_yes_no", [] { return numbered_message(52, {}); });
    registry.add("message_warning_yes_no_cancel", [] { return numbered_message(56, {}); });
    registry.add("message_question", [] { return numbered_message(37, {u"stary.ifc", u"nowy.ifc"}); });
    registry.add("message_check_box", [] {
        return numbered_message(43, {512345.5, 6012345.25, 12.0}, true);
    });
    registry.add("message_extra_buttons",
                 [] { return numbered_message(50, {7}, false, u"Pokaż|Zapisz listę|Pomiń|#Zamknij"); });
    registry.add("wait_window_text", [] { return wait_window(0, 0, 0); });
    registry.add("wait_window_one_bar", [] { return wait_window(1, 40, 0); });
    registry.add("wait_window_two_bars", [] { return wait_window(2, 65, 30); });
}

} // namespace gallery
