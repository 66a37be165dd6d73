// Output benchmark: rendering a 100,000-row table, and re-encoding a 50 MB
// JSON answer with the indented writer next to `jq .` on the same file.
//   bench_output [work-dir]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "pkg/cmdutil/format.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/tableprinter/tableprinter.hpp"

namespace {

using namespace quon::pkg;
using Clock = std::chrono::steady_clock;

// Returns milliseconds since `t` as a fraction, so sub-millisecond phases still show up.
double since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A list answer as the backend sends it, grown to at least `bytes`.
std::string make_answer(std::size_t bytes) {
    // A fixed seed makes every run build the same answer byte for byte, so timings from different
    // runs compare.
    std::mt19937_64 rng(42);
    static const char* const statuses[] = {"active", "paused", "completed", "failed", "created"};
    std::string s = "{\"success\":true,\"data\":{\"items\":[";
    // The loop stops as soon as the text reaches `bytes`, so the answer overshoots by at most one
    // item and the closing tail.
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        if (i) s.push_back(',');
        s += fmt::format(
            "{{\"id\":{},\"name\":\"Campaign {} \\u00e9t\\u00e9 <spring> & \\\"sale\\\"\","
            "\"status\":\"{}\",\"total_calls\":{},\"ratio\":{},\"created_at\":"
            "\"2024-05-{:02d}T12:{:02d}:00Z\",\"tags\":[\"a\",\"b\",\"c\"],\"owner\":{{\"id\":{},"
            "\"email\":\"user{}@example.com\",\"active\":{}}},\"note\":null}}",
            1000000000000 + i, i, statuses[i % 5], rng() % 1000000,
            static_cast<double>(rng() % 100000) / 1000.0, 1 + i % 28, i % 60, i % 977, i % 977,
            i % 2 ? "true" : "false");
    }
    s += "],\"total\":123456},\"limit\":50,\"offset\":0}";
    return s;
}

// Times filling the printer and rendering it separately; the text goes to an in-memory stream, so
// no terminal or disk cost is counted.
void bench_table(const iostreams::IOStreams& io) {
    constexpr int kRows = 100000;
    // A single `now` is shared by all rows, so row i is exactly i minutes old: the times run from
    // 0 up to 99,999 minutes back.
    const auto now = std::chrono::system_clock::now();
    auto t0 = Clock::now();
    std::ostringstream out;
    auto p = tableprinter::New(out);
    p.Headers({"ID", "NAME", "STATUS", "TYPE", "CALLS", "CREATED"}).WithMaxWidth(100);
    static const char* const statuses[] = {"active", "paused", "completed", "failed", "created"};
    for (int i = 0; i < kRows; ++i) {
        p.AddFieldRow({{std::to_string(100000 + i), tableprinter::AlignLeft},
                       {fmt::format("Campaign number {} with a fairly long name é", i),
                        tableprinter::AlignLeft},
                       {cmdutil::ColorStatus(io, statuses[i % 5]), tableprinter::AlignLeft},
                       {i % 2 ? "promotion" : "transactional", tableprinter::AlignLeft},
                       {cmdutil::FormatInt(i * 1237LL), tableprinter::AlignRight},
                       {cmdutil::FormatRelativeTime(
                            quon::pkg::record::Timestamp::from(now - std::chrono::minutes(i)), now),
                        tableprinter::AlignLeft}});
    }
    const double fill = since(t0);
    t0 = Clock::now();
    // Aborting on a failed render keeps a broken run from printing a time.
    if (!p.Render()) std::abort();
    const double render = since(t0);
    std::printf("table, %d rows (%.1f MB out): fill %.1f ms, render %.1f ms\n", kRows,
                out.str().size() / 1e6, fill, render);
}

void bench_json(const std::string& dir) {
    const std::string path = dir + "/answer.json";
    // 50u << 20 is 52,428,800 bytes.
    const std::string answer = make_answer(50u << 20);
    // The answer goes to a file first, so our pipeline and jq both start by reading the same bytes
    // from disk.
    std::ofstream(path, std::ios::binary) << answer;

    auto t0 = Clock::now();
    // Opening at the end makes tellg the file size, which sizes the buffer for a single read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const double read = since(t0);
    t0 = Clock::now();
    auto value = jsonio::parse_json(text);
    if (!value) std::abort();
    const double parse = since(t0);
    t0 = Clock::now();
    auto pretty = jsonio::encode(*value, jsonio::Layout::indented);
    if (!pretty) std::abort();
    const double encode = since(t0);
    t0 = Clock::now();
    // Writing to /dev/null counts the stream's write cost without any disk.
    std::ofstream("/dev/null", std::ios::binary) << *pretty << '\n';
    const double write = since(t0);
    // The sum covers the same work as `jq .`: read, parse, re-indent and write.
    const double ours = read + parse + encode + write;
    std::printf("json re-encode, %.1f MB in, %.1f MB out: read %.0f ms, parse %.0f ms, "
                "encode %.0f ms, output %.0f ms, total %.0f ms\n",
                text.size() / 1e6, pretty->size() / 1e6, read, parse, encode, write, ours);

    // `command -v` exits nonzero when jq is not on the PATH, which skips the comparison.
    if (std::system("command -v jq >/dev/null 2>&1") != 0) {
        std::printf("jq . : not installed\n");
        return;
    }
    t0 = Clock::now();
    // The jq time also includes starting the shell, so a ratio below 1 means our side was faster
    // even with that handicap.
    const int rc = std::system(("jq . '" + path + "' > /dev/null").c_str());
    const double jq = since(t0);
    std::printf("jq . on the same file: %.0f ms (exit %d); ours/jq = %.2f\n", jq, rc, ours / jq);
}

} // namespace

int main(int argc, char** argv) {
    // With no argument the JSON file goes to /tmp.
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    iostreams::IOStreams io;
    // Color is turned on before the table is built, because ColorStatus gets these streams for
    // every row.
    io.color_enabled = true;
    bench_table(io);
    bench_json(dir);
    return 0;
}
