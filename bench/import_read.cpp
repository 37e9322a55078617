// Reading import files: a 10,000-row, 12-column payments workbook and the same rows as a CSV
// file, each read in a child process of its own so that its peak resident memory is its own;
// beside a bare inflate of the workbook's sheet entry and a bare read of the CSV file, as
// ratios. Prints its figures; never fails.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "import/text_file.h"
#include "import/workbook.h"

using Clock = std::chrono::steady_clock;

namespace {

// Data rows, without the heading. The workbook's sheet has 10,001 rows, and read_workbook expects
// the reader to return 10,000 of them.
constexpr int kRows = 10'000;
constexpr int kCols = 12;

// The child sends this to its parent as raw bytes through a pipe, so it must hold plain values: a
// string or a pointer would mean nothing in the other process. The zero defaults are what a failed
// measurement reports.
struct Figure {
  double ms = 0;      // wall time of the operation
  double cpu_ms = 0;  // user and system time of the operation
  long peak_kb = 0;   // peak resident memory of the child process
};

// Counts from the start of the process, so a caller subtracts two readings. Seconds are scaled up
// and microseconds down: 1 s and 250,000 us give 1,250 ms.
double cpu_ms_now() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Runs `f` in a child process; answers its time and its peak resident memory.
Figure measure(const std::function<void()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // The child begins with the parent's memory shared copy-on-write, so the inputs need not be
  // passed to it, but inherited pages can count in its peak. If fork fails, pid is -1, the
  // parent's path runs, read meets the end of the pipe and the figure stays zero.
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double c0 = cpu_ms_now();
    auto t0 = Clock::now();
    f();
    Figure fig;
    // Wall time is taken first, so that the calls to getrusage below are not part of it.
    fig.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    fig.cpu_ms = cpu_ms_now() - c0;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux gives this value in KiB. It is the highest point of the whole process, not a
    // difference across f.
    fig.peak_kb = ru.ru_maxrss;
    ssize_t w = write(fds[1], &fig, sizeof fig);
    (void)w;
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, which
    // would otherwise be written twice.
    _exit(0);
  }
  // Must come before the read: while the parent holds a write end itself, a child that died
  // without writing would leave the read waiting forever.
  close(fds[1]);
  Figure fig;
  ssize_t r = read(fds[0], &fig, sizeof fig);
  (void)r;
  close(fds[0]);
  // Reaps the child and makes sure it has ended before the next measurement starts, so two
  // children do not compete for the processor.
  waitpid(pid, nullptr, 0);
  return fig;
}

// Median wall time of five runs in this process (the files cached, the code warm).
double warm_ms(const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  // The middle of five sorted values; the index has to follow the number of runs.
  return t[2];
}

// Text is derived from row and column, so each run writes the same content. Row 13 has the date
// "2024-2-14", without zero padding, and a day of at most 28 is valid in any month. The amount of
// row 10 is 1,070, and the tenant's number repeats every 400 rows.
std::string cell_text(int r, int c) {
  switch (c) {
    case 0: return "2024-" + std::to_string(1 + r % 12) + "-" + std::to_string(1 + r % 28);
    case 1: return std::to_string(1000 + r * 7 % 90000);
    case 2: return "REF-" + std::to_string(r);
    case 3: return r % 2 ? "virement" : "espèces";
    default: return "Locataire " + std::to_string(r % 400) + " colonne " + std::to_string(c);
  }
}

