#include "channel/readable_text.h"

#include <climits>
#include <cstdint>

#include "platform/platform.h"

namespace cssfilter {

namespace {

constexpr size_t kProbeSpan = 4096;  // pointer checks go page by page, so a probe never spans an unreadable page
constexpr size_t kLargestProbe = size_t{1} << 24;

// Grows a known-readable stretch from `text` a probe at a time. Probes end on page boundaries
// and double in length, so a long text takes few of them; after a probe that fails, the
// probes halve down to one page, so the first unreadable page is found exactly where probing
// page by page from the start would find it, in a number of probes that grows with the log.
class ReadableStretch {
public:
    explicit ReadableStretch(const unsigned char* text) : text_(text) {}

    size_t size() const { return readable_; }
    // Extends the stretch; false when its next page cannot be read.
    bool extend() {
        for (;;) {
            const size_t toBoundary = kProbeSpan - reinterpret_cast<uintptr_t>(text_ + readable_) % kProbeSpan;
            const size_t probe = toBoundary + span_ - kProbeSpan;
            if (!IsBadReadPtr(text_ + readable_, probe)) {
                readable_ += probe;
                if (!shrinking_ && span_ < kLargestProbe) span_ *= 2;
                return true;
            }
            if (span_ == kProbeSpan) return false;
            shrinking_ = true;
            span_ /= 2;
        }
    }

private:
    const unsigned char* text_;
    size_t readable_ = 0;
    size_t span_ = kProbeSpan;
    bool shrinking_ = false;
};

}  // namespace

long readableUnitCount(const unsigned char* text) {
    ReadableStretch readable(text);
    for (size_t off = 0;; off += 2) {
        while (off + 2 > readable.size()) {
            if (!readable.extend()) return -1;
        }
        if (text[off] == 0 && text[off + 1] == 0) return static_cast<long>(off / 2);
        if (off / 2 >= static_cast<size_t>(INT_MAX) - 1) return -1;
    }
}

namespace {

// The first NUL in text[from, end), or `end` when there is none. Byte by byte, each byte read
// only once those before it are known not to be the NUL: a wider load would read past the NUL,
// outside the host's block. Eight bytes a step, so that the bound is tested once for eight.
size_t findNul(const char* text, size_t from, size_t end) {
    size_t at = from;
    for (; end - at >= 8; at += 8) {
        if (text[at] == 0) return at;
        if (text[at + 1] == 0) return at + 1;
        if (text[at + 2] == 0) return at + 2;
        if (text[at + 3] == 0) return at + 3;
        if (text[at + 4] == 0) return at + 4;
        if (text[at + 5] == 0) return at + 5;
        if (text[at + 6] == 0) return at + 6;
        if (text[at + 7] == 0) return at + 7;
    }
    for (; at < end; ++at)
        if (text[at] == 0) return at;
    return end;
}

}  // namespace

// The NUL is looked for in readable stretches, each known readable before it is searched.
bool isReadableString(const char* text, size_t& length) {
    ReadableStretch readable(reinterpret_cast<const unsigned char*>(text));
    size_t searched = 0;
    for (;;) {
        // A page that cannot be read, with no NUL before it.
        if (!readable.extend()) return false;
        const size_t nul = findNul(text, searched, readable.size());
        if (nul < readable.size()) {
            length = nul;
            return true;
        }
        searched = readable.size();
    }
}

}  // namespace cssfilter
