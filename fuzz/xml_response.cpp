// A BMRS response body read as the parse stage reads it: its records made into rows of the
// layouts that their record types name.

#include <string>

#include "fuzz/fuzz_input.hpp"
#include "transformation/unmarshal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const RawResponse response{.service = "BOD", .body = std::string(fuzz::AsText(data, size))};
    (void)ReadBmrsXml(response);
    return 0;
}
