/*
 * Checks how approvals, persons, actor roles and documents are read from STEP text, kept through
 * the cache and linked to objects. Most cases load a few records into a Model_Fixture, take them
 * out by record number and compare their fields. The cache cases then pass an entity through
 * cache_round_trips into an empty second one and look at that. The last two cases run the
 * relationship appliers over the loaded records and count the links on both sides.
 */
#include "model_test_support.h"

#include "model/geometry/ifc_actors_documents.h"
#include "model/core/ifc_roots.h"

#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// A null text becomes an empty string here, so the two can't be told apart through this helper.
// Where a text must be absent, the tests compare the field itself with nullptr.
std::u16string text_of(Pooled_Text text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Records put in front of a test's own, which therefore number theirs from #6 or #7 on. #3 joins
// the person #1 and the organization #2; #4 is a role, there to stand where an actor is expected.
const char* const actors = "#1=IFCPERSON('P1','Doe','Jane',('Ann','Marie'),$,$,$,$);\n"
                           "#2=IFCORGANIZATION('O1','Acme',$,$,$);\n"
                           "#3=IFCPERSONANDORGANIZATION(#1,#2,$);\n"
                           "#4=IFCACTORROLE(.USERDEFINED.,'Checker',$);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(actors_documents)

// IFC2X3 approvals list Description first and Identifier last; reading them with
// the IFC4 positions would swap every text.
BOOST_AUTO_TEST_CASE(ifc2x3_approval_is_read_with_its_own_positions) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#5=IFCCALENDARDATE(1,1,2020);\n"
                   "#6=IFCAPPROVAL('Checked walls',#5,'Approved','Level 1','None','Walls','A-7');\n",
                   "IFC2X3"),
        0);
    // The numbers passed to get and by_number are the record numbers of the loaded text, so 6 is
    // the approval and 5 its date.
    auto* approval = model.get<Ifc_Approval>(6);
    BOOST_REQUIRE(approval != nullptr);
    // Index 0 holds the identifier, which is the seventh value in this schema and the first in
    // IFC4. The inner parentheses make Boost see one bool; without them it would try to print the
    // UTF-16 operands.
    BOOST_TEST((text_of(approval->texts[0]) == u"A-7"));
    BOOST_TEST((text_of(approval->get_name()) == u"Walls"));
    BOOST_TEST((text_of(approval->get_description()) == u"Checked walls"));
    // The date is a reference to the record #5 here, not a string as in IFC4, so its text slot
    // stays null.
    BOOST_TEST((approval->texts[3] == nullptr));
    BOOST_TEST((text_of(approval->texts[4]) == u"Approved"));
    BOOST_TEST((text_of(approval->texts[6]) == u"None"));
    // The IFC2X3 record has no place for a requesting actor.
    BOOST_TEST((approval->RequestingApproval == nullptr));
}

BOOST_AUTO_TEST_CASE(ifc4_approval_holds_its_actors_and_round_trips) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load(std::string(actors) +
                   "#6=IFCAPPROVAL('A-7','Walls','Checked','2020-01-01','Approved',$,$,#3,#4);\n"),
        0);
    auto* approval = model.get<Ifc_Approval>(6);
    BOOST_REQUIRE(approval != nullptr);
    BOOST_TEST((text_of(approval->texts[0]) == u"A-7"));
    BOOST_REQUIRE(approval->RequestingApproval != nullptr);
    BOOST_TEST(approval->RequestingApproval->actor() == model.by_number(3));
    // A role is no actor: the select exists but holds none.
    BOOST_REQUIRE(approval->GivingApproval != nullptr);
    BOOST_TEST(approval->GivingApproval->actor() == nullptr);
    Ifc_Approval cached;
    BOOST_TEST(cache_round_trips(*approval, cached));
    // Compared by address: the entity read back must point to the model's own #3, not to a copy of
    // it.
    BOOST_TEST(cached.RequestingApproval->actor() == model.by_number(3));
    BOOST_TEST((text_of(cached.get_name()) == u"Walls"));
}

BOOST_AUTO_TEST_CASE(person_texts_are_joined_and_actors_round_trip) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(actors), 0);
    auto* person = model.get<Ifc_Person>(1);
    auto* pair = model.get<Ifc_Person_And_Organization>(3);
    auto* role = model.get<Ifc_Actor_Role>(4);
    BOOST_REQUIRE(person && pair && role);
    // The list ('Ann','Marie') becomes one text with a CR LF between its items, while the unset
    // prefix titles ($) stay null.
    BOOST_TEST((text_of(person->MiddleNames) == u"Ann\r\nMarie"));
    BOOST_TEST((person->PrefixTitles == nullptr));
    BOOST_TEST(pair->ThePerson == person);
    BOOST_TEST(role->Role == IFC_USERDEFINED);
    Ifc_Person cached_person;
    BOOST_TEST(cache_round_trips(*person, cached_person));
    BOOST_TEST((text_of(cached_person.GivenName) == u"Jane"));
    Ifc_Person_And_Organization cached_pair;
    BOOST_TEST(cache_round_trips(*pair, cached_pair));
    BOOST_TEST(cached_pair.TheOrganization == model.by_number(2));
    Ifc_Actor_Role cached_role;
    BOOST_TEST(cache_round_trips(*role, cached_role));
    BOOST_TEST((text_of(cached_role.UserDefinedRole) == u"Checker"));
}

