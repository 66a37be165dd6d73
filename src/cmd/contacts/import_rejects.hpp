#pragma once

#include <memory>
#include <string>

#include "base/atomic_file.hpp"
#include "cmd/contacts/import_readers.hpp"

namespace quon::cmd::contacts {

// The --rejects file: every skipped record as a CSV row of its line (the
// element index for JSON), the reason, and the record: its cells under the
// input's own header for CSV, its JSON text under "record" for JSON and
// JSON Lines. It appears whole once committed, or not at all.
class RejectsFile final : public RejectSink {
  public:
    static Result<std::unique_ptr<RejectsFile>> Create(const std::string& path);

    Status Header(std::span<const std::string_view> cells) override;
    Status Row(std::size_t line, SkipReason reason,
               std::span<const std::string_view> cells) override;
    Status Record(std::size_t line, SkipReason reason, std::string_view json) override;

    // Writes what is buffered and puts the file in place.
    Status Commit();
    std::size_t count() const { return count_; }
    const std::string& path() const { return file_.target(); }

  private:
    explicit RejectsFile(AtomicFile file) : file_(std::move(file)) {}
    void startRow(std::size_t line, SkipReason reason);
    Status flush(std::size_t at_least);

    AtomicFile file_;
    std::string buffer_;
    bool header_ = false;
    std::size_t count_ = 0;
};

} // namespace quon::cmd::contacts
