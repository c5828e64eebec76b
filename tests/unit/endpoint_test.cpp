// The end-point rule of recording, heard through microphone files: which blocks make the
// utterance, where it ends, and what a key does.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>

#include "card_fixture.h"
#include "wav_files.h"

namespace {

using test_support::CardTest;
using Samples = std::vector<std::int8_t>;

constexpr int block = 80;

// n blocks of a square wave of amplitude v (energy 80 v).
Samples loud(int n, int v = 40) {
    Samples s;
    for (int i = 0; i < n * block; ++i) s.push_back(static_cast<std::int8_t>(i % 2 ? -v : v));
    return s;
}
Samples quiet(int n) {
    return Samples(static_cast<std::size_t>(n * block), 0);
}

// One block: `first`, then `ones` samples of 1, then zeros (energy |first| + ones).
Samples energy_block(int first, int ones) {
    Samples s(block, 0);
    s[0] = static_cast<std::int8_t>(first);
    for (int i = 1; i <= ones; ++i) s[static_cast<std::size_t>(i)] = 1;
    return s;
}

Samples cat(std::initializer_list<Samples> parts) {
    Samples all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Case {
    const char* name;
    Samples file;
    bool key;  // a key waits (it reaches the recording once the file has been heard)
    std::uint16_t count;
    int file_offset;  // where in the file the recording begins; -1: nothing to compare
};

class EndPoint : public CardTest {
  protected:
    std::uint16_t record(const Samples& file, bool key) {
        test_support::write_wav(dir.file("mic.wav"), 8000, SF_FORMAT_PCM_U8, file);
        std::string error;
        EXPECT_TRUE(audio::open_microphone_file(dir.file("mic.wav"), error)) << error;
        if (key) conio::push_key('k');
        return adc2(buffer.data(), 40000);
    }
    test_support::TempDir dir;
    Samples buffer = Samples(40000);
};

TEST_F(EndPoint, Cases) {
    // A quiet block seen before 15 loud ones restarts the recording; the block that had already
    // arrived after it is dropped with the rest, so the utterance after 14 loud blocks, a quiet
    // one and one more begins at file block 16.
    const Case cases[] = {
        {"15 loud, then silence: 15 + 10 quiet + the ending one + one more", cat({loud(15)}), false,
         2160, 0},
        {"14 loud, a quiet one: restart", cat({loud(14), quiet(2), loud(15, 70)}), false, 2160,
         16 * block},
        {"a loud block resets the quiet run", cat({loud(15), quiet(10), loud(1), quiet(5)}), false,
         38 * block, 0},
        {"energy 200 is quiet", cat({loud(14), energy_block(127, 73), quiet(1), loud(15, 70)}),
         false, 2160, 16 * block},
        {"energy 201 is loud", cat({loud(14), energy_block(127, 74)}), false, 2160, 0},
        {"-128 adds 128", cat({loud(14), energy_block(-128, 73)}), false, 2160, 0},
        {"longer than the buffer: 40000, then the key", loud(600), true, 40000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::uint16_t count = record(c.file, c.key);
        EXPECT_EQ(count, c.count);
        Samples expected(c.file.begin() + c.file_offset, c.file.end());
        expected.resize(count, 0);  // the file is followed by silence
        EXPECT_EQ(Samples(buffer.begin(), buffer.begin() + count), expected);
    }
}

TEST_F(EndPoint, OnlySilenceKeepsRestartingUntilTheKey) {
    // Loud stretches shorter than 15 blocks are dropped like the silence around them.
    const std::uint16_t count =
        record(cat({quiet(20), loud(14), quiet(3), loud(5), quiet(20)}), true);
    // What is left is what arrived since the last restart: at most the two blocks that make
    // the next examination (the second may arrive in the key test itself).
    EXPECT_LE(count, 2 * block);
    EXPECT_EQ(count % block, 0);
    for (int i = 0; i < count; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0);
}

TEST_F(EndPoint, EachRecordingContinuesInTheFile) {
    const Samples file = cat({loud(15, 50), quiet(20), loud(15, 90), quiet(20)});
    EXPECT_EQ(record(file, false), 2160);
    test_support::drain_console_keys();           // the menu's read between two recordings
    EXPECT_EQ(adc2(buffer.data(), 40000), 2160);  // the second word, not the first again
    for (int i = 0; i < 15 * block; ++i)
        ASSERT_EQ(std::abs(buffer[static_cast<std::size_t>(i)]), 90) << i;
}

TEST_F(EndPoint, KeysStopTheRecordingAndOnAPipeOnlyTheFirstIsTaken) {
    // Standard input here is not a terminal: the drain takes the key that stopped the
    // recording; what follows stays for the next ordinary read, as a script's next input.
    for (char k : {'a', 'b', 'c'}) conio::push_key(static_cast<std::uint8_t>(k));
    EXPECT_LE(record(quiet(10), false), 2 * block);
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(getch(), 'b');
}

TEST_F(EndPoint, OtherFilesAreResampledToTheCardRate) {
    // 0.3 s of a 500 Hz tone at half scale, 16-bit at 16000 Hz, then 0.2 s of silence.
    std::vector<short> pcm(8000, 0);
    for (int i = 0; i < 4800; ++i)
        pcm[static_cast<std::size_t>(i)] =
            static_cast<short>(16384 * std::sin(2 * M_PI * 500 * i / 16000.0));
    test_support::write_wav(dir.file("tone.wav"), 16000, SF_FORMAT_PCM_16, pcm);
    std::string error;
    ASSERT_TRUE(audio::open_microphone_file(dir.file("tone.wav"), error)) << error;
    const std::uint16_t count = adc2(buffer.data(), 40000);
    // 2400 samples of tone at 8000 Hz: 30 loud blocks, then the end run.
    EXPECT_NEAR(count, 42 * block, block);
    int peak = 0;
    for (int i = 0; i < 2400; ++i)
        peak = std::max(peak, std::abs(int{buffer[static_cast<std::size_t>(i)]}));
    EXPECT_NEAR(peak, 64, 2);
}

TEST_F(EndPoint, UnreadableMicrophoneFilesAreRefused) {
    std::string error;
    EXPECT_FALSE(audio::open_microphone_file(dir.file("missing.wav"), error));
    EXPECT_FALSE(error.empty());
    std::FILE* junk = std::fopen(dir.file("junk.wav").c_str(), "wb");
    std::fputs("not a sound file at all", junk);
    std::fclose(junk);
    error.clear();
    EXPECT_FALSE(audio::open_microphone_file(dir.file("junk.wav"), error));
    EXPECT_FALSE(error.empty());
}

// A microphone that paces the card as a real device does: its sound arrives in bursts of `burst`
// samples, each when the card's time has reached it, and the card may take only what has arrived.
class BurstMicrophone final : public audio::Microphone {
  public:
    BurstMicrophone(Samples sound, std::size_t burst) : sound_(std::move(sound)), burst_(burst) {}
    std::size_t available(double) override {
        const std::uint64_t bursts = pc::now_us() / (burst_ * 125) + 1;
        const std::uint64_t arrived =
            std::min<std::uint64_t>(bursts * burst_, sound_.size() + 100000);
        return arrived > taken_ ? arrived - taken_ : 0;
    }
    std::uint8_t capture(double) override {
        const std::size_t i = taken_++;
        return i < sound_.size() ? static_cast<std::uint8_t>(sound_[i] + 128) : 128;
    }

  private:
    Samples sound_;
    std::size_t burst_;
    std::size_t taken_ = 0;
};

// However the sound arrives, in pieces of a block or less or of many blocks at once, a
// restart drops only the block judged and the one after it: the word after a false start is
// kept whole.
TEST_F(EndPoint, ADevicePacedMicrophoneRecordsAsAFileDoes) {
    const Samples sound = cat({quiet(3), loud(14), quiet(2), loud(20, 70), quiet(15)});
    const std::uint16_t from_file = record(sound, false);
    const Samples file_recording(buffer.begin(), buffer.begin() + from_file);
    const endpoint::Cut cut = endpoint::cut(sound.data(), sound.size());
    ASSERT_EQ(from_file, cut.length);
    for (const std::size_t burst : {42, 80, 160, 800, 2000}) {
        SCOPED_TRACE(burst);
        SetUp();
        audio::set_microphone(std::make_unique<BurstMicrophone>(sound, burst));
        conio::set_key_gate([] { return false; });  // only the end-point rule ends it
        const std::uint16_t count = adc2(buffer.data(), 40000);
        EXPECT_EQ(count, from_file);
        EXPECT_EQ(Samples(buffer.begin(), buffer.begin() + count), file_recording);
    }
}

// Why a take failed, from what the rule saw over a recording of the file (then a key, which
// reaches it once the file has been heard): each case the line's key words, or no line. Each
// quiet block restarts the recording and drops the block after it, so the loud runs begin on
// even blocks, to be judged whole.
TEST_F(EndPoint, TheReasonOfAFailedTakeComesFromWhatTheRuleSaw) {
    struct Why {
        const char* name;
        Samples file;
        bool too_short;
        std::vector<std::string> words;  // empty: no line
    };
    const Why cases[] = {
        {"a word cut at its first pause: the length of the loud run",
         cat({quiet(4), loud(9), quiet(30)}),
         true,
         {"stopped at a pause after 0.09 s", "a word needs 0.15 s", "without a pause"}},
        {"the longest of several false starts",
         cat({loud(4), quiet(4), loud(12), quiet(30)}),
         true,
         {"after 0.12 s"}},
        {"never loud enough: how near the mark it came",
         cat({loud(20, 2), quiet(20)}),
         true,
         {"nothing reached the level", "80 %", "quiet or muted", "--mic-gain"}},
        {"a word at a low level falls apart where it dips under the mark: the peak and a gain",
         cat({quiet(4), loud(6, 4), quiet(2), loud(8, 4), quiet(30)}),
         true,
         {"level was too low", "the mark (200) in only 14 blocks", "peak of 320", "--mic-gain 14"}},
        {"a sound already on when the recording began, then a pause",
         cat({loud(9), quiet(30)}),
         true,
         {"already on when the recording began", "after 0.09 s", "once the prompt shows"}},
        {"the kept word came after the end of one begun before the recording",
         cat({loud(6), quiet(2), loud(20), quiet(30)}),
         false,
         {"already on when the recording began", "after 0.06 s"}},
        {"next to nothing: a muted microphone or the wrong one, no gain",
         cat({loud(20, 0), energy_block(1, 0), quiet(20)}),
         true,
         {"nothing was heard", "muted", "--list-devices"}},
        {"one loud block at a low level: one block, singular",
         cat({quiet(4), loud(1, 4), quiet(30)}),
         true,
         {"in only 1 block,"}},
        // Not a sound at all: no microphone, or one gone, which the devices say themselves.
        {"silence only", quiet(30), true, {}},
        {"a start dropped right before the kept word",
         cat({quiet(4), loud(6), quiet(2), loud(20), quiet(30)}),
         false,
         {"started again at a short pause after 0.06 s", "kept only what came after it"}},
        {"a noise long before the word is no loss",
         cat({loud(6), quiet(30), loud(20), quiet(30)}),
         false,
         {}},
        {"a whole word, no false start", cat({loud(20), quiet(30)}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::uint16_t count = record(c.file, c.too_short);
        const std::string line =
            endpoint::why(sbaudio::last_seen, sbaudio::last_stop, count, 8000, c.too_short);
        if (c.words.empty()) {
            EXPECT_EQ(line, "");
        }
        for (const std::string& w : c.words) EXPECT_THAT(line, testing::HasSubstr(w));
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST(EndPointWhy, AKeyDuringTheWordAndTheRateOfTheRecording) {
    // A key 0.05 s into a word: what stopped it, and the pause that would have.
    endpoint::Rule rule;
    for (int i = 0; i < 5; ++i) rule.judge(1000);
    EXPECT_THAT(endpoint::why(rule.seen, endpoint::Stop::key, 400, 8000, true),
                testing::AllOf(testing::HasSubstr("a key stopped the recording after 0.05 s"),
                               testing::HasSubstr("a pause of 0.11 s ends it")));
    // Blocks last 80 samples at whatever rate the card records: at 16000 Hz half as long.
    endpoint::Rule cut;
    for (int i = 0; i < 9; ++i) cut.judge(1000);
    cut.judge(0);
    EXPECT_THAT(endpoint::why(cut.seen, endpoint::Stop::key, 0, 16000, true),
                testing::HasSubstr("after 0.04 s"));
    // A microphone that was lost has said so itself: no advice on top, on the level or else.
    endpoint::Rule lost;
    for (int i = 0; i < 5; ++i) lost.judge(150);
    lost.seen.device_lost = true;
    EXPECT_EQ(endpoint::why(lost.seen, endpoint::Stop::key, 0, 8000, true), "");
}

}  // namespace
