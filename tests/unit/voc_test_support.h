// Helpers of the file tests: another current directory, console capture, left-over files and
// VOC files built block by block (a scratch directory and whole-file reads and writes come
// with temp_dir.h).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/conio/conio.h"
#include "tests/unit/temp_dir.h"

namespace test_support {

// Runs in another current directory while it lives.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path old_;
};

// Collects what the program prints while it lives, instead of writing it to standard output.
class ConsoleCapture {
  public:
    ConsoleCapture() {
        conio::set_output_hook([this](std::string_view text, bool) {
            text_.append(text);
            return false;
        });
    }
    ~ConsoleCapture() { conio::set_output_hook(nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Names in dir other than the given ones (left-over temporary files).
inline std::vector<std::string> other_entries(const std::filesystem::path& dir,
                                              const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        bool known = false;
        for (const auto& e : expected) known = known || e == name;
        if (!known) others.push_back(name);
    }
    return others;
}

// A VOC file built block by block: a valid header, then whatever blocks a case needs.
class VocBuilder {
  public:
    VocBuilder() {
        const char* mark = "Creative Voice File\x1a";
        bytes_.assign(mark, mark + 20);
        bytes_.insert(bytes_.end(), {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11});
    }
    VocBuilder& block(std::uint8_t type, const std::vector<std::uint8_t>& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        bytes_.insert(bytes_.end(),
                      {type, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n >> 16)});
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return *this;
    }
    VocBuilder& sound(std::uint8_t sr, const std::vector<std::uint8_t>& samples) {
        std::vector<std::uint8_t> body{sr, 0};
        body.insert(body.end(), samples.begin(), samples.end());
        return block(1, body);
    }
    VocBuilder& end() {
        bytes_.push_back(0);
        return *this;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace test_support
