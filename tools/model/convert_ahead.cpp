#include "tools/model/convert_ahead.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace model {
namespace {

// What the reading thread and the writing one tell each other.
struct Handoff {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t read = 0, written = 0;  // records done by each side
    bool failed = false, stopped = false;
    std::string why;
};

void read_records(Handoff& h, std::size_t count, std::vector<double> (&fields)[2],
                  const std::function<bool(std::size_t, std::span<double>, std::string&)>& read) {
    for (std::size_t i = h.read; i < count; ++i) {
        {
            std::unique_lock held(h.lock);
            h.changed.wait(held, [&] { return h.stopped || i < h.written + 2; });
            if (h.stopped) return;
        }
        std::string why;
        const bool ok = read(i, fields[i % 2], why);
        std::lock_guard held(h.lock);
        if (ok) ++h.read;
        h.failed = !ok;
        if (!ok) h.why = why;
        h.changed.notify_all();
        if (!ok) return;
    }
}

}  // namespace

bool convert_ahead(std::size_t count, std::size_t points, bool ahead,
                   const std::function<bool(std::size_t, std::span<double>, std::string&)>& read,
                   const std::function<bool(std::size_t, std::span<double>)>& write,
                   std::string& why) {
    if (!ahead) {
        std::vector<double> field(points);
        for (std::size_t i = 0; i < count; ++i)
            if (!read(i, field, why) || !write(i, field)) return false;
        return true;
    }
    std::vector<double> fields[2] = {std::vector<double>(points), std::vector<double>(points)};
    Handoff h;
    // The first record in this thread: a library that learns about a
    // variable on its first read (and would report, in a thread of its
    // own, what it looked for and did not find) has done so then.
    if (count > 0 && !read(0, fields[0], why)) return false;
    h.read = count > 0 ? 1 : 0;
    std::thread reader([&] { read_records(h, count, fields, read); });
    bool ok = true;
    for (std::size_t i = 0; ok && i < count; ++i) {
        {
            std::unique_lock held(h.lock);
            h.changed.wait(held, [&] { return h.failed || h.read > i; });
            if (h.read <= i) {
                why = h.why;
                ok = false;
                break;
            }
        }
        ok = write(i, fields[i % 2]);
        std::lock_guard held(h.lock);
        ++h.written;
        h.stopped = !ok;
        h.changed.notify_all();
    }
    reader.join();
    return ok;
}

}  // namespace model
