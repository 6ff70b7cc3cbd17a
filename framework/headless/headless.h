#pragma once
// Controls of the headless backend for native tests: there are no windows or pages, only records
// of what the program asked for, and ways to act as the pages and the user would.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "framework/app.h"

namespace fw::headless {

struct WindowRecord {
    WindowOptions options;             // as built
    std::vector<std::string> changes;  // "show", "set_title Foo", "set_position_physical 1 2", ...
    WindowState state;                 // what the backend last published
};

struct EmittedEvent {
    std::string target;  // window label
    std::string name;
    base::Json payload;        // parsed from payload_text
    std::string payload_text;  // the bytes a page would receive
};

struct MessageRecord {
    std::string text;
    std::string caption;
    MessageKind kind = MessageKind::Info;
};

struct DialogRecord {
    std::string kind;  // "open" or "save"
    DialogOptions options;
};

struct Answer {
    bool ok = false;
    std::string body;  // JSON text when ok, else the error text
};

class PendingCall {
  public:
    bool answered() const;
    // The first answer; further ones are counted in answers().
    std::optional<Answer> answer() const;
    int answers() const;

  private:
    friend struct PendingAccess;
    mutable std::mutex lock_;
    std::vector<Answer> answers_;
};

// Every window ever built, destroyed ones included, in build order.
std::vector<WindowRecord> windows(App& app);
std::optional<WindowRecord> window(App& app, const std::string& label);
std::vector<EmittedEvent> events(App& app);
void clear_events(App& app);
std::optional<TrayOptions> tray(App& app);
std::vector<MessageRecord> message_boxes(App& app);
std::vector<DialogRecord> dialogs(App& app);

// A call as a page at `url` (e.g. "vyreshell://localhost/index.html") in window `label` makes it.
std::shared_ptr<PendingCall> invoke(App& app, const std::string& name, const std::string& args_json,
                                    const std::string& label, const std::string& url);
// Runs the main queue until the call is answered or the ceiling passes. The default is a bound,
// not a time a call may take: a call that runs a script waits for a real interpreter, which on a
// busy machine starts in seconds.
std::optional<Answer> wait(const PendingCall& call,
                           std::chrono::milliseconds ceiling = std::chrono::seconds(60));
// invoke then wait; an unanswered call gives ok=false with "no answer".
Answer call(App& app, const std::string& name, const std::string& args_json,
            const std::string& label, const std::string& url);

// Answers for the next dialogs; a dialog with no scripted answer is cancelled.
void answer_next_open(App& app, std::optional<std::vector<std::string>> picked);
void answer_next_save(App& app, std::optional<std::string> picked);

// What the user does: tray clicks, focusing a window, a later launch.
void click_tray_item(App& app, const std::string& item_id);
void click_tray_icon(App& app, const TrayEvent& event);
void focus_window(App& app, const std::string& label);
// The pointer held by a window's move and size loop goes to (x, y) (screen, physical pixels), or
// its button is let go; both reach the window on the main thread.
void move_pointer(App& app, const std::string& label, int32_t x, int32_t y);
void release_pointer(App& app, const std::string& label);
// The close button of the system's frame, or the system closing the window.
void close_by_user(App& app, const std::string& label);
void set_monitors(App& app, std::vector<Monitor> monitors);
void set_scale_factor(App& app, const std::string& label, double scale);

}  // namespace fw::headless
