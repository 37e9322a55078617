/*
 * Makes random identifiers and writes instants as text, in UTC for timestamps and in local time
 * for the compact stamp. The functions taking the current time only read the clock and leave the
 * layout to their counterparts with a parameter. That keeps the layout testable with a fixed time.
 */
#include "base/clock.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qm {

std::string new_id() {
  // The static makes this run once, even with several threads; sodium answers 1 when it was
  // already initialised.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // The high half becomes the version, 4: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits become 10, the variant: 0xFF turns into 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string timestamp_text(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  auto secs = ms / 1000, rem = ms % 1000;
  // Division truncates towards zero, so -1 ms gives 0 s and -1 ms; borrowing a second makes it -1
  // s and 999 ms.
  if (rem < 0) {
    secs -= 1;
    rem += 1000;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(rem));
  return out;
}

std::string now_timestamp() { return timestamp_text(std::chrono::system_clock::now()); }

std::string compact_timestamp(const std::tm& local) {
  char out[64];
  std::snprintf(out, sizeof out, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return out;
}

std::string compact_timestamp_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return compact_timestamp(local);
}

}  // namespace qm
