#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The address with every blank written as %20; nothing else is changed. Date-time query values
// such as "2021-03-01 00:00:00" are built with a blank, which cannot travel raw in a request line.
std::string EncodeBlanks(std::string_view url);

// `text` fit to stand as one query value: every byte but letters, digits and "-._~" written as
// %XX (a blank as %20), so that a "#", "&" or "+" inside it reaches the server as itself.
std::string PercentEncoded(std::string_view text);

// The address as error texts may quote it: scheme, host (with port) and path only. The query
// (which carries the API key), the fragment and any user name or password are left out.
std::string AddressForErrors(std::string_view url);

// `text` with every "?..." run (up to the next blank or quote) removed, so that a message from
// the HTTP library cannot leak the query part of an address it quotes.
std::string WithoutQueries(std::string_view text);

}  // namespace tarnwick
