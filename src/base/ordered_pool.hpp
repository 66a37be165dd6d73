#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quon {

// Runs `work` on pieces of a stream on a few threads and hands the results
// to `sink` in the order the pieces were submitted, on the submitting
// thread. At most a few pieces per thread are in flight, so memory stays
// bounded however long the stream is. With 0 threads the work runs inline.
template <class In, class Out> class OrderedPool {
  public:
    using Work = std::function<Out(In&)>;
    using Sink = std::function<void(Out&)>;

    OrderedPool(unsigned threads, Work work, Sink sink)
        : work_(std::move(work)), sink_(std::move(sink)), max_in_flight_(threads * 3) {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { serve(); });
    }

    ~OrderedPool() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        work_cv_.notify_all();
        for (auto& w : workers_)
            w.join();
    }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // Queues a piece, first handing over (or waiting for) finished results
    // while too many are in flight.
    void submit(In in) {
        if (workers_.empty()) {
            Out out = work_(in);
            sink_(out);
            return;
        }
        auto slot = std::make_shared<Slot>();
        slot->in = std::move(in);
        {
            std::unique_lock lock(mu_);
            window_.push_back(slot);
            pending_.push_back(slot);
        }
        work_cv_.notify_one();
        drain(max_in_flight_);
    }

    // Waits for every piece and hands over the remaining results.
    void finish() { drain(0); }

  private:
    struct Slot {
        In in;
        std::optional<Out> out;
    };

    void serve() {
        while (true) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mu_);
                work_cv_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
                if (stopping_) return; // abandoned: nobody waits for the rest
                slot = std::move(pending_.front());
                pending_.pop_front();
            }
            Out out = work_(slot->in);
            {
                std::lock_guard lock(mu_);
                slot->out = std::move(out);
            }
            done_cv_.notify_all();
        }
    }

    // Hands over finished results in order until at most `keep` remain in
    // flight, waiting for the oldest when it is not done yet.
    void drain(std::size_t keep) {
        while (true) {
            std::shared_ptr<Slot> front;
            {
                std::unique_lock lock(mu_);
                if (window_.empty()) return;
                if (window_.size() <= keep && !window_.front()->out) return;
                done_cv_.wait(lock, [&] { return window_.front()->out.has_value(); });
                front = std::move(window_.front());
                window_.pop_front();
            }
            sink_(*front->out);
        }
    }

    Work work_;
    Sink sink_;
    std::size_t max_in_flight_;
    std::mutex mu_;
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    std::deque<std::shared_ptr<Slot>> window_;  // submitted, not yet handed over
    std::deque<std::shared_ptr<Slot>> pending_; // not yet taken by a worker
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace quon