void write_inputs(const std::filesystem::path& xlsx, const std::filesystem::path& csv) {
  lxw_workbook* wb = workbook_new(xlsx.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Encaissements");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy");
  // Binary mode keeps the line ends as the two bytes written below, with no translation.
  std::ofstream out(csv, std::ios::binary);
  for (int c = 0; c < kCols; ++c) {
    std::string h = "Colonne " + std::to_string(c + 1);
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), h.c_str(), nullptr);
    out << h << (c + 1 < kCols ? ";" : "\r\n");
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      std::string t = cell_text(r, c);
      if (c == 0) {
        // The workbook stores the date as a number with a date format, so reading it exercises the
        // conversion of styled cells. It is computed separately from the text date that goes to
        // the CSV file.
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, 45000 + r % 700, date);
      } else if (c == 1) {
        // The half makes the amount a fraction in the workbook: row 10 holds 1070.5 there and 1070
        // in the CSV file.
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 1, std::stod(t) + 0.5, nullptr);
      } else {
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), t.c_str(), nullptr);
      }
      out << t << (c + 1 < kCols ? ";" : "\r\n");
    }
  }
  // The library assembles and writes the xlsx file here, so nothing can read it before this call.
  workbook_close(wb);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("qm-bench-import-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto xlsx = dir / "encaissements.xlsx", csv = dir / "encaissements.csv";
  write_inputs(xlsx, csv);
  malloc_trim(0);  // the children start from a heap without the writer's freed pages

  // Shows what a child costs before doing any work, as a floor against which to read the other
  // peaks.
  Figure baseline = measure([] {});
  std::function<void()> read_workbook = [&] {
    auto r = qm::read_import_workbook(xlsx.string());
    if (!r || r->sheets.empty() || r->sheets[0].rows.size() != kRows) std::fprintf(stderr, "workbook read failed\n");
  };
  std::function<void()> bare_inflate = [&] {
    int err = 0;
    zip_t* z = zip_open(xlsx.c_str(), ZIP_RDONLY, &err);
    zip_file_t* f = z ? zip_fopen(z, "xl/worksheets/sheet1.xml", 0) : nullptr;
    // One buffer of 64 KiB is reused for the whole entry, so the inflated sheet is never held in
    // memory, and the peak stays near that of decompression alone. A read error returns a negative
    // count and ends the loop like the end of the entry.
    static char buf[1 << 16];
    size_t total = 0;
    zip_int64_t n;
    while (f && (n = zip_fread(f, buf, sizeof buf)) > 0) total += static_cast<size_t>(n);
    if (f) zip_fclose(f);
    // Closes the archive without any attempt to write it back.
    if (z) zip_discard(z);
    if (total == 0) std::fprintf(stderr, "inflate failed\n");
  };
  std::function<void()> read_text = [&] {
    auto r = qm::read_import_file(csv.string());
    if (!r) std::fprintf(stderr, "text read failed\n");
  };
  std::function<void()> bare_read = [&] {
    // Sized from the file beforehand, so that a single fread does the work without the buffer
    // growing.
    std::string bytes(std::filesystem::file_size(csv), '\0');
    FILE* f = std::fopen(csv.c_str(), "rb");
    size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    if (got != bytes.size()) std::fprintf(stderr, "bare read failed\n");
  };
  Figure workbook = measure(read_workbook), inflate = measure(bare_inflate), text = measure(read_text),
         bare = measure(bare_read);
  // These come after the child measurements because they enlarge this process's heap, which
  // children forked later would inherit in their peaks.
  double warm_workbook = warm_ms(read_workbook), warm_inflate = warm_ms(bare_inflate), warm_text = warm_ms(read_text),
         warm_bare = warm_ms(bare_read);

  std::printf("bench_import_read: %d rows x %d columns (xlsx %ju bytes, csv %ju bytes)\n", kRows, kCols,
              static_cast<uintmax_t>(std::filesystem::file_size(xlsx)), static_cast<uintmax_t>(std::filesystem::file_size(csv)));
  auto line = [](const char* what, const Figure& f) {
    std::printf("  %-26s %8.1f ms wall %8.1f ms cpu  peak %6ld KiB\n", what, f.ms, f.cpu_ms, f.peak_kb);
  };
  line("empty child (baseline)", baseline);
  line("read_import_workbook", workbook);
  line("bare inflate of the sheet", inflate);
  line("read_import_file (csv)", text);
  line("bare read of the csv", bare);
  // A zero divisor, as from a measurement that failed, gives 0 instead of a division by zero.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("  warm, in this process (median of 5): workbook %.1f ms, inflate %.1f ms, text file %.1f ms, bare read %.1f ms\n",
              warm_workbook, warm_inflate, warm_text, warm_bare);
  std::printf("  warm ratios: workbook / inflate %.1fx, text file / bare read %.1fx\n", ratio(warm_workbook, warm_inflate),
              ratio(warm_text, warm_bare));
  std::printf("  workbook / inflate: %.1fx wall, %.1fx cpu, %.2fx peak (target: workbook under 1000 ms)\n",
              ratio(workbook.ms, inflate.ms), ratio(workbook.cpu_ms, inflate.cpu_ms),
              ratio(static_cast<double>(workbook.peak_kb), static_cast<double>(inflate.peak_kb)));
  std::printf("  text file / bare read: %.1fx wall, %.1fx cpu, %.2fx peak\n", ratio(text.ms, bare.ms),
              ratio(text.cpu_ms, bare.cpu_ms), ratio(static_cast<double>(text.peak_kb), static_cast<double>(bare.peak_kb)));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
