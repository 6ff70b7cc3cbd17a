#pragma once
// The stand-in installers of the shell and the browser on this machine, and their package: the
// installer program itself with its files appended, so that one file carries everything, as a
// self-contained installer does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::sim {

struct PackageFile {
    std::string name;  // relative to the install folder, "\" between parts
    std::string bytes;
    std::string product_version;  // of a program file's version resource; empty for none
};

// The installer program followed by the files and a trailer that finds them.
std::string pack_package(std::string_view installer, const std::vector<PackageFile>& files);

struct Unpacked {
    std::string_view installer;  // the program alone, which also serves as the uninstaller
    std::vector<PackageFile> files;
};
// None when the bytes carry no files (an uninstaller) or the trailer does not hold together.
std::optional<Unpacked> unpack_package(std::string_view whole);

}  // namespace win::sim
