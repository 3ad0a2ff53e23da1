/*
 * Keeps a recent list and an optional pinned list of file paths in step with what a menu or a pane
 * shows. The base class changes the bound lists and passes a chosen path to the window's callback;
 * the two derived classes rebuild their actions from the lists in refresh(). Changing a list does
 * not redraw anything by itself: the menu is rebuilt when it opens, the pane in on_popup(). Pins
 * changed in the pane reach the lists only through take_over_pins().
 */
#include "core/ui/last_opened_files.h"

#include "core/kv_config_list.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QVariant>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <vector>

namespace {

QString file_name_of(const UnicodeString& path) {
    return QFileInfo(to_qstring(path)).fileName();
}

// A missing list holds nothing, so callers need no null check of their own.
bool holds(const KV_config_list* list, const UnicodeString& path) {
    return list != nullptr && list->index_of(path) >= 0;
}

void take_off(KV_config_list* list, const UnicodeString& path) {
    if (list == nullptr) return;
    const int index = list->index_of(path);
    if (index >= 0) list->remove(index);
}

} // namespace

void LastOpenedFiles::set_list(KV_config_list* recent, KV_config_list* pinned) {
    recent_ = recent;
    pinned_ = pinned;
    refresh();
}

void LastOpenedFiles::add(const UnicodeString& path, bool to_pinned) {
    if (pinned_ != nullptr) {
        if (to_pinned) {
            // Taken off the recent list first, so that a path is not shown in both parts of the
            // pane.
            take_off(recent_, path);
            pinned_->add(path);
            return;
        }
        if (holds(pinned_, path)) return;
    }
    if (recent_ != nullptr) recent_->add(path);
}

void LastOpenedFiles::remove(const UnicodeString& path, bool from_pinned) {
    if (from_pinned) take_off(pinned_, path);
    take_off(recent_, path);
}

void LastOpenedFiles::open(const UnicodeString& path) {
    if (!open_callback_) return;
    // The callback may change the list (an opened file moves to its top), so the
    // path is kept by value.
    const UnicodeString chosen = path;
    // The false leaves a pin in place: a file that could not be opened goes from the recent list
    // only.
    if (open_callback_(chosen)) remove(chosen, false);
}

// k = 3 gives the key 3, k = 10 gives A and k = 35 gives Z. The third file "R&D.x" becomes "&3
// R&&D.x".
UnicodeString recent_file_caption(int k, const UnicodeString& path) {
    const QChar accelerator = k <= 9 ? QChar(u'0' + k) : QChar(u'A' + (k - 10));
    // An ampersand of the file name is shown as it is, not as an accelerator.
    QString name = file_name_of(path);
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    return to_unicode(QStringLiteral("&") + accelerator + QLatin1Char(' ') + name);
}

LastOpenedFilesMenu::LastOpenedFilesMenu(QMenu& menu) : menu_(menu) {
    // The menu is the context object, so the connection ends with it; this object must live as
    // long as the menu can still open.
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { refresh(); });
}

void LastOpenedFilesMenu::refresh() {
    menu_.clear();
    if (!caption_.is_empty()) menu_.addSection(to_qstring(caption_));
    const std::vector<UnicodeString> paths =
        recent() != nullptr ? recent()->items() : std::vector<UnicodeString>();
    if (paths.empty() && !empty_text_.is_empty()) menu_.addAction(to_qstring(empty_text_))->setEnabled(false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        QAction* entry = menu_.addAction(to_qstring(recent_file_caption(static_cast<int>(i) + 1, paths[i])));
        entry->setToolTip(to_qstring(paths[i]));
        entry->setData(to_qstring(paths[i]));
        // The path is captured by value because the vector is gone by the time the entry is
        // clicked.
        QObject::connect(entry, &QAction::triggered, &menu_, [this, path = paths[i]] { open(path); });
    }
}

LastOpenedFilesExtraPane::LastOpenedFilesExtraPane(QWidget& pane) : pane_(pane) {}

QAction* LastOpenedFilesExtraPane::add_item(const UnicodeString& path, bool pinned) {
    auto* item = new QAction(file_name_of(path), &pane_);
    item->setData(to_qstring(path));
    item->setToolTip(to_qstring(path));
    item->setProperty("pinned", pinned);
    QObject::connect(item, &QAction::triggered, &pane_, [this, path] { open(path); });
    pane_.addAction(item);
    return item;
}

void LastOpenedFilesExtraPane::refresh() {
    // actions() returns a copy of the list, so removing items inside the loop is sound.
    // deleteLater is used because a refresh may be running from the triggered signal of one of
    // these very actions.
    for (QAction* item : pane_.actions()) {
        pane_.removeAction(item);
        item->deleteLater();
    }
    if (pinned() != nullptr)
        for (const UnicodeString& path : pinned()->items())
            add_item(path, true);
    if (recent() != nullptr)
        for (const UnicodeString& path : recent()->items())
            add_item(path, false);
}

void LastOpenedFilesExtraPane::on_popup() {
    refresh();
    if (chained_popup_) chained_popup_();
}

void LastOpenedFilesExtraPane::take_over_pins() {
    for (QAction* item : pane_.actions()) {
        const UnicodeString path = to_unicode(item->data().toString());
        const bool pin = item->property("pinned").toBool();
        if (pin && pinned() != nullptr && !holds(pinned(), path)) {
            add(path, true);
        } else if (!pin && holds(pinned(), path)) {
            // The order matters: add() ignores a path that is still pinned, so the pin must go
            // before the path can return to the recent list.
            remove(path, true);
            add(path, false);
        }
    }
}
