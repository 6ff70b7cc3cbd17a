// The single instance: its channel per program and session, and a second launch handing its
// command line to the first.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/instance.h"
#include "framework/tests/app_fixture.h"

namespace fs = std::filesystem;
using namespace fw;

namespace {

using namespace fw::tests;

// ---- single instance

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(runtime.path.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        ::unsetenv("XDG_SESSION_ID");
        ::setenv("VYRE_SIM_ROOT", "/sim/one", 1);
    }
    TempDir runtime;
};

TEST_F(InstanceTest, ChannelIsScopedToProgramAndSession) {
    const std::string one = instance::channel_name("org.vyre.shell");
    EXPECT_NE(instance::channel_name("org.vyre.browser"), one);
    ::setenv("VYRE_SIM_ROOT", "/sim/two", 1);
    EXPECT_NE(instance::channel_name("org.vyre.shell"), one);
    ::setenv("XDG_SESSION_ID", "4", 1);
    const std::string session = instance::channel_name("org.vyre.shell");
    ::setenv("VYRE_SIM_ROOT", "/sim/one", 1);
    EXPECT_EQ(instance::channel_name("org.vyre.shell"), session);  // the real session wins

    auto folder = instance::channel_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceTest, SecondLaunchHandsItsCommandLineToTheFirst) {
    std::mutex lock;
    std::condition_variable cv;
    std::optional<instance::HandOver> got;
    auto first = instance::claim("org.vyre.test", {{"first"}, "/"}, [&](instance::HandOver h) {
        std::lock_guard g(lock);
        got = std::move(h);
        cv.notify_all();
    });
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->server);

    auto second = instance::claim("org.vyre.test", {{"vyretest", "--quit", "ü"}, "/home/u"},
                                  [](instance::HandOver) { ADD_FAILURE(); });
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(second->handed_over);
    EXPECT_FALSE(second->server);
    std::unique_lock g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return got.has_value(); }));
    EXPECT_EQ(got->argv, (std::vector<std::string>{"vyretest", "--quit", "ü"}));
    EXPECT_EQ(got->cwd, "/home/u");
    g.unlock();

    // Once the first ends, the next launch becomes the first.
    first->server.reset();
    auto third = instance::claim("org.vyre.test", {{"x"}, "/"}, [](instance::HandOver) {});
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(third->server);
}

TEST_F(InstanceTest, ALaunchOfAnotherUserIsRefusedEvenWhereItReachesTheSocket) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> got;
    auto first = instance::claim("org.vyre.test", {{"first"}, "/"}, [&](instance::HandOver h) {
        std::lock_guard g(lock);
        got.push_back(h.argv);
        cv.notify_all();
    });
    ASSERT_TRUE(first.ok()) << first.error();
    const std::string path = first->server->path();
    // Opened up as a mistake or another program could: the peer check alone stands in the way.
    ASSERT_EQ(::chmod(fs::path(path).parent_path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(runtime.path.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    const std::string msg = instance::encode({{"intruder", "--quit"}, "/"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 2: could not become the other user or reach the socket; 1: the hand-over was taken.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
            ::_exit(2);
        // The server may have closed its side already: no SIGPIPE for that.
        (void)!::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[8];
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        ::_exit(n > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the other user could not reach the socket";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's launch was answered";

    // The server takes one connection after the other: once the user's own launch is through,
    // the other user's was dealt with before it.
    ::chmod(runtime.path.c_str(), 0700);
    auto mine = instance::claim("org.vyre.test", {{"mine"}, "/"}, [](instance::HandOver) {});
    ASSERT_TRUE(mine.ok()) << mine.error();
    EXPECT_TRUE(mine->handed_over);
    std::unique_lock g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"mine"}}));
}

TEST(InstanceCodec, RefusesMalformedMessages) {
    for (const char* text :
         {"", "[]", R"({"argv":"x","cwd":"/"})", R"({"argv":[1],"cwd":"/"})", R"({"argv":[]})"}) {
        EXPECT_FALSE(instance::decode(text).ok()) << text;
    }
    const auto h = instance::decode(instance::encode({{"a", "b"}, "/c"}));
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->argv.size(), 2u);
}

}  // namespace
