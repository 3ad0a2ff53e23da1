/*
 * Checks the English and Polish language files against each other and against texts the program
 * and its libraries carry in code. Two sources feed the checks: constant tables of keys and
 * expected texts compiled in here, and key lists read at run time from a message table and the
 * ribbon files in the source tree. Each test loads a language afresh through Loaded, requires or
 * expects its keys to be present, and then compares wording, placeholders or totals. The
 * data-driven tests turn each table row into a test case of its own, so one failing row does not
 * hide the others. Nothing is written, and no test depends on another having run first.
 */
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/message_format.h"
#include "core/text_reason.h"
#include "core/xml_tree.h"
#include "core/zip_file.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_swept_solids.h"
#include "platform/xlsx_library.h"
#include "project/cache_texts.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <ostream>
#include <set>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// Base names of the .lang files, which Loaded completes to a path such as
// <TESSALINE_LANG_DIR>/Polski.lang. Only the key-presence test runs over this array. The tests
// that compare two languages name English and Polski themselves, so a third name here would get
// its keys checked but not its wording.
const char* const languages[] = {"English", "Polski"};

// The keys of the numbered messages, from the table the message boxes are built from.
std::set<std::string> message_keys() {
    // The macro must expand to a string literal, as it is joined to the path by the compiler. A
    // table that cannot be opened makes the first getline fail and gives an empty set. No error is
    // raised here, so the caller has to check the size before it relies on the result.
    std::ifstream table(TESSALINE_SOURCE_DIR "/tools/data/kv_messages.txt");
    // A set, so a key used by several messages counts once. The size the caller checks is
    // therefore the number of distinct keys and not the number of table lines.
    std::set<std::string> keys;
    std::string line;
    // getline drops the line feed but would keep a carriage return. That does no harm here: the
    // key lies between two tabs, away from the line's end, and a line of a lone carriage return
    // has no tabs and is dropped below.
    while (std::getline(table, line)) {
        // Blank lines and lines starting with # carry no message. The # test has to come before
        // the tabs are looked at, since a commented-out row still has its tabs and would otherwise
        // give its key.
        if (line.empty() || line[0] == '#') continue;
        // The key is the second tab-separated column. For a line "12", tab, "UNABLE", tab, "text",
        // the first tab is at 2 and the second at 9, so the key starts at 3 and has 9 - 2 - 1 = 6
        // characters.
        const std::size_t a = line.find('\t');
        // With no tab in the line, a is npos and a + 1 wraps to 0, so this search starts at the
        // line's beginning, finds nothing either, and leaves both values at npos for the test
        // below to reject.
        const std::size_t b = line.find('\t', a + 1);
        // A row counts only if its second column is closed by a tab and is not empty. With tabs at
        // 2 and 3 the test is 3 > 3, which is false, so an empty key never enters the set. A row
        // of only two columns is dropped as well, since its key has no tab after it.
        if (a != std::string::npos && b != std::string::npos && b > a + 1)
            keys.insert(line.substr(a + 1, b - a - 1));
    }
    return keys;
}

