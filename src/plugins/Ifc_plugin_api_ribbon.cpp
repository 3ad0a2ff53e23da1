// The exports through which a plug-in builds its own part of the ribbon: tabs,
// groups, buttons of every kind, galleries with their categories and items, the
// entries it adds to context menus, and its tab sheets beside the view.
#include "plugins/plugin_api.h"

#include "app/Ifc_view_3d.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/picture_files.h"
#include "plugins/detail/unguarded_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_ui.h"

#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

#include <unordered_set>
#include <vector>

namespace plugin {

namespace {

// A null pointer gives a null QString, and any other text is read up to its terminating zero.
// QString compares a null text equal to an empty one, so a caller for whom the two differ tests
// the pointer itself, as create_separator and set_gallery_category_text do.
QString text_of(const char16_t* text) {
    return text == nullptr ? QString() : QString::fromUtf16(text);
}

// The picture in the file; null when it cannot be read.
QPixmap picture_of(const char16_t* path) {
    // A null path and a file that fails to load end alike, in a null pixmap. The callers test
    // isNull before they touch the control, so a failed load leaves the old picture in place.
    QImage image;
    if (path == nullptr || !load_picture_file(QString::fromUtf16(path), image)) return {};
    return QPixmap::fromImage(image);
}

// A path that gives no picture leaves the control as it was; without a line the author of a
// plug-in whose data folder is spelt wrong sees only a button without its picture.
void log_no_picture(const Plugin& p, const char* function) {
    // Returns nothing, so that a void lambda can log and leave in one statement: return
    // log_no_picture(...).
    log_refused_call(p, function,
                     "no picture at the path: no file there, not a regular file of at most 256 MiB, or not a "
                     "picture",
                     "pass the full path of a PNG file (the plug-in's pictures lie in its data folder, "
                     "plugins/<stem>_data/)");
}

// A button-like control of the plug-in, made and placed.
template <Plugin_Ui::Kind Kind, bool Large>
std::int32_t make_control(std::uint8_t operation, Api_Handle h, std::int32_t group, Plain_Fn callback) {
    // Kind and Large are template arguments, so the lambda captures nothing; only the group and
    // the callback travel as call arguments. The number create_control answers goes back to the
    // plug-in unchanged.
    return marshalled<std::int32_t>(
        operation, h,
        [](Plugin& p, std::int32_t g, Plain_Fn fn) { return p.ui().create_control(Kind, Large, g, fn); },
        group, callback);
}

// A small button whose picture shows its state: image 0 (check box) or 2 (radio button).
template <int Image>
std::int32_t make_two_state_button(std::uint8_t operation, Api_Handle h, std::int32_t group,
                                   Plain_Fn callback) {
    // The control is of kind button, so set_button_state and set_button_down can change its
    // checked look later and known_container accepts it. Its image index is no longer -1, which
    // makes set_button_image leave it alone.
    return marshalled<std::int32_t>(
        operation, h,
        [](Plugin& p, std::int32_t g, Plain_Fn fn) {
            const std::int32_t number = p.ui().create_control(Plugin_Ui::Kind::button, false, g, fn);
            // When no control was made, bar_item finds none for the number; the image step is then
            // skipped and the number is still returned as create_control gave it.
            if (Bar_Item* item = p.ui().bar_item(number)) p.ui().set_image_index(*item, Image);
            return number;
        },
        group, callback);
}

// Runs change on the plug-in's bar item of that number; nothing when there is none, which
// is logged: a number the plug-in made up, or one of a control it removed, changes nothing
// on the screen, and the author would not know why.
template <typename Change, typename... A>
void on_bar_item(std::uint8_t operation, Api_Handle h, std::int32_t number, Change change, A... args) {
    // The further arguments are passed by value after the number, and change receives them in the
    // same order after the plug-in and the item. A change can therefore count on an item that
    // exists, and the setters built on this need no check of their own.
    marshalled<void>(
        operation, h,
        [change, function = h.function](Plugin& p, std::int32_t n, A... a) {
            if (Bar_Item* item = p.ui().bar_item(n))
                change(p, *item, a...);
            else
                log_refused_count(p, function, n, "not a control of this plug-in",
                                  "pass a number a create_... call of this plug-in answered");
        },
        number, args...);
}

// Whether number names a group (tab sheet) create_group (create_tab_sheet) gave this plug-in; a
// number it was not given changed nothing without a word, and is logged now.
bool known_group(Plugin& p, const char* function, std::int32_t group) {
    // Numbers start at 1 while the list starts at 0: with three groups, number 3 reads entry 2,
    // and 0 and 4 are refused. The range is tested before the cast to size_t, since a negative
    // number would become a huge index. An entry can also be null, and its number is then refused
    // although it lies in range.
    const auto& groups = p.ui().groups();
    if (group >= 1 && group <= static_cast<std::int32_t>(groups.size()) &&
        !groups[static_cast<std::size_t>(group - 1)].isNull())
        return true;
    log_refused_count(p, function, group, "not a group of this plug-in",
                      "pass a number create_group of this plug-in answered");
    return false;
}

// Logs as a side effect, so callers put it first in their condition: the operation behind it runs
// only for a sheet that exists, and a refused number is logged once.
bool known_tab_sheet(Plugin& p, const char* function, std::int32_t number) {
    if (p.ui().tab_sheet(number) != nullptr) return true;
    log_refused_count(p, function, number, "not a tab sheet of this plug-in",
                      "pass a number create_tab_sheet of this plug-in answered, until it is closed");
    return false;
}

// The gallery, category or gallery item of that number; a number of a control of another kind,
// one the plug-in was not given, or one of a category or item it deleted changed nothing without a
// word (create_gallery_item then answered 0), and the author saw no reason. Logged now.
Gallery_Item* known_gallery(Plugin& p, const char* function, std::int32_t number) {
    if (Gallery_Item* found = p.ui().gallery(number)) return found;
    log_refused_count(p, function, number, "not a gallery of this plug-in",
                      "pass a number create_gallery_button of this plug-in answered");
    return nullptr;
}

// Answers the category itself, so a setter looks it up once and works on the pointer, while
// create_gallery_item and delete_gallery_category only test it for null and pass the number on.
Gallery_Group* known_category(Plugin& p, const char* function, std::int32_t number) {
    if (Gallery_Group* found = p.ui().category(number)) return found;
    log_refused_count(
        p, function, number, "not a gallery category of this plug-in",
        "pass a number create_gallery_category of this plug-in answered, until the category is deleted");
    return nullptr;
}

Bar_Item* known_gallery_item(Plugin& p, const char* function, std::int32_t number) {
    if (Bar_Item* found = p.ui().gallery_item(number)) return found;
    log_refused_count(
        p, function, number, "not a gallery item of this plug-in",
        "pass a number create_gallery_item of this plug-in answered, until the item is deleted");
    return nullptr;
}

// Whether number names a control that holds others: a button (whose drop-down menu takes them), a
// sub-menu, and for add_button a gallery too. Any other number added nothing without a word.
bool known_container(Plugin& p, const char* function, std::int32_t number, bool gallery_too) {
    // find answers null for a number it does not know, so the pointer is tested before the kind is
    // read. gallery_too is true for add_button and false for add_separator: a gallery takes
    // controls but no separators. After true, the caller may use find(number) without another null
    // test.
    const Plugin_Ui::Control* c = p.ui().find(number);
    if (c != nullptr && (c->kind == Plugin_Ui::Kind::button || c->kind == Plugin_Ui::Kind::sub_menu ||
                         (gallery_too && c->kind == Plugin_Ui::Kind::gallery)))
        return true;
    if (gallery_too)
        log_refused_count(p, function, number, "not a button, sub-menu or gallery of this plug-in",
                          "pass a number create_button, create_dropdown_button, create_sub_button or "
                          "create_gallery_button of this plug-in answered");
    else
        log_refused_count(p, function, number, "not a button or sub-menu of this plug-in",
                          "pass a number create_button, create_dropdown_button or create_sub_button of this "
                          "plug-in answered");
    return false;
}

// Whether the container is the item itself or lies inside it, at any depth: in its drop-down, in
// a sub-menu there, in a gallery's lists. Added there, the item would list itself (and a sub-menu
// opened inside itself without end).
// A sub-menu is listed in a menu by its menu's own entry.
bool lies_inside(const QObject* container, const Bar_Item& item) {
    // A depth-first walk from the item down through all it holds, with its own stack instead of
    // recursion. Example: A's drop-down lists sub-menu B, and A is now to be added to B. The walk
    // takes A, then the entry in A's drop-down whose menu is B's, which matches container_menu, so
    // the answer is true and the addition is refused.
    const auto* as_item = dynamic_cast<const Bar_Item*>(container);
    const QMenu* container_menu = as_item != nullptr ? as_item->DropDownMenu() : nullptr;
    // The item itself is the first entry, so adding a control to itself is found in the first
    // round by the test against container.
    std::vector<const QAction*> open{&item};
    std::unordered_set<const QAction*> seen;
    while (!open.empty()) {
        const QAction* at = open.back();
        open.pop_back();
        // Two tests are needed: the first finds a container listed as itself, the second one
        // listed through the entry of its menu, which is a different QAction. The null test on
        // container_menu matters, because a plain action has a null menu too and would otherwise
        // match a container without a drop-down.
        if (at == container || (container_menu != nullptr && at->menu() == container_menu)) return true;
        // One action may be listed in several menus. Each is expanded once, which keeps the walk
        // finite even if the lists should lead back to an action already met.
        if (!seen.insert(at).second) continue;
        // Takes a QWidget because menus and gallery categories both keep their entries as widget
        // actions. Null is allowed, as most entries open no menu.
        const auto take = [&open](const QWidget* holder) {
            if (holder != nullptr)
                for (const QAction* a : holder->actions())
                    open.push_back(a);
        };
        take(at->menu());
        // An entry that is not a Bar_Item, such as the one a menu makes for itself, has been
        // followed through menu() already and has nothing more to give. A gallery's items hang on
        // its categories, so each category is taken as a holder of its own.
        if (const auto* held = dynamic_cast<const Bar_Item*>(at)) {
            take(held->DropDownMenu());
            if (const auto* gallery = dynamic_cast<const Gallery_Item*>(held))
                for (const Gallery_Group* group : gallery->groups())
                    take(group);
        }
    }
    return false;
}

// An entry for the menu being opened. A number the plug-in was not given, or a call while no
// menu opens, added nothing without a word: the author saw an entry missing and no reason.
void add_to_context(Plugin& p, const char* function, std::int32_t number, bool separated) {
    // This link is null while no context menu is opening. The number is checked before it, so a
    // wrong number called at the wrong moment is logged as a wrong number.
    auto* target = static_cast<QWidget*>(p.container->context_menu_links);
    Bar_Item* item = p.ui().bar_item(number);
    if (item == nullptr) {
        log_refused_count(p, function, number, "not a control of this plug-in",
                          "pass a number a create_... call of this plug-in answered");
        return;
    }
    if (target == nullptr) {
        log_refused_call(p, function, "no context menu is opening",
                         "add the entry inside on_context_menu or on_gallery_item_context_menu");
        return;
    }
    // The target is either a real QMenu or some other widget that collects links. The cast gives
    // null for the latter, which then gets its separator from add_separator_link and the item
    // itself in place of a menu entry.
    auto* menu = qobject_cast<QMenu*>(target);
    // The separator is added only after both refusals above, so a refused call leaves no lone line
    // in the menu, and before the entry, so that it stands above it.
    if (separated) {
        if (menu != nullptr)
            menu->addSeparator();
        else
            add_separator_link(*target);
    }
    // A sub-menu is listed in a menu by its own menu's entry, which opens its items.
    target->addAction(menu != nullptr ? p.ui().menu_entry(*item) : item);
}

} // namespace

} // namespace plugin

