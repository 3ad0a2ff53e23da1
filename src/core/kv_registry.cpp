#include "core/kv_registry.h"

#include "core/detail/settings_paths.h"

void KV_registry_value::publish(Property_Visitor& v) {
    v.property("Key", key);
    v.property("Name", name);
    v.property("Value", value);
}

KV_registry_value& KV_registry_values::add_item() {
    items_.push_back(std::make_unique<KV_registry_value>());
    return *items_.back();
}

KV_registry_value* KV_registry_values::find(const UnicodeString& key, const UnicodeString& name) {
    for (auto& item : items_)
        if (item->key.equals_ic(key) && item->name.equals_ic(name)) return item.get();
    return nullptr;
}

void KV_registry_values::remove(const UnicodeString& key, const UnicodeString& name) {
    std::erase_if(items_,
                  [&](const auto& item) { return item->key.equals_ic(key) && item->name.equals_ic(name); });
}

KV_registry::KV_registry(UnicodeString file_name) : KV_config(std::move(file_name)) {
    reset_to_defaults();
    load();
}

KV_registry::~KV_registry() {
    // A registry only read is left as it was: rewriting it would cost a start a wait for the
    // disk, and a file of another version would lose what this one did not understand.
    if (unsaved_) save();
}

void KV_registry::publish(Property_Visitor& v) {
    v.collection("values", values_);
}

bool KV_registry::read_text(const UnicodeString& key, const UnicodeString& name, UnicodeString& value) {
    const KV_registry_value* item = values_.find(key, name);
    if (item == nullptr) return false;
    value = item->value;
    return true;
}

void KV_registry::set_text(const UnicodeString& key, const UnicodeString& name, const UnicodeString& value) {
    KV_registry_value* item = values_.find(key, name);
    if (item == nullptr) {
        item = &values_.add_item();
        item->key = key;
        item->name = name;
    }
    item->value = value;
}

bool KV_registry::write_text(const UnicodeString& key, const UnicodeString& name,
                             const UnicodeString& value) {
    set_text(key, name, value);
    unsaved_ = !save();
    return !unsaved_;
}

bool KV_registry::write_texts(const UnicodeString& key, std::span<const Named_Text> values) {
    for (const Named_Text& v : values)
        set_text(key, v.name, v.value);
    unsaved_ = !save();
    return !unsaved_;
}

bool KV_registry::delete_value(const UnicodeString& key, const UnicodeString& name) {
    if (values_.find(key, name) == nullptr) return false;
    values_.remove(key, name);
    unsaved_ = !save();
    return !unsaved_;
}

UnicodeString KV_registry::registry_file_path() {
    return detail::settings_file_path(u"registry.cfg");
}
