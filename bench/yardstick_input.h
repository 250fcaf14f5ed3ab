#pragma once
// The writing pass's input, taken the way `cssfilter import` takes it: a regular file mapped
// from the file cache, anything else read at its size into a buffer. count_pass.cpp keeps its
// own copy: built on this header its counting loop lands elsewhere in the code and runs a
// fifth slower on the same bytes, which would move the yardstick the earlier figures used.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

class YardstickInput {
public:
    // False, with errno set, when the file cannot be opened.
    bool open(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
        mapped_ = regular ? static_cast<size_t>(info.st_size) : 0;
        void* mapping = regular ? ::mmap(nullptr, mapped_, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
        if (mapping != MAP_FAILED) {
            mapping_ = mapping;
            text_ = static_cast<const uint8_t*>(mapping);
            size_ = mapped_;
        } else {
            bytes_.resize(mapped_);
            size_t filled = 0;
            while (filled < mapped_) {
                const ssize_t n = ::read(fd, bytes_.data() + filled, mapped_ - filled);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                filled += static_cast<size_t>(n);
            }
            text_ = bytes_.data();
            size_ = filled;
        }
        ::close(fd);
        return true;
    }
    ~YardstickInput() {
        if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
    }

    const uint8_t* text() const { return text_; }
    size_t size() const { return size_; }

private:
    std::vector<uint8_t> bytes_;
    void* mapping_ = nullptr;
    size_t mapped_ = 0;
    const uint8_t* text_ = nullptr;
    size_t size_ = 0;
};
