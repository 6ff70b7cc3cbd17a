// Child web views: labels shared with windows, a parent that must exist, the schemes a view never
// loads, and the views' changes and events as the headless backend records them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/headless/webview.h"
#include "framework/tests/app_fixture.h"
#include "framework/webview.h"
#include "win/sim/sim.h"

namespace {

using namespace fw;

// An app with one window "main", whose own page is labelled "ui", for the views to be added to.
// The simulated root is declared before the app, so it is made first and destroyed last.
struct Views {
    win::sim::TestRoot root;
    std::unique_ptr<App> app;
    Views() {
        base::mark_main_thread();
        base::drain_main_queue();
        AppContext ctx = tests::bare_context();
        app = std::move(AppBuilder().build(std::move(ctx)).value());
        WindowOptions o;
        o.label = "main";
        o.webview_label = "ui";
        EXPECT_TRUE(app->build_window(o).ok());
    }
    // Queued tasks run while the app they refer to still exists.
    ~Views() {
        base::drain_main_queue();
        app.reset();
    }
};

WebViewOptions view(std::string label, std::string url = "about:blank") {
    WebViewOptions o;
    o.label = std::move(label);
    o.url = std::move(url);
    return o;
}

}  // namespace

TEST(WebViews, LabelsAreSharedWithWindowsAndTheParentMustExist) {
    Views v;
    EXPECT_TRUE(add_webview(*v.app, "main", view("tab-1")).ok());
    EXPECT_EQ(add_webview(*v.app, "main", view("tab-1")).error(),
              "A window or web view labelled \"tab-1\" already exists.");
    // Here the clash is with the window's own label, not with another view; further down, a blank
    // in a label is refused too.
    EXPECT_FALSE(add_webview(*v.app, "main", view("main")).ok());
    EXPECT_EQ(add_webview(*v.app, "nowhere", view("tab-2")).error(),
              "The window \"nowhere\" does not exist.");
    EXPECT_FALSE(add_webview(*v.app, "main", view("tab 3")).ok());
    // From a worker thread the call is carried to the main thread and waited for.
    base::Result<std::shared_ptr<WebView>> made = base::err("not run");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        made = add_webview(*v.app, "main", view("tab-4"));
        done = true;
    });
    // The worker waits for a task that only this thread can run, so joining it straight away would
    // hang. The result is read after the join, when the worker can no longer write to it.
    while (!done) {
        base::drain_main_queue();
    }
    worker.join();
    EXPECT_TRUE(made.ok());
    // The two are "tab-1" and "tab-4": refused views leave nothing behind, and the window's own
    // page "ui" is not counted.
    EXPECT_EQ(webviews(*v.app).size(), 2u);

    find_webview(*v.app, "tab-1")->close();
    base::drain_main_queue();
    EXPECT_FALSE(find_webview(*v.app, "tab-1"));
    // A closed view's label is free again.
    EXPECT_TRUE(add_webview(*v.app, "main", view("tab-1")).ok());
}

TEST(WebViews, NeverLoadTheProgramsSchemeOrLocalFilesAndRecordWhatTheyAreAsked) {
    Views v;
    // The scheme is in capitals because schemes ignore case; the view is still made, but on a
    // blank page.
    auto made = add_webview(*v.app, "main", view("tab-1", "VYRETEST://localhost/index.html"));
    ASSERT_TRUE(made.ok());
    auto tab = *made;
    EXPECT_EQ(tab->state().url, "about:blank");
    tab->navigate("asset://localhost/etc/hosts");
    tab->navigate("https://a.example/");
    // A width of 0 and a height of -5 are both raised to 1, as the recorded "set_bounds 10 20 1 1"
    // shows.
    LogicalRect r{10, 20, 0, -5};
    tab->set_bounds(r);
    tab->hide();
    tab->set_zoom(1.25);
    base::drain_main_queue();
    EXPECT_EQ(tab->state().url, "https://a.example/");
    EXPECT_FALSE(tab->state().visible);
    // The record holds what was asked, so the asset address appears in it although the view never
    // loads it.
    EXPECT_EQ(headless::view_calls(*v.app, "tab-1"),
              (std::vector<std::string>{"navigate asset://localhost/etc/hosts",
                                        "navigate https://a.example/", "set_bounds 10 20 1 1",
                                        "hide", "set_zoom 1.25"}));
}

TEST(WebViews, EventsReachTheHandlerTheViewWasMadeWith) {
    Views v;
    std::vector<std::string> seen;
    WebViewOptions o = view("tab-1");
    o.handler.title_changed = [&](const std::string& t) { seen.push_back("title " + t); };
    ASSERT_TRUE(add_webview(*v.app, "main", std::move(o)).ok());
    // The handler runs inside the call, so its effect can be checked without draining the queue.
    // The result tells whether a view of that label was found, which is why "tab-2" gives false.
    EXPECT_TRUE(headless::raise(*v.app, "tab-1", [](const WebViewHandler& h) {
        h.title_changed("A");
        EXPECT_FALSE(h.crashed);  // a handler left empty stays empty
    }));
    EXPECT_FALSE(headless::raise(*v.app, "tab-2", [](const WebViewHandler&) {}));
    EXPECT_EQ(seen, (std::vector<std::string>{"title A"}));
}
