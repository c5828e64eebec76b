// The trace of a take: the rule's decisions, the stages of each frame against the recogniser's
// own matrix, and the distances' shares frame by frame.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "explain/explain.h"
#include "explain/json_text.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/methods.h"
#include "voicelib/recognizer.h"
#include "voicelib/templates_file.h"

namespace {

// Blocks of 80 samples, each loud (a square wave of 20) or quiet (silence).
std::vector<std::int8_t> blocks(const std::vector<bool>& loud) {
    // A loud block has energy 80 x 20 = 1600 and a quiet one 0, so neither is near the level that
    // divides them.
    std::vector<std::int8_t> s;
    for (const bool l : loud)
        for (int i = 0; i < endpoint::block_size; ++i)
            s.push_back(static_cast<std::int8_t>(l ? (i % 2 == 0 ? 20 : -20) : 0));
    return s;
}

// A voiced sound: two tones, growing, with a little noise of a fixed seed.
std::vector<std::int8_t> vowel(std::size_t n, double f1, double f2) {
    // The noise comes from a generator with a fixed seed, so equal arguments give equal samples,
    // which the bit-for-bit comparisons need.
    std::vector<std::int8_t> s(n);
    unsigned seed = 7;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double t = static_cast<double>(i) / 8000.0;
        const double v = 40 * std::sin(2 * M_PI * f1 * t) + 25 * std::sin(2 * M_PI * f2 * t) +
                         static_cast<double>((seed >> 16) % 7) - 3;
        // The sum stays within 40 + 25 + 3 = 68 and the gain grows from 400 / n to just under (n +
        // 400) / n. At n = 2500 the peak is below 79, which fits 8 bits; a much shorter n could
        // overflow.
        s[i] = static_cast<std::int8_t>(v * static_cast<double>(i + 400) / static_cast<double>(n));
    }
    return s;
}

TEST(Explain, TheRuleRecordsItsRestartsAndItsEnd) {
    std::vector<bool> loud(45, false);
    for (int b = 4; b < 24; ++b) loud[b] = true;
    const auto s = blocks(loud);
    const endpoint::Cut cut = endpoint::cut(s.data(), s.size());
    ASSERT_TRUE(cut.ended);
    ASSERT_EQ(cut.decisions.size(), 3u);
    // Each decision's sample is the end of the block after the one judged, (block + 2) x 80. Quiet
    // block 0 restarts at 160 and quiet block 2 at 320, where the loud run starts. That run ends
    // with block 23, and the eleventh quiet block after it, 34, ends the take at 36 x 80 = 2880.
    const endpoint::Decision want[] = {{endpoint::Verdict::restart, 0, 160},
                                       {endpoint::Verdict::restart, 2, 320},
                                       {endpoint::Verdict::end, 34, 2880}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cut.decisions[i].verdict, want[i].verdict) << i;
        EXPECT_EQ(cut.decisions[i].block, want[i].block) << i;
        EXPECT_EQ(cut.decisions[i].sample, want[i].sample) << i;
    }
    EXPECT_EQ(cut.start + cut.length, 2880u);
    // Silence only: restarts, no end.
    const auto quiet = blocks(std::vector<bool>(10, false));
    const endpoint::Cut none = endpoint::cut(quiet.data(), quiet.size());
    EXPECT_FALSE(none.ended);
    for (const auto& d : none.decisions) EXPECT_EQ(d.verdict, endpoint::Verdict::restart);
}

TEST(Explain, FramesAndMatrixAreTheRecognisersBitForBit) {
    const auto word = vowel(3000, 500, 1500);
    // The 800 samples of lead-in are what cut_start must report; 128 is zero in the card's
    // unsigned format.
    std::vector<std::uint8_t> heard(800, 128);  // silence before the word, in card format
    for (const auto v : word) heard.push_back(static_cast<std::uint8_t>(v + 128));
    const explain::TRACE t = explain::trace_of("w", false, heard, word.data(),
                                               static_cast<std::uint16_t>(word.size()), true);
    ASSERT_TRUE(t.analysed);
    EXPECT_EQ(t.cut_start, 800u);
    float matrix[frame_count][feature_order];
    signal_feature(word.data(), static_cast<std::uint16_t>(word.size()), matrix);
    // memcmp compares the stored bits, so a difference in the last place, which a tolerance would
    // hide, fails here.
    EXPECT_EQ(std::memcmp(matrix, t.feature, sizeof matrix), 0);
    // Whole-number division: 2700 / 14 is 192, so frame 1 covers samples 192 to 491 and
    // neighbouring frames overlap.
    const std::uint16_t shift = (3000 - 300) / 14;
    for (int f = 0; f < frame_count; ++f) {
        EXPECT_EQ(t.frames[f].first, f * shift);
        EXPECT_EQ(t.frames[f].last, f * shift + 299);
        EXPECT_EQ(std::memcmp(t.frames[f].cepstrum, matrix[f], sizeof matrix[f]), 0) << f;
        EXPECT_GT(t.frames[f].r[0], 0.0f);
    }
    // Too short: traced, not analysed.
    const explain::TRACE short_one = explain::trace_of("s", false, heard, word.data(), 799, true);
    EXPECT_FALSE(short_one.analysed);
}

