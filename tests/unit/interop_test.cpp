// The VOC files and text exports against real peers: sox, ffmpeg and GNU Octave. A missing peer
// skips its tests on a developer's machine and fails them in CI (CI set in the environment).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/shell_tools.h"
#include "tests/unit/voc_test_support.h"
#include "voicelib/exports.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

namespace {

using test_support::have;
using test_support::quoted;
using test_support::run;
using test_support::Shell;
using test_support::test_sound;

using test_support::InDirectory;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

// The file bytes of a sound: each sample plus 128.
std::vector<std::uint8_t> file_bytes(const std::vector<std::int8_t>& sound) {
    std::vector<std::uint8_t> bytes(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(sound[i] + 128);
    return bytes;
}

// The decimal number that follows marker (and blanks) in text, or -1.
long long number_after(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    std::size_t p = at + marker.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    long long value = -1;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        value = (value < 0 ? 0 : value * 10) + (text[p] - '0');
    return value;
}

struct SavedRate {
    std::uint16_t rate;
    long long read_as;  // the rate of the rate byte written for it
};
const SavedRate saved_rates[] = {{8000, 8000}, {11025, 11111}};

// Saves sound as voc at each rate of saved_rates in turn and hands the file to check, with the
// rate a reader should find in it.
void save_at_each_rate(const std::string& voc, const std::vector<std::int8_t>& sound,
                       const std::function<void(long long read_as)>& check) {
    for (const SavedRate& c : saved_rates) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        sample_rate = c.rate;
        save_voc(voc.c_str(), sound.data(), static_cast<std::uint16_t>(sound.size()));
        sample_rate = 8000;
        check(c.read_as);
    }
}

TEST(InteropSox, ReadsWhatSaveVocWrites) {
    REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string voc = dir.file("ours.voc");
    const std::vector<std::int8_t> sound = test_sound(12345);
    save_at_each_rate(voc, sound, [&](long long read_as) {
        const Shell stats = run("sox " + quoted(voc) + " -n stat");
        ASSERT_EQ(stats.status, 0) << stats.output;
        EXPECT_EQ(number_after(stats.output, "Samples read:"), 12345);
        const Shell info = run("sox --i -r " + quoted(voc));
        EXPECT_EQ(number_after(info.output, ""), read_as);
        const Shell raw =
            run("sox " + quoted(voc) + " -t raw -e unsigned -b 8 " + quoted(dir.file("sox.raw")));
        ASSERT_EQ(raw.status, 0) << raw.output;
        EXPECT_EQ(read_bytes(dir.file("sox.raw")), file_bytes(sound));
    });
}

TEST(InteropFfmpeg, ReadsWhatSaveVocWrites) {
    REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const std::string voc = dir.file("ours.voc");
    const std::vector<std::int8_t> sound = test_sound(12345);
    save_at_each_rate(voc, sound, [&](long long read_as) {
        const Shell probe = run("ffmpeg -hide_banner -i " + quoted(voc));
        EXPECT_EQ(number_after(probe.output, "Audio: pcm_u8,"), read_as) << probe.output;
        EXPECT_NE(probe.output.find(" Hz, mono"), std::string::npos) << probe.output;
        const Shell raw =
            run("ffmpeg -v error -y -i " + quoted(voc) + " -f u8 " + quoted(dir.file("ff.raw")));
        ASSERT_EQ(raw.status, 0) << raw.output;
        EXPECT_EQ(read_bytes(dir.file("ff.raw")), file_bytes(sound));
    });
}

// The shell command with which a peer turns raw (unsigned 8-bit mono at rate_hz) into voc.
using PeerCommand = std::string (*)(int rate_hz, const std::string& raw, const std::string& voc);

// The peer's VOC files of a short, a middle and a too long sound load with the peer's rate and
// the first samples of the sound, at most 40000 of them. A peer that continues a sound in blocks
// of type 2 is checked to have written some, so that the load is seen to join them.
void expect_peer_files_load(PeerCommand command, bool continues_in_type_2) {
    struct Case {
        std::size_t samples;
        int rate;
        std::uint16_t loaded;
    };
    const Case cases[] = {{12000, 8000, 12000}, {3000, 10000, 3000}, {45000, 8000, 40000}};
    TempDir dir;
    const std::string raw = dir.file("in.raw");
    const std::string voc = dir.file("peer.voc");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate) + " Hz");
        const std::vector<std::int8_t> sound = test_sound(c.samples);
        write_bytes(raw, file_bytes(sound));
        const Shell made = run(command(c.rate, raw, voc));
        ASSERT_EQ(made.status, 0) << made.output;
        if (continues_in_type_2) {
            const std::vector<std::uint8_t> bytes = read_bytes(voc);
            ASSERT_GT(bytes.size(), 26u + 4 + 2 + 320 + 4);
            const std::size_t second = 26 + 4 + (bytes[27] | bytes[28] << 8 | bytes[29] << 16);
            EXPECT_EQ(bytes[second], 2);
        }

        std::vector<std::int8_t> buffer(40000);
        std::uint16_t count = 0;
        sample_rate = 4321;
        EXPECT_EQ(load_voc(voc.c_str(), buffer.data(), &count), c.loaded);
        EXPECT_EQ(count, c.loaded);
        EXPECT_EQ(sample_rate, c.rate);
        sample_rate = 8000;
        EXPECT_EQ(std::vector<std::int8_t>(buffer.begin(), buffer.begin() + c.loaded),
                  std::vector<std::int8_t>(sound.begin(), sound.begin() + c.loaded));
    }
}