BOOST_AUTO_TEST_CASE(document_information_keeps_owner_and_editors_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load(std::string(actors) +
                   "#7=IFCDOCUMENTINFORMATION('D1','Plan',$,'http://x',$,$,$,'B',#3,(#1,#4,#2),"
                   "$,$,$,$,$,.PUBLIC.,.FINAL.);\n"
                   "#8=IFCDOCUMENTREFERENCE('file.pdf','R1','Ref','Sheet',#7);\n"),
        0);
    auto* document = model.get<Ifc_Document_Information>(7);
    auto* reference = model.get<Ifc_Document_Reference>(8);
    BOOST_REQUIRE(document && reference);
    BOOST_TEST((text_of(document->texts[3]) == u"http://x"));
    // The size is required before the indexing below, since a shorter list would be read past its
    // end.
    BOOST_TEST_REQUIRE(document->Editors.size() == 3u);
    // The middle editor is the role #4. It keeps its place in the list with no actor, so #2 stays
    // at index 2, before and after the cache.
    BOOST_TEST(document->Editors[1]->actor() == nullptr);
    BOOST_TEST(reference->ReferencedDocument == document);
    BOOST_TEST((text_of(reference->get_description()) == u"Sheet"));
    Ifc_Document_Information cached;
    BOOST_TEST(cache_round_trips(*document, cached));
    BOOST_TEST_REQUIRE(cached.Editors.size() == 3u);
    BOOST_TEST(cached.Editors[0]->actor() == model.by_number(1));
    BOOST_TEST(cached.Editors[2]->actor() == model.by_number(2));
    BOOST_TEST(cached.Status == document->Status);
    Ifc_Document_Reference cached_reference;
    BOOST_TEST(cache_round_trips(*reference, cached_reference));
    BOOST_TEST(cached_reference.ReferencedDocument == document);
}

BOOST_AUTO_TEST_CASE(ifc2x3_document_has_no_location_where_it_lists_its_references) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCDOCUMENTREFERENCE('a.pdf','A',$);\n"
                   "#2=IFCDOCUMENTINFORMATION('D1','Plan',$,(#1),'Purpose',$,$,$,$,$,$,$,$,$,$,$,$);\n",
                   "IFC2X3"),
        0);
    auto* document = model.get<Ifc_Document_Information>(2);
    BOOST_REQUIRE(document != nullptr);
    // The fourth value is a list of references in IFC2X3 and the location in IFC4. Read as a
    // location, (#1) would end up in this slot; the purpose after it must still land in slot 4.
    BOOST_TEST((document->texts[3] == nullptr));
    BOOST_TEST((text_of(document->texts[4]) == u"Purpose"));
}

// The cache record is built by hand: a head, then a block whose last number is 0x7fffffff with
// nothing behind it. Reading must end in a KvReadException, not in an attempt to take in some two
// thousand million editors.
BOOST_AUTO_TEST_CASE(a_lying_editor_count_is_refused) {
    Model_Fixture model;
    Ifc_Document_Information document;
    KvBuff record;
    KvBuff head;
    head.write_uint(9);
    record.write_buffer(head);
    KvBuff block;
    for (int i = 0; i < 8; ++i)
        block.write_short(0);
    block.write_uint(0);
    block.write_uint(0x7fffffff);
    record.write_buffer(block);
    KvBuff reader;
    KvBuff scratch;
    reader.attach(record.data(), record.size());
    BOOST_CHECK_THROW(document.read_cache(reader, scratch), KvReadException);
}

