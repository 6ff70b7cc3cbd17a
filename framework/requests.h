#pragma once
// What the program decides for each web request of a child web view: privacy headers, or a block
// (the engine then fails the request before it leaves; the page sees a failed load). Called on
// the engine's thread for every request, so the decision must be cheap.
#include <functional>
#include <string>

namespace fw {

struct WebRequest {
    std::string url;
    std::string view;       // the child web view's label
    bool document = false;  // a main- or sub-frame document
};

struct RequestAnswer {
    bool privacy_headers = false;  // "DNT: 1" and "Sec-GPC: 1"
    bool block = false;
};

using RequestFilter = std::function<RequestAnswer(const WebRequest&)>;
void set_request_filter(RequestFilter filter);
// What the backend calls; without a filter every request goes on unchanged.
RequestAnswer filter_request(const WebRequest& request);

}  // namespace fw
