/*
 * Loads small IFC texts through Model_Fixture, or fills entities by hand, and checks the
 * attributes that the type, spatial and address classes end up with. The cache tests write an
 * entity to bytes and read it back into an empty object. Old layouts are made by writing today's
 * bytes, cutting out what older writers lacked and then reading under a lowered cache_sub_version.
 * That number is global, so it must be lowered after the bytes are written and put back before the
 * next test.
 */
#include "model_test_support.h"

#include "model/core/ifc_addresses.h"
#include "model/core/ifc_roots.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/product/ifc_tree_node.h"
#include "model/core/ifc_type_objects.h"

#include "step/generated/ifc_enum_literals.h"

#include <boost/test/unit_test.hpp>

#include <cstring>

#include <string>

namespace {

// A null pool string becomes the visible text <null>, because building a std::u16string from a
// null pointer is undefined. A missing attribute then fails its comparison instead of crashing the
// run.
std::u16string text(Pooled_Text t) {
    return t == nullptr ? std::u16string(u"<null>") : std::u16string(t);
}

// Holds the global cache_sub_version at v for the life of the object. The destructor also runs
// when a check throws, so later tests don't inherit the old layout. It puts back the fixed value 5
// and not the previous one, so scopes can't be nested.
struct Sub_Version_Scope {
    explicit Sub_Version_Scope(int v) { cache_sub_version = v; }
    ~Sub_Version_Scope() { cache_sub_version = 5; }
};

} // namespace

BOOST_AUTO_TEST_SUITE(roots)

BOOST_AUTO_TEST_CASE(element_type_reads_element_type_only_from_nine_parameters_on) {
    Model_Fixture model;
    // Record 1 ends after eight parameters, the last being the tag, so there is no ninth to fill
    // ElementType. Record 2 has ten: 'kind' is the ninth and the enumeration the tenth.
    BOOST_REQUIRE(model.load("#1=IFCELEMENTTYPE('0abc',$,'T1','D',$,$,$,'tag');\n"
                             "#2=IFCELEMENTTYPE('0abd',$,'T2',$,$,$,$,$,'kind',.USERDEFINED.);\n") == 0);
    auto* short_type = model.get<Ifc_Element_Type>(1);
    BOOST_REQUIRE(short_type != nullptr);
    BOOST_TEST((text(short_type->get_name()) == u"T1"));
    BOOST_TEST((text(short_type->get_description()) == u"D"));
    BOOST_TEST((text(short_type->get_tag()) == u"tag"));
    BOOST_TEST((short_type->ElementType == nullptr));
    auto* full = model.get<Ifc_Element_Type>(2);
    BOOST_TEST((text(full->ElementType) == u"kind"));
    BOOST_TEST(full->PredefinedType == IFC_USERDEFINED);
    BOOST_TEST(full->is_element_type());
}

BOOST_AUTO_TEST_CASE(door_and_window_styles_read_their_enumerations_in_opposite_order) {
    Model_Fixture model;
    // Both records carry the same two literals in the same places, ninth and tenth. A difference
    // between the objects can therefore come only from the order in which each style reads them.
    BOOST_REQUIRE(model.load("#1=IFCDOORSTYLE('0a',$,'D',$,$,$,$,$,.SINGLE_SWING_LEFT.,.WOOD.,.F.,.F.);\n"
                             "#2=IFCWINDOWSTYLE('0b',$,'W',$,$,$,$,$,.SINGLE_SWING_LEFT.,.WOOD.,.F.,.F.);\n",
                             "IFC2X3") == 0);
    auto* door = model.get<Ifc_Door_Window_Style>(1);
    auto* window = model.get<Ifc_Door_Window_Style>(2);
    BOOST_REQUIRE(door != nullptr);
    BOOST_REQUIRE(window != nullptr);
    // The ninth parameter is the door's OperationType but the window's ConstructionType, and the
    // tenth is the other way round. Comparing crosswise checks both orders at once, and the
    // literal below pins down which value came first.
    BOOST_TEST(door->OperationType == window->ConstructionType);
    BOOST_TEST(door->ConstructionType == window->OperationType);
    BOOST_TEST(door->OperationType == IFC_SINGLE_SWING_LEFT);
}

BOOST_AUTO_TEST_CASE(type_records_round_trip_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#2=IFCELEMENTTYPE('0abd',$,'T2','Desc',$,$,$,'tag','kind',.USERDEFINED.);\n"
                             "#3=IFCSPACETYPE('0abe',$,'S',$,$,$,$,$,'e',.INTERNAL.,'Long');\n"
                             "#4=IFCDOORSTYLE('0a',$,'D',$,$,$,$,$,.SINGLE_SWING_LEFT.,.WOOD.,.F.,.F.);\n") ==
                  0);
    Ifc_Element_Type element;
    // The first argument is the loaded entity and the second an empty object of the same class
    // that receives the read. The checks below look at that second object, so they see what
    // survived the cache and not what the text reader set.
    BOOST_TEST(cache_round_trips(*model.by_number(2), element));
    BOOST_TEST((text(element.ElementType) == u"kind"));
    BOOST_TEST((text(element.get_name()) == u"T2"));
    BOOST_TEST((text(element.Tag) == u"tag"));
    Ifc_Space_Type space;
    BOOST_TEST(cache_round_trips(*model.by_number(3), space));
    BOOST_TEST((text(space.LongName) == u"Long"));
    // The space type's record has no element-type block.
    BOOST_TEST((space.ElementType == nullptr));
    Ifc_Door_Window_Style style;
    BOOST_TEST(cache_round_trips(*model.by_number(4), style));
    BOOST_TEST(style.OperationType == IFC_SINGLE_SWING_LEFT);
}

