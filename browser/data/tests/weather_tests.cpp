/*
 * Runs fetch_weather against a local HTTP server that plays both the geocoding and the forecast
 * service. A Service object points the global weather_service() addresses at that server, records
 * the requests and restores the addresses at the end. Tests change its answer texts or status
 * between calls and compare the resulting JSON or error text exactly.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "browser/data/weather.h"
#include "tests/support/loopback.h"

namespace browser::data {
namespace {

// The handlers read geo, forecast and forecast_status at request time, so a test can change them
// between calls without a new server.
struct Service {
    test_support::Loopback server{test_support::Loopback::later};
    // Handlers run on the server's threads, so additions to asked are guarded.
    std::mutex lock;
    std::vector<std::string> asked;  // path and query of each request
    std::string geo = R"({"results":[{"name":"Berlin","latitude":52.52,"longitude":13.0}]})";
    std::string forecast =
        R"({"current":{"temperature_2m":3.25,"apparent_temperature":-1,"weather_code":96},)"
        R"("daily":{"temperature_2m_max":[5.5],"temperature_2m_min":[-2]}})";
    int forecast_status = 200;
    // Copied before the constructor body overwrites the global addresses; the destructor writes it
    // back, so later tests do not call a server that is gone.
    WeatherService saved = weather_service();

    Service() {
        // Copied into both handlers because this local ends with the constructor while the
        // handlers live on.
        auto note = [this](const httplib::Request& r) {
            std::lock_guard hold(lock);
            std::string q;
            // params is a multimap sorted by key, so the recorded query is in alphabetical order,
            // whatever order the client sent.
            for (const auto& [k, v] : r.params) {
                q += k + "=" + v + ";";
            }
            asked.push_back(r.path + "?" + q + "ua=" + r.get_header_value("User-Agent"));
        };
        server->Get("/v1/search", [this, note](const httplib::Request& r, httplib::Response& res) {
            note(r);
            res.set_content(geo, "application/json");
        });
        server->Get("/v1/forecast",
                    [this, note](const httplib::Request& r, httplib::Response& res) {
                        note(r);
                        // The body stays valid JSON under an error status, so the 503 test shows
                        // that the status alone makes the call fail.
                        res.status = forecast_status;
                        res.set_content(forecast, "application/json");
                    });
        // The handlers must be in place before the server takes requests, and its address is read
        // after the start.
        server.start();
        weather_service().geocoding = server.url();
        weather_service().forecast = server.url();
    }
    ~Service() { weather_service() = saved; }
};

TEST(Weather, AsksTheCityThenItsForecastAndAnswersInOrder) {
    Service s;
    auto got = fetch_weather("  Berlin \t", true);
    ASSERT_TRUE(got.ok()) << got.error();
    // The values come out as fractional numbers even where the service sent whole ones: -1 becomes
    // -1.0 and -2 becomes -2.0. The code stays whole.
    EXPECT_EQ(*got,
              "{\"place\":\"Berlin\",\"temp\":3.25,\"feels\":-1.0,\"hi\":5.5,\"lo\":-2.0,"
              "\"code\":96,\"text\":\"Thunderstorm\",\"unit\":\"\u00B0F\"}");
    ASSERT_EQ(s.asked.size(), 2u);
    // The blanks and the tab around the city are gone before the request is made.
    EXPECT_EQ(s.asked[0], "/v1/search?count=1;name=Berlin;ua=Vyrebrowser/0.1");
    // The coordinates come from the first answer, and 13.0 is sent as 13.
    EXPECT_EQ(s.asked[1],
              "/v1/forecast?current=temperature_2m,apparent_temperature,weather_code;"
              "daily=temperature_2m_max,temperature_2m_min;forecast_days=1;latitude=52.52;"
              "longitude=13;temperature_unit=fahrenheit;timezone=auto;ua=Vyrebrowser/0.1");
}

TEST(Weather, MissingValuesTakeDefaultsAndBadAnswersFailWithTheirTexts) {
    Service s;
    // The code 2.0 is fractional and is not taken as 2: the result has code 0 and its text. The
    // missing temperatures become 0.0.
    s.forecast = R"({"current":{"weather_code":2.0}})";
    auto got = fetch_weather("x", false);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got,
              "{\"place\":\"Berlin\",\"temp\":0.0,\"feels\":0.0,\"hi\":0.0,\"lo\":0.0,\"code\":0,"
              "\"text\":\"Clear\",\"unit\":\"\u00B0C\"}");
    // Without a name in the answer, the place is the city as asked, trimmed.
    s.geo = R"({"results":[{"latitude":1,"longitude":2}]})";
    EXPECT_TRUE(fetch_weather("Nowhere ", false)->starts_with(R"({"place":"Nowhere",)"));

    struct Case {
        const char* geo;
        const char* want;
    };
    // A latitude given as a string counts as no result, just like an empty or missing list. Text
    // that is not JSON has its own error.
    const Case cases[] = {
        {R"({"results":[]})", "City not found."},
        {R"({})", "City not found."},
        {R"({"results":[{"latitude":"1","longitude":2}]})", "City not found."},
        {"<html>", "weather: the answer is not JSON"},
    };
    for (const Case& c : cases) {
        s.geo = c.geo;
        auto failed = fetch_weather("x", false);
        ASSERT_FALSE(failed.ok()) << c.geo;
        EXPECT_EQ(failed.error(), c.want);
    }
    // The city must be found again here, or the call would fail before it reached the forecast.
    s.geo = R"({"results":[{"latitude":1,"longitude":2}]})";
    s.forecast_status = 503;
    EXPECT_EQ(fetch_weather("x", false).error(),
              "weather: the service answered with HTTP status 503");
    // U+3000 is Unicode white space, so this city is empty after trimming and gives the hint to
    // set one.
    EXPECT_EQ(fetch_weather(" \u3000 ", false).error(),
              "Set your city in Vyreshell (Settings \u2192 Weather) or in the new-tab settings.");
    // An empty city must fail before any request goes out, so the count stays the same.
    const size_t asked = s.asked.size();
    (void)fetch_weather("", false);
    EXPECT_EQ(s.asked.size(), asked);
    // Nothing is expected to listen on this port. The rest of the message depends on the
    // connection error, so the test checks its start alone.
    weather_service().geocoding = "http://127.0.0.1:1";
    EXPECT_TRUE(fetch_weather("x", false).error().starts_with("weather: "));
}

TEST(Weather, CodesAndCoordinatesHaveTheirTexts) {
    struct Case {
        uint64_t code;
        const char* text;
    };
    // 68 and 79 lie between known codes and get the dash, so a lookup by wide ranges would fail
    // here.
    for (const Case& c : {Case{0, "Clear"}, Case{1, "Partly cloudy"}, Case{3, "Cloudy"},
                          Case{48, "Fog"}, Case{57, "Drizzle"}, Case{82, "Rain"}, Case{86, "Snow"},
                          Case{96, "Thunderstorm"}, Case{68, "\u2014"}, Case{79, "\u2014"}}) {
        EXPECT_EQ(weather_text(c.code), c.text) << c.code;
    }
    // The text is plain decimal digits without an exponent and without a trailing ".0", for very
    // small and very large values too.
    EXPECT_EQ(coordinate_text(52.52), "52.52");
    EXPECT_EQ(coordinate_text(48.0), "48");
    EXPECT_EQ(coordinate_text(-0.000001), "-0.000001");
    EXPECT_EQ(coordinate_text(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace browser::data
