#pragma once
// The web engine's switches every program of ours starts with, in one place so that the
// benchmarks' bare windows start with the same.
#include <string>
#include <string_view>

#include "base/heap.h"

namespace fw::qt {

// For a closed network and a desktop that keeps each site's pages in one renderer: pages of one
// site share it. Without the site isolation the engine puts every site, the program's own pages
// included, into that one renderer, for one crash to take them all; with it, the engine would
// keep a spare renderer started for a site not yet open, which costs more than its start.
// The engine's audio process, once started for a sound, would otherwise stay for the program's
// whole life; it goes a few seconds after its last output closes and comes back for the next.
inline constexpr const char* k_engine_flags =
    "--process-per-site --site-per-process --disable-features=SpareRendererForSitePerProcess "
    "--audio-service-quit-timeout-ms=5000 "
    "--disable-background-networking --disable-component-update "
    "--no-first-run --no-default-browser-check --disable-sync --disable-breakpad "
    "--disable-domain-reliability --disable-client-side-phishing-detection";

// The C library's settings for the engine's own processes, read from their environment as they
// start: the bound on heaps this process keeps (base/heap.h), for renderers whose compositor and
// raster threads would otherwise each take one. A bound the user gave in `given` stays.
inline std::string engine_heap_tunables(const char* given) {
    std::string tunables = given ? given : "";
    if (tunables.find("glibc.malloc.arena_max") != std::string::npos) {
        return tunables;
    }
    return tunables + (tunables.empty() ? "" : ":") + base::k_heap_arenas_tunable;
}

}  // namespace fw::qt
