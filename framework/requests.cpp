/*
 * Keeps one process-wide request filter behind a mutex and runs it outside the lock, through a
 * shared pointer copied under it, so that a replaced filter lives until its last call returns.
 */
#include "framework/requests.h"

#include <memory>
#include <mutex>

namespace fw {
namespace {

std::mutex g_requests_lock;
std::shared_ptr<const RequestFilter> g_filter;

}  // namespace

void set_request_filter(RequestFilter filter) {
    auto next = std::make_shared<const RequestFilter>(std::move(filter));
    std::lock_guard hold(g_requests_lock);
    g_filter = std::move(next);
}

RequestAnswer filter_request(const WebRequest& request) {
    std::shared_ptr<const RequestFilter> filter;
    {
        std::lock_guard hold(g_requests_lock);
        filter = g_filter;
    }
    if (!filter || !*filter) {
        return {};
    }
    return (*filter)(request);
}

}  // namespace fw
