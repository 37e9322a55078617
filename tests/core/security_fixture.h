// A plain and an encrypted database made once per suite (making them loads the whole geographic
// reference), the key file and file helpers of the security tests, and a fixture driving the
// program started on a data folder of its own through its commands.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace qm::testing {

namespace fs = std::filesystem;

inline const KdfParams kFast{8, 1, 1};
inline const std::string kPassword = "correct horse battery";

inline fs::path with_suffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// The permission bits of a file, or -1 when it cannot be read.
inline int mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

// A step hook (of the encryption switch, the key file writer or a restore's installation) that
// kills the process at `step`.
template <class Step>
auto kill_at(Step step) {
  return [step](Step s) -> Status {
    if (s == step) ::kill(::getpid(), SIGKILL);
    return {};
  };
}

// A step hook that fails at `step` with "IO:refused".
template <class Step>
auto refuse_at(Step step) {
  return [step](Step s) -> Status {
    if (s == step) return fail(AppError::io("refused"));
    return {};
  };
}

inline Sidecar sidecar_for(const SecretKey& key, bool pending = false) {
  Sidecar s;
  s.kdf = kFast;
  s.password = *wrap_data_key(key, kPassword, kFast);
  s.pending = pending;
  s.created_at = s.updated_at = "2026-01-01T00:00:00.000Z";
  return s;
}

// One plain and one encrypted database made once for the suite (making them loads the whole
// geographic reference) and copied into each test's folder.
struct Templates {
  TempDir dir;
  fs::path plain, encrypted;
  SecretKey key = SecretKey::random();
  Templates() {
    plain = dir / "plain.db";
    encrypted = dir / "encrypted.db";
    auto p = open_plain_database(plain);
    if (!p) throw std::runtime_error(app_error_to_wire(p.error()));
    p->reset();
    auto conn = sql::Connection::open(encrypted.native());
    if (!conn) throw std::runtime_error(app_error_to_wire(conn.error()));
    RawKeyLiteral lit;
    raw_key_literal(key, lit);
    if (!apply_database_key(conn->get(), lit)) throw std::runtime_error("key");
    auto e = prepare_connection(std::move(*conn), encrypted);
    if (!e) throw std::runtime_error(app_error_to_wire(e.error()));
    e->reset();
  }
};

// The program started on `tmp`, driven through its command table, with its database read and
// written directly. The program is reset after each test.
class StartedProgramTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_app_state_for_tests(); }

  TempDir tmp;
  fs::path db() const { return tmp / "quillmere.db"; }
  fs::path key_file() const { return sidecar_path(db()); }

  // The answer of a command, or its error ("no command NAME" for a name not in the table).
  static commands::Answer call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    commands::Payload p;
    p.value = args;
    auto a = commands::invoke_now(name, p);
    if (!a) return std::unexpected("no command " + std::string(name));
    return *a;
  }
  // The answer of a command that must succeed (null when it failed).
  static nlohmann::json ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(name, args);
    EXPECT_TRUE(a) << name << ": " << (a ? "" : a.error());
    return a ? nlohmann::json::parse(a->dump()) : nlohmann::json();
  }
  // The error of a command, or "answered " and its answer when it succeeded.
  static std::string error_of(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(name, args);
    return a ? "answered " + a->dump() : a.error();
  }
  void exec(const std::string& sql) {
    auto r = with_db(*registered_state(), [&](sqlite3* c) { return sql::exec(c, sql); });
    ASSERT_TRUE(r) << sql << ": " << (r ? "" : app_error_to_wire(r.error()));
  }
  // The first column of the first row of `sql`, or -1.
  int64_t count(const std::string& sql) {
    auto r = with_db(*registered_state(), [&](sqlite3* c) { return sql::query_int(c, sql); });
    return r ? r->value_or(-1) : -1;
  }
};

// The same with the plain and encrypted templates, made anew for each suite.
class TemplatesTest : public StartedProgramTest {
 protected:
  static inline Templates* templates_ = nullptr;
  static void SetUpTestSuite() { templates_ = new Templates(); }
  static void TearDownTestSuite() {
    delete templates_;
    templates_ = nullptr;
  }

  // Starts the program on a copy of the plain or the encrypted template (locked, beside a key
  // file for the template's key and kPassword).
  void start(bool encrypted) {
    fs::copy_file(encrypted ? templates_->encrypted : templates_->plain, db());
    if (encrypted) {
      ASSERT_TRUE(write_sidecar(db(), sidecar_for(templates_->key)));
    }
    start_on(tmp.path());
  }
};

}  // namespace qm::testing