TEST(Explain, TheDecisionIsRecognizesAndItsSharesAddUpToTheDistances) {
    TEMPLATE_SET set;
    const std::pair<double, double> tones[] = {{500, 1500}, {700, 1100}, {300, 2500}};
    const int slots[] = {2, 5, 8};
    for (int i = 0; i < 3; ++i) {
        const auto s = vowel(2500, tones[i].first, tones[i].second);
        signal_feature(s.data(), 2500, set.reference[slots[i]]);
        set.in_use[slots[i]] = 1;
    }
    const auto word = vowel(2800, 520, 1450);
    std::vector<std::uint8_t> heard;
    for (const auto v : word) heard.push_back(static_cast<std::uint8_t>(v + 128));
    explain::TRACE t = explain::trace_of("w", false, heard, word.data(), 2800, true);
    float store[template_slots][frame_count][feature_order] = {};
    reference = store;
    explain::decide(t, set);
    EXPECT_EQ(reference, store);  // the recogniser's store is given back
    const explain::DECISION& d = t.decision;
    std::memcpy(feature, t.feature, sizeof feature);
    reference = const_cast<float(*)[frame_count][feature_order]>(set.reference);
    std::memcpy(in_use, set.in_use, sizeof in_use);
    EXPECT_EQ(d.slot, recognize());
    EXPECT_EQ(d.nearest, d.slot);
    for (int k = 0; k < template_slots; ++k)
        if (d.trained[k]) {
            EXPECT_EQ(d.distance[k], distortion(set.reference[k], t.feature));
        }
    ASSERT_GE(d.runner_up, 0);
    EXPECT_LE(d.distance[d.nearest], d.distance[d.runner_up]);
    EXPECT_EQ(d.margin(), static_cast<double>(d.distance[d.runner_up]) - d.distance[d.nearest]);
    const int which[] = {d.nearest, d.runner_up};
    for (int w = 0; w < 2; ++w) {
        double sum = 0;
        for (const double share : d.share[w]) {
            EXPECT_GE(share, 0.0);
            sum += share;
        }
        EXPECT_EQ(sum, static_cast<double>(d.distance[which[w]])) << w;
    }
    ini();
}

