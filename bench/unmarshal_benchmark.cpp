// Parsing speed of a 1,000-item BMRS response: XML to records, next to a bare expat pass over
// the same bytes (no handlers) as the baseline measured in the same run.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <fmt/format.h>

#include <string>

#include "transformation/unmarshal.hpp"

namespace tarnwick {
namespace {

// A BOD-like response: 1,000 items of 11 elements each, laid out as the API sends them.
std::string GeneratedResponse() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><response>"
        "<responseMetadata><httpCode>200</httpCode><errorType>Ok</errorType>"
        "<description>Success</description></responseMetadata><responseBody><responseList>";
    // The numbers vary with the item: item 57 gets settlement period 57 % 50 + 1 = 8 and pair
    // number 57 % 10 - 5 = 2. Periods run from 1 to 50 and pair numbers from -5 to 4.
    for (int i = 0; i < 1000; ++i) {
        xml += fmt::format(
            "<item><recordType>BOD</recordType><bmUnitID>T_UNIT-{}</bmUnitID>"
            "<bmUnitType>T</bmUnitType><leadPartyName>Lead &amp; Party {}</leadPartyName>"
            "<ngcBMUnitName>UNIT-{}</ngcBMUnitName><settlementDate>2021-03-01</settlementDate>"
            "<settlementPeriod>{}</settlementPeriod><timeFrom>2021-03-01 03:00:00</timeFrom>"
            "<timeTo>2021-03-01 03:30:00</timeTo><bidOfferPairNumber>{}</bidOfferPairNumber>"
            "<activeFlag>Y</activeFlag></item>",
            i, i, i, i % 50 + 1, i % 10 - 5);
    }
    xml += "</responseList></responseBody></response>";
    return xml;
}

const std::string& Response() {
    // Built on the first call and kept, so both benchmarks read the same bytes, and each fetches
    // them before its timed loop.
    static const std::string response = GeneratedResponse();
    return response;
}

void XmlToRecords(benchmark::State& state) {
    const RawResponse data{"BOD", Response()};
    for (auto _ : state) {
        Result<std::vector<Record>> parsed = ReadElexonRecords(data);
        // The count matches the generator's loop; a failed or short parse is reported as an error
        // instead of as a fast run.
        if (!parsed || parsed->size() != 1000) {
            state.SkipWithError("the response did not parse into 1,000 records");
            break;
        }
        // Marks the records as used, so that the compiler cannot remove the parse.
        benchmark::DoNotOptimize(parsed->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.body.size()));
}

void BareExpatPass(benchmark::State& state) {
    const std::string& xml = Response();
    for (auto _ : state) {
        // An expat parser takes one document, so each pass makes its own, and the time includes
        // creating and freeing it.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        const XML_Status status =
            XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
        // Freed before the status is looked at, so that leaving the loop on an error leaks
        // nothing.
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK) {
            state.SkipWithError("expat refused the response");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

BENCHMARK(BareExpatPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(XmlToRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