// The keys of the ribbon commands' descriptions ("<item>.hint") in a language's ribbon file.
std::set<std::string> hint_keys(const std::string& language) {
    // Reads the ribbon file in the source tree, not the .lang file Loaded opens, so the caller can
    // compare what was written with what the loaded texts hold. A file that cannot be opened gives
    // an empty set without an error. For English the caller's size check catches that, and for
    // Polish every English key is then reported as missing.
    std::ifstream file(TESSALINE_SOURCE_DIR "/src/app/lang/" + language + ".ribbon.txt");
    std::set<std::string> keys;
    std::string line;
    while (std::getline(file, line)) {
        // The first equals sign ends the key, so further ones in the description do no harm. The
        // key is taken as it stands, without trimming: "open.hint = Opens" would give "open.hint "
        // with a space at its end, which does not end in .hint and is not collected.
        const std::size_t equals = line.find('=');
        // rfind with position 0 can match only at the very start of the line, which makes it a
        // prefix test that does not scan the rest. Without it a commented-out "//open.hint=..."
        // would be taken as the key "//open.hint". Lines without an equals sign, blank ones among
        // them, are skipped here too, so substr below always gets a real position.
        if (line.rfind("//", 0) == 0 || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        // The size test comes first because size() - 5 is unsigned and would wrap for a shorter
        // key. It also asks for more than five characters, so a bare ".hint" with no item before
        // it is refused. For "file.open.hint", 14 characters long, the last five are compared from
        // position 9. Other keys of the ribbon file, such as captions, are passed over.
        if (key.size() > 5 && key.compare(key.size() - 5, 5, ".hint") == 0) keys.insert(key);
    }
    return keys;
}

// One language's texts as loaded from its .lang file, together with the outcome of the load. Tests
// hold it as a local object, and the data-driven ones build it again for every row, so each case
// sees freshly read texts at the price of reading the files once per row.
struct Loaded {
    explicit Loaded(const std::string& language) {
        // Has to be set before load_file, because that one call reads the file and all it
        // includes. Set afterwards, it would come too late for the includes of this load.
        texts.confine_includes(true);
        // The result is kept and not asserted here, so each test decides what an incomplete load
        // means to it. Some tests require it before they look at a text. The others go straight to
        // their keys, where a file that was not read shows up as missing texts or as a wrong
        // total.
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
    // The key under which both language files must hold the text. It is also what a failing case
    // is reported by, so it should point to a single row of the table.
    const char* key;
    // Compared with the loaded text in full, character for character, so trailing spaces and line
    // feeds count: "Unknown entity: " ends in a space because a name follows it. An escape such as
    // \n here is a real line feed, and the text must hold a real line feed too once it is loaded.
    const char* english;
    // UTF-8, as it is compared with the result of to_utf8(), so this source must be compiled with
    // UTF-8 string literals. Groups such as {plik|pliki|plików} hold the Polish forms that go with
    // 1, 2 and 5. The row is compared with its braces in place, so get() is expected to return
    // them unresolved, and the choice of a form comes later than these tests look.
    const char* polski;
};
// Boost.Test prints the sample of a data-driven case when it reports a failure, so the row type
// needs an output operator for the tests below to compile. The key alone is printed: it identifies
// the row, while the two texts can run over several lines and appear in the failed comparison
// anyway.
std::ostream& operator<<(std::ostream& os, const Reason_Row& row) {
    return os << row.key;
}
// Each row pins the exact wording in both languages, so a text reworded in a .lang file has to be
// changed here in the same step. Long texts are split into adjacent literals that the compiler
// joins, and only a comma separates English from Polish: if that comma is lost, the two merge into
// one text and polski is left null. The order of rows does not affect the checks, but Boost
// numbers the cases by position, so a row inserted in the middle renumbers those after it.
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
     "Plik jest ucięty: kończy się po %d {rekordzie|rekordach|rekordach}, przed ENDSEC; sekcji DATA."},
    {"txt_step_string_coding_error_in_record",
     "A string of record %d holds a broken \\X2\\ or \\X4\\ escape:\n%s\n",
     "Tekst rekordu %d zawiera błędną sekwencję \\X2\\ lub \\X4\\:\n%s\n"},
    {"txt_step_record_too_long",
     "Record %d is longer than 256 MiB or holds more than 33,554,432 values:\n%s\n",
     "Rekord %d jest dłuższy niż 256 MiB lub zawiera więcej niż 33 554 432 wartości:\n%s\n"},
    {"txt_step_string_too_long", "A string of record %d is 4 GiB or longer:\n%s\n",
     "Tekst rekordu %d ma 4 GiB lub więcej:\n%s\n"},
    {"txt_step_list_too_long", "A list of record %d holds more than 16,777,216 items:\n%s\n",
     "Lista rekordu %d zawiera więcej niż 16 777 216 elementów:\n%s\n"},
    {"txt_step_bad_number",
     "A number of record %d is out of range (a real beyond 1.8E308 or an integer beyond "
     "2,147,483,647):\n%s\n",
     "Liczba rekordu %d jest poza zakresem (liczba rzeczywista powyżej 1.8E308 lub całkowita powyżej 2 147 "
     "483 647):\n%s\n"},
    {"txt_step_instance_number_too_large", "The instance number of record %d is beyond 4,294,967,295:\n%s\n",
     "Numer instancji rekordu %d przekracza 4 294 967 295:\n%s\n"},
    {"txt_step_list_too_deep", "Lists of record %d are nested more than 100 deep:\n%s\n",
     "Listy rekordu %d są zagnieżdżone głębiej niż na 100 poziomów:\n%s\n"},
    {"txt_step_reference_too_large", "A reference of record %d is beyond #4,294,967,295:\n%s\n",
     "Odwołanie rekordu %d przekracza #4 294 967 295:\n%s\n"},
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
    {"txt_step_loose_number",
     "Record %d (#%d) holds a number not written as a STEP real (no digit before its point, as in .5, or an "
     "exponent without digits or without a point before it, as in 1E or 1E3); it was read as the number it "
     "most likely means.",
     "Rekord %d (#%d) zawiera liczbę niezapisaną jak liczba rzeczywista STEP (bez cyfry przed kropką, jak "
     ".5, albo z wykładnikiem bez cyfr lub bez kropki przed nim, jak 1E lub 1E3); odczytano ją jako liczbę, "
     "którą najpewniej oznacza."},
    {"txt_step_undefined_references",
     "The file refers to %d records it never defines (%s); those references are left unset.",
     "Plik odwołuje się do %d {rekordu|rekordów|rekordów}, których nigdzie nie definiuje (%s); te odwołania "
     "pozostawiono puste."},
    {"txt_zip_several_ifc_entries",
     "The archive \"%s\" holds %d IFC files; only the first of them, \"%s\", was read.",
     "Archiwum \"%s\" zawiera %d {plik|pliki|plików} IFC; odczytano tylko pierwszy z nich, \"%s\"."},
    {"txt_zip_several_ifc_entries_first_with_data",
     "The archive \"%s\" holds %d IFC files; only \"%s\", the first of them that holds data, was read.",
     "Archiwum \"%s\" zawiera %d {plik|pliki|plików} IFC; odczytano tylko \"%s\", pierwszy z nich, "
     "który zawiera dane."},
    {"txt_left_out_complex_properties",
     "%s: %d members of its complex properties are left out; the sets of this file show %d rows at most.",
     "%s: pominięto %d {element|elementy|elementów} jego złożonych właściwości; zestawy tego pliku pokazują "
     "najwyżej %d {wiersz|wiersze|wierszy}."},
    {"txt_left_out_deep_placement", "%s: nested more than %d levels deep, left out with what it holds",
     "%s: zagnieżdżony głębiej niż %d {poziom|poziomy|poziomów}, pominięty wraz z zawartością"},
    {"txt_left_out_copies",
     "%s: left out under %d of the parents it is given to; the copies shown under several parents hold %d "
     "nodes at most",
     "%s: pominięty pod %d z przypisanych mu rodziców; kopie pokazywane pod kilkoma rodzicami mają najwyżej "
     "%d {węzeł|węzły|węzłów}"},
    {"txt_left_out_mapped_items",
     "%s: its mapped items place %d items, more than the %d one object may place.",
     "%s: jego elementy mapowane umieszczają %d {element|elementy|elementów}, więcej niż %d, które może "
     "umieścić jeden obiekt."},
    {"txt_left_out_face_set_triangles",
     "%s: %d of its %d triangles name points beyond the %d of its point list; they are left out.",
     "%s: %d z jego %d {trójkąta|trójkątów|trójkątów} wskazuje punkty poza %d {punktem|punktami|punktami} "
     "jego "
     "listy; zostały pominięte."},
    {"txt_left_out_face_set_pn_index_triangles",
     "%s: %d of its %d triangles name numbers beyond the %d of its PnIndex list; they are left out.",
     "%s: %d z jego %d {trójkąta|trójkątów|trójkątów} wskazuje numery poza %d {numerem|numerami|numerami} "
     "jego "
     "listy PnIndex; zostały pominięte."},
    {"txt_left_out_curve_segments",
     "%s: %d of its %d segments name points beyond the %d of its point list; those points are left out.",
     "%s: %d z jego %d {odcinka|odcinków|odcinków} wskazuje punkty poza %d {punktem|punktami|punktami} jego "
     "listy; te punkty zostały pominięte."},
    {"txt_alignment_length_below_zero", "%s: its %s is written as %s, below 0; it is read as %s.",
     "%s: jego %s zapisano jako %s, poniżej 0; odczytano jako %s."},
    {"txt_number_out_of_range",
     "%s: its number %s lies beyond what a number of its kind holds; it is read as no number, and what is "
     "built of it is left out.",
     "%s: jego liczba %s wykracza poza to, co mieści liczba jej rodzaju; odczytano ją jako brak liczby, a "
     "to, "
     "co z niej zbudowano, pominięto."},
    {"txt_value_out_of_range", "(out of range)", "(poza zakresem)"},
    {"txt_shape_points_not_finite", "its shape has points that are not finite numbers",
     "jego kształt ma punkty, które nie są skończonymi liczbami"},
    {"txt_more_numbers_out_of_range", "%d more records hold numbers beyond what their kind holds.",
     "%d {kolejny rekord zawiera|kolejne rekordy zawierają|kolejnych rekordów zawiera} liczby spoza zakresu "
     "ich rodzaju."},
    {"txt_reference_out_of_range",
     "%s: its reference %s lies beyond #4,294,967,295, the last number a record may have; it is read as a "
     "reference to a record the file never defines.",
     "%s: jego odwołanie %s wykracza poza #4 294 967 295, ostatni numer, jaki może mieć rekord; odczytano je "
     "jako odwołanie do rekordu, którego plik nie definiuje."},
    {"txt_record_number_out_of_range",
     "Record %d (#%s %s) is left out: its instance number lies beyond 4,294,967,295, the last a record may "
     "have.",
     "Rekord %d (#%s %s) pominięto: jego numer instancji wykracza poza 4 294 967 295, ostatni, jaki może "
     "mieć rekord."},
    {"txt_more_record_numbers_out_of_range",
     "%d more records are left out for instance numbers beyond 4,294,967,295.",
     "%d {kolejny rekord pominięto|kolejne rekordy pominięto|kolejnych rekordów pominięto} z powodu numerów "
     "instancji powyżej 4 294 967 295."},
    {"txt_unknown_record_type", "of a type not known", "nieznanego typu"},
    {"txt_left_out_mapped_endless", "%s: its mapped items map themselves again, or nest more than %d deep.",
     "%s: jego elementy mapowane mapują same siebie albo są zagnieżdżone głębiej niż %d "
     "{poziom|poziomy|poziomów}."},
    {"txt_left_out_mapped_triangles",
     "%s: its mapped items place %d triangles, more than the %d one object may place.",
     "%s: jego elementy mapowane umieszczają %d {trójkąt|trójkąty|trójkątów}, więcej niż %d, które może "
     "umieścić jeden obiekt."},
    {"txt_left_out_mapped_faceless",
     "%s: its mapped items place %d items without faces, more than the %d one object may place.",
     "%s: jego elementy mapowane umieszczają %d {element|elementy|elementów} bez ścian, więcej niż %d, które "
     "może "
     "umieścić jeden obiekt."},
    {"txt_left_out_model_items",
     "%s: its mapped items place %d items beyond the %d all objects together may place.",
     "%s: jego elementy mapowane umieszczają %d {element|elementy|elementów} ponad %d, które mogą umieścić "
     "wszystkie obiekty razem."},
    {"txt_left_out_not_built", "%s is not built: %s", "%s nie został zbudowany: %s"},
    {"txt_left_out_out_of_range", "%s is placed at coordinates out of range %s.",
     "%s jest umieszczony we współrzędnych spoza zakresu %s."},
    {"txt_coordinates_not_finite", "(not finite)", "(nieskończone)"},
    {"txt_left_out_far_box",
     "%s reaches coordinates out of range %s, more than %s m from the origin: it is left out of the view and "
     "of the model's box.",
     "%s sięga współrzędnych spoza zakresu %s, dalej niż %s m od początku układu: pominięto go w widoku i w "
     "obrysie modelu."},
    {"txt_mapping_scale_mended",
     "%s is placed through #%s %s, whose scale %s is not above 0: it is drawn at scale 1.",
     "%s jest umieszczony przez #%s %s, którego skala %s nie jest większa od 0: narysowano go w skali 1."},
    {"txt_left_out_no_faces",
     "%s has no faces: its %s makes none of what it is given (no area, no depth, or points that coincide).",
     "%s nie ma ścian: jego %s nie tworzy żadnej z tego, co otrzymał (brak pola, brak głębokości lub punkty, "
     "które się pokrywają)."},
    {"txt_length_unit_unusable",
     "The length unit #%d '%s' is converted by a factor of %s, which gives no length in metres; the file's "
     "lengths are read in metres.",
     "Jednostka długości #%d '%s' jest przeliczana współczynnikiem %s, który nie daje długości w metrach; "
     "długości pliku odczytano w metrach."},
    {"txt_length_unit_not_metre",
     "The length unit #%d is an SI unit named %s, not METRE; it is read as the metre with its prefix.",
     "Jednostka długości #%d jest jednostką SI o nazwie %s, nie METRE; odczytano ją jako metr z jej "
     "przedrostkiem."},
    {"txt_classif_file_refused", "The classification file \"%s\" cannot be read: %s",
     "Nie można odczytać pliku klasyfikacji \"%s\": %s"},
    {"txt_xml_fault_at", "%s at character %d", "%s przy znaku %d"},
    {"txt_xml_fault_mismatched_end_tag", "mismatched end tag",
     "znacznik zamykający nie pasuje do otwierającego"},
    {"txt_xml_fault_no_root", "no root element", "brak elementu głównego"},
    {"txt_xml_file_too_long", "longer than %d bytes: %s", "plik jest dłuższy niż %d {bajt|bajty|bajtów}: %s"},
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
    {"txt_project_more_files_than_entries",
     "the project names more files than the %d entries of its container",
     "projekt wymienia więcej plików niż %d {wpis|wpisy|wpisów} jego kontenera"},
    {"txt_project_list_too_large", "the entry \"%s\" claims %d bytes, more than a list of files takes",
     "plik \"%s\" w archiwum deklaruje %d {bajt|bajty|bajtów}, więcej, niż zajmuje lista plików"},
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
     "plik \"ts_cache.bin\" podaje %d {bajt|bajty|bajtów}, więcej, niż mogą dać jego modele o rozmiarze %d "
     "B"},
    {"txt_cache_entry_beyond_stored",
     "the entry \"ts_cache.bin\" claims %d bytes, more than its %d stored bytes give of a cache",
     "plik \"ts_cache.bin\" podaje %d {bajt|bajty|bajtów}, więcej, niż pamięć podręczna może uzyskać z %d "
     "{zapisanego bajtu|zapisanych bajtów|zapisanych bajtów}"},
    {"txt_cache_entry_no_cache", "the entry \"ts_cache.bin\" is no model cache",
     "plik \"ts_cache.bin\" nie jest pamięcią podręczną modeli"},
    {"txt_relations_dump_refused", "the entry \"%s\" %s", "plik \"%s\" w archiwum %s"},
    {"txt_relations_dump_beyond_stored",
     "claims %d bytes, more than its %d stored bytes and its model of %d bytes give of a relations dump",
     "podaje %d {bajt|bajty|bajtów}, więcej, niż dla zapisu relacji mogą dać jego zapisane bajty (%d) i jego "
     "model o rozmiarze %d B"},
    {"txt_relations_dump_beyond_relations",
     "claims %d bytes, more than the %d bytes the relations of its model give",
     "podaje %d {bajt|bajty|bajtów}, więcej niż %d, które dają relacje jego modelu"},
    {"txt_relations_dump_bad_byte", "holds a byte no relations dump holds at byte %d",
     "zawiera w bajcie %d bajt, którego nie ma żaden zapis relacji"},
    {"txt_relations_dump_too_many_lines",
     "names %s on more lines than its model has such relations, at byte %d",
     "wymienia %s w większej liczbie wierszy, niż jego model ma takich relacji, w bajcie %d"},
    {"txt_relations_dump_too_many_entries", "holds more than the %d entries its stored bytes give",
     "zawiera więcej wpisów, niż pozwalają jego zapisane bajty (%d)"},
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
    {"grid.cannot_write_named", "Cannot write %s: %s", "Nie można zapisać %s: %s"},
    {"txt_plugin_entry_not_copied", "cannot copy the entry \"%s\": %s",
     "nie można skopiować pliku \"%s\" z archiwum: %s"},
    // The regions of the code pages' names in the options dialog.
    {"txt_codepage_western_europe", "Western Europe", "Europa Zachodnia"},
    {"txt_codepage_central_europe", "Central Europe", "Europa Środkowa"},
    {"txt_codepage_south_europe", "South Europe", "Europa Południowa"},
    {"txt_codepage_baltic", "Baltic", "Bałtycki"},
    {"txt_codepage_cyrillic", "Cyrillic", "Cyrylica"},
    {"txt_codepage_arabic", "Arabic", "Arabski"},
    {"txt_codepage_greek", "Greek", "Grecki"},
    {"txt_codepage_hebrew", "Hebrew", "Hebrajski"},
    {"txt_codepage_turkish", "Turkish", "Turecki"},
    {"txt_codepage_nordic", "Nordic", "Nordycki"},
    {"txt_codepage_thai", "Thai", "Tajski"},
    {"txt_codepage_estonian", "Estonian", "Estoński"},
    {"txt_codepage_celtic", "Celtic", "Celtycki"},
    {"txt_codepage_romanian", "Romanian", "Rumuński"},
    {"txt_codepage_vietnamese", "Vietnamese", "Wietnamski"},
    {"txt_codepage_japanese", "Japanese", "Japoński"},
    // The reasons the lower floors carry up as keys and values: the XML parser's, the zip reader's, the
    // geometry builders' limits, the model cache reader's; and the project save's refusals.
    {"txt_xml_unknown_entity", "Unknown entity: %s; near line %d, column %d",
     "Nieznana encja: %s; w pobliżu wiersza %d, kolumny %d"},
    {"txt_xml_attribute_syntax", "Error in attribute processing near line %d, column %d",
     "Błąd w zapisie atrybutu w pobliżu wiersza %d, kolumny %d"},
    {"txt_xml_expected_close", "Expected > for tag <%s/> near line %d, column %d",
     "Oczekiwano > na końcu znacznika <%s/> w pobliżu wiersza %d, kolumny %d"},
    {"txt_xml_mismatched_close", "Mismatched close tag near line %d, column %d",
     "Znacznik zamykający nie pasuje do otwierającego w pobliżu wiersza %d, kolumny %d"},
    {"txt_xml_missing_end_tag", "Missing end tag near line %d, column %d",
     "Brak znacznika zamykającego w pobliżu wiersza %d, kolumny %d"},
    {"txt_xml_nesting_too_deep", "Elements nested too deeply near line %d, column %d",
     "Elementy zagnieżdżone zbyt głęboko w pobliżu wiersza %d, kolumny %d"},
    {"txt_zip_cannot_open_archive", "cannot open the archive", "nie można otworzyć archiwum"},
    {"txt_zip_cannot_read_directory", "cannot read the archive's directory",
     "nie można odczytać katalogu archiwum"},
    {"txt_zip_no_entry", "no entry %s", "archiwum nie zawiera pliku %s"},
    {"txt_zip_cannot_read_entry_info", "cannot read the entry's information",
     "nie można odczytać informacji o pliku w archiwum"},
    {"txt_zip_entry_too_large", "entry %s is too large to be read",
     "plik %s w archiwum jest zbyt duży, by go odczytać"},
    {"txt_zip_two_entries_named", "the archive holds two entries named \"%s\"",
     "archiwum zawiera dwa pliki o nazwie \"%s\""},
    {"txt_zip_entry_beyond_stored",
     "the entry \"%s\" claims %d bytes, more than its %d stored bytes can give",
     "plik \"%s\" w archiwum podaje %d {bajt|bajty|bajtów}, więcej, niż da się uzyskać z %d {zapisanego "
     "bajtu|zapisanych bajtów|zapisanych bajtów}"},
    {"txt_zip_directory_ends", "the archive's directory ends after %d of the %d entries it claims",
     "katalog archiwum kończy się po %d z %d {podanego w nim pliku|podanych w nim plików|podanych w nim "
     "plików}"},
    {"txt_zip_entries_share_data", "the entries \"%s\" and \"%s\" share their data",
     "pliki \"%s\" i \"%s\" w archiwum mają wspólne dane"},
    {"txt_zip_compression_unsupported", "the entry's compression is not supported",
     "metoda kompresji pliku w archiwum nie jest obsługiwana"},
    {"txt_zip_cannot_open_entry", "cannot open the entry", "nie można otworzyć pliku w archiwum"},
    {"txt_zip_encryption_unsupported", "the entry's encryption or compression is not supported",
     "szyfrowanie lub kompresja pliku w archiwum nie są obsługiwane"},
    {"txt_zip_no_password", "the entry is encrypted and no password was given",
     "plik w archiwum jest zaszyfrowany, a nie podano hasła"},
    {"txt_zip_wrong_password", "the entry is encrypted and the password does not fit",
     "plik w archiwum jest zaszyfrowany, a hasło nie pasuje"},
    {"txt_zip_checksum", "the entry's checksum does not match",
     "suma kontrolna pliku w archiwum się nie zgadza"},
    {"txt_zip_no_entry_open", "no entry is open", "żaden plik w archiwum nie jest otwarty"},
    {"txt_zip_other_size", "the entry gives another size than it claims",
     "plik w archiwum ma inny rozmiar, niż podaje"},
    {"txt_zip_more_than_size", "the entry gives more than its size",
     "plik w archiwum daje więcej danych, niż wynosi jego rozmiar"},
    {"txt_zip_larger_than", "the entry is larger than %d bytes",
     "plik w archiwum jest większy niż %d {bajt|bajty|bajtów}"},
    {"txt_zip_data_refused", "the entry's data is refused", "dane pliku w archiwum zostały odrzucone"},
    {"txt_zip_cannot_create", "cannot create %s", "nie można utworzyć %s"},
    {"txt_zip_cannot_write", "cannot write %s", "nie można zapisać %s"},
    {"txt_zip_leads_outside", "entry name %s leads outside the folder",
     "nazwa pliku %s w archiwum prowadzi poza folder"},
    {"txt_zip_cannot_create_folder", "cannot create the folder of %s", "nie można utworzyć folderu dla %s"},
    {"txt_limit_polygon_points", "A polygon of %d points is more than the %d one polygon may have.",
     "Wielokąt o %d {punkcie|punktach|punktach} to więcej niż %d {punkt|punkty|punktów}, które może mieć "
     "jeden wielokąt."},
    {"txt_limit_polygon_coincident",
     "A polygon of %d points has more than %d points that fall on earlier ones.",
     "Wielokąt o %d {punkcie|punktach|punktach} ma ponad %d {punkt|punkty|punktów} pokrywających się z "
     "wcześniejszymi."},
    {"txt_limit_profile_points", "A profile of more than %d points is more than one profile may have.",
     "Profil ma ponad %d {punkt|punkty|punktów}, więcej, niż może mieć jeden profil."},
    {"txt_limit_profile_nesting", "A profile is derived from profiles nested more than %d deep.",
     "Profil pochodzi od profili zagnieżdżonych na ponad %d {poziom|poziomy|poziomów}."},
    {"txt_limit_composite_points_of_file",
     "A composite curve of more than %d points is more than one curve of a file of this size may have.",
     "Krzywa złożona ma ponad %d {punkt|punkty|punktów}, więcej, niż może mieć jedna krzywa w pliku tej "
     "wielkości."},
    {"txt_limit_composite_points",
     "A composite curve of more than %d points is more than one curve may have.",
     "Krzywa złożona ma ponad %d {punkt|punkty|punktów}, więcej, niż może mieć jedna krzywa."},
    {"txt_limit_clothoid_segment_steps",
     "A clothoid segment of constant %g starting at %g is more than the %d steps of integration one "
     "clothoid's points may take.",
     "Odcinek klotoidy o stałej %g zaczynający się w %g wymaga ponad %d {krok|kroki|kroków} całkowania, a "
     "najwyżej tyle mogą zająć punkty jednej klotoidy."},
    {"txt_limit_clothoid_steps",
     "A clothoid of constant %g in %d points is more than the %d steps of integration one clothoid's points "
     "may take.",
     "Klotoida o stałej %g w %d {punkcie|punktach|punktach} wymaga ponad %d {krok|kroki|kroków} całkowania, "
     "a najwyżej tyle mogą zająć punkty jednej klotoidy."},
    {"txt_limit_clothoid_budget",
     "A clothoid of constant %g in %d points takes %d steps of integration, more than the %d left of the "
     "%d the clothoids of a file of %d records may take together.",
     "Klotoida o stałej %g w %d {punkcie|punktach|punktach} wymaga %d {kroku|kroków|kroków} całkowania, "
     "więcej niż pozostałe %d z %d, które mogą zająć razem klotoidy pliku o %d "
     "{rekordzie|rekordach|rekordach}."},
    {"txt_limit_curve_steps_budget",
     "A curve segment along a clothoid, a spiral or a cubic takes more steps of integration than are left of "
     "those the curves of a file of this size may take together.",
     "Segment krzywej wzdłuż klotoidy, spirali albo krzywej sześciennej wymaga więcej kroków całkowania, niż "
     "zostało z tych, które mogą zająć razem krzywe pliku tej wielkości."},
    {"txt_limit_layout_clothoid_intervals",
     "The transitions of its layout take more than the %d steps of integration one layout's points may take.",
     "Krzywe przejściowe jego układu wymagają ponad %d {krok|kroki|kroków} całkowania, a najwyżej tyle mogą "
     "zająć punkty jednego układu."},
    {"txt_limit_reference_along_directrix",
     "A sweep whose fixed reference runs along its directrix at every point has sections of no width.",
     "Bryła przeciągnięta, której stały kierunek odniesienia biegnie w każdym punkcie wzdłuż jej krzywej "
     "prowadzącej, ma przekroje zerowej szerokości."},
    {"txt_limit_spine_place_tests",
     "A sectioned spine of %d sections along %d points is more than the %d tests of where its sections lie "
     "one spine may take.",
     "Bryła z przekrojów wzdłuż osi o %d {przekroju|przekrojach|przekrojach} wzdłuż %d "
     "{punktu|punktów|punktów} "
     "wymaga ponad %d {sprawdzenie|sprawdzenia|sprawdzeń} położenia przekrojów, a najwyżej tyle może zająć "
     "jedna oś."},
    {"txt_limit_curve_cycle",
     "A curve that is one of its own parts (through its segments, its basis or base curve, or a placement "
     "along it) has no shape.",
     "Krzywa, która jest jedną ze swoich własnych części (przez swoje segmenty, krzywą bazową albo położenie "
     "wzdłuż siebie), nie ma kształtu."},
    {"txt_limit_curve_walk_points",
     "%s along a curve in %d steps is more than the %d points one curve of a file of this size may have.",
     "%s wzdłuż krzywej w %d {kroku|krokach|krokach} to więcej niż %d {punkt|punkty|punktów}, które może "
     "mieć "
     "jedna krzywa w pliku tej wielkości."},
    {"txt_limit_bspline_curve_knots",
     "A B-spline curve of %d knots is beyond the %d knots a B-spline curve may have.",
     "Krzywa B-spline o %d {węźle|węzłach|węzłach} przekracza %d {węzeł|węzły|węzłów}, które może mieć "
     "krzywa B-spline."},
    {"txt_limit_bspline_surface_knots",
     "A B-spline surface of %d knots is beyond the %d knots a B-spline surface may have.",
     "Powierzchnia B-spline o %d {węźle|węzłach|węzłach} przekracza %d {węzeł|węzły|węzłów}, które może mieć "
     "powierzchnia B-spline."},
    {"txt_limit_kind_revolution", "A revolution", "Bryła obrotowa"},
    {"txt_limit_kind_sweep", "A sweep", "Bryła przeciągnięta wzdłuż krzywej"},
    {"txt_limit_kind_swept_disk", "A swept disk", "Bryła rurowa"},
    {"txt_limit_kind_gradient_curve", "A gradient curve", "Krzywa niwelety"},
    {"txt_limit_kind_sectioned_solid", "A sectioned solid", "Bryła z przekrojów"},
    {"txt_limit_kind_sectioned_spine", "A sectioned spine", "Bryła z przekrojów wzdłuż osi"},
    {"txt_limit_kind_extrusion", "An extrusion", "Bryła wyciągnięta"},
    {"txt_limit_kind_tapered_extrusion", "A tapered extrusion", "Bryła wyciągnięta zbieżnie"},
    {"txt_limit_swept_budget",
     "%s of %d faces is more than the %d left of the %d faces the swept solids of a file of %d records may "
     "have together.",
     "%s o %d {ścianie|ścianach|ścianach} to więcej niż pozostałe %d z %d {ściany|ścian|ścian}, które mogą "
     "mieć razem bryły przeciągnięte pliku o %d {rekordzie|rekordach|rekordach}."},
    {"txt_limit_tessellated_budget",
     "A face of %d triangles is more than the %d left of the %d triangles the faces of the boundary "
     "representations and face sets of a file of %d records may have together.",
     "Ściana o %d {trójkącie|trójkątach|trójkątach} to więcej niż pozostałe %d z %d "
     "{trójkąta|trójkątów|trójkątów}, które mogą mieć razem ściany reprezentacji brzegowych i zbiorów ścian "
     "pliku o %d {rekordzie|rekordach|rekordach}."},
    {"txt_limit_tessellated_repeats",
     "A face of %d triangles listed %d times more is more than the %d left of the %d triangles the faces of "
     "the boundary representations and face sets of a file of %d records may have together.",
     "Ściana o %d {trójkącie|trójkątach|trójkątach} wymieniona jeszcze %d {raz|razy|razy} to więcej niż "
     "pozostałe %d z %d {trójkąta|trójkątów|trójkątów}, które mogą mieć razem ściany reprezentacji "
     "brzegowych "
     "i zbiorów ścian pliku o %d {rekordzie|rekordach|rekordach}."},
    {"txt_limit_tessellated_shell",
     "A shell of %d triangles, built for another solid and copied for this one, is more than the %d left of "
     "the %d triangles the faces of the boundary representations and face sets of a file of %d records may "
     "have together.",
     "Powłoka o %d {trójkącie|trójkątach|trójkątach}, zbudowana dla innej bryły i skopiowana dla tej, to "
     "więcej niż pozostałe %d z %d {trójkąta|trójkątów|trójkątów}, które mogą mieć razem ściany "
     "reprezentacji brzegowych i zbiorów ścian pliku o %d {rekordzie|rekordach|rekordach}."},
    {"txt_limit_advanced_poly_loop",
     "The advanced face #%d is bounded by a poly loop on a surface that is not a plane: its points do not "
     "tell "
     "where the face runs between them.",
     "Ściana zaawansowana #%d jest ograniczona pętlą wielokątową na powierzchni, która nie jest płaszczyzną: "
     "jej punkty nie mówią, którędy ściana biegnie między nimi."},
    {"txt_limit_swept_faces",
     "%s of %d points in %d steps is more than the %d faces one swept solid may have.",
     "%s o %d {punkcie|punktach|punktach} w %d {kroku|krokach|krokach} to więcej niż %d "
     "{ściana|ściany|ścian}, które może mieć jedna bryła przeciągnięta."},
    {"txt_limit_swept_faces_more",
     "%s of %d faces and %d points in %d steps more is more than the %d faces one swept solid may have.",
     "%s o %d {ścianie|ścianach|ścianach} i kolejnych %d {punkcie|punktach|punktach} w %d "
     "{kroku|krokach|krokach} to więcej niż %d {ściana|ściany|ścian}, które może mieć jedna bryła "
     "przeciągnięta."},
    {"txt_cache_at_offset", "%s at offset %d", "%s (w bajcie %d)"},
    {"txt_cache_tree_item_without_node", "a tree item without its node", "element drzewa bez swojego węzła"},
    {"txt_cache_trees_too_deep", "object trees nested too deep", "drzewa obiektów zagnieżdżone zbyt głęboko"},
    {"txt_cache_tree_node_without_record", "a tree node without its record",
     "węzeł drzewa bez swojego rekordu"},
    {"txt_cache_ends_before_model_end", "the cache ends before the model's end",
     "pamięć podręczna kończy się przed końcem modelu"},
    {"txt_cache_boxes_without_block", "the products' boxes without their block",
     "prostopadłościany otaczające obiektów bez swojego bloku"},
    {"txt_cache_unknown_item_without_block", "an unknown item without its block",
     "nieznany element bez swojego bloku"},
    {"txt_cache_items_out_of_step", "entity items out of step with the first walk",
     "elementy encji niezgodne z pierwszym przejściem"},
    {"txt_cache_property_record_damaged", "a property record that a record refers to is damaged",
     "uszkodzony rekord właściwości, do którego odwołuje się inny rekord"},
    {"txt_cache_id_outside_tables", "an entity id outside the cache's tables",
     "identyfikator encji spoza tabel pamięci podręcznej"},
    {"txt_cache_two_entities_of_one_id", "two entities of one id", "dwie encje o tym samym identyfikatorze"},
    {"txt_cache_record_without_id", "an entity record without its id",
     "rekord encji bez swojego identyfikatora"},
    {"txt_cache_items_off_index", "entity items that do not follow the cache's index",
     "elementy encji niezgodne z indeksem pamięci podręcznej"},
    {"txt_cache_file_list_without_block", "a file list without its block", "lista plików bez swojego bloku"},
    {"txt_cache_revisions_nested", "revisions nested in revisions", "rewizje zagnieżdżone w rewizjach"},
    {"txt_cache_rotation_count_past_record", "a rotation count past its record",
     "liczba obrotów wykraczająca poza swój rekord"},
    {"txt_cache_file_count_past_block", "a file count past its block",
     "liczba plików wykraczająca poza swój blok"},
    {"txt_cache_record_in_run_failed", "a record in the run at offset %d: %s",
     "rekord serii zaczynającej się w bajcie %d: %s"},
    {"txt_cache_mesh_failed", "a mesh at offset %d: %s", "siatka w bajcie %d: %s"},
    {"txt_cache_record_failed", "a record at offset %d: %s", "rekord w bajcie %d: %s"},
    {"txt_cache_shorter_than_header", "the cache is shorter than its header",
     "pamięć podręczna jest krótsza niż jej nagłówek"},
    {"txt_cache_no_header", "the cache has no model-cache header",
     "pamięć podręczna nie ma nagłówka pamięci podręcznej modelu"},
    {"txt_cache_newer", "the cache was written by a newer program",
     "pamięć podręczną zapisała nowsza wersja programu"},
    {"txt_cache_out_of_memory", "the cache needs more memory than there is",
     "za mało pamięci, by odczytać pamięć podręczną"},
    {"txt_cache_checksum", "the cache's checksum does not match: it was changed after it was saved",
     "suma kontrolna pamięci podręcznej się nie zgadza: zmieniono ją po zapisaniu"},
    {"txt_cache_too_large", "the cache is 4 GiB or more", "pamięć podręczna ma 4 GiB lub więcej"},
    {"txt_cache_file_unreadable", "the cache file cannot be read",
     "nie można odczytać pliku pamięci podręcznej"},
    {"txt_cache_read_past_end", "read past the end of the binary data",
     "odczyt poza końcem danych binarnych"},
    {"txt_cache_placement_number",
     "a placement's coordinate, distance or offset is no number (the cache is damaged)",
     "współrzędna, odległość albo przesunięcie umiejscowienia nie jest liczbą (pamięć podręczna jest "
     "uszkodzona)"},
    {"txt_save_cannot_read_container", "cannot read tsf \"%s\"", "nie można odczytać pliku TSF \"%s\""},
    {"txt_save_cannot_read_ifczip", "Cannot read ifc_zip \"%s\"", "Nie można odczytać pliku IFCZIP \"%s\""},
    {"txt_save_entry_cut_short", "cannot read the whole entry \"%s\" of \"%s\"",
     "nie można odczytać całego pliku \"%s\" z archiwum \"%s\""},
    {"txt_save_no_cache_file", "cannot make the temporary file of the model cache",
     "nie można utworzyć pliku tymczasowego pamięci podręcznej modelu"},
    {"txt_save_no_model", "no model to save", "brak modelu do zapisania"},
    {"txt_save_cannot_create_beside", "Cannot create a file beside \"%s\"",
     "Nie można utworzyć pliku obok \"%s\""},
    {"txt_save_cannot_write_in_step", "Cannot write file \"%s\": %s (%s); the file there is kept.",
     "Nie można zapisać pliku \"%s\": %s (%s); dotychczasowy plik pozostaje bez zmian."},
    {"txt_save_cannot_write", "Cannot write file \"%s\": %s; the file there is kept.",
     "Nie można zapisać pliku \"%s\": %s; dotychczasowy plik pozostaje bez zmian."},
    {"txt_save_cannot_rename",
     "Cannot rename file\nfrom \"%s\"\nto \"%s\"\nThe saved project is kept in the first file.",
     "Nie można zmienić nazwy pliku\nz \"%s\"\nna \"%s\"\nZapisany projekt pozostaje w pierwszym pliku."},
    {"txt_save_tss_not_whole", "Cannot write file \"%s\" whole; the file there is kept.",
     "Nie można zapisać całego pliku \"%s\"; dotychczasowy plik pozostaje bez zmian."},
    // The system's reasons and the zip writer's steps that the save refusals above name.
    {"txt_errno_enospc", "No space left on device", "Brak miejsca na urządzeniu"},
    {"txt_errno_eacces", "Permission denied", "Brak dostępu"},
    {"txt_errno_eperm", "Operation not permitted", "Operacja niedozwolona"},
    {"txt_errno_erofs", "Read-only file system", "System plików tylko do odczytu"},
    {"txt_errno_enoent", "No such file or directory", "Nie ma takiego pliku ani katalogu"},
    {"txt_errno_eexist", "File exists", "Plik już istnieje"},
    {"txt_errno_eisdir", "Is a directory", "To jest katalog"},
    {"txt_errno_enotdir", "Not a directory", "To nie jest katalog"},
    {"txt_errno_edquot", "Disk quota exceeded", "Przekroczono przydział miejsca na dysku"},
    {"txt_errno_eio", "Input/output error", "Błąd wejścia/wyjścia"},
    {"txt_errno_enametoolong", "File name too long", "Za długa nazwa pliku"},
    {"txt_errno_emfile", "Too many open files", "Za dużo otwartych plików"},
    {"txt_errno_efbig", "File too large", "Plik jest za duży"},
    {"txt_zip_step_open", "zipOpen", "otwieranie archiwum"},
    {"txt_zip_step_begin_entry", "begin_write_file", "rozpoczynanie pliku w archiwum"},
    {"txt_zip_step_write", "write_file", "zapisywanie pliku w archiwum"},
    {"txt_zip_step_write_whole", "write_whole_file", "zapisywanie całego pliku w archiwum"},
    {"txt_zip_step_close", "zipClose", "zamykanie archiwum"},
    // Qt's own reasons a grid's CSV file cannot be saved, the comparison export's refusals and the
    // workbook writer's reasons, the model's reasons a cache's records cannot be made.
    {"txt_qt_file_is_folder", "Filename refers to a directory", "Nazwa pliku wskazuje katalog"},
    {"txt_qt_file_not_writable", "Existing file %s is not writable",
     "Istniejący plik %s jest tylko do odczytu"},
    {"txt_compare_cannot_create_beside", "cannot create a file beside %s: %s",
     "nie można utworzyć pliku obok %s: %s"},
    {"txt_compare_cannot_write", "cannot write %s: %s; the file there is kept",
     "nie można zapisać %s: %s; dotychczasowy plik pozostaje bez zmian"},
    {"txt_compare_cannot_create_workbook", "cannot create the workbook %s",
     "nie można utworzyć skoroszytu %s"},
    {"txt_compare_cannot_add_sheet", "cannot add a sheet", "nie można dodać arkusza"},
    {"txt_compare_cannot_write_workbook", "cannot write %s: %s", "nie można zapisać skoroszytu %s: %s"},
    {"txt_xlsx_error_memory", "Memory error, failed to malloc() required memory.",
     "Błąd pamięci: nie udało się przydzielić potrzebnej pamięci."},
    {"txt_xlsx_error_creating_file", "Error creating output xlsx file. Usually a permissions error.",
     "Błąd tworzenia pliku xlsx, zwykle z powodu braku uprawnień."},
    {"txt_xlsx_error_creating_tmpfile", "Error encountered when creating a tmpfile during file assembly.",
     "Błąd tworzenia pliku tymczasowego podczas składania pliku xlsx."},
    {"txt_xlsx_error_reading_tmpfile", "Error reading a tmpfile.", "Błąd odczytu pliku tymczasowego."},
    {"txt_xlsx_error_zip_operation", "Zip generic error ZIP_ERRNO while creating the xlsx file.",
     "Ogólny błąd archiwum ZIP (ZIP_ERRNO) podczas tworzenia pliku xlsx."},
    {"txt_xlsx_error_zip_parameter", "Zip error ZIP_PARAMERROR while creating the xlsx file.",
     "Błąd archiwum ZIP (ZIP_PARAMERROR) podczas tworzenia pliku xlsx."},
    {"txt_xlsx_error_zip_bad_file", "Zip error ZIP_BADZIPFILE (use_zip64 option may be required).",
     "Błąd archiwum ZIP (ZIP_BADZIPFILE; może być potrzebna opcja use_zip64)."},
    {"txt_xlsx_error_zip_internal", "Zip error ZIP_INTERNALERROR while creating the xlsx file.",
     "Wewnętrzny błąd archiwum ZIP (ZIP_INTERNALERROR) podczas tworzenia pliku xlsx."},
    {"txt_xlsx_error_zip_add", "File error or unknown zip error when adding sub file to xlsx file.",
     "Błąd pliku lub nieznany błąd archiwum ZIP podczas dodawania pliku do pliku xlsx."},
    {"txt_xlsx_error_zip_close", "Unknown zip error when closing xlsx file.",
     "Nieznany błąd archiwum ZIP podczas zamykania pliku xlsx."},
    {"txt_cache_waiting_record_of_no_class", "a waiting record of no class", "oczekujący rekord bez klasy"},
    {"txt_cache_damaged_property_record", "a damaged property record", "uszkodzony rekord właściwości"},
    {"txt_cache_held_row_names_nothing", "a held row names no set or caption",
     "zachowany wiersz nie wskazuje zestawu ani podpisu"},
    {"txt_cache_held_row_before_set", "a held row comes before its set",
     "zachowany wiersz przed swoim zestawem"},
    {"txt_cache_held_rows_took_fewer_ids", "held rows took fewer ids than their run holds",
     "zachowane wiersze zajęły mniej identyfikatorów, niż ma ich seria"},
    {"txt_cache_no_id_left_in_run", "no id left in the run for an %s",
     "w serii nie został identyfikator dla nowego elementu (%s)"},
    {"txt_cache_entity_table_refused_row", "the entity table refused an %s",
     "tabela encji odrzuciła nowy element (%s)"},
    {"txt_cache_row_kind_attribute_row", "attribute row", "wiersz atrybutu"},
    {"txt_cache_row_kind_attribute_set", "attribute set", "zestaw atrybutów"},
    {"txt_cache_row_kind_property_set", "property set", "zestaw właściwości"},
    {"txt_cache_row_kind_attribute_group", "attribute group", "grupa atrybutów"},
    {"txt_cache_entity_id_out_of_range", "entity id out of range: %d",
     "identyfikator encji poza zakresem: %d"},
    {"txt_cache_entity_table_refused_entity", "the entity table refused a new entity",
     "tabela encji odrzuciła nową encję"},
    // The system loader's reasons a plug-in file is no library, which the plug-in manager quotes.
    {"txt_loader_file_too_short", "file too short", "plik jest za krótki"},
    {"txt_loader_cannot_read_file_data", "cannot read file data", "nie można odczytać danych pliku"},
    {"txt_loader_invalid_elf_header", "invalid ELF header", "nieprawidłowy nagłówek ELF"},
    {"txt_loader_cannot_open_shared_object", "cannot open shared object file",
     "nie można otworzyć biblioteki współdzielonej"},
    {"txt_loader_undefined_symbol", "undefined symbol", "niezdefiniowany symbol"},
    {"txt_loader_wrong_elf_class", "wrong ELF class", "niewłaściwa klasa ELF"},
    {"txt_loader_elf_version", "ELF file version does not match current one",
     "wersja pliku ELF nie zgadza się z obecną"},
    {"txt_loader_only_dyn_and_exec", "only ET_DYN and ET_EXEC can be loaded",
     "można wczytać tylko pliki ET_DYN i ET_EXEC"},
};

