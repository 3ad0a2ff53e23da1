// The main window as the hostile-file tests open strangers' files in it: shown with its view, the
// English texts loaded, its boxes recorded instead of shown.
#pragma once

#include "app/Ifc_view_3d.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "program_support.h"
#include "sample_window_support.h"
#include "screenshot_support.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

struct Box_Recording_Ui : Recording_Ui_Services {
    // Everything the boxes said, their texts and arguments, a line a box.
    std::string said() const {
        std::string all;
        for (const Ui_Call& call : calls()) {
            if (call.kind != "error_box" && call.kind != "show_warning" && call.kind != "show_warning_check")
                continue;
            all += call.kind + " " + std::to_string(call.number) + ": " + call.text.to_utf8();
            for (const UnicodeString& arg : call.args)
                all += " | " + arg.to_utf8();
            all += "\n";
        }
        return all;
    }
};

struct Hostile_Window {
    Hostile_Window() {
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        show_window_with_view(*window);
    }
    ~Hostile_Window() {
        window.reset();
        main_config = nullptr;
    }
    Box_Recording_Ui ui;
    Scoped_Ui_Services scope{ui};
    Scoped_Arguments arguments{{"-ignore_GPU"}};
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
};
