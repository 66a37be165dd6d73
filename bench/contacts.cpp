// Helpers of bench/contacts:
//   bench_contacts generate FILE ROWS   a contacts CSV: phones of seven
//                                       countries, valid and not, a quoted
//                                       name now and then, three attributes
//   bench_contacts loop FILE            the plain single-threaded way to
//                                       read it: parse, trim, check each
//                                       phone; prints rows and rows/s
//   bench_contacts cores                how many of this machine's cores a
//                                       process gets now (others may be busy)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/csv.hpp"
#include "base/space.hpp"
#include "pkg/phone/phone.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A phone of one of several shapes: most are valid mobile numbers, the rest
// national, too short, too long or not numbers at all.
std::string phone(std::mt19937_64& rng) {
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('0' + rng() % 10));
        return s;
    };
    switch (rng() % 12) {
    case 0:
    case 1:
        return "+919" + digits(9);
    case 2:
        return "+1 415 555 " + digits(4);
    case 3:
        return "+447400" + digits(6);
    case 4:
        return "+49151" + digits(8);
    case 5:
        return "+33 6 " + digits(2) + " " + digits(2) + " " + digits(2) + " " + digits(2);
    case 6:
        return "+55 11 9" + digits(4) + "-" + digits(4);
    case 7:
        return "+61 4" + digits(2) + " " + digits(3) + " " + digits(3);
    case 8:
        return "9" + digits(9); // national, no country code
    case 9:
        return "+91 " + digits(5); // too short
    case 10:
        return "+1" + digits(17); // too long
    default:
        return rng() % 2 ? "n/a" : "";
    }
}

int generate(const char* path, long rows) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return 1;
    std::mt19937_64 rng(20240501);
    static const char* const cities[] = {"Pune", "Leeds", "Austin", "Lyon", "São Paulo", "Perth"};
    static const char* const plans[] = {"basic", "gold", "platinum"};
    std::string buf = "phone,name,city,plan,signup_date\n";
    for (long i = 0; i < rows; ++i) {
        buf += phone(rng);
        buf +=
            i % 17 == 0 ? fmt::format(",\"Rao, Contact {}\",", i) : fmt::format(",Contact {},", i);
        buf += fmt::format("{},{},2024-{:02}-{:02}\n", cities[rng() % 6], plans[rng() % 3],
                           1 + rng() % 12, 1 + rng() % 28);
        if (buf.size() > (1 << 20)) {
            out << buf;
            buf.clear();
        }
    }
    out << buf;
    return out ? 0 : 1;
}

int loop(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    const auto t0 = Clock::now();
    quon::csv::Reader reader(quon::csv::Dialect::file);
    long rows = -1, valid = 0;
    const quon::csv::RecordFn check = [&](std::span<const std::string_view> row) -> quon::Status {
        if (++rows > 0 && !row.empty() &&
            quon::pkg::phone::IsValidInternational(quon::trim_space(row[0])))
            ++valid;
        return {};
    };
    std::string piece(1 << 20, '\0');
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        if (!reader.feed(std::string_view(piece).substr(0, static_cast<std::size_t>(in.gcount())),
                         check))
            return 1;
    }
    if (!reader.finish(check)) return 1;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    fmt::print("{} {} {:.3f} {:.0f}\n", rows, valid, s, rows / s);
    return 0;
}

// Two threads spin for half a second; the process's CPU time over the wall
// time tells how many cores it really had.
int cores() {
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto t0 = Clock::now();
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back([&] {
            volatile std::uint64_t x = 0;
            while (Clock::now() - t0 < std::chrono::milliseconds(500))
                for (int j = 0; j < 1000; ++j)
                    x = x + 1;
        });
    for (auto& t : spinners)
        t.join();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    fmt::print("{:.2f}\n", cpu / wall);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(argv[2], std::atol(argv[3]));
    if (mode == "loop" && argc == 3) return loop(argv[2]);
    if (mode == "cores" && argc == 2) return cores();
    std::fputs("usage: bench_contacts generate FILE ROWS | loop FILE | cores\n", stderr);
    return 2;
}
