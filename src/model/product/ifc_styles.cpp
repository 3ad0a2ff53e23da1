/*
 * Reads presentation styles from STEP records and answers which display colour they give.
 * Constructors follow references through create_or_find_entity and check type codes or use casts
 * to keep the kinds they can handle. A colour query starts at a styled item, goes through an
 * assignment or straight to a style, and ends in the virtual get_colour of that style, which asks
 * its shading element or its colour select. A false answer means that no colour was found, so the
 * caller's default matters.
 */
#include "model/product/ifc_styles.h"

#include "model/registry/ifc_entity_registry.h"

#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <cmath>

namespace {

const Predefined_Colour predefined_colours[] = {
    {"black", {0, 0, 0, 255}},    {"red", {255, 0, 0, 255}},       {"green", {0, 255, 0, 255}},
    {"blue", {0, 0, 255, 255}},   {"yellow", {255, 255, 0, 255}},  {"magenta", {255, 0, 255, 255}},
    {"cyan", {0, 255, 255, 255}}, {"white", {255, 255, 255, 255}},
};

// Only the first text is folded to lower case, so the table names must be lower case themselves. A
// shorter text stops at its own terminator, which differs from the expected letter, and a longer
// one fails the final check: "Red" matches "red", "reddish" does not.
bool equals_ascii_ic(const char16_t* text, const char* ascii) {
    for (; *ascii != 0; ++text, ++ascii) {
        char16_t c = *text;
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(*ascii)) return false;
    }
    return *text == 0;
}

// trunc(x * 255) of a component in 0..1; values outside are clamped first, so that a
// hostile 1e300 cannot overflow the byte.
uint8_t component_byte(double x) {
    // Written as a negation so that NaN, for which each comparison is false, also ends up as 0 and
    // never reaches the cast. In range, 0.5 gives 127.5 and is cut to 127.
    if (!(x > 0)) return 0;
    if (x >= 1) return 255;
    return static_cast<uint8_t>(std::trunc(x * 255));
}

std::optional<bool> optional_boolean(const Step_Entity& record, uint32_t i) {
    return record.get_optional_boolean(i);
}

constexpr uint8_t normalised_ratio_kind = 20;

Ifc_Colour_Or_Factor colour_or_factor(const Step_Entity& record, uint32_t i) {
    Ifc_Colour_Or_Factor value;
    // Only the first item of the argument is looked at. A missing item or another tag returns the
    // value with tag 0, which means unset.
    const Step_Param* param = record.list_item(i, 0);
    if (param == nullptr) return value;
    if (param->tag == step_tag::reference) {
        value.tag = 2;
        value.colour = entity_of_step_id(param->payload.integer);
    } else if (param->tag == normalised_ratio_kind) {
        value.tag = 1;
        value.factor = param->payload.real;
    }
    return value;
}

} // namespace

// The result points into the static table, so it stays valid for the whole run and callers may
// store it without owning it.
const Predefined_Colour* find_predefined_colour(const char16_t* name) {
    if (name == nullptr) return nullptr;
    for (const Predefined_Colour& row : predefined_colours)
        if (equals_ascii_ic(name, row.name)) return &row;
    return nullptr;
}

void Ifc_Colour_Select::assign(const Step_Entity& record, uint32_t i) {
    *this = Ifc_Colour_Select();
    const Step_Entity* target = record.get_referenced_record(i);
    if (target == nullptr) return;
    if (target->type_code == IfcColourRgb) {
        rgb = dynamic_cast<Ifc_Colour_Rgb*>(create_or_find_entity(target));
        // The type code is set only once the entity exists, so a failed creation or cast leaves
        // the select empty.
        if (rgb != nullptr) type_code = IfcColourRgb;
    } else if (target->type_code == IfcDraughtingPreDefinedColour) {
        // Here the type code is set before the lookup: an unknown name leaves predefined null, and
        // get_colour then answers false.
        type_code = IfcDraughtingPreDefinedColour;
        predefined = find_predefined_colour(target->get_string_ptr(0));
    }
}

bool Ifc_Colour_Select::get_colour(OpenGL::Color& colour) const {
    if (type_code == IfcColourRgb && rgb != nullptr) {
        colour.red = rgb->Red;
        colour.green = rgb->Green;
        colour.blue = rgb->Blue;
        return true;
    }
    if (type_code == IfcDraughtingPreDefinedColour && predefined != nullptr) {
        colour = predefined->colour;
        return true;
    }
    return false;
}

Ifc_Colour_Rgb::Ifc_Colour_Rgb(const Step_Entity& record) : Ifc_Colour_Specification(record) {
    // IFC2X3 writers sometimes leave out the optional Name altogether.
    const uint32_t first = record.param_count() == 3 ? 0 : 1;
    Red = component_byte(record.get_real(first));
    Green = component_byte(record.get_real(first + 1));
    Blue = component_byte(record.get_real(first + 2));
}

// Default for styles without a colour of their own; the colour is left untouched.
bool Ifc_Presentation_Style::get_colour(OpenGL::Color&) const {
    return false;
}

