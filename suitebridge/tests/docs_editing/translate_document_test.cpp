// Batch operations on tabs, headers and footers, sections, the document style and named ranges: each
// operation and the exact requests it becomes; and the translator's dispatch.
#include <algorithm>

#include "translate_cases.hpp"

namespace suitebridge::docs::testing {

namespace {

// An insert with no index gets index 0, and parent_tab_id goes inside tabProperties. A delete
// without tab_id still sends an empty tabId. The update shown masks title and sends an empty title
// when none is given.
const TranslationCase kTabs[] = {
    {R"({"type":"insert_doc_tab","title":"Notes"})", R"([{"addDocumentTab":{"tabProperties":{"index":0,"title":"Notes"}}}])"},
    // The parent of a new tab is one of its properties, as Docs reads it.
    {R"({"type":"insert_doc_tab","title":"Notes","index":2,"parent_tab_id":"tab1"})",
     R"([{"addDocumentTab":{"tabProperties":{"index":2,"parentTabId":"tab1","title":"Notes"}}}])"},
    {R"({"type":"delete_doc_tab"})", R"([{"deleteTab":{"tabId":""}}])"},
    {R"({"type":"update_doc_tab","tab_id":"tab1"})",
     R"([{"updateDocumentTabProperties":{"fields":"title","tabProperties":{"tabId":"tab1","title":""}}}])"},
};

TEST(TranslateDocument, Tabs) {
  expect_translations(kTabs);
}

// section_type alone picks header or footer, a header when it is absent, whatever the operation
// type. Words and types match case-blind, and first, first page and even are accepted as aliases.
// section_break_index is used only as an integer: the string "4" is dropped, while 0 adds a
// sectionBreakLocation. A recognised type other than DEFAULT is refused for creation.
const TranslationCase kHeadersAndFooters[] = {
    {R"({"type":"create_footer"})", R"([{"createHeader":{"type":"DEFAULT"}}])"},
    {R"({"type":"create_footer","section_type":"footer"})", R"([{"createFooter":{"type":"DEFAULT"}}])"},
    // The words header and footer, and the header and footer types, in any case.
    {R"({"type":"create_header","section_type":"Header"})", R"([{"createHeader":{"type":"DEFAULT"}}])"},
    {R"({"type":"create_header","section_type":"FOOTER","header_footer_type":"default","section_break_index":"4"})",
     R"([{"createFooter":{"type":"DEFAULT"}}])"},
    {R"({"type":"create_header_footer","header_footer_type":"Default","section_break_index":0})",
     R"([{"createHeader":{"sectionBreakLocation":{"index":0},"type":"DEFAULT"}}])"},
    {R"({"type":"create_header","section_type":"page top"})",
     R"(error: create_header: section_type "page top" is not accepted: use header or footer)"},
    {R"({"type":"create_header","header_footer_type":"odd"})",
     R"(error: create_header: header_footer_type "odd" is not accepted: use DEFAULT, FIRST_PAGE_ONLY or EVEN_PAGE )"
     R"((or first, first page, even))"},
    {R"({"type":"create_header_footer","header_footer_type":"EVEN"})",
     "error: create_header_footer: header_footer_type EVEN_PAGE cannot be created: the Docs API creates only DEFAULT "
     "headers and footers"},
    {R"({"type":"create_header","header_footer_type":"first_page_only"})",
     "error: create_header: header_footer_type FIRST_PAGE_ONLY cannot be created: the Docs API creates only DEFAULT "
     "headers and footers"},
    // Docs creates only default headers and footers: the other variants are refused here.
    {R"({"type":"create_header","header_footer_type":"FIRST_PAGE_ONLY","section_break_index":0})",
     "error: create_header: header_footer_type FIRST_PAGE_ONLY cannot be created: the Docs API creates only DEFAULT "
     "headers and footers"},
    {R"({"type":"create_header_footer","section_type":"footer","header_footer_type":"EVEN_PAGE"})",
     "error: create_header_footer: header_footer_type EVEN_PAGE cannot be created: the Docs API creates only DEFAULT "
     "headers and footers"},
};

TEST(TranslateDocument, HeadersAndFooters) {
  expect_translations(kHeadersAndFooters);
}

// A break with no index goes to 1 as NEXT_PAGE. end_of_segment places it at the segment's end and
// drops tab_id, and with an index segment_id is dropped. Section types match across case, spaces
// and hyphens, and new page means NEXT_PAGE. update_section_style keeps tab_id in its range, never
// segment_id, and defaults the range to 0 to 0. The mask follows the style rows, not the input.
const TranslationCase kSections[] = {
    {R"({"type":"insert_section_break"})", R"([{"insertSectionBreak":{"location":{"index":1},"sectionType":"NEXT_PAGE"}}])"},
    {R"({"type":"insert_section_break","end_of_segment":true,"segment_id":"seg1","tab_id":"t"})",
     R"([{"insertSectionBreak":{"endOfSegmentLocation":{"segmentId":"seg1"},"sectionType":"NEXT_PAGE"}}])"},
    {R"({"type":"insert_section_break","index":5,"segment_id":"seg1","section_type":"continuous"})",
     R"([{"insertSectionBreak":{"location":{"index":5},"sectionType":"CONTINUOUS"}}])"},
    {R"({"type":"insert_section_break","section_type":"next page"})",
     R"([{"insertSectionBreak":{"location":{"index":1},"sectionType":"NEXT_PAGE"}}])"},
    {R"({"type":"insert_section_break","section_type":"New-Page"})",
     R"([{"insertSectionBreak":{"location":{"index":1},"sectionType":"NEXT_PAGE"}}])"},
    {R"({"type":"insert_section_break","section_type":"odd page"})",
     R"(error: insert_section_break: section_type "odd page" is not accepted: use CONTINUOUS or NEXT_PAGE (or new page))"},
    // A section's range names its tab (sections are in the body: never a segment).
    {R"({"type":"update_section_style","start_index":1,"end_index":2,"margin_top":36,"content_direction":"right_to_left",)"
     R"("tab_id":"t","segment_id":"s"})",
     R"([{"updateSectionStyle":{"fields":"marginTop,contentDirection","range":{"endIndex":2,"startIndex":1,"tabId":"t"},)"
     R"("sectionStyle":{"contentDirection":"RIGHT_TO_LEFT","marginTop":{"magnitude":36.0,"unit":"PT"}}}}])"},
    {R"({"type":"update_section_style","content_direction":"rtl","column_separator_style":"between"})",
     R"([{"updateSectionStyle":{"fields":"contentDirection,columnSeparatorStyle","range":{"endIndex":0,"startIndex":0},)"
     R"("sectionStyle":{"columnSeparatorStyle":"BETWEEN_EACH_COLUMN","contentDirection":"RIGHT_TO_LEFT"}}}])"},
    {R"({"type":"update_section_style","content_direction":"down"})",
     R"(error: update_section_style: content_direction "down" is not accepted: use LEFT_TO_RIGHT or RIGHT_TO_LEFT )"
     R"((or ltr, rtl))"},
    {R"({"type":"update_section_style","column_separator_style":"dotted"})",
     R"(error: update_section_style: column_separator_style "dotted" is not accepted: use NONE or BETWEEN_EACH_COLUMN )"
     R"((or between))"},
    {R"({"type":"update_section_style","column_count":2,"column_spacing":18})",
     R"([{"updateSectionStyle":{"fields":"columnProperties","range":{"endIndex":0,"startIndex":0},"sectionStyle":)"
     R"({"columnProperties":[{"paddingEnd":{"magnitude":18.0,"unit":"PT"}},{"paddingEnd":{"magnitude":18.0,"unit":"PT"}}]}}}])"},
    {R"({"type":"update_section_style","column_count":3})",
     R"([{"updateSectionStyle":{"fields":"columnProperties","range":{"endIndex":0,"startIndex":0},"sectionStyle":)"
     R"({"columnProperties":[{},{},{}]}}}])"},
    {R"({"type":"update_section_style","column_spacing":18})",
     R"([{"updateSectionStyle":{"fields":"columnProperties","range":{"endIndex":0,"startIndex":0},"sectionStyle":)"
     R"({"columnProperties":[{"paddingEnd":{"magnitude":18.0,"unit":"PT"}}]}}}])"},
    // Docs cannot unset a section's columns (an empty list), and a section has at most three: other
    // counts are refused before anything is built.
    {R"({"type":"update_section_style","column_count":0})",
     "error: update_section_style: column_count must be at least 1 (a section has one to three columns), got 0"},
    {R"({"type":"update_section_style","column_count":-2,"column_spacing":4})",
     "error: update_section_style: column_count must be at least 1 (a section has one to three columns), got -2"},
    {R"({"type":"update_section_style","column_count":4})",
     "error: update_section_style: column_count must be at most 3 (a section has at most three columns), got 4"},
    {R"({"type":"update_section_style","column_count":1000000000000})",
     "error: update_section_style: column_count must be at most 3 (a section has at most three columns), got 1000000000000"},
    // Arguments of the document style only set nothing here.
    {R"({"type":"update_section_style","use_even_page_header_footer":true,"background_color":"#FFFFFF","page_width":5,)"
     R"("document_mode":"pageless"})",
     "[]"},
};

// column_count makes that many columnProperties entries, each carrying column_spacing as
// paddingEnd; spacing alone gives one entry. Counts outside 1 to 3 are refused and quoted as
// given, even 1000000000000.
TEST(TranslateDocument, Sections) {
  expect_translations(kSections);
}

// Both sides mask pageSize whole, while one side masks only pageSize.width or pageSize.height.
// Masks follow row order, so marginTop precedes pageSize. document_mode is case-blind, tab_id is
// kept and segment_id dropped, and the background colour is nested twice. An unparseable colour,
// or only section arguments, gives no request rather than an error, so the "x" separator is not
// refused.
const TranslationCase kDocumentStyle[] = {
    {R"({"type":"update_document_style","page_width":612,"page_height":792})",
     R"([{"updateDocumentStyle":{"documentStyle":{"pageSize":{"height":{"magnitude":792.0,"unit":"PT"},)"
     R"("width":{"magnitude":612.0,"unit":"PT"}}},"fields":"pageSize"}}])"},
    // One side of the page alone masks only that side.
    {R"({"type":"update_document_style","page_width":612})",
     R"([{"updateDocumentStyle":{"documentStyle":{"pageSize":{"width":{"magnitude":612.0,"unit":"PT"}}},)"
     R"("fields":"pageSize.width"}}])"},
    {R"({"type":"update_document_style","page_height":792,"margin_top":10})",
     R"([{"updateDocumentStyle":{"documentStyle":{"marginTop":{"magnitude":10.0,"unit":"PT"},"pageSize":{"height":)"
     R"({"magnitude":792.0,"unit":"PT"}}},"fields":"marginTop,pageSize.height"}}])"},
    {R"({"type":"update_document_style","document_mode":"pageless"})",
     R"([{"updateDocumentStyle":{"documentStyle":{"documentFormat":{"documentMode":"PAGELESS"}},"fields":"documentFormat"}}])"},
    {R"({"type":"update_document_style","document_mode":"Pages"})",
     R"([{"updateDocumentStyle":{"documentStyle":{"documentFormat":{"documentMode":"PAGES"}},"fields":"documentFormat"}}])"},
    {R"({"type":"update_document_style","document_mode":"web"})",
     R"(error: update_document_style: document_mode "web" is not accepted: use PAGES or PAGELESS)"},
    // The style of the tab named, not of the first tab.
    {R"({"type":"update_document_style","margin_left":72,"tab_id":"t.2","segment_id":"s"})",
     R"([{"updateDocumentStyle":{"documentStyle":{"marginLeft":{"magnitude":72.0,"unit":"PT"}},"fields":"marginLeft",)"
     R"("tabId":"t.2"}}])"},
    // A background holds an optional colour, which holds the colour.
    {R"({"type":"update_document_style","background_color":"#FFFFFF"})",
     R"([{"updateDocumentStyle":{"documentStyle":{"background":{"color":{"color":{"rgbColor":)"
     R"({"blue":1.0,"green":1.0,"red":1.0}}}}},"fields":"background"}}])"},
    {R"({"type":"update_document_style","background_color":"white"})", "[]"},
    {R"({"type":"update_document_style","use_even_page_header_footer":true})",
     R"([{"updateDocumentStyle":{"documentStyle":{"useEvenPageHeaderFooter":true},"fields":"useEvenPageHeaderFooter"}}])"},
    {R"({"type":"update_document_style","content_direction":"rtl","column_count":2,"column_separator_style":"x"})", "[]"},
};

TEST(TranslateDocument, DocumentStyle) {
  expect_translations(kDocumentStyle);
}

// Every style argument at once: the field masks follow the order of the style rows.
TEST(TranslateDocument, StyleFieldsInRowOrder) {
  // The same arguments go to both types, and each reads only its own rows. The section mask lacks
  // background, pageSize, useEvenPageHeaderFooter and documentFormat; the document mask lacks
  // contentDirection and columnProperties.
  const nlohmann::json every = nlohmann::json::parse(R"({
      "document_mode":"pageless","column_count":1,"column_spacing":2,"column_separator_style":"none",
      "flip_page_orientation":false,"use_first_page_header_footer":true,"use_even_page_header_footer":true,
      "page_number_start":3,"content_direction":"ltr","page_height":792,"page_width":612,"margin_footer":1,
      "margin_header":1,"margin_right":1,"margin_left":1,"margin_bottom":1,"margin_top":1,"background_color":"#000000"})");
  // Each request is an object whose single key is its kind, so begin().value() reaches the body
  // holding the fields mask.
  auto fields_of = [&](const char* type) {
    nlohmann::json operation = every;
    operation["type"] = type;
    auto requests = map_batch_operation(operation);
    EXPECT_TRUE(requests.has_value());
    return requests->at(0).begin().value()["fields"].get<std::string>();
  };
  EXPECT_EQ(fields_of("update_section_style"),
            "marginTop,marginBottom,marginLeft,marginRight,marginHeader,marginFooter,contentDirection,pageNumberStart,"
            "useFirstPageHeaderFooter,flipPageOrientation,columnSeparatorStyle,columnProperties");
  EXPECT_EQ(fields_of("update_document_style"),
            "background,marginTop,marginBottom,marginLeft,marginRight,marginHeader,marginFooter,pageSize,pageNumberStart,"
            "useEvenPageHeaderFooter,useFirstPageHeaderFooter,flipPageOrientation,documentFormat");
}

// A missing name becomes "" and missing indices 0. delete_named_range sends namedRangeId when an
// id is given, else the name. replace_named_range_content sends whichever is given, with text
// defaulting to "". With neither, both give no request instead of an error.
const TranslationCase kNamedRanges[] = {
    {R"({"type":"create_named_range","name":"n","start_index":1,"end_index":4,"segment_id":"s","tab_id":"t"})",
     R"([{"createNamedRange":{"name":"n","range":{"endIndex":4,"segmentId":"s","startIndex":1,"tabId":"t"}}}])"},
    {R"({"type":"create_named_range"})", R"([{"createNamedRange":{"name":"","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"delete_named_range","named_range_name":"summary"})", R"([{"deleteNamedRange":{"name":"summary"}}])"},
    {R"({"type":"delete_named_range","named_range_name":"summary","named_range_id":"id1"})",
     R"([{"deleteNamedRange":{"namedRangeId":"id1"}}])"},
    {R"({"type":"delete_named_range"})", "[]"},
    {R"({"type":"replace_named_range_content","named_range_id":"id1"})",
     R"([{"replaceNamedRangeContent":{"namedRangeId":"id1","text":""}}])"},
    {R"({"type":"replace_named_range_content","named_range_name":"n","text":"x"})",
     R"([{"replaceNamedRangeContent":{"namedRangeName":"n","text":"x"}}])"},
    {R"({"type":"replace_named_range_content","text":"x"})", "[]"},
};

