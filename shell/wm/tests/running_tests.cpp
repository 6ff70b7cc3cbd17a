// The dock's list of running windows: Store frames, identities and the command's JSON.
#include "base/json.h"
#include "base/threads.h"
#include "shell/wm/tests/fixture.h"
#include "win/processes.h"

namespace shell::wm::tests {
namespace {

using win::Hwnd;

// Checks the JSON listing of running windows: which windows it holds, in which order, and how it
// names the application behind a window. The tests change the simulated system between listings,
// because part of the answer is remembered from one call to the next: the process behind a Store
// frame and a window's declared identity. That makes the order of steps matter, since an early
// listing decides what a later one can still know.
class Running : public WmTest {
  public:
    // Makes a new listing at every call, so a test can compare two moments. The parse result is
    // dereferenced unchecked, which requires the listing to be valid JSON.
    base::Json list() { return *base::parse_json(running_windows_json()); }
};

TEST_F(Running, ListsOnlyApplicationWindowsInZOrderAsCompactJson) {
    EXPECT_EQ(running_windows_json(), "[]");
    const uint32_t editor = process("editor.exe");
    win::sim::set_process_app_id(editor, "Vendor.Editor_abc!App");
    const Hwnd a = app("Notes \"draft\" <i>", editor);
    // With style 0 this window has neither frame nor caption. The filter's listing mode accepts
    // it, though the manager would not tile it.
    const Hwnd b = app("Paint", process("paint.exe"), {0, 0, 640, 480}, 0);
    app("Vyreshell Dock", win::current_pid());
    app("Tool", process("tool.exe"), {0, 0, 640, 480}, k_app_style, "tooltips_class32");
    win::show_window(b, win::k_sw_minimize);
    // The focus goes to a, yet b is expected first: the order follows the stacking of the windows
    // and not the focus.
    win::sim::set_foreground(a);
    // Compared as text and not as parsed JSON, so key order, the absence of spaces and the
    // escaping are fixed too. Quotes and backslashes are escaped, while angle brackets pass
    // unchanged.
    EXPECT_EQ(running_windows_json(),
              "[{\"hwnd\":" + std::to_string(b) +
                  ",\"title\":\"Paint\",\"exePath\":\"C:\\\\Program Files\\\\Apps\\\\paint.exe\","
                  "\"appId\":\"\",\"aumid\":\"\",\"focused\":false,\"minimized\":true},"
                  "{\"hwnd\":" +
                  std::to_string(a) +
                  ",\"title\":\"Notes \\\"draft\\\" <i>\",\"exePath\":\"C:\\\\Program "
                  "Files\\\\Apps\\\\editor.exe\",\"appId\":\"Vendor.Editor_abc!App\","
                  "\"aumid\":\"\",\"focused\":true,\"minimized\":false}]");
}

TEST_F(Running, AnIdentityThatBecomesKnownAfterTheFirstListingIsListed) {
    const uint32_t notes = process("notes.exe");
    const Hwnd w = app("Notes", notes);
    EXPECT_EQ(list()[0]["appId"], "");
    win::sim::set_process_app_id(notes, "Vendor.Notes_abc!App");
    // An empty appId is not remembered: the next listing finds the new one with no time having
    // passed, unlike the aumid, which is retried after ten seconds.
    const base::Json again = list();
    EXPECT_EQ(again[0]["hwnd"], w);
    EXPECT_EQ(again[0]["appId"], "Vendor.Notes_abc!App");
    EXPECT_EQ(again[0]["exePath"], "C:\\Program Files\\Apps\\notes.exe");
}

TEST_F(Running, AStoreAppKeepsItsOwnProcessOnceItsContentWindowWasSeen) {
    const uint32_t host = process("ApplicationFrameHost.exe");
    const uint32_t calc = process("Calculator.exe");
    win::sim::set_process_app_id(calc, "Microsoft.Calculator_8wekyb3d8bbwe!App");
    const Hwnd seen =
        app("Calculator", host, {0, 0, 400, 600}, k_app_style, "ApplicationFrameWindow");
    // The frame belongs to the host process, and this child to the application's own, which is how
    // the listing gets from one to the other.
    const Hwnd content = win::sim::add_child_window(seen, "Windows.UI.Core.CoreWindow", calc);
    // A child of the same class that belongs to the host must not be taken for the application.
    win::sim::add_child_window(seen, "Windows.UI.Core.CoreWindow", host);
    // This frame has had no content window at any listing, so the host's path is the best answer
    // there is.
    const Hwnd never = app("Photos", host, {0, 0, 400, 600}, k_app_style, "ApplicationFrameWindow");
    // Finds an entry by handle, so the checks don't depend on order. A window that isn't listed
    // gives a null value, which fails the comparisons.
    auto by_hwnd = [](const base::Json& l, Hwnd h) {
        for (const auto& e : l) {
            if (e["hwnd"] == h) {
                return e;
            }
        }
        return base::Json();
    };
    auto l = list();
    EXPECT_EQ(by_hwnd(l, seen)["exePath"], "C:\\Program Files\\Apps\\Calculator.exe");
    EXPECT_EQ(by_hwnd(l, seen)["appId"], "Microsoft.Calculator_8wekyb3d8bbwe!App");
    EXPECT_EQ(by_hwnd(l, never)["exePath"], "C:\\Program Files\\Apps\\ApplicationFrameHost.exe");

    // Suspended, the content window leaves the frame.
    win::sim::remove_child_window(content);
    win::show_window(seen, win::k_sw_minimize);
    l = list();
    EXPECT_EQ(by_hwnd(l, seen)["exePath"], "C:\\Program Files\\Apps\\Calculator.exe");
    EXPECT_EQ(by_hwnd(l, seen)["minimized"], true);
}

TEST_F(Running, ADeclaredIdentityIsReadOnceAndAnEmptyOneAgainAfterTenSeconds) {
    base::ManualClock clock;
    const Hwnd a = app("Browser", process("browser.exe"));
    EXPECT_EQ(list()[0]["aumid"], "");
    win::sim::set_window_aumid(a, "Vendor.Browser.Profile1");
    // At 9999 ms the empty answer from the first listing still stands; one millisecond more
    // completes the ten seconds and the property is read again.
    clock.advance(9999);
    EXPECT_EQ(list()[0]["aumid"], "");
    clock.advance(1);
    EXPECT_EQ(list()[0]["aumid"], "Vendor.Browser.Profile1");
    // Once read, it is not asked for again.
    win::sim::fail_call("SHGetPropertyStoreForWindow", 0, -1);
    // Far beyond the retry interval, with the property call failing, the name can come only from
    // what was kept.
    clock.advance(60000);
    EXPECT_EQ(list()[0]["aumid"], "Vendor.Browser.Profile1");
}

}  // namespace
}  // namespace shell::wm::tests
