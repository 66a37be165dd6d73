#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/forked_checks.hpp"
#include "cmd/contacts/import_readers.hpp"

namespace quon::cmd::contacts {

// The phone checks of a reader, batch by batch, handed back in the order
// the batches came. The first batch is checked here, which loads the phone
// library; later ones go to worker processes forked then (when the options
// ask for workers), a few batches per worker at a time, while the reader
// goes on reading. Should forking fail, the checks stay here.
template <class Batch> class PhoneChecks {
  public:
    // The phones of a batch, as views into it, in the order of its records.
    using PhonesFn = std::function<void(const Batch&, std::vector<std::string_view>& phones)>;
    // A checked batch: one verdict per phone (1 valid, 0 not).
    using SinkFn = std::function<Status(Batch&, std::span<const char> valid)>;

    PhoneChecks(const ReadOptions& options, PhonesFn phones, SinkFn sink)
        : options_(options), phones_(std::move(phones)), sink_(std::move(sink)) {}

    Status submit(Batch batch) {
        if (!first_done_ || !workers_) {
            if (first_done_ && options_.workers > 0 && !tried_fork_) startWorkers();
            if (!workers_) {
                first_done_ = true;
                return checkHere(batch);
            }
        }
        if (pending_.size() >= 2 * workers_->workers()) QUON_TRY(handOver());
        const unsigned worker = next_++ % workers_->workers();
        pending_.push_back({std::move(batch), worker});
        phones_(pending_.back().batch, texts_);
        pending_.back().phones = texts_.size();
        return workers_->Send(worker, texts_);
    }

    // Hands over every batch still out.
    Status finish() {
        while (!pending_.empty())
            QUON_TRY(handOver());
        return {};
    }

  private:
    struct Pending {
        Batch batch;
        unsigned worker = 0;
        std::size_t phones = 0;
    };

    void startWorkers() {
        tried_fork_ = true;
        if (auto started = ForkedChecks::Start(options_.workers, options_.valid_phone))
            workers_ = std::move(*started);
    }

    Status checkHere(Batch& batch) {
        phones_(batch, texts_);
        verdicts_.clear();
        for (auto phone : texts_)
            verdicts_.push_back(options_.valid_phone(phone) ? 1 : 0);
        return sink_(batch, verdicts_);
    }

    Status handOver() {
        auto& front = pending_.front();
        auto verdicts = QUON_TRY(workers_->Receive(front.worker));
        if (verdicts.size() != front.phones)
            return fail("check worker {}: {} answers for {} phones", front.worker + 1,
                        verdicts.size(), front.phones);
        QUON_TRY(sink_(front.batch, verdicts));
        pending_.pop_front();
        return {};
    }

    const ReadOptions& options_;
    PhonesFn phones_;
    SinkFn sink_;
    bool first_done_ = false;
    bool tried_fork_ = false;
    std::unique_ptr<ForkedChecks> workers_;
    std::deque<Pending> pending_; // sent, answer not handed over yet
    unsigned next_ = 0;
    std::vector<std::string_view> texts_;
    std::vector<char> verdicts_;
};

} // namespace quon::cmd::contacts
