/*
 * Builds what one plug-in adds to the main window (ribbon tabs, groups, controls, gallery entries,
 * tab sheets) and hands the plug-in numbers instead of pointers. Controls get their number in
 * enter(), and later calls turn it back into an object through find(), which answers null once the
 * object is gone. Tabs and groups are numbered from 1 by their place in their lists. A click
 * travels from the Qt signal through click() to the plug-in's event; sheet changes and sizes are
 * reported in the same direction. The destructor takes everything out of the window again.
 */
#include "plugins/plugin_ui.h"

#include "app/Form_skin.h"
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"
#include "geometry/solid.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "plugins/Ifc_plugin.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace plugin {

namespace {

// The pictures of the image indexes 0 to 3: check box off and on, radio button off and on.
QIcon indicator_icon(int index) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOptionButton option;
    option.rect = QRect(1, 1, 14, 14);
    // The lowest bit is the on state and the half the shape: index 3 is odd and not below 2, so it
    // draws a radio button that is on.
    option.state = QStyle::State_Enabled | ((index & 1) != 0 ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(
        index < 2 ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &option, &painter);
    return QIcon(picture);
}

// Accepts ASCII letters, digits and the underscore, with no digit in front: "p_a1" passes, "1a"
// and "p a" do not.
bool valid_component_name(const QString& name) {
    if (name.isEmpty() || name[0].isDigit()) return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

// Looks through the groups of every ribbon tab, the program's own included; the comparison is
// exact, so case and trailing spaces count.
bool caption_taken(const Ribbon& ribbon, const QString& caption) {
    for (int i = 0; i < ribbon.tab_count(); ++i)
        for (const Ribbon_Group* g : ribbon.tab_at(i).page->groups())
            if (g->caption() == caption) return true;
    return false;
}

// The caption a new group may have: the plug-in's, else with spaces after it, else
// with " - " before it, as long as another group has it.
QString free_caption(const Ribbon& ribbon, const QString& caption) {
    QString attempt;
    // At most 36 attempts. With "Tools" taken the next is "Tools" and one space; after five spaces
    // comes " - Tools". When all are taken the last attempt is returned although another group has
    // it.
    for (int pass = 0; pass < 6; ++pass)
        for (int spaces = 0; spaces < 6; ++spaces) {
            attempt = QStringLiteral(" - ").repeated(pass) + caption + QString(spaces, u' ');
            if (!caption_taken(ribbon, attempt)) return attempt;
        }
    return attempt;
}

QString tab_caption(const QString& caption) {
    return TFormSkin::current_skin() == TFormSkin::White2013 ? caption.toUpper() : caption;
}

// Handed to the plug-in by address, so the order and width of the fields are a binary contract.
// With 8-byte pointers, window lies at offset 8 after 4 bytes of padding and the record takes 24
// bytes.
struct Tab_Sheet_Placement {
    std::int32_t number;
    void* window;
    std::int32_t width;
    std::int32_t height;
};

} // namespace

// One menu for each window, made on first use and found again by its object name. It is shared, so
// whoever fills it must clear it first; the window owns it.
QMenu& popup_plugin_gallery(Tfrm_ifc_view& window) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("popup_plugin_gallery"), Qt::FindDirectChildrenOnly);
    if (menu == nullptr) {
        menu = new QMenu(&window);
        menu->setObjectName(QStringLiteral("popup_plugin_gallery"));
    }
    return *menu;
}

// Made on first use, so a plug-in that adds nothing to the window has no Plugin_Ui. The window may
// be null, which is why the create methods test it and answer 0.
Plugin_Ui& Plugin::ui() {
    if (ui_ == nullptr) ui_ = std::make_unique<Plugin_Ui>(*this, container->main_window());
    return *ui_;
}

OpenGL::Solid* Plugin_Ui::solid(std::uint64_t id) const {
    auto it = solids.find(id);
    return it == solids.end() ? nullptr : it->second.get();
}

