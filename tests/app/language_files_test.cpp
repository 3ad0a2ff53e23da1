#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/message_format.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <ostream>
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

// Every reason the reader, the ifczip reader and the model loader give for a file that cannot be
// loaded, which the load-error box quotes, and every other text they, the project reader and the
// model's build show in the window: its key, the English text (the program's own, which a run
// without language files shows too) and the Polish one.
struct Reason_Row {
    const char* key;
    const char* english;
    const char* polski;
};
std::ostream& operator<<(std::ostream& os, const Reason_Row& row) {
    return os << row.key;
}
const Reason_Row reason_rows[] = {
    {"txt_expected_entity_name", "Expected an entity name: ", "Oczekiwano nazwy encji: "},
    {"txt_unknown_entity", "Unknown entity: ", "Nieznana encja: "},
    {"txt_cannot_read_param_list",
     "Cannot read the parameter list: ", "Nie można odczytać listy parametrów: "},
    {"txt_more_then_one_ifcproject", "The file holds more than one IfcProject.",
     "Plik zawiera więcej niż jeden IfcProject."},
    {"txt_ifc_file_multiple_entity_number", "The instance number #%d is used more than once.\n",
     "Numer instancji #%d występuje więcej niż raz.\n"},
    {"txt_ifc_file_bad_format_line", "Bad format of record %d:\n%s\n", "Błędny format rekordu %d:\n%s\n"},
    {"txt_step_truncated_file",
     "The file is truncated: it ends after record %d, before the ENDSEC; of its DATA section.",
     "Plik jest ucięty: kończy się po rekordzie %d, przed ENDSEC; sekcji DATA."},
    {"txt_step_string_coding_error_in_record",
     "A string of record %d holds a broken \\X2\\ or \\X4\\ escape:\n%s\n",
     "Tekst rekordu %d zawiera błędną sekwencję \\X2\\ lub \\X4\\:\n%s\n"},
    {"txt_step_record_too_long",
     "Record %d is longer than 256 MiB or holds more than 33,554,432 values:\n%s\n",
     "Rekord %d jest dłuższy niż 256 MiB lub zawiera więcej niż 33 554 432 wartości:\n%s\n"},
    {"txt_step_string_too_long", "A string of record %d is longer than 16 MiB:\n%s\n",
     "Tekst rekordu %d jest dłuższy niż 16 MiB:\n%s\n"},
    {"txt_step_list_too_long", "A list of record %d holds more than 16,777,216 items:\n%s\n",
     "Lista rekordu %d zawiera więcej niż 16 777 216 elementów:\n%s\n"},
    {"txt_step_bad_number",
     "A number of record %d is out of range (a real beyond 1.8E308 or an integer beyond "
     "2,147,483,647):\n%s\n",
     "Liczba rekordu %d jest poza zakresem (liczba rzeczywista powyżej 1.8E308 lub całkowita powyżej 2 147 "
     "483 647):\n%s\n"},
    {"txt_step_out_of_memory_in_record", "Not enough memory to read record %d:\n%s\n",
     "Za mało pamięci, by odczytać rekord %d:\n%s\n"},
    {"txt_file_not_found", "not found", "nie znaleziono pliku"},
    {"txt_file_is_folder", "is a folder", "to jest folder"},
    {"txt_file_cannot_be_opened", "cannot be opened for reading", "nie można go otworzyć do odczytu"},
    {"txt_file_cannot_be_read", "the file cannot be read", "nie można odczytać pliku"},
    {"txt_not_step_file", "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;",
     "plik nie jest plikiem IFC (STEP): nie zaczyna się od ISO-10303-21;"},
    {"txt_not_zip_archive", "not a zip archive, or it was cut short",
     "to nie jest archiwum zip albo zostało ono ucięte"},
    {"txt_no_ifc_entry", "no IFC entry", "archiwum nie zawiera pliku IFC"},
    {"txt_zip_ifc_entries_empty", "every IFC entry of the archive is empty",
     "każdy plik IFC w archiwum jest pusty"},
    {"txt_unsupported_compression", "unsupported compression", "nieobsługiwana metoda kompresji"},
    {"txt_zip_entry_cannot_be_read", "the archive's entry cannot be read",
     "nie można odczytać pliku z archiwum"},
    {"txt_zip_entry_encrypted", "the entry is encrypted", "plik w archiwum jest zaszyfrowany"},
    {"txt_zip_entry_damaged", "the entry's data is damaged", "dane pliku w archiwum są uszkodzone"},
    {"txt_zip_inner_archive_too_large", "the entry \"%s\" claims more than its stored bytes can give",
     "plik \"%s\" w archiwum podaje więcej danych, niż mogą dać jego zapisane bajty"},
    {"txt_header_without_data", "the file ends before its DATA section", "plik kończy się przed sekcją DATA"},
    {"txt_no_file_schema", "the header has no FILE_SCHEMA", "nagłówek nie zawiera FILE_SCHEMA"},
    {"txt_bad_header_record", "unexpected record in the header: %s", "nieoczekiwany rekord w nagłówku: %s"},
    {"txt_no_ifcproject", "the file holds no IfcProject", "plik nie zawiera IfcProject"},
    {"txt_model_out_of_memory", "there is not enough memory to build the model",
     "za mało pamięci, by zbudować model"},
    // The warnings of a file that loads all the same, the wait window's texts, the lines of the parts
    // left out, the project reader's refusals and the classification reader's encoding faults.
    {"txt_reading_file", "Reading file %s", "Odczyt pliku %s"},
    {"txt_reading_file_d_of_d", "Reading file %d of %d: %s", "Odczyt pliku %d z %d: %s"},
    {"txt_step_missing_header", "The file has no HEADER; section; its header records were read without it.",
     "Plik nie ma sekcji HEADER; jego rekordy nagłówka odczytano bez niej."},
    {"txt_step_string_escape_of_no_character",
     "A string of record %d holds an escape of no character (half of a surrogate pair, or a code point "
     "beyond U+10FFFF); it was read with U+FFFD in its place.",
     "Tekst rekordu %d zawiera sekwencję, która nie oznacza żadnego znaku (połowę pary zastępczej albo punkt "
     "kodowy powyżej U+10FFFF); odczytano go z U+FFFD w jej miejscu."},
    {"txt_zip_several_ifc_entries",
     "The archive \"%s\" holds %d IFC files; only the first of them, \"%s\", was read.",
     "Archiwum \"%s\" zawiera %d plików IFC; odczytano tylko pierwszy z nich, \"%s\"."},
    {"txt_left_out_complex_properties",
     "%s: %d members of its complex properties are left out; the sets of this file show %d rows at most.",
     "%s: pominięto %d elementów jego złożonych właściwości; zestawy tego pliku pokazują najwyżej %d "
     "wierszy."},
    {"txt_left_out_deep_placement", "%s: nested more than %d levels deep, left out with what it holds",
     "%s: zagnieżdżony głębiej niż %d poziomów, pominięty wraz z zawartością"},
    {"txt_left_out_copies",
     "%s: left out under %d of the parents it is given to; the copies shown under several parents hold %d "
     "nodes at most",
     "%s: pominięty pod %d z przypisanych mu rodziców; kopie pokazywane pod kilkoma rodzicami mają najwyżej "
     "%d węzłów"},
    {"txt_left_out_mapped_items",
     "%s: its mapped items place %d items, more than the %d one object may place.",
     "%s: jego elementy mapowane umieszczają %d elementów, więcej niż %d, które może umieścić jeden obiekt."},
    {"txt_left_out_mapped_endless", "%s: its mapped items map themselves again, or nest more than %d deep.",
     "%s: jego elementy mapowane mapują same siebie albo są zagnieżdżone głębiej niż %d poziomów."},
    {"txt_left_out_mapped_triangles",
     "%s: its mapped items place %d triangles, more than the %d one object may place.",
     "%s: jego elementy mapowane umieszczają %d trójkątów, więcej niż %d, które może umieścić jeden obiekt."},
    {"txt_left_out_model_items",
     "%s: its mapped items place %d items beyond the %d all objects together may place.",
     "%s: jego elementy mapowane umieszczają %d elementów ponad %d, które mogą umieścić wszystkie obiekty "
     "razem."},
    {"txt_left_out_not_built", "%s is not built: %s", "%s nie został zbudowany: %s"},
    {"txt_left_out_out_of_range", "%s is placed at coordinates out of range %s.",
     "%s jest umieszczony we współrzędnych spoza zakresu %s."},
    {"txt_coordinates_not_finite", "(not finite)", "(nieskończone)"},
    {"txt_project_not_zip_archive", "the file is not a zip archive, or it was cut short",
     "plik nie jest archiwum zip albo został ucięty"},
    {"txt_project_tree_invalid", "Invalid file \"ts_tree.xml\"", "Nieprawidłowy plik \"ts_tree.xml\""},
    {"txt_project_tree_invalid_because", "Invalid file \"ts_tree.xml\": %s",
     "Nieprawidłowy plik \"ts_tree.xml\": %s"},
    {"txt_project_tree_entry_unreadable", "the entry cannot be read",
     "nie można odczytać tego pliku z archiwum"},
    {"txt_project_tree_file_without_name", "a file without \"filename\"", "plik bez atrybutu \"filename\""},
    {"txt_project_tree_name_with_folder", "a file name with a folder", "nazwa pliku zawierająca folder"},
    {"txt_project_tree_entry_named_twice", "the entry \"%s\" is named by more than one file",
     "plik \"%s\" w archiwum jest wskazany przez więcej niż jeden plik"},
    {"txt_project_tree_nested_revisions", "revisions nested in a revision", "rewizje zagnieżdżone w rewizji"},
    {"txt_project_tree_split_too_deep", "split products nested too deep",
     "podzielone obiekty zagnieżdżone zbyt głęboko"},
    {"txt_project_no_model_references", "No model references in \"%s\"", "Brak odwołań do modeli w \"%s\""},
    {"txt_project_unknown_file_type", "Unknown file type \"%s\"", "Nieznany typ pliku \"%s\""},
    {"txt_cache_entry_unreadable", "the entry \"ts_cache.bin\" cannot be read",
     "nie można odczytać pliku \"ts_cache.bin\" z archiwum"},
    {"txt_cache_entry_unreadable_because", "the entry \"ts_cache.bin\" cannot be read: %s",
     "nie można odczytać pliku \"ts_cache.bin\" z archiwum: %s"},
    {"txt_cache_entry_beyond_models",
     "the entry \"ts_cache.bin\" claims %d bytes, more than its models of %d bytes can give",
     "plik \"ts_cache.bin\" podaje %d bajtów, więcej, niż mogą dać jego modele o %d bajtach"},
    {"txt_cache_entry_beyond_stored",
     "the entry \"ts_cache.bin\" claims %d bytes, more than its %d stored bytes give of a cache",
     "plik \"ts_cache.bin\" podaje %d bajtów, więcej, niż jego %d zapisanych bajtów daje pamięci podręcznej"},
    {"txt_cache_entry_no_cache", "the entry \"ts_cache.bin\" is no model cache",
     "plik \"ts_cache.bin\" nie jest pamięcią podręczną modeli"},
    {"txt_relations_dump_refused", "the entry \"%s\" %s", "plik \"%s\" w archiwum %s"},
    {"txt_relations_dump_beyond_stored",
     "claims %d bytes, more than its %d stored bytes and its model of %d bytes give of a relations dump",
     "podaje %d bajtów, więcej, niż jego %d zapisanych bajtów i jego model o %d bajtach dają zapisowi "
     "relacji"},
    {"txt_relations_dump_beyond_relations",
     "claims %d bytes, more than the %d bytes the relations of its model give",
     "podaje %d bajtów, więcej niż %d bajtów, które dają relacje jego modelu"},
    {"txt_relations_dump_bad_byte", "holds a byte no relations dump holds at byte %d",
     "zawiera w bajcie %d bajt, którego nie ma żaden zapis relacji"},
    {"txt_relations_dump_too_many_lines",
     "names %s on more lines than its model has such relations, at byte %d",
     "wymienia %s w większej liczbie wierszy, niż jego model ma takich relacji, w bajcie %d"},
    {"txt_relations_dump_too_many_entries", "holds more than the %d entries its stored bytes give",
     "zawiera więcej niż %d wpisów, które dają jego zapisane bajty"},
    {"txt_relations_dump_too_many_objects",
     "lists more objects of %s than its model's such relations name, at byte %d",
     "wymienia więcej obiektów %s, niż wskazują takie relacje jego modelu, w bajcie %d"},
    {"txt_relations_dump_long_hash", "holds a hash of more than 20 digits at byte %d",
     "zawiera w bajcie %d skrót dłuższy niż 20 cyfr"},
    {"txt_relations_dump_long_name", "holds a relation name of more than 40 bytes at byte %d",
     "zawiera w bajcie %d nazwę relacji dłuższą niż 40 bajtów"},
    {"txt_classif_declares_16_bit", "the file declares %s but is written in 8-bit characters",
     "plik deklaruje %s, ale jest zapisany znakami 8-bitowymi"},
    {"txt_classif_encoding_unknown",
     "the encoding %s cannot be read (UTF-8, UTF-16, ISO-8859 and Windows-125x can)",
     "nie można odczytać kodowania %s (można odczytać UTF-8, UTF-16, ISO-8859 i Windows-125x)"},
    {"txt_classif_byte_without_character", "byte %d at %d has no character in %s",
     "bajt %d na pozycji %d nie ma znaku w %s"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(language_files)

// Found by a Polish user: the box saying why a file cannot be loaded quoted the reason in English
// (but for "not an IFC (STEP) file"). Each reason has its text in both languages, the English one
// as it always read, the Polish one with the same placeholders. Found next: the warnings of a file
// read all the same (no HEADER, an escape of no character, an ifczip of several IFC files), the
// wait window's "Reading file", the lines of the parts left out, the project container's refusals
// and why a classification file's encoding cannot be read were English in a Polish window.
BOOST_DATA_TEST_CASE(every_reason_a_file_does_not_load_reads_in_both_languages, bdata::make(reason_rows),
                     row) {
    Loaded english("English");
    Loaded polski("Polski");
    BOOST_TEST_REQUIRE(english.complete);
    BOOST_TEST_REQUIRE(polski.complete);
    BOOST_TEST_REQUIRE(english.texts.contains(row.key));
    BOOST_TEST_REQUIRE(polski.texts.contains(row.key));
    BOOST_TEST(english.texts.get(row.key).to_utf8() == row.english);
    BOOST_TEST(polski.texts.get(row.key).to_utf8() == row.polski);
    BOOST_TEST(same_placeholders(polski.texts.get(row.key), english.texts.get(row.key)));
}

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
