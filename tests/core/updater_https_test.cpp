// The program's own updater against a loopback HTTPS server with the test's own certificate
// authority: the check, the download with its signature, and the installation into a folder.
// The HTTPS server of the tests (the library is built with TLS support; see CMakeLists.txt).
#include <httplib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "commands_fixture.h"
#include "test_support.h"
#include "base/config.h"
#include "updates/updater.h"
#include "updates_support.h"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using namespace qm::updates;

EVP_PKEY* new_key() { return EVP_EC_gen("P-256"); }

// With a null issuer and issuer key the certificate is self-signed: its own subject becomes the
// issuer and its own key signs it. The caller owns the result and frees it with X509_free.
X509* new_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the
  // extensions added below.
  X509_set_version(cert, 2);
  // Both certificates carry the authority's name as issuer, and serials must differ under one
  // issuer: 1 for the authority, 2 for the server.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), ca ? 1 : 2);
  // Valid from an hour ago until a day from now, so the present moment lies well inside the
  // window.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // The subject must be complete by now, because a self-signed certificate copies it as its
  // issuer.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext appends a copy (-1 means at the end), so the extension made here is still ours
    // to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  };
  if (ca) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "CA:FALSE");
    add(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

void write_pem(const fs::path& p, X509* cert) {
  FILE* f = std::fopen(p.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

// The server's certificate, signed by a test authority whose certificate lands in `ca.pem`.
struct Pki {
  // Members are initialised in the order they are declared: the authority's key and certificate
  // must exist before the server's certificate can be signed with them.
  EVP_PKEY* ca_key = new_key();
  X509* ca = new_cert(ca_key, "Quillmere test CA", nullptr, nullptr, true);
  EVP_PKEY* key = new_key();
  X509* cert = new_cert(key, "localhost", ca, ca_key, false);
  explicit Pki(const fs::path& dir) { write_pem(dir / "ca.pem", ca); }
  ~Pki() {
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);
  }
};

// A loopback HTTPS server offering version `2.2.0` of a signed package, and an updater that
// trusts the server's authority and installs under `tmp/app`.
struct LoopbackUpdates {
  // The order of these members matters: the folder must exist before Pki writes ca.pem into it,
  // the certificates before the server takes them, and the key and package before the signature is
  // made.
  TempDir tmp;
  Pki pki{tmp.path()};
  MinisignKey key{'q'};
  httplib::SSLServer server{pki.cert, pki.key};
  std::thread thread;
  int port = 0;
  std::string manifest;
  std::string package = tar_gz({{"quillmere", "#!/bin/sh\necho 2.2.0\n", '0', 0755}, {"share/notes.txt", "new"}});
  std::string signature = key.sign(package, "timestamp:1765000000\tfile:quillmere-2.2.0.tar.gz\tversion:2.2.0");
  // Headers of the latest manifest request, filled in on the server's thread and read by a test
  // once check() has returned.
  httplib::Headers seen;
  std::vector<fs::path> restarted;

  void start() {
    server.Get("/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      seen = req.headers;
      res.set_content(manifest, "application/json");
    });
    server.Get("/q-2.2.0.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package, "application/gzip");
    });
    server.Get("/slow.json", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 300 ms limit of the stalling case, and far below the 20 seconds that
      // make() allows by default.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    server.Get("/to-plain.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:9/latest.json");
    });
    server.Get("/missing.json", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Binding before the thread starts makes the port known here, and base() needs it for the
    // manifest's package address.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    set_manifest("2.2.0", base() + "/q-2.2.0.tar.gz");
    fs::create_directories(tmp / "app/2.1.0");
  }
  void stop() {
    server.stop();
    // The thread does not exist when start() gave up at the port check, hence the test before
    // joining. A running thread must be joined before its object is destroyed, or the process
    // terminates.
    if (thread.joinable()) thread.join();
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }
  // The signature is copied into the JSON here, so a later change to it shows only after another
  // call. Call this between requests, as the server's thread reads the manifest without a lock.
  void set_manifest(const std::string& version, const std::string& url) {
    manifest = nlohmann::json({{"version", version}, {"notes", "Corrections"}, {"pub_date", "2026-12-01T10:00:00Z"},
                               {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}})
                   .dump();
  }
  std::unique_ptr<Updater> make(bool trust_test_ca = true, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                std::string running = "2.1.0") {
    HttpsUpdaterOptions o;
    o.public_key_b64 = key.public_key_b64();
    o.running_version = std::move(running);
    o.timeout = timeout;
    // Left out, the updater has no reason to accept the test authority, which is how the untrusted
    // certificate case comes about.
    if (trust_test_ca) o.ca_file = (tmp / "ca.pem").string();
    o.install_root = tmp / "app";
    o.program = tmp / "app/2.1.0/quillmere";
    // Records the path instead of running it. The callback holds a pointer to this object, so the
    // updater must not be used after the fixture is gone.
    o.exec = [this](const fs::path& p) { restarted.push_back(p); };
    return make_https_updater(std::move(o));
  }
};

