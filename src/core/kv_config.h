// KV_config: a settings object kept as a small XML-like text file. Each settings
// class lists its published properties once, in publish(); the storage walks that
// list to reset, write and read the values, so the list is the file format.
#pragma once

#include "platform/unicode_string.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class KvBuff;
class KV_config_list;
class KV_collection;
class Property_Visitor;
class Xml_Tree_Node;

// An object with published properties: a settings object, a nested settings
// record (written as "outer.inner" property names) or a collection item.
class KV_persistent {
public:
    virtual ~KV_persistent() = default;

    // Lists every published property in declaration order, which is the order in
    // which they are written. Called for resetting, writing and reading alike.
    virtual void publish(Property_Visitor& visitor) = 0;

    // Sets every published property (nested records included) to its default.
    void reset_to_defaults();
};

// A published integer of any width: the storage reads and writes it as a 64-bit
// value and refuses values the member cannot hold.
struct Int_Ref {
    void* target = nullptr;
    std::int64_t (*get)(const void* target) = nullptr;
    bool (*set)(void* target, std::int64_t value) = nullptr;

    template <typename T> static Int_Ref of(T& value) {
        using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;
        Int_Ref r;
        r.target = &value;
        r.get = [](const void* p) { return static_cast<std::int64_t>(*static_cast<const T*>(p)); };
        r.set = [](void* p, std::int64_t v) {
            if (!std::in_range<U>(v)) return false;
            *static_cast<T*>(p) = static_cast<T>(static_cast<U>(v));
            return true;
        };
        return r;
    }
};

// The walker of a property list. Settings classes call the typed property()
// helpers; the storage implements the virtual operations.
class Property_Visitor {
public:
    virtual ~Property_Visitor() = default;

    void property(const char* name, bool& value, bool default_value) { boolean(name, value, default_value); }
    template <typename T>
    requires(std::integral<T> || std::is_enum_v<T>) &&
        (!std::same_as<T, bool>)void property(const char* name, T& value, T default_value) {
        integer(name, Int_Ref::of(value), static_cast<std::int64_t>(default_value));
    }
    void property(const char* name, double& value, double default_value) { real(name, value, default_value); }
    void property(const char* name, UnicodeString& value, const char16_t* default_value = u"") {
        text(name, value, default_value);
    }
    // 8-bit text, kept as the bytes the file holds.
    void property(const char* name, std::string& value, const char* default_value = "") {
        ansi_text(name, value, default_value);
    }
    // An enumeration stored by the names of its values (names[i] is value i).
    template <typename T>
    void enumeration(const char* name, T& value, T default_value, std::span<const char* const> names) {
        enumerated(name, Int_Ref::of(value), static_cast<std::int64_t>(default_value), names);
    }
    // A property written even when it holds its default.
    template <typename T, typename D> void always_stored(const char* name, T& value, D default_value) {
        always_ = true;
        property(name, value, default_value);
        always_ = false;
    }
    // A set of up to 32 members, bit i standing for names[i].
    virtual void set(const char* name, std::uint32_t& bits, std::uint32_t default_bits,
                     std::span<const char* const> names) = 0;
    // A list of texts (written as name.Strings), a nested record and a collection.
    virtual void strings(const char* name, KV_config_list& list) = 0;
    virtual void object(const char* name, KV_persistent& record) = 0;
    virtual void collection(const char* name, KV_collection& items) = 0;

protected:
    bool is_always_stored() const { return always_; }
    virtual void boolean(const char* name, bool& value, bool default_value) = 0;
    virtual void integer(const char* name, Int_Ref value, std::int64_t default_value) = 0;
    virtual void real(const char* name, double& value, double default_value) = 0;
    virtual void text(const char* name, UnicodeString& value, const char16_t* default_value) = 0;
    virtual void ansi_text(const char* name, std::string& value, const char* default_value) = 0;
    virtual void enumerated(const char* name, Int_Ref value, std::int64_t default_value,
                            std::span<const char* const> names) = 0;

private:
    bool always_ = false;
};

// A collection property: an ordered list of items of one class.
class KV_collection {
public:
    virtual ~KV_collection() = default;
    virtual int count() const = 0;
    virtual KV_persistent& item(int index) = 0;
    // Appends an item holding its defaults and returns it.
    virtual KV_persistent& add_item() = 0;
    virtual void clear() = 0;
};

class KV_config : public KV_persistent {
public:
    // Stores the file name only. A C++ base cannot reach the derived class's
    // properties while it is constructed or destroyed, so every final settings
    // class calls reset_to_defaults() and load() at the end of its constructor
    // and save() in its destructor (see Ifc_Config).
    explicit KV_config(UnicodeString file_name);
    ~KV_config() override = default;
    KV_config(const KV_config&) = delete;
    KV_config& operator=(const KV_config&) = delete;

    const UnicodeString& file_name() const { return file_name_; }
    // The component name written as the Name attribute of the object; settings
    // objects have none.
    const std::string& component_name() const { return component_name_; }
    void set_component_name(std::string name) { component_name_ = std::move(name); }

    // A non-empty name replaces the stored file name. A missing file changes
    // nothing and calls nothing. An existing file is parsed; when it is well
    // formed its properties are read as far as they fit (unknown or mistyped
    // ones are skipped), and after_load() runs whether or not parsing worked.
    // Returns true when the file existed and was well formed. Never throws for
    // the file's content; the file itself is never changed.
    bool load(const UnicodeString& name = {});
    // True after the last load() found the file but could not read it or its text was not well
    // formed: the properties kept their defaults, and a save() would write over what the file held.
    bool load_failed() const { return load_failed_; }
    // After a failed load(): copies the file's bytes beside it as "<name>.unreadable" (through a
    // temporary file) and returns that name; an empty one when there was nothing to keep or the
    // copy could not be written. The file itself is not changed. A copy kept before is never
    // written over: the same bytes give its name, others the next free "<name>.unreadable.N".
    UnicodeString keep_unreadable_file() const;

    // A non-empty name replaces the stored file name; with no name nothing
    // happens. Creates the missing folders, writes a temporary file beside the
    // target and renames it over the target, so a failed save leaves the old
    // file whole. Returns false (no message, no exception) when it could not write.
    bool save(const UnicodeString& name = {});
    // How many times save() has written (or tried to write) a settings file in this process, of
    // any object: a count to compare before and after a step.
    static std::uint64_t saves_written();

    // The settings text: the declaration and the object at level 0, appended to
    // the buffer (write_xml) or returned.
    void write_xml(KvBuff& buffer);
    std::string to_text();
    // Reads settings text held in memory; the same rules as load() for a file.
    bool load_from_text(std::string_view text);

    // Writes the object element at the given indentation level into the XML
    // output that xml_write_to_buffer started.
    virtual void save_to_xml(int level);
    // Reads the properties of an object element into this object.
    virtual void load_from_xml(const Xml_Tree_Node& element);
    // Runs after a load of an existing file, even when its text was broken.
    virtual void after_load() {}

private:
    bool load_from_text_only(std::string_view text);

    UnicodeString file_name_;
    std::string component_name_;
    bool load_failed_ = false;
};
