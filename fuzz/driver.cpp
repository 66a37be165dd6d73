// A small mutation fuzzer for targets written against the libFuzzer entry
// point. The project's headers need C++23 <expected>, which the packaged
// clang cannot compile with this libstdc++, so the targets are built with
// g++ under AddressSanitizer and UndefinedBehaviorSanitizer and driven from
// here: seeds and JSON-aware mutations, inputs that parse kept as new seeds.
//
//   target [-max_total_time=SECONDS] [-runs=N] [-seed=N] [-artifact_prefix=DIR/] [SEED_FILES...]
//
// On a crash (sanitizer report or failed check) the input is saved as
// <artifact_prefix>crash-<pid> before the process dies.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "pkg/jsonio/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Provided by the sanitizer runtime, which calls the callback before it ends the process after a
// report.
extern "C" void __sanitizer_set_death_callback(void (*callback)());

namespace {

// Points at the input under test only while the target runs, so a crash anywhere else saves
// nothing.
const std::string* g_current = nullptr;
// The path is formatted once at startup into a fixed buffer, so the handler needs no allocation or
// formatting.
char g_crash_path[4096];

// Uses only open, write and close, which may be called from a signal handler, and retries short
// writes until the whole input is out or a write fails.
void save_current() {
    if (g_current == nullptr) return;
    const int fd = open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const char* p = g_current->data();
    std::size_t left = g_current->size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    const char msg[] = "\n==fuzz== crash: input saved\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
}

// Restoring the default action and raising the signal again lets the process die by the original
// signal after the input is saved.
void on_signal(int sig) {
    save_current();
    signal(sig, SIG_DFL);
    raise(sig);
}

const char* const kSeeds[] = {
    "{}",
    "[]",
    "null",
    "true",
    "0",
    "-0",
    "1e21",
    "1e-7",
    "123456789012345678901234",
    "\"a<b>&c\\u2028\\ud83d\\ude00\"",
    "{\"a\":[1,2,{\"b\":null}],\"c\":\"x\"}",
    "[1.5,-2.25e-10,9007199254740993,18446744073709551615,1e309]",
    "{\"success\":true,\"data\":{\"id\":42,\"items\":[{\"x\":1},{\"x\":2}],\"meta\":null,"
    "\"tags\":[\"a\",\"b\"]}}",
    "[[[[[[[[[[]]]]]]]]]]",
    "{\"\\u0000\":\"\\t\\n\\\"\\\\\"}",
    "\"\xc3\xa9\xe2\x82\xac\"",
    "a\tb\tc\nd\x1b[32mgreen\x1b[0m\tee\n",
};

const char* const kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "\\",
    "\\u",
    "\\ud800",
    "\\u2028",
    "null",
    "true",
    "false",
    "-0",
    "1e",
    "E+",
    ".5",
    "1e309",
    "-1e-400",
    "18446744073709551616",
    "\"k\":",
    "\x1b[",
    "m",
    "\xe2\x80\xa8",
    "\xf0\x9f\x98\x80",
    "\xff",
    "\xc3",
    "\t",
    "\n",
    " ",
};

