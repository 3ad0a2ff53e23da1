#include "core/Kv_localization.h"
#include "core/Localization.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <set>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

const char* const languages[] = {"English", "Polski"};

// The keys of the numbered messages, from the table the message boxes are built from.
std::set<std::string> message_keys() {
    std::ifstream table(TESSALINE_SOURCE_DIR "/tools/data/kv_messages.txt");
    std::set<std::string> keys;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t a = line.find('\t');
        const std::size_t b = line.find('\t', a + 1);
        if (a != std::string::npos && b != std::string::npos && b > a + 1)
            keys.insert(line.substr(a + 1, b - a - 1));
    }
    return keys;
}

// The keys of the ribbon commands' descriptions ("<item>.hint") in a language's ribbon file.
std::set<std::string> hint_keys(const std::string& language) {
    std::ifstream file(TESSALINE_SOURCE_DIR "/src/app/lang/" + language + ".ribbon.txt");
    std::set<std::string> keys;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (line.rfind("//", 0) == 0 || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (key.size() > 5 && key.compare(key.size() - 5, 5, ".hint") == 0) keys.insert(key);
    }
    return keys;
}

struct Loaded {
    explicit Loaded(const std::string& language) {
        texts.confine_includes(true);
        complete = texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + ".lang"));
    }
    Strings texts;
    bool complete = false;
};

} // namespace

BOOST_AUTO_TEST_SUITE(language_files)

BOOST_DATA_TEST_CASE(every_text_of_the_controls_and_messages_is_translated, bdata::make(languages),
                     language) {
    Loaded file(language);
    BOOST_TEST_REQUIRE(file.complete); // the file and all it includes were read
    int checked = 0;
    for (int i = 0; i < kv_text_count(); ++i) {
        const std::string key = kv_text_key(i);
        if (key.empty()) continue;
        BOOST_TEST(file.texts.contains(key.c_str()), key);
        ++checked;
    }
    const std::set<std::string> messages = message_keys();
    BOOST_TEST(messages.size() > 50u);
    for (const std::string& key : messages)
        BOOST_TEST(file.texts.contains(key.c_str()), key);
    BOOST_TEST(checked > 80);
    for (const char* key : {"txt_m", "txt_kg", "txt_szt", "undo.undo", "undo.redo", "program.restart_failed",
                            "txt_save_log_as", "undo.rotate_model", "undo.move_model", "undo.zoom_all"})
        BOOST_TEST(file.texts.contains(key), key);
}

BOOST_AUTO_TEST_CASE(both_languages_hold_the_same_keys_and_say_which_they_are) {
    Loaded english("English");
    Loaded polski("Polski");
    BOOST_TEST(english.texts.language_id().to_utf8() == "en");
    BOOST_TEST(polski.texts.language_id().to_utf8() == "pl");
    BOOST_TEST(english.texts.count() == polski.texts.count());
    BOOST_TEST(polski.texts.get("undo.undo").to_utf8() == "Cofnij");
    BOOST_TEST(english.texts.get("undo.undo").to_utf8() == "Undo");
    // Placeholders reach the file as written.
    BOOST_TEST(english.texts.get("message.UNABLE_OPEN_FILE").to_utf8() ==
               "The file \"%s\"\ncannot be opened.");
}

BOOST_AUTO_TEST_CASE(both_languages_describe_the_same_ribbon_commands) {
    const std::set<std::string> english = hint_keys("English");
    const std::set<std::string> polski = hint_keys("Polski");
    BOOST_TEST(english.size() > 200u);
    for (const std::string& key : english)
        BOOST_TEST(polski.count(key) == 1u, key << " is described in English only");
    for (const std::string& key : polski)
        BOOST_TEST(english.count(key) == 1u, key << " is described in Polish only");
    // Each description reaches the loaded texts, different in the two languages.
    Loaded en("English");
    Loaded pl("Polski");
    for (const std::string& key : english) {
        BOOST_TEST(en.texts.contains(key.c_str()), key);
        BOOST_TEST(en.texts.get(key).to_utf8() != pl.texts.get(key).to_utf8(), key);
    }
}

BOOST_AUTO_TEST_SUITE_END()
