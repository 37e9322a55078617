// What the open database holds that no command needs once its answer is sent.
#pragma once

namespace qm {

struct AppState;

// Gives back the pages that the open database's connection keeps cached, as after a large answer
// whose reading filled the cache with pages of the whole book. Never waits: with the slot being
// changed, no database open, or the connection in use by another command, it does nothing.
void release_cached_pages(AppState& st);

}  // namespace qm
