#pragma once
// The stand-in's Equalizer APO: its install folder under the program-files folder, its registry
// value and its config.txt, and the write protection of that folder: a program that is not
// elevated may open a file there for writing only when icacls granted it that file.
#include <filesystem>
#include <optional>
#include <string>

namespace win::sim {

struct EqualizerApo {
    std::string config_text = "Device: all\r\nPreamp: 0 dB\r\n";
    // Whether HKLM\SOFTWARE\EqualizerAPO holds InstallPath; without it the shell finds the
    // folder under the program-files folder.
    bool registry_value = true;
    std::string install_path = "C:\\Program Files\\EqualizerAPO";
};
// Installs it and answers the configuration folder as this machine's path.
std::filesystem::path install_equalizer_apo(const EqualizerApo& install = {});

// Write protection: files below a protected folder open for writing only elevated, or granted.
void protect_folder(const std::filesystem::path& folder);
// What "icacls <file> /grant <account>:(M)" leaves behind: the file opens for writing.
void grant_file_write(const std::filesystem::path& file);

namespace detail {
// Whether a process that is not elevated may open this file for writing.
bool write_allowed_unelevated(const std::filesystem::path& native);
}  // namespace detail

}  // namespace win::sim
