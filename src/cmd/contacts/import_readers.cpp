#include "cmd/contacts/import_readers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <istream>

#include "base/files.hpp"
#include "cli/quote.hpp"

namespace quon::cmd::contacts {

void ContactList::append(std::string_view json_object) {
    texts_ += json_object;
    ends_.push_back(texts_.size());
}

std::string_view ContactList::at(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(texts_).substr(start, ends_[i] - start);
}

std::string ContactList::array(std::size_t from, std::size_t to) const {
    const std::size_t start = from == 0 ? 0 : ends_[from - 1];
    std::string out;
    out.reserve(ends_[to - 1] - start + (to - from) + 2);
    out.push_back('[');
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.push_back(',');
        out += at(i);
    }
    out.push_back(']');
    return out;
}

std::string DetectFormat(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos) return "csv";
    std::string ext(base.substr(dot));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".json") return "json";
    if (ext == ".jsonl" || ext == ".ndjson") return "jsonl";
    return "csv";
}

namespace detail {

void AppendChunk(ParsedContacts& into, const ContactChunk& chunk) {
    std::size_t start = 0;
    for (auto end : chunk.ends) {
        into.kept.append(std::string_view(chunk.texts).substr(start, end - start));
        start = end;
    }
    into.skipped += chunk.skipped;
}

Status ReadPieces(std::istream& in, const ReadOptions& options,
                  const std::function<Status(std::string_view)>& piece_fn) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string buf(kPiece, '\0');
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        QUON_TRY(piece_fn(std::string_view(buf).substr(0, n)));
        if (options.progress) options.progress(n);
    }
    if (in.bad()) return fail("read error");
    return {};
}

} // namespace detail

Result<ParsedContacts> ReadContactsFile(const std::string& path, std::string_view format,
                                        const ReadOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("open {}: {}", path, errno_text(errno));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail("read {}: {}", path, errno_text(EISDIR));
    if (format == "csv") return ReadCSV(in, options);
    if (format == "json") return ReadJSON(in, options);
    if (format == "jsonl") return ReadJSONL(in, options);
    return fail("unknown format {}", cli::quote(format));
}

} // namespace quon::cmd::contacts
