/*
 * Runs fetch_weather against a loopback HTTP server that plays both the geocoding and the forecast
 * service. Services points the environment variables at it, writes each request down as one line
 * and lets a test swap the answers or hold geocoding back. A call is judged by its report and by
 * its cost: a full fetch makes two requests, geocoding then forecast, and a kept answer none. A
 * manual clock makes the age of a kept answer exact. The fixture's tests share no city name, so an
 * answer kept in one cannot serve another.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "shell/widgets/weather.h"
#include "tests/support/loopback.h"

using namespace shell::widgets;

namespace {

// The geocoding and forecast services on one loopback server, in their answer forms.
class Services {
  public:
    // The routes are registered before the server starts, and the variables are set after it, from
    // the running server's url(). Both hold the same address; the path tells the services apart.
    Services() {
        server_->Get("/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the wait, so that wait_requests() can see a request whose answer is
            // still held.
            record(req);
            hold();
            res.status = geo_status;
            res.set_content(geocoding_body(req.get_param_value("name")), "application/json");
        });
        server_->Get("/v1/forecast", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 200;
            res.set_content(forecast_body(req.get_param_value("temperature_unit")),
                            "application/json");
        });
        server_.start();
        const std::string url = server_.url();
        ::setenv("VYRE_GEOCODING_URL", url.c_str(), 1);
        ::setenv("VYRE_WEATHER_URL", url.c_str(), 1);
    }
    // Held handlers are let go first; otherwise one could sleep in hold() for up to ten seconds
    // while the server is being stopped.
    ~Services() {
        release();
        server_.stop();
        ::unsetenv("VYRE_GEOCODING_URL");
        ::unsetenv("VYRE_WEATHER_URL");
    }

    std::vector<std::string> requests() {
        std::lock_guard g(lock_);
        return requests_;
    }
    // Geocoding answers wait until release().
    void hold_answers() {
        std::lock_guard g(lock_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard g(lock_);
            held_ = false;
        }
        cv_.notify_all();
    }
    // Blocks until n geocoding requests came in.
    bool wait_requests(size_t n) {
        std::unique_lock g(lock_);
        // Gives false after ten seconds without the n-th request, so a fetch that never asks fails
        // the test instead of hanging it.
        return cv_.wait_for(g, std::chrono::seconds(10), [&] { return geo_seen_ >= n; });
    }

    std::function<std::string(const std::string& name)> geocoding_body =
        [](const std::string& name) {
            return base::dump_compact(base::Json{
                {"results", {{{"name", name}, {"latitude", 52.52}, {"longitude", 13.41}}}}});
        };
    std::function<std::string(const std::string& unit)> forecast_body =
        [](const std::string& unit) {
            // The current values differ by unit and so show which unit was asked for. The hourly
            // temperatures rise by one from 20, so a picked hour can be told by its value.
            const bool f = unit == "fahrenheit";
            return base::dump_compact(
                base::Json{{"current",
                            {{"temperature_2m", f ? 68.5 : 20.25},
                             {"apparent_temperature", f ? 66 : 19},
                             {"weather_code", 2}}},
                           {"hourly",
                            {{"time",
                              {"2024-05-01T14:00", "2024-05-01T15:00", "2024-05-01T16:00",
                               "2024-05-01T17:00", "2024-05-01T18:00", "2024-05-01T19:00",
                               "2024-05-01T20:00", "2024-05-01T21:00", "2024-05-01T22:00",
                               "2024-05-01T23:00", "2024-05-02T00:00", "2024-05-02T01:00"}},
                             {"temperature_2m", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
                             {"weather_code", {0, 1, 2, 3, 45, 51, 61, 71, 95, 3, 2, 1}}}}});
        };
    int geo_status = 200;

  private:
    void record(const httplib::Request& req) {
        std::lock_guard g(lock_);
        std::string line = req.path;
        // Keys are taken in this fixed order and only when present, so the line does not depend on
        // their order in the query string.
        for (const char* key : {"name", "count", "latitude", "longitude", "current", "hourly",
                                "forecast_hours", "timezone", "temperature_unit"}) {
            if (req.has_param(key)) {
                line += std::string(" ") + key + "=" + req.get_param_value(key);
            }
        }
        requests_.push_back(line);
        if (req.path == "/v1/search") {
            ++geo_seen_;
        }
        cv_.notify_all();
    }
    void hold() {
        std::unique_lock g(lock_);
        // Gives up after ten seconds and lets the answer go out, held or not.
        cv_.wait_for(g, std::chrono::seconds(10), [&] { return !held_; });
    }

    test_support::Loopback server_{test_support::Loopback::later};
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::string> requests_;
    size_t geo_seen_ = 0;
    bool held_ = false;
};

struct Weather : ::testing::Test {
    base::ManualClock clock;
    Services services;
};

}  // namespace

TEST_F(Weather, AsksBothServicesAndBuildsTheReport) {
    auto r = fetch_weather("  Berlin ", false, false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(services.requests(),
              (std::vector<std::string>{
                  "/v1/search name=Berlin count=1",
                  "/v1/forecast latitude=52.52 longitude=13.41 "
                  "current=temperature_2m,apparent_temperature,weather_code "
                  "hourly=temperature_2m,weather_code forecast_hours=12 timezone=auto "
                  "temperature_unit=celsius"}));
    // Every third of the twelve hours is reported: indexes 0, 3, 6 and 9, hence 14:00, 17:00,
    // 20:00 and 23:00. The degree sign and the letter are separate literals because C is a hex
    // digit and would be read as part of the escape.
    EXPECT_EQ(weather_report_json(*r),
              "{\"place\":\"Berlin\",\"temp\":20.25,\"feels\":19.0,\"code\":2,\"kind\":\"cloudy\","
              "\"text\":\"Partly cloudy\",\"unit\":\"\xC2\xB0"
              "C\",\"hours\":["
              "{\"time\":\"14:00\",\"temp\":20.0,\"code\":0},"
              "{\"time\":\"17:00\",\"temp\":23.0,\"code\":3},"
              "{\"time\":\"20:00\",\"temp\":26.0,\"code\":61},"
              "{\"time\":\"23:00\",\"temp\":29.0,\"code\":3}]}");

    // Another unit is another answer.
    auto f = fetch_weather("Berlin", true, false);
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->unit,
              "\xC2\xB0"
              "F");
    EXPECT_FLOAT_EQ(f->temp, 68.5f);
    // The other unit costs a geocoding request as well, so the total is 2 + 2.
    EXPECT_EQ(services.requests().size(), 4u);
    EXPECT_NE(services.requests().back().find("temperature_unit=fahrenheit"), std::string::npos);
}

TEST_F(Weather, KeepsAnAnswerFor1799SecondsPerCityAsTypedAndUnit) {
    ASSERT_TRUE(fetch_weather("Oslo", false, false).ok());
    // 1,799,999 ms are 1799 whole seconds, so the answer is still served from memory. One more
    // millisecond makes 1800, and it is fetched again.
    clock.advance(1799 * 1000 + 999);
    ASSERT_TRUE(fetch_weather("Oslo", false, false).ok());
    EXPECT_EQ(services.requests().size(), 2u);
    clock.advance(1);  // 1800 whole seconds
    ASSERT_TRUE(fetch_weather("Oslo", false, false).ok());
    EXPECT_EQ(services.requests().size(), 4u);

    struct Case {
        const char* city;
        bool fahrenheit, refresh;
        size_t requests_after;
    };
    // requests_after is a running total that starts from 4: a fetch adds two, a kept answer none.
    // The last two rows are the same call made twice, of which only the first fetches.
    const Case cases[] = {
        {" Oslo  ", false, false, 4},  // trimmed: the same key
        {"Oslo", false, true, 6},      // refresh always fetches
        {"oslo", false, false, 8},     // case is kept in the key
        {"oslo", true, false, 10},    {"oslo", true, false, 10},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fetch_weather(c.city, c.fahrenheit, c.refresh).ok()) << c.city;
        EXPECT_EQ(services.requests().size(), c.requests_after) << c.city << c.fahrenheit;
    }
}

TEST_F(Weather, TwoCallsAtOnceMakeOneFetch) {
    // The order matters: the first call has to be inside its geocoding request before the second
    // starts. The second then meets the running fetch or, if it comes late, the kept answer;
    // either way one geocoding and one forecast request are made in all.
    services.hold_answers();
    base::Result<WeatherReport> first = base::err(""), second = base::err("");
    std::thread a([&] { first = fetch_weather("Lima", false, false); });
    ASSERT_TRUE(services.wait_requests(1));
    std::thread b([&] { second = fetch_weather("Lima", false, false); });
    services.release();
    a.join();
    b.join();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(services.requests().size(), 2u);
}

TEST_F(Weather, AnswersTheUsersTextsForWhatGoesWrong) {
    struct Case {
        const char* city;
        std::string geo_body;
        int geo_status;
        const char* error_starts;
    };
    // A blank city is answered before anything is sent. An empty list, no list and a latitude
    // given as a string all count as an unknown place, while a body that is not JSON and a status
    // of 500 give a text that starts with "weather: ".
    const Case cases[] = {
        {"   ", "", 200, "Set your city in Settings \xE2\x86\x92 Widgets \xE2\x86\x92 Weather."},
        {"Nowhere", R"({"results":[]})", 200, "City not found."},
        {"Nowhere2", R"({"generationtime_ms":0.5})", 200, "City not found."},
        {"Nowhere3", R"({"results":[{"name":"x","latitude":"52","longitude":13}]})", 200,
         "City not found."},
        {"Broken", "<html>", 200, "weather: "},
        {"Down", R"({"error":true})", 500, "weather: "},
    };
    for (const auto& c : cases) {
        const size_t before = services.requests().size();
        services.geo_status = c.geo_status;
        // The lambda stays in services after this pass of the loop, so it owns a copy of the body.
        const std::string body = c.geo_body;
        services.geocoding_body = [body](const std::string&) { return body; };
        auto r = fetch_weather(c.city, false, false);
        ASSERT_FALSE(r.ok()) << c.city;
        EXPECT_EQ(r.error().rfind(c.error_starts, 0), 0u) << c.city << ": " << r.error();
        // The request's address holds the place the user typed: no text repeats it.
        EXPECT_EQ(r.error().find("127.0.0.1"), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find("v1/search"), std::string::npos) << r.error();
        // Only the geocoding service was asked, and nothing was kept.
        EXPECT_EQ(services.requests().size() - before, std::string(c.city) == "   " ? 0u : 1u);
    }
}

TEST(WeatherCodes, MapToAGlyphClassAndText) {
    struct Case {
        int64_t code;
        const char* kind;
        const char* text;
    };
    // Rows sit on the ends of the ranges, such as 51 and 57, and in the gaps between them. A code
    // outside every range, -1 and 100 included, gets the cloudy glyph with a dash as its text.
    const Case cases[] = {
        {0, "clear", "Clear"},
        {1, "cloudy", "Partly cloudy"},
        {2, "cloudy", "Partly cloudy"},
        {3, "cloudy", "Cloudy"},
        {45, "fog", "Fog"},
        {48, "fog", "Fog"},
        {51, "rain", "Drizzle"},
        {57, "rain", "Drizzle"},
        {61, "rain", "Rain"},
        {67, "rain", "Rain"},
        {80, "rain", "Rain"},
        {82, "rain", "Rain"},
        {71, "snow", "Snow"},
        {77, "snow", "Snow"},
        {85, "snow", "Snow"},
        {86, "snow", "Snow"},
        {95, "storm", "Thunderstorm"},
        {99, "storm", "Thunderstorm"},
        {4, "cloudy", "\xE2\x80\x94"},
        {46, "cloudy", "\xE2\x80\x94"},
        {58, "cloudy", "\xE2\x80\x94"},
        {100, "cloudy", "\xE2\x80\x94"},
        {-1, "cloudy", "\xE2\x80\x94"},
    };
    for (const auto& c : cases) {
        const auto kt = weather_kind_text(c.code);
        EXPECT_EQ(kt.kind, c.kind) << c.code;
        EXPECT_EQ(kt.text, c.text) << c.code;
    }
}

TEST_F(Weather, ReadsTheForecastsOddShapes) {
    struct Case {
        base::Json forecast;
        const char* json;
    };
    // In the first case hours 0 and 3 are taken. Hour 3 has the number 7 as its time and a string
    // as its temperature, which become an empty text and 0.0, but its code 100 is a whole number
    // and stays. Hour 0 has the code -3, which becomes 0. The current code 2.5 becomes 0 too,
    // hence Clear.
    const Case cases[] = {
        // Five hours give two; a stamp without T is kept whole; odd values become zeros.
        {base::Json{{"current", {{"temperature_2m", "warm"}, {"weather_code", 2.5}}},
                    {"hourly",
                     {{"time", {"14:00", "a", "b", 7, "c"}},
                      {"temperature_2m", {1, 2, 3, "x", 5}},
                      {"weather_code", {-3, 1, 2, 100, 4}}}}},
         "\"temp\":0.0,\"feels\":0.0,\"code\":0,\"kind\":\"clear\",\"text\":\"Clear\","
         "\"unit\":\"\xC2\xB0"
         "C\",\"hours\":[{\"time\":\"14:00\",\"temp\":1.0,\"code\":0},"
         "{\"time\":\"\",\"temp\":0.0,\"code\":100}]}"},
        // The shortest array decides; a missing one counts as empty.
        {base::Json{{"current", {{"weather_code", 95}}},
                    {"hourly", {{"time", {"2024-05-01T01:00"}}, {"temperature_2m", {1, 2}}}}},
         "\"temp\":0.0,\"feels\":0.0,\"code\":95,\"kind\":\"storm\",\"text\":\"Thunderstorm\","
         "\"unit\":\"\xC2\xB0"
         "C\",\"hours\":[]}"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string body = base::dump_compact(c.forecast);
        services.forecast_body = [body](const std::string&) { return body; };
        // A new city per case, Shape0 and then Shape1, keeps the second from being answered with
        // the first one's report.
        auto r = fetch_weather("Shape" + std::to_string(i++), false, false);
        ASSERT_TRUE(r.ok()) << r.error();
        const std::string json = weather_report_json(*r);
        // The expected text leaves out the place at the front, which differs per case, so it is
        // searched for as a part of the report.
        EXPECT_NE(json.find(c.json), std::string::npos) << json;
    }
}

// A temperature beyond what a float holds would read as infinity and show as "0°": the answer
// is refused and nothing is kept, so that the next call asks again.
TEST_F(Weather, RefusesATemperatureNoFloatHolds) {
    struct Case {
        const char* where;
        base::Json forecast;
        bool ok;
    };
    // The largest float is about 3.4028e38: 1e39, -1e39 and 3.5e38 lie beyond it, 3.4e38 just
    // inside. One bad value, current, felt or in a single hour, is enough to refuse the whole
    // answer.
    const Case cases[] = {
        {"current", base::Json{{"current", {{"temperature_2m", 1e39}}}}, false},
        {"felt", base::Json{{"current", {{"apparent_temperature", -1e39}}}}, false},
        {"hour",
         base::Json{{"hourly",
                     {{"time", {"14:00"}}, {"temperature_2m", {3.5e38}}, {"weather_code", {0}}}}},
         false},
        {"largest float", base::Json{{"current", {{"temperature_2m", 3.4e38}}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string body = base::dump_compact(c.forecast);
        services.forecast_body = [body](const std::string&) { return body; };
        const std::string city = std::string("Range ") + c.where;
        auto r = fetch_weather(city, false, false);
        if (!c.ok) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), "weather: the forecast gave a temperature out of range");
            // The same call again has to cost both requests, geocoding and forecast; a difference
            // of 0 would mean that the refused answer had been stored.
            const size_t before = services.requests().size();
            (void)fetch_weather(city, false, false);
            EXPECT_EQ(services.requests().size() - before, 2u) << "the refused answer was kept";
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_FLOAT_EQ(r->temp, 3.4e38f);
        }
    }
}
