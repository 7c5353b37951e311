#pragma once

namespace platform {

/**
 * Makes threads of our own safe to end. Call first thing in main(), before any
 * regular expression is matched.
 *
 * On Windows (mingw-w64 with winpthreads) a thread's C++ thread_local objects
 * are destroyed after the thread's emulated TLS block has been freed. The
 * toolkit keeps a thread_local stack for its regular-expression JIT, so a
 * worker thread that matched a regular expression crashed when it ended (right
 * after an operation in the window). The JIT is turned off there, unless
 * QT_ENABLE_REGEXP_JIT says otherwise; matching stays the same, only slower
 * on very long inputs, which this program does not have. Nothing to do on Linux.
 */
void prepareThreadExit();

} // namespace platform