Plugin_Ui::Plugin_Ui(Plugin& plugin, Tfrm_ifc_view* window) : plugin_(plugin), window_(window) {}

// The objects are held by guarded pointers: one that Qt has already destroyed along with its
// parent reads as null here, and deleting null does nothing. Controls go in reverse order of
// creation, which puts a category's items ahead of the category.
Plugin_Ui::~Plugin_Ui() {
    // Items first, then what held them: a category takes its items with it.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        delete it->object.data();
    controls_.clear();
    for (const QPointer<QObject>& object : owned_)
        delete object.data();
    for (auto& [number, sheet] : sheets_)
        delete sheet.data();
    if (window_ == nullptr || window_->ribbon == nullptr) return;
    for (const QPointer<Ribbon_Group>& group : groups_)
        if (!group.isNull())
            if (Ribbon_Tab_Page* page = Ribbon_Tab_Page::page_of(*group)) page->remove_group(group.data());
    for (const Tab& tab : tabs_)
        window_->ribbon->remove_tab(tab.name);
    // The removed groups may have been the last content of the shared plug-in tab, so its
    // visibility is worked out again.
    update_plugin_tab();
}

// The one place where controls get a number. The counter only goes up, so a number the plug-in
// still holds for a deleted control cannot come to mean a newer one.
std::int32_t Plugin_Ui::enter(Kind kind, QObject* object, Plain_Fn callback) {
    const std::int32_t number = next_number_++;
    controls_.push_back({number, kind, object, callback});
    name_control(*object, number);
    return number;
}

// Builds the object name from file name and number: "my-tool.dll" and 7 give "p_my_tool_dll7". If
// the result is no valid name, say because of a space in the file name, or the manager already has
// it, the control stays unnamed; lookups here go by number and do not need it.
void Plugin_Ui::name_control(QObject& object, std::int32_t number) {
    QString stem = to_qstring(plugin_.file_name);
    stem.replace(u'.', u'_').replace(u'-', u'_');
    const QString name = QStringLiteral("p_") + stem + QString::number(number);
    if (!valid_component_name(name) ||
        (window_->manager != nullptr && window_->manager->find(name) != nullptr))
        return;
    object.setObjectName(name);
}

// The answer points into controls_, so it must not be kept across enter() or forget(). A record
// whose object has been destroyed counts as not found.
const Plugin_Ui::Control* Plugin_Ui::find(std::int32_t number) const {
    for (const Control& c : controls_)
        if (c.number == number) return c.object.isNull() ? nullptr : &c;
    return nullptr;
}

// Every kind but a category is entered with a Bar_Item, galleries and separators included, so
// testing the kind is what makes the cast valid. The lookups below rely on the kind in the same
// way.
Bar_Item* Plugin_Ui::bar_item(std::int32_t number) const {
    const Control* c = find(number);
    return c != nullptr && c->kind != Kind::category ? static_cast<Bar_Item*>(c->object.data()) : nullptr;
}

Gallery_Item* Plugin_Ui::gallery(std::int32_t number) const {
    const Control* c = find(number);
    return c != nullptr && c->kind == Kind::gallery ? static_cast<Gallery_Item*>(c->object.data()) : nullptr;
}

Gallery_Group* Plugin_Ui::category(std::int32_t number) const {
    const Control* c = find(number);
    return c != nullptr && c->kind == Kind::category ? static_cast<Gallery_Group*>(c->object.data())
                                                     : nullptr;
}

Bar_Item* Plugin_Ui::gallery_item(std::int32_t number) const {
    const Control* c = find(number);
    return c != nullptr && c->kind == Kind::gallery_item ? static_cast<Bar_Item*>(c->object.data()) : nullptr;
}

// Drops the record only; destroying the object is up to the caller. From then on its number finds
// nothing, even while the object still waits for its deletion.
void Plugin_Ui::forget(const QObject* object) {
    std::erase_if(controls_, [object](const Control& c) { return c.object.data() == object; });
}

