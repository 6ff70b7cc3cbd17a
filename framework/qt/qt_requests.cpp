#include "framework/qt/qt_requests.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include "framework/requests.h"

namespace fw::qt {
namespace {

// The engine cannot answer a request with a status of ours: a blocked request is failed before
// it leaves, and the page sees a failed load.
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
  public:
    RequestInterceptor(std::string label, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), label_(std::move(label)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        WebRequest r;
        r.url = info.requestUrl().toString(QUrl::FullyEncoded).toStdString();
        r.view = label_;
        const auto type = info.resourceType();
        r.document = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
                     type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
        const RequestAnswer a = filter_request(r);
        if (a.privacy_headers) {
            info.setHttpHeader("DNT", "1");
            info.setHttpHeader("Sec-GPC", "1");
        }
        if (a.block) {
            info.block(true);
        }
    }

  private:
    std::string label_;
};

}  // namespace

void install_request_interceptor(QWebEnginePage* page, const std::string& label) {
    page->setProperty("vyreLabel", QString::fromStdString(label));
    page->setUrlRequestInterceptor(new RequestInterceptor(label, page));
}

}  // namespace fw::qt
