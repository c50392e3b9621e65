// Batch operations on text, formatting, images, page breaks, lists and paragraph styles: each
// operation and the exact requests it becomes.
#include "translate_cases.hpp"

namespace suitebridge::docs::testing {
namespace {

// insert_text keeps tab_id in its location. With end_of_segment true, index is ignored and the
// segment and tab move into endOfSegmentLocation. end_of_segment given as the string "true", or
// text given as 7, counts as absent. delete_text passes a reversed range such as 9 to 3 unchanged,
// but refuses negative indices. A fractional 1.5 counts as missing. replace_text becomes a delete
// followed by an insert at start_index, with both defaulting to 0. find_replace defaults matchCase
// to false and replaceText to "". It drops segment_id and turns tab_id into a one-entry tabIds
// list.
const TranslationCase kInsertDeleteReplaceAndFind[] = {
    {R"({"type":"insert_text","text":"Hi","index":5,"tab_id":"tab2"})",
     R"([{"insertText":{"location":{"index":5,"tabId":"tab2"},"text":"Hi"}}])"},
    {R"({"type":"insert_text","end_of_segment":true})", R"([{"insertText":{"endOfSegmentLocation":{},"text":""}}])"},
    {R"({"type":"insert_text","end_of_segment":true,"index":9,"segment_id":"s1","tab_id":"t1","text":"x"})",
     R"([{"insertText":{"endOfSegmentLocation":{"segmentId":"s1","tabId":"t1"},"text":"x"}}])"},
    {R"({"type":"insert_text","end_of_segment":"true"})", R"([{"insertText":{"location":{"index":1},"text":""}}])"},
    {R"({"type":"insert_text","index":-3,"text":7})", R"([{"insertText":{"location":{"index":-3},"text":""}}])"},
    // Integers are written without fraction or exponent, within 64 bits; anything else takes the default.
    {R"({"type":"insert_text","index":2.0})", R"([{"insertText":{"location":{"index":1},"text":""}}])"},
    {R"({"type":"insert_text","index":1e3})", R"([{"insertText":{"location":{"index":1},"text":""}}])"},
    {R"({"type":"insert_text","index":9223372036854775808})", R"([{"insertText":{"location":{"index":1},"text":""}}])"},
    {R"({"type":"insert_text","index":9223372036854775807})",
     R"([{"insertText":{"location":{"index":9223372036854775807},"text":""}}])"},

    {R"({"type":"delete_text","start_index":1,"end_index":5,"segment_id":"s1"})",
     R"([{"deleteContentRange":{"range":{"endIndex":5,"segmentId":"s1","startIndex":1}}}])"},
    {R"({"type":"delete_text","start_index":9,"end_index":3})",
     R"([{"deleteContentRange":{"range":{"endIndex":3,"startIndex":9}}}])"},
    {R"({"type":"delete_text","start_index":-1,"end_index":5})",
     "error: delete_text: start_index must be non-negative, got -1"},
    {R"({"type":"delete_text","start_index":1})", "error: delete_text: end_index is required"},
    {R"({"type":"delete_text","start_index":1.5,"end_index":4})", "error: delete_text: start_index is required"},
    {R"({"type":"delete_text","start_index":1,"end_index":-2})", "error: delete_text: end_index must be non-negative, got -2"},

    {R"({"type":"replace_text"})",
     R"([{"deleteContentRange":{"range":{"endIndex":0,"startIndex":0}}},{"insertText":{"location":{"index":0},"text":""}}])"},
    {R"({"type":"replace_text","start_index":3,"end_index":8,"text":"new","segment_id":"s","tab_id":"t"})",
     R"([{"deleteContentRange":{"range":{"endIndex":8,"segmentId":"s","startIndex":3,"tabId":"t"}}},)"
     R"({"insertText":{"location":{"index":3,"segmentId":"s","tabId":"t"},"text":"new"}}])"},

    {R"({"type":"find_replace","find_text":"a","replace_text":"b"})",
     R"([{"replaceAllText":{"containsText":{"matchCase":false,"text":"a"},"replaceText":"b"}}])"},
    {R"({"type":"find_replace","find_text":"a","match_case":true,"segment_id":"s","tab_id":"t1"})",
     R"([{"replaceAllText":{"containsText":{"matchCase":true,"text":"a"},"replaceText":"","tabsCriteria":{"tabIds":["t1"]}}}])"},
};

// Runs the insert, delete, replace and find cases, including the integer edge cases at the 64-bit
// limit.
TEST(TranslateText, InsertDeleteReplaceAndFind) {
  expect_translations(kInsertDeleteReplaceAndFind);
}

// start_index is checked before any style argument, and end_index must be non-negative. A weight
// needs a font family and must be a hundred from 100 to 900, so 750 and 0 are refused. Family and
// weight together mask only weightedFontFamily. In the full case, "00FF00" without a # is still a
// colour, and link_url is sent even though clear_link is also true. The family goes out with no
// weight. A refused baseline_offset rejects the whole operation, although bold alone would have
// produced a request.
const TranslationCase kFormatText[] = {
    {R"({"type":"format_text","end_index":5,"bold":true})", "error: format_text: start_index is required"},
    {R"({"type":"format_text","start_index":1,"end_index":-5,"bold":true})",
     "error: format_text: end_index must be non-negative, got -5"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"bold":false,"font_size":12})",
     R"([{"updateTextStyle":{"fields":"bold,fontSize","range":{"endIndex":5,"startIndex":1},)"
     R"("textStyle":{"bold":false,"fontSize":{"magnitude":12.0,"unit":"PT"}}}}])"},
    // Docs refuses a weight without its font family, and weights other than 100, 200, ... 900.
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_weight":700})",
     "error: format_text: font_weight needs font_family (Docs sets a weight only with its font family)"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_family":"Arial","font_weight":750})",
     "error: format_text: font_weight must be 100, 200, ... or 900, got 750"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_family":"Arial","font_weight":0})",
     "error: format_text: font_weight must be 100, 200, ... or 900, got 0"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_family":""})",
     "error: format_text: font_family must not be empty"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_family":"Lato","font_weight":100})",
     R"([{"updateTextStyle":{"fields":"weightedFontFamily","range":{"endIndex":5,"startIndex":1},)"
     R"("textStyle":{"weightedFontFamily":{"fontFamily":"Lato","weight":100}}}}])"},
    // Baseline offsets: Docs' words and the usual short ones, any case; others are refused.
    {R"({"type":"format_text","start_index":1,"end_index":5,"baseline_offset":"super"})",
     R"([{"updateTextStyle":{"fields":"baselineOffset","range":{"endIndex":5,"startIndex":1},)"
     R"("textStyle":{"baselineOffset":"SUPERSCRIPT"}}}])"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"baseline_offset":"Sub"})",
     R"([{"updateTextStyle":{"fields":"baselineOffset","range":{"endIndex":5,"startIndex":1},)"
     R"("textStyle":{"baselineOffset":"SUBSCRIPT"}}}])"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"baseline_offset":"normal"})",
     R"([{"updateTextStyle":{"fields":"baselineOffset","range":{"endIndex":5,"startIndex":1},)"
     R"("textStyle":{"baselineOffset":"NONE"}}}])"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"bold":true,"baseline_offset":"raised"})",
     R"(error: format_text: baseline_offset "raised" is not accepted: use NONE, SUPERSCRIPT or SUBSCRIPT )"
     R"((or normal, super, sup, sub))"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_family":"Arial","font_weight":700,"tab_id":"t"})",
     R"([{"updateTextStyle":{"fields":"weightedFontFamily","range":{"endIndex":5,"startIndex":1,"tabId":"t"},)"
     R"("textStyle":{"weightedFontFamily":{"fontFamily":"Arial","weight":700}}}}])"},
    // Every style argument at once: the mask follows the order of the style rows.
    {R"({"type":"format_text","start_index":1,"end_index":5,"small_caps":true,"baseline_offset":"superscript",
         "link_url":"https://x.test/","clear_link":true,"background_color":"00FF00","text_color":"#FF0000",
         "font_family":"Arial","font_size":10.5,"strikethrough":true,"underline":false,"italic":true,"bold":true})",
     R"([{"updateTextStyle":{"fields":"bold,italic,underline,strikethrough,fontSize,weightedFontFamily,foregroundColor,)"
     R"(backgroundColor,link,baselineOffset,smallCaps","range":{"endIndex":5,"startIndex":1},"textStyle":{)"
     R"("backgroundColor":{"color":{"rgbColor":{"blue":0.0,"green":1.0,"red":0.0}}},"baselineOffset":"SUPERSCRIPT",)"
     R"("bold":true,"fontSize":{"magnitude":10.5,"unit":"PT"},)"
     R"("foregroundColor":{"color":{"rgbColor":{"blue":0.0,"green":0.0,"red":1.0}}},"italic":true,)"
     R"("link":{"url":"https://x.test/"},"smallCaps":true,"strikethrough":true,"underline":false,)"
     R"("weightedFontFamily":{"fontFamily":"Arial"}}}}])"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"text_color":"red"})", "[]"},
    {R"({"type":"format_text","start_index":1,"end_index":5})", "[]"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_weight":700.0,"bold":"true"})", "[]"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"font_weight":"700"})", "[]"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"clear_link":true})",
     R"([{"updateTextStyle":{"fields":"link","range":{"endIndex":5,"startIndex":1},"textStyle":{}}}])"},
    {R"({"type":"format_text","start_index":1,"end_index":5,"clear_link":false})", "[]"},
};