using namespace plugin;

// The caption is converted inside the lambda by text_of, so a null caption makes a tab with an
// empty text.
std::int32_t create_tab(PluginHolder* h, const char16_t* caption) {
    return marshalled<std::int32_t>(
        api_op::create_tab, h,
        [](Plugin& p, const char16_t* text) { return p.ui().create_tab(text_of(text)); }, caption);
}

std::int32_t create_group(PluginHolder* h, std::int32_t tab, const char16_t* caption) {
    return marshalled<std::int32_t>(
        api_op::create_group, h,
        [](Plugin& p, std::int32_t t, const char16_t* text) { return p.ui().create_group(t, text_of(text)); },
        tab, caption);
}

// Flags arrive as bytes and are turned into bool before the call, here and in the other exports: 0
// is false, and 1, 2 or 255 are all true.
void show_group(PluginHolder* h, std::int32_t group, std::uint8_t visible) {
    marshalled<void>(
        api_op::show_group, h,
        [](Plugin& p, std::int32_t g, bool v) {
            if (known_group(p, "show_group", g)) p.ui().show_group(g, v);
        },
        group, visible != 0);
}

// Differs from create_small_button only in the Large argument; both give controls of kind button,
// which later calls treat alike.
std::int32_t create_button(PluginHolder* h, std::int32_t group, Plain_Fn callback) {
    return make_control<Plugin_Ui::Kind::button, true>(api_op::create_button, h, group, callback);
}

