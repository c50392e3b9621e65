#pragma once
// The Slides tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp.
#include "tools/frame.hpp"
#include "tools/params_drive_sheets_slides.hpp"

namespace suitebridge::slides {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_slides_create(const GoogleClient&, tools::CreatePresentationParams&&);
vexa::Result<nlohmann::json> run_slides_get_presentation(const GoogleClient&, tools::PresentationIdParams&&);
vexa::Result<nlohmann::json> run_slides_batch_update(const GoogleClient&, tools::BatchUpdateSlidesParams&&);
vexa::Result<nlohmann::json> run_slides_get_page(const GoogleClient&, tools::GetSlidePageParams&&);
vexa::Result<nlohmann::json> run_slides_get_thumbnail(const GoogleClient&, tools::GetSlideThumbnailParams&&);
vexa::Result<nlohmann::json> run_slides_manage_comments(const GoogleClient&, tools::SlidesCommentsParams&&);

}  // namespace suitebridge::slides
