// An Insights response body read into rows of its dataset's layout, as the parse stage reads it.
//
// The first line of the input names the catalogue record type whose dataset the body holds (a
// name without a dataset picks one by the line's first byte); the rest is the body.

#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "model/insights_dataset.hpp"
#include "transformation/insights_reader.hpp"

namespace {

using namespace tarnwick;

std::string_view DatasetNamed(std::string_view line) {
    if (FindInsightsDataset(line) != nullptr) {
        return line;
    }
    const std::vector<InsightsDataset>& datasets = InsightsDatasets();
    const auto pick = line.empty() ? 0u : static_cast<unsigned char>(line.front());
    return datasets[pick % datasets.size()].message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    const std::string_view dataset = DatasetNamed(fuzz::TakeLine(text));

    fuzz::DiscardingStream notices;
    InsightsReader reader(notices);
    (void)reader.Read(RawResponse{.service = std::string(dataset),
                                  .body = std::string(text),
                                  .tag = {.dataset = std::string(dataset)}});
    return 0;
}