class UpdaterHttps : public ::testing::Test, public LoopbackUpdates {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

TEST_F(UpdaterHttps, ReadsTheManifestWithOnlyItsUserAgent) {
  auto offer = make()->check(base() + "/latest.json");
  ASSERT_TRUE(offer && *offer) << (offer ? "none" : offer.error());
  EXPECT_EQ((*offer)->version, "2.2.0");
  EXPECT_EQ((*offer)->url, base() + "/q-2.2.0.tar.gz");
  EXPECT_EQ(seen.find("User-Agent") == seen.end() ? "" : seen.find("User-Agent")->second, "Quillmere");
  std::set<std::string> names;
  for (const auto& [name, value] : seen) names.insert(name);
  // httplib's server adds these four entries to the request by itself; the client did not send
  // them.
  names.erase("REMOTE_ADDR");
  names.erase("REMOTE_PORT");
  names.erase("LOCAL_ADDR");
  names.erase("LOCAL_PORT");
  EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent"}));

  // The running version is 2.1.0 too. The check succeeds but holds no offer, although the address
  // still names 2.2.0: the version field decides.
  set_manifest("2.1.0", base() + "/q-2.2.0.tar.gz");
  auto equal = make()->check(base() + "/latest.json");
  ASSERT_TRUE(equal);
  EXPECT_FALSE(*equal);
}

TEST_F(UpdaterHttps, RefusesWhatIsNotTrustedHttps) {
  struct Case { const char* name; std::string path; bool trust; std::chrono::milliseconds timeout; const char* error; };
  // Only the first case gets as far as this address; the others stop at the certificate or ask for
  // another path.
  set_manifest("2.2.0", "http://127.0.0.1/q.tar.gz");
  const Case cases[] = {
      {"a package address in plain http", "/latest.json", true, std::chrono::seconds(20), "not https"},
      {"an untrusted certificate", "/latest.json", false, std::chrono::seconds(20), "certificate"},
      {"a redirect to plain http", "/to-plain.json", true, std::chrono::seconds(20), "\"http\" not supported"},
      {"an HTTP failure", "/missing.json", true, std::chrono::seconds(20), "404"},
      {"a server that stalls", "/slow.json", true, std::chrono::milliseconds(300), "timed out"},
  };
  for (const auto& c : cases) {
    auto r = make(c.trust, c.timeout)->check(base() + c.path);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
  }
  EXPECT_FALSE(make()->check("http://127.0.0.1:" + std::to_string(port) + "/latest.json").has_value());
}

TEST_F(UpdaterHttps, InstallsAVerifiedPackageBesideTheProgram) {
  auto updater = make();
  auto offer = updater->check(base() + "/latest.json");
  ASSERT_TRUE(offer && *offer);
  auto bytes = updater->download_and_verify(**offer);
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(updater->install(**offer, *bytes));
  EXPECT_EQ(fs::read_symlink(tmp / "app/current"), "2.2.0");
  EXPECT_EQ(read_text(tmp / "app/current/share/notes.txt"), "new");
  EXPECT_TRUE(fs::exists(tmp / "app/2.1.0"));
  updater->restart();
  // The restart goes through the current link, not through the 2.1.0 path given as the running
  // program, and so reaches the new version.
  EXPECT_EQ(restarted, std::vector<fs::path>{tmp / "app/current/quillmere"});
}

TEST_F(UpdaterHttps, NeverUnpacksAPackageThatFailsItsSignature) {
  MinisignKey other('z');
  struct Case { const char* name; std::string signature; std::string error; };
  // In the second case the right key signs the package plus one byte, so only the content differs.
  // In the last two the signature fits the package, and the refusal rests on the version in the
  // trusted comment.
  const Case cases[] = {
      {"a signature by another key", other.sign(package, "version:2.2.0"), "another key"},
      {"a bad signature", key.sign(package + "x", "version:2.2.0"), "does not match"},
      {"a comment naming another version", key.sign(package, "timestamp:1\tversion:2.3.0"), "another version"},
      {"a comment naming no version", key.sign(package, "timestamp:1"), "another version"},
  };
  for (const auto& c : cases) {
    signature = c.signature;
    set_manifest("2.2.0", base() + "/q-2.2.0.tar.gz");
    auto updater = make();
    auto offer = updater->check(base() + "/latest.json");
    // The check still makes an offer, since the signature is judged only once the package is
    // downloaded.
    ASSERT_TRUE(offer && *offer) << c.name;
    auto bytes = updater->download_and_verify(**offer);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_NE(bytes.error().find(c.error), std::string::npos) << c.name << ": " << bytes.error();
  }
  EXPECT_FALSE(fs::exists(tmp / "app/2.2.0"));
  EXPECT_FALSE(fs::exists(tmp / "app/current"));
}

TEST(UpdaterInstall, RefusesACopyManagedByThePackageManager) {
  HttpsUpdaterOptions o;
  o.program = "/usr/bin/quillmere";
  o.install_root = "/usr";
  auto r = make_https_updater(o)->can_install();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("package manager"), std::string::npos);
  // Here no install root is set at all, as with a program run from a build folder.
  HttpsUpdaterOptions loose;
  loose.program = "/home/someone/build/quillmere";
  EXPECT_FALSE(make_https_updater(loose)->can_install());
}