std::int32_t create_small_button(PluginHolder* h, std::int32_t group, Plain_Fn callback) {
    return make_control<Plugin_Ui::Kind::button, false>(api_op::create_small_button, h, group, callback);
}

std::int32_t create_checkbox(PluginHolder* h, std::int32_t group, Plain_Fn callback) {
    return make_two_state_button<0>(api_op::create_checkbox, h, group, callback);
}

std::int32_t create_radio_button(PluginHolder* h, std::int32_t group, Plain_Fn callback) {
    return make_two_state_button<2>(api_op::create_radio_button, h, group, callback);
}

// A drop-down button is of kind button and not sub_menu; only its style differs. It can therefore
// show a checked look through set_button_state, which a sub-menu does not. The style is set after
// creation and only when there is an item, so a failed creation just returns its number.
std::int32_t create_dropdown_button(PluginHolder* h, std::int32_t group, Plain_Fn callback) {
    return marshalled<std::int32_t>(
        api_op::create_dropdown_button, h,
        [](Plugin& p, std::int32_t g, Plain_Fn fn) {
            const std::int32_t number = p.ui().create_control(Plugin_Ui::Kind::button, true, g, fn);
            if (Bar_Item* item = p.ui().bar_item(number))
                item->set_button_style(Bar_Button_Style::bsDropDown);
            return number;
        },
        group, callback);
}