// Answers the tab's position counted from 1, which create_group takes back as its tab argument; 0
// means there is no ribbon to add to.
std::int32_t Plugin_Ui::create_tab(const QString& caption) {
    if (window_ == nullptr || window_->ribbon == nullptr) return 0;
    QString stem = to_qstring(plugin_.file_name);
    stem.replace(u'.', u'_').replace(u'-', u'_');
    const QString name = QStringLiteral("p_tab_%1_%2").arg(stem).arg(tabs_.size() + 1);
    window_->ribbon->add_tab(name, tab_caption(caption));
    tabs_.push_back({name, caption});
    return static_cast<std::int32_t>(tabs_.size());
}

void Plugin_Ui::refresh_tab_captions() {
    if (window_ == nullptr || window_->ribbon == nullptr) return;
    for (const Tab& tab : tabs_)
        window_->ribbon->set_tab_caption(tab.name, tab_caption(tab.caption));
}

std::int32_t Plugin_Ui::create_group(std::int32_t tab, const QString& caption) {
    if (window_ == nullptr || window_->ribbon == nullptr) return 0;
    Ribbon& ribbon = *window_->ribbon;
    // Numbers from 1 to the count of tabs mean the plug-in's own tabs; any other, such as 0 or -1,
    // puts the group on the shared plug-in tab.
    Ribbon_Tab_Page* page = tab >= 1 && tab <= static_cast<std::int32_t>(tabs_.size())
                                ? ribbon.tab(tabs_[static_cast<std::size_t>(tab - 1)].name)
                                : ribbon.tab(QStringLiteral("tab_plugins"));
    if (page == nullptr) return 0;
    const std::int32_t number = static_cast<std::int32_t>(groups_.size()) + 1;
    QString stem = to_qstring(plugin_.file_name);
    stem.replace(u'.', u'_').replace(u'-', u'_');
    // A null caption makes a group without one and skips the search for a free caption; an empty
    // caption that is not null still goes through it.
    Ribbon_Group* group = page->add_group(QStringLiteral("p_bar_%1_%2").arg(stem).arg(number),
                                          caption.isNull() ? QString() : free_caption(ribbon, caption));
    group->setProperty("Tag", number);
    apply_color_scheme(*group, ribbon.color_scheme());
    groups_.emplace_back(group);
    update_plugin_tab();
    return number;
}

// Numbers out of range and groups that no longer exist are ignored.
void Plugin_Ui::show_group(std::int32_t group, bool visible) {
    if (group < 1 || group > static_cast<std::int32_t>(groups_.size())) return;
    if (Ribbon_Group* g = groups_[static_cast<std::size_t>(group - 1)].data()) g->setVisible(visible);
}

// The shared bar shows when it has actions, the shared tab when the bar shows or the page holds
// more than one group. With an empty bar and one added group the count is 2: the tab appears while
// the bar stays hidden.
void Plugin_Ui::update_plugin_tab() {
    if (window_ == nullptr || window_->ribbon == nullptr) return;
    Ribbon& ribbon = *window_->ribbon;
    Ribbon_Group* common = ribbon.find_group(QStringLiteral("bar_plugins"));
    Ribbon_Tab_Page* page = ribbon.tab(QStringLiteral("tab_plugins"));
    if (common == nullptr || page == nullptr) return;
    const bool bar_shown = !common->actions().isEmpty();
    common->setVisible(bar_shown);
    ribbon.set_tab_visible(QStringLiteral("tab_plugins"), bar_shown || page->groups().size() > 1);
}

void Plugin_Ui::place(Bar_Item& item, bool large, std::int32_t group) {
    item.large = large;
    // -1 keeps the item off the ribbon, for a control meant for a menu or gallery. Any other
    // number without a living group falls back to the shared plug-in bar.
    if (group != -1) {
        Ribbon_Group* target = nullptr;
        if (group >= 1 && group <= static_cast<std::int32_t>(groups_.size()))
            target = groups_[static_cast<std::size_t>(group - 1)].data();
        if (target == nullptr && window_->ribbon != nullptr)
            target = window_->ribbon->find_group(QStringLiteral("bar_plugins"));
        if (target != nullptr) {
            // begin_group is a request for one separator: it is used up by the next item that
            // really lands in a group and stays pending while items are made with -1.
            if (begin_group) {
                add_separator_link(*target);
                begin_group = false;
            }
            target->addAction(&item);
        }
    }
    update_plugin_tab();
}

