// Identifiers and the current time.
#pragma once
#include <chrono>
#include <ctime>
#include <string>

namespace qm {

// A random version 4 UUID: 36 lower-case hexadecimal characters with hyphens.
std::string new_id();
// An instant, RFC 3339 in UTC with milliseconds: "2026-03-07T09:15:02.123Z"; an instant before
// 1970 is written in the same form ("1969-12-31T23:59:59.999Z").
std::string timestamp_text(std::chrono::system_clock::time_point t);
// The current instant as `timestamp_text` writes it.
std::string now_timestamp();
// A local date and time as "%Y%m%d-%H%M%S" ("20260307-091502"): the stamp in the names of the
// files the program writes beside the database.
std::string compact_timestamp(const std::tm& local);
// `compact_timestamp` of the machine's local time now.
std::string compact_timestamp_now();

}  // namespace qm
