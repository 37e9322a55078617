// set_organization_image and read_organization_image: the checks of a source, the copies in
// "branding", their replacement and removal, and the stored paths that are never ours.
#include <ctime>
#include <map>
#include <regex>

#include "base/clock.h"
#include "base/text.h"
#include "commands_fixture.h"
#include "pdf/branding.h"
#include "pdf_support.h"

using namespace qm::testing;
using namespace qm::testing::pdf_support;
namespace fs = std::filesystem;

namespace {

// Drives the two image commands through the command fixture and then compares three things that
// have to agree: the path columns of the organizations row, the files under "branding" and the
// audit events. The sources are tiny PNGs built in memory, one of them padded to an exact byte
// count, and JPEG fixtures. The fixture's `set` and `read` wrap calls that must succeed, while
// refusals go through `err` and are checked against a state taken beforehand. save_org() has to
// run before a successful `set`, because without an organization the command answers NOT_FOUND.
// The last test checks the base64 and timestamp helpers on their own.
std::string small_png() {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  // Two pixels of three bytes give six samples; the explicit length keeps the count independent of
  // the byte values.
  s.samples = std::string("\x10\x20\x30\x40\x50\x60", 6);
  return make_png(s);
}

// A valid PNG of exactly `size` bytes: a private ancillary chunk after the header fills it up.
std::string png_of_size(size_t size) {
  std::string png = small_png();
  // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, checksum 4. The
  // filler goes in at offset 33 because IHDR has to stay the first chunk.
  const size_t header_end = 8 + 25;
  std::string filler;
  // A chunk costs 12 bytes besides its data, so with a base PNG of 70 bytes a target of 2'097'153
  // needs 2'097'071 filler bytes. `size` must be at least png.size() + 12, or the unsigned
  // subtraction wraps around.
  chunk(filler, "qmPd", std::string(size - png.size() - 12, 'x'));
  return png.substr(0, header_end) + filler + png.substr(header_end);
}

class OrganizationImages : public CommandsTest {
 protected:
  fs::path data() { return state().data_dir; }
  // The name is used as given, so a test can choose an extension that contradicts the content, or
  // none.
  fs::path source(const std::string& name, const std::string& bytes) {
    auto p = tmp / ("sources/" + name);
    write_file(p, bytes);
    return p;
  }
  Out set(const std::string& kind, const Json& path) {
    Json args = {{"kind", kind}};
    // A null path leaves the key out altogether. Sending an explicit null is a different request
    // and is written out by hand where it is tested.
    if (!path.is_null()) args["sourcePath"] = path;
    return ok("set_organization_image", args);
  }
  Out read(const std::string& kind) { return ok("read_organization_image", {{"kind", kind}}); }
  // The file names in "branding", sorted.
  std::vector<std::string> branding() {
    std::vector<std::string> out;
    // With the error_code overload a missing "branding" folder yields an empty list instead of an
    // exception, which the tests without any copy rely on.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data() / "branding", ec)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so two listings are comparable only once sorted.
    std::sort(out.begin(), out.end());
    return out;
  }
  // updated_at is included so that a refused call which merely touched the timestamp would show up
  // too.
  Json org_row() { return rows("SELECT logo_path, signature_path, stamp_path, updated_at FROM organizations"); }
};

TEST_F(OrganizationImages, EachKindIsCopiedUnderItsOwnNameAndReadBack) {
  save_org();
  const std::string png = small_png(), jpeg = fixture("rgb.jpg");
  // The content decides the extension, not the file's name.
  auto logo = set("logo", source("x.png", jpeg).string());
  const std::string logo_path = logo["logoPath"];
  // The time part comes from the clock, so only its shape of 8 and 6 digits can be checked. The
  // source was called x.png, yet the copy ends in .jpg.
  EXPECT_TRUE(std::regex_match(logo_path, std::regex(R"(branding/logo-\d{8}-\d{6}\.jpg)"))) << logo_path;
  EXPECT_EQ(read_bytes(data() / logo_path), jpeg);
  EXPECT_EQ(read("logo"), Out({{"mime", "image/jpeg"}, {"base64", qm::base64_encode(jpeg)}}));
  // Checked separately from the comparison above: "mime" has to come first in the answer.
  EXPECT_EQ(read("logo").begin().key(), "mime");

  auto org = set("signature", source("sig.jpeg", png).string());
  EXPECT_TRUE(std::regex_match(org["signaturePath"].get<std::string>(), std::regex(R"(branding/signature-\d{8}-\d{6}\.png)")));
  org = set("stamp", source("stamp", png).string());
  // The answer carries the whole organization, so the logo set two calls earlier must still be in
  // it.
  EXPECT_EQ(org["logoPath"], logo_path);
  EXPECT_EQ(read("stamp")["mime"], "image/png");
  EXPECT_EQ(read("signature")["base64"], qm::base64_encode(png));
  EXPECT_EQ(org["updatedAt"], rows("SELECT updated_at FROM organizations")[0][0]);

  // The documents find the copy under the stored relative path.
  EXPECT_EQ(qm::pdf::load_branding_image(data(), logo_path), jpeg);

  const std::string id = org_id();
  auto events = audit("action LIKE 'image%'");
  ASSERT_EQ(events.size(), 3u);
  // An audit row reads entity type, entity id, action, details. The details hold the stored
  // relative path, not the source path.
  EXPECT_EQ(events[0], Json({"organization", id, "image_set", R"({"kind":"logo","path":")" + logo_path + R"("})"}));
  EXPECT_EQ(events[2][3], R"({"kind":"stamp","path":")" + org["stampPath"].get<std::string>() + R"("})");
  EXPECT_TRUE(read("logo").is_object());
}

TEST_F(OrganizationImages, ReplacingDeletesThePreviousCopyAndRemovingClearsTheColumn) {
  save_org();
  auto first = set("logo", source("a.png", small_png()).string())["logoPath"].get<std::string>();
  // A different format gives a different extension, so the two names differ even when both calls
  // fall within the same second.
  auto second = set("logo", source("b.jpg", fixture("grey.jpg")).string())["logoPath"].get<std::string>();
  EXPECT_FALSE(fs::exists(data() / first));
  EXPECT_EQ(branding(), std::vector<std::string>{fs::path(second).filename().string()});

  auto org = set("logo", nullptr);
  EXPECT_TRUE(org["logoPath"].is_null());
  EXPECT_EQ(branding(), std::vector<std::string>{});
  EXPECT_TRUE(read("logo").is_null());
  // Removing what was never set still leaves its trace.
  org = ok("set_organization_image", {{"kind", "stamp"}, {"sourcePath", nullptr}});
  EXPECT_TRUE(org["stampPath"].is_null());
  auto events = audit("action LIKE 'image%'");
  // Two sets and two removals: indexes 0 and 1 are the sets, 2 and 3 the removals.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2][2], "image_removed");
  EXPECT_EQ(events[2][3], R"({"kind":"logo","path":null})");
  EXPECT_EQ(events[3][3], R"({"kind":"stamp","path":null})");
}

TEST_F(OrganizationImages, TheSizeLimitComesBeforeTheFormatAndARefusalChangesNothing) {
  save_org();
  const std::string old = set("logo", source("old.png", small_png()).string())["logoPath"];
  // Row, file list and event count are taken after the first successful set, so the refusals are
  // measured against an organization that already has a logo to lose.
  const Json before = org_row();
  const auto files = branding();
  const int64_t events = count("SELECT count(*) FROM audit_events");
  std::string damaged = small_png();
  // Zeroes ten bytes starting 30 from the end. IEND takes the last 12, so the damage lies before
  // it, while signature and total size stay intact.
  damaged.replace(damaged.size() - 30, 10, std::string(10, '\0'));
  fs::create_directories(tmp / "sources/folder.png");

  struct Case {
    std::string kind;
    // Json rather than a string, because the last case sends the number 5 to reach the argument
    // error.
    Json path;
    std::string error;
  } cases[] = {
      {"Logo", source("ok.png", small_png()).string(), "INVARIANT:IMAGE_KIND_UNKNOWN"},
      {"logo ", source("ok.png", small_png()).string(), "INVARIANT:IMAGE_KIND_UNKNOWN"},
      {"logo", (tmp / "sources/missing.png").string(), "IO:No such file or directory"},
      {"logo", (tmp / "sources/folder.png").string(), "INVARIANT:SOURCE_NOT_FILE"},
      {"logo", "sources/ok.png", "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"logo", source("big.png", png_of_size(2'097'153)).string(), "INVARIANT:LOGO_TOO_LARGE"},
      {"stamp", source("big.txt", std::string(2'097'153, 'x')).string(), "INVARIANT:LOGO_TOO_LARGE"},
      {"logo", source("notes.png", "just some words").string(), "INVARIANT:LOGO_FORMAT"},
      {"logo", source("empty.png", "").string(), "INVARIANT:LOGO_FORMAT"},
      {"logo", source("one.jpg", "\xFF").string(), "INVARIANT:LOGO_FORMAT"},
      {"logo", source("head.jpg", "\xFF\xD8\xFF\xE0 not a frame").string(), "INVARIANT:LOGO_FORMAT"},
      {"signature", source("damaged.png", damaged).string(), "INVARIANT:LOGO_FORMAT"},
      {"logo", 5,
       "invalid args `sourcePath` for command `set_organization_image`: invalid type: integer `5`, expected a string"},
  };
  // 2'097'153 is 2 MiB plus one byte. big.txt is no image at all and still gets LOGO_TOO_LARGE,
  // which shows that the size is judged before the format.
  for (const auto& c : cases) {
    EXPECT_EQ(err("set_organization_image", {{"kind", c.kind}, {"sourcePath", c.path}}), c.error) << c.path;
    EXPECT_EQ(org_row(), before) << c.path;
    EXPECT_EQ(branding(), files) << c.path;
  }
  EXPECT_EQ(err("read_organization_image", {{"kind", "Logo"}}), "INVARIANT:IMAGE_KIND_UNKNOWN");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), events);
  EXPECT_TRUE(fs::exists(data() / old));

