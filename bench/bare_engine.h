#pragma once
// What the benchmarks' bare engine windows share with every program of ours before the engine
// starts: the framework's switches, the heap settings, the scene graph the programs draw with,
// and no sandbox where the scripts that run us as root say so.
#include <cstdlib>
#include <string>

#include "base/heap.h"
#include "framework/qt/engine_switches.h"
#include "framework/qt/scene_graph.h"

namespace bench {

inline void use_framework_switches() {
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? std::string(given) + " " : std::string();
    flags += fw::qt::k_engine_flags;
    if (const char* v = std::getenv("VYRE_NO_SANDBOX"); v && std::string(v) == "1") {
        flags += " --no-sandbox";
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    // The heap settings our programs start with, in this process and in the engine's.
    base::fix_heap_thresholds();
    ::setenv("GLIBC_TUNABLES", fw::qt::engine_heap_tunables(std::getenv("GLIBC_TUNABLES")).c_str(),
             1);
    // Drawn another way, an anchor would carry another stack's memory and start.
    fw::qt::use_software_scene_graph();
}

}  // namespace bench
