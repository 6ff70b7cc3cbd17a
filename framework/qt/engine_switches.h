#pragma once
// The web engine's switches every program of ours starts with, in one place so that the
// benchmarks' bare windows start with the same.

namespace fw::qt {

// For a closed network and a desktop that keeps its pages in one renderer.
inline constexpr const char* k_engine_flags =
    "--process-per-site --disable-background-networking --disable-component-update "
    "--no-first-run --no-default-browser-check --disable-sync --disable-breakpad "
    "--disable-domain-reliability --disable-client-side-phishing-detection";

}  // namespace fw::qt