// create_control expects large where the interface passes small, hence the negation: small 0 gives
// a large control. No callback is registered; create_sub_button2 makes the same kind of control
// with one.
std::int32_t create_sub_button(PluginHolder* h, std::int32_t group, std::uint8_t small) {
    return marshalled<std::int32_t>(
        api_op::create_sub_button, h,
        [](Plugin& p, std::int32_t g, bool s) {
            return p.ui().create_control(Plugin_Ui::Kind::sub_menu, !s, g, nullptr);
        },
        group, small != 0);
}

std::int32_t create_sub_button2(PluginHolder* h, std::int32_t group, std::uint8_t small, Plain_Fn callback) {
    return marshalled<std::int32_t>(
        api_op::create_sub_button2, h,
        [](Plugin& p, std::int32_t g, bool s, Plain_Fn fn) {
            return p.ui().create_control(Plugin_Ui::Kind::sub_menu, !s, g, fn);
        },
        group, small != 0, callback);
}

// The second argument keeps what text_of loses: a null caption and an empty one both become an
// empty QString, but only the empty one counts as a caption given.
std::int32_t create_separator(PluginHolder* h, const char16_t* caption) {
    return marshalled<std::int32_t>(
        api_op::create_separator, h,
        [](Plugin& p, const char16_t* text) {
            return p.ui().create_separator(text_of(text), text != nullptr);
        },
        caption);
}

// Three checks come before the change, each logged with its own reason: the item must exist, the
// container must be of a kind that holds others, and the container must not lie inside the item.
// The order matters, because the third uses the added item and the control found for the
// container, which the first two have proved to be there.
void add_button(PluginHolder* h, std::int32_t container, std::int32_t item) {
    marshalled<void>(
        api_op::add_button, h,
        [](Plugin& p, std::int32_t c, std::int32_t i) {
            Bar_Item* added = p.ui().bar_item(i);
            if (added == nullptr) {
                log_refused_count(p, "add_button", i, "not a control of this plug-in",
                                  "pass as the item a number a create_... call of this plug-in answered");
                return;
            }
            if (!known_container(p, "add_button", c, true)) return;
            if (lies_inside(p.ui().find(c)->object.data(), *added)) {
                log_refused_count(p, "add_button", c, "a container that is the item or lies inside it",
                                  "pass as the container a control that the item does not hold: a menu "
                                  "cannot list itself");
                return;
            }
            p.ui().add_to_container(c, *added);
        },
        container, item);
}

