#pragma once

// Semaphores and time.
//
// Everything runs on the GUI thread, so a wait on the GUI thread keeps the event loop going
// (a nested loop): windows, panels and loopers go on working, and one of them may release the
// semaphore the caller waits for. Waits on other threads block normally.

#include "platform/support.h"

namespace kw {

using sem_id = int32;

constexpr uint32 B_RELATIVE_TIMEOUT = 0x8;
constexpr uint32 B_ABSOLUTE_TIMEOUT = 0x10;
constexpr uint32 B_TIMEOUT = B_RELATIVE_TIMEOUT;
constexpr bigtime_t B_INFINITE_TIMEOUT = 0x7fffffffffffffffLL;

// A new semaphore with the given count; a positive id, or an error (negative).
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_RELATIVE_TIMEOUT: B_TIMED_OUT when the count was not available within timeout
// microseconds. B_BAD_SEM_ID for an unknown or deleted semaphore.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);

// Microseconds since an arbitrary start, never going back.
bigtime_t system_time();
// Waits (keeping the event loop going on the GUI thread).
status_t snooze(bigtime_t microseconds);

} // namespace kw
