#pragma once
// The request and download hooks of the Qt backend.
class QWebEnginePage;
class QWebEngineProfile;
#include <string>

namespace fw::qt {

// Every request of the child view's page goes through fw::filter_request; the page carries its
// label, so its downloads reach the program with it.
void install_request_interceptor(QWebEnginePage* page, const std::string& label);
// Hands each download of a child view to fw::download_started.
void watch_downloads(QWebEngineProfile* profile);

}  // namespace fw::qt
