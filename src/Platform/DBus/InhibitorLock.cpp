/*
 * Moves and releases the file descriptor behind an inhibitor, leaving every moved-from lock
 * holding -1.
 */
#include "Platform/DBus/InhibitorLock.h"

#include <unistd.h>

#include <utility>

namespace lumenvale {

InhibitorLock::InhibitorLock(InhibitorLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InhibitorLock& InhibitorLock::operator=(InhibitorLock&& other) noexcept {
    // A self-move is skipped, because release would otherwise close the very fd being kept.
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void InhibitorLock::release() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

}  // namespace lumenvale
