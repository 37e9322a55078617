// Identifiers and the current time.
#pragma once
#include <chrono>
#include <string>

namespace qm {

// A random version 4 UUID: 36 lower-case hexadecimal characters with hyphens.
std::string new_id();
// An instant, RFC 3339 in UTC with milliseconds: "2026-03-07T09:15:02.123Z"; an instant before
// 1970 is written in the same form ("1969-12-31T23:59:59.999Z").
std::string timestamp_text(std::chrono::system_clock::time_point t);
// The current instant as `timestamp_text` writes it.
std::string now_timestamp();

}  // namespace qm