void add_separator(PluginHolder* h, std::int32_t container, const char16_t* caption) {
    marshalled<void>(
        api_op::add_separator, h,
        [](Plugin& p, std::int32_t c, const char16_t* text) {
            // A gallery is refused here, unlike in add_button. Past this line find(c) is known to
            // answer a control, so host is used without a test.
            if (!known_container(p, "add_separator", c, false)) return;
            const Plugin_Ui::Control* host = p.ui().find(c);
            // The separator has no number: it is the container's alone.
            auto* separator = new Bar_Item(QString(), host->object.data());
            // The flag is set before the separator joins the container, so it is never listed as
            // an ordinary entry. The text is set only for a caption that is not null.
            separator->setSeparator(true);
            if (text != nullptr) separator->setText(text_of(text));
            p.ui().add_to_container(c, *separator);
        },
        container, caption);
}

// The caption is converted here, but the hint goes on as the raw pointer, so set_text can still
// tell a null hint from an empty one.
void set_button_text(PluginHolder* h, std::int32_t number, const char16_t* caption, const char16_t* hint) {
    on_bar_item(
        api_op::set_button_text, h, number,
        [](Plugin& p, Bar_Item& item, const char16_t* text, const char16_t* tip) {
            p.ui().set_text(item, text_of(text), tip);
        },
        caption, hint);
}

void set_button_image(PluginHolder* h, std::int32_t number, const char16_t* path) {
    on_bar_item(
        api_op::set_button_image, h, number,
        [](Plugin& p, Bar_Item& item, const char16_t* file) {
            // An index other than -1 means that the item draws an indexed image, as check boxes
            // (0) and radio buttons (2) do to show their state. A picture from a file would take
            // its place, so the call ends here, before the file is read and without a log line.
            if (item.ImageIndex != -1) return;
            const QPixmap picture = picture_of(file);
            if (picture.isNull()) return log_no_picture(p, "set_button_image");
            // set_icons takes the small icon first and the large one second, and sets both; the
            // current small icon is passed back in so that it survives.
            item.set_icons(item.icon(), QIcon(picture));
            // Only the first large picture the plug-in sets is kept here; later ones do not
            // replace it.
            if (p.ui().first_large_image.isNull()) p.ui().first_large_image = QIcon(picture);
        },
        path);
}

void set_button_small_image(PluginHolder* h, std::int32_t number, const char16_t* path) {
    on_bar_item(
        api_op::set_button_small_image, h, number,
        [](Plugin& p, Bar_Item& item, const char16_t* file) {
            const QPixmap picture = picture_of(file);
            if (picture.isNull()) return log_no_picture(p, "set_button_small_image");
            // The mirror of set_button_image: the small icon is new and the large one is handed
            // back unchanged, so the two calls may come in either order.
            item.set_icons(QIcon(picture), item.large_icon());
        },
        path);
}

// A null text gives an empty sequence, which removes the shortcut the control had.
void set_button_shortcut(PluginHolder* h, std::int32_t number, const char16_t* text) {
    on_bar_item(
        api_op::set_button_shortcut, h, number,
        [](Plugin& p, Bar_Item& item, const char16_t* keys) {
            const QKeySequence shortcut =
                keys == nullptr ? QKeySequence() : QKeySequence::fromString(text_of(keys));
            item.setShortcut(shortcut);
            // The window holds it too, so that the keys work while the plug-in's tab is not shown.
            if (!shortcut.isEmpty() && !p.ui().window()->actions().contains(&item))
                p.ui().window()->addAction(&item);
        },
        text);
}

void set_button_state(PluginHolder* h, std::int32_t number, std::uint8_t enabled, std::uint8_t checked) {
    on_bar_item(
        api_op::set_button_state, h, number,
        [](Plugin& p, Bar_Item& item, bool on, bool check) {
            // Tag holds the control's own number. The item came from bar_item, so find is expected
            // to know it and its answer is not tested for null. Only the kind button has a checked
            // look: for a sub-menu or a gallery the checked argument is passed over, while enabled
            // applies to every kind.
            if (p.ui().find(item.Tag)->kind == Plugin_Ui::Kind::button) p.ui().set_checked_look(item, check);
            item.setEnabled(on);
        },
        enabled != 0, checked != 0);
}

// Changes the checked look and leaves enabled as it is, so a plug-in can switch a button without
// knowing whether it is enabled. For a control of another kind nothing happens.
void set_button_down(PluginHolder* h, std::int32_t number, std::uint8_t down) {
    on_bar_item(
        api_op::set_button_down, h, number,
        [](Plugin& p, Bar_Item& item, bool on) {
            if (p.ui().find(item.Tag)->kind == Plugin_Ui::Kind::button) p.ui().set_checked_look(item, on);
        },
        down != 0);
}

