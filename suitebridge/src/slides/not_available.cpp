// Slides tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "slides/tools.hpp"

namespace suitebridge::slides {

SUITEBRIDGE_NOT_AVAILABLE(slides_create, CreatePresentationParams)
SUITEBRIDGE_NOT_AVAILABLE(slides_get_presentation, PresentationIdParams)
SUITEBRIDGE_NOT_AVAILABLE(slides_batch_update, BatchUpdateSlidesParams)
SUITEBRIDGE_NOT_AVAILABLE(slides_get_page, GetSlidePageParams)
SUITEBRIDGE_NOT_AVAILABLE(slides_get_thumbnail, GetSlideThumbnailParams)
SUITEBRIDGE_NOT_AVAILABLE(slides_manage_comments, SlidesCommentsParams)

}  // namespace suitebridge::slides
