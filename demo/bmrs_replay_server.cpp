// A local stand-in for the BMRS API, for the demo: it answers each request from a recorded-shape
// response of its service, with the requested date (and period) written into it. Periods after
// the 48th of a day, and services without a recorded response, get the API's "No Content" answer.
//
//   bmrs_replay_server PORT RESPONSES_DIR

#include <fmt/format.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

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
                   response.set_content(body, "text/xml");
               });
    std::cerr << "BMRS replay server on 127.0.0.1:" << port << "\n";
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