TEST(TranslateDocument, NamedRanges) {
  expect_translations(kNamedRanges);
}

// The type must be a string equal to a known type, with no change of case and no extra spaces. A
// non-string type, a missing one, or an operation that is not an object is reported with an empty
// name.
const TranslationCase kTypesAreMatchedExactly[] = {
    {R"({"type":"bogus"})", "error: Unknown batch operation type: 'bogus'"},
    {R"({"type":"Insert_Text"})", "error: Unknown batch operation type: 'Insert_Text'"},
    {R"({"type":"insert_text "})", "error: Unknown batch operation type: 'insert_text '"},
    {R"({"type":5})", "error: Unknown batch operation type: ''"},
    {R"({})", "error: Unknown batch operation type: ''"},
    {R"("insert_text")", "error: Unknown batch operation type: ''"},
    {R"([{"type":"insert_text"}])", "error: Unknown batch operation type: ''"},
};

TEST(TranslateDispatch, TypesAreMatchedExactly) {
  expect_translations(kTypesAreMatchedExactly);
}

// The tables of the three families cover every type the translator knows.
TEST(TranslateDispatch, TheTablesCoverAllThirtyTypes) {
  // batch_operation_types lists 30 types, and the union of all three families' table types must
  // equal it. A new type with no table case, or a case whose type is unknown, fails here.
  const auto known = batch_operation_types();
  EXPECT_EQ(known.size(), 30u);
  std::set<std::string> covered;
  collect_text_types(covered);
  collect_table_types(covered);
  collect_document_types(covered);
  EXPECT_EQ(covered, std::set<std::string>(known.begin(), known.end()));
}

}  // namespace

void collect_document_types(std::set<std::string>& types) {
  collect_types(kTabs, types);
  collect_types(kHeadersAndFooters, types);
  collect_types(kSections, types);
  collect_types(kDocumentStyle, types);
  collect_types(kNamedRanges, types);
}

}  // namespace suitebridge::docs::testing