std::int32_t Plugin_Ui::create_control(Kind kind, bool large, std::int32_t group, Plain_Fn callback) {
    if (window_ == nullptr || window_->manager == nullptr) return 0;
    Bar_Item* item = nullptr;
    if (kind == Kind::gallery) {
        // The manager's add() makes plain items, so a gallery is constructed here and then
        // adopted.
        item = new Gallery_Item(QString(), window_);
        window_->manager->adopt(item);
    } else {
        item = window_->manager->add(QString(), QString(), large);
        if (kind == Kind::sub_menu) {
            auto* menu = new QMenu(window_);
            // The menu's parent is the window, which may outlive the plug-in's controls; listing
            // it in owned_ makes it go with this object.
            owned_.emplace_back(menu);
            item->set_drop_down_menu(menu);
        }
    }
    const std::int32_t number = enter(kind, item, callback);
    item->Tag = number;
    // The handler captures the number, not the item, so click() looks the control up anew and does
    // nothing when its record is gone.
    connect(item, &QAction::triggered, this, [this, number] { click(number); });
    if (kind == Kind::gallery)
        static_cast<Gallery_Item*>(item)->OnItemContextMenu = [this](QAction& link, const QPoint& global) {
            auto* entry = dynamic_cast<Bar_Item*>(&link);
            // The tag must lead back to this very object as a gallery item. Controls placed in the
            // gallery by add_to_container have another kind and get no context menu.
            if (entry != nullptr && gallery_item(entry->Tag) == entry)
                gallery_item_context_menu(*entry, global);
        };
    place(*item, large, group);
    return number;
}

std::int32_t Plugin_Ui::create_separator(const QString& caption, bool shown) {
    if (window_ == nullptr || window_->manager == nullptr) return 0;
    // A caption that is not to be shown is dropped here, because add_to_container turns a
    // separator with text into a titled section.
    Bar_Item* item = window_->manager->add(QString(), shown ? caption : QString());
    item->setSeparator(true);
    const std::int32_t number = enter(Kind::separator, item, nullptr);
    item->Tag = number;
    return number;
}

std::int32_t Plugin_Ui::create_category(std::int32_t number) {
    Gallery_Item* g = gallery(number);
    if (g == nullptr) return 0;
    Gallery_Group* group = g->add_group(QString());
    return enter(Kind::category, group, nullptr);
}

std::int32_t Plugin_Ui::create_gallery_item(std::int32_t number, Plain_Fn callback) {
    Gallery_Group* group = category(number);
    if (group == nullptr) return 0;
    // The category is the item's parent: it destroys the item with itself, and delete_gallery_item
    // finds the category through parent().
    auto* item = new Bar_Item(QString(), group);
    if (window_->manager != nullptr) window_->manager->adopt(item);
    group->addAction(item);
    const std::int32_t control = enter(Kind::gallery_item, item, callback);
    item->Tag = control;
    connect(item, &QAction::triggered, this, [this, control] { click(control); });
    return control;
}

void Plugin_Ui::click(std::int32_t number) {
    const Control* c = find(number);
    if (c == nullptr || c->callback == nullptr) return;
    // The running click is saved and put back because a callback can set off another click.
    // clear_gallery reads it to learn which item's event is under way. The callback may also add
    // or delete controls, so c is not used after the call.
    const std::int32_t outer = running_click_;
    running_click_ = number;
    plugin_.event_on_button_click(number, c->callback);
    running_click_ = outer;
}

// Number and picture are set together, since set_checked_look later reads the number to tell which
// pair of pictures the item uses.
void Plugin_Ui::set_image_index(Bar_Item& item, int index) {
    item.ImageIndex = index;
    item.setIcon(indicator_icon(index));
}