TEST(InteropSox, ItsVocFilesLoadWithAllSamplesAndTheRate) {
    REQUIRE_TOOL("sox");
    expect_peer_files_load(
        [](int rate_hz, const std::string& raw, const std::string& voc) {
            return "sox -t raw -r " + std::to_string(rate_hz) + " -e unsigned -b 8 -c 1 " +
                   quoted(raw) + " " + quoted(voc);
        },
        false);
}

TEST(InteropFfmpeg, ItsVocFilesWithContinuationBlocksLoadWhole) {
    REQUIRE_TOOL("ffmpeg");
    // ffmpeg writes a short first block and continues the sound in blocks of type 2.
    expect_peer_files_load(
        [](int rate_hz, const std::string& raw, const std::string& voc) {
            return "ffmpeg -v error -y -f u8 -ar " + std::to_string(rate_hz) + " -ac 1 -i " +
                   quoted(raw) + " -c:a pcm_u8 -f voc " + quoted(voc);
        },
        true);
}

// Runs Octave on script in dir, with sound, figure and plot as no-ops (no display, no sound
// card); returns its exit status.
Shell octave(const TempDir& dir, const std::string& script) {
    std::filesystem::create_directories(dir.path() / "stubs");
    for (const char* name : {"sound", "figure", "plot"}) {
        std::ofstream stub(dir.path() / "stubs" / (std::string(name) + ".m"));
        stub << "function varargout = " << name
             << "(varargin)\n  varargout = cell(1, nargout);\nend\n";
    }
    std::ofstream(dir.file("check.m")) << script;
    return run("cd " + quoted(dir.path().string()) +
               " && octave-cli --no-init-file --no-window-system --quiet --eval "
               "\"addpath('stubs'); warning('off', 'all'); check\" </dev/null");
}

// Octave's own text of a sound, written here as one row: the vector the export must build.
std::string octave_vector(const std::vector<std::int8_t>& sound) {
    std::string text = "[";
    for (const std::int8_t s : sound) text += std::to_string(s) + ",";
    return text + "]";
}

TEST(InteropOctave, TheMatlabScriptBuildsTheSamples) {
    REQUIRE_TOOL("octave-cli");
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{40000}}) {
        TempDir dir;
        const std::vector<std::int8_t> sound = test_sound(n);
        {
            InDirectory in(dir.path());
            export_matlab(sound.data(), static_cast<std::uint16_t>(n));
        }
        std::ofstream(dir.file("expected.m")) << "ex = " << octave_vector(sound) << "';\n";
        const Shell result =
            octave(dir,
                   "expected;\n"
                   "source('voc.m');\n"
                   "if isempty(ex), ok = isempty(voc) && isempty(y);\n"
                   "else ok = isequal(size(voc), [numel(ex) 1]) && isequal(voc, ex) && ...\n"
                   "  max(abs(y - abs(fft(ex)).^2)) <= 1e-6 * max(1, max(y)); end\n"
                   "exit(ok == 0);\n");
        EXPECT_EQ(result.status, 0) << n << " samples: " << result.output;
    }
}

TEST(InteropOctave, TheTextExportLoads) {
    REQUIRE_TOOL("octave-cli");
    TempDir dir;
    const std::vector<std::int8_t> sound = test_sound(5000);
    {
        InDirectory in(dir.path());
        export_text(sound.data(), 5000);
    }
    std::ofstream(dir.file("expected.m")) << "ex = " << octave_vector(sound) << "';\n";
    const Shell result = octave(dir,
                                "expected;\n"
                                "x = load('-ascii', 'voc.m');\n"
                                "exit(~isequal(x, ex));\n");
    EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
