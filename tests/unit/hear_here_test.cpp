// A take heard in place is heard as in a process of its own: the same recording, the same
// samples the card took, the same outcome and reason; and the program's machine and keys are
// as they were before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "takes/hear_take.h"
#include "temp_dir.h"
#include "voicelib/voice_state.h"
#include "wav_files.h"

namespace {

using test_support::CardTest;

// A word-like sound: silence, a tone that swells and fades, silence.
std::vector<std::int16_t> word(int rate_hz, double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate_hz * seconds), 0);
    const std::size_t from = s.size() / 4, to = s.size() * 3 / 4;
    for (std::size_t i = from; i < to; ++i) {
        const double t = static_cast<double>(i - from) / static_cast<double>(to - from);
        s[i] = static_cast<std::int16_t>(12000 * std::sin(M_PI * t) *
                                         std::sin(2 * M_PI * 440.0 * i / rate_hz));
    }
    return s;
}

struct Heard {
    bool ok = false;
    programs::HEARING hearing;
    std::vector<std::int8_t> recording;
    std::vector<std::uint8_t> heard;
    std::string error;
};

class HearHere : public CardTest {
  protected:
    std::int8_t buffer[sample_buffer_bytes] = {};
};

TEST_F(HearHere, HearsAsAProcessOfItsOwnDoes) {
    const test_support::TempDir dir;
    test_support::write_wav(dir.file("word8.wav"), 8000, SF_FORMAT_PCM_16, word(8000, 1.0));
    test_support::write_wav(dir.file("word16.wav"), 16000, SF_FORMAT_PCM_16, word(16000, 1.2));
    test_support::write_wav(dir.file("silence.wav"), 16000, SF_FORMAT_PCM_16,
                            std::vector<std::int16_t>(16000, 0));
    const struct {
        std::string file;
        bool whole;
    } cases[] = {{"word8.wav", false},
                 {"word16.wav", false},
                 {"word16.wav", true},
                 {"silence.wav", false},
                 {"missing.wav", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.whole ? " whole" : ""));
        Heard apart, here, again;
        apart.ok = programs::hear_apart(dir.file(c.file), c.whole, apart.recording, apart.hearing,
                                        apart.heard, apart.error);
        // A machine that has run already, at another rate, and keys waiting on standard input:
        // neither reaches the hearing, and the keys stay there for the program.
        sample_rate = 11025;
        programs::HEARING before;
        std::string why;
        programs::hear_take(dir.file("word8.wav"), false, buffer, before, why);
        int keys[2];
        ASSERT_EQ(::pipe(keys), 0);
        ASSERT_EQ(::write(keys[1], "xy", 2), 2);
        const int input = ::dup(STDIN_FILENO);
        ::dup2(keys[0], STDIN_FILENO);
        here.ok = programs::hear_here(dir.file(c.file), c.whole, here.recording, here.hearing,
                                      here.heard, here.error);
        again.ok = programs::hear_here(dir.file(c.file), c.whole, again.recording, again.hearing,
                                       again.heard, again.error);
        ::close(keys[1]);
        char left[4] = {};
        EXPECT_EQ(::read(STDIN_FILENO, left, sizeof left), 2);
        EXPECT_STREQ(left, "xy");
        ::dup2(input, STDIN_FILENO);
        ::close(input);
        ::close(keys[0]);
        for (const Heard* h : {&here, &again}) {
            EXPECT_EQ(h->ok, apart.ok);
            EXPECT_EQ(h->error, apart.error);
            EXPECT_EQ(h->hearing.samples, apart.hearing.samples);
            EXPECT_EQ(h->hearing.ended_by_rule, apart.hearing.ended_by_rule);
            EXPECT_EQ(h->recording, apart.recording);
            EXPECT_EQ(h->heard, apart.heard);
        }
        EXPECT_EQ(apart.ok, c.file != "missing.wav") << apart.error;
        if (c.file.rfind("word", 0) == 0) {
            EXPECT_GT(apart.hearing.samples, 2000u);
        }
    }
    // The keys are read again afterwards: a key that comes is seen.
    conio::push_key('k');
    EXPECT_NE(bioskey(1), 0);
    EXPECT_EQ(bioskey(0), 'k');
}

}  // namespace
