#pragma once
// Held waits, inside the runtime stand-in: while a caller holds them
// (RuntimeControl::holdThreadWaits), a GThread's wait does not sleep but
// lasts until the caller lets its pass go, so that every pass of the thread
// happens at a point of the caller's choosing. GThread and TavrinTime tell
// this part what it needs to know.

#include <atomic>

namespace thread_waits {

// GThread::start, before the thread is created: one more thread to wait for.
void threadStarting();
// The end of a GThread's loop (or a thread that could not be created).
void threadEnded();
// On the new thread, first: the stop request that ends its held waits.
void enterThread(const std::atomic<bool>* p_pStopRequested);
// GThread::stop, after raising the request: a held wait of that thread ends.
void stopRequested();
// TavrinTime::wait: true when the wait was held (or, off a GThread's thread,
// ended at once) and must not sleep; false when waits are not held.
bool heldWait();
// TavrinTime::wait, first: on a GThread's thread, the wait listener is told.
void waitBegins();

}  // namespace thread_waits
