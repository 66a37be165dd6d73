/*
 * Writes the rejects CSV through an AtomicFile, collecting rows in a string and writing it out
 * once 64 KiB or more has built up. Every row starts with the line number and the reason text. CSV
 * input supplies its own header through Header before the rows. JSON records get the fixed header
 * "line,reason,record" on the first Record, or at Commit when none came. Commit writes what is
 * left and then commits the file.
 */
#include "cmd/contacts/import_rejects.hpp"

#include "base/csv.hpp"

namespace quon::cmd::contacts {

namespace {

// The buffer is written out when it reaches this many bytes. Commit writes whatever is left.
constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::string_view kFront = "line,reason,";

} // namespace

Result<std::unique_ptr<RejectsFile>> RejectsFile::Create(const std::string& path) {
    auto file = QUON_TRY(AtomicFile::Create(path));
    return std::unique_ptr<RejectsFile>(new RejectsFile(std::move(file)));
}

Status RejectsFile::Header(std::span<const std::string_view> cells) {
    buffer_ += kFront;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) buffer_.push_back(',');
        csv::append_field(buffer_, cells[i]);
    }
    buffer_.push_back('\n');
    // Marks the header as written, so neither Record nor Commit adds the JSON header as well.
    header_ = true;
    return {};
}

void RejectsFile::startRow(std::size_t line, SkipReason reason) {
    // count_ counts every Row and Record call, whichever reader made it.
    ++count_;
    buffer_ += std::to_string(line);
    buffer_.push_back(',');
    buffer_ += ReasonText(reason);
}

Status RejectsFile::Row(std::size_t number, SkipReason reason,
                        std::span<const std::string_view> cells) {
    startRow(number, reason);
    for (auto cell : cells) {
        buffer_.push_back(',');
        csv::append_field(buffer_, cell);
    }
    buffer_.push_back('\n');
    // Row writes no header itself. It relies on Header having been called before the first
    // rejected CSV row.
    return flush(kFlushAt);
}

Status RejectsFile::Record(std::size_t number, SkipReason reason, std::string_view json) {
    if (!header_) {
        buffer_ += kFront;
        buffer_ += "record\n";
        header_ = true;
    }
    startRow(number, reason);
    buffer_.push_back(',');
    csv::append_field(buffer_, json);
    buffer_.push_back('\n');
    return flush(kFlushAt);
}

Status RejectsFile::flush(std::size_t at_least) {
    // Below at_least bytes nothing is written. flush(0) always writes, even an empty buffer.
    if (buffer_.size() < at_least) return {};
    QUON_TRY(file_.Write(buffer_));
    buffer_.clear();
    return {};
}

Status RejectsFile::Commit() {
    // A JSON file without a skipped record still gets its header.
    if (!header_) {
        buffer_ += kFront;
        buffer_ += "record\n";
    }
    // The buffered rows must reach the file before Commit puts it in place.
    QUON_TRY(flush(0));
    return file_.Commit();
}

} // namespace quon::cmd::contacts
