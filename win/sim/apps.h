#pragma once
// Controls of the stand-in's installed apps: the Start menu's list as PowerShell's Get-StartApps
// reports it, and the apps that shell:AppsFolder starts.
#include <optional>
#include <string>
#include <vector>

#include "win/sim/programs.h"

namespace win::sim {

// One Start-menu app. A machine description lists them under "start_apps" as objects with
// "name", "app_id" and, for an app that can be started, "exe" (its Windows path), "class" and
// "title" of the window it opens.
struct StartApp {
    std::string name;
    std::string app_id;
    std::string exe;
    std::string window_class;
    std::string title;
};
void set_start_apps(const std::vector<StartApp>& apps);
std::vector<StartApp> start_apps();

// What Get-StartApps prints besides the plain list, for the faults a reader must survive.
enum class StartAppsOutput {
    list,          // the JSON array ConvertTo-Json writes
    lone_object,   // the first app alone, as ConvertTo-Json writes a single result
    nothing,       // no output at all
    invalid_utf8,  // the list with a byte that is not UTF-8 in the first name
    warning_after  // the list followed by a warning line
};
void set_start_apps_output(StartAppsOutput output);

namespace detail {
// The stand-in PowerShell's answer to the Start-menu query, or none for another command line.
std::optional<ProgramAnswer> start_apps_answer(const std::vector<std::string>& args);
// ShellExecute of "shell:AppsFolder\<id>": starts the app's process and window; false for an id
// the Start menu does not list or an app without a program.
bool start_app_from_apps_folder(const std::string& app_id, uint32_t& pid);
}  // namespace detail

}  // namespace win::sim

namespace win::sim {

// How the stand-in's image factory answers: pictures of the size asked, larger ones, bitmaps of
// 0 × 0, or no image at all.
enum class ItemImages { asked_size, larger, empty, failing };
void set_item_images(ItemImages behaviour);
// The exact pixels one parsing name gives (premultiplied blue, green, red, alpha).
void set_item_image(const std::string& parsing_name, int width, int height,
                    const std::vector<uint8_t>& bgra);
// The link an app of the Start menu stands for: its target and arguments, as the shell item of
// "shell:AppsFolder\<app id>" reports them.
void set_app_link(const std::string& app_id, const std::string& target,
                  const std::string& arguments);
// How many images the factory made, for tests that look at the cache in front of it.
int item_images_made();

}  // namespace win::sim
