// The skin painter: makes the program's own controls look like the ribbon of the
// chosen skin. It paints the faces of every KV_custom_button, gives panels, group
// boxes, splitters and grids their colours from one table, picks the ribbon's
// colour scheme, and keeps the skin's copies of a few pictures.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Kv_standard_grid.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <array>
#include <memory>
#include <vector>

class Image_List;
class KV_Panel;
class KV_GroupBox;
class KV_custom_button;
class KV_splitter;
class Ribbon;
class QPainter;
class QWidget;

class TFormSkin {
public:
    static constexpr int color_count = 22;
    // The skins by their number in the setting skin.
    static constexpr int Blue = 0;
    static constexpr int Silver = 1;
    static constexpr int White2013 = 2;
    static constexpr int Black2010 = 3;

    // Installs the three button painters.
    TFormSkin();
    ~TFormSkin();
    TFormSkin(const TFormSkin&) = delete;
    TFormSkin& operator=(const TFormSkin&) = delete;

    // Remembers the ribbon, sets the current skin and builds the faces of the two
    // skins that draw them; the ribbon (may be null) gets its colour scheme.
    void apply(Ribbon* ribbon, int skin_type);
    // Skins every control inside form by its exact class.
    void skin_components(QWidget& form);
    static void skin_panel(KV_Panel& panel);
    // The table colour of the current skin; numbers outside the table give black.
    static TColor skin_color(int number);
    static int current_skin();
    // The current skin's copy of picture index (16 x 16; transparent outside the list).
    QPixmap skin_image(int index) const;
    // Where the drop-down arrow of a button sits (5 x 4).
    static QRect arrow_rect(const KV_custom_button& button);
    // The current skin's own pictures (ten each).
    const Image_List& skin_images() const;

    // The three face painters.
    void draw_normal(KV_custom_button& button, QPainter& p);
    void draw_hover(KV_custom_button& button, QPainter& p);
    void draw_down(KV_custom_button& button, QPainter& p);

    // A stretchable face: a picture drawn with fixed 2-pixel margins and an alpha.
    struct Face {
        QImage picture;
        int alpha = 127;
    };
    // The face of index (Position x 2 + Vertical); null when the skin draws none.
    const Face* face(int index) const;

private:
    void install_painters();
    void skin_group_box(KV_GroupBox& box);
    void skin_grid(KV_standard_grid& grid, bool tree);
    void skin_splitter(KV_splitter& splitter);
    void skin_look_and_feel(QWidget& widget);
    void draw_arrow(KV_custom_button& button, QPainter& p);
    void build_faces(int skin_type);

    Ribbon* ribbon_ = nullptr;
    std::array<std::unique_ptr<Face>, 8> faces_;
    std::vector<TEXT_ELEM> grid_elements_;
    std::array<std::unique_ptr<Image_List>, 4> images_;
};

// The painter of this process, made by the first caller (GUI thread).
TFormSkin& form_skin();