  // Exactly 2 MiB is accepted.
  auto big = set("logo", source("max.png", png_of_size(2'097'152)).string());
  // The limit is inclusive: 2 * 1024 * 1024 = 2'097'152 bytes pass and arrive complete.
  EXPECT_EQ(fs::file_size(data() / big["logoPath"].get<std::string>()), 2'097'152u);
  EXPECT_EQ(read("logo")["mime"], "image/png");
}

TEST_F(OrganizationImages, WithoutAnOrganizationOrADatabase) {
  EXPECT_EQ(err("set_organization_image", {{"kind", "logo"}, {"sourcePath", source("a.png", small_png()).string()}}),
            "NOT_FOUND:organization");
  // The same missing organization, but a wrong kind: the kind is checked before the organization
  // is looked up.
  EXPECT_EQ(err("set_organization_image", {{"kind", "Logo"}}), "INVARIANT:IMAGE_KIND_UNKNOWN");
  EXPECT_TRUE(read("logo").is_null());
  EXPECT_EQ(branding(), std::vector<std::string>{});
  // From here on both commands answer LOCKED, including the read that returned null a moment ago.
  close_db();
  EXPECT_EQ(err("set_organization_image", {{"kind", "logo"}}), "LOCKED");
  EXPECT_EQ(err("read_organization_image", {{"kind", "logo"}}), "LOCKED");
}