class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    // Returns 0 for n == 0 instead of taking a remainder by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

    std::string mutate(std::string s, const std::vector<std::string>& corpus) {
        // Applies 1 to 4 mutations to each input.
        const std::size_t rounds = 1 + below(4);
        for (std::size_t r = 0; r < rounds; ++r) {
            // Insertion point in [0, size], so text can also go at the end.
            const std::size_t at = below(s.size() + 1);
            switch (below(7)) {
            case 0:
                if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
                break;
            case 1:
                if (!s.empty()) s[below(s.size())] = static_cast<char>(rng_());
                break;
            case 2:
                s.insert(at, kTokens[below(std::size(kTokens))]);
                break;
            case 3:
                // std::string::erase clamps the count, so erasing up to 8 bytes near the end just
                // stops there.
                if (!s.empty()) s.erase(below(s.size()), 1 + below(8));
                break;
            case 4: {
                if (s.empty()) break;
                const std::size_t from = below(s.size());
                // Copies 1 to 64 bytes of the string itself, never past its end: for size 10 and
                // from 7, min(64, 3) gives a length of 1 to 3.
                const std::size_t len = 1 + below(std::min<std::size_t>(64, s.size() - from));
                s.insert(at, s.substr(from, len));
                break;
            }
            case 5: {
                const auto& other = corpus[below(corpus.size())];
                // `from` may equal the size, and the length may be 0, so an empty splice is
                // possible.
                const std::size_t from = below(other.size() + 1);
                s.insert(at, other.substr(from, below(other.size() - from + 1)));
                break;
            }
            default: {
                // Wrap in a container so structure grows as well as content.
                static const char* const open[] = {"[", "{\"w\":"};
                static const char* const close[] = {"]", "}"};
                const std::size_t k = below(2);
                s = open[k] + s + close[k];
                break;
            }
            }
        }
        // Caps each input at 65,536 bytes so repeated wrapping and splicing cannot grow inputs
        // without bound.
        if (s.size() > 1 << 16) s.resize(1 << 16);
        return s;
    }

  private:
    std::mt19937_64 rng_;
};

} // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    long long max_runs = -1;
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string prefix = "./";
    // The built-in seeds always sit at the front of the corpus.
    std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-max_total_time=", 0) == 0) {
            // Each offset skips its prefix: "-max_total_time=" is 16 characters and
            // "-artifact_prefix=" is 17.
            seconds = std::atof(a.c_str() + 16);
        } else if (a.rfind("-runs=", 0) == 0) {
            max_runs = std::atoll(a.c_str() + 6);
        } else if (a.rfind("-seed=", 0) == 0) {
            seed = std::strtoull(a.c_str() + 6, nullptr, 10);
        } else if (a.rfind("-artifact_prefix=", 0) == 0) {
            prefix = a.substr(17);
        } else {
            // Any other argument is read as a seed file; a file that cannot be opened adds an
            // empty seed.
            std::ifstream in(a, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
    }
    std::snprintf(g_crash_path, sizeof g_crash_path, "%scrash-%d", prefix.c_str(), getpid());
    // Sanitizer reports are caught by the death callback, and failed checks that call abort are
    // caught by the SIGABRT handler.
    __sanitizer_set_death_callback(save_current);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        signal(sig, on_signal);

    std::setvbuf(stdout, nullptr, _IOLBF, 0); // the seed line survives a crash
    std::printf("==fuzz== seed %llu, %.0f s\n", static_cast<unsigned long long>(seed), seconds);
    Mutator m(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    long long execs = 0;
    std::string input;
    // A negative max_runs means no limit on runs; -runs=0 runs nothing.
    while (max_runs < 0 || execs < max_runs) {
        // The clock is read only every 256 runs, so the deadline can be overrun by up to 255 runs.
        if ((execs & 0xFF) == 0 && std::chrono::steady_clock::now() >= deadline) break;
        input = m.mutate(corpus[m.below(corpus.size())], corpus);
        g_current = &input;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        g_current = nullptr;
        ++execs;
        // Inputs that are JSON keep the search inside the interesting space.
        if (input.size() < 4096 && quon::pkg::jsonio::parse_json(input).has_value()) {
            if (corpus.size() < 4000) {
                corpus.push_back(input);
            } else {
                // Once the corpus holds 4000 inputs, a new input replaces a random slot after the
                // built-in seeds, so those seeds are never lost.
                corpus[std::size(kSeeds) + m.below(corpus.size() - std::size(kSeeds))] = input;
            }
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A zero elapsed time is divided as 1 second to avoid a division by zero.
    std::printf("==fuzz== execs: %lld  corpus: %zu  time: %.1f s  (%.0f exec/s)\n", execs,
                corpus.size(), elapsed, execs / (elapsed > 0 ? elapsed : 1));
    return 0;
}