BOOST_AUTO_TEST_CASE(type_property_tree_is_kept_in_the_cache_and_freed_with_the_type) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSPACETYPE('0t',$,'S',$,$,$,$,'tag',$,.INTERNAL.,'Long');\n") == 0);
    auto* type = model.get<Ifc_Space_Type>(1);
    // The nodes come from new and the test never deletes them. It relies on append_child handing
    // the child to the root, and on set_tree_node handing the root to the type.
    auto* root = new Ifc_Tree_Node(0, 17);
    auto* child = new Ifc_Tree_Node(0, 934);
    root->append_child(child);
    type->set_tree_node(root);
    Ifc_Space_Type back;
    BOOST_TEST(cache_round_trips(*type, back));
    BOOST_REQUIRE(back.get_tree_node() != nullptr);
    BOOST_TEST(back.get_tree_node()->child_count() == 1);
    BOOST_TEST(back.get_tree_node()->type_code == 17);
}

BOOST_AUTO_TEST_CASE(type_product_of_sub_version_2_has_no_type_blocks) {
    Ifc_Type_Product type;
    type.id = 8;
    std::vector<uint8_t> bytes = cache_bytes(type);
    // Keep the root and Ifc_Root blocks only, as an old writer did.
    const uint32_t root_block = 4 + 4;
    // The first block is a 4-byte length and the 4-byte id, so the length of the next block starts
    // at offset 8. Two of its bytes, low byte first, are enough for a block shorter than 65536
    // bytes.
    const uint32_t name_block = bytes[root_block] | (bytes[root_block + 1] << 8);
    // Keeps the first 8 bytes, the second length and its content: a block of 20 bytes would leave
    // 8 + 4 + 20 = 32.
    bytes.resize(root_block + 4 + name_block);
    // The scope starts after cache_bytes has run, so only the read below sees sub-version 2.
    Sub_Version_Scope old(2);
    Ifc_Type_Product back;
    read_cache_bytes(back, bytes);
    BOOST_TEST(back.id == 8);
    BOOST_TEST((back.Tag == nullptr));
}

BOOST_AUTO_TEST_CASE(lying_property_set_count_throws_without_reserving_for_it) {
    Ifc_Type_Object type;
    type.id = 4;
    std::vector<uint8_t> bytes = cache_bytes(type);
    // The last block: size 8, count 0, then the empty tree block. Claim 2^31 - 1 sets.
    const std::size_t count_at = bytes.size() - 8;
    // The count is stored low byte first, so FF FF FF 7F is 0x7FFFFFFF. With 7F as the top byte it
    // stays positive even when read as a signed number.
    bytes[count_at] = 0xFF;
    bytes[count_at + 1] = 0xFF;
    bytes[count_at + 2] = 0xFF;
    bytes[count_at + 3] = 0x7F;
    Ifc_Type_Object back;
    BOOST_CHECK_THROW(read_cache_bytes(back, bytes), KvReadException);
    // Capacity is checked and not size, since a reserve made before the exception would leave size
    // at 0.
    BOOST_TEST(back.HasPropertySets.capacity() == 0u);
}

BOOST_AUTO_TEST_CASE(spatial_elements_read_their_attributes) {
    Model_Fixture model;
    // PredefinedType is the tenth parameter of the space, after the composition type, but the
    // ninth of the other two records.
    BOOST_REQUIRE(model.load("#1=IFCSPACE('0s',$,'101',$,$,$,$,'Room',.ELEMENT.,.INTERNAL.,2.5);\n"
                             "#2=IFCSPATIALZONE('0z',$,'Z',$,$,$,$,'Zone',.USERDEFINED.);\n"
                             "#3=IFCEXTERNALSPATIALELEMENT('0e',$,'E',$,$,$,$,$,.EXTERNAL.);\n") == 0);
    auto* space = model.get<Ifc_Space>(1);
    BOOST_REQUIRE(space != nullptr);
    BOOST_TEST((text(space->LongName) == u"Room"));
    BOOST_TEST(space->CompositionType.set);
    BOOST_TEST(space->CompositionType.value == IFC_ELEMENT);
    BOOST_TEST(space->PredefinedType == IFC_INTERNAL);
    BOOST_TEST(space->ElevationWithFlooring.set == 1);
    BOOST_TEST(space->ElevationWithFlooring.value == 2.5);
    BOOST_TEST(model.get<Ifc_Spatial_Zone>(2)->PredefinedType == IFC_USERDEFINED);
    BOOST_TEST(model.get<Ifc_External_Spatial_Element>(3)->PredefinedType == IFC_EXTERNAL);
}