BOOST_AUTO_TEST_CASE(appliers_attach_documents_and_approvals_to_object_definitions_only) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCBUILDINGELEMENTPROXY('0aaaaaaaaaaaaaaaaaaaaa',$,'Box',$,$,$,$,$,$);\n"
                   "#2=IFCPROPERTYSET('0aaaaaaaaaaaaaaaaaaaab',$,'Pset',$,());\n"
                   "#3=IFCDOCUMENTINFORMATION('D1','Plan',$,$,$,$,$,$,$,$,$,$,$,$,$,$,$);\n"
                   "#4=IFCDOCUMENTINFORMATION('D2','Detail',$,$,$,$,$,$,$,$,$,$,$,$,$,$,$);\n"
                   "#5=IFCRELASSOCIATESDOCUMENT('0aaaaaaaaaaaaaaaaaaaac',$,$,$,(#1,#2),#3);\n"
                   "#6=IFCDOCUMENTINFORMATIONRELATIONSHIP($,$,#3,(#4),$);\n"
                   "#7=IFCAPPROVAL('A1','Ok',$,$,$,$,$,$,$);\n#8=IFCAPPROVAL('A2','Sub',$,$,$,$,$,$,$);\n"
                   "#9=IFCRELASSOCIATESAPPROVAL('0aaaaaaaaaaaaaaaaaaaad',$,$,$,(#1),#7);\n"
                   "#10=IFCAPPROVALRELATIONSHIP($,$,#7,(#8));\n"),
        0);
    // Each relationship goes to the applier of its own type, chosen by type code; empty slots in
    // the record list are passed over.
    for (Step_Entity* r : model.records.items()) {
        if (r == nullptr) continue;
        if (r->type_code == IfcRelAssociatesDocument) apply_rel_associates_document(*r);
        if (r->type_code == IfcDocumentInformationRelationship) apply_document_information_relationship(*r);
        if (r->type_code == IfcRelAssociatesApproval) apply_rel_associates_approval(*r);
        if (r->type_code == IfcApprovalRelationship) apply_approval_relationship(*r);
    }
    auto* document = model.get<Ifc_Document_Information>(3);
    auto* approval = model.get<Ifc_Approval>(7);
    auto* proxy = model.get<Ifc_Object_Definition>(1);
    BOOST_REQUIRE(document && approval && proxy);
    // #5 lists the proxy #1 and the property set #2, but a property set is no object definition,
    // so one object is left.
    BOOST_TEST_REQUIRE(document->associated_objects.count() == 1u);
    BOOST_TEST(document->associated_objects[0] == proxy);
    BOOST_TEST_REQUIRE(document->related_documents.count() == 1u);
    BOOST_TEST(document->related_documents[0] == model.by_number(4));
    BOOST_TEST(approval->associated_objects.count() == 1u);
    BOOST_TEST_REQUIRE(approval->related_approvals.count() == 1u);
    BOOST_TEST(approval->related_approvals[0] == model.by_number(8));
    BOOST_REQUIRE(proxy->related_objects != nullptr);
    // One document (#3) and one approval (#7). The related #4 and #8 hang on those two and do not
    // reach the proxy.
    BOOST_TEST(proxy->related_objects->count() == 2u);
}

// An object listed many times by one association is associated once.
BOOST_AUTO_TEST_CASE(an_object_listed_many_times_is_associated_once) {
    // The loop starts at 1 because the first "#1" is already there, which gives 100000 mentions in
    // all.
    std::string listed = "#1";
    for (int i = 1; i < 100000; ++i)
        listed += ",#1";
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCBUILDINGELEMENTPROXY('0aaaaaaaaaaaaaaaaaaaaa',$,'Box',$,$,$,$,$,$);\n"
                   "#2=IFCBUILDINGELEMENTPROXY('0aaaaaaaaaaaaaaaaaaaab',$,'Box 2',$,$,$,$,$,$);\n"
                   "#3=IFCDOCUMENTINFORMATION('D1','Plan',$,$,$,$,$,$,$,$,$,$,$,$,$,$,$);\n"
                   "#5=IFCRELASSOCIATESDOCUMENT('0aaaaaaaaaaaaaaaaaaaac',$,$,$,(" + listed + ",#2,#2),#3);\n"
                   "#7=IFCAPPROVAL('A1','Ok',$,$,$,$,$,$,$);\n"
                   "#9=IFCRELASSOCIATESAPPROVAL('0aaaaaaaaaaaaaaaaaaaad',$,$,$,(" + listed + "),#7);\n"),
        0);
    for (Step_Entity* r : model.records.items()) {
        if (r == nullptr) continue;
        if (r->type_code == IfcRelAssociatesDocument) apply_rel_associates_document(*r);
        if (r->type_code == IfcRelAssociatesApproval) apply_rel_associates_approval(*r);
    }
    auto* document = model.get<Ifc_Document_Information>(3);
    auto* approval = model.get<Ifc_Approval>(7);
    auto* proxy = model.get<Ifc_Object_Definition>(1);
    BOOST_REQUIRE(document && approval && proxy);
    // After the long run of #1 the document's list ends with #2 twice, so two objects remain, in
    // the order of their first mention.
    BOOST_TEST_REQUIRE(document->associated_objects.count() == 2u);
    BOOST_TEST(document->associated_objects[0] == proxy);
    BOOST_TEST(document->associated_objects[1] == model.by_number(2));
    BOOST_TEST(approval->associated_objects.count() == 1u);
    BOOST_REQUIRE(proxy->related_objects != nullptr);
    // The proxy's side is free of repeats too: one entry for the document and one for the
    // approval.
    BOOST_TEST(proxy->related_objects->count() == 2u);
}

BOOST_AUTO_TEST_SUITE_END()
