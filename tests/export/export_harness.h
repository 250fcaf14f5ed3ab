#pragma once
// Runs QV_Export on built blocks, to memory and to a temporary file, and takes the CSS text
// apart into rules so that cases can state just the declarations they expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filter/exports.h"
#include "platform/platform.h"
#include "support/style_block_builder.h"

#ifndef _WIN32
#include <cstdlib>
#include <unistd.h>

#include "platform/native_host.h"
#endif

namespace cssfilter::test {

using test::Bytes;
using test::GlobalBlock;
using test::RecordBuilder;
using test::StyleBlockBuilder;

// A temporary file the test can prefill and position; removed at the end.
class TempFile {
public:
#ifndef _WIN32
    TempFile() {
        char path[] = "/tmp/cssfilter_export_XXXXXX";
        fd_ = mkstemp(path);
        if (fd_ >= 0) unlink(path);
        handle_ = fd_ >= 0 ? platform::fileHandleFromFd(fd_) : nullptr;
    }
    ~TempFile() {
        if (handle_ != nullptr) platform::releaseFileHandle(handle_);
        if (fd_ >= 0) close(fd_);
    }
    void write(std::string_view text) {
        if (!text.empty()) {
            EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    }
    void seek(long position) { lseek(fd_, position, SEEK_SET); }
    std::string contents() const {
        std::string out;
        char chunk[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) out.append(chunk, static_cast<size_t>(n));
        return out;
    }
#else
    TempFile() {
        char dir[MAX_PATH];
        char path[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "cfx", 0, path);
        handle_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) handle_ = nullptr;
    }
    ~TempFile() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    void write(std::string_view text) {
        DWORD done = 0;
        if (!text.empty()) WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        EXPECT_EQ(done, text.size());
    }
    void seek(long position) { SetFilePointer(handle_, position, nullptr, FILE_BEGIN); }
    std::string contents() const {
        const DWORD at = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        std::string out;
        char chunk[4096];
        DWORD n = 0;
        while (ReadFile(handle_, chunk, sizeof chunk, &n, nullptr) && n > 0) out.append(chunk, n);
        SetFilePointer(handle_, static_cast<LONG>(at), nullptr, FILE_BEGIN);
        return out;
    }
#endif
    HANDLE handle() const { return handle_; }

private:
#ifndef _WIN32
    int fd_ = -1;
#endif
    HANDLE handle_ = nullptr;
};

struct MemoryResult {
    WORD code = 0;
    bool handedOver = false;  // a block was stored through phText
    std::string text;         // the block's text without its final NUL
    size_t blockSize = 0;
    bool endsWithNul = false;
    DWORD count = 0xFFFFFFFF;
};

inline MemoryResult exportToMemory(const Bytes& block) {
    MemoryResult result;
    GlobalBlock input(block);
    HGLOBAL text = nullptr;
    DWORD count = 0xFFFFFFFF;
    result.code = QV_Export(input.get(), INVALID_HANDLE_VALUE, &text, nullptr, &count);
    result.count = count;
    if (text != nullptr) {
        result.handedOver = true;
        const Bytes bytes = test::globalBlockBytes(text);
        result.blockSize = bytes.size();
        result.endsWithNul = !bytes.empty() && bytes.back() == 0;
        if (!bytes.empty()) result.text.assign(bytes.begin(), bytes.end() - 1);
        GlobalFree(text);
    }
    return result;
}

struct FileResult {
    WORD code = 0;
    std::string contents;  // the whole file afterwards
    DWORD count = 0xFFFFFFFF;
};

// Exports into a file that already holds `before`, from position `at` (which cuts the rest off).
inline FileResult exportToFile(const Bytes& block, std::string_view before = {}, long at = 0) {
    FileResult result;
    TempFile file;
    file.write(before);
    file.seek(at);
    GlobalBlock input(block);
    result.code = QV_Export(input.get(), file.handle(), nullptr, nullptr, &result.count);
    result.contents = file.contents();
    return result;
}

struct ParsedRule {
    std::string selector;
    std::vector<std::string> declarations;  // "name: value" as written, without tab and semicolon
};

// Takes CSS text as the export writes it apart; any departure from its exact form fails the test.
inline std::vector<ParsedRule> parseRules(std::string_view text) {
    std::vector<ParsedRule> rules;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            ADD_FAILURE() << "text does not end with CR LF: " << text;
            return rules;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    ParsedRule* open = nullptr;
    for (std::string_view line : lines) {
        if (open == nullptr) {
            if (line.size() < 2 || line.substr(line.size() - 2) != " {") {
                ADD_FAILURE() << "not a rule head: " << line;
                return rules;
            }
            rules.push_back({std::string(line.substr(0, line.size() - 2)), {}});
            open = &rules.back();
        } else if (line == "}") {
            open = nullptr;
        } else if (line.size() >= 2 && line.front() == '\t' && line.back() == ';') {
            open->declarations.emplace_back(line.substr(1, line.size() - 2));
        } else {
            ADD_FAILURE() << "not a declaration line: " << line;
            return rules;
        }
    }
    if (open != nullptr) ADD_FAILURE() << "rule " << open->selector << " is not closed";
    return rules;
}

// A block of just these records, after the default tables.
inline Bytes blockOf(const std::vector<RecordBuilder>& records) {
    StyleBlockBuilder builder;
    for (const RecordBuilder& r : records) builder.add(r);
    return builder.bytes();
}

// The declarations of the one rule that a block of `record` alone exports (empty for no rule).
inline std::vector<std::string> declarationsOf(const RecordBuilder& record) {
    const MemoryResult result = exportToMemory(blockOf({record}));
    EXPECT_EQ(result.code, 0);
    const std::vector<ParsedRule> rules = parseRules(result.text);
    if (rules.empty()) return {};
    EXPECT_EQ(rules.size(), 1u);
    return rules.front().declarations;
}

// What every paragraph style with no paragraph attributes gets.
inline std::vector<std::string> plainParagraph(std::vector<std::string> more = {}) {
    std::vector<std::string> out = {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt"};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

}  // namespace cssfilter::test
