// The readers of date and time texts that come from outside: the four time types of the records,
// the zoned timestamp they fall back to, the command line's date, the RFC 3339 row stamps, and
// the system's description of the local zone (a POSIX TZ rule or a TZif file).
//
// The first line of the input names the reader (a name not listed picks one by the line's first
// byte); the rest is the text it reads. What was read is printed again, as the program does.

#include <array>
#include <chrono>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "model/rfc3339.hpp"
#include "model/time/elexon_time.hpp"
#include "model/time/layouts.hpp"
#include "platform/tz/zone_rules.hpp"

namespace {

using namespace tarnwick;

template <class Value>
void ReadAndPrint(std::string_view text) {
    Value value;
    (void)value.ReadText(text);
    (void)value.Value();
}

void ReadInstant(Result<Instant> (*parse)(std::string_view), std::string_view text) {
    if (Result<Instant> instant = parse(text)) {
        (void)FormatDateTime(*instant);
    }
}

void ReadZone(Result<ZoneRules> zone) {
    if (!zone) {
        return;
    }
    using std::chrono::sys_days;
    using namespace std::chrono_literals;
    for (sys_days day : {sys_days{1900y / 1 / 1}, sys_days{1996y / 3 / 31}, sys_days{2024y / 6 / 1},
                         sys_days{2024y / 10 / 27}, sys_days{2100y / 12 / 31}}) {
        (void)zone->At(std::chrono::sys_seconds{day} + 1h);
    }
}

struct Reader {
    std::string_view name;
    void (*read)(std::string_view text);
};

constexpr std::array<Reader, 9> kReaders{{
    {"time", ReadAndPrint<ElexonTime>},
    {"time-without-seconds", ReadAndPrint<ElexonTimeWithoutSeconds>},
    {"date", ReadAndPrint<ElexonDate>},
    {"clock-time", ReadAndPrint<ElexonClockTime>},
    {"timestamp", [](std::string_view text) { ReadInstant(ParseTimestamp, text); }},
    {"command-line-date", [](std::string_view text) { ReadInstant(ParseCommandLineDate, text); }},
    {"rfc3339", [](std::string_view text) { (void)ParseRfc3339(text); }},
    {"posix-rule", [](std::string_view text) { ReadZone(ZoneRules::FromPosixRule(text)); }},
    {"tzif", [](std::string_view text) { ReadZone(ZoneRules::FromTzif(text)); }},
}};

const Reader& ReaderNamed(std::string_view line) {
    for (const Reader& reader : kReaders) {
        if (reader.name == line) {
            return reader;
        }
    }
    const auto pick = line.empty() ? 0u : static_cast<unsigned char>(line.front());
    return kReaders[pick % kReaders.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    const Reader& reader = ReaderNamed(fuzz::TakeLine(text));
    reader.read(text);
    return 0;
}
