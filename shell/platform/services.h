#pragma once
// The web services the shell reaches, in one table. Each address is the build's (a CMake cache
// entry) unless the environment names another (VYRE_<NAME>_URL), which is how tests point the
// shell at servers of their own.
#include <string>
#include <string_view>

namespace shell::platform {

enum class Service {
    geocoding,       // place names to coordinates: GET /v1/search?name=&count=
    weather,         // forecasts for the widgets and the bar
    photo_host,      // where the photo service's pictures are served from
    photo_site,      // the photo service's own pages (photo pages, authors)
    wallhaven_api,   // photo search without a key: /api/v1/search, /api/v1/w/<id>
    wallhaven_site,  // its pages (/user/<name>)
    unsplash_api,    // photo search with a key: /search/photos
    pexels_api,      // video search: /videos/search, /videos/popular
    pexels_domain,   // the video service's registered domain: its files and pictures
    pixabay,         // the other video service: /api/videos/, its user pages
    pixabay_domain,  // its registered domain
};

// Scheme, host, optional port and path prefix, without a trailing slash.
std::string service_address(Service service);
// The environment variable that overrides `service`, e.g. "VYRE_GEOCODING_URL".
std::string_view service_variable(Service service);

}  // namespace shell::platform