// The reasons the lower floors carry as a key and an English text, which a run without language
// files shows: the English file must say the same.
struct Carried_Row {
    // Points to the program's own constant, so the test compares the language file with what the
    // program really carries and not with a second copy typed here. The row does not own it.
    // Storing the address does not read the object, so this table does not depend on the order in
    // which constants of other source files are initialized. It must not be null, as both the
    // printing and the test follow it.
    const Reason_Text* text;
};
// The reason for wrapping a single pointer in a struct: a bare pointer would be printed as an
// address, which says nothing about the row that failed. With a type of its own the row can print
// the key of the reason it points to.
std::ostream& operator<<(std::ostream& os, const Carried_Row& row) {
    return os << row.text->key;
}
// The rows name the constants themselves, so renaming or removing one breaks the build here
// instead of leaving a stale key behind. Adding one is not noticed, as nothing derives this list:
// a new reason needs a row here, a text in both language files, and a row in reason_rows if its
// Polish wording is to be pinned. For a reason in both tables, a change of its English text
// touches the constant, the English file and its row in reason_rows.
const Carried_Row carried_rows[] = {
    {&xml_reason_unknown_entity},
    {&xml_reason_attribute_syntax},
    {&xml_reason_expected_close},
    {&xml_reason_mismatched_close},
    {&xml_reason_missing_end_tag},
    {&xml_reason_nesting_too_deep},
    {&zip_reason_cannot_open_archive},
    {&zip_reason_cannot_read_directory},
    {&zip_reason_no_entry},
    {&zip_reason_cannot_read_entry_info},
    {&zip_reason_entry_too_large},
    {&zip_reason_two_entries_named},
    {&zip_reason_entry_beyond_stored},
    {&zip_reason_directory_ends},
    {&zip_reason_entries_share_data},
    {&zip_reason_compression_unsupported},
    {&zip_reason_cannot_open_entry},
    {&zip_reason_encryption_unsupported},
    {&zip_reason_damaged},
    {&zip_reason_no_password},
    {&zip_reason_wrong_password},
    {&zip_reason_checksum},
    {&zip_reason_no_entry_open},
    {&zip_reason_other_size},
    {&zip_reason_more_than_size},
    {&zip_reason_larger_than},
    {&zip_reason_data_refused},
    {&zip_reason_cannot_create},
    {&zip_reason_cannot_write},
    {&zip_reason_leads_outside},
    {&zip_reason_cannot_create_folder},
    {&OpenGL::limit_polygon_points},
    {&OpenGL::limit_polygon_coincident},
    {&swept_kind_revolution},
    {&swept_kind_sweep},
    {&swept_kind_swept_disk},
    {&swept_kind_sectioned_solid},
    {&swept_kind_sectioned_spine},
    {&swept_kind_extrusion},
    {&swept_kind_tapered_extrusion},
    {&cache_at_offset},
    {&cache_tree_item_without_node},
    {&cache_trees_too_deep},
    {&cache_tree_node_without_record},
    {&cache_ends_before_model_end},
    {&cache_boxes_without_block},
    {&cache_unknown_item_without_block},
    {&cache_items_out_of_step},
    {&cache_property_record_damaged},
    {&cache_id_outside_tables},
    {&cache_two_entities_of_one_id},
    {&cache_record_without_id},
    {&cache_items_off_index},
    {&cache_file_list_without_block},
    {&cache_revisions_nested},
    {&cache_rotation_count_past_record},
    {&cache_file_count_past_block},
    {&cache_record_in_run_failed},
    {&cache_mesh_failed},
    {&cache_record_failed},
    {&cache_shorter_than_header},
    {&cache_no_header},
    {&cache_newer},
    {&cache_out_of_memory},
    {&cache_checksum},
    {&cache_too_large},
    {&cache_file_unreadable},
    {&cache_read_past_end},
};

