// Runs a blocking piece of work (a gateway exchange, an HTTP post) so that the
// window's thread keeps processing its events: the work runs on a thread of
// its own and the caller waits for it in a local event loop. The window stays
// painted, takes typing and sees its close button while the network works;
// the work itself keeps its own timings (its sleeps and polls happen on the
// worker, where they block nobody).
#pragma once

#include "core/logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kemsa {

// Runs `job` on a new thread and returns its result once it has ended; events
// of the calling thread are processed meanwhile. Without an application
// object, or off the application's thread, there is no event loop to keep
// alive and the job runs right here. The job must not touch objects that the
// caller's events may change while it runs: hand it copies.
template <typename Job> auto RunOffThread(Job job) -> std::invoke_result_t<Job&>
{
    using Result = std::invoke_result_t<Job&>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return job();

    std::optional<Result> result;
    std::unique_ptr<QThread> worker(QThread::create([&job, &result] {
        try {
            result.emplace(job());
        } catch (...) {
            // The result stays empty: the caller gets the type's empty value.
            LogCaught(lcCore(), QtWarningMsg, "a network exchange on its own thread failed");
        }
    }));
    QEventLoop loop;
    // Connected before the start: a job that ends at once still ends the wait
    // (the signal reaches this thread queued, so the loop below sees it).
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::AllEvents);
    worker->wait();
    return result ? std::move(*result) : Result{};
}

}  // namespace kemsa
