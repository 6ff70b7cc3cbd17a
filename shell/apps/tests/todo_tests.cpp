#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/apps/tests/apps_fixture.h"
#include "shell/apps/todo.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::apps;

namespace {

struct Todos : shell::apps::testing::AppsApp {
    void SetUp() override {
        AppsApp::SetUp();
        // Events are recorded per app, so a window is opened first and the queue drained, which
        // gets its own start-up work out of the way.
        fw::WindowOptions o;
        o.label = "control";
        ASSERT_TRUE(app->build_window(o).ok());
        base::drain_main_queue();
    }
    void write(const std::string& text) {
        ASSERT_TRUE(base::write_file_atomic(todo_path(), text).ok());
    }
};

}  // namespace

TEST_F(Todos, ReadingTakesArraysOfObjectsAndNothingElse) {
    EXPECT_EQ(call("todo_list").body, "[]");
    // A missing id becomes 0, a missing done becomes false, and unknown fields and a byte order
    // mark are skipped. One bad record, a repeated key or text after the array empties the whole
    // answer instead of losing just that entry.
    const std::pair<const char*, const char*> cases[] = {
        {R"(  [{"text":"a"},{"id":5,"text":"b","done":true,"extra":[1]}])",
         R"([{"id":0,"text":"a","done":false},{"id":5,"text":"b","done":true}])"},
        {"\xEF\xBB\xBF[{\"id\":1,\"text\":\"bom\"}]", R"([{"id":1,"text":"bom","done":false}])"},
        {R"([{"id":1.5,"text":"a"}])", "[]"},
        {R"([{"id":-1,"text":"a"}])", "[]"},
        {R"([{"id":1,"text":"a","text":"b"}])", "[]"},
        {R"([{"id":1,"done":"yes"}])", "[]"},
        {R"([["a"]])", "[]"},
        {R"({"id":1})", "[]"},
        {"[] trailing", "[]"},
    };
    for (const auto& [file, answer] : cases) {
        write(file);
        EXPECT_EQ(call("todo_list").body, answer) << file;
    }
}

TEST_F(Todos, SavingCleansWritesThroughThePartFileAndAnnounces) {
    base::Json items = base::Json::array();
    // Trimming covers the ideographic space U+3000 as well as plain blanks.
    items.push_back({{"id", 1}, {"text", "  keep me \u3000"}, {"done", true}});
    items.push_back({{"id", 2}, {"text", "   "}});
    // Of these 300 characters 200 are kept: all 150 x and the first 50 y. The entry before it is
    // blank after trimming and disappears.
    items.push_back({{"id", 3}, {"text", std::string(150, 'x') + std::string(150, 'y')}});
    items.push_back({{"text", "no id"}});
    hl::clear_events(*app);
    auto a = call("todo_save", base::Json{{"items", items}}.dump());
    ASSERT_TRUE(a.ok) << a.body;
    const std::string want = R"([{"id":1,"text":"keep me","done":true},{"id":3,"text":")" +
                             std::string(150, 'x') + std::string(50, 'y') +
                             R"(","done":false},{"id":0,"text":"no id","done":false}])";
    EXPECT_EQ(a.body, want);
    base::drain_main_queue();
    auto events = hl::events(*app);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "todo://changed");
    EXPECT_EQ(events[0].payload_text, want);
    EXPECT_EQ(call("todo_list").body, want);
    auto file = *base::read_file(todo_path());
    EXPECT_TRUE(file.starts_with(
        "[\n  {\n    \"id\": 1,\n    \"text\": \"keep me\",\n    \"done\": true\n  },\n"))
        << file;
    // The part file is gone after a successful save, so none is left beside the list.
    EXPECT_FALSE(fs::exists(todo_path().parent_path() / "todo.part"));

    base::Json many = base::Json::array();
    for (int i = 0; i < 250; ++i) {
        many.push_back({{"id", i}, {"text", "t" + std::to_string(i)}});
    }
    auto b = call("todo_save", base::Json{{"items", many}}.dump());
    // Only 200 of the 250 entries are kept.
    EXPECT_EQ(base::parse_json(b.body)->size(), 200u);

    EXPECT_EQ(call("todo_save", R"({"items":[]})").body, "[]");
    EXPECT_EQ(*base::read_file(todo_path()), "[]");
    EXPECT_EQ(hl::events(*app).back().payload_text, "[]");
}

TEST_F(Todos, BadArgumentsAndAFailedWriteSendNothing) {
    hl::clear_events(*app);
    for (const char* args : {R"({"items":[{"id":-3,"text":"a"}]})",
                             R"({"items":[{"id":1,"text":5}]})", R"({"items":{"id":1}})"}) {
        auto a = call("todo_save", args);
        EXPECT_FALSE(a.ok) << args;
        EXPECT_TRUE(a.body.starts_with("invalid args `items` for command `todo_save`: ")) << a.body;
    }
    // A directory with the part file's name makes the write fail, so the error carries the
    // system's code and nothing may be announced.
    fs::create_directories(todo_path().parent_path() / "todo.part");
    auto a = call("todo_save", R"({"items":[{"id":1,"text":"a"}]})");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.body.find("(os error"), std::string::npos) << a.body;
    base::drain_main_queue();
    EXPECT_TRUE(hl::events(*app).empty());
}

TEST_F(Todos, AnUnreadableFileIsKeptAsBadBeforeTheFirstSave) {
    write(R"([{"id":1.5,"text":"lost?"}])");
    ASSERT_TRUE(call("todo_save", R"({"items":[{"id":1,"text":"new"}]})").ok);
    // The suffix is added to the full file name, and the old text is kept byte for byte, so a save
    // over an unreadable list doesn't destroy it.
    EXPECT_EQ(*base::read_file(fs::path(todo_path()) += ".bad"), R"([{"id":1.5,"text":"lost?"}])");
}
