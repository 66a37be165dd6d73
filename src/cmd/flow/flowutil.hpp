#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the flow commands share beyond src/pkg/cmdutil.
namespace quon::cmd::flow {

// The flows resource; flow and run ids go below it as one escaped segment.
inline constexpr std::string_view kFlowsPath = "/api/v1/ai-call-flows";

// An optional text that is present and not empty.
inline bool Given(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace quon::cmd::flow