void set_button_guid(PluginHolder* h, std::int32_t number, const char* guid) {
    on_bar_item(
        api_op::set_button_guid, h, number,
        [](Plugin& p, Bar_Item& item, const char* text) {
            // A null text leaves the item's name as it was, with no log line.
            if (text == nullptr) return;
            QString name = QStringLiteral("plugin_btn_") + QString::fromUtf8(text);
            // Only what a component name may hold; a GUID's braces and dashes become "_".
            for (QChar& c : name)
                if (!c.isLetterOrNumber() || c.unicode() > 127) c = u'_';
            Bar_Manager* manager = p.ui().window()->manager;
            if (manager == nullptr) return;
            // The name is looked up before it is given, so that one name leads to one item. Giving
            // an item the same GUID again finds the item itself and passes quietly.
            const Bar_Item* named = manager->find(name);
            if (named == nullptr)
                item.setObjectName(name);
            else if (named != &item)
                // The name stays the other item's: item_command by it reaches that one.
                log_refused_call(p, "set_button_guid", "a name another ribbon item has",
                                 "pass a GUID text no other item of the ribbon was given");
        },
        guid);
}

// Touches only the enabled state; set_button_state would also overwrite the checked look.
void enable_button(PluginHolder* h, std::int32_t number, std::uint8_t enabled) {
    on_bar_item(
        api_op::enable_button, h, number, [](Plugin&, Bar_Item& item, bool on) { item.setEnabled(on); },
        enabled != 0);
}

void show_button(PluginHolder* h, std::int32_t number, std::uint8_t visible) {
    on_bar_item(
        api_op::show_button, h, number, [](Plugin&, Bar_Item& item, bool on) { item.setVisible(on); },
        visible != 0);
}

// Makes no control and answers nothing: it only leaves begin_group set in the plug-in's interface
// state.
void begin_control_group(PluginHolder* h) {
    marshalled<void>(api_op::begin_control_group, h, [](Plugin& p) { p.ui().begin_group = true; });
}

// ---- galleries ----

std::int32_t create_gallery_button(PluginHolder* h, std::int32_t group, std::uint8_t small,
                                   Plain_Fn callback) {
    return marshalled<std::int32_t>(
        api_op::create_gallery_button, h,
        [](Plugin& p, std::int32_t g, bool s, Plain_Fn fn) {
            return p.ui().create_control(Plugin_Ui::Kind::gallery, !s, g, fn);
        },
        group, small != 0, callback);
}

// Both counts get the same value, so the minimum never lies below or above the number asked for.
// The reserved argument is accepted to match the interface and has no effect.
void set_gallery_style(PluginHolder* h, std::int32_t gallery, std::int32_t columns, std::int32_t reserved) {
    marshalled<void>(
        api_op::set_gallery_style, h,
        [](Plugin& p, std::int32_t g, std::int32_t n, std::int32_t) {
            if (Gallery_Item* item = known_gallery(p, "set_gallery_style", g)) {
                item->ColumnCount = n;
                item->MinColumnCount = n;
            }
        },
        gallery, columns, reserved);
}

std::int32_t create_gallery_category(PluginHolder* h, std::int32_t gallery) {
    return marshalled<std::int32_t>(
        api_op::create_gallery_category, h,
        [](Plugin& p, std::int32_t g) {
            // 0 is the answer for an unknown gallery, which known_gallery has logged by then;
            // create_category runs only for a gallery that exists.
            return known_gallery(p, "create_gallery_category", g) != nullptr ? p.ui().create_category(g) : 0;
        },
        gallery);
}

// A null caption hides the heading, while an empty one shows a heading without text. The fields
// only store the values, so the category is refreshed after both are set, once for the two.
void set_gallery_category_text(PluginHolder* h, std::int32_t category, const char16_t* caption) {
    marshalled<void>(
        api_op::set_gallery_category_text, h,
        [](Plugin& p, std::int32_t c, const char16_t* text) {
            if (Gallery_Group* group = known_category(p, "set_gallery_category_text", c)) {
                group->caption = text_of(text);
                group->ShowCaption = text != nullptr;
                p.ui().refresh_category(*group);
            }
        },
        category, caption);
}

