// The pieces of the self-updater: versions, manifests, signatures and package unpacking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"
#include "updates/updater.h"
#include "updates_support.h"

namespace qm::testing {
namespace {

using namespace qm::updates;
namespace fs = std::filesystem;

// Tests the updater's building blocks without a server: version order, manifest reading, minisign
// verification, unpacking and the switch of the current link. Most tests run a table of cases, and
// the manifest and signature refusals also match a piece of the error text, so a case refused for
// the wrong reason fails. For a manifest, "nothing to offer" is a success holding no value,
// distinct from an error. Signatures and archives are built in memory; only the package tests
// write to disk, each in its own temporary folder.
TEST(UpdaterVersions, CompareTheSemanticWay) {
  struct Case { const char* a; const char* b; int order; };
  const Case cases[] = {
      {"2.1.0", "2.1.0", 0},       {"2.1.1", "2.1.0", 1},        {"2.10.0", "2.9.9", 1},
      {"3.0.0", "2.99.99", 1},     {"2.1.0-beta", "2.1.0", -1},  {"2.1.0-alpha.2", "2.1.0-alpha.10", -1},
      {"2.1.0-alpha", "2.1.0-alpha.1", -1}, {"2.1.0-1", "2.1.0-a", -1}, {"2.1.0+build.5", "2.1.0", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_semver(c.a), b = parse_semver(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare_semver(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_semver(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  for (const char* bad : {"", "2.1", "2.1.0.0", "v2.1.0", "02.1.0", "2.1.0-", "2.1.0-01", "2.1.x", "2.1.0+", "2..0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(UpdaterManifest, OffersOnlyAStrictlyNewerPackageForThisPlatform) {
  // The two platforms have different addresses and signatures, so picking the wrong entry would
  // show in the checks below.
  const std::string per_platform = R"({"version": "2.2.0", "notes": "Corrections", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {"windows-x86_64": {"url": "https://u.test/w.zip", "signature": "sw"},
                  "linux-x86_64": {"url": "https://u.test/l.tar.gz", "signature": "sl"}}})";
  auto offer = read_manifest(per_platform, "2.1.0", "linux-x86_64");
  ASSERT_TRUE(offer && *offer) << (offer ? "none" : offer.error());
  EXPECT_EQ((*offer)->url, "https://u.test/l.tar.gz");
  EXPECT_EQ((*offer)->signature, "sl");
  EXPECT_EQ((*offer)->notes, "Corrections");
  EXPECT_EQ((*offer)->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*offer)->target, "linux-x86_64");
  // A manifest may also carry its address and signature at the top level, without a platforms
  // table. Notes are optional and stay unset when absent.
  auto top = read_manifest(R"({"version": "2.1.1", "url": "https://u.test/p", "signature": "s"})", "2.1.0", "linux-x86_64");
  ASSERT_TRUE(top && *top);
  EXPECT_FALSE((*top)->notes);

  struct Case { std::string body; std::string error; };
  // An empty error stands for a manifest that reads well but offers nothing. That includes
  // 2.1.0-rc.1, because a pre-release ranks below its release 2.1.0.
  const Case cases[] = {
      {R"({"version": "2.1.0", "url": "https://u.test/p", "signature": "s"})", ""},  // equal: nothing offered
      {R"({"version": "2.0.9", "url": "https://u.test/p", "signature": "s"})", ""},
      {R"({"version": "2.1.0-rc.1", "url": "https://u.test/p", "signature": "s"})", ""},
      {R"({"version": "3.0.0", "url": "http://u.test/p", "signature": "s"})", "not https"},
      {R"({"version": "3.0.0", "url": "HTTPS://u.test/p"})", "lacks its url or signature"},
      {R"({"version": "3.0.0", "platforms": {"windows-x86_64": {"url": "https://u", "signature": "s"}}})", "no package"},
      {R"({"version": "latest", "url": "https://u.test/p", "signature": "s"})", "not a semantic version"},
      {R"({"url": "https://u.test/p"})", "no version"},
      {R"([1, 2])", "not a JSON object"},
      {"<html>", "not a JSON object"},
  };
  for (const auto& c : cases) {
    auto r = read_manifest(c.body, "2.1.0", "linux-x86_64");
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.body;
      EXPECT_FALSE(*r) << c.body;
    } else {
      ASSERT_FALSE(r.has_value()) << c.body;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

TEST(UpdaterSignature, AcceptsOnlyThePrehashedSignatureOfTheConfiguredKey) {
  // The letter settles the key id, not the secret key: a second key made from 'a' below shares the
  // id but signs differently.
  MinisignKey key('a'), other('b');
  const std::string data = "package bytes";
  const std::string trusted = "timestamp:1765000000\tfile:quillmere-2.2.0.tar.gz\tversion:2.2.0";
  auto good = verify_minisign(data, key.sign(data, trusted), key.public_key_b64());
  ASSERT_TRUE(good) << good.error();
  // Success returns the trusted comment itself, from which trusted_version then takes the version.
  EXPECT_EQ(*good, trusted);
  EXPECT_EQ(trusted_version(*good), "2.2.0");

  // The same key id with another secret key: the signature itself does not hold.
  MinisignKey impostor('a');
  // The trusted comment rewritten to another version, the original global signature kept.
  std::string tampered = unb64(key.sign(data, trusted));
  // Both texts are 13 characters long, so nothing else in the decoded signature moves. The
  // signature over the package still holds, and only the global one, which also covers the
  // comment, can reveal the change.
  tampered.replace(tampered.find("version:2.2.0"), 13, "version:9.9.9");
  const std::string tampered_comment = b64(tampered);
  struct Case { std::string name; std::string data; std::string signature; std::string key; std::string error; };
  // The key id is compared before the signature is judged: a foreign id gives "another key", while
  // a matching id with the wrong secret or altered data gives "does not match". The legacy mark
  // "Ed" is refused even though the configured key made the signature.
  const Case cases[] = {
      {"altered data", "package bytes!", key.sign(data, trusted), key.public_key_b64(), "does not match"},
      {"another key", data, other.sign(data, trusted), key.public_key_b64(), "another key"},
      {"same id, another key", data, impostor.sign(data, trusted), key.public_key_b64(), "does not match"},
      {"legacy form", data, key.sign(data, trusted, "Ed"), key.public_key_b64(), "prehashed"},
      {"altered trusted comment", data, tampered_comment, key.public_key_b64(), "trusted comment signature"},
      {"not base64", data, "%%%", key.public_key_b64(), "unreadable"},
      {"empty", data, "", key.public_key_b64(), "unreadable"},
      {"bad key", data, key.sign(data, trusted), "AAAA", "public key"},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(c.data, c.signature, c.key);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
  }
  EXPECT_FALSE(trusted_version("timestamp:1 file:x"));
  // A space ends the version as well as the tab used in the comments above.
  EXPECT_EQ(trusted_version("version:3.0.0-rc.1 file:x"), "3.0.0-rc.1");
}

TEST(UpdaterPackage, UnpacksFilesAndFoldersOnlyInsideItsFolder) {
  TempDir tmp;
  // Type '5' is a folder and '0' a regular file. The leading "./" must fall away, so the program
  // lands in the bin folder created by the first entry.
  auto archive = tar_gz({{"bin/", "", '5', 0755}, {"./bin/quillmere", "#!/bin/sh\n", '0', 0755}, {"README", "hello"}});
  ASSERT_TRUE(unpack_tar_gz(archive, tmp / "ok"));
  EXPECT_EQ(read_text(tmp / "ok/README"), "hello");
  // The mode stored in the archive must reach the disk, or the unpacked program could not be
  // started.
  EXPECT_TRUE((fs::status(tmp / "ok/bin/quillmere").permissions() & fs::perms::owner_exec) != fs::perms::none);

  struct Case { const char* name; std::vector<TarEntry> entries; };
  // The second case first steps into a folder and then climbs out by two: "a/../../evil" ends one
  // level above the target. Links are refused by their type, '2' or '1', whatever they point to.
  const Case refused[] = {
      {"parent", {{"../evil", "x"}}},
      {"nested parent", {{"a/../../evil", "x"}}},
      {"absolute", {{"/tmp/evil", "x"}}},
      {"symbolic link", {{"link", "", '2'}}},
      {"hard link", {{"link", "", '1'}}},
  };
  for (const auto& c : refused) {
    fs::path dir = tmp / c.name;
    EXPECT_FALSE(unpack_tar_gz(tar_gz(c.entries), dir)) << c.name;
    EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "evil")) << c.name;
  }
  EXPECT_FALSE(unpack_tar_gz("not gzip", tmp / "junk"));
  auto whole = tar_gz({{"big", std::string(2000, 'x')}});
  // Half an archive starts as valid gzip and then breaks off, so a good beginning must not count
  // as success.
  EXPECT_FALSE(unpack_tar_gz(whole.substr(0, whole.size() / 2), tmp / "cut"));
}

TEST(UpdaterPackage, SwitchesTheCurrentLinkByRenaming) {
  TempDir tmp;
  fs::create_directories(tmp / "2.1.0");
  fs::create_directories(tmp / "2.2.0");
  ASSERT_TRUE(switch_current(tmp.path(), "2.1.0"));
  EXPECT_EQ(fs::read_symlink(tmp / "current"), "2.1.0");
  // The first switch found no link, while this one has to replace an existing link.
  ASSERT_TRUE(switch_current(tmp.path(), "2.2.0"));
  EXPECT_EQ(fs::read_symlink(tmp / "current"), "2.2.0");
  int links = 0;
  // symlink_status looks at the entry itself; following the link would report the folder behind it
  // and count nothing.
  for (auto& e : fs::directory_iterator(tmp.path())) links += fs::is_symlink(e.symlink_status());
  // Only "current" may remain: a helper link left over from the renaming would make this 2.
  EXPECT_EQ(links, 1);
}

}  // namespace
}  // namespace qm::testing
