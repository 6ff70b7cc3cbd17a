// A Workshop item's project.json on any bytes: anyone can publish one. The reader must never
// crash; a project it answers has a type, and a preview or video name it keeps stays inside the
// project's folder: no drive, no leading separator, no forward slash and no part of dots alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/wallpaper/wallengine.h"

namespace {

void check_inside(const std::optional<std::string>& name) {
    if (!name) {
        return;
    }
    if (name->empty() || name->front() == '\\' || name->find('/') != std::string::npos ||
        name->find(':') != std::string::npos || !shell::wallpaper::is_relative_inside(*name)) {
        std::abort();
    }
    size_t start = 0;
    while (true) {
        const size_t end = name->find('\\', start);
        const std::string part = name->substr(start, end == std::string::npos ? end : end - start);
        if (part.find_first_not_of(". ") == std::string::npos &&
            std::count(part.begin(), part.end(), '.') >= 2) {
            std::abort();
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = shell::wallpaper::parse_project_file(text);
    if (!project) {
        return 0;
    }
    if (project->type.empty()) {
        std::abort();
    }
    for (const auto& tag : project->tags) {
        if (tag == "Unspecified") {
            std::abort();
        }
    }
    check_inside(project->preview);
    check_inside(project->file);
    return 0;
}