// The workbook writer's reasons a comparison is not exported, whose English texts are the writer's
// own.
struct Workbook_Error_Row {
    // The error code of libxlsxwriter, handed to lxw_strerror in the test to get the library's own
    // message. The row holds no English text itself, so a code and its key are paired here only by
    // being written side by side.
    lxw_error error;
    // Each of these keys also stands in reason_rows, which pins its English and Polish texts. The
    // English file, the table and the library therefore have to agree on the same wording.
    const char* key;
};
// Prints the key and not the error code, because the key can be searched for in the language files
// while the code would appear as a plain number.
std::ostream& operator<<(std::ostream& os, const Workbook_Error_Row& row) {
    return os << row.key;
}
// Pairs the library's failure codes with the texts shown for them. For LXW_ERROR_READING_TMPFILE
// the English file must hold, under txt_xlsx_error_reading_tmpfile, just what the library says,
// and reason_rows gives that as "Error reading a tmpfile." If the library's wording changes, both
// the English file and reason_rows have to follow it.
const Workbook_Error_Row workbook_error_rows[] = {
    {LXW_ERROR_MEMORY_MALLOC_FAILED, "txt_xlsx_error_memory"},
    {LXW_ERROR_CREATING_XLSX_FILE, "txt_xlsx_error_creating_file"},
    {LXW_ERROR_CREATING_TMPFILE, "txt_xlsx_error_creating_tmpfile"},
    {LXW_ERROR_READING_TMPFILE, "txt_xlsx_error_reading_tmpfile"},
    {LXW_ERROR_ZIP_FILE_OPERATION, "txt_xlsx_error_zip_operation"},
    {LXW_ERROR_ZIP_PARAMETER_ERROR, "txt_xlsx_error_zip_parameter"},
    {LXW_ERROR_ZIP_BAD_ZIP_FILE, "txt_xlsx_error_zip_bad_file"},
    {LXW_ERROR_ZIP_INTERNAL_ERROR, "txt_xlsx_error_zip_internal"},
    {LXW_ERROR_ZIP_FILE_ADD, "txt_xlsx_error_zip_add"},
    {LXW_ERROR_ZIP_CLOSE, "txt_xlsx_error_zip_close"},
};

} // namespace

