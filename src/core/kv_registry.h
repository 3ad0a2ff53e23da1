// KV_registry: the values the program would keep in the Windows registry (the
// language of the local-machine key, the error reporter's contact data), kept
// instead in the small settings file "registry.cfg" of the per-user settings
// folder. Keys and value names compare without regard to case, as the
// registry's do.
#pragma once

#include "core/kv_config.h"

#include <memory>
#include <span>
#include <vector>

class KV_registry_value final : public KV_persistent {
public:
    KV_registry_value() { reset_to_defaults(); }
    void publish(Property_Visitor& visitor) override;

    UnicodeString key;  // such as "SOFTWARE\Korvanet\Tessaline"
    UnicodeString name; // such as "Language"
    UnicodeString value;
};

class KV_registry_values final : public KV_collection {
public:
    int count() const override { return static_cast<int>(items_.size()); }
    KV_registry_value& item(int index) override { return *items_.at(static_cast<std::size_t>(index)); }
    KV_registry_value& add_item() override;
    void clear() override { items_.clear(); }
    KV_registry_value* find(const UnicodeString& key, const UnicodeString& name);
    void remove(const UnicodeString& key, const UnicodeString& name);

private:
    std::vector<std::unique_ptr<KV_registry_value>> items_;
};

class KV_registry final : public KV_config {
public:
    // Reads the file when it exists.
    explicit KV_registry(UnicodeString file_name = registry_file_path());
    // Tries once more to write a change whose save failed; a registry only read writes nothing.
    ~KV_registry() override;
    void publish(Property_Visitor& visitor) override;

    // False when the value is not there (value is then left alone).
    bool read_text(const UnicodeString& key, const UnicodeString& name, UnicodeString& value);
    // Sets the value and saves the file at once, as a registry write would
    // persist; false when the file could not be written.
    bool write_text(const UnicodeString& key, const UnicodeString& name, const UnicodeString& value);
    // Several values of one key set together and the file saved once for all of them.
    struct Named_Text {
        UnicodeString name;
        UnicodeString value;
    };
    bool write_texts(const UnicodeString& key, std::span<const Named_Text> values);
    bool delete_value(const UnicodeString& key, const UnicodeString& name);

    static UnicodeString registry_file_path();

private:
    void set_text(const UnicodeString& key, const UnicodeString& name, const UnicodeString& value);

    KV_registry_values values_;
    bool unsaved_ = false; // a change the file does not hold yet
};
