// The plaintext copies made of the book when encryption is turned on: every one stays known until
// it is deleted, whatever happened since (a change cut short, turning encryption off and on again,
// a restore). Their names are kept in a list of the data folder's "backups", outside the
// database, written before each copy is made.
#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qm {

inline constexpr std::string_view kPlaintextSafetyPrefix = "quillmere-avant-chiffrement";

// True for a file directly inside "<data dir>/backups" named like a plaintext safety copy
// ("quillmere-avant-chiffrement-<8 digits>-<6 digits>.sqlite").
bool is_plaintext_safety_copy(const std::filesystem::path& data_dir, const std::filesystem::path& path);

// "<backups>/plaintext-copies.txt": one file name a line.
std::filesystem::path plaintext_copies_list(const std::filesystem::path& backups_folder);
// Adds the copy's name (a file of `backups_folder`) to the list, flushed, before the copy exists.
Status note_plaintext_copy(const std::filesystem::path& backups_folder, const std::filesystem::path& copy);
// The listed copies of "<data dir>/backups" that exist, newest first; a name that is not one of a
// plaintext copy is never listed.
std::vector<std::filesystem::path> known_plaintext_copies(const std::filesystem::path& data_dir);
// Every plain copy of the book that the program wrote into "<data dir>/backups" and that is still
// there, newest first: the listed plaintext safety copies, then, with `every_plain_copy` (the book
// is encrypted now), every other copy of ours in that folder whose file is a plain database (a
// quick backup, a safety copy before a restore, the copy of a former installation, taken while
// the book was plain). Files of other names, and encrypted copies, are never among them.
std::vector<std::filesystem::path> plain_copies_of_book(const std::filesystem::path& data_dir, bool every_plain_copy);
// Rewrites the list with only the copies that still exist.
Status prune_plaintext_copies(const std::filesystem::path& data_dir);

}  // namespace qm