// The suite's name is the handle for running these tests alone, as in --run_test=language_files.
// The tests only read the constant tables and build their own objects, so they can be run singly
// or in any order.
BOOST_AUTO_TEST_SUITE(language_files)

// The XML parser's reasons quoted in a project container's refusal, the zip reader's, the geometry
// builders' limits and the model cache reader's reasons were English in a Polish window: they are
// carried up as a key and values now. Each key's English text in the files is the program's own, and
// the table above gives each its Polish text.
BOOST_DATA_TEST_CASE(every_carried_reason_reads_in_english_as_the_program_gives_it, bdata::make(carried_rows),
                     row) {
    // Both files are read again for every row. A required check that fails ends the case of this
    // row only, and the remaining rows still run and report.
    Loaded english("English");
    Loaded polski("Polski");
    // Only the English load is required to be complete. For Polish the check further down that the
    // key is present is enough: if the part of the file that holds it was not read, the case stops
    // there.
    BOOST_TEST_REQUIRE(english.complete);
    // Presence is required before the text is fetched, so a missing key is reported as missing and
    // not as a text that differs.
    BOOST_TEST_REQUIRE(english.texts.contains(row.text->key));
    // The English file must repeat the program's constant exactly. A run without language files
    // shows the constant and a run with them shows the file's text, so any difference here would
    // make the same fault read in two ways.
    BOOST_TEST(english.texts.get(row.text->key) == UnicodeString(row.text->english));
    BOOST_TEST_REQUIRE(polski.texts.contains(row.text->key));
    // The program fills in the same values whatever the language, so the Polish text must take
    // what the English one takes: "no entry %s" needs a Polish text with one %s. The comparison is
    // made with the constant and not with the English file's text, so it still measures Polish
    // against the right model when the check of the English wording above has failed, as that one
    // does not stop the case.
    BOOST_TEST(same_placeholders(polski.texts.get(row.text->key), UnicodeString(row.text->english)));
    // Catches an entry copied into the Polish file and left in English. Such an entry is present
    // and has the right placeholders, so it passes the two checks before this one and fails only
    // here. It follows that no reason in carried_rows may have a Polish text spelled just like its
    // English one.
    BOOST_TEST(polski.texts.get(row.text->key) != UnicodeString(row.text->english));
}