// An item with an indicator picture shows its state by the picture alone: index 2 becomes 3 when
// checked and goes back to 2 when not. Other items change button style and pressed state, and
// drop-down buttons keep a drop-down style in both states.
void Plugin_Ui::set_checked_look(Bar_Item& item, bool checked) {
    if (item.ImageIndex == 0 || item.ImageIndex == 1) {
        set_image_index(item, checked ? 1 : 0);
    } else if (item.ImageIndex == 2 || item.ImageIndex == 3) {
        set_image_index(item, checked ? 3 : 2);
    } else if (item.ButtonStyle() == Bar_Button_Style::bsDropDown ||
               item.ButtonStyle() == Bar_Button_Style::bsCheckedDropDown) {
        item.set_button_style(checked ? Bar_Button_Style::bsCheckedDropDown : Bar_Button_Style::bsDropDown);
        item.set_down(checked);
    } else {
        item.set_button_style(checked ? Bar_Button_Style::bsChecked : Bar_Button_Style::bsDefault);
        item.set_down(checked);
    }
}

// A null hint keeps the one set before, so a new caption does not lose the description. The
// plug-in's texts are escaped because the tool tip is rich text and would read their signs as
// markup.
void Plugin_Ui::set_text(Bar_Item& item, const QString& caption, const char16_t* hint) {
    item.setText(caption);
    item.setIconText(caption);
    if (hint != nullptr) item.setProperty("hint", QString::fromUtf16(hint));
    const QString description = item.property("hint").toString();
    QString tip = QStringLiteral("<b>%1</b>").arg(caption.toHtmlEscaped());
    if (!description.isEmpty()) tip += QStringLiteral("<br>") + description.toHtmlEscaped();
    tip += QStringLiteral("<hr>Plugin: ") + to_qstring(plugin_.display_name).toHtmlEscaped();
    item.setToolTip(tip);
}

void Plugin_Ui::add_to_container(std::int32_t container, Bar_Item& item) {
    const Control* c = find(container);
    if (c == nullptr) return;
    if (c->kind == Kind::gallery) {
        Gallery_Item& g = *static_cast<Gallery_Item*>(c->object.data());
        // The gallery's own list: a category of its own without a header.
        Gallery_Group* loose = g.groups().empty() ? nullptr : g.groups().back();
        // Only the last category is reused, and only if it is marked as loose. When the plug-in
        // has added a category since, a new loose one follows it, so the entries keep the order in
        // which they were added.
        if (loose == nullptr || !loose->property("loose").toBool()) {
            loose = g.add_group(QString());
            loose->ShowCaption = false;
            loose->setProperty("loose", true);
        }
        loose->addAction(&item);
        return;
    }
    // Other kinds cannot hold items and are ignored. A plain button gets its menu when the first
    // item is added to it.
    if (c->kind != Kind::button && c->kind != Kind::sub_menu) return;
    auto& host = *static_cast<Bar_Item*>(c->object.data());
    QMenu* menu = host.DropDownMenu();
    if (menu == nullptr) {
        menu = new QMenu(window_);
        owned_.emplace_back(menu);
        host.set_drop_down_menu(menu);
    }
    // A captioned separator becomes a section title; one without text goes in as an ordinary
    // separator line.
    if (item.isSeparator() && !item.text().isEmpty())
        menu->addSection(item.text());
    else
        menu->addAction(menu_entry(item));
}