Ifc_Surface_Style_Shading::Ifc_Surface_Style_Shading(const Step_Entity& record)
    : Ifc_Presentation_Item(record) {
    SurfaceColour = referenced_as<Ifc_Colour_Rgb>(record, 0);
    // An absent argument leaves transparency at 0, which get_colour treats as opaque.
    if (const std::optional<double> t = record.get_optional_real(1)) transparency = component_byte(*t);
}

bool Ifc_Surface_Style_Shading::get_colour(OpenGL::Color& colour) const {
    colour = OpenGL::Color{192, 192, 192, 255};
    if (SurfaceColour != nullptr) {
        colour.red = SurfaceColour->Red;
        colour.green = SurfaceColour->Green;
        colour.blue = SurfaceColour->Blue;
    }
    // Transparency is the inverse of alpha, limited on both sides. 0.1 is stored as 25, giving
    // 230, which is lowered to 128; 0.95 is stored as 242, giving 13, which is raised to 26. Only
    // a stored 0 keeps 255, so a transparency below 1/255 still counts as opaque.
    int alpha = 255 - transparency;
    if (alpha < 26) alpha = 26;
    if (alpha < 255 && alpha > 128) alpha = 128;
    colour.alpha = static_cast<uint8_t>(alpha);
    return true;
}

// The base constructor has already taken arguments 0 and 1, so reading goes on at 2. get_colour is
// inherited and uses none of the attributes added here.
Ifc_Surface_Style_Rendering::Ifc_Surface_Style_Rendering(const Step_Entity& record)
    : Ifc_Surface_Style_Shading(record) {
    DiffuseColour = colour_or_factor(record, 2);
    TransmissionColour = colour_or_factor(record, 3);
    DiffuseTransmissionColour = colour_or_factor(record, 4);
    ReflectionColour = colour_or_factor(record, 5);
    SpecularColour = colour_or_factor(record, 6);
    const Step_Param* highlight = record.list_item(7, 0);
    // The payload is read as a real only under these two tags; with any other tag
    // SpecularHighlight keeps its default.
    if (highlight != nullptr && (highlight->tag == 108 || highlight->tag == 109)) {
        SpecularHighlight.kind = highlight->tag;
        SpecularHighlight.value_type = highlight->value_type;
        SpecularHighlight.number = highlight->payload.real;
    }
    ReflectanceMethod = record.get_enum(8);
}

Ifc_Surface_Style_With_Textures::Ifc_Surface_Style_With_Textures(const Step_Entity& record)
    : Ifc_Presentation_Item(record) {
    read_reference_list(record, 0, Textures);
}

Ifc_Surface_Style::Ifc_Surface_Style(const Step_Entity& record) : Ifc_Presentation_Style(record) {
    Side = record.get_enum(1);
    const uint32_t count = record.list_count(2);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* element = record.get_list_referenced_record(2, j);
        if (element == nullptr) continue;
        const int16_t code = element->type_code;
        // The kind is settled before the entity is created, so unsupported elements are neither
        // created nor stored. Shading and rendering share 610 because rendering derives from
        // shading and the same cast serves both in get_colour.
        const int16_t kind = code == IfcSurfaceStyleShading || code == IfcSurfaceStyleRendering ? 610
                             : code == IfcSurfaceStyleWithTextures                              ? 611
                                                                                                : 0;
        if (kind == 0) continue;
        if (Ifc_Node* entity = create_or_find_entity(element)) Styles.push_back({kind, entity});
    }
}

void Ifc_Surface_Style::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    for (const Element& element : Styles)
        renumber_entity(element.entity, target, source);
    Ifc_Node::renumber(target, source);
}

// Elements are tried in file order. The first one that casts to shading decides, and since shading
// always gives a colour, later ones are not consulted.
bool Ifc_Surface_Style::get_colour(OpenGL::Color& colour) const {
    for (const Element& element : Styles)
        if (element.kind == 610)
            if (const auto* shading = dynamic_cast<const Ifc_Surface_Style_Shading*>(element.entity))
                return shading->get_colour(colour);
    return false;
}

Ifc_Curve_Style::Ifc_Curve_Style(const Step_Entity& record) : Ifc_Presentation_Style(record) {
    if (const Step_Entity* font = record.get_referenced_record(1)) {
        const int16_t code = font->type_code;
        if (code == IfcCurveStyleFont || code == IfcCurveStyleFontAndScaling ||
            code == IfcDraughtingPreDefinedCurveFont) {
            // The font's type code is stored next to the pointer; for an unsupported font record
            // both keep their defaults, 0 and null.
            curve_font_type = code;
            CurveFont = create_or_find_entity(font);
        }
    }
    CurveWidth.assign_param(record.list_item(2, 0));
    CurveColour.assign(record, 3);
    ModelOrDraughting = optional_boolean(record, 4);
}

