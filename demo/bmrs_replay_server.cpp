// A local stand-in for the BMRS API and its successor, the Insights API, for the demo.
//
// BMRS requests are answered from a recorded-shape response of their service, with the requested
// date (and period) written into it. Periods after the 48th of a day, and services without a
// recorded response, get the API's "No Content" answer.
//
// Insights requests under /bmrs/api/v1 are answered from RESPONSES_DIR/insights/<path>.json (the
// path's slashes as dashes), with the requested settlement date written into it; a request for
// settlement periods gets the items once for each of periods 1 to 48, in UTC as on a winter day.
// Paths without a recorded response get an empty list.
//
//   bmrs_replay_server PORT RESPONSES_DIR

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "model/time/date_text.hpp"
#include "tests/support/fakes/uncompressed_body.hpp"

namespace {

using tarnwick::DateText;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// "HH:MM:SS" at the start of a settlement period of 30 minutes.
std::string PeriodStart(int period) {
    int minutes = (period - 1) * 30;
    return fmt::format("{:02}:{:02}:00", minutes / 60 % 24, minutes % 60);
}

std::string QueryOf(const httplib::Request& request) {
    std::string query;
    for (const auto& [name, value] : request.params) {
        if (name != "APIKey") {
            query += fmt::format("{}{}={}", query.empty() ? "" : ",", name, value);
        }
    }
    return query;
}

// The settlement date of an Insights query: a date as it is, or the date whose Great Britain
// midnight a UTC date-time is (23:00 the day before in summer).
std::string InsightsSettlementDate(const httplib::Request& request) {
    for (const char* name :
         {"from", "settlementDateFrom", "measurementDateTimeFrom", "publishDateTimeFrom"}) {
        const std::string value = request.get_param_value(name);
        if (value.size() < 10) {
            continue;
        }
        const std::chrono::year_month_day date{
            std::chrono::year{std::atoi(value.substr(0, 4).c_str())},
            std::chrono::month{static_cast<unsigned>(std::atoi(value.substr(5, 2).c_str()))},
            std::chrono::day{static_cast<unsigned>(std::atoi(value.substr(8, 2).c_str()))}};
        const bool day_before = value.size() >= 13 && value.substr(11, 2) == "23";
        return DateText(std::chrono::year_month_day{std::chrono::sys_days{date} +
                                                    std::chrono::days{day_before ? 1 : 0}});
    }
    return "";
}

// "2024-01-15T00:30:00Z" at the start of a settlement period of a winter day.
std::string UtcPeriodStart(const std::string& date, int period) {
    const int minutes = (period - 1) * 30;
    if (minutes >= 24 * 60) {
        return fmt::format("{}T00:00:00Z",
                           DateText(std::chrono::year_month_day{
                               std::chrono::sys_days{std::chrono::year{std::atoi(date.c_str())} /
                                                     std::atoi(date.substr(5, 2).c_str()) /
                                                     std::atoi(date.substr(8, 2).c_str())} +
                               std::chrono::days{1}}));
    }
    return fmt::format("{}T{}Z", date, PeriodStart(period));
}

std::string InsightsAnswer(const std::string& dir, const httplib::Request& request) {
    std::string file = request.matches[1];
    std::replace(file.begin(), file.end(), '/', '-');
    std::string body = ReadFile(dir + "/insights/" + file + ".json");
    if (body.empty()) {
        return "{\"data\":[]}";
    }
    const std::string date = InsightsSettlementDate(request);
    ReplaceAll(body, "{{date}}", date);
    if (!request.has_param("settlementPeriodFrom")) {
        return body;
    }
    const std::size_t open = body.find('[');
    const std::size_t close = body.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return body;
    }
    const std::string items = body.substr(open + 1, close - open - 1);
    std::string all;
    for (int period = 1; period <= 48; ++period) {
        std::string these = items;
        ReplaceAll(these, "{{period}}", std::to_string(period));
        ReplaceAll(these, "{{timeFrom}}", UtcPeriodStart(date, period));
        ReplaceAll(these, "{{timeTo}}", UtcPeriodStart(date, period + 1));
        all += (all.empty() ? "" : ",") + these;
    }
    return body.substr(0, open + 1) + all + body.substr(close);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bmrs_replay_server PORT RESPONSES_DIR\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string dir = argv[2];

    httplib::Server server;
    server.Get(R"(/BMRS/([A-Za-z0-9]+)/v1)",
               [&](const httplib::Request& request, httplib::Response& response) {
                   std::string service = request.matches[1];
                   std::string date = request.get_param_value("SettlementDate");
                   int period = std::atoi(request.get_param_value("SettlementPeriod").c_str());
                   for (const char* from : {"FromDateTime", "FromDate", "FromSettlementDate"}) {
                       if (request.has_param(from)) {
                           date = request.get_param_value(from).substr(0, 10);
                       }
                   }
                   std::string body = ReadFile(dir + "/" + service + ".xml");
                   if (body.empty() || period > 48) {
                       body = ReadFile(dir + "/no-content.xml");
                   }
                   ReplaceAll(body, "{{date}}", date);
                   ReplaceAll(body, "{{period}}", std::to_string(period));
                   ReplaceAll(body, "{{timeFrom}}", date + " " + PeriodStart(period));
                   ReplaceAll(body, "{{timeTo}}", date + " " + PeriodStart(period + 1));
                   ReplaceAll(body, "{{query}}", QueryOf(request));
                   tarnwick::testing::SetUncompressedBody(response, std::move(body), "text/xml");
               });
    server.Get(R"(/bmrs/api/v1/(.+))",
               [&](const httplib::Request& request, httplib::Response& response) {
                   tarnwick::testing::SetUncompressedBody(response, InsightsAnswer(dir, request),
                                                          "application/json");
               });
    std::cerr << "BMRS replay server on 127.0.0.1:" << port << "\n";
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