TEST(Explain, NumbersReadBackTheSame) {
    // The values include a small negative one with an exponent and the largest finite float; each
    // must survive the trip through text unchanged.
    for (const float v : {0.1f, -1.5e-7f, 3.4028235e38f, 0.0f}) {
        const std::string text = programs::json_float(v);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
    EXPECT_EQ(programs::json_float(0.1f), "0.1");
    // JSON has no notation for NaN or infinity, so both are written as null.
    EXPECT_EQ(programs::json_float(NAN), "null");
    EXPECT_EQ(programs::json_double(INFINITY), "null");
}

// A word lost at its pause: the rule waits in silence, drops 12 loud blocks, then 14 (15 are
// needed), and the end of input ends the recording, which holds what the card took after the
// last sample logged. The cut lies where the rule last started, and the trace says why.
TEST(Explain, ALostWordIsCutWhereTheRuleLastStartedAndSaysWhy) {
    std::vector<bool> loud(8, false);
    loud.insert(loud.end(), 12, true);
    loud.insert(loud.end(), 2, false);
    loud.insert(loud.end(), 14, true);
    loud.insert(loud.end(), 40, false);
    const auto sound = blocks(loud);
    std::vector<std::uint8_t> heard;
    for (const auto v : sound) heard.push_back(static_cast<std::uint8_t>(v + 128));
    const std::vector<std::int8_t> recording(80, 0);
    const explain::TRACE t = explain::trace_of("w", false, heard, recording.data(), 80, false);
    std::vector<std::uint16_t> dropped;
    for (const auto& d : t.rule.decisions)
        if (d.loud_blocks > 0) dropped.push_back(d.loud_blocks);
    EXPECT_EQ(dropped, (std::vector<std::uint16_t>{12, 14}));
    ASSERT_FALSE(t.rule.decisions.empty());
    EXPECT_EQ(t.cut_start, std::min(t.rule.decisions.back().sample, heard.size()));
    EXPECT_NE(explain::hint(t).find("stopped at a pause after 0.14 s"), std::string::npos)
        << explain::hint(t);

    const explain::IMAGE image = explain::draw(t, 1000, 760, false);
    std::vector<std::string> texts;
    for (const auto& l : image.labels) texts.push_back(l.text);
    const auto count = [&](const std::string& text) {
        return std::count(texts.begin(), texts.end(), text);
    };
    EXPECT_EQ(count("12 loud blocks, 15 needed"), 1);
    EXPECT_EQ(count("14 loud blocks, 15 needed"), 1);
    // The silence before the runs and after them: one span each, not a tick per restart.
    EXPECT_EQ(count("waiting for speech"), 2);
    EXPECT_NE(image.title.find("the rule never ended it"), std::string::npos) << image.title;
}

// The PNG's text: no label covers another (a tick's number and the unit at the axis's end
// included), and the heat map names its rows c1 to c10.
TEST(Explain, NoLabelOfThePictureCoversAnother) {
    TEMPLATE_SET set;
    const std::pair<double, double> tones[] = {{500, 1500}, {700, 1100}, {300, 2500}};
    for (int i = 0; i < 3; ++i) {
        const auto s = vowel(2500, tones[i].first, tones[i].second);
        signal_feature(s.data(), 2500, set.reference[i * 3]);
        set.in_use[i * 3] = 1;
    }
    for (const std::size_t silence : {800u, 4800u, 7200u}) {
        SCOPED_TRACE(silence);
        const auto word = vowel(2800, 520, 1450);
        std::vector<std::uint8_t> heard(silence, 128);
        for (const auto v : word) heard.push_back(static_cast<std::uint8_t>(v + 128));
        heard.insert(heard.end(), 1200, 128);
        explain::TRACE t = explain::trace_of("w", false, heard, word.data(), 2800, true);
        explain::decide(t, set);
        const explain::IMAGE image = explain::draw(t, 1000, 760, false);
        const auto& labels = image.labels;
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const auto &a = labels[i], &b = labels[j];
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << "'" << a.text << "' covers '" << b.text << "'";
            }
        for (int row = 1; row <= feature_order; ++row) {
            const std::string name = "c" + std::to_string(row);
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const explain::LABEL& l) {
                return l.text == name;
            })) << name;
        }
    }
    ini();
}

// FNV-1a over a picture's pixels.
std::uint64_t digest(const explain::IMAGE& image) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint32_t c : image.pixels)
        for (int shift = 0; shift < 24; shift += 8) {
            h ^= (c >> shift) & 255;
            h *= 1099511628211ull;
        }
    return h;
}

// A word of 2800 samples after 0.6 s of silence, decided against three templates: as a template
// set, or as a vocabulary of one take a slot under method.
explain::TRACE decided_take(bool over_vocabulary = false,
                            voicelib::Method method = voicelib::Method::seed) {
    TEMPLATE_SET set;
    const std::pair<double, double> tones[] = {{500, 1500}, {700, 1100}, {300, 2500}};
    for (int i = 0; i < 3; ++i) {
        const auto s = vowel(2500, tones[i].first, tones[i].second);
        signal_feature(s.data(), 2500, set.reference[i * 3]);
        set.in_use[i * 3] = 1;
    }
    const auto word = vowel(2800, 520, 1450);
    std::vector<std::uint8_t> heard(4800, 128);
    for (const auto v : word) heard.push_back(static_cast<std::uint8_t>(v + 128));
    heard.insert(heard.end(), 1200, 128);
    explain::TRACE t = explain::trace_of("w", false, heard, word.data(), 2800, true);
    if (over_vocabulary) {
        voicelib::VOCABULARY v = voicelib::vocabulary_of(set);
        v.settings.method = method;
        explain::decide(t, v);
    } else {
        explain::decide(t, set);
    }
    ini();
    return t;
}