// The whole road through the commands: a check offers the package, the installation verifies
// and unpacks it, notes the pending install, closes the database and restarts; the next start
// of the version it installed settles the record as "installed".
class UpdateRoad : public CommandsTest, public LoopbackUpdates {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    start();
  }
  void TearDown() override {
    // Drops the updater while the server and the members its callback uses still exist.
    updates::set_updater(nullptr);
    stop();
    CommandsTest::TearDown();
  }
};

TEST_F(UpdateRoad, ChecksInstallsRestartsAndSettlesAtTheNextStart) {
  // The package carries this build's version for an updater that believes it runs an older one,
  // so that the next start of this build is the start of the version installed.
  const std::string version(config::kVersion);
  signature = key.sign(package, "timestamp:1765000000\tversion:" + version);
  set_manifest(version, base() + "/q-2.2.0.tar.gz");
  // The updater is told it runs 2.0.0, since a manifest naming its own version would yield no
  // offer.
  updates::set_updater(make(true, std::chrono::seconds(20), "2.0.0"));
  ok("set_update_settings", {{"autoCheck", false}, {"endpoint", base() + "/latest.json"}});
  Out info = ok("check_for_updates", {{"trigger", "manual"}});
  EXPECT_EQ(info["version"], version);
  EXPECT_EQ(info["downloadUrl"], base() + "/q-2.2.0.tar.gz");

  auto installed = call("install_update");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(fs::read_symlink(LoopbackUpdates::tmp / "app/current"), version);
  EXPECT_EQ(restarted, std::vector<fs::path>{LoopbackUpdates::tmp / "app/current/quillmere"});
  EXPECT_FALSE(state().db);

  // The same data folder is opened again, so this start finds the pending install noted before the
  // restart.
  start_on(CommandsTest::tmp.path());
  ok("bootstrap");
  auto settled = audit("action IN ('install_started', 'installed', 'install_not_completed')");
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[1][2], "installed");
  // The previous version is this build's own, not the 2.0.0 that only the updater was told.
  EXPECT_EQ(settled[1][3], R"({"previousVersion":")" + version + R"(","running":")" + version + R"(","version":")" + version + R"("})");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'updates.pending_install'"), 0);
}

TEST_F(UpdateRoad, AFailedVerificationIsRecordedAndTheSameUpdateCanBeRetried) {
  // The signature fits the package but its comment names 2.3.0 while the manifest offers 2.2.0, so
  // the check passes and the installation fails.
  signature = key.sign(package, "timestamp:1\tversion:2.3.0");
  set_manifest("2.2.0", base() + "/q-2.2.0.tar.gz");
  updates::set_updater(make());
  ok("set_update_settings", {{"autoCheck", false}, {"endpoint", base() + "/latest.json"}});
  ok("check_for_updates");
  std::string e = err("install_update");
  EXPECT_EQ(e.rfind("INVARIANT:UPDATE_INSTALL_FAILED|", 0), 0u) << e;
  EXPECT_EQ(audit("action LIKE 'install%'").size(), 2u);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'updates.pending_install'"), 0);
  EXPECT_FALSE(fs::exists(LoopbackUpdates::tmp / "app/2.2.0"));
  // The second confirmation tries the same offer again, without a new check.
  EXPECT_EQ(err("install_update").rfind("INVARIANT:UPDATE_INSTALL_FAILED|", 0), 0u);
  // One start record for each attempt: the failure did not use up the offer.
  EXPECT_EQ(audit("action = 'install_started'").size(), 2u);
}

}  // namespace
}  // namespace qm::testing
