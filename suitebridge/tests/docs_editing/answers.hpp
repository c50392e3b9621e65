#pragma once
// Answers of the Docs editing tools that several tests compare byte for byte.
namespace suitebridge::docs::answers {

// docs_update_headers_footers replacing the text of the default header "h.1" of "d1".
inline constexpr const char* kHeaderUpdatedAnswer = R"json({
  "document_id": "d1",
  "message": "Updated 1 header/footer sections in document d1",
  "operations": [
    {
      "header_footer_type": "DEFAULT",
      "section_id": "h.1",
      "section_type": "header",
      "status": "updated"
    }
  ]
})json";

// docs_insert_image of https://i.test/a.png at index 1 of "d1".
inline constexpr const char* kImageAnswer = R"json({
  "document_id": "d1",
  "image_url": "https://i.test/a.png",
  "index": 1,
  "link": "https://docs.google.com/document/d/d1/edit",
  "message": "Inserted image at index 1 in document d1"
})json";

}  // namespace suitebridge::docs::answers
