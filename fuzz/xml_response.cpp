// A BMRS response body read as the parse stage reads it, and its records decoded by the layouts
// that their record types name, as the saving stage decodes them.

#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/record_road.hpp"
#include "transformation/unmarshal/unmarshal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const BMRSData response{.Service = "BOD", .Data = std::string(fuzz::AsText(data, size))};
    if (Result<ParsedData> parsed = UnmarshalElexonData(response)) {
        fuzz::DecodeByRecordType(parsed->Body);
    }
    return 0;
}