Ifc_Fill_Area_Style::Ifc_Fill_Area_Style(const Step_Entity& record) : Ifc_Presentation_Style(record) {
    const uint32_t count = record.list_count(1);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* fill = record.get_list_referenced_record(1, j);
        if (fill == nullptr) continue;
        // Other kinds of fill are stored too, with an empty colour select. As get_colour asks only
        // the front entry, a list of a hatching followed by a red colour gives no colour.
        Fill_Style style{fill->type_code, {}};
        if (fill->type_code == IfcColourRgb) {
            style.colour.type_code = IfcColourRgb;
            style.colour.rgb = dynamic_cast<Ifc_Colour_Rgb*>(create_or_find_entity(fill));
        } else if (fill->type_code == IfcDraughtingPreDefinedColour) {
            style.colour.type_code = IfcDraughtingPreDefinedColour;
            style.colour.predefined = find_predefined_colour(fill->get_string_ptr(0));
        }
        FillStyles.push_back(style);
    }
    ModelorDraughting = optional_boolean(record, 2);
}

bool Ifc_Fill_Area_Style::get_colour(OpenGL::Color& colour) const {
    return !FillStyles.empty() && FillStyles.front().colour.get_colour(colour);
}

Ifc_Text_Style_For_Defined_Font::Ifc_Text_Style_For_Defined_Font(const Step_Entity& record)
    : Ifc_Presentation_Item(record) {
    Colour.assign(record, 0);
    BackgroundColour.assign(record, 1);
}

Ifc_Text_Style::Ifc_Text_Style(const Step_Entity& record) : Ifc_Presentation_Style(record) {
    TextCharacterAppearance = referenced_as<Ifc_Text_Style_For_Defined_Font>(record, 1);
    TextStyle = entity_of_attribute(record, 2);
    if (const Step_Entity* font = record.get_referenced_record(3))
        if (font->type_code == IfcPreDefinedTextFont || font->type_code == IfcTextStyleFontModel)
            TextFontStyle = create_or_find_entity(font);
    ModelOrDraughting = optional_boolean(record, 4);
}

void Ifc_Text_Style::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(TextCharacterAppearance, target, source);
    renumber_entity(TextStyle, target, source);
    Ifc_Node::renumber(target, source);
}

// Only the text colour counts; BackgroundColour never stands in for it.
bool Ifc_Text_Style::get_colour(OpenGL::Color& colour) const {
    return TextCharacterAppearance != nullptr && TextCharacterAppearance->Colour.get_colour(colour);
}

Ifc_Presentation_Style_Assignment::Ifc_Presentation_Style_Assignment(const Step_Entity& record)
    : Ifc_Node(record) {
    const uint32_t count = record.list_count(0);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* style = record.get_list_referenced_record(0, j);
        if (style == nullptr) continue;
        const int16_t code = style->type_code;
        // Filtering by type code before creation means that other records are not instantiated.
        // The cast afterwards also drops null, so find_style_colour can dereference each entry
        // unchecked.
        if (code != IfcCurveStyle && code != IfcFillAreaStyle && code != IfcSurfaceStyle &&
            code != IfcTextStyle)
            continue;
        if (auto* entity = dynamic_cast<Ifc_Presentation_Style*>(create_or_find_entity(style)))
            Styles.push_back(entity);
    }
}

Ifc_Styled_Item::Ifc_Styled_Item(const Step_Entity& record) : Ifc_Representation_Item(record) {
    item_kind = 597;
    Item = entity_of_attribute(record, 0);
    const uint32_t count = record.list_count(1);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* style = record.get_list_referenced_record(1, j);
        if (style == nullptr) continue;
        // Everything that is not an assignment is taken as a direct style. The cast in
        // find_style_colour passes over entities that turn out not to be styles.
        const int16_t kind = style->type_code == IfcPresentationStyleAssignment ? 411 : 410;
        if (Ifc_Node* entity = create_or_find_entity(style)) Styles.push_back({kind, entity});
    }
}

void Ifc_Styled_Item::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Item, target, source);
    Ifc_Node::renumber(target, source);
}

// For example, when a surface style is wanted and the first assignment holds a curve style and
// then a surface style without shading, the curve style is skipped, the surface style answers
// false and the search moves to the next entry of the item.
bool Ifc_Styled_Item::find_style_colour(int style_type, OpenGL::Color& colour) const {
    for (const Style_Assignment& entry : Styles) {
        if (entry.kind == 411) {
            const auto* assignment = dynamic_cast<const Ifc_Presentation_Style_Assignment*>(entry.entity);
            if (assignment == nullptr) continue;
            for (const Ifc_Presentation_Style* style : assignment->Styles) {
                if (style->type_code != style_type) continue;
                if (style->get_colour(colour)) return true;
                // Only the first style of the requested type counts within an assignment; a second
                // one of that type is not tried.
                break;
            }
            continue;
        }
        const auto* style = dynamic_cast<const Ifc_Presentation_Style*>(entry.entity);
        // A direct style of another type does not end the search, whereas one of the requested
        // type does, even when its answer is false.
        if (style != nullptr && style->type_code == style_type) return style->get_colour(colour);
    }
    return false;
}