// font_weight given as 700.0 or "700" is not an integer, so it neither sets a weight nor triggers
// the font_family check. With bold as "true" or text_color as "red" also setting nothing, those
// cases give "[]". clear_link true alone masks link with an empty style. clear_link false sets
// nothing.
TEST(TranslateText, FormatText) {
  expect_translations(kFormatText);
}

// image_uri wins over image_url when both are given. objectSize carries only the dimensions
// supplied, in PT, and uri defaults to "". An image keeps segment_id but drops tab_id. A page
// break at an index drops both and goes to index 1. At end of segment, both keep segmentId and
// drop tab_id.
const TranslationCase kImagesAndPageBreaks[] = {
    {R"({"type":"insert_image","image_url":"https://i.test/a.png","width":200})",
     R"([{"insertInlineImage":{"location":{"index":1},"objectSize":{"width":{"magnitude":200.0,"unit":"PT"}},)"
     R"("uri":"https://i.test/a.png"}}])"},
    {R"({"type":"insert_image","image_uri":"u1","image_url":"u2","index":4,"segment_id":"s","tab_id":"t","height":1.5})",
     R"([{"insertInlineImage":{"location":{"index":4,"segmentId":"s"},"objectSize":{"height":{"magnitude":1.5,"unit":"PT"}},)"
     R"("uri":"u1"}}])"},
    {R"({"type":"insert_image","end_of_segment":true,"segment_id":"s","tab_id":"t"})",
     R"([{"insertInlineImage":{"endOfSegmentLocation":{"segmentId":"s"},"uri":""}}])"},
    {R"({"type":"insert_page_break","segment_id":"seg1","tab_id":"t"})", R"([{"insertPageBreak":{"location":{"index":1}}}])"},
    {R"({"type":"insert_page_break","segment_id":"seg1","tab_id":"t","end_of_segment":true})",
     R"([{"insertPageBreak":{"endOfSegmentLocation":{"segmentId":"seg1"}}}])"},
};

// Runs the image and page break cases.
TEST(TranslateText, ImagesAndPageBreaks) {
  expect_translations(kImagesAndPageBreaks);
}

// list_type NONE, in any case, becomes deleteParagraphBullets. It ignores nesting_level and
// bullet_preset, and keeps tab_id in the range. Other types map to presets: unordered to
// BULLET_DISC_CIRCLE_SQUARE, ordered to NUMBERED_DECIMAL_ALPHA_ROMAN, checkbox to BULLET_CHECKBOX.
// An explicit bullet_preset replaces that default, and it accepts spaces for underscores. The
// range defaults to 0 to 0. A negative nesting_level inserts no tabs.
const TranslationCase kBulletListsAndTheirNesting[] = {
    {R"({"type":"create_bullet_list","list_type":"NONE","nesting_level":2,"bullet_preset":"X","tab_id":"t"})",
     R"([{"deleteParagraphBullets":{"range":{"endIndex":0,"startIndex":0,"tabId":"t"}}}])"},
    {R"({"type":"create_bullet_list","start_index":1,"end_index":9})",
     R"([{"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":9,"startIndex":1}}}])"},
    {R"({"type":"create_bullet_list","list_type":"CHECKBOX","nesting_level":-4})",
     R"([{"createParagraphBullets":{"bulletPreset":"BULLET_CHECKBOX","range":{"endIndex":0,"startIndex":0}}}])"},
    // List types in any case, and the usual words for them; others are refused.
    {R"({"type":"create_bullet_list","list_type":"ordered"})",
     R"([{"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"create_bullet_list","list_type":"Numbered"})",
     R"([{"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"create_bullet_list","list_type":"checklist"})",
     R"([{"createParagraphBullets":{"bulletPreset":"BULLET_CHECKBOX","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"create_bullet_list","list_type":"bulleted"})",
     R"([{"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"create_bullet_list","list_type":"none","start_index":2,"end_index":4})",
     R"([{"deleteParagraphBullets":{"range":{"endIndex":4,"startIndex":2}}}])"},
    {R"({"type":"create_bullet_list","list_type":"dashes"})",
     R"(error: create_bullet_list: list_type "dashes" is not accepted: use UNORDERED, ORDERED, CHECKBOX or NONE )"
     R"((or bullet, bulleted, bullets, numbered, number, numbers, checklist))"},
    {R"({"type":"create_bullet_list","bullet_preset":"numbered decimal nested"})",
     R"([{"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_NESTED","range":{"endIndex":0,"startIndex":0}}}])"},
    {R"({"type":"create_bullet_list","bullet_preset":"stars"})",
     R"(error: create_bullet_list: bullet_preset "stars" is not accepted: use BULLET_DISC_CIRCLE_SQUARE, )"
     R"(BULLET_DIAMONDX_ARROW3D_SQUARE, BULLET_CHECKBOX, BULLET_ARROW_DIAMOND_DISC, BULLET_STAR_CIRCLE_SQUARE, )"
     R"(BULLET_ARROW3D_CIRCLE_SQUARE, BULLET_LEFTTRIANGLE_DIAMOND_DISC, BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE, )"
     R"(BULLET_DIAMOND_CIRCLE_SQUARE, NUMBERED_DECIMAL_ALPHA_ROMAN, NUMBERED_DECIMAL_ALPHA_ROMAN_PARENS, )"
     R"(NUMBERED_DECIMAL_NESTED, NUMBERED_UPPERALPHA_ALPHA_ROMAN, NUMBERED_UPPERROMAN_UPPERALPHA_DECIMAL or )"
     R"(NUMBERED_ZERODECIMAL_ALPHA_ROMAN)"},
    {R"({"type":"create_bullet_list","list_type":"ORDERED","bullet_preset":"NUMBERED_UPPERALPHA_ALPHA_ROMAN"})",
     R"([{"createParagraphBullets":{"bulletPreset":"NUMBERED_UPPERALPHA_ALPHA_ROMAN","range":{"endIndex":0,"startIndex":0}}}])"},
    // Each paragraph's tabs land after those inserted before it; the range grows by the tabs before each end.
    {R"({"type":"create_bullet_list","start_index":10,"end_index":40,"nesting_level":1,"paragraph_start_indices":[30,10,10,20,"x",2.5]})",
     R"([{"insertText":{"location":{"index":10},"text":"\t"}},{"insertText":{"location":{"index":21},"text":"\t"}},)"
     R"({"insertText":{"location":{"index":32},"text":"\t"}},)"
     R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":43,"startIndex":10}}}])"},
    {R"({"type":"create_bullet_list","start_index":5,"end_index":9,"nesting_level":2,"list_type":"ORDERED","segment_id":"s"})",
     R"([{"insertText":{"location":{"index":5,"segmentId":"s"},"text":"\t\t"}},)"
     R"({"createParagraphBullets":{"bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN","range":{"endIndex":11,"segmentId":"s","startIndex":5}}}])"},
    {R"({"type":"create_bullet_list","start_index":5,"end_index":6,"nesting_level":8})",
     R"([{"insertText":{"location":{"index":5},"text":"\t\t\t\t\t\t\t\t"}},)"
     R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"endIndex":14,"startIndex":5}}}])"},
    // Docs lists have nine levels: a deeper one is refused instead of building that many tabs.
    {R"({"type":"create_bullet_list","nesting_level":9})",
     "error: create_bullet_list: nesting_level must be at most 8 (Docs lists have nine levels, 0 to 8), got 9"},
    {R"({"type":"create_bullet_list","nesting_level":1000000000})",
     "error: create_bullet_list: nesting_level must be at most 8 (Docs lists have nine levels, 0 to 8), got 1000000000"},
    // Index sums that do not fit in 64 bits are refused.
    {R"({"type":"create_bullet_list","nesting_level":1,"paragraph_start_indices":[9223372036854775807,9223372036854775806]})",
     "error: create_bullet_list: Index out of range: 9223372036854775807 + 1 does not fit in a signed 64-bit integer"},
    {R"({"type":"create_bullet_list","start_index":0,"end_index":9223372036854775807,"nesting_level":1})",
     "error: create_bullet_list: Index out of range: 9223372036854775807 + 1 does not fit in a signed 64-bit integer"},
};

