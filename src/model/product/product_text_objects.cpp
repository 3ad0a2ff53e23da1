// Annotation texts of products: made from the text literals of "Text" and "Annotation2D"
// representations (directly or through mapped items), drawn under the model matrix, cached.
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/text_object.h"

#include "core/kv_buff.h"
#include "model/product/ifc_text_literals.h"

#include <cmath>
#include <cstring>

namespace {

// One scale for every text. The axes handed over beside it are made unit length, so a scale in the
// model matrix or in a mapping does not change the size of the letters.
constexpr double text_scale = 0.2;

bool is_text_representation(const Ifc_Representation& representation) {
    return representation.RepresentationType == "Text" || representation.RepresentationType == "Annotation2D";
}

// A vector of length zero comes back unchanged instead of being divided by zero. (0, 3, 4) has
// length 5 and gives (0, 0.6, 0.8).
OpenGL::Vector3d unit(OpenGL::Vector3d v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0) v = OpenGL::Vector3d(v.x / length, v.y / length, v.z / length);
    return v;
}

// Text objects of the literals of a text representation, each moved by the matrix.
void add_literal_texts(const Ifc_Representation& representation, const OpenGL::Matrix* mapping,
                       std::vector<std::unique_ptr<TextObject>>& out) {
    // Null items and items of other kinds both fail the cast and are skipped. That includes mapped
    // items, so mappings are followed one level deep only.
    for (Ifc_Representation_Item* item : representation.Items) {
        auto* literal = dynamic_cast<Ifc_Text_Literal*>(item);
        if (literal == nullptr) continue;
        auto object = std::make_unique<TextObject>();
        if (!literal->text_frame(*object)) continue;
        // The position moves as a point and the axes as directions. The axes may leave here with
        // another length; draw makes them unit vectors.
        if (mapping != nullptr) {
            mapping->transform_point(object->position);
            mapping->transform_direction(object->x_direction);
            mapping->transform_direction(object->z_direction);
        }
        out.push_back(std::move(object));
    }
}

} // namespace

TextObject::~TextObject() {
    release_list();
}

// Setting the number to 0 makes a second call harmless and lets the next draw compile the list
// afresh.
void TextObject::release_list() {
    if (display_list != 0 && display_list_compiler != nullptr)
        display_list_compiler->delete_list(display_list);
    display_list = 0;
}

// The list keeps the position relative to the origin, the turned axes and the shade as they were
// on the first draw. Later frames take only the origin anew, so a turned model matrix or a new
// colour shows only after release_list.
void TextObject::draw(const OpenGL::Matrix& model_matrix, Frame_Text_Drawer& renderer) {
    const OpenGL::Vector3d placed = model_matrix.transformed_point(position);
    const OpenGL::Vector3d origin = OpenGL::render_origin_near(placed);
    auto drawing = [this, &model_matrix, &renderer, &placed, &origin] {
        OpenGL::Vector3d x = x_direction;
        OpenGL::Vector3d z = z_direction;
        model_matrix.transform_direction(x);
        model_matrix.transform_direction(z);
        // Drawn at half brightness with alpha kept: (200, 100, 51) becomes (100, 50, 25).
        const OpenGL::Color shade{static_cast<uint8_t>(colour.red / 2),
                                  static_cast<uint8_t>(colour.green / 2),
                                  static_cast<uint8_t>(colour.blue / 2), colour.alpha};
        renderer.draw_text_in_plane(text, placed - origin, unit(x), unit(z), text_scale, shade);
    };
    renderer.draw_from_origin(origin, [this, &drawing] {
        if (display_list == 0) {
            // The first frame draws at once and keeps the same drawing in a list for the next ones.
            drawing();
            if (display_list_compiler != nullptr) display_list = display_list_compiler->compile_list(drawing);
            return;
        }
        if (display_list_compiler != nullptr) display_list_compiler->call_list(display_list);
    });
}

// The order and sizes here must match read_text_object field for field. The display list is not
// written, since its number means nothing outside the running session.
void write_text_object(KvBuff& block, const TextObject& object) {
    block.write_counted_ansistring(object.text);
    write_vector3(block, object.position);
    write_vector3(block, object.x_direction);
    write_vector3(block, object.z_direction);
    block.write_bytes(&object.colour, 4);
}

void read_text_object(KvBuff& block, TextObject& object) {
    // A count of 4 over the bytes a, b, c, 0 gives the three letters "abc", and the block still
    // moves on by all 4 bytes.
    const uint16_t count = block.read_ushort();
    const uint8_t* bytes = block.skip(count);
    // The count includes the zero; a text without one ends at the count.
    object.text.assign(reinterpret_cast<const char*>(bytes),
                       count == 0 ? 0 : strnlen(reinterpret_cast<const char*>(bytes), count));
    object.position = read_vector3(block);
    object.x_direction = read_vector3(block);
    object.z_direction = read_vector3(block);
    block.read_bytes(&object.colour, 4);
}

// Texts already present are kept, so repeated calls add no duplicates. A product without any is
// searched again on each call.
void Ifc_Product::build_text_objects() {
    if (!text_objects.empty() || Representation == nullptr) return;
    for (Ifc_Representation* representation : Representation->shapes)
        if (representation != nullptr && is_text_representation(*representation))
            add_literal_texts(*representation, nullptr, text_objects.vector());
    for (Ifc_Representation* representation : Representation->shapes) {
        if (representation == nullptr || representation->RepresentationType != "MappedRepresentation")
            continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item);
            const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
            if (inner == nullptr || !is_text_representation(*inner)) continue;
            // Each mapped item gets its own matrix and its own text objects, so a representation
            // mapped three times gives its texts three times.
            OpenGL::Matrix mapping;
            mapped->apply_mapping(mapping);
            add_literal_texts(*inner, &mapping, text_objects.vector());
        }
    }
}

void Ifc_Product::draw_text_objects(Frame_Text_Drawer* renderer) {
    if (renderer == nullptr || text_objects.empty()) return;
    OpenGL::Matrix model_matrix;
    get_model_matrix(model_matrix);
    for (const auto& object : text_objects)
        object->draw(model_matrix, *renderer);
}

// Drops only the compiled lists; the texts stay and are compiled again when next drawn.
void Ifc_Product::release_text_lists() {
    for (const auto& object : text_objects)
        object->release_list();
}
