// Helpers of the model-tree tests: repository and sample paths, fixtures made from the small
// building sample, user-interface handlers that answer or stop, and tree walks.
#pragma once

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "core/zip_write_file.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace trees_test {

// The volume of a product's own solids.
inline double volume_of(const Ifc_Product& p) {
    double v = 0;
    for (const auto& s : p.solids) {
        std::uint8_t doubtful = 0;
        v += s->volume(doubtful);
    }
    return v;
}

inline std::string repository_file(const char* relative) {
    return std::string(TESSALINE_SOURCE_DIR) + "/" + relative;
}
inline std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A model loaded from a text as a file of the given name, with everything the load told recorded.
struct Told_Load {
    explicit Told_Load(const char16_t* name) : scope(ui), name_(name) {}
    int load_text(const std::string& text) {
        file.path = name_;
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    // Everything the load told, one call a line.
    std::string said() const {
        std::string all;
        for (const Ui_Call& call : ui.calls()) {
            all += call.kind + " " + std::to_string(call.number) + ": " + call.text.to_utf8();
            for (const UnicodeString& arg : call.args)
                all += " | " + arg.to_utf8();
            all += "\n";
        }
        return all;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;

private:
    const char16_t* name_;
};

// A scratch folder of the test binary, emptied when the object goes.
class Scratch_Folder {
public:
    explicit Scratch_Folder(const char* name)
        : path_(std::filesystem::temp_directory_path() /
                (std::string("tessaline_") + name + "_" + std::to_string(std::random_device{}()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch_Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Writes text into a file of the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // A zip archive of the folder holding one entry with the text.
    std::string write_zip(const std::string& name, const char* entry, const std::string& text) const {
        const std::string path = file(name);
        Zip_Write_File zip(UnicodeString::from_utf8(path), true);
        zip.begin_entry(entry);
        zip.write(text.data(), text.size());
        zip.close();
        return path;
    }

private:
    std::filesystem::path path_;
};

// The program's settings for one test, kept in a scratch file and installed as main_config while the
// object lives.
struct Scoped_Settings {
    explicit Scoped_Settings(const Scratch_Folder& folder)
        : config(UnicodeString::from_utf8(folder.file("main.cfg"))) {
        saved = main_config;
        main_config = &config;
    }
    ~Scoped_Settings() { main_config = saved; }
    Scoped_Settings(const Scoped_Settings&) = delete;
    Scoped_Settings& operator=(const Scoped_Settings&) = delete;
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
};

// The small building with extra records inserted before the end of its data section.
inline std::string small_building_with(const std::string& extra) {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    text.insert(text.rfind("ENDSEC;"), extra);
    return text;
}

// Answers every numbered message with the extra button and every save dialog with save_path.
class Accepting_Ui_Services : public Recording_Ui_Services {
public:
    explicit Accepting_Ui_Services(std::string path) : save_path(std::move(path)) {}
    int show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) override {
        Recording_Ui_Services::show_warning_buttons(number, extra, args);
        return message_result_extra;
    }
    UnicodeString choose_save_path(const UnicodeString& name, const UnicodeString& extension) override {
        Recording_Ui_Services::choose_save_path(name, extension);
        return UnicodeString::from_utf8(save_path);
    }
    std::string save_path;
};

// A wait window that runs pump at every position, as the message pumping of a real one
// would run window messages; stop makes it answer "stopped".
class Pumping_Bar : public Wait_Bar {
public:
    Pumping_Bar(std::function<void()> on_position, bool stop) : pump_(std::move(on_position)), stop_(stop) {}
    void start(int, bool, int, const Message_Args&) override {}
    bool set_position(int, bool) override { return step(); }
    bool set_position2(int, bool) override { return step(); }
    void set_line_text(int, const UnicodeString&) override {}
    void finish() override {}

private:
    bool step() {
        if (pump_) pump_();
        return !stop_;
    }
    std::function<void()> pump_;
    bool stop_;
};

class Pumping_Ui_Services : public Recording_Ui_Services {
public:
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Pumping_Bar>(pump, stop); }
    std::function<void()> pump;
    bool stop = false;
};

inline int count_calls(const Recording_Ui_Services& ui, const char* kind, int number) {
    int n = 0;
    for (const Ui_Call& call : ui.calls())
        n += call.kind == kind && call.number == number;
    return n;
}

inline std::vector<Ifc_Tree_Node*> nodes_of_type(const Smp_Tree& tree, int16_t type_code) {
    std::vector<Ifc_Tree_Node*> found;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == type_code) found.push_back(node);
    return found;
}

inline int top_level_count(const Smp_Tree& tree) {
    int n = 0;
    for (Smp_Node* node = tree.first(); node != nullptr; node = node->next_sibling())
        ++n;
    return n;
}

// A queue of files to load, each record made from a path.
inline Ifc_File_Node* queue_file(Ifc_File_Tree& queue, const std::string& path, const char* display_name = "",
                                 Ifc_File_Node* parent = nullptr) {
    auto* file = new Ifc_File_Node(UnicodeString::from_utf8(path), UnicodeString::from_utf8(display_name));
    if (parent != nullptr)
        parent->add_child(file);
    else
        queue.add(file);
    return file;
}

// A model file loaded as the viewer loads it into a tree of its own, under recording UI
// services that stay in place while the test reads the tree.
struct Loaded_File {
    Loaded_File(const std::string& path, const Model_Load_Options& options) : result(load(path, options)) {}
    Loaded_File(const Loaded_File&) = delete;
    Loaded_File& operator=(const Loaded_File&) = delete;

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope{ui};
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
    int result;

private:
    int load(const std::string& path, const Model_Load_Options& options) {
        file.path = UnicodeString::from_utf8(path);
        return load_model(tree, file, options, &report);
    }
};

} // namespace trees_test