// The two settings are judged apart: with text kind 5 and position 1, the kind is logged and stays
// as it was, the picture still moves to the left, and the category is refreshed.
void set_gallery_category_style(PluginHolder* h, std::int32_t category, std::int32_t text_kind,
                                std::int32_t image_position) {
    marshalled<void>(
        api_op::set_gallery_category_style, h,
        [](Plugin& p, std::int32_t c, std::int32_t kind, std::int32_t position) {
            Gallery_Group* group = known_category(p, "set_gallery_category_style", c);
            if (group == nullptr) return;
            // A kind or position out of range is left as it was, and said: the category looked as before.
            if (kind >= 0 && kind <= 2)
                group->TextKind = static_cast<Gallery_Text_Kind>(kind);
            else
                log_refused_count(p, "set_gallery_category_style", kind, "not a text kind",
                                  "pass 0 for no texts, 1 for captions, 2 for captions and descriptions");
            // The interface numbers the positions its own way.
            static constexpr Gallery_Image_Position positions[] = {gipBottom, gipLeft, gipTop, gipRight};
            // The range test guards the index into the table of four. Position 0 gives gipBottom
            // and 3 gives gipRight; the enum's own values play no part, whereas the text kind
            // above is cast directly and relies on its enum counting from 0 to 2.
            if (position >= 0 && position <= 3)
                group->ImagePosition = positions[position];
            else
                log_refused_count(p, "set_gallery_category_style", position, "not a picture position",
                                  "pass 0 below, 1 left of, 2 above or 3 right of the texts");
            p.ui().refresh_category(*group);
        },
        category, text_kind, image_position);
}

// From this call on known_category refuses the number, so a plug-in must drop it along with the
// category.
void delete_gallery_category(PluginHolder* h, std::int32_t category) {
    marshalled<void>(
        api_op::delete_gallery_category, h,
        [](Plugin& p, std::int32_t c) {
            if (known_category(p, "delete_gallery_category", c) != nullptr) p.ui().delete_category(c);
        },
        category);
}

// Items are created in a category, never directly in a gallery, so the order of calls is gallery,
// category, item. A category that is unknown or already deleted gives 0.
std::int32_t create_gallery_item(PluginHolder* h, std::int32_t category, Plain_Fn callback) {
    return marshalled<std::int32_t>(
        api_op::create_gallery_item, h,
        [](Plugin& p, std::int32_t c, Plain_Fn fn) {
            return known_category(p, "create_gallery_item", c) != nullptr ? p.ui().create_gallery_item(c, fn)
                                                                          : 0;
        },
        category, callback);
}

void set_gallery_item_text(PluginHolder* h, std::int32_t item, const char16_t* caption,
                           const char16_t* description) {
    marshalled<void>(
        api_op::set_gallery_item_text, h,
        [](Plugin& p, std::int32_t n, const char16_t* text, const char16_t* more) {
            Bar_Item* entry = known_gallery_item(p, "set_gallery_item_text", n);
            if (entry == nullptr) return;
            // The texts are kept as dynamic properties of the item and not as its action text.
            // Both are written on each call, so a null description clears the earlier one.
            entry->setProperty("caption", text_of(text));
            entry->setProperty("description", text_of(more));
            // An item's parent is the category that lists it, which is how the category to refresh
            // is found without its number. With a parent of another type the texts are stored and
            // nothing is refreshed.
            if (auto* group = dynamic_cast<Gallery_Group*>(entry->parent())) p.ui().refresh_category(*group);
        },
        item, caption, description);
}

void set_gallery_item_image(PluginHolder* h, std::int32_t item, const char16_t* path) {
    marshalled<void>(
        api_op::set_gallery_item_image, h,
        [](Plugin& p, std::int32_t n, const char16_t* file) {
            Bar_Item* entry = known_gallery_item(p, "set_gallery_item_image", n);
            if (entry == nullptr) return;
            const QPixmap picture = picture_of(file);
            if (picture.isNull()) return log_no_picture(p, "set_gallery_item_image");
            // An item has one picture for both sizes, so the same one is set as small and large
            // icon. This comes after the null test, so a bad path keeps the old picture and causes
            // no refresh.
            entry->set_icons(QIcon(picture), QIcon(picture));
            if (auto* group = dynamic_cast<Gallery_Group*>(entry->parent())) p.ui().refresh_category(*group);
        },
        item, path);
}

