/*
 * Pins what the setup program's generated manifest grants and carries. One test asks the
 * permission table about single functions; the other checks the context's identity, content policy
 * and embedded page files, so a change to any of these values must be made here too.
 */
#include <gtest/gtest.h>

#include "framework/context.h"
#include "setup/manifest.h"

using namespace setup::manifest;

// A grant needs both the label "setup" and a true last argument; changing either one alone refuses
// it.
TEST(Manifest, WindowMayCloseMinimiseAndDragButNotResizeHideOrMaximise) {
    auto t = permission_table();
    for (const char* fn :
         {"window:close", "window:minimize", "window:start_dragging", "event:listen"}) {
        EXPECT_TRUE(t.allows(fn, "setup", true)) << fn;
        EXPECT_FALSE(t.allows(fn, "other", true)) << fn;
        EXPECT_FALSE(t.allows(fn, "setup", false)) << fn;
    }
    for (const char* fn : {"window:set_size", "window:hide", "window:toggle_maximize",
                           "window:start_resize_dragging", "dialog:open"}) {
        EXPECT_FALSE(t.allows(fn, "setup", true)) << fn;
    }
}

TEST(Manifest, ContextCarriesIdentityPolicyAndTheThreePageFiles) {
    auto ctx = generated_context();
    EXPECT_EQ(ctx.identity.product_name, "Vyreshell Setup");
    EXPECT_EQ(ctx.identity.version, "1.0.0");
    EXPECT_NE(ctx.identity.identifier, "dev.vyre.shell");
    EXPECT_EQ(ctx.csp,
              "default-src 'self' ipc: http://bridge.localhost; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data:; connect-src ipc: http://bridge.localhost");
    EXPECT_TRUE(ctx.file_scope.empty());
    EXPECT_TRUE(ctx.global_script);
    std::vector<std::string> keys;
    ctx.assets->iterate([&](std::string_view k, std::string_view) { keys.emplace_back(k); });
    // The exact list in iteration order: an added, renamed or dropped page file fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"/index.html", "/setup.css", "/setup.js"}));
    auto html = ctx.assets->get("/index.html");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->find("<script>"), std::string::npos);  // no inline script
    auto hashes = ctx.assets->script_hashes("/index.html");
    // The size is asserted first because hashes[0] on an empty list would be undefined behaviour.
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_TRUE(hashes[0].starts_with("'sha256-"));
    // The page's script reaches the native side through the injected global object only.
    auto script = ctx.assets->get("/setup.js");
    ASSERT_TRUE(script);
    // The script must not name the transport itself, only the global object.
    EXPECT_EQ(script->find("webChannelTransport"), std::string::npos);
    EXPECT_NE(script->find("vyre"), std::string::npos);
}
