// The thread that gives the read-ahead hints of searches (see read_ahead.h).
// Its state is plain POSIX objects with static initialisers: nothing is
// destroyed at exit while the thread may still be waiting on it.
#include "io/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <array>

#include "io/system_calls.h"

namespace io::detail {
namespace {

// A range waiting to be asked for; fd -1 is a free slot. A run reads ahead
// of at most its three inputs at once; a fourth descriptor has its hints
// given by the caller.
struct Hint {
    int fd = -1;
    off_t from = 0, to = 0;
};
constexpr std::size_t slots = 4;

enum class Worker { none, running, failed };

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t posted = PTHREAD_COND_INITIALIZER;  // a hint is waiting
pthread_cond_t given = PTHREAD_COND_INITIALIZER;   // the thread gave one
std::array<Hint, slots> waiting;
std::size_t next_slot = 0;  // where the thread looks first: descriptors take turns
int busy_fd = -1;           // the descriptor the thread is giving a hint for
Worker worker = Worker::none;
bool background = true;

// Where the piece that starts at `from` ends.
off_t piece_end(off_t from, off_t to) { return to - from > hint_piece ? from + hint_piece : to; }

void give_now(int fd, off_t from, off_t to) {
    for (off_t at = from; at < to; at = piece_end(at, to))
        system_calls().fadvise(fd, at, piece_end(at, to) - at, POSIX_FADV_WILLNEED);
}

Hint* next_waiting() {
    for (std::size_t i = 0; i < slots; ++i) {
        Hint& h = waiting[(next_slot + i) % slots];
        if (h.fd >= 0) {
            next_slot = (next_slot + i + 1) % slots;
            return &h;
        }
    }
    return nullptr;
}

void* give_hints(void*) {
    pthread_mutex_lock(&lock);
    for (;;) {
        Hint* h = next_waiting();
        if (!h) {
            pthread_cond_wait(&posted, &lock);
            continue;
        }
        const Hint hint{h->fd, h->from, piece_end(h->from, h->to)};
        h->from = hint.to;
        if (h->from == h->to) *h = Hint{};
        busy_fd = hint.fd;
        pthread_mutex_unlock(&lock);
        give_now(hint.fd, hint.from, hint.to);
        pthread_mutex_lock(&lock);
        busy_fd = -1;
        pthread_cond_broadcast(&given);
    }
}

// A child of fork has no thread: it starts its own at its first hint. The
// lock is held across the fork, so the child's copy of the state is whole.
void before_fork() { pthread_mutex_lock(&lock); }
void after_fork_in_parent() { pthread_mutex_unlock(&lock); }
void after_fork_in_child() {
    waiting.fill(Hint{});
    busy_fd = -1;
    if (worker == Worker::running) worker = Worker::none;
    pthread_mutex_unlock(&lock);
}

// Starts the thread (the lock held); false when the system refuses.
bool start_worker() {
    static bool fork_handled = false;
    if (!fork_handled) {
        if (pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) != 0)
            return false;
        fork_handled = true;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    const bool started = system_calls().pthread_create(&thread, &attr, give_hints, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return started;
}

// Puts the range in the descriptor's slot, or a free one; false when every
// slot holds another descriptor.
bool post(int fd, off_t from, off_t to) {
    Hint* free_slot = nullptr;
    for (Hint& h : waiting) {
        if (h.fd == fd) {
            if (h.to != from) h.from = from;
            h.to = to;
            return true;
        }
        if (h.fd < 0 && !free_slot) free_slot = &h;
    }
    if (!free_slot) return false;
    *free_slot = Hint{fd, from, to};
    return true;
}

}  // namespace

void read_ahead(int fd, off_t offset, off_t length) {
    if (length <= 0) return;
    pthread_mutex_lock(&lock);
    if (background && worker == Worker::none)
        worker = start_worker() ? Worker::running : Worker::failed;
    const bool posted_it =
        background && worker == Worker::running && post(fd, offset, offset + length);
    if (posted_it) pthread_cond_signal(&posted);
    pthread_mutex_unlock(&lock);
    if (!posted_it) give_now(fd, offset, offset + length);
}

void forget_read_ahead(int fd) {
    if (fd < 0) return;
    pthread_mutex_lock(&lock);
    for (Hint& h : waiting)
        if (h.fd == fd) h = Hint{};
    while (busy_fd == fd) pthread_cond_wait(&given, &lock);
    pthread_mutex_unlock(&lock);
}

void set_read_ahead_in_background(bool on) {
    pthread_mutex_lock(&lock);
    background = on;
    pthread_mutex_unlock(&lock);
}

bool read_ahead_waiting(int fd) {
    pthread_mutex_lock(&lock);
    bool found = false;
    for (const Hint& h : waiting) found = found || h.fd == fd;
    pthread_mutex_unlock(&lock);
    return found;
}

void wait_for_read_ahead() {
    pthread_mutex_lock(&lock);
    for (;;) {
        bool pending = busy_fd >= 0;
        for (const Hint& h : waiting) pending = pending || h.fd >= 0;
        if (!pending) break;
        pthread_cond_wait(&given, &lock);
    }
    pthread_mutex_unlock(&lock);
}

}  // namespace io::detail
