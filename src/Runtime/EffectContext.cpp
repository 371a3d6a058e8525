/*
 * Drives one effect coroutine. `start` stores what must outlive the coroutine, registers the
 * context with the runtime, creates the coroutine under the effect's dependencies, hooks the
 * cancel token and posts the first step. Every later step runs through `resumeNow`, and `end`
 * tears everything down once, whether the coroutine finished or was cancelled.
 */
#include "Runtime/EffectContext.h"

#include <exception>
#include <string>

#include "Runtime/EffectRuntime.h"
#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

EffectContext::EffectContext(const std::shared_ptr<EffectRuntime>& runtime, const std::shared_ptr<CancelToken>& token)
    : runtime_(runtime),
      executor_(runtime->sharedExecutor()),
      dependencies_(runtime->dependencies()),
      token_(token) {}

EffectContext::~EffectContext() {
    // Set only when `end` never ran: `end` nulls `root_` after destroying it, so the frame is not
    // destroyed twice.
    if (root_) {
        root_.destroy();
    }
}

void EffectContext::start(std::shared_ptr<void> keepAlive, Starter starter, std::function<void()> onEnd) {
    keepAlive_ = std::move(keepAlive);
    onEnd_ = std::move(onEnd);
    if (auto runtime = runtime_.lock()) {
        runtime->track(shared_from_this());
    }
    {
        DependencyScope scope(dependencies_);
        auto task = starter(*this);
        root_ = task.release();
    }
    root_.promise().context = this;
    std::weak_ptr<EffectContext> weak = weak_from_this();
    // The callback holds the context weakly, so a token cancelled after the context is gone does
    // nothing.
    cancelRegistration_ = token_->onCancel([weak] {
        if (auto self = weak.lock()) {
            self->cancel();
        }
    });
    // `end` may already have run by now through `cancel`, and a destroyed root must not be
    // resumed.
    if (!ended_) {
        resumeLater(root_);
    }
}

void EffectContext::cancel() {
    if (cancelled_ || ended_) {
        return;
    }
    cancelled_ = true;
    // A coroutine that cancels itself (through a send) is still on the stack: it ends at its next suspension.
    if (!executing_) {
        end();
    }
}

void EffectContext::resumeLater(std::coroutine_handle<> handle) { resumeOn(*executor_, weak_from_this(), handle); }

void EffectContext::resumeOn(MainExecutor& executor, std::weak_ptr<EffectContext> context,
                             std::coroutine_handle<> handle) {
    executor.post([context = std::move(context), handle] {
        // A context that is gone has destroyed its coroutine, so the handle is dropped without
        // resuming.
        if (auto self = context.lock()) {
            self->resumeNow(handle);
        }
    });
}

bool EffectContext::storeIsIdle() const {
    auto runtime = runtime_.lock();
    return !runtime || !runtime->isReducing();
}

void EffectContext::resumeWhenStoreIdle(std::coroutine_handle<> handle) {
    auto runtime = runtime_.lock();
    if (!runtime) {
        resumeLater(handle);
        return;
    }
    std::weak_ptr<EffectContext> weak = weak_from_this();
    // The waiter posts rather than resumes, so the coroutine steps as its own executor job, and
    // only while the context still exists.
    runtime->whenIdle([executor = executor_, weak, handle] { resumeOn(*executor, weak, handle); });
}

void EffectContext::resumeNow(std::coroutine_handle<> handle) {
    if (ended_) {
        return;
    }
    if (cancelled_) {
        end();
        return;
    }
    // Keeps the context alive through the step, in case the coroutine drops its last owner.
    auto self = shared_from_this();
    executing_ = true;
    {
        DependencyScope scope(dependencies_);
        handle.resume();
    }
    executing_ = false;
    // Also ends a coroutine that cancelled itself during the step, which `cancel` left running.
    if (root_.done() || cancelled_) {
        end();
    }
}

void EffectContext::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // `untrack` may release the last owner while `end` is still running.
    auto self = shared_from_this();
    if (root_) {
        // The exception is read only from a finished frame, and before `destroy` frees the
        // promise.
        auto exception = root_.done() ? root_.promise().exception : nullptr;
        root_.destroy();
        root_ = {};
        if (exception) {
            try {
                std::rethrow_exception(exception);
            } catch (const std::exception& error) {
                reportRuntimeIssue(std::string("An effect ended with an exception: ") + error.what());
            } catch (...) {
                reportRuntimeIssue("An effect ended with an unknown exception.");
            }
        }
    }
    cancelRegistration_.reset();
    keepAlive_.reset();
    if (auto runtime = runtime_.lock()) {
        runtime->untrack(this);
    }
    // A moved-from std::function is unspecified, so `onEnd_` is cleared explicitly before the
    // single call.
    if (auto onEnd = std::move(onEnd_)) {
        onEnd_ = nullptr;
        onEnd();
    }
}

}  // namespace lumenvale
