// Feeds arbitrary config.yml contents to the strict YAML check. Nothing may
// crash, and every refusal comes in yaml-cpp's message form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/config/strict_yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto st = quon::pkg::config::CheckStrictYAML(input);
    if (!st && !st.error().message().starts_with("yaml-cpp: error at line ")) std::abort();
    return 0;
}
