// Calls through the table that runs carried plug-in calls on the GUI thread, with
// arguments from the input: every operation number (those without an export
// too), the handles of two plug-ins, a null, a foreign and a stale one, ids of
// the model, the pseudo-ids, ids of no object and of a model that went. Counts
// stay within the buffers the arguments point at, callbacks are real functions,
// and the records a call reads hold null or texts that end (their other members
// from the input), as the interface leaves all three to the caller; everything
// else is the input's. Some pointers lie instead a few bytes before a page the
// program may not touch, with the ids and the input's bytes before it and no 0
// among them: there every count, size and record runs past what the program has
// unless it is small enough, and every text runs into the page, which the program
// tells and refuses. Nothing may crash, hang or leak.
#include "product_nodes.h"

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_api.h"
#include "render/ifc_renderer.h"
#include "services/Error_report.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"

#include "step/generated/ifc_entity_types.h"

#include <QtWidgets/QApplication>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using plugin::PluginContainer;
using plugin::PluginHolder;

// The input as a stream of bytes; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint64_t bits(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    bool more() const { return at_ < size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Room for the largest list an argument may ask for: 64 records of any kind.
constexpr std::size_t scratch_bytes = 1 << 16;
constexpr std::int32_t max_count = 64;

// Bytes that end where a page begins that the program may neither read nor write.
class Guarded_Tail {
public:
    Guarded_Tail() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* at = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) std::abort();
        base_ = static_cast<std::uint8_t*>(at);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) std::abort();
    }
    ~Guarded_Tail() { munmap(base_, 2 * page_); }
    Guarded_Tail(const Guarded_Tail&) = delete;
    Guarded_Tail& operator=(const Guarded_Tail&) = delete;
    std::uint8_t* begin() const { return base_; }
    std::uint8_t* end() const { return base_ + page_; }
    std::size_t size() const { return page_; }

private:
    std::size_t page_ = 0;
    std::uint8_t* base_ = nullptr;
};

// A project with a grouping node, two walls with geometry and an opening; two
// plug-ins without modules; the view, the history and the settings they use.
struct World {
    World() : settings(std::make_unique<Ifc_Config>(UnicodeString())) {
        main_config = settings.get();
        project.GlobalId = u"0project";
        project.type_code = IfcProject;
        auto* root = new Ifc_Tree_Node(1, IfcProject);
        root->entity = &project;
        tree.add(root);
        auto* group = new Ifc_Tree_Node(2, 0);
        root->append_child(group);
        Ifc_Tree_Node* wall = add_product_node(group, 3, u"1wall_a", IfcWall);
        add_product_node(group, 4, u"1wall_b", IfcWall)
            ->get_product()
            ->solids.push_back(std::make_unique<OpenGL::Solid>());
        wall->get_product()->solids.push_back(std::make_unique<OpenGL::Solid>());
        add_product_node(wall, 5, u"2opening", IfcOpeningElement);
        view.set_tree(&tree);
        view.selection.history = &history;
        plugin::Host_Options o;
        o.model_tree = [this] { return &tree; };
        o.renderer = [this] { return &view; };
        o.undo_history = [this] { return &history; };
        o.clear_undo_history = [this] { history.clear(); };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        for (const char16_t* name : {u"a.so", u"b.so"}) {
            auto* p = new plugin::Plugin(*container);
            p->file_name = UnicodeString(name);
            container->plugins.push_back(p);
            container->holders.push_back(new plugin::FreePluginHolder(p));
        }
        container->rebuild_index(false);
        for (const auto& [id, node] : container->id_index)
            ids.push_back(id);
        // A handle that was given out and is gone: only its value is left.
        auto* gone = new plugin::FreePluginHolder(nullptr);
        stale = gone;
        delete gone;
    }
    ~World() {
        container->unload_all();
        view.selection.history = nullptr;
        view.set_tree(nullptr);
        main_config = nullptr;
    }
    PluginHolder* handle(Input& in) {
        switch (in.byte() % 8) {
        case 0:
            return nullptr;
        case 1:
            return reinterpret_cast<PluginHolder*>(scratch.data());
        case 2:
            return stale;
        case 3:
            return container->holders[1];
        default:
            return container->holders[0];
        }
    }
    std::uint64_t id(Input& in) {
        switch (in.byte() % 8) {
        case 0:
            return container->get_all_objects_id();
        case 1:
            return container->get_selection_id();
        case 2:
            return 0;
        case 3:
            return in.bits(8); // most likely no object's
        default:
            return ids[in.byte() % ids.size()];
        }
    }
    // Zeros but for ids at the front and input bytes in the middle: every text in
    // it ends before the buffer does.
    void refill(Input& in) {
        std::memset(scratch.data(), 0, scratch.size());
        for (std::size_t i = 0; i < max_count; ++i) {
            const std::uint64_t v = id(in);
            std::memcpy(scratch.data() + i * sizeof v, &v, sizeof v);
        }
        for (std::size_t i = 0; i < 1024 && in.more(); ++i)
            scratch[1024 + i] = in.byte();
        // The page before the guard (taking no more of the input), in turns of 64 bytes: the ids
        // of the scratch, then its input bytes with every 0 made 0x41. The last 64 bytes hold no 0,
        // so a text that starts in them runs into the guard.
        std::uint8_t* tail = guarded.begin();
        for (std::size_t at = 0; at < guarded.size(); at += 64) {
            const bool ids_here = (at / 64) % 2 == 0;
            std::memcpy(tail + at, scratch.data() + (ids_here ? 0 : 1024) + at % 1024, 64);
            if (!ids_here)
                for (std::size_t i = at; i < at + 64; ++i)
                    if (tail[i] == 0) tail[i] = 0x41;
        }
    }
    // A pointer a multiple of 8 bytes (up to 120) before the guarded page.
    std::uint8_t* before_guard(Input& in) { return guarded.end() - 8 * (1 + in.byte() % 15); }

