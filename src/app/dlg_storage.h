// The program's one store of shared pictures: the command glyphs that the ribbon and the
// windows show (the icon theme's pictures in a small and a large size, picked by name from one
// table), the state pictures of the two-state buttons, and the one skin painter that every window
// asks to skin its controls. Made once at start-up before the main window and freed at shut-down;
// changing a picture here changes it wherever it is shown from then on.
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFormSkin;

class Tdlg_storage {
public:
    Tdlg_storage();
    ~Tdlg_storage();
    Tdlg_storage(const Tdlg_storage&) = delete;
    Tdlg_storage& operator=(const Tdlg_storage&) = delete;

    // The glyph of a picture name at size (16 or 32; other sizes take the nearer one); a null
    // icon when the theme lacks the picture.
    QIcon glyph(const char* name, int size);
    // The glyph's index in the small and large lists; -1 for a name the store does not know.
    int glyph_index(const char* name) const;
    QIcon glyph_at(int index, int size) const;
    int glyph_count() const { return static_cast<int>(glyphs_.size()); }
    // Puts another picture under a name (a new name takes the next index).
    void set_glyph(const char* name, const QIcon& small, const QIcon& large);
    // The state picture of a two-state button (the theme's check and radio marks) at size.
    QIcon state_picture(const char* name, int size);

    TFormSkin& skin() { return *skin_; }

private:
    struct Glyph {
        std::string name;
        QIcon small;
        QIcon large;
        bool read = false;
    };
    int add(const char* name);

    mutable std::vector<Glyph> glyphs_;
    std::map<std::string, int, std::less<>> index_;
    std::map<std::pair<std::string, int>, QIcon> state_pictures_;
    std::unique_ptr<TFormSkin> skin_;
};

// The store start-up made; null before start-up and after shut-down.
extern Tdlg_storage* dlg_storage;
// The store: the one start-up made, else one made at the first need that lives to the end
// (windows built without the program's start-up, as tests build them).
Tdlg_storage& image_store();
// Makes the program's store (start-up) and frees it (shut-down).
void create_image_store();
void free_image_store();
