#pragma once
// The shell's identity with no pages, for native tests that build an application without the
// page bundle.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace test_support {

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

inline fw::AppContext bare_shell_context(const std::string& version = "0.3.20") {
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", version, "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.csp = "default-src 'self'";
    ctx.assets = std::make_shared<NoAssets>();
    return ctx;
}

}  // namespace test_support