BOOST_AUTO_TEST_CASE(spatial_records_round_trip_and_read_the_sub_version_0_layout) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSPACE('0s',$,'101',$,$,$,$,'Room',.ELEMENT.,.INTERNAL.,2.5);\n"
                             "#2=IFCSPATIALZONE('0z',$,'Z',$,$,$,$,'Zone',.USERDEFINED.);\n") == 0);
    Ifc_Space space;
    BOOST_TEST(cache_round_trips(*model.by_number(1), space));
    BOOST_TEST((text(space.LongName) == u"Room"));
    Ifc_Spatial_Zone zone;
    BOOST_TEST(cache_round_trips(*model.by_number(2), zone));
    BOOST_TEST(zone.PredefinedType == IFC_USERDEFINED);
    // Sub-version 0: product blocks, then one block holding LongName.
    Ifc_Spatial_Element element;
    element.id = 3;
    element.LongName = current_strings_pool->add(u"Old");
    std::vector<uint8_t> bytes = cache_bytes(element);
    // Caches before sub-version 3 have no owning-file index in the product block (the fourth
    // block, after the node, root and object blocks): take its 4 bytes out.
    std::size_t at = 0;
    // Each length leaves out its own four bytes, hence the extra 4 per step. A first block holding
    // only the id moves the offset from 0 to 8. The top byte is widened to uint32_t so that
    // shifting it by 24 can't run into the sign bit of an int.
    for (int block = 0; block < 3; ++block)
        at += 4 + (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
    // Nor the tree-node block (a zero length here) after the object block.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const uint32_t product_size =
        bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
    // The first 4 is the block's own length field, and the other 13 bytes are the fields named at
    // the end of the line, so the index sits 17 bytes after the block start.
    const std::size_t index_at = at + 4 + 4 + 4 + 2 + 2 + 1; // placement, representation, text, state, flag
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(index_at),
                bytes.begin() + static_cast<std::ptrdiff_t>(index_at + 4));
    // The stored length must shrink with the content. Otherwise the reader would look for the
    // following block four bytes too late.
    const uint32_t shorter = product_size - 4;
    std::memcpy(bytes.data() + at, &shorter, 4);
    // Nor the deleted-in-revision number after the solid count, added-in revision and identities.
    const std::size_t deleted_at = at + 4 + shorter + 4 + 4 + 3 * 8;
    // The cuts run from front to back, and each offset is worked out in the buffer as already
    // shortened. Using product_size here would cut four bytes too far on.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(deleted_at),
                bytes.begin() + static_cast<std::ptrdiff_t>(deleted_at + 2));
    Sub_Version_Scope old(0);
    Ifc_Spatial_Structure_Element back;
    read_cache_bytes(back, bytes);
    BOOST_TEST((text(back.LongName) == u"Old"));
    // The old block holds no composition type, yet the field reads as set, with -1 as its value.
    // Code that handles old caches can't take the set flag alone as proof of a real enumeration
    // value.
    BOOST_TEST(back.CompositionType.set);
    BOOST_TEST(back.CompositionType.value == -1);
}

BOOST_AUTO_TEST_CASE(addresses_join_their_lists_and_stop_at_the_record_end) {
    Model_Fixture model;
    // Record 2 has eight parameters and record 3 has nine. MessagingIDs is the ninth, so it must
    // stay null in the first telecom record and be filled in the second.
    BOOST_REQUIRE(model.load("#1=IFCPOSTALADDRESS(.OFFICE.,$,$,$,('Main St 1','Floor 2'),$,'Town',$,'12345',"
                             "'PL');\n"
                             "#2=IFCTELECOMADDRESS(.HOME.,$,$,('123','456'),(),$,('a@b.c'),$);\n"
                             "#3=IFCTELECOMADDRESS(.HOME.,$,$,$,$,$,$,$,('im:me'));\n",
                             "IFC2X3") == 0);
    auto* postal = model.get<Ifc_Postal_Address>(1);
    BOOST_REQUIRE(postal != nullptr);
    BOOST_TEST((text(postal->AddressLines) == u"Main St 1\r\nFloor 2"));
    BOOST_TEST((text(postal->Town) == u"Town"));
    BOOST_TEST(postal->Purpose == IFC_OFFICE);
    auto* telecom = model.get<Ifc_Telecom_Address>(2);
    BOOST_TEST((text(telecom->TelephoneNumbers) == u"123\r\n456"));
    // An empty list, written (), gives a null string just as $ does, and not an empty one.
    BOOST_TEST((telecom->FacsimileNumbers == nullptr));
    BOOST_TEST((telecom->MessagingIDs == nullptr));
    BOOST_TEST((text(model.get<Ifc_Telecom_Address>(3)->MessagingIDs) == u"im:me"));
}

BOOST_AUTO_TEST_SUITE_END()
