/*
 * Presents a block of bytes already in memory as a GInputStream, handing it out piece by piece
 * without duplicating the whole block. Blocking and asynchronous reads both end in take_piece,
 * which moves the one shared offset forward. The stream holds its own reference to the block from
 * answer_stream_new until it is finalized.
 */
#include "shell/answer_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// `parent` must stay first: GObject and the casts below treat a pointer to this struct as a
// pointer to its parent.
struct QmAnswerStream {
  GInputStream parent;
  GBytes* bytes;
  gsize offset;
};

struct QmAnswerStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QmAnswerStream, qm_answer_stream, G_TYPE_INPUT_STREAM)

QmAnswerStream* self_of(GInputStream* stream) { return reinterpret_cast<QmAnswerStream*>(stream); }

// Copies the next piece of at most `count` bytes: 0 at the end.
gssize take_piece(QmAnswerStream* self, void* buffer, gsize count) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(self->bytes, &size));
  // The offset never passes the size, so the unsigned subtraction cannot wrap. Ten bytes read four
  // at a time give 4, 4, 2, then 0.
  gsize n = std::min(count, size - self->offset);
  if (n) std::memcpy(buffer, data + self->offset, n);
  self->offset += n;
  return static_cast<gssize>(n);
}

gssize answer_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return take_piece(self_of(stream), buffer, count);
}

// The piece is copied at once; its completion waits, as every task's completion does, for a
// later turn of the main loop, which is taken at the piece priority.
void answer_read_async(GInputStream* stream, void* buffer, gsize count, int io_priority, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(answer_read_async));
  // In GLib a larger number is less urgent, so max keeps a caller from being served ahead of the
  // piece priority.
  g_task_set_priority(task, std::max(io_priority, qm::shell::kAnswerPiecePriority));
  GError* error = nullptr;
  gssize n = answer_read(stream, buffer, count, cancellable, &error);
  // The task takes ownership of the error, so it is not freed here.
  if (n < 0) g_task_return_error(task, error);
  else g_task_return_int(task, n);
  g_object_unref(task);
}

gssize answer_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

void answer_finalize(GObject* object) {
  auto* self = reinterpret_cast<QmAnswerStream*>(object);
  g_bytes_unref(self->bytes);
  G_OBJECT_CLASS(qm_answer_stream_parent_class)->finalize(object);
}

void qm_answer_stream_class_init(QmAnswerStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = answer_finalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  // Without its own read_async the base class would run read_fn in a worker thread.
  input->read_fn = answer_read;
  input->read_async = answer_read_async;
  input->read_finish = answer_read_finish;
}

void qm_answer_stream_init(QmAnswerStream* self) {
  self->bytes = nullptr;
  self->offset = 0;
}

}  // namespace

namespace qm::shell {

GInputStream* answer_stream_new(GBytes* bytes) {
  auto* self = static_cast<QmAnswerStream*>(g_object_new(qm_answer_stream_get_type(), nullptr));
  // The caller keeps its own reference to the block; this one is released in answer_finalize.
  self->bytes = g_bytes_ref(bytes);
  return G_INPUT_STREAM(self);
}

}  // namespace qm::shell
