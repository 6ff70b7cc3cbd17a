#pragma once
// The browser program's start: assembly and run, the hand-over of a second launch, the rule that
// turns a command line into addresses, the set-up step that builds the windows, and the fallback
// that shows the main window when the page never says it is ready.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"
#include "framework/context.h"

namespace browser {

// Every argument after the program's path that does not begin with "-": an existing file or
// folder becomes the file URL of its canonical path, segments percent-encoded; anything else is
// passed on as it stands.
std::vector<std::string> launch_urls(const std::vector<std::string>& args);

// In the running browser, on the main thread: the second launch's addresses go to both pages as
// "app://open" and the main window comes to the front.
void on_second_launch(fw::App& app, const std::vector<std::string>& args, const std::string& cwd);

// Shows the window when it is hidden or minimised (showing one that is on screen would put a
// maximised window back to its normal size), then gives it the focus.
void bring_forward(fw::Window& window);

// The process's own command line, kept at start for the page's boot.
void set_process_args(std::vector<std::string> args);
std::vector<std::string> process_args();

// Where the saved geometry puts the main window: its inner size in physical pixels, its outer
// top-left corner when a monitor takes it, and whether it is maximised.
struct SavedPlacement {
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<std::pair<int32_t, int32_t>> position;
    bool maximized = false;
};
SavedPlacement saved_placement(const base::Json& window, const std::vector<fw::Monitor>& monitors);

// The tab the page will show first at its start, when that tab shows a web page: its id and
// address, by the rule the page follows with the same stored settings, saved session and launch
// addresses (a restored session's tabs in order, then each launch address, numbered from 1; the
// last launch address shown, else the session's active tab). Nothing for any other start (the
// new-tab page, start pages, an address the page would first turn into another).
struct FirstTab {
    uint32_t id = 0;
    std::string url;
};
std::optional<FirstTab> first_shown_tab(const base::Json& settings, const base::Json& session,
                                        const std::vector<std::string>& open_urls);

// Builds the hidden main window with the page view "ui", restores the saved geometry and starts
// the show fallback; the hidden popup "pop" is built on the loop's first turn, its page loaded
// after the main window's first paint.
base::Status setup_browser(fw::App& app);

// Builds the application from the context and runs it; the exit code.
int run(fw::AppContext ctx);

}  // namespace browser
