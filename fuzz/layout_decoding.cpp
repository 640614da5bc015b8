// Records built from the input, decoded into one of the 52 layouts.
//
// The input is text: the first line names the layout (a name the registry does not know picks
// the layout by the line's first byte, so every layout is reached), then one "key=value" line
// per record key, with an empty line between records. A key "#N" stands for the JSON key of the
// layout's member N (counted modulo the member count), so every member is reached without a
// dictionary; a line without "=" gives its key a nested element, which no member takes.

#include <functional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "model/record_decoder.hpp"
#include "model/registry.hpp"

namespace {

using namespace tarnwick;

const Layout& LayoutNamed(std::string_view line) {
    if (const Layout* named = FindLayout(line)) {
        return *named;
    }
    const std::vector<Layout>& layouts = AllLayouts();
    const auto pick = line.empty() ? 0u : static_cast<unsigned char>(line.front());
    return layouts[pick % layouts.size()];
}

std::string KeyOf(const Layout& layout, std::string_view key) {
    if (key.size() < 2 || key.front() != '#') {
        return std::string(key);
    }
    std::size_t member = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') {
            return std::string(key);
        }
        member = (member * 10 + static_cast<std::size_t>(c - '0')) % 1000;
    }
    return std::string(layout.members[member % layout.members.size()].source_key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    const Layout& layout = LayoutNamed(fuzz::TakeLine(text));

    std::vector<Record> records(1);
    while (!text.empty()) {
        std::string_view line = fuzz::TakeLine(text);
        if (line.empty()) {
            records.emplace_back();
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            records.back()[KeyOf(layout, line)] = RecordValue{Record{}};
            continue;
        }
        records.back()[KeyOf(layout, line.substr(0, equals))] =
            RecordValue{std::string(line.substr(equals + 1))};
    }
    const std::vector<std::reference_wrapper<const Record>> group(records.begin(), records.end());
    (void)DecodeRecords(layout, group);
    return 0;
}
