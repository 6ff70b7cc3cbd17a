#pragma once
// What a reader of a file must never wait on, fill its memory from, or read whole: a pipe with no
// writer, a link to /dev/zero and a file of 1 GiB (sparse, so it costs no disk). plant puts one at
// a path, left_alone says whether it is still there as planted.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace test_files {

enum class SpecialFile { pipe, zero, huge };
inline constexpr SpecialFile k_special_files[] = {SpecialFile::pipe, SpecialFile::zero,
                                                  SpecialFile::huge};
inline constexpr uint64_t k_huge_file_bytes = 1ull << 30;

inline const char* special_file_name(SpecialFile kind) {
    return kind == SpecialFile::pipe ? "a pipe" : kind == SpecialFile::zero ? "/dev/zero" : "1 GiB";
}

// False when it could not be made.
inline bool plant(const std::filesystem::path& file, SpecialFile kind) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::remove(file, ec);
    switch (kind) {
        case SpecialFile::pipe:
            return ::mkfifo(file.c_str(), 0600) == 0;
        case SpecialFile::zero:
            std::filesystem::create_symlink("/dev/zero", file, ec);
            return !ec;
        case SpecialFile::huge:
            std::ofstream(file).close();
            std::filesystem::resize_file(file, k_huge_file_bytes, ec);
            return !ec;
    }
    return false;
}

inline bool left_alone(const std::filesystem::path& file, SpecialFile kind) {
    std::error_code ec;
    switch (kind) {
        case SpecialFile::pipe:
            return std::filesystem::is_fifo(std::filesystem::symlink_status(file, ec));
        case SpecialFile::zero:
            return std::filesystem::read_symlink(file, ec) == "/dev/zero";
        case SpecialFile::huge:
            return std::filesystem::file_size(file, ec) == k_huge_file_bytes;
    }
    return false;
}

}  // namespace test_files
