// Presentation styles of IFC and the rule that turns them into the display colour of a
// styled geometric item or of a material. Styles serve only while a loaded file is built:
// they keep nothing in the binary model cache and are not renumbered.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/registry/generated/ifc_presentation_item.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_value.h"

#include <cstdint>
#include <optional>
#include <vector>

class Ifc_Colour_Rgb;

// One named colour of IfcDraughtingPreDefinedColour.
struct Predefined_Colour {
    const char* name;
    OpenGL::Color colour;
};
// The row whose name equals the text without regard to case; null for an unknown name.
const Predefined_Colour* find_predefined_colour(const char16_t* name);

// An RGB colour entity or a predefined colour.
struct Ifc_Colour_Select {
    int16_t type_code = 0; // 113 IfcColourRgb, 203 IfcDraughtingPreDefinedColour, 0 none
    Ifc_Colour_Rgb* rgb = nullptr;
    const Predefined_Colour* predefined = nullptr;

    // Of the record that argument i of the record references.
    void assign(const Step_Entity& record, uint32_t i);
    // An RGB colour writes red, green and blue and keeps alpha; a predefined colour writes
    // all four; anything else answers false and writes nothing.
    bool get_colour(OpenGL::Color& colour) const;
};

class Ifc_Colour_Specification : public Ifc_Presentation_Item {
public:
    Ifc_Colour_Specification() = default;
    explicit Ifc_Colour_Specification(const Step_Entity& record) : Ifc_Presentation_Item(record) {}
};

class Ifc_Colour_Rgb : public Ifc_Colour_Specification {
public:
    Ifc_Colour_Rgb() = default;
    explicit Ifc_Colour_Rgb(const Step_Entity& record);

    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}

    uint8_t Red = 0, Green = 0, Blue = 0;
};

class Ifc_Presentation_Style : public Ifc_Node {
public:
    Ifc_Presentation_Style() = default;
    explicit Ifc_Presentation_Style(const Step_Entity& record) : Ifc_Node(record) {}

    // Slot 29: the style's display colour; false when it gives none.
    virtual bool get_colour(OpenGL::Color& colour) const;
};

class Ifc_Surface_Style_Shading : public Ifc_Presentation_Item {
public:
    Ifc_Surface_Style_Shading() = default;
    explicit Ifc_Surface_Style_Shading(const Step_Entity& record);

    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}
    // Always true: grey 192 without SurfaceColour; alpha 255 for an opaque surface, else
    // between 26 and 128 so that a transparent surface never vanishes nor looks solid.
    bool get_colour(OpenGL::Color& colour) const;

    Ifc_Colour_Rgb* SurfaceColour = nullptr;
    uint8_t transparency = 0;
};

// A rendering attribute: unset, a factor or a colour entity.
struct Ifc_Colour_Or_Factor {
    uint8_t tag = 0; // 0 unset, 1 factor, 2 colour
    double factor = 0;
    Ifc_Node* colour = nullptr;
};

class Ifc_Surface_Style_Rendering : public Ifc_Surface_Style_Shading {
public:
    Ifc_Surface_Style_Rendering() = default;
    explicit Ifc_Surface_Style_Rendering(const Step_Entity& record);

    Ifc_Colour_Or_Factor DiffuseColour, TransmissionColour, DiffuseTransmissionColour, ReflectionColour,
        SpecularColour;
    Ifc_Value SpecularHighlight;
    int16_t ReflectanceMethod = -1;
};

class Ifc_Surface_Style_With_Textures : public Ifc_Presentation_Item {
public:
    Ifc_Surface_Style_With_Textures() = default;
    explicit Ifc_Surface_Style_With_Textures(const Step_Entity& record);

    Dptr_vct<Ifc_Node*> Textures{1};
};

class Ifc_Surface_Style : public Ifc_Presentation_Style {
public:
    Ifc_Surface_Style() = default;
    explicit Ifc_Surface_Style(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}
    // The colour of the first shading or rendering element.
    bool get_colour(OpenGL::Color& colour) const override;

    int16_t Side = -1;
    // Shading and rendering elements (kind 610) and textures (611); other elements are dropped.
    struct Element {
        int16_t kind;
        Ifc_Node* entity;
    };
    std::vector<Element> Styles;
};

class Ifc_Curve_Style : public Ifc_Presentation_Style {
public:
    Ifc_Curve_Style() = default;
    explicit Ifc_Curve_Style(const Step_Entity& record);

    bool get_colour(OpenGL::Color& colour) const override { return CurveColour.get_colour(colour); }

    int16_t curve_font_type = 0;
    Ifc_Node* CurveFont = nullptr;
    Ifc_Value CurveWidth;
    Ifc_Colour_Select CurveColour;
    std::optional<bool> ModelOrDraughting;
};

class Ifc_Fill_Area_Style : public Ifc_Presentation_Style {
public:
    Ifc_Fill_Area_Style() = default;
    explicit Ifc_Fill_Area_Style(const Step_Entity& record);

    // The answer of the first fill style; false without fill styles.
    bool get_colour(OpenGL::Color& colour) const override;

    struct Fill_Style {
        int16_t type_code;
        Ifc_Colour_Select colour;
    };
    std::vector<Fill_Style> FillStyles;
    std::optional<bool> ModelorDraughting;
};

class Ifc_Text_Style_For_Defined_Font : public Ifc_Presentation_Item {
public:
    Ifc_Text_Style_For_Defined_Font() = default;
    explicit Ifc_Text_Style_For_Defined_Font(const Step_Entity& record);

    void renumber(Ifc_Entity_Table&, Ifc_Entity_Table&) override {}

    Ifc_Colour_Select Colour;
    Ifc_Colour_Select BackgroundColour;
};

class Ifc_Text_Style : public Ifc_Presentation_Style {
public:
    Ifc_Text_Style() = default;
    explicit Ifc_Text_Style(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    bool get_colour(OpenGL::Color& colour) const override;

    Ifc_Text_Style_For_Defined_Font* TextCharacterAppearance = nullptr;
    Ifc_Node* TextStyle = nullptr;
    // An IfcPreDefinedTextFont or IfcTextStyleFontModel; null for any other record.
    Ifc_Node* TextFontStyle = nullptr;
    std::optional<bool> ModelOrDraughting;
};

class Ifc_Presentation_Style_Assignment : public Ifc_Node {
public:
    Ifc_Presentation_Style_Assignment() = default;
    explicit Ifc_Presentation_Style_Assignment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table&, Ifc_Entity_Table&) override {}
    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}

    // Curve, fill-area, surface and text styles, by their type codes; others are skipped.
    std::vector<Ifc_Presentation_Style*> Styles;
};

class Ifc_Styled_Item : public Ifc_Representation_Item {
public:
    Ifc_Styled_Item() { item_kind = 597; }
    explicit Ifc_Styled_Item(const Step_Entity& record);

    // Renumbers the Item; the styles stay with the loaded file.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff&, KvBuff&, int) override {}
    void read_cache(KvBuff&, KvBuff&) override {}

    // The colour of the first style of the requested type code (606 IfcSurfaceStyle) that
    // gives one. An assignment's style that gives none lets the walk go on; a style given
    // directly ends it with its own answer. The caller fills colour with its default.
    bool find_style_colour(int style_type, OpenGL::Color& colour) const;

    Ifc_Node* Item = nullptr;
    // 411 for a presentation style assignment, 410 for a style given directly (IFC4).
    struct Style_Assignment {
        int16_t kind;
        Ifc_Node* entity;
    };
    std::vector<Style_Assignment> Styles;
};