// Found by a Polish user: the box saying why a file cannot be loaded quoted the reason in English
// (but for "not an IFC (STEP) file"). Each reason has its text in both languages, the English one
// as it always read, the Polish one with the same placeholders. Found next: the warnings of a file
// read all the same (no HEADER, an escape of no character, an ifczip of several IFC files), the
// wait window's "Reading file", the lines of the parts left out, the project container's refusals
// and why a classification file's encoding cannot be read were English in a Polish window.
BOOST_DATA_TEST_CASE(every_reason_a_file_does_not_load_reads_in_both_languages, bdata::make(reason_rows),
                     row) {
    // A broken language file fails this case once for each row, so a long run of failures with the
    // same first message points to one fault in the file and not to many wrong texts.
    Loaded english("English");
    Loaded polski("Polski");
    BOOST_TEST_REQUIRE(english.complete);
    // Both loads must be complete here, since both texts are compared in full. Stopping at this
    // point keeps a file or an include that was not read from being reported as a missing key.
    BOOST_TEST_REQUIRE(polski.complete);
    BOOST_TEST_REQUIRE(english.texts.contains(row.key));
    // Required for Polish as well as English, because the comparisons below fetch both texts and
    // would say little about a key that is not there.
    BOOST_TEST_REQUIRE(polski.texts.contains(row.key));
    // This check and the next one do not stop the case, so a row whose wording is off in both
    // languages reports both differences in a single run.
    BOOST_TEST(english.texts.get(row.key).to_utf8() == row.english);
    // Compares the raw Polish text, plural groups included. A corrected ending or an added form in
    // the language file therefore fails until the row is changed with it.
    BOOST_TEST(polski.texts.get(row.key).to_utf8() == row.polski);
    // Guards the table as much as the files. If a %d were lost from the Polish file and from its
    // row alike, the two exact comparisons above would still pass, and only this one would fail.
    // Plural groups must not count as a difference: "nested more than %d levels deep" and its
    // Polish text with {poziom|poziomy|poziomów} after the %d both take the one number.
    BOOST_TEST(same_placeholders(polski.texts.get(row.key), english.texts.get(row.key)));
}