QAction* Plugin_Ui::menu_entry(Bar_Item& item) {
    const Control* c = find(item.Tag);
    QMenu* inner = item.DropDownMenu();
    // The item itself is the entry unless its tag leads back to it as one of this plug-in's
    // sub-menus and it has a menu.
    if (c == nullptr || c->kind != Kind::sub_menu || c->object != &item || inner == nullptr) return &item;
    // In a menu the sub-menu is listed by its menu's own entry, which opens its items (the item
    // itself showed as a plain entry whose items could not be reached); the entry takes the
    // item's caption, pictures, tip and state, now and whenever they change.
    QAction* entry = inner->menuAction();
    // The mark keeps a sub-menu listed in several menus from being connected more than once.
    if (!entry->property("follows_item").toBool()) {
        entry->setProperty("follows_item", true);
        const auto follow = [entry, shown = QPointer<Bar_Item>(&item)] {
            if (shown.isNull()) return;
            entry->setText(shown->text());
            entry->setIcon(shown->icon());
            entry->setToolTip(shown->toolTip());
            entry->setEnabled(shown->isEnabled());
            entry->setVisible(shown->isVisible());
        };
        follow();
        // With the entry as context, the connection ends when either the item or the entry is
        // destroyed.
        connect(&item, &QAction::changed, entry, follow);
    }
    return entry;
}

void Plugin_Ui::refresh_category(Gallery_Group& category) {
    const int kind = category.TextKind;
    for (QAction* link : category.actions()) {
        // Caption and description are read from properties, since the visible text is overwritten
        // below. With kind 2, "Oak" and "20 mm" become "Oak", a tab and "20 mm"; without a
        // description just "Oak" is left.
        const QString caption = link->property("caption").toString();
        const QString description = link->property("description").toString();
        // A menu shows what follows a tab at its right edge: the description's place.
        link->setText(kind == 0                             ? QString()
                      : kind == 2 && !description.isEmpty() ? caption + u'\t' + description
                                                            : caption);
        link->setToolTip(kind == 2 ? description : QString());
    }
    // Hiding and showing the category makes the open gallery lay itself out anew.
    category.Visible = false;
    category.Visible = true;
    // Each gallery of this plug-in whose menu is open is rebuilt, not only the one that holds the
    // category.
    for (const Control& c : controls_)
        if (c.kind == Kind::gallery && !c.object.isNull()) {
            auto* g = static_cast<Gallery_Item*>(c.object.data());
            if (g->DropDownMenu()->isVisible()) g->rebuild_menu();
        }
}

void Plugin_Ui::delete_gallery_item(std::int32_t number) {
    Bar_Item* item = gallery_item(number);
    if (item == nullptr) return;
    // The record goes first, so the number is dead at once although the object lives on for a
    // while.
    forget(item);
    // Destroyed once the running event is over: the item may be the one being clicked.
    auto* category = dynamic_cast<Gallery_Group*>(item->parent());
    // Deletion is deferred, so the item is hidden and taken out of its category now; otherwise it
    // would still be listed when the category is refreshed below.
    item->setVisible(false);
    if (category != nullptr) category->removeAction(item);
    item->deleteLater();
    if (category != nullptr) refresh_category(*category);
}

void Plugin_Ui::delete_category(std::int32_t number) {
    Gallery_Group* group = category(number);
    if (group == nullptr || group->actions().isEmpty()) return;
    // The items are destroyed with their category. Their records go now, or their numbers would
    // still find them until the deferred deletion runs.
    for (QAction* link : group->actions())
        forget(link);
    forget(group);
    group->Visible = false;
    group->deleteLater();
}

void Plugin_Ui::clear_gallery(std::int32_t number) {
    Gallery_Item* g = gallery(number);
    if (g == nullptr) return;
    const Control* running = find(running_click_);
    const QObject* running_item = running != nullptr ? running->object.data() : nullptr;
    // Collected first, because deleting changes the lists being walked. Items stand ahead of the
    // categories that own them: the other way round, a deleted category would leave dangling item
    // pointers further along.
    std::vector<QObject*> doomed;
    for (Gallery_Group* group : g->groups())
        for (QAction* link : group->actions())
            doomed.push_back(link);
    for (Gallery_Group* group : g->groups())
        doomed.push_back(group);
    // Tells whether the plug-in is clearing the gallery from a click on one of its own entries. If
    // so, deletion waits for that event to end; from a button elsewhere everything is deleted on
    // the spot.
    bool inside_own_click = false;
    for (QObject* o : doomed)
        inside_own_click = inside_own_click || o == running_item;
    for (QObject* o : doomed) {
        const bool ours = std::any_of(controls_.begin(), controls_.end(),
                                      [o](const Control& c) { return c.object.data() == o; });
        // Objects without a record are left alone. The loose category of add_to_container never
        // got a number, so it stays while its items go.
        if (!ours) continue;
        forget(o);
        if (inside_own_click) {
            // The clicked item's event is still running: everything goes once it is over.
            if (auto* group = dynamic_cast<Gallery_Group*>(o)) group->Visible = false;
            o->deleteLater();
        } else {
            delete o;
        }
    }
}

