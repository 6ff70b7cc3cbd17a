#pragma once
// A folder of the test's own under the system's temporary folder, gone with all it holds when the
// test is done. The tests that need a whole stand-in take win::sim::TestRoot instead.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "vyre-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder from " + tmpl);
        }
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes `content` to the file `rel` below the folder, making the folders on the way.
    std::filesystem::path file(const std::string& rel, const std::string& content = "x") const {
        std::filesystem::path p = path / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p;
    }
    size_t entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                 std::filesystem::directory_iterator()));
    }
};

}  // namespace test_support