// The comparison export quoted the workbook writer's reasons in English in a Polish window; in
// English they read as the writer gives them.
BOOST_DATA_TEST_CASE(the_workbook_writers_reasons_read_in_english_as_the_writer_gives_them,
                     bdata::make(workbook_error_rows), row) {
    // English alone is loaded, because the library's messages are English and there is nothing to
    // hold a Polish text against. The Polish wording of these keys is pinned through reason_rows.
    Loaded english("English");
    // Stands in for a check of the whole load: what matters to this row is that its key was read.
    BOOST_TEST_REQUIRE(english.texts.contains(row.key));
    // The message is asked of the library while the test runs, through the program's own
    // xlsx_library(), so the check follows the library in use and not a copy of its texts.
    // Wrapping the result in std::string makes this a comparison of characters and not of
    // pointers.
    BOOST_TEST(english.texts.get(row.key).to_utf8() == std::string(xlsx_library().lxw_strerror(row.error)));
}

// Runs once per name in languages and checks presence only, not wording. The keys come from three
// places: the program's kv_text table, the message table in the source tree, and a short list
// written out at the end. The first two are collected at run time, so a key added there is checked
// without any change here. Both also have a minimum number, because a loop over an empty list
// would pass without having tested anything.
BOOST_DATA_TEST_CASE(every_text_of_the_controls_and_messages_is_translated, bdata::make(languages),
                     language) {
    Loaded file(language);
    BOOST_TEST_REQUIRE(file.complete); // the file and all it includes were read
    // Counts the keys really looked up. kv_text_count() would not do for the check below, as it
    // includes the entries that are skipped for having no key.
    int checked = 0;
    for (int i = 0; i < kv_text_count(); ++i) {
        const std::string key = kv_text_key(i);
        // An entry with an empty key names no text that a language file could hold, so it is
        // neither looked up nor counted.
        if (key.empty()) continue;
        // The second argument makes a failure name the missing key. The check does not stop the
        // case, so one run lists every key the language lacks and not just the first.
        BOOST_TEST(file.texts.contains(key.c_str()), key);
        ++checked;
    }
    // The message keys do not depend on the language: the same table is read in both runs, and
    // each language file has to cover the whole of it.
    const std::set<std::string> messages = message_keys();
    // Fails when the table could not be opened or no longer has its key in the second column,
    // either of which would leave the set empty or nearly so and the loop below with little to
    // check. The bound is a floor and not the exact number, so messages can be added without
    // touching it.
    BOOST_TEST(messages.size() > 50u);
    for (const std::string& key : messages)
        BOOST_TEST(file.texts.contains(key.c_str()), key);
    // The same guard for the first loop: if kv_text_count() gave 0, or most entries came without a
    // key, no lookup would fail and the test would pass on nothing. With 80 keys checked it still
    // fails, and with 81 it passes.
    BOOST_TEST(checked > 80);
    // These keys are looked up by name, whether or not the two lists above hold them. A key that
    // the program uses directly, without an entry in either list, can be covered by adding it
    // here.
    for (const char* key : {"txt_m", "txt_kg", "txt_szt", "undo.undo", "undo.redo", "program.restart_failed",
                            "txt_save_log_as", "undo.rotate_model", "undo.move_model", "undo.zoom_all"})
        BOOST_TEST(file.texts.contains(key), key);
}

