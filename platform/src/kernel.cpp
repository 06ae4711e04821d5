/*
 * Counting semaphores and a sleep that keep the GUI alive while it waits. One mutex guards the map
 * from id to count; a worker thread waits on the shared condition variable, while the GUI thread
 * runs short nested event loops with the mutex released. A release or a delete wakes waiters, and
 * a woken waiter looks its id up again and decides anew.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "platform/src/private.h"

namespace kw {

namespace {

struct Sem {
    int32 count = 0;
    std::string name;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<sem_id, Sem> g_sems;
// Goes up under g_mutex and is not handed back by delete_sem, so a waiter whose semaphore is
// deleted finds its id missing rather than a newer semaphore.
sem_id g_next = 1;
// Event loops of GUI-thread waiters, woken when a count changes.
std::vector<QEventLoop*> g_waiters;

bool on_gui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void wake_gui_waiters() {
    // quit() only asks a loop to end; each loop takes itself off the list in pump_gui, after this
    // walk. The list has no mutex because only the GUI thread touches it.
    for (QEventLoop* loop : g_waiters) {
        loop->quit();
    }
}

// Waits up to ms milliseconds while the GUI event loop goes on.
void pump_gui(int ms) {
    QEventLoop loop;
    g_waiters.push_back(&loop);
    // The loop is the timer's context, so a shot still pending when the loop is woken early is
    // dropped together with it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    g_waiters.erase(std::remove(g_waiters.begin(), g_waiters.end(), &loop), g_waiters.end());
}

} // namespace

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

sem_id create_sem(int32 count, const char* name) {
    if (count < 0) {
        return B_BAD_VALUE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const sem_id id = g_next++;
    g_sems[id] = Sem{count, detail::str(name)};
    return id;
}

status_t delete_sem(sem_id sem) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_sems.erase(sem) == 0) {
            return B_BAD_SEM_ID;
        }
    }
    g_changed.notify_all();
    // A worker thread does not wake the event loops; a GUI waiter then sees the change when its
    // slice of at most 50 ms ends.
    if (on_gui_thread()) {
        wake_gui_waiters();
    }
    return B_OK;
}

status_t acquire_sem(sem_id sem) {
    return acquire_sem_etc(sem, 1, 0, B_INFINITE_TIMEOUT);
}

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout) {
    if (count < 1) {
        return B_BAD_VALUE;
    }
    const bool timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0;
    bigtime_t deadline = B_INFINITE_TIMEOUT;
    if (timed) {
        deadline = (flags & B_ABSOLUTE_TIMEOUT) != 0
                       ? timeout
                       : system_time() + std::max<bigtime_t>(0, timeout);
    }
    const bool gui = on_gui_thread();
    std::unique_lock<std::mutex> lock(g_mutex);
    for (;;) {
        auto it = g_sems.find(sem);
        if (it == g_sems.end()) {
            return B_BAD_SEM_ID;
        }
        // Tested before the deadline, so a zero timeout still takes a count that is there. The
        // units are taken all together or not at all.
        if (it->second.count >= count) {
            it->second.count -= count;
            return B_OK;
        }
        const bigtime_t now = system_time();
        if (timed && now >= deadline) {
            return B_TIMED_OUT;
        }
        const bigtime_t left = timed ? deadline - now : 50000;
        if (gui) {
            // Keep the windows working: one of them is to release the semaphore.
            lock.unlock();
            // The mutex is not recursive, and a handler run here may call release_sem. With 120000
            // µs left the slice is 50 ms; with 400 µs left, 400 / 1000 gives 0 and is raised to 1.
            pump_gui(static_cast<int>(std::clamp<bigtime_t>(left / 1000, 1, 50)));
            lock.lock();
        } else {
            g_changed.wait_for(lock, std::chrono::microseconds(std::min<bigtime_t>(left, 50000)));
        }
    }
}

status_t release_sem(sem_id sem) {
    return release_sem_etc(sem, 1, 0);
}

status_t release_sem_etc(sem_id sem, int32 count, uint32) {
    if (count < 1) {
        return B_BAD_VALUE;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sems.find(sem);
        if (it == g_sems.end()) {
            return B_BAD_SEM_ID;
        }
        it->second.count += count;
    }
    g_changed.notify_all();
    if (on_gui_thread()) {
        wake_gui_waiters();
    }
    return B_OK;
}

status_t get_sem_count(sem_id sem, int32* count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sems.find(sem);
    if (it == g_sems.end()) {
        return B_BAD_SEM_ID;
    }
    if (count != nullptr) {
        *count = it->second.count;
    }
    return B_OK;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds <= 0) {
        return B_OK;
    }
    if (on_gui_thread()) {
        const bigtime_t end = system_time() + microseconds;
        for (bigtime_t now = system_time(); now < end; now = system_time()) {
            // A release may end a slice early; the loop then starts another one until the end time
            // is reached.
            pump_gui(static_cast<int>(std::clamp<bigtime_t>((end - now) / 1000, 1, 50)));
        }
        return B_OK;
    }
    QThread::usleep(static_cast<unsigned long>(microseconds));
    return B_OK;
}

} // namespace kw
