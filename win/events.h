#pragma once
// Named events of the session (CreateEventW, OpenEventW, SetEvent, WaitForSingleObject): one
// process waits until another one says it is ready.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

// A manual-reset event, not signalled when created; the name is gone once it is closed.
class NamedEvent {
  public:
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    // WaitForSingleObject with a limit: true once the event was set, false when the time ran out
    // or the wait failed.
    bool wait(uint32_t timeout_ms) const;

  private:
    friend std::optional<NamedEvent> create_named_event(const std::string& name);
    NamedEvent(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    std::string name_;
    int fd_ = -1;
};

// CreateEventW in the session's namespace ("Local\..."); none (with last_error) on failure.
std::optional<NamedEvent> create_named_event(const std::string& name);
// OpenEventW and SetEvent: false (with last_error) when no such event exists.
bool set_named_event(const std::string& name);

}  // namespace win
