/*
 * Drives one effect's coroutine on the main executor. start() builds the root coroutine under the
 * effect's dependencies, registers with the registry and the cancel token, and posts the first
 * step. Each step goes through resumeNow, which resumes under the same dependencies and ends the
 * effect once the root is done or cancelled. end() runs at most once: it destroys the frame,
 * reports any exception the root finished with, drops the cancel registration and keepAlive,
 * untracks the effect and calls onEnd. Posted closures hold only a weak pointer, so a step queued
 * after the effect is gone does nothing.
 */
#include "Runtime/RunningEffect.h"

#include <exception>
#include <string>
#include <utility>

#include "Runtime/EffectRegistry.h"
#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

RunningEffect::RunningEffect(const std::shared_ptr<EffectRegistry>& registry,
                             const std::shared_ptr<CancelToken>& token,
                             std::shared_ptr<const DependencyValues> dependencies)
    : registry_(registry),
      executor_(registry->sharedExecutor()),
      dependencies_(std::move(dependencies)),
      token_(token) {}

RunningEffect::~RunningEffect() {
    if (root_) {
        root_.destroy();
    }
}

void RunningEffect::start(std::shared_ptr<void> keepAlive, Starter starter, std::function<void()> onEnd) {
    keepAlive_ = std::move(keepAlive);
    onEnd_ = std::move(onEnd);
    if (auto registry = registry_.lock()) {
        // shared_from_this requires the effect to be owned by a shared_ptr already, so start()
        // cannot be called from the constructor.
        registry->track(shared_from_this());
    }
    {
        // The starter runs inside this scope so that dependency reads made while the task is
        // created see this effect's values.
        DependencyScope scope(dependencies_);
        auto task = starter(*this);
        root_ = task.release();
    }
    root_.promise().effect = this;
    std::weak_ptr<RunningEffect> weak = weak_from_this();
    // The callback captures a weak pointer so that the token cannot keep the effect alive.
    cancelRegistration_ = token_->onCancel([weak] {
        if (auto self = weak.lock()) {
            self->cancel();
        }
    });
    // No first step is posted if the effect already ended during the steps above.
    if (!ended_) {
        resumeLater(root_);
    }
}

void RunningEffect::cancel() {
    if (cancelled_ || ended_) {
        return;
    }
    cancelled_ = true;
    // A coroutine that cancels itself (through a send) is still on the stack: it ends at its next suspension.
    if (!executing_) {
        end();
    }
}

void RunningEffect::resumeLater(std::coroutine_handle<> handle) {
    resumeOn(*executor_, weak_from_this(), handle);
}

void RunningEffect::resumeOn(MainExecutor& executor, std::weak_ptr<RunningEffect> effect,
                             std::coroutine_handle<> handle) {
    executor.post([effect = std::move(effect), handle] {
        if (auto self = effect.lock()) {
            self->resumeNow(handle);
        }
    });
}

bool RunningEffect::storeIsIdle() const {
    auto registry = registry_.lock();
    return !registry || !registry->isReducing();
}

void RunningEffect::resumeWhenStoreIdle(std::coroutine_handle<> handle) {
    auto registry = registry_.lock();
    if (!registry) {
        resumeLater(handle);
        return;
    }
    std::weak_ptr<RunningEffect> weak = weak_from_this();
    registry->whenIdle([executor = executor_, weak, handle] { resumeOn(*executor, weak, handle); });
}

void RunningEffect::resumeNow(std::coroutine_handle<> handle) {
    if (ended_) {
        return;
    }
    if (cancelled_) {
        end();
        return;
    }
    // Holds the effect alive while the coroutine runs, since the coroutine may drop the last
    // outside owner.
    auto self = shared_from_this();
    executing_ = true;
    {
        DependencyScope scope(dependencies_);
        handle.resume();
    }
    executing_ = false;
    // A cancel made during the resume only set cancelled_; the effect ends here, now that the
    // coroutine has suspended.
    if (root_.done() || cancelled_) {
        end();
    }
}

void RunningEffect::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // Keeps the effect alive through untrack and onEnd, either of which may release the last other
    // owner.
    auto self = shared_from_this();
    if (root_) {
        // The exception is read only when the root finished; a root cut short by cancellation has
        // none to report.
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
    if (auto registry = registry_.lock()) {
        registry->untrack(this);
    }
    // The callback is moved out before the call, so the stored function is already empty while it
    // runs.
    if (auto onEnd = std::move(onEnd_)) {
        onEnd_ = nullptr;
        onEnd();
    }
}

}  // namespace lumenvale
