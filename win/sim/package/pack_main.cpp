// Builds the stand-in installer package from the installer program and the files it carries:
//   vyre-sim-pack <installer> <out> <name>=<file>[@<product version>] ...
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"
#include "win/sim/package/package.h"

// Reads the installer, then the file of each remaining argument in order, and hands all the bytes
// to pack_package, whose result is stored by one write_file_atomic call. Every input is read
// before that call, so a bad argument or unreadable file ends the run with the output path not yet
// touched. Exit code 2 reports a malformed command line and 1 a failed read or write.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vyre-sim-pack <installer> <out> <name>=<file>[@<version>] ...\n");
        return 2;
    }
    auto installer = base::read_file(argv[1]);
    if (!installer) {
        std::fprintf(stderr, "vyre-sim-pack: %s\n", installer.error().c_str());
        return 1;
    }
    std::vector<win::sim::PackageFile> files;
    for (int i = 3; i < argc; ++i) {
        std::string spec = argv[i];
        auto eq = spec.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "vyre-sim-pack: %s is not <name>=<file>\n", argv[i]);
            return 2;
        }
        std::string path = spec.substr(eq + 1);
        std::string version;
        if (auto at = path.rfind('@'); at != std::string::npos) {
            version = path.substr(at + 1);
            path.resize(at);
        }
        auto bytes = base::read_file(path);
        if (!bytes) {
            std::fprintf(stderr, "vyre-sim-pack: %s\n", bytes.error().c_str());
            return 1;
        }
        files.push_back({spec.substr(0, eq), std::move(*bytes), version});
    }
    auto written = base::write_file_atomic(argv[2], win::sim::pack_package(*installer, files));
    if (!written) {
        std::fprintf(stderr, "vyre-sim-pack: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
