#pragma once

namespace lumenvale {

// A logind inhibitor: it holds as long as this fd is open. Closing it (destruction or release) ends it.
class InhibitorLock {
public:
    InhibitorLock() = default;
    // Takes ownership of `fd`.
    explicit InhibitorLock(int fd) : fd_(fd) {}
    InhibitorLock(InhibitorLock&& other) noexcept;
    InhibitorLock& operator=(InhibitorLock&& other) noexcept;
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;
    ~InhibitorLock() { release(); }

    bool isHeld() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void release();

private:
    int fd_ = -1;
};

}  // namespace lumenvale
