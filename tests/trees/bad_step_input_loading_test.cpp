// Models whose STEP text is broken: the load fails with one "invalid file" message that
// names the record, leaves no model, and a good file loads into the same tree afterwards.
#include "property_test_support.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct Broken_Row {
    const char* what;
    std::string text;  // the whole file
    const char* shown; // a part of the message text
};
std::ostream& operator<<(std::ostream& os, const Broken_Row& r) {
    return os << r.what;
}

std::string cut_before_endsec(const std::string& text) {
    return text.substr(0, text.rfind("ENDSEC;"));
}

const Broken_Row broken_rows[] = {
    {"truncated", cut_before_endsec(metre_model("")), "truncated"},
    {"broken escape", metre_model("#100=IFCWALL('a\\X2\\00E9');\n"), "#100=IFCWALL('a\\X2\\00E9')"},
    {"unknown entity", metre_model("#100=IFCNOSUCHENTITY((0.,0.,0.));\n"), "IFCNOSUCHENTITY"},
};

BOOST_AUTO_TEST_SUITE(bad_step_input_loading)

BOOST_DATA_TEST_CASE(a_broken_file_fails_alone_and_a_good_one_loads_after_it, bdata::make(broken_rows), row) {
    Text_Model model;
    BOOST_TEST(model.load(row.text) == model_load_failed);
    BOOST_TEST((model.tree.first() == nullptr));
    int boxes = 0;
    std::string shown;
    for (const Ui_Call& call : model.ui.calls())
        if (call.kind == "show_warning") {
            ++boxes;
            BOOST_TEST(call.number == 17);
            if (call.args.size() > 1) shown = call.args[1].to_utf8();
        }
    BOOST_TEST(boxes == 1);
    BOOST_TEST(shown.find(row.shown) != std::string::npos, shown.substr(0, 300));
    BOOST_TEST(shown.size() < 500u);
    model.ui.clear_calls();
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "1."))) == model_load_ok);
    BOOST_TEST(model.node_named(u"Box") != nullptr);
}

// A string past 16 MiB (an embedded texture, a long description) failed the whole model; it is
// bounded by the file that holds it, and the model loads with it.
BOOST_AUTO_TEST_CASE(a_model_with_a_string_past_16_mib_loads) {
    std::string box = box_lines("1.", "1.", "1.");
    const std::string named = "'Box',$";
    box.replace(box.find(named), named.size(),
                "'Box','" + std::string((std::size_t{1} << 24) + 1, 'x') + "'");
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box)) == model_load_ok);
    BOOST_TEST(model.node_named(u"Box") != nullptr);
    for (const Ui_Call& call : model.ui.calls())
        BOOST_TEST(call.kind != "show_warning", (call.args.empty() ? std::string() : call.args[0].to_utf8()));
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