    // A text of the input for a record's text member, or null: at most 63 characters, ending in
    // a slot that lives until the next input.
    const char16_t* wide_text(Input& in) {
        if (in.byte() % 4 == 0) return nullptr;
        std::array<char16_t, 64>& text = wide_texts[next_wide++ % wide_texts.size()];
        std::size_t length = in.byte() % text.size();
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char16_t>(in.bits(2));
        text[length] = 0;
        return text.data();
    }
    const char* narrow_text(Input& in) {
        if (in.byte() % 4 == 0) return nullptr;
        std::array<char, 64>& text = narrow_texts[next_narrow++ % narrow_texts.size()];
        std::size_t length = in.byte() % text.size();
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(in.byte());
        text[length] = 0;
        return text.data();
    }

    std::unique_ptr<Ifc_Config> settings;
    // A project node holds an Ifc_Project, as in every model: the exports cast by the type code.
    Ifc_Project project;
    Ifc_Tree tree;
    IfcRenderer view{nullptr, 0};
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    std::unique_ptr<PluginContainer> container;
    std::vector<std::uint64_t> ids;
    PluginHolder* stale = nullptr;
    alignas(16) std::array<std::uint8_t, scratch_bytes> scratch{};
    Guarded_Tail guarded;
    // More than any call's records take.
    std::array<std::array<char16_t, 64>, 16> wide_texts{};
    std::array<std::array<char, 64>, 16> narrow_texts{};
    std::size_t next_wide = 0;
    std::size_t next_narrow = 0;
};

template <typename T> T argument(Input& in, World& w);

// The records with text members that calls read: the texts are real (or null), the rest is
// the input's. A handle member is any value: the host looks it up before use.
void fill(plugin::Property_Address& a, Input& in, World& w) {
    a.id = w.id(in);
    a.set_name = w.wide_text(in);
    a.property_name = w.wide_text(in);
}
void fill(plugin::Property_Value_Input& v, Input& in, World& w) {
    v.name = w.wide_text(in);
    v.description = w.wide_text(in);
    v.value_type = argument<std::int32_t>(in, w);
    v.text = w.wide_text(in);
    v.number = argument<double>(in, w);
    v.unit = w.narrow_text(in);
}
void fill(plugin::Property_Edit& e, Input& in, World& w) {
    e.global_id = w.wide_text(in);
    e.is_set = in.byte();
    e.unused1 = nullptr;
    e.action = argument<std::int32_t>(in, w);
    e.unused2 = in.bits(8);
    e.id = w.id(in);
    e.node = in.byte() % 2 == 0 ? nullptr : reinterpret_cast<void*>(in.bits(8));
    e.second_node = in.byte() % 2 == 0 ? nullptr : reinterpret_cast<void*>(in.bits(8));
}

template <typename R>
concept Record_With_Texts = requires(R& record, Input& in, World& w) { fill(record, in, w); };

// A fresh record of its kind, alive until the next call's records (a call takes two at most).
template <typename R> R* fresh_record() {
    static std::array<R, 4> kept{};
    static std::size_t next = 0;
    R* record = &kept[next++ % kept.size()];
    *record = R{};
    return record;
}