// Tracing the tab case: the integer paragraph starts [30,10,10,20] are sorted and deduplicated to
// 10, 20, 30. Each one gets nesting_level tabs, shifted by the tabs inserted before it, so the
// tabs land at 10, 20+1=21 and 30+2=32. end_index grows by all three tabs, from 40 to 43. With no
// paragraph_start_indices, start_index is the only paragraph: at nesting 2 the range 5 to 9
// becomes 5 to 11.
TEST(TranslateText, BulletListsAndTheirNesting) {
  // Tracing the overflow cases: the starts sort to 9223372036854775806 and 9223372036854775807,
  // and the second start plus the one tab before it overflows. In the last case, end_index
  // 9223372036854775807 plus the one tab at start_index overflows the same way.
  expect_translations(kBulletListsAndTheirNesting);
}

// alignment "center" becomes CENTER and "left" becomes START. heading_level 2 and named_style_type
// "heading 1" both set namedStyleType, as HEADING_2 and HEADING_1. The mask puts namedStyleType
// before alignment whatever order the input uses, and keep_with_next false is still sent. The
// range keeps both segment_id and tab_id. With no style argument the result is "[]".
const TranslationCase kParagraphStyle[] = {
    {R"({"type":"update_paragraph_style","start_index":1,"end_index":9,"alignment":"center"})",
     R"([{"updateParagraphStyle":{"fields":"alignment","paragraphStyle":{"alignment":"CENTER"},"range":{"endIndex":9,"startIndex":1}}}])"},
    {R"({"type":"update_paragraph_style","heading_level":2,"keep_with_next":false,"segment_id":"s","tab_id":"t"})",
     R"([{"updateParagraphStyle":{"fields":"namedStyleType,keepWithNext","paragraphStyle":{"keepWithNext":false,)"
     R"("namedStyleType":"HEADING_2"},"range":{"endIndex":0,"segmentId":"s","startIndex":0,"tabId":"t"}}}])"},
    {R"({"type":"update_paragraph_style","start_index":1,"end_index":9})", "[]"},
    {R"({"type":"update_paragraph_style","start_index":1,"end_index":9,"alignment":"left","named_style_type":"heading 1"})",
     R"([{"updateParagraphStyle":{"fields":"namedStyleType,alignment","paragraphStyle":{"alignment":"START",)"
     R"("namedStyleType":"HEADING_1"},"range":{"endIndex":9,"startIndex":1}}}])"},
    {R"({"type":"update_paragraph_style","direction":"sideways"})",
     R"(error: update_paragraph_style: direction "sideways" is not accepted: use LEFT_TO_RIGHT or RIGHT_TO_LEFT )"
     R"((or ltr, rtl))"},
};

// Runs the paragraph style cases, including the refused direction.
TEST(TranslateText, ParagraphStyle) {
  expect_translations(kParagraphStyle);
}

}  // namespace

// Adds to types the operation type of every case in the five tables above. A table that is not
// listed here contributes none of its types.
void collect_text_types(std::set<std::string>& types) {
  collect_types(kInsertDeleteReplaceAndFind, types);
  collect_types(kFormatText, types);
  collect_types(kImagesAndPageBreaks, types);
  collect_types(kBulletListsAndTheirNesting, types);
  collect_types(kParagraphStyle, types);
}

}  // namespace suitebridge::docs::testing