TEST_F(OrganizationImages, AFailedAuditLeavesTheRowTheOldCopyAndNoNewOne) {
  save_org();
  const std::string png = small_png();
  const std::string old = set("logo", source("old.png", png).string())["logoPath"];
  // Files already under the names the next copies will take: a failed save puts them back.
  std::map<fs::path, std::string> earlier;
  // Names carry the second, so the present one and the next three are occupied; the copies
  // attempted below then meet an existing file as long as they run within that window.
  for (int ahead = 0; ahead < 4; ++ahead) {
    std::time_t when = std::time(nullptr) + ahead;
    std::tm local{};
    localtime_r(&when, &local);
    fs::path p = data() / ("branding/logo-" + qm::compact_timestamp(local) + ".png");
    // The first name may be the copy just made. It is left alone and its real bytes are recorded
    // instead.
    if (!fs::exists(p)) write_file(p, "earlier " + std::to_string(ahead));
    earlier[p] = read_bytes(p);
  }
  const Json before = org_row();
  const auto files = branding();
  // The trigger makes the audit insert fail, so the command has to undo what it already did to the
  // row and to the files.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  // Another format (another name), the same format (the same name within one second), a removal.
  PngSpec other;
  // Other pixels than small_png(), so a copy that overwrote an earlier file would change its
  // bytes.
  other.samples = std::string("\x01\x02\x03", 3);
  for (const Json& path : {Json(source("new.jpg", fixture("rgb.jpg")).string()), Json(source("new.png", make_png(other)).string()), Json()}) {
    EXPECT_EQ(err("set_organization_image", {{"kind", "logo"}, {"sourcePath", path}}), "SQLITE|audit down") << path;
    EXPECT_EQ(org_row(), before) << path;
    EXPECT_EQ(branding(), files) << path;
    EXPECT_EQ(read_bytes(data() / old), png) << path;
    // The listing above compares names only; an overwritten file shows up only by its content.
    for (const auto& [p, bytes] : earlier) EXPECT_EQ(read_bytes(p), bytes) << p;
  }
}

