#pragma once
// The user's lock-screen picture as the Windows Runtime offers it (the LockScreen statics, a
// StorageFile for a path and a DataReader over the current picture's stream), per user and
// without elevation. Every call answers S_OK or the HRESULT of its failure; the asynchronous
// ones hand back an operation that may still be running, which the caller waits for. The thread's
// apartment is win::ro_initialize_multithreaded (win/hello.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace win {

// One asynchronous Windows Runtime operation (IAsyncAction or IAsyncOperation<T>).
class AsyncOperation {
  public:
    struct State;
    explicit AsyncOperation(std::shared_ptr<State> state);
    // Whether it has finished, well or not.
    bool completed() const;
    // Completed handler: runs once, on whichever thread finishes the operation, or at once on
    // this thread when it has finished already.
    void on_completed(std::function<void()> handler);
    // GetResults: S_OK or the operation's failure; E_ILLEGAL_METHOD_CALL while it runs.
    int32_t results() const;

  private:
    std::shared_ptr<State> state_;
};

// The current lock-screen picture's stream (LockScreen.GetImageStream).
class LockScreenImageStream {
  public:
    static int32_t open(std::optional<LockScreenImageStream>& out);
    uint64_t size() const { return bytes_.size(); }
    // GetInputStreamAt(0), CreateDataReader on it and LoadAsync(count): the operation finishes
    // when the bytes are in the reader.
    int32_t load(uint32_t count, std::optional<AsyncOperation>& out);
    // ReadBytes into a buffer of count bytes, after the load finished.
    int32_t read_bytes(uint32_t count, std::string& out);

  private:
    explicit LockScreenImageStream(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
    std::shared_ptr<AsyncOperation::State> load_;
};

// StorageFile.GetFileFromPathAsync: the operation fails when the path names no file.
int32_t storage_file_from_path(const std::string& path, std::optional<AsyncOperation>& out);
// LockScreen.SetImageFileAsync with the file of that path, got through storage_file_from_path.
int32_t lock_screen_set_image_file(const std::string& path, std::optional<AsyncOperation>& out);

namespace sim {

// The bytes Windows shows on the lock screen now (a picture of its own until set).
void set_lock_screen_picture(const std::string& bytes);
std::string lock_screen_picture();
// With Windows spotlight on, Windows refuses a picture of the user's own.
void set_lock_screen_spotlight(bool on);
// The last file Windows was given, none before the first.
std::optional<std::string> lock_screen_file();
// While held, the asynchronous lock-screen operations of this process stay running until
// complete_lock_screen_operations finishes every one of them, in order.
void hold_lock_screen_operations(bool hold);
size_t pending_lock_screen_operations();
void complete_lock_screen_operations();
// How many times the current picture's stream was opened.
size_t lock_screen_stream_reads();

}  // namespace sim

}  // namespace win
