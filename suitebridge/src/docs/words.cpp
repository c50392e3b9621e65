/*
 * Holds, for each Docs field that takes one of a fixed set of words, the values Docs itself
 * accepts and a list of synonyms, each mapping a caller's word to one of those values. Each
 * exported google::WordField binds the two lists to the field's name. The tables sit in an unnamed
 * namespace and are reached only through the constants at the end. Each synonym's target appears
 * in the values list of the field that uses it. Tables may serve more than one field, as the
 * direction tables do.
 */
#include "docs/words.hpp"

namespace suitebridge::docs::words {

using google::Synonym;
using google::WordField;

namespace {

// Docs' own values of each field. The *_UNSPECIFIED values are left out: they mean "not set", which
// an update asks for by naming the field without a value, and several section fields refuse them.
constexpr std::string_view kNamedStyleTypes[] = {"NORMAL_TEXT", "TITLE",     "SUBTITLE",  "HEADING_1", "HEADING_2",
                                                 "HEADING_3",   "HEADING_4", "HEADING_5", "HEADING_6"};
// TITLE and SUBTITLE have no synonym. Here "normal" names a paragraph style, while the baseline
// table below gives the same word another value.
constexpr Synonym kNamedStyleSynonyms[] = {{"normal", "NORMAL_TEXT"}, {"h1", "HEADING_1"}, {"h2", "HEADING_2"},
                                           {"h3", "HEADING_3"},       {"h4", "HEADING_4"}, {"h5", "HEADING_5"},
                                           {"h6", "HEADING_6"}};

constexpr std::string_view kAlignments[] = {"START", "CENTER", "END", "JUSTIFIED"};
// Docs aligns by START and END rather than by left and right, so "left" and "right" map onto them,
// and all four spellings of centred give CENTER.
constexpr Synonym kAlignmentSynonyms[] = {{"left", "START"},       {"right", "END"},         {"center", "CENTER"},
                                          {"centre", "CENTER"},    {"centered", "CENTER"},   {"centred", "CENTER"},
                                          {"justify", "JUSTIFIED"}};

constexpr std::string_view kDirections[] = {"LEFT_TO_RIGHT", "RIGHT_TO_LEFT"};
constexpr Synonym kDirectionSynonyms[] = {{"ltr", "LEFT_TO_RIGHT"}, {"rtl", "RIGHT_TO_LEFT"}};

// No synonyms: kSpacingMode binds this list with an empty synonym list.
constexpr std::string_view kSpacingModes[] = {"NEVER_COLLAPSE", "COLLAPSE_LISTS"};

constexpr std::string_view kBaselineOffsets[] = {"NONE", "SUPERSCRIPT", "SUBSCRIPT"};
constexpr Synonym kBaselineSynonyms[] = {
    {"normal", "NONE"}, {"super", "SUPERSCRIPT"}, {"sup", "SUPERSCRIPT"}, {"sub", "SUBSCRIPT"}};

// The batch list types include CHECKBOX and NONE, but a list element takes only the first two. So
// the element synonyms below repeat kListSynonyms without "checklist", which keeps every synonym
// inside its own field's values.
constexpr std::string_view kBatchListTypes[] = {"UNORDERED", "ORDERED", "CHECKBOX", "NONE"};
constexpr std::string_view kElementListTypes[] = {"UNORDERED", "ORDERED"};
constexpr Synonym kListSynonyms[] = {{"bullet", "UNORDERED"},  {"bulleted", "UNORDERED"}, {"bullets", "UNORDERED"},
                                     {"numbered", "ORDERED"},  {"number", "ORDERED"},     {"numbers", "ORDERED"},
                                     {"checklist", "CHECKBOX"}};
constexpr Synonym kElementListSynonyms[] = {{"bullet", "UNORDERED"}, {"bulleted", "UNORDERED"},
                                            {"bullets", "UNORDERED"}, {"numbered", "ORDERED"},
                                            {"number", "ORDERED"},    {"numbers", "ORDERED"}};

// Preset names only; kBulletPreset binds them with no synonyms.
constexpr std::string_view kBulletPresets[] = {
    "BULLET_DISC_CIRCLE_SQUARE",           "BULLET_DIAMONDX_ARROW3D_SQUARE",   "BULLET_CHECKBOX",
    "BULLET_ARROW_DIAMOND_DISC",           "BULLET_STAR_CIRCLE_SQUARE",        "BULLET_ARROW3D_CIRCLE_SQUARE",
    "BULLET_LEFTTRIANGLE_DIAMOND_DISC",    "BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE", "BULLET_DIAMOND_CIRCLE_SQUARE",
    "NUMBERED_DECIMAL_ALPHA_ROMAN",        "NUMBERED_DECIMAL_ALPHA_ROMAN_PARENS", "NUMBERED_DECIMAL_NESTED",
    "NUMBERED_UPPERALPHA_ALPHA_ROMAN",     "NUMBERED_UPPERROMAN_UPPERALPHA_DECIMAL", "NUMBERED_ZERODECIMAL_ALPHA_ROMAN"};

constexpr std::string_view kContentAlignments[] = {"TOP", "MIDDLE", "BOTTOM"};
// For a table cell's content alignment, "center" means MIDDLE, not the CENTER of
// kAlignmentSynonyms.
constexpr Synonym kContentAlignmentSynonyms[] = {{"center", "MIDDLE"}, {"centre", "MIDDLE"}};

constexpr std::string_view kWidthTypes[] = {"EVENLY_DISTRIBUTED", "FIXED_WIDTH"};
constexpr Synonym kWidthTypeSynonyms[] = {
    {"fixed", "FIXED_WIDTH"}, {"even", "EVENLY_DISTRIBUTED"}, {"evenly", "EVENLY_DISTRIBUTED"}};

constexpr std::string_view kSectionTypes[] = {"CONTINUOUS", "NEXT_PAGE"};
// A synonym may hold a space, as "new page" does.
constexpr Synonym kSectionTypeSynonyms[] = {{"new page", "NEXT_PAGE"}};

constexpr std::string_view kColumnSeparatorStyles[] = {"NONE", "BETWEEN_EACH_COLUMN"};
constexpr Synonym kColumnSeparatorSynonyms[] = {{"between", "BETWEEN_EACH_COLUMN"}};

constexpr std::string_view kDocumentModes[] = {"PAGES", "PAGELESS"};

// The tools' own words: which of the two a header operation makes, and which of a section's headers
// or footers it names.
constexpr std::string_view kHeaderOrFooterWords[] = {"header", "footer"};
constexpr std::string_view kHeaderFooterTypes[] = {"DEFAULT", "FIRST_PAGE_ONLY", "EVEN_PAGE"};
constexpr Synonym kHeaderFooterTypeSynonyms[] = {
    {"first", "FIRST_PAGE_ONLY"}, {"first page", "FIRST_PAGE_ONLY"}, {"even", "EVEN_PAGE"}};

}  // namespace

const WordField kNamedStyleType{"named_style_type", kNamedStyleTypes, kNamedStyleSynonyms};
const WordField kAlignment{"alignment", kAlignments, kAlignmentSynonyms};
const WordField kDirection{"direction", kDirections, kDirectionSynonyms};
const WordField kSpacingMode{"spacing_mode", kSpacingModes, {}};
const WordField kBaselineOffset{"baseline_offset", kBaselineOffsets, kBaselineSynonyms};
const WordField kBatchListType{"list_type", kBatchListTypes, kListSynonyms};
const WordField kElementListType{"list_type", kElementListTypes, kElementListSynonyms};
const WordField kBulletPreset{"bullet_preset", kBulletPresets, {}};
const WordField kContentAlignment{"content_alignment", kContentAlignments, kContentAlignmentSynonyms};
const WordField kWidthType{"width_type", kWidthTypes, kWidthTypeSynonyms};
const WordField kSectionType{"section_type", kSectionTypes, kSectionTypeSynonyms};
// Content direction takes the same words as paragraph direction, so both fields share the
// direction tables.
const WordField kContentDirection{"content_direction", kDirections, kDirectionSynonyms};
const WordField kColumnSeparatorStyle{"column_separator_style", kColumnSeparatorStyles, kColumnSeparatorSynonyms};
const WordField kDocumentMode{"document_mode", kDocumentModes, {}};
// Bears the field name "section_type", as kSectionType does, but its values are only "header" and
// "footer".
const WordField kHeaderOrFooter{"section_type", kHeaderOrFooterWords, {}};
const WordField kHeaderFooterType{"header_footer_type", kHeaderFooterTypes, kHeaderFooterTypeSynonyms};

}  // namespace suitebridge::docs::words
