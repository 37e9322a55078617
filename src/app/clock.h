// Identifiers and the current time.
#pragma once
#include <string>

namespace qm {

// A random version 4 UUID: 36 lower-case hexadecimal characters with hyphens.
std::string new_id();
// The current instant, RFC 3339 in UTC with milliseconds: "2026-03-07T09:15:02.123Z".
std::string now_timestamp();

}  // namespace qm
