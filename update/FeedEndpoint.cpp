/*
 * Builds where a product's feed lives: the endpoint from the host setting, the path from the slug.
 */
#include "update/FeedEndpoint.h"

#include "update/UpdateSettings.h"

namespace tovin::updates {

FeedEndpoint updateHostEndpoint() { return FeedEndpoint{std::string(settings::updateHost), 443, {}}; }

std::string feedPath(const std::string& slug) { return "/updates/v1/" + slug + ".json"; }

} // namespace tovin::updates
