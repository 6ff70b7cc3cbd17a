#pragma once
// A headless application of the shell's identity with no pages, for the widgets' native tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace widgets_testing {

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

inline fw::AppContext shell_context() {
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", "0.1.0", "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.csp = "default-src 'self'";
    ctx.assets = std::make_shared<NoAssets>();
    return ctx;
}

}  // namespace widgets_testing