// Over a vocabulary of one take a slot, the seed's method decides as the template set does, to
// the frame shares; dtw's warps hold the paths and each step's share adds up to the distance, and
// their picture keeps every label apart.
TEST(Explain, AVocabularyDecidesAsTheSetAndItsWarpsAddUp) {
    const explain::TRACE set = decided_take();
    const explain::TRACE seed = decided_take(true);
    const explain::DECISION &a = set.decision, &b = seed.decision;
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_EQ(a.nearest, b.nearest);
    EXPECT_EQ(a.runner_up, b.runner_up);
    for (int k = 0; k < template_slots; ++k)
        if (a.trained[k]) {
            EXPECT_EQ(a.distance[k], b.distance[k]) << k;
        }
    EXPECT_EQ(0, std::memcmp(a.share, b.share, sizeof a.share));
    EXPECT_FALSE(b.warps());

    const explain::TRACE dtw = decided_take(true, voicelib::Method::dtw);
    const explain::DECISION& d = dtw.decision;
    ASSERT_TRUE(d.warps());
    EXPECT_EQ(explain::panels_of(dtw), explain::panel_count + 2);
    EXPECT_EQ(explain::panels_of(set), explain::panel_count);
    const int slots[2] = {d.nearest, d.runner_up};
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        const auto& warped = d.warped[w];
        EXPECT_EQ(warped.slot, slots[w]);
        EXPECT_EQ(warped.warp.distance, d.distance[slots[w]]);
        ASSERT_FALSE(warped.warp.path.empty());
        EXPECT_EQ(warped.warp.path.front(), std::make_pair(0, 0));
        EXPECT_EQ(warped.warp.path.back(), std::make_pair(frame_count - 1, frame_count - 1));
        ASSERT_EQ(warped.share.size(), warped.warp.path.size());
        double total = 0;
        for (const double share : warped.share) total += share;
        EXPECT_NEAR(total, warped.warp.distance, 1e-5 * warped.warp.distance);
    }
    const explain::IMAGE image = explain::draw(dtw, 1000, 1060, false);
    const auto& labels = image.labels;
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const auto &p = labels[i], &q = labels[j];
            const bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x ||
                               p.y + p.height <= q.y || q.y + q.height <= p.y;
            EXPECT_TRUE(apart) << "'" << p.text << "' covers '" << q.text << "'";
        }
}

// The whole picture on the screen stays what it was when its five panels were drawn in one
// piece: the pixels of a decided take and of a lost word, pinned. (Only the screen's: the
// paper's labels are drawn in whatever sans-serif font the system has.)
TEST(Explain, TheWholePictureIsDrawnAsItWas) {
    const explain::TRACE decided = decided_take();
    std::vector<bool> loud(8, false);
    loud.insert(loud.end(), 12, true);
    loud.insert(loud.end(), 2, false);
    loud.insert(loud.end(), 14, true);
    loud.insert(loud.end(), 40, false);
    std::vector<std::uint8_t> lost_heard;
    for (const auto v : blocks(loud)) lost_heard.push_back(static_cast<std::uint8_t>(v + 128));
    const std::vector<std::int8_t> recording(80, 0);
    const explain::TRACE lost =
        explain::trace_of("w", false, lost_heard, recording.data(), 80, false);

    EXPECT_EQ(digest(explain::draw(decided, 640, 416, true)), 14666253431033079536ull);
    EXPECT_EQ(digest(explain::draw(lost, 640, 416, true)), 2130548999972988890ull);
}

// The PNG file holds the picture's pixels exactly, whatever filter and level write it: read
// back, each pixel is the one drawn.
TEST(Explain, ThePngFileReadsBackAsThePictureDrawn) {
    const explain::TRACE t = decided_take();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(explain::write_png(file, t));
    std::rewind(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_stdio(&image, file), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    std::fclose(file);
    const explain::IMAGE drawn =
        explain::draw(t, static_cast<int>(image.width), static_cast<int>(image.height), false);
    ASSERT_EQ(rgb.size(), drawn.pixels.size() * 3);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
        const std::uint32_t read = (std::uint32_t{rgb[i * 3]} << 16) |
                                   (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
        differ += read != (drawn.pixels[i] & 0xFFFFFF);
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(image.width, 1000u);
}

// One panel on the screen fills the picture: what it draws reaches to within a few pixels of
// each edge (less than a character cell of the terminal), and each panel draws something else.
TEST(Explain, APanelOnTheScreenFillsThePicture) {
    for (const explain::TRACE& t : {decided_take(), decided_take(true, voicelib::Method::dtw)}) {
        std::vector<std::uint64_t> seen;
        for (int k = 0; k < explain::panels_of(t); ++k) {
            SCOPED_TRACE(k);
            const explain::IMAGE image = explain::draw_panel(t, k, 640, 448, true);
            int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (image.pixels[static_cast<std::size_t>(y) * image.width + x] != 0)
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                        y1 = std::max(y1, y);
            EXPECT_LE(x0, 6);
            EXPECT_LE(y0, 6);
            EXPECT_GE(x1, image.width - 7);
            EXPECT_GE(y1, image.height - 7);
            EXPECT_TRUE(image.labels.empty());
            seen.push_back(digest(image));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    }
}

}  // namespace