// Does nothing until both the first group and the picture exist, so it may be called after either
// of them arrives.
void Plugin_Ui::apply_first_group_glyph() {
    if (!groups_.empty() && !groups_.front().isNull() && !first_large_image.isNull())
        groups_.front()->Glyph = first_large_image;
}

// Reports a sheet's new size to the plug-in. The answer is false throughout, so the sheet still
// handles the event itself.
bool Plugin_Ui::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (auto* sheet = qobject_cast<QWidget*>(watched); sheet_number(sheet) != 0)
            placement(sheet_number(sheet));
        return false;
    }
    return false;
}

void Plugin_Ui::gallery_item_context_menu(Bar_Item& item, const QPoint& global) {
    QMenu& popup = popup_plugin_gallery(*window_);
    popup.clear();
    if (plugin_.callbacks.on_gallery_item_context_menu != nullptr) {
        const Current_Plugin_Scope scope(plugin_.file_name);
        // While the callback runs, the container points to the popup and clicked_control names the
        // item. Both are reset after the catch, so they do not outlast a callback that throws.
        plugin_.container->context_menu_links = static_cast<QWidget*>(&popup);
        plugin_.clicked_control = item.Tag;
        try {
            plugin_.callbacks.on_gallery_item_context_menu();
        } catch (...) {
            // A plug-in's exception ends its own callback only.
        }
        plugin_.clicked_control = 0;
        plugin_.container->context_menu_links = nullptr;
    }
    // A menu left empty is not shown. popup() returns at once, so the entries must stay in place;
    // they are cleared at the next request.
    if (!popup.isEmpty()) popup.popup(global);
}

// ---- tab sheets ----

std::int32_t Plugin_Ui::create_tab_sheet(const QString& caption, bool closable) {
    if (window_ == nullptr || window_->page_control == nullptr) return 0;
    QTabWidget& pages = *window_->page_control;
    auto* sheet = new QWidget(&pages);
    const std::int32_t number = ++sheet_counter_;
    sheet->setObjectName(QStringLiteral("plugin_sheet_%1").arg(number));
    const int index = pages.addTab(sheet, caption);
    pages.setTabToolTip(index, to_qstring(plugin_.display_name));
    if (closable) {
        auto* close = new QToolButton(pages.tabBar());
        close->setObjectName(QStringLiteral("close_button"));
        close->setAutoRaise(true);
        const QIcon glyph = image_store().glyph("window-close", 16);
        close->setIcon(glyph.isNull() ? QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton)
                                      : glyph);
        close->setIconSize(QSize(10, 10));
        pages.tabBar()->setTabButton(index, QTabBar::RightSide, close);
        // The button only reports state 2. The sheet stays open until close_tab_sheet is called
        // for it.
        connect(close, &QToolButton::clicked, this,
                [this, number] { plugin_.event_on_tab_sheet_change(number, 2); });
    }
    sheet->installEventFilter(this);
    sheets_[number] = sheet;
    if (sheets_.size() == 1) {
        connect(&pages, &QTabWidget::currentChanged, this, [this, last = QPointer<QWidget>()](int) mutable {
            QWidget* now = window_->page_control->currentWidget();
            auto tell = [this](const QWidget* sheet, std::int32_t state) {
                // Through the plug-in's own event: what it throws must not go on through Qt.
                if (const std::int32_t n = sheet_number(sheet); n != 0)
                    plugin_.event_on_tab_sheet_change(n, state);
            };
            // The sheet being left hears state 1 before the new one hears state 0. Pages that are
            // not this plug-in's have sheet number 0 and are passed over, and a sheet destroyed
            // meanwhile reads as null.
            if (last != now) tell(last.data(), 1);
            tell(now, 0);
            last = now;
        });
    }
    return number;
}