TEST_F(OrganizationImages, StoredPathsThatAreNotOursAreNeverReadNorDeleted) {
  save_org();
  const std::string png = small_png();
  const fs::path outside = source("outside/logo.png", png);
  fs::create_directories(data() / "branding");
  write_file(data() / "elsewhere/logo.png", png);
  fs::create_symlink(outside, data() / "branding/link.png");
  write_file(data() / "branding/oversized.png", png_of_size(2'097'153));
  write_file(data() / "branding/notes.png", "not an image at all");

  // `stored` is planted in logo_path; `file` is what has to survive the next set.
  struct Case {
    std::string stored;
    fs::path file;
  } cases[] = {
      {outside.string(), outside},
      {"branding/link.png", outside},
      {"branding/../elsewhere/logo.png", data() / "elsewhere/logo.png"},
      {"branding/oversized.png", data() / "branding/oversized.png"},
      {"branding/notes.png", data() / "branding/notes.png"},
  };
  for (const auto& c : cases) {
    // Written by SQL to plant a path of a form the command does not produce.
    exec("UPDATE organizations SET logo_path = '" + c.stored + "'");
    EXPECT_TRUE(read("logo").is_null()) << c.stored;
    set("logo", source("new.jpg", fixture("rgb.jpg")).string());
    // Replacing a logo normally deletes the previous copy, so this set is the moment at which a
    // foreign file would be lost.
    EXPECT_TRUE(fs::exists(c.file)) << c.stored;
  }
  // The case above looked at the link's target, which would exist even if the link were gone; the
  // link itself is checked here.
  EXPECT_TRUE(fs::is_symlink(data() / "branding/link.png"));

  // A former installation's Windows path finds its copy by file name, which is ours to replace.
  write_file(data() / "branding/logo-20250101-101010.png", png);
  exec("UPDATE organizations SET logo_path = 'C:\\Users\\Ama\\AppData\\branding\\logo-20250101-101010.png'");
  EXPECT_EQ(read("logo")["base64"], qm::base64_encode(png));
  set("logo", source("new.jpg", fixture("rgb.jpg")).string());
  EXPECT_FALSE(fs::exists(data() / "branding/logo-20250101-101010.png"));

  // A copy deleted by hand reads as nothing.
  const std::string current = rows("SELECT logo_path FROM organizations")[0][0];
  // The row still names the file, so the null below comes from the missing copy and not from an
  // empty column.
  fs::remove(data() / current);
  EXPECT_TRUE(read("logo").is_null());
}

TEST(ImageHelpers, Base64AndCompactTimestamp) {
  // One leftover byte ends in two padding signs, two end in one, three in none. The last vector
  // uses bytes above 0x7F: FF D8 FF splits into 63, 61, 35, 63, which is "/9j/".
  std::pair<std::string, std::string> vectors[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
                                                   {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                   {"foobar", "Zm9vYmFy"}, {"\xFF\xD8\xFF", "/9j/"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(qm::base64_encode(in), out) << in;
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from 0, so 2 is March, and tm_year counts from 1900. The single-digit values
  // check the zero padding.
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 2;
  EXPECT_EQ(qm::compact_timestamp(t), "20260307-090502");
}

}  // namespace