// Compares the two files as wholes, where the other tests go key by key: which language each says
// it is, how many texts each holds, and a few sample texts read back. Each check carries on after
// a failure, so a file that was not read shows up in several of them at once.
BOOST_AUTO_TEST_CASE(both_languages_hold_the_same_keys_and_say_which_they_are) {
    Loaded english("English");
    Loaded polski("Polski");
    // The identifier comes from the loaded texts, not from the file's name. An English file saved
    // under the Polish name would still pass a test that only looks for keys, but it would give
    // "en" on the next line, where "pl" is expected.
    BOOST_TEST(english.texts.language_id().to_utf8() == "en");
    BOOST_TEST(polski.texts.language_id().to_utf8() == "pl");
    // Equal totals show a text added to one language and forgotten in the other: 900 texts against
    // 899 fails here, even when the forgotten key is in none of the tables above. The totals do
    // not tell which key it is.
    BOOST_TEST(english.texts.count() == polski.texts.count());
    // One short text is read back from each language, which shows that a lookup gives the text of
    // the file that was loaded. Comparing in UTF-8 keeps the expected value a plain literal.
    BOOST_TEST(polski.texts.get("undo.undo").to_utf8() == "Cofnij");
    BOOST_TEST(english.texts.get("undo.undo").to_utf8() == "Undo");
    // Placeholders reach the file as written.
    BOOST_TEST(english.texts.get("message.UNABLE_OPEN_FILE").to_utf8() ==
               "The file \"%s\"\ncannot be opened.");
}

// Works in two stages. The keys of the two ribbon files are first compared as sets, which finds a
// command described in one language only. Then each key is looked up in the loaded .lang texts,
// which finds a description that stands in the ribbon file but does not reach what the program
// loads.
BOOST_AUTO_TEST_CASE(both_languages_describe_the_same_ribbon_commands) {
    const std::set<std::string> english = hint_keys("English");
    const std::set<std::string> polski = hint_keys("Polski");
    // Only the English set needs a minimum. If it were empty, the loops over it would check
    // nothing. An empty Polish set cannot pass unnoticed, as every English key would then be
    // reported by the next loop.
    BOOST_TEST(english.size() > 200u);
    // count() on a set gives 0 or 1, so this is a plain membership test. Every key is tried even
    // after a failure, which gives the full list of commands still to be described in Polish.
    for (const std::string& key : english)
        BOOST_TEST(polski.count(key) == 1u, key << " is described in English only");
    // The reverse direction is needed because the loop above cannot see a key that only Polish
    // has, such as the description of a command removed from the English file. When both loops
    // pass, the two sets are equal.
    for (const std::string& key : polski)
        BOOST_TEST(english.count(key) == 1u, key << " is described in Polish only");
    // Each description reaches the loaded texts, different in the two languages.
    Loaded en("English");
    // Whether the loads were complete is not looked at here: if the ribbon texts were not read in,
    // the lookups below fail for their keys and name them.
    Loaded pl("Polski");
    // Going over the English keys is enough, since the two loops above have already reported any
    // key by which the Polish set differs.
    for (const std::string& key : english) {
        // The key was taken from the ribbon file in the source tree, while en was loaded from
        // TESSALINE_LANG_DIR, so this ties the two places together.
        BOOST_TEST(en.texts.contains(key.c_str()), key);
        // A description copied over untranslated passes all the key checks and is found only by
        // its text being the same in both languages. This also means that no command may have a
        // description spelled alike in English and Polish, not even one made up of a name alone.
        BOOST_TEST(en.texts.get(key).to_utf8() != pl.texts.get(key).to_utf8(), key);
    }
}

BOOST_AUTO_TEST_SUITE_END()