void delete_gallery_item(PluginHolder* h, std::int32_t item) {
    marshalled<void>(
        api_op::delete_gallery_item, h,
        [](Plugin& p, std::int32_t n) {
            if (known_gallery_item(p, "delete_gallery_item", n) != nullptr) p.ui().delete_gallery_item(n);
        },
        item);
}

// Works by the gallery's number alone; the plug-in need not delete its categories or items one by
// one first.
void clear_gallery(PluginHolder* h, std::int32_t gallery) {
    marshalled<void>(
        api_op::clear_gallery, h,
        [](Plugin& p, std::int32_t g) {
            if (known_gallery(p, "clear_gallery", g) != nullptr) p.ui().clear_gallery(g);
        },
        gallery);
}

// ---- context menus ----

void add_context_button(PluginHolder* h, std::int32_t number) {
    // Adding an entry makes sense only while a menu is opening, since add_to_context needs the
    // link that is set then. The call goes through gui_only, which takes no operation number,
    // where the other exports use marshalled.
    gui_only<void>(
        h, [](Plugin& p, std::int32_t n) { add_to_context(p, "add_context_button", n, false); }, number);
}

void add_context_button_with_separator(PluginHolder* h, std::int32_t number) {
    gui_only<void>(
        h, [](Plugin& p, std::int32_t n) { add_to_context(p, "add_context_button_with_separator", n, true); },
        number);
}

// Empties the view's whole popup menu, whoever added the entries, so a plug-in that wants both
// must clear first and add its own entries afterwards. It works on viewer_popup and not on the
// link add_to_context uses, and does nothing when the window or its popup is absent.
void clear_context_menu(PluginHolder* h) {
    gui_only<void>(h, [](Plugin& p) {
        Tfrm_ifc_view* window = p.ui().window();
        if (window != nullptr && window->viewer_popup != nullptr) window->viewer_popup->clear();
    });
}

// ---- tab sheets ----

std::int32_t create_tab_sheet(PluginHolder* h, const char16_t* caption, std::uint8_t closable) {
    // The sheet's number is what the other tab sheet calls take, until close_tab_sheet ends it.
    return marshalled<std::int32_t>(
        api_op::create_tab_sheet, h,
        [](Plugin& p, const char16_t* text, bool close) {
            return p.ui().create_tab_sheet(text_of(text), close);
        },
        caption, closable != 0);
}

std::int32_t activate_tab_sheet(PluginHolder* h, std::int32_t number) {
    // No guard: the placement callback this causes reaches the plug-in during the call.
    return marshalled_unguarded<std::int32_t>(
        api_op::activate_tab_sheet, h,
        [](Plugin& p, std::int32_t n) {
            // The answer is 1 only when the sheet exists and the activation succeeds. An unknown
            // number is logged and never reaches activate_tab_sheet; a known sheet that cannot be
            // activated also gives 0, with no log line from here.
            return known_tab_sheet(p, "activate_tab_sheet", n) && p.ui().activate_tab_sheet(n) ? 1 : 0;
        },
        number);
}

void close_tab_sheet(PluginHolder* h, std::int32_t number) {
    marshalled<void>(
        api_op::close_tab_sheet, h,
        [](Plugin& p, std::int32_t n) {
            if (known_tab_sheet(p, "close_tab_sheet", n)) p.ui().close_tab_sheet(n);
        },
        number);
}

// Hiding is not closing: this call takes another path than close_tab_sheet and can be reversed
// with a visible value other than 0.
void show_tab_sheet(PluginHolder* h, std::int32_t number, std::uint8_t visible) {
    marshalled<void>(
        api_op::show_tab_sheet, h,
        [](Plugin& p, std::int32_t n, bool v) {
            if (known_tab_sheet(p, "show_tab_sheet", n)) p.ui().show_tab_sheet(n, v);
        },
        number, visible != 0);
}

// A plain question, so an unknown or closed number is not logged as in the calls above; it answers
// 0, the same as a sheet that is not active.
std::int32_t is_active_tab_sheet(PluginHolder* h, std::int32_t number) {
    return marshalled<std::int32_t>(
        api_op::is_active_tab_sheet, h,
        [](Plugin& p, std::int32_t n) { return p.ui().is_active_tab_sheet(n) ? 1 : 0; }, number);
}
