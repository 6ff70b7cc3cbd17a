/*
 * Looks up the base address of a web service in one fixed table, where each row pairs a service
 * with its environment variable and its built-in address. The environment is read on each call, so
 * nothing is cached, and both sources go through the same trimming of trailing slashes.
 */
#include "shell/platform/services.h"

#include <cstdlib>

namespace shell::platform {

namespace {

struct Row {
    Service service;
    std::string_view variable;
    std::string_view built_in;
};

constexpr Row kServices[] = {
    {Service::geocoding, "VYRE_GEOCODING_URL", VYRE_GEOCODING_URL},
    {Service::weather, "VYRE_WEATHER_URL", VYRE_WEATHER_URL},
    {Service::photo_host, "VYRE_PHOTO_HOST_URL", VYRE_PHOTO_HOST_URL},
    {Service::photo_site, "VYRE_PHOTO_SITE_URL", VYRE_PHOTO_SITE_URL},
    {Service::wallhaven_api, "VYRE_WALLHAVEN_API_URL", VYRE_WALLHAVEN_API_URL},
    {Service::wallhaven_site, "VYRE_WALLHAVEN_SITE_URL", VYRE_WALLHAVEN_SITE_URL},
    {Service::unsplash_api, "VYRE_UNSPLASH_API_URL", VYRE_UNSPLASH_API_URL},
    {Service::pexels_api, "VYRE_PEXELS_API_URL", VYRE_PEXELS_API_URL},
    {Service::pexels_domain, "VYRE_PEXELS_DOMAIN_URL", VYRE_PEXELS_DOMAIN_URL},
    {Service::pixabay, "VYRE_PIXABAY_URL", VYRE_PIXABAY_URL},
    {Service::pixabay_domain, "VYRE_PIXABAY_DOMAIN_URL", VYRE_PIXABAY_DOMAIN_URL},
};

const Row& row_of(Service service) {
    for (const Row& row : kServices)
        if (row.service == service)
            return row;
    // Reached only for a value without a row; a new service needs its row above, or it silently
    // gets the first one's address.
    return kServices[0];
}

}  // namespace

std::string_view service_variable(Service service) {
    return row_of(service).variable;
}

std::string service_address(Service service) {
    const Row& row = row_of(service);
    const std::string variable(row.variable);
    const char* env = std::getenv(variable.c_str());
    // A variable that is set but empty counts as unset.
    std::string url = env && *env ? std::string(env) : std::string(row.built_in);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

}  // namespace shell::platform
