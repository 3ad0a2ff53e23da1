/*
 * Holds the ribbon's contents as three static tables and turns them into widgets. Tabs, bars and
 * commands refer to one another by name, so the build goes from the outside in: tabs first, then
 * the groups on them, then the commands, which look up their group. Command rows are read strictly
 * in order, because a menu entry belongs to the last menu opened above it and a bar shows its
 * commands in row order. Separate helpers find a theme picture on disk by icon name and pixel
 * size, and load it as an icon.
 */
#include "app/ribbon_items.h"

#include "app/dlg_storage.h"

#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

#include <cstdlib>
#include <map>

namespace ribbon_items {

namespace {

// Row order is the order in which the tabs are added to the ribbon. The first column is the key
// that the bar rows use to find their tab, so a renamed tab needs the same change in the bars
// table. Keys are read as Latin-1, captions as UTF-16, which is why Polish letters belong in the
// captions and not in the keys.
const Tab_Row tab_rows[] = {
    {"tab_view", u"Widok"},           {"tab_objects", u"Obiekty"}, {"tab_sections", u"Przekroje"},
    {"tab_measure", u"Wymiarowanie"}, {"tab_changes", u"Zmiany"},  {"tab_plugins", u"Wtyczki"},
    {"tab_schedule", u"Harmonogram"}, {"tab_debug", u"DEBUG"},
};

// Columns are the tab's key, the group's own key and the caption. Groups are later found by their
// own key alone, with no tab given, so that key has to be unique over the whole table; captions
// may repeat, as "Widok" does for bar_view and managerBar4. Within a tab the groups follow row
// order even when rows of other tabs lie between them, so bar_navigation, the last row, comes
// after bar_cats on tab_view.
const Bar_Row bar_rows[] = {
    {"tab_view", "bar_mode", u"Tryb"},
    {"tab_view", "bar_camera", u"Kamera"},
    {"tab_view", "bar_view", u"Widok"},
    {"tab_view", "bar_storey", u"Kondygnacje"},
    {"tab_view", "bar_offsets", u"Odsunięcie"},
    {"tab_view", "bar_programs", u"Programy"},
    {"tab_view", "bar_cats", u"Kategorie"},
    {"tab_objects", "bar_objects", u"Drzewo"},
    {"tab_objects", "bar_selected", u"Zaznaczone"},
    {"tab_objects", "bar_unselected", u"Niezaznaczone"},
    {"tab_objects", "bar_grid", u"Siatka"},
    {"tab_sections", "bar_cutting", u"Przekroje"},
    {"tab_sections", "bar_cutting_planes", u"Płaszczyzny"},
    {"tab_measure", "bar_measure", u"Pomiar"},
    {"tab_measure", "bar_auto", u"Automatycznie"},
    {"tab_measure", "bar_options", u"Opcje"},
    {"tab_measure", "bar_value", u"Wartość"},
    {"tab_measure", "bar_offset", u"Długość odsunięcia"},
    {"tab_measure", "bar_center", u"Środek"},
    {"tab_measure", "bar_offset_project", u"Przesunięcie projektu"},
    {"tab_changes", "bar_file", u"Pliki"},
    {"tab_changes", "bar_show", u"Pokaż"},
    {"tab_changes", "bar_wprowadz_zmiany", u"Porównanie"},
    {"tab_plugins", "bar_plugins", u"Wtyczki"},
    {"tab_schedule", "bar_timeline_controls", u"Oś czasu"},
    {"tab_schedule", "managerBar2", u"Zakres"},
    {"tab_schedule", "managerBar4", u"Widok"},
    {"tab_debug", "bar_debug", u"Debug"},
    // The walk mode, the turns, the field of view and the view history, last on the view tab.
    {"tab_view", "bar_navigation", u"Nawigacja"},
};

// One-letter names for the flags keep the long table in columns. A row joins them with | and the
// builder tests them one by one with &, so they have to stay separate bits. A row with 0 is a
// small plain button that stands directly on its bar.
constexpr unsigned L = large, C = check, D = drop_down, M = sub_menu, G = group, S = sub;

// Columns are the bar, the command's key, the caption, the icon name and the flags. Rows of one
// bar need not be adjacent: a row appended at the end goes last on its bar. Rows marked S do
// depend on their neighbours, since they join the menu of the closest row above that is not S, if
// that row is marked D or M. So btn_user_manual to btn_contact enter the menu of btn_help2, and
// btn_about ends the run. A plain row slipped in between would cut the rest off from their menu.
const Item_Row item_rows[] = {
    // The application menu and the quick-access bar.
    {"application_menu", "btn_open", u"Otwórz", "document-open", L},
    {"application_menu", "btn_save_project", u"Zapisz projekt", "document-save", L},
    {"application_menu", "btn_save_project_as", u"Zapisz projekt jako", "document-save-as", L},
    {"application_menu", "btn_options", u"Opcje", "preferences-system", L},
    {"application_menu", "btn_language", u"Język", "preferences-desktop-locale", L | M},
    {"application_menu", "btn_update_menu", u"Aktualizuj", "system-software-install", L},
    {"application_menu", "btn_help2", u"Pomoc", "help-browser", L | M},
    {"application_menu", "btn_user_manual", u"Instrukcja", "help-contents", S},
    {"application_menu", "btn_become_developer", u"Zostań twórcą wtyczek", "applications-engineering", S},
    {"application_menu", "btn_help_center", u"Centrum pomocy", "help-faq", S},
    {"application_menu", "btn_tutorials", u"Poradniki", "media-playback-start", S},
    {"application_menu", "btn_contact", u"Kontakt", "mail-send", S},
    {"application_menu", "btn_about", u"O programie", "help-about", L},
    {"application_menu", "btn_exit", u"Zakończ", "application-exit", L},
    {"bar_qat", "btn_qat_open", u"Otwórz", "document-open", 0},
    {"bar_qat", "btn_undo", u"Cofnij", "edit-undo", 0},
    {"bar_qat", "btn_redo", u"Ponów", "edit-redo", 0},
    // Widok
    {"bar_mode", "btn_open_file", u"Otwórz plik", "document-open", L},
    {"bar_mode", "btn_mode_3d", u"3D", "view-paged", L | C | G},
    {"bar_mode", "btn_mode_2d", u"Rzuty 2D", "view-grid", C},
    {"bar_mode", "btn_mode_3d2d", u"3D i rzuty", "view-dual", C},
    {"bar_mode", "btn_mode_3d2d_front", u"3D i przód", "view-continuous", C},
    {"bar_mode", "btn_mode_3d2d_right", u"3D i prawy", "view-continuous", C},
    {"bar_camera", "btn_zoom_all", u"Pokaż wszystko", "zoom-fit-best", L},
    {"bar_camera", "btn_center_view", u"Centruj widok", "zoom-original", C},
    {"bar_camera", "btn_keep", u"Trzymaj", "view-pin", C},
    {"bar_camera", "btn_touch_mode", u"Tryb dotykowy", "input-tablet", C},
    {"bar_view", "btn_edges", u"Krawędzie", "format-text-strikethrough", C},
    {"bar_view", "btn_use_colors", u"Kolory", "preferences-color", C},
    {"bar_view", "btn_antialiasing", u"Wygładzanie", "image-x-generic", C},
    {"bar_view", "btn_lighting", u"Oświetlenie", "display-brightness", M | G},
    {"bar_view", "btn_light_standard", u"Standardowe", "display-brightness", S | C},
    {"bar_view", "btn_light_texture", u"Tekstura", "image-x-generic", S | C},
    {"bar_view", "btn_light_none", u"Brak", "action-unavailable", S | C},
    {"bar_view", "btn_light_back_faces", u"Tylne ściany", "object-flip-horizontal", S | C},
    {"bar_view", "btn_background", u"Tło", "preferences-desktop-wallpaper", M},
    {"bar_view", "btn_white", u"Białe", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_blue_white", u"Niebiesko-białe", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_blue_green", u"Niebiesko-zielone", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_gray", u"Szare", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_black", u"Czarne", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_detail", u"Szczegółowość", "zoom-in", M},
    {"bar_view", "btn_detail_10", u"10 mm", "zoom-in", S | C},
    {"bar_view", "btn_detail_100", u"100 mm", "zoom-in", S | C},
    {"bar_view", "btn_detail_1_m", u"1 m", "zoom-in", S | C},
    {"bar_view", "btn_skin", u"Skórka", "preferences-desktop-appearance", L | M | G},
    {"bar_view", "btn_modern_white", u"Nowoczesna biała", "preferences-desktop-appearance", S | C},
    {"bar_view", "btn_classic_blue", u"Klasyczna niebieska", "preferences-desktop-appearance", S | C},
    {"bar_view", "btn_graphite", u"Grafitowa", "preferences-desktop-appearance", S | C},
    {"bar_view", "btn_stay_on_top", u"Zawsze na wierzchu", "view-pin", C},
    {"bar_view", "btn_show_prop", u"Właściwości", "document-properties", C | G},
    {"bar_view", "btn_undock_window", u"Odepnij panel", "view-restore", C},
    {"bar_storey", "btn_expand_storey", u"Rozsuń kondygnacje", "view-continuous", L | C},
    {"bar_storey", "btn_merge_storey", u"Łącz kondygnacje", "view-list", M},
    {"bar_storey", "btn_merge_storey_none", u"Nie łącz", "action-unavailable", S | C},
    {"bar_storey", "btn_merge_storey_id", u"Po identyfikatorze", "view-list-ordered", S | C},
    {"bar_storey", "btn_merge_storey_elevation_up", u"Po rzędnej w górę", "go-up", S | C},
    {"bar_storey", "btn_merge_storey_elevation_down", u"Po rzędnej w dół", "go-down", S | C},
    {"bar_storey", "btn_merge_storey_name", u"Po nazwie", "insert-text", S | C},
    {"bar_storey", "btn_merge_storey_revisions", u"Po rewizjach", "document-revert", S | C},
    {"bar_offsets", "btn_offset_project", u"Przesuń projekt", "go-jump", L},
    {"bar_offsets", "btn_rotate_project", u"Obróć projekt", "object-rotate-right", L},
    {"bar_programs", "btndx_vebro", u"Programy", "applications-engineering", L},
    {"bar_programs", "btn_notifications", u"Powiadomienia", "preferences-system-notifications", L | M},
    {"bar_programs", "btn_64bit", u"Wersja 64-bitowa", "computer", 0},
    // Projections, plans, view directions and the minimap.
    {"bar_mode", "btn_perspective", u"Prespektywa", "camera-photo", C | G},
    {"bar_mode", "btn_ortho", u"Rzutowanie prostokątne", "view-grid", C},
    {"bar_mode", "btn_oblique", u"Rzut ukośny", "object-flip-vertical", C},
    {"bar_mode", "btn_mode_3d2d_old", u"Rzuty w przestrzeni", "view-dual", D},
    {"bar_mode", "btn_mode_3d2d_0", u"Wszystkie", "view-app-grid", S | C},
    {"bar_mode", "btn_mode_3d2d_1", u"Z dołu", "go-bottom", S | C},
    {"bar_mode", "btn_mode_3d2d_2", u"Z lewej", "go-previous", S | C},
    {"bar_mode", "btn_mode_3d2d_3", u"Z tyłu", "go-up", S | C},
    {"bar_mode", "btn_mode_3d2d_4", u"Dół z prawej", "go-last", S | C},
    {"bar_mode", "btn_mode_3d2d_5", u"Dół z przodu", "go-down", S | C},
    {"bar_mode", "btn_bold_projections", u"Pogrubione rzuty", "format-text-bold", S | C},
    {"bar_mode", "btn_projection_all", u"Rzuty wszystkich obiektów", "view-app-grid", S | C},
    {"bar_camera", "btn_reset", u"Resetuj powiększenie", "view-fullscreen", G},
    {"bar_camera", "btn_view_default", u"Domyślny", "go-home", C},
    {"bar_camera", "btn_view_top", u"Z góry", "go-top", C},
    {"bar_camera", "btn_view_front", u"Z przodu", "go-down", C | G},
    {"bar_camera", "btn_view_back", u"Z tyłu", "go-up", C},
    {"bar_camera", "btn_view_left", u"Z lewej", "go-previous", C},
    {"bar_camera", "btn_view_right", u"Z prawej", "go-next", C},
    {"bar_view", "btn_minimap", u"Minimapa", "find-location", L | D | G},
    {"bar_view", "btn_minimap_background", u"Tło minimapy", "preferences-desktop-wallpaper", S | C},
    {"bar_view", "btn_minimap_small", u"Mała", "zoom-out", S | C},
    {"bar_view", "btn_minimap_medium", u"Średnia", "zoom-original", S | C},
    {"bar_view", "btn_minimap_large", u"Duża", "zoom-in", S | C},
    {"bar_view", "btn_minimap_bottom_left", u"Lewy dolny róg", "go-bottom", S | C},
    {"bar_view", "btn_minimap_top_left", u"Lewy górny róg", "go-top", S | C},
    {"bar_view", "btn_minimap_top_right", u"Prawy górny róg", "go-top", S | C},
    {"bar_view", "btn_minimap_bottom_right", u"Prawy dolny róg", "go-bottom", S | C},
    {"bar_view", "btn_minimap_show_proxy", u"Pokaż obiekty proxy", "view-reveal", S | C},
    {"bar_view", "btn_minimap_show_beam", u"Pokaż belki", "view-reveal", S | C},
    {"bar_view", "btn_minimap_show_curtain_wall", u"Pokaż ściany osłonowe", "view-reveal", S | C},
    {"bar_view", "btn_minimap_show_plate", u"Pokaż płyty", "view-reveal", S | C},
    {"bar_view", "btn_minimap_show_stair", u"Pokaż schody", "view-reveal", S | C},
    {"bar_selected", "btn_show_all", u"Pokaż wszystko", "view-reveal", G},
    {"bar_selected", "btn_show_selected", u"Pokaż", "view-reveal", 0},
    {"bar_selected", "btn_hide_selected", u"Ukryj", "view-conceal", 0},
    {"bar_selected", "btn_copy_guid_to_clipboard", u"Copy Guid", "edit-copy", 0},
    {"bar_selected", "btn_selected_alpha", u"Przeźroczyste", "image-x-generic", 0},
    // Selecting everything and nothing, in the column of the transparent selection.
    {"bar_selected", "btn_select_all", u"Zaznacz wszystko", "edit-select-all", 0},
    {"bar_selected", "btn_clear_all_selections", u"Rezygnacja z zaznaczenia", "edit-clear", 0},
    // Obiekty
    {"bar_objects", "btn_structure", u"Struktura", "view-list-bullet", L | C},
    {"bar_objects", "btn_types", u"Typy", "view-list", C},
    {"bar_objects", "btn_groups", u"Grupy", "view-app-grid", C},
    {"bar_objects", "btn_systems", u"Systemy", "network-wired", C},
    {"bar_objects", "btn_zones", u"Strefy", "view-grid", C},
    {"bar_objects", "btn_layers", u"Warstwy", "view-paged", C},
    {"bar_objects", "btn_classifications", u"Klasyfikacje", "view-sort-ascending", C},
    {"bar_objects", "btn_other_groups", u"Inne", "view-more", M},
    {"bar_objects", "btn_all_groups", u"Wszystkie grupy", "view-app-grid", S | C},
    {"bar_objects", "btn_associations", u"Powiązania", "insert-link", S | C},
    {"bar_objects", "btn_all_associations", u"Wszystkie powiązania", "insert-link", S | C},
    {"bar_objects", "btn_documents", u"Dokumenty", "x-office-document", S | C},
    {"bar_objects", "btn_approvals", u"Zatwierdzenia", "emblem-ok", S | C},
    {"bar_objects", "btn_classif_standard", u"Klasyfikacja standardowa", "view-sort-ascending", S},
    {"bar_objects", "btn_classif_user_def", u"Klasyfikacja użytkownika", "view-sort-descending", S},
    // What takes part in the view, in the column of the other lists.
    {"bar_objects", "btn_what_to_show", u"Pokaż", "view-reveal", M},
    {"bar_objects", "btn_show_spaces_1", u"Przestrzenie", "view-reveal", S | C},
    {"bar_objects", "btn_show_grids_1", u"Siatki", "view-reveal", S | C},
    {"bar_objects", "btn_show_openings", u"Otwory", "view-reveal", S | C},
    {"bar_objects", "btn_show_mech_fasteners", u"Łączniki", "view-reveal", S | C},
    {"bar_objects", "btn_show_approvals", u"Zatwierdzenia", "view-reveal", S | C},
    {"bar_objects", "btn_show_documents", u"Dokumenty", "view-reveal", S | C},
    {"bar_objects", "btn_only_active2", u"Ukrywaj nieaktywne obiekty", "view-conceal", S | C},
    {"bar_selected", "btn_select_group", u"Zaznacz grupę", "edit-select-all", L},
    {"bar_selected", "btn_select_opaque", u"Nieprzezroczyste", "object-select", C},
    {"bar_selected", "btn_show_covered_selection", u"Pokaż zasłonięte", "view-reveal", C},
    {"bar_selected", "btn_selected_color", u"Wyróżnij kolorem", "color-select", C},
    {"bar_selected", "btn_active_selection", u"Aktywne zaznaczenie", "edit-select", C},
    {"bar_selected", "btn_copy", u"Kopiuj", "edit-copy", G},
    {"bar_selected", "btn_color_scheme", u"Schemat kolorów", "color-select", 0},
    {"bar_selected", "btn_material_type_sep", u"Materiały osobno", "view-list", 0},
    {"bar_unselected", "btn_unselected", u"Niezaznaczone", "view-conceal", L | M},
    {"bar_unselected", "btn_rest_show", u"Pokaż", "view-reveal", S | C},
    {"bar_unselected", "btn_rest_transparent", u"Przezroczyste", "view-conceal", S | C},
    {"bar_unselected", "btn_rest_hide", u"Ukryj", "action-unavailable", S | C},
    {"bar_unselected", "btn_activate_all", u"Aktywuj wszystko", "edit-select-all", 0},
    {"bar_unselected", "btn_collapse_all", u"Zwiń wszystko", "go-top", 0},
    {"bar_unselected", "btn_expand_all", u"Rozwiń wszystko", "go-bottom", 0},
    {"bar_grid", "btn_grid", u"Siatka", "view-grid", L | M},
    {"bar_grid", "btn_grid_none", u"Bez siatki", "action-unavailable", S | C},
    {"bar_grid", "btn_grid_zero", u"Na poziomie zero", "view-grid", S | C},
    {"bar_grid", "btn_grid_min", u"Na dole modelu", "go-bottom", S | C},
    {"bar_grid", "btn_grid_max", u"Na górze modelu", "go-top", S | C},
    // Przekroje
    {"bar_cutting", "btn_cut", u"Przekrój", "edit-cut", L | C},
    {"bar_cutting", "btn_fill_slice", u"Wypełnij przekrój", "format-justify-fill", C},
    {"bar_cutting", "btn_preview_cutting_planes", u"Podgląd płaszczyzn", "view-reveal", C},
    {"bar_cutting", "btn_draw_cutting_offset", u"Rysuj odsunięcie", "format-indent-more", C},
    {"bar_cutting_planes", "btn_move_cut", u"Krok", "go-next", L | M},
    {"bar_cutting_planes", "btn_cut_delta_1cm", u"1 cm", "go-next", S | C},
    {"bar_cutting_planes", "btn_cut_delta_10cm", u"10 cm", "go-next", S | C},
    {"bar_cutting_planes", "btn_cut_delta_1m", u"1 m", "go-last", S | C},
    // Wymiarowanie
    {"bar_measure", "btn_measure_length", u"Długość", "applications-science", L | C},
    {"bar_measure", "btn_multiple_measure", u"Wielokrotny", "view-list-ordered", L | C},
    {"bar_measure", "btn_multiple_options", u"Wielokrotny", "view-list-ordered", M},
    {"bar_auto", "btn_filtr", u"Filtr", "edit-find", 0},
    {"bar_options", "btn_snap_to_corner", u"Przyciągaj do narożników", "mark-location", C},
    {"bar_options", "btn_hide_after_measure", u"Ukryj po pomiarze", "view-conceal", C},
    {"bar_options", "btn_move_to_selected", u"Do zaznaczonego", "go-jump", 0},
    {"bar_options", "btn_round", u"Dokładność", "accessories-calculator", M},
    {"bar_options", "btn_unit_system", u"Jednostki", "accessories-calculator", M},
    {"bar_options", "btn_metric_system", u"Metryczne", "accessories-calculator", S | C},
    {"bar_options", "btn_metric_system_milli", u"Metryczne (mm)", "accessories-calculator", S | C},
    {"bar_options", "btn_imperial_units", u"Imperialne", "accessories-calculator", S | C},
    {"bar_options", "btn_us_customary_units", u"Amerykańskie", "accessories-calculator", S | C},
    {"bar_value", "btn_unit_kg", u"kg", "emblem-default", C},
    {"bar_value", "btn_unit_t", u"t", "emblem-default", C},
    {"bar_value", "btn_unit_szt", u"szt.", "view-list-bullet", C},
    {"bar_value", "btn_unit_kpl", u"kpl.", "view-list-bullet", C},
    {"bar_value", "btn_unit_zest", u"zest.", "view-list-bullet", C},
    {"bar_value", "btn_user_unit", u"Własna", "view-list-bullet", C},
    {"bar_offset", "btn_move", u"Przesuń", "go-jump", 0},
    {"bar_offset", "btn_move_x", u"X", "go-next", 0},
    {"bar_offset", "btn_move_y", u"Y", "go-up", 0},
    {"bar_offset", "btn_move_z", u"Z", "go-top", 0},
    {"bar_offset", "btn_move_mode", u"Tryb przesunięcia", "go-jump", L | C},
    {"bar_center", "btn_advanced_options", u"Opcje zaawansowane", "preferences-other", L},
    {"bar_offset_project", "btn_unit_system_project", u"Układ projektu", "find-location", L},
    // Zmiany
    {"bar_file", "btn_add_ifc", u"Dodaj plik", "list-add", L},
    {"bar_file", "btn_open_revision", u"Dodaj rewizję", "document-open-recent", L},
    {"bar_file", "btn_file_list", u"Lista plików", "view-list", L},
    {"bar_show", "btn_show_last_revision", u"Ostatnia rewizja", "document-revert", C},
    {"bar_show", "btn_show_only_changed", u"Tylko zmienione", "document-edit", C},
    {"bar_wprowadz_zmiany", "btn_compare", u"Porównaj", "edit-find-replace", L},
    // Wtyczki
    {"bar_plugins", "btn_plugins", u"Wtyczki", "application-x-addon", L},
    // Harmonogram, DEBUG
    {"bar_timeline_controls", "btn_schedule_play", u"Odtwórz", "media-playback-start", L},
    {"bar_debug", "btn_debug", u"Debug", "utilities-terminal", L},
    // The measurement kinds and the commands on what was measured.
    {"bar_measure", "btn_volume", u"Objętość", "applications-science", L | C},
    {"bar_measure", "btn_surface", u"Płaszczyzna", "applications-science", C},
    {"bar_measure", "btn_curved", u"Powierzchnie zakrzywione", "applications-science", C},
    {"bar_measure", "btn_same_normal", u"Ta sama normalna", "applications-science", C},
    {"bar_measure", "btn_surface_total", u"Powierzchnia całkowita", "applications-science", C},
    {"bar_measure", "btn_polygon_area", u"Dowolna", "applications-science", C},
    {"bar_measure", "btn_point", u"Wierzchołek", "applications-science", C},
    {"bar_measure", "btn_edge", u"Krawędź", "applications-science", C},
    {"bar_measure", "btn_largest_edge", u"Najdłuższa krawędź", "applications-science", C},
    {"bar_measure", "btn_centroid", u"Środek ciężkości", "applications-science", C},
    {"bar_measure", "btn_distance", u"Odległość między płaszczyznami", "applications-science", C},
    {"bar_measure", "btn_weight", u"Ciężar: Stal", "applications-science", C},
    {"bar_measure", "btn_counting", u"Zliczanie", "applications-science", C},
    {"bar_measure", "btn_position", u"Współrzędne", "applications-science", C},
    {"bar_measure", "btn_offset", u"Przesunięcie", "applications-science", C},
    {"bar_measure", "btn_rotate", u"Obrót", "applications-science", C},
    {"bar_measure", "btn_length_pointplane_within_model", u"Wewnątrz modelu", "applications-science", C},
    {"bar_measure", "btn_length_planeplane_within_model", u"Wewnątrz modelu", "applications-science", C},
    {"bar_measure", "btn_point_edge", u"Punkt prosta", "applications-science", C},
    {"bar_measure", "btn_point_plane", u"Punkt płaczczyzna", "applications-science", C},
    {"bar_measure", "btn_angle_plane", u"Kąt płaszczyzna", "applications-science", C},
    {"bar_measure", "btn_angle_two_planes", u"Kąt między płaszczyznami", "applications-science", C},
    {"bar_measure", "btn_angle_axis_plane", u"Kąt między osią a płaszczyzną", "applications-science", C},
    {"bar_measure", "btn_angle_edge", u"Kąt krawędź", "applications-science", C},
    {"bar_measure", "btn_angle_vertex", u"Dowolny", "applications-science", C},
    {"bar_measure", "btn_diameter", u"Średnica", "applications-science", C},
    {"bar_measure", "btn_cancel_measure", u"Anuluj pomiar", "process-stop", 0},
    {"bar_measure", "btn_undo_measure", u"Cofnij pomiar", "edit-undo", 0},
    {"bar_measure", "btn_clear_measure", u"Wyczyść wymiarowanie", "edit-clear", 0},
    // The selection commands and the navigation of the view. The minimap's ranges, the inches and
    // the old grid join their menus when the window binds them.
    {"bar_cutting", "btn_select_visible", u"Zaznacz widoczne", "edit-select", 0},
    {"bar_show", "btn_select_visible_changes", u"Zaznacz widoczne", "edit-select", 0},
    {"bar_navigation", "btn_fly_mode", u"Tryb lotu", "go-next", L | C | D},
    {"bar_navigation", "btn_max_05", u"0.5 m", "go-next", S | C},
    {"bar_navigation", "btn_max_10", u"10 m", "go-last", S | C},
    {"bar_navigation", "btn_fix_z", u"Zablokuj wysokość", "view-pin", S | C},
    {"bar_navigation", "btn_turn_left", u"Obróć w lewo", "object-rotate-left", 0},
    {"bar_navigation", "btn_turn_right", u"Obróc w prawo", "object-rotate-right", 0},
    {"bar_navigation", "tb_fov", u"    Kąt", "camera-photo", M},
    {"bar_navigation", "btn_ifc_undo", u"Undo", "edit-undo", D | G},
    {"bar_navigation", "btn_ifc_redo", u"Redo", "edit-redo", D},
    {"bar_navigation", "btn_regen", u"Regenerate", "view-refresh", 0},
    {"bar_view", "btn_minimap_zoom_all", u"Wszystko", "zoom-fit-best", S | C},
    {"bar_view", "btn_minimap_zoom_10", u"10 m", "zoom-in", S | C},
    {"bar_view", "btn_minimap_zoom_20", u"20 m", "zoom-original", S | C},
    {"bar_options", "btn_inches", u"Cale", "accessories-calculator", S | C},
    {"bar_options", "btn_move_add", u"Dodaj", "list-add", 0},
    {"bar_grid", "btn_grid_old", u"Grid", "view-grid", S | C},
    // Which changes between revisions the view shows (the buttons show their state by their picture).
    {"bar_show", "btn_show_unchanged", u"Niezmienione", "emblem-default", G},
    {"bar_show", "btn_show_added", u"Dodane", "list-add", 0},
    {"bar_show", "btn_show_deleted", u"Usunięte", "list-remove", 0},
    {"bar_show", "btn_show_changed_old", u"Zmienione - stare", "document-revert", G},
    {"bar_show", "btn_show_changed_new", u"Zmienione - nowe", "document-edit", 0},
    {"bar_show", "btn_show_layer", u"Zmiana materiału", "color-select", 0},
    {"bar_show", "btn_show_property", u"Zmiana właściwości", "document-properties", G},
    {"bar_wprowadz_zmiany", "btn_compare_selected", u"Porównaj zaznaczone", "edit-find-replace", L},
    // The location bar starts empty; its buttons are made by the bar.
    // Cutting planes, slices, moving and turning files, splitting and merging products.
    {"bar_cutting", "btn_add_plane", u"Dodaj płaszczyznę", "list-add", L | D | G},
    {"bar_cutting", "btn_cut_x", u"X", "object-flip-horizontal", S | C},
    {"bar_cutting", "btn_cut_y", u"Y", "object-flip-vertical", S | C},
    {"bar_cutting", "btn_cut_z", u"Z", "go-top", S | C},
    {"bar_cutting", "btn_cut_plane", u"Płaszczyzna", "view-paged", S | C},
    {"bar_cutting", "btn_cut_edge", u"Krawędź", "format-text-strikethrough", S | C},
    {"bar_cutting", "btn_auto_plane", u"Płaszczyzna od razu", "object-select", S | C},
    {"bar_cutting", "btn_slice", u"Przekrój", "view-dual", L | C},
    {"bar_cutting", "btn_clear_cuts", u"Wyczyść wszystkie", "edit-clear", G},
    {"bar_cutting", "btn_split_selected", u"Przetnij", "edit-cut", 0},
    {"bar_cutting", "btn_merge_selected", u"Usuń cięcie", "edit-undo", 0},
    {"bar_cutting_planes", "cmb_cut", u"Płaszczyzna", "view-list", M | G},
    {"bar_cutting_planes", "btn_flip_cut", u"Odwróć", "object-flip-vertical", 0},
    {"bar_cutting_planes", "btn_remove_cut", u"Usuń", "list-remove", 0},
    {"bar_cutting_planes", "edt_plane_offset", u"Offset", "format-indent-more", M | G},
    {"bar_offset", "btn_allow_move_x", u" X ", "go-next", C | G},
    {"bar_offset", "btn_allow_move_y", u" Y ", "go-up", C},
    {"bar_offset", "btn_allow_move_z", u" Z ", "go-top", C},
    {"bar_offsets", "btn_undo_offset", u"Cofnij przesunięcie", "edit-undo", 0},
    {"bar_offsets", "btn_undo_rotate", u"Cofnij obrót", "edit-undo", 0},
    {"bar_selected", "btn_clear_offsets", u"Wyczysć przesunięcia", "edit-clear", 0},
    {"bar_storey", "btn_clear_all_offsets_storeys", u"Wyczyść wszystkie przesunięcia", "edit-clear", 0},
    {"bar_camera", "btn_clear_all", u"Przywróć domyślne", "view-refresh", 0},
    // Reached by its command only (the storeys' reset above includes it).
    {"", "btn_clear_all_offsets", u"Wyczyść wszystkie przesunięcia", "edit-clear", 0},
    // Display: the transparency and storey-spread bars drop down from their buttons.
    {"bar_view", "btn_alpha", u"Przezroczystość", "image-x-generic", L | M | G},
    {"bar_storey", "btn_storey_spread", u"Rozsunięcie", "view-continuous", L | M},
    {"bar_storey", "btn_storey_reset", u"Wyzeruj", "edit-undo", 0},
    // The coordinate system of the measurement and the schedule's timeline.
    {"bar_center", "btn_set_coordinate_center", u"Ustaw początek", "mark-location", L},
    {"bar_center", "btn_set_coordinates", u"Ustaw współrzędne", "find-location", L},
    {"bar_center", "btn_reset_coordinate_center", u"Przywróć orginalny", "edit-undo", L},
    {"bar_timeline_controls", "btn_play_pause", u"Odtwórz animację", "media-playback-start", L},
    {"bar_timeline_controls", "btn_repeat", u"Powtarzaj", "media-playlist-repeat", C},
    {"bar_timeline_controls", "btn_prev_day", u"Poprzedni dzień", "media-skip-backward", 0},
    {"bar_timeline_controls", "btn_next_day", u"Następny dzień", "media-skip-forward", 0},
};

// Subfolders of a size folder, in the order they are searched. The order decides which picture is
// used when the same icon name exists in several of them, so moving an entry can change pictures.
// It also sets the cost of a search: an icon kept only in emblems is reached after 8 folders with
// 2 file names each, which is 16 missed checks.
const char* const icon_categories[] = {"actions", "status",     "places", "devices", "mimetypes",
                                       "apps",    "categories", "legacy", "emblems", "emotes"};

} // namespace

// The span views a static array, so it stays valid for the whole run and nothing is copied or
// owned by the caller. Rows come in the order in which build_ribbon adds the tabs.
std::span<const Tab_Row> tabs() {
    return tab_rows;
}
// Like tabs(), a read-only view of static data. Rows of all tabs come in one sequence, so a caller
// who wants the groups of one tab has to filter by the row's tab key.
std::span<const Bar_Row> bars() {
    return bar_rows;
}
// Gives the commands with their menu entries in one flat sequence. Nothing in a row names its
// menu: a caller who needs that has to track the last holder while going through the rows, as
// build_ribbon does. The bar of a row may also be application_menu or bar_qat, which have no row
// in bars().
std::span<const Item_Row> items() {
    return item_rows;
}

// Returns the root of the icon theme without a closing slash; theme_picture adds the slash and the
// size folder. The environment is read again on each call and nothing is cached here, so a changed
// variable counts from the next search. The folder is not checked for existence: with a wrong one
// the lookups simply find no files.
QString icon_theme_folder() {
    // A variable that is set but empty counts as not set. Without the *dir test the root would be
    // an empty string, and the search paths would begin at the root of the file system, as in
    // /16x16/actions/. The value is a path in the system's own encoding, hence fromLocal8Bit.
    if (const char* dir = std::getenv("TESSALINE_ICON_THEME_DIR"); dir && *dir)
        return QString::fromLocal8Bit(dir);
    // The usual place of the Adwaita theme on a Linux desktop, used when the environment names no
    // other folder.
    return QStringLiteral("/usr/share/icons/Adwaita");
}

// Loads one PNG file into an icon that holds a single pixmap at the file's own size. A file that
// is missing or can't be decoded gives a null icon, with no message, so callers test isNull() if
// they need to know. It makes a QPixmap, so the Qt GUI application object has to exist before the
// call.
QIcon theme_png(const QString& path) {
    QImageReader reader(path, "png");
    // Holds the reader to the PNG format named above. With detection left on, Qt would go on to
    // examine the contents and could accept a picture of another format under this name.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    // Leaving here keeps a failed read from becoming an icon that wraps an empty pixmap; the
    // caller gets a plain null icon instead.
    if (!reader.read(&image)) return {};
    QIcon icon;
    // The image is not used again, so it is moved and the conversion may reuse its pixel memory.
    // As this is the icon's only pixmap, Qt scales it down for smaller requests but does not
    // enlarge it for bigger ones, which is why the picture should be fetched at the size it will
    // be shown.
    icon.addPixmap(QPixmap::fromImage(std::move(image)));
    return icon;
}

// Finds the picture by probing file names on disk, not through Qt's own theme lookup. Just the
// folder of the exact size is searched, so an icon that exists at 32 pixels but not at 16 is not
// found for 16. For edit-cut at 16 under the default root, the first path tried is
// /usr/share/icons/Adwaita/16x16/actions/edit-cut-symbolic.symbolic.png, then edit-cut.png in the
// same folder, then the same two names in status.
QIcon theme_picture(const char* icon, int size) {
    // Both values go into one arg() call, which fills the places in a single pass. A percent sign
    // in the theme folder's name is therefore not taken for a place to fill, as it could be with
    // two chained calls. The size is used twice: 16 gives 16x16.
    QString folder = QStringLiteral("%1/%2x%2/").arg(icon_theme_folder(), QString::number(size));
    // The category is the outer loop and the file name the inner one, so the symbolic form is
    // preferred within a folder but not across folders: a plain picture in actions wins over a
    // symbolic one in status.
    for (const char* category : icon_categories)
        for (const QString& file : {QStringLiteral("%1-symbolic.symbolic.png"), QStringLiteral("%1.png")}) {
            QString path = folder + QString::fromLatin1(category) + QLatin1Char('/') +
                           file.arg(QString::fromLatin1(icon));
            // The first file that exists ends the search. What theme_png makes of it is returned
            // as it is, so a file that can't be read gives a null icon and later folders are not
            // tried.
            if (QFileInfo::exists(path)) return theme_png(path);
        }
    // An unknown icon name, or a theme without this size, ends here after 20 checks: 10 folders
    // with 2 names each.
    return {};
}

// Fills the ribbon from the tables in one pass per level. Tabs have to come before groups and
// groups before commands, because each level finds its parent by name and skips the row if there
// is none. The commands are made by the manager and merely linked to the bars, while the menus
// created here belong to menu_owner, which must therefore live as long as the commands that open
// them. It clears nothing first, so it is meant for a ribbon that has not been filled yet.
void build_ribbon(Ribbon& ribbon, Bar_Manager& manager, QWidget& menu_owner) {
    for (const Tab_Row& t : tab_rows)
        ribbon.add_tab(QString::fromLatin1(t.name), QString::fromUtf16(t.caption));
    // A bar whose tab is not found is dropped without a message. Its commands are still created
    // further down, but find no group to stand on, so a typing error in a tab key shows up as a
    // whole missing group.
    for (const Bar_Row& b : bar_rows)
        if (Ribbon_Tab_Page* page = ribbon.tab(QString::fromLatin1(b.tab)))
            page->add_group(QString::fromLatin1(b.name), QString::fromUtf16(b.caption));
    // The last row that opened a menu, or null when the last row outside a menu was a plain one.
    // This is the one thing carried from row to row, and it is what makes the order of the table
    // matter.
    Bar_Item* menu_holder = nullptr;
    for (const Item_Row& row : item_rows) {
        // The command is created before its place is known, so it exists in the manager even when
        // the row ends up on no bar and in no menu. This lets other code place or run it later by
        // its key.
        Bar_Item* item =
            manager.add(QString::fromLatin1(row.name), QString::fromUtf16(row.caption), row.flags & large);
        // Both sizes are set before any linking, and the large one is read back in the last loop
        // for the group's own picture.
        item->set_icons(image_store().glyph(row.icon, 16), image_store().glyph(row.icon, 32));
        // This comes before the menu branch on purpose of order: a row that is both checkable and
        // a menu holder, such as btn_fly_mode with L, C and D, gets its style set again there, and
        // bsDropDown is the last one given.
        if (row.flags & check) item->set_button_style(Bar_Button_Style::bsChecked);
        QString bar = QString::fromLatin1(row.bar);
        // Menu entries are dealt with first and leave the loop early. They neither go on a bar nor
        // change menu_holder, so any number of them in a row share one menu. Their bar column has
        // no part in where they are put.
        if (row.flags & sub) {
            // With no open menu the entry stays unplaced but usable. That happens to btn_inches:
            // the plain row btn_regen closed the last menu, and the rows between are entries
            // themselves, so it is left for the window to add.
            if (menu_holder && menu_holder->DropDownMenu()) menu_holder->DropDownMenu()->addAction(item);
            continue;
        }
        // Either flag opens a menu; they differ just in the button style given below. A holder
        // with no entries after it, such as btn_language, keeps an empty menu here, ready for
        // entries added at run time.
        if (row.flags & (drop_down | sub_menu)) {
            auto* menu = new QMenu(&menu_owner);
            // The name is built from the command's key, so btn_grid gets btn_grid_menu, and the
            // menu can be found among the children of menu_owner or addressed in a style sheet.
            menu->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("_menu"));
            // Entries with a hint show it, as the buttons do.
            menu->setToolTipsVisible(true);
            item->set_drop_down_menu(menu);
            item->set_button_style((row.flags & drop_down) ? Bar_Button_Style::bsDropDown
                                                           : Bar_Button_Style::bsDefault);
            // Set before the bar is looked up, so the entries that follow are collected even if
            // this row itself finds no bar.
            menu_holder = item;
        } else {
            // A plain row closes the menu. Without this, a later stray entry would land in a menu
            // many rows above it, on quite another bar.
            menu_holder = nullptr;
        }
        // Two bar keys stand for fixed parts of the ribbon that have no row in the bars table, so
        // they are tested by name before the search among the groups. All three targets are used
        // as a QWidget from here on, since only their list of actions matters.
        QWidget* links = nullptr;
        if (bar == QLatin1String("application_menu"))
            links = &ribbon.application_menu();
        else if (bar == QLatin1String("bar_qat"))
            links = &ribbon.quick_access_bar();
        else
            links = ribbon.find_group(bar);
        // A key that names no group leaves the command without a button; it is not treated as an
        // error.
        if (!links) continue;
        // The separator belongs in front of the command, so it is added first. An empty bar gets
        // none, or the group would open with a line: btn_show_all carries G but is the first on
        // bar_selected, while btn_mode_3d follows btn_open_file and does get one.
        if ((row.flags & group) && !links->actions().isEmpty()) add_separator_link(*links);
        links->addAction(item);
    }
    // A group that has to collapse shows the picture of its first command.
    for (const Bar_Row& b : bar_rows)
        if (Ribbon_Group* group = ribbon.find_group(QString::fromLatin1(b.name)))
            for (QAction* link : group->actions())
                if (auto* first = dynamic_cast<Bar_Item*>(link); first && group->Glyph.isNull()) {
                    // Actions that are not a Bar_Item fail the cast and are passed over, and a
                    // Glyph that is already set is kept. For bar_mode the picture comes from
                    // btn_open_file, its first row. A group without commands, such as managerBar2,
                    // keeps its Glyph as it was.
                    group->Glyph = first->large_icon();
                    // Stops at the first command even if its large icon is empty, so a later
                    // command's picture never stands for the group.
                    break;
                }
}

} // namespace ribbon_items
