// The body of an answer as the web view reads it from the private scheme.
#pragma once
#include <gio/gio.h>

namespace qm::shell {

// A stream over `bytes` (a reference is taken). The web view reads an answer in pieces of 8 KiB,
// each asked for as the last one arrives, on the main loop and ahead of the window's drawing:
// over a plain memory stream an answer of tens of megabytes held the window still until its
// last piece. Here each piece arrives at a priority below the window's drawing and input, so the
// window repaints and answers while a large answer goes through.
GInputStream* answer_stream_new(GBytes* bytes);

// The priority of the pieces: after the frame clock's drawing (GDK_PRIORITY_REDRAW, 120) and
// the input events (G_PRIORITY_DEFAULT), ahead of idle work.
inline constexpr int kAnswerPiecePriority = G_PRIORITY_HIGH_IDLE + 30;

}  // namespace qm::shell
