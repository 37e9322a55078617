// The key file: its layout, strict reading, safe replacement, the wraps of the data key, the
// password rule and the recovery code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "security/keyfile.h"
#include "test_support.h"

using namespace qm;
using qm::testing::TempDir;
using qm::testing::write_file;
namespace fs = std::filesystem;
using qm::testing::read_text;

namespace {

// Fast parameters: every derivation of these tests allocates 8 KiB.
const KdfParams kFast{8, 1, 1};

std::string wire_code(const AppError& e) { return app_error_to_wire(e); }

// The text lengths are those of a real wrap: 24 symbols of salt, 16 of nonce and 64 of wrapped
// key. Recovery and pending keep their defaults, so the layout test also shows how an absent
// recovery wrap is written.
Sidecar sample_sidecar() {
  Sidecar s;
  s.kdf = kFast;
  s.password = {"AAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAA", std::string(64, 'A')};
  s.created_at = "2026-01-02T03:04:05.678Z";
  s.updated_at = "2026-01-02T03:04:05.678Z";
  return s;
}

// A real key file: a data key wrapped under "correct horse battery" and a recovery code.
struct RealKeyFile {
  // The same key goes into both wraps, so a test can open either one and compare the result with
  // this member.
  SecretKey key = SecretKey::random();
  std::string code = generate_recovery_code();
  Sidecar sidecar;
  RealKeyFile() {
    sidecar = sample_sidecar();
    // The result is dereferenced unchecked, which relies on kFast being within the accepted
    // parameter limits. The wrap has to use the parameters stored in sidecar.kdf, or reading the
    // file back and unwrapping with them would fail.
    sidecar.password = *wrap_data_key(key, "correct horse battery", kFast);
    // The code is wrapped in its normalised form, without hyphens. Whoever opens this wrap must
    // normalise the typed code first, or a correct code is refused.
    sidecar.recovery = *wrap_data_key(key, normalize_recovery_code(code), kFast);
  }
};

mode_t mode_of(const fs::path& p) {
  // Zeroed first, so a path that cannot be examined gives mode 0 and fails the comparison with
  // 0600 instead of reading leftover memory.
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(KeyFile, IsWrittenInItsExactLayoutAndReadBack) {
  TempDir tmp;
  auto db = tmp / "quillmere.db";
  // The suffix is added to the full file name, so ".db" stays in it and two databases that differ
  // only in extension get separate key files.
  EXPECT_EQ(sidecar_path(db), tmp / "quillmere.db.security.json");
  Sidecar s = sample_sidecar();
  ASSERT_TRUE(write_sidecar(db, s));
  // Compared byte for byte: member order, two-space indent, an explicit null and false for the
  // unset members, and no line feed at the end. A change of JSON writer or of member order breaks
  // this.
  EXPECT_EQ(read_text(sidecar_path(db)),
            "{\n"
            "  \"version\": 1,\n"
            "  \"kdf\": {\n"
            "    \"memoryKib\": 8,\n"
            "    \"iterations\": 1,\n"
            "    \"parallelism\": 1\n"
            "  },\n"
            "  \"password\": {\n"
            "    \"salt\": \"AAAAAAAAAAAAAAAAAAAAAA==\",\n"
            "    \"nonce\": \"AAAAAAAAAAAAAAAA\",\n"
            "    \"wrappedKey\": \"" + std::string(64, 'A') + "\"\n"
            "  },\n"
            "  \"recovery\": null,\n"
            "  \"pending\": false,\n"
            "  \"createdAt\": \"2026-01-02T03:04:05.678Z\",\n"
            "  \"updatedAt\": \"2026-01-02T03:04:05.678Z\"\n"
            "}");
  // A temporary file left here would mean that the write did not finish with its rename.
  EXPECT_FALSE(fs::exists(tmp / "quillmere.db.security.json.tmp"));
  // The file must be readable and writable by its owner alone, even though the key inside is
  // wrapped.
  EXPECT_EQ(mode_of(sidecar_path(db)), 0600u);
  auto back = read_sidecar(db);
  // The result has two layers: the outer one says whether reading worked, the inner one whether
  // there was a file at all. Both must hold before **back is used.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, s);

  // A later version, a recovery wrap, pending and an unknown member: read, and the member is
  // gone after the next write.
  write_file(sidecar_path(db),
             R"({"version": 2, "kdf": {"memoryKib": 8, "iterations": 1, "parallelism": 1, "extra": [1]},
                 "password": {"salt": "a", "nonce": "b", "wrappedKey": "c"},
                 "recovery": {"salt": "d", "nonce": "e", "wrappedKey": "f"}, "pending": true,
                 "createdAt": "x", "updatedAt": "y", "note": {"free": true}} )" "\n");
  // Reading checks the structure and not the Base64 content: "a" passes as a salt here and would
  // be refused only when the wrap is opened. Version 2 is accepted and kept as it is.
  back = read_sidecar(db);
  ASSERT_TRUE(back && *back) << (back ? "" : wire_code(back.error()));
  EXPECT_EQ((*back)->version, 2u);
  EXPECT_TRUE((*back)->pending);
  ASSERT_TRUE((*back)->recovery);
  EXPECT_EQ((*back)->recovery->wrapped_key, "f");
  ASSERT_TRUE(write_sidecar(db, **back));
  EXPECT_EQ(read_text(sidecar_path(db)).find("note"), std::string::npos);
  // Version 2, the recovery wrap and the pending flag survive the round trip, so a rewrite does
  // not reset what the reader understood.
  EXPECT_EQ(**read_sidecar(db), **back);
}

TEST(KeyFile, ReadingRefusesAnythingButOneValidRecord) {
  const std::string salt = R"("salt": "AAAAAAAAAAAAAAAAAAAAAA==")";
  const std::string wrap = "{" + salt + R"(, "nonce": "AAAAAAAAAAAAAAAA", "wrappedKey": "AAAA"})";
  // Builds a record whose kdf object and closing members vary while the rest stays valid, so a
  // case carries just its own fault. The opening up to and including the 1 is 13 characters long,
  // which is where the "version as text" case cuts in order to put a quoted "1" in its place.
  auto file = [&](const std::string& kdf, const std::string& tail) {
    return R"({"version": 1, "kdf": )" + kdf + R"(, "password": )" + wrap + tail + "}";
  };
  const std::string kdf = R"({"memoryKib": 8, "iterations": 1, "parallelism": 1})";
  const std::string stamps = R"(, "createdAt": "t", "updatedAt": "t")";
  // Number cases sit at the edge of the type: 4294967296 is 2^32, one more than 32 unsigned bits
  // can hold, and 1.0 is refused although its value is whole. Repeated members are refused even
  // when both copies agree.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"trailing text", file(kdf, stamps) + " x"},
      {"two values", file(kdf, stamps) + file(kdf, stamps)},
      {"byte-order mark", "\xEF\xBB\xBF" + file(kdf, stamps)},
      {"repeated member", file(kdf, stamps + R"(, "pending": false, "pending": false)")},
      {"repeated nested member", file(R"({"memoryKib": 8, "memoryKib": 8, "iterations": 1, "parallelism": 1})", stamps)},
      {"null pending", file(kdf, stamps + R"(, "pending": null)")},
      {"negative memoryKib", file(R"({"memoryKib": -8, "iterations": 1, "parallelism": 1})", stamps)},
      {"memoryKib over 32 bits", file(R"({"memoryKib": 4294967296, "iterations": 1, "parallelism": 1})", stamps)},
      {"fractional iterations", file(R"({"memoryKib": 8, "iterations": 1.0, "parallelism": 1})", stamps)},
      {"no createdAt", file(kdf, R"(, "updatedAt": "t")")},
      {"version as text", R"({"version": "1")" + file(kdf, stamps).substr(13)},
      {"recovery not an object", file(kdf, stamps + R"(, "recovery": "none")")},
      {"not an object", "[1]"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no file from the previous one can be read by mistake.
    TempDir tmp;
    write_file(sidecar_path(tmp / "q.db"), c.text);
    auto r = read_sidecar(tmp / "q.db");
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(wire_code(r.error()), "INVARIANT:SIDECAR_CORRUPT") << c.name;
    // Reading must leave a damaged file as it found it, neither repaired nor deleted, so that its
    // content is still there for a later recovery.
    EXPECT_EQ(read_text(sidecar_path(tmp / "q.db")), c.text) << c.name;
  }
  // The same record without the faults reads (recovery and pending absent).
  TempDir ok;
  // The control case: it proves that the records above fail because of their fault and not because
  // of the shared frame. It also shows that recovery and pending may be absent, whereas a null
  // pending is refused.
  write_file(sidecar_path(ok / "q.db"), file(kdf, stamps));
  auto r = read_sidecar(ok / "q.db");
  ASSERT_TRUE(r && *r);
  EXPECT_FALSE((*r)->recovery);
  EXPECT_FALSE((*r)->pending);
}

TEST(KeyFile, NoFileIsNoneAndAFolderIsAFileError) {
  TempDir tmp;
  // A missing file is a success with nothing in it, which callers can tell apart from a key file
  // that exists but cannot be used.
  auto none = read_sidecar(tmp / "q.db");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A folder at the key file's path must not pass for a missing file, or a caller would take the
  // database for one without a key file.
  fs::create_directories(sidecar_path(tmp / "q.db"));
  auto folder = read_sidecar(tmp / "q.db");
  ASSERT_FALSE(folder);
  EXPECT_EQ(wire_code(folder.error()), "INVARIANT:SOURCE_NOT_FILE");
}

TEST(KeyFile, Base64IsStrict) {
  // The unused-bit cases follow from the symbol values. In "Zg==" the g is 32, binary 100000, and
  // its last four bits are spare and zero; h is 33, binary 100001, so "Zh==" is refused. Likewise
  // 8 is 60, ending in 00, and 9 is 61, ending in 01. Refusing these gives a byte sequence exactly
  // one accepted text.
  struct Case {
    const char* text;
    // Empty input decodes to an empty string, which is a success; nullopt stands for a refusal.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/8=", std::string("\xFB\xFF")},
      {"Zg", std::nullopt},       // padding missing
      {"Zg=", std::nullopt},      // padding short
      {"Zh==", std::nullopt},     // unused bits set
      {"Zm9=", std::nullopt},     // unused bits set
      {"Z===", std::nullopt},     // too much padding
      {"Zg==Zg==", std::nullopt}, // padding inside
      {"Zm9v\n", std::nullopt},   // white space
      {"Zm-_", std::nullopt},     // URL alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  const unsigned char bytes[] = {0, 1, 2, 250, 251, 252, 253};
  // Lengths 0 to 7 cover the three padding forms, with none, one and two signs. The first byte is
  // 0, so the expected string is built with an explicit length and does not stop there.
  for (size_t n = 0; n <= sizeof bytes; ++n) {
    auto text = base64_encode(bytes, n);
    EXPECT_EQ(base64_decode(text), std::string(reinterpret_cast<const char*>(bytes), n));
  }
}

TEST(KeyFile, WrapsOpenWithTheirSecretOnly) {
  RealKeyFile f;
  // The last argument is the code reported when the wrap does not open, so the same function can
  // answer WRONG_PASSWORD here and RECOVERY_CODE_INVALID for a recovery code.
  auto key = unwrap_data_key(f.sidecar.password, "correct horse battery", kFast, "WRONG_PASSWORD");
  ASSERT_TRUE(key) << wire_code(key.error());
  EXPECT_TRUE(*key == f.key);
  // Fresh salt and nonce every time.
  auto again = *wrap_data_key(f.key, "correct horse battery", kFast);
  // A repeated salt would derive the same wrapping key again from the same password, and a
  // repeated nonce under that key would break the cipher's guarantees. Wrapping the same key under
  // the same password must therefore give three new texts.
  EXPECT_NE(again.salt, f.sidecar.password.salt);
  EXPECT_NE(again.nonce, f.sidecar.password.nonce);
  EXPECT_NE(again.wrapped_key, f.sidecar.password.wrapped_key);
  // In bytes these are 16 for the salt (24 symbols, two of them padding), 12 for the nonce and 48
  // for the wrapped key.
  EXPECT_EQ(f.sidecar.password.salt.size(), 24u);
  EXPECT_EQ(f.sidecar.password.nonce.size(), 16u);
  EXPECT_EQ(f.sidecar.password.wrapped_key.size(), 64u);

  Wrapped short_key = f.sidecar.password;
  // Correct Base64 of the wrong length. The table expects this to be reported as a wrong password
  // and not as a corrupt file.
  short_key.wrapped_key = base64_encode(reinterpret_cast<const unsigned char*>("0123456789"), 10);
  Wrapped unpadded = f.sidecar.password;
  // A 16-byte salt ends in "==", so removing two characters takes away just the padding, and the
  // strict decoder refuses what is left.
  unpadded.salt.pop_back();
  unpadded.salt.pop_back();
  Wrapped long_nonce = f.sidecar.password;
  // 32 symbols decode to 24 bytes, twice the nonce length. The text is valid Base64, so the length
  // has to be checked separately, before the nonce reaches the cipher.
  long_nonce.nonce = std::string(32, 'A');
  Wrapped short_salt = f.sidecar.password;
  // Decodes to 4 bytes. A salt of the wrong size is reported under KDF and not as a corrupt file,
  // unlike a nonce of the wrong size.
  short_salt.salt = "AAAAAA==";
  Wrapped long_salt = f.sidecar.password;
  long_salt.salt = std::string(32, 'A');
  RealKeyFile other;
  // The parameter cases mark the limits: 7 KiB is refused while kFast works with 8, 1048577 KiB is
  // one more than 1 GiB, 0 and 17 passes are refused, and so are 0 and 2 lanes. Since the
  // parameters come from a file, the upper limits also keep an altered file from demanding huge
  // amounts of memory or time.
  struct Case {
    const char* name;
    Wrapped wrap;
    std::string secret;
    KdfParams kdf;
    std::string error;
  } cases[] = {
      {"wrong password", f.sidecar.password, "correct horse batteries", kFast, "INVARIANT:WRONG_PASSWORD"},
      {"trailing space", f.sidecar.password, "correct horse battery ", kFast, "INVARIANT:WRONG_PASSWORD"},
      {"10-byte wrappedKey", short_key, "correct horse battery", kFast, "INVARIANT:WRONG_PASSWORD"},
      {"another file's wrap", other.sidecar.password, "correct horse batteries", kFast, "INVARIANT:WRONG_PASSWORD"},
      {"other parameters", f.sidecar.password, "correct horse battery", {16, 1, 1}, "INVARIANT:WRONG_PASSWORD"},
      {"unpadded salt", unpadded, "correct horse battery", kFast, "INVARIANT:SIDECAR_CORRUPT"},
      {"24-byte nonce", long_nonce, "correct horse battery", kFast, "INVARIANT:SIDECAR_CORRUPT"},
      {"4-byte salt", short_salt, "correct horse battery", kFast, "INVARIANT:KDF:"},
      {"24-byte salt", long_salt, "correct horse battery", kFast, "INVARIANT:KDF:"},
      {"memory under 8 KiB", f.sidecar.password, "correct horse battery", {7, 1, 1}, "INVARIANT:KDF_PARAMS:"},
      {"memory over 1 GiB", f.sidecar.password, "correct horse battery", {1048577, 1, 1}, "INVARIANT:KDF_PARAMS:"},
      {"no pass", f.sidecar.password, "correct horse battery", {8, 0, 1}, "INVARIANT:KDF_PARAMS:"},
      {"17 passes", f.sidecar.password, "correct horse battery", {8, 17, 1}, "INVARIANT:KDF_PARAMS:"},
      {"two lanes", f.sidecar.password, "correct horse battery", {8, 1, 2}, "INVARIANT:KDF_PARAMS:"},
      {"no lane", f.sidecar.password, "correct horse battery", {8, 1, 0}, "INVARIANT:KDF_PARAMS:"},
  };
  for (const auto& c : cases) {
    auto r = unwrap_data_key(c.wrap, c.secret, c.kdf, "WRONG_PASSWORD");
    ASSERT_FALSE(r) << c.name;
    // Compares the start of the message only, because the KDF errors carry further detail after
    // the code.
    EXPECT_EQ(wire_code(r.error()).substr(0, c.error.size()), c.error) << c.name << ": " << wire_code(r.error());
  }
  // Wrapping refuses the same parameters before deriving anything.
  auto bad = wrap_data_key(f.key, "x", {8, 1, 3});
  ASSERT_FALSE(bad);
  EXPECT_EQ(wire_code(bad.error()).rfind("INVARIANT:KDF_PARAMS:", 0), 0u);
}

TEST(KeyFile, RecoveryCodesAreMadeAndNormalised) {
  std::string code = generate_recovery_code();
  // Eight groups of five symbols make 40, and the seven hyphens between them bring the length to
  // 47.
  ASSERT_EQ(code.size(), 47u);
  for (size_t i = 0; i < code.size(); ++i) {
    // A group and its hyphen take six places, so hyphens fall at 5, 11 and so on up to 41, and the
    // code ends with a symbol.
    if (i % 6 == 5) {
      EXPECT_EQ(code[i], '-') << code;
    } else {
      // The 32 symbols leave out I, L, O and U. The first three are easily mistaken for 1 and 0,
      // which is how the normaliser reads them.
      EXPECT_NE(std::string("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[i]), std::string::npos) << code;
    }
  }
  EXPECT_NE(generate_recovery_code(), code);

  struct Case {
    const char* typed;
    const char* normal;
  } cases[] = {
      {"ABCDE-FGHJK", "ABCDEFGHJK"},
      {"abcde fghjk", "ABCDEFGHJK"},
      {"O0 I1 L1 o i l", "001111011"},
      {"  u-U!é?", "UU"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_recovery_code(c.typed), c.normal) << c.typed;

  // The typed variants open the recovery wrap; one symbol changed does not.
  RealKeyFile f;
  std::string lower = f.code;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string spaced = f.code;
  for (char& ch : spaced)
    if (ch == '-') ch = ' ';
  for (const std::string& typed : {f.code, lower, spaced}) {
    auto k = unwrap_data_key(*f.sidecar.recovery, normalize_recovery_code(typed), kFast, "RECOVERY_CODE_INVALID");
    ASSERT_TRUE(k) << typed;
    EXPECT_TRUE(*k == f.key);
  }
  std::string changed = f.code;
  // A and B both belong to the alphabet and are not read as one another, so the changed code
  // really differs after normalising. Swapping a 0 for an O would not, and the wrap would still
  // open.
  changed[0] = changed[0] == 'A' ? 'B' : 'A';
  auto k = unwrap_data_key(*f.sidecar.recovery, normalize_recovery_code(changed), kFast, "RECOVERY_CODE_INVALID");
  ASSERT_FALSE(k);
  EXPECT_EQ(wire_code(k.error()), "INVARIANT:RECOVERY_CODE_INVALID");
}

// The length is counted in characters of text, not bytes, and the minimum is ten. Ten blanks pass,
// so the password is not trimmed before it is counted.
TEST(KeyFile, PasswordRuleCountsScalarValues) {
  struct Case {
    std::string text;
    bool passes;
  } cases[] = {
      {std::string(10, 'a'), true},
      {std::string(9, 'a'), false},
      {std::string(10, ' '), true},
      {"", false},
  };
  std::string ten_e, nine_faces;
  for (int i = 0; i < 10; ++i) ten_e += "\xC3\xA9";            // é, 20 bytes
  // The nine faces take 36 bytes, or 18 UTF-16 units, so counting in either of those units would
  // wrongly let them through.
  for (int i = 0; i < 9; ++i) nine_faces += "\xF0\x9F\x98\x80";  // 😀, 36 bytes
  EXPECT_TRUE(check_password_length(ten_e));
  auto r = check_password_length(nine_faces);
  ASSERT_FALSE(r);
  EXPECT_EQ(wire_code(r.error()), "INVARIANT:PASSWORD_TOO_SHORT");
  for (const auto& c : cases) EXPECT_EQ(check_password_length(c.text).has_value(), c.passes) << '"' << c.text << '"';
}

// Every byte of a real key file changed in turn: each variant is refused cleanly (never an
// exception, never the data key). Bytes are inverted (no longer text), and every Base64 symbol
// is also replaced by another symbol of the alphabet.
TEST(KeyFile, EveryChangedByteIsRefused) {
  TempDir tmp;
  auto db = tmp / "q.db";
  RealKeyFile f;
  const std::string text = *sidecar_text(f.sidecar);
  // Runs the whole path from file to key and names the outcome. "none", "UNLOCKED" and "OTHER KEY"
  // do not start with "INVARIANT:", so the loops below catch a variant that reads as absent or
  // yields a key. The kdf comes from the variant itself, so damage to the parameters is covered
  // too.
  auto attempt = [&](const std::string& variant) -> std::string {
    write_file(sidecar_path(db), variant);
    auto s = read_sidecar(db);
    if (!s) return wire_code(s.error());
    if (!*s) return "none";
    auto k = unwrap_data_key((**s).password, "correct horse battery", (**s).kdf, "WRONG_PASSWORD");
    if (k && *k == f.key) return "UNLOCKED";
    return k ? "OTHER KEY" : wire_code(k.error());
  };
  // Without this control the loops would also pass if the untouched file could not be opened at
  // all.
  ASSERT_EQ(attempt(text), "UNLOCKED");
  for (size_t i = 0; i < text.size(); ++i) {
    std::string v = text;
    // Inverting an ASCII byte sets its top bit, for example 0x7B becomes 0x84, which alone among
    // ASCII is not valid UTF-8. This must be refused even in the time stamps and the recovery
    // wrap, which opening with the password does not use, so the reader has to check the encoding
    // of the entire text.
    v[i] = static_cast<char>(v[i] ^ 0xFF);
    std::string got = attempt(v);
    EXPECT_EQ(got.rfind("INVARIANT:", 0), 0u) << "byte " << i << ": " << got;
  }
  // The password wrap's Base64 texts, symbol by symbol.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Just the password wrap is walked, because attempt opens no other; a changed symbol in the
  // recovery wrap would go unnoticed and the file would still unlock.
  for (const std::string* member : {&f.sidecar.password.salt, &f.sidecar.password.nonce, &f.sidecar.password.wrapped_key}) {
    // Searching with the quotes matches the complete value, and adding 1 steps over the opening
    // quote to its first symbol.
    size_t at = text.find("\"" + *member + "\"") + 1;
    // Stops at the padding, since '=' is not in the alphabet and looking it up would give no
    // usable index.
    for (size_t i = 0; i < member->size() && (*member)[i] != '='; ++i) {
      std::string v = text;
      // Takes the next symbol, with '/' going round to 'A', so the file stays well-formed JSON and
      // the refusal must come from decoding or from opening the wrap. The salt's last symbol
      // before "==" has four spare bits; the next symbol sets one of them, and the strict decoder
      // refuses it.
      v[at + i] = alphabet[(alphabet.find(v[at + i]) + 1) % 64];
      std::string got = attempt(v);
      EXPECT_EQ(got.rfind("INVARIANT:", 0), 0u) << "symbol " << i << " of " << *member << ": " << got;
    }
  }
}

// The new text goes to a temporary file that is then renamed over the old one. Wherever the write
// stops, the real path must hold the complete old record, because losing the wraps would mean
// losing the data key.
TEST(KeyFile, AFailedReplacementLeavesThePreviousFileWhole) {
  TempDir tmp;
  auto db = tmp / "q.db";
  Sidecar before = sample_sidecar();
  ASSERT_TRUE(write_sidecar(db, before));
  const std::string old_text = read_text(sidecar_path(db));
  Sidecar after = before;
  after.pending = true;

  // A refused step.
  for (auto step : {SidecarWriteStep::WriteTemporary, SidecarWriteStep::Rename}) {
    // The hook is called before the step it names and can stop the write by returning an error,
    // which write_sidecar must pass on unchanged.
    set_sidecar_write_hook([step](SidecarWriteStep s) -> Status {
      if (s == step) return fail(AppError::io("refused"));
      return {};
    });
    auto r = write_sidecar(db, after);
    // Cleared before the assertions, because a failed ASSERT leaves the test at once and the hook
    // would then still act on later writes in this process.
    set_sidecar_write_hook(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(wire_code(r.error()), "IO:refused");
    EXPECT_EQ(read_text(sidecar_path(db)), old_text);
  }

  // The process killed between the temporary write and the rename.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so it exists in the child's memory only and the parent's later writes
    // run without it.
    set_sidecar_write_hook([](SidecarWriteStep s) -> Status {
      // SIGKILL cannot be caught, so no destructor or cleanup runs, much as in a sudden crash.
      if (s == SidecarWriteStep::Rename) ::kill(::getpid(), SIGKILL);
      return {};
    });
    (void)write_sidecar(db, after);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the hook had not fired at the rename, the child would have ended through _exit(0), and this
  // check would expose it.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(read_text(sidecar_path(db)), old_text);
  // At the moment of the rename the temporary file already holds the complete new text, so the
  // rename can only swap one whole record for another.
  EXPECT_EQ(read_text(fs::path(sidecar_path(db)) += ".tmp"), *sidecar_text(after));
  EXPECT_EQ(**read_sidecar(db), before);

  // The next write goes through over the stale temporary file.
  ASSERT_TRUE(write_sidecar(db, after));
  // A temporary file left by a crash must not block later writes: it is overwritten and then
  // renamed away, so nobody has to remove it by hand.
  EXPECT_EQ(**read_sidecar(db), after);
  EXPECT_FALSE(fs::exists(fs::path(sidecar_path(db)) += ".tmp"));
}