QWidget* Plugin_Ui::tab_sheet(std::int32_t number) const {
    auto it = sheets_.find(number);
    return it == sheets_.end() ? nullptr : it->second.data();
}

std::int32_t Plugin_Ui::sheet_number(const QWidget* sheet) const {
    // Without this test a null would match an entry whose sheet has already been destroyed. 0
    // means that the widget is none of this plug-in's sheets.
    if (sheet == nullptr) return 0;
    for (const auto& [number, s] : sheets_)
        if (s.data() == sheet) return number;
    return 0;
}

// Sends number, widget and size to the plug-in, but nothing while in_call_count is not 0. The
// record lives on the stack, so its address is good only during the callback.
void Plugin_Ui::placement(std::int32_t number) {
    QWidget* sheet = tab_sheet(number);
    if (sheet == nullptr || plugin_.in_call_count != 0 || plugin_.callbacks.on_tab_sheet_placement == nullptr)
        return;
    const Current_Plugin_Scope scope(plugin_.file_name);
    // The sheet widget itself stands for its window: a native window id would turn
    // the panel and its neighbours, the GL view among them, into native windows.
    const Tab_Sheet_Placement record{number, static_cast<void*>(sheet), sheet->width(), sheet->height()};
    try {
        plugin_.callbacks.on_tab_sheet_placement(&record);
    } catch (...) {
        // What a plug-in throws ends its own callback.
    }
}

bool Plugin_Ui::activate_tab_sheet(std::int32_t number) {
    QWidget* sheet = tab_sheet(number);
    if (sheet == nullptr) return false;
    window_->page_control->setCurrentWidget(sheet);
    // Sent explicitly, because bringing a sheet to the front need not resize it and the event
    // filter reports resizes only.
    placement(number);
    return true;
}

// Selects the nearest visible page to the left: from index 4 with page 3 hidden, page 2. Pages to
// the right are not tried, and with none visible on the left the selection stays.
void Plugin_Ui::move_away_from(QWidget* sheet) {
    QTabWidget& pages = *window_->page_control;
    if (pages.currentWidget() != sheet) return;
    const int index = pages.indexOf(sheet);
    for (int i = index - 1; i >= 0; --i)
        if (pages.isTabVisible(i)) {
            pages.setCurrentIndex(i);
            return;
        }
}

void Plugin_Ui::close_tab_sheet(std::int32_t number) {
    QWidget* sheet = tab_sheet(number);
    if (sheet == nullptr) return;
    // The neighbour is chosen before the sheet goes, so the choice is not left to the tab widget.
    // The number is erased before the deletion, so events during destruction no longer find it.
    move_away_from(sheet);
    sheets_.erase(number);
    delete sheet;
}

void Plugin_Ui::show_tab_sheet(std::int32_t number, bool visible) {
    QWidget* sheet = tab_sheet(number);
    if (sheet == nullptr) return;
    // Moved away before hiding, so that this rule and not the tab widget picks the next page.
    // Showing a sheet again does not select it.
    if (!visible) move_away_from(sheet);
    window_->page_control->setTabVisible(window_->page_control->indexOf(sheet), visible);
}

bool Plugin_Ui::is_active_tab_sheet(std::int32_t number) const {
    QWidget* sheet = tab_sheet(number);
    // Being current is not enough: a hidden sheet can remain the current page when move_away_from
    // found no visible page to its left.
    return sheet != nullptr && window_->page_control->currentWidget() == sheet &&
           window_->page_control->isTabVisible(window_->page_control->indexOf(sheet));
}

} // namespace plugin