// A callback of any type that does nothing and answers 0.
template <typename Fn> struct Stub;
template <typename R, typename... A> struct Stub<R (*)(A...)> {
    static R call(A...) { return R(); }
};

template <typename T> T argument(Input& in, World& w) {
    using Pointed = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<T, bool>) {
        return (in.byte() & 1) != 0;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return w.id(in);
    } else if constexpr (std::is_floating_point_v<T>) {
        const std::uint8_t kind = in.byte() % 4;
        if (kind == 0) return std::numeric_limits<T>::quiet_NaN();
        if (kind == 1) return static_cast<T>(static_cast<std::int8_t>(in.byte())) / 8;
        return static_cast<T>(static_cast<std::int16_t>(in.bits(2))) * 0.25;
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return (in.byte() & 1) != 0 ? &Stub<T>::call : nullptr;
    } else if constexpr (std::is_pointer_v<T> && Record_With_Texts<Pointed>) {
        if ((in.byte() % 4) == 0) return nullptr;
        Pointed* record = fresh_record<Pointed>();
        fill(*record, in, w);
        return record;
    } else if constexpr (std::is_pointer_v<T>) {
        const std::uint8_t kind = in.byte();
        if ((kind % 4) == 0) return nullptr;
        if ((kind % 16) == 15) return reinterpret_cast<T>(w.before_guard(in));
        return reinterpret_cast<T>(w.scratch.data() + (in.byte() % 8) * 8);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
        return static_cast<T>(in.byte());
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        // Unsigned counts up to the room there is: a negative one would wrap to a count no
        // caller's buffer holds, which the program cannot tell from a real one.
        return static_cast<T>(in.byte() % (max_count + 1));
    } else if constexpr (std::is_integral_v<T>) {
        // Counts, indexes, modes and numbers: the small ones, below 0 included.
        return static_cast<T>(static_cast<int>(in.byte() % (max_count + 4)) - 3);
    } else {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "an argument kind without a maker");
        T value;
        const std::uint64_t raw = in.bits(sizeof(T));
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
}

template <typename R, typename... P>
void call_row(R (*)(PluginHolder*, P...), std::uint8_t operation, Input& in, World& w) {
    plugin::ApiCallRecord record{w.handle(in), operation, {}, 0};
    std::size_t slot = 0;
    ((record.args[slot++] = plugin::to_slot(argument<P>(in, w))), ...);
    PluginContainer::dispatch_api_call(&record);
}

using Row_Call = void (*)(std::uint8_t, Input&, World&);
template <auto Export> void row_call(std::uint8_t operation, Input& in, World& w) {
    call_row(Export, operation, in, w);
}

constexpr std::array<Row_Call, 256> make_rows() {
    std::array<Row_Call, 256> rows{};
#define TESSALINE_API_ROW(number, name) rows[number] = &row_call<&::name>;
#include "plugins/generated/api_dispatch_rows.h"
#undef TESSALINE_API_ROW
    return rows;
}
constexpr std::array<Row_Call, 256> rows = make_rows();

void ensure_application() {
    static int argc = 1;
    static char name[] = "fuzz_plugin_dispatch";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
}

// The logs the program keeps for its whole run (the actions for a crash report, the silent
// messages), emptied after every input: an input then frees what it allocated, and libFuzzer's leak
// check stays on. It turned itself off after a thousand inputs that left texts in the logs, and a
// block a call lost went unreported.
void forget_kept_logs() {
    delete_button_buffer();
    silent_ui_services().clear_calls();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensure_application();
    Input in(data, size);
    World w;
    w.refill(in);
    for (int calls = 0; calls < 512 && in.more(); ++calls) {
        const std::uint8_t operation = in.byte();
        if (rows[operation] != nullptr) {
            rows[operation](operation, in, w);
        } else {
            // A number without an export, any slots: the record is left alone.
            plugin::ApiCallRecord record{w.handle(in), operation, {in.bits(8), in.bits(8)}, 77};
            PluginContainer::dispatch_api_call(&record);
            if (record.result != 77) std::abort();
        }
        if ((in.byte() & 7) == 0) {
            // The events, into whatever the calls registered.
            w.container->notify_selection_change(nullptr);
            w.container->notify_tab_change();
            w.container->notify_measure_change();
        }
    }
    // The model goes while the plug-ins still hold what they were given.
    w.container->on_model_clear();
    w.container->rebuild_index(true);
    forget_kept_logs();
    return 0;
}
