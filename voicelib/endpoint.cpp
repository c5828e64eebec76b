#include "voicelib/endpoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace endpoint {

std::uint16_t block_energy(const std::int8_t* block) {
    std::uint16_t eng = 0;
    for (std::uint16_t i = 0; i < block_size; ++i) {
        eng = static_cast<std::uint16_t>(eng + std::abs(static_cast<int>(block[i])));
    }
    return eng;
}

const char* mark_name(Mark mark) {
    return mark == Mark::floor ? "floor" : "seed";
}

bool parse_mark(std::string_view name, Mark& mark) {
    if (name == "seed") {
        mark = Mark::seed;
    } else if (name == "floor") {
        mark = Mark::floor;
    } else {
        return false;
    }
    return true;
}

std::uint16_t Rule::mark() const {
    if (kind == Mark::seed) return loud_threshold;
    if (least_sum == UINT32_MAX) return floor_least_mark;
    // 2 x (least_sum / floor_blocks), in whole numbers.
    const std::uint32_t twice_floor = least_sum / (floor_blocks / 2);
    return static_cast<std::uint16_t>(
        std::min<std::uint32_t>(std::max<std::uint32_t>(floor_least_mark, twice_floor), 0xFFFF));
}

Verdict Rule::judge(std::uint16_t energy) {
    const std::uint16_t mark_now = mark();
    if (kind == Mark::floor) {
        // The block joins the floor's window after it is judged against the mark before it.
        const std::uint32_t at = recent_count % floor_blocks;
        recent_sum = recent_sum - recent[at] + energy;
        recent[at] = energy;
        if (++recent_count >= floor_blocks) least_sum = std::min(least_sum, recent_sum);
    }
    seen.loudest = std::max(seen.loudest, energy);
    if (seen.judged++ == 0) run_at_once = energy > mark_now;
    if (energy > mark_now) {
        ++seen.loud_blocks;
        quiet_run = 0;
        ++blocks;
        return Verdict::go_on;
    }
    ++quiet_run;
    if (blocks < speech_minimum) {
        if (blocks > 0) {
            if (run_at_once) seen.false_start_at_once = blocks;
            ++seen.false_starts;
            seen.longest_false_start = std::max(seen.longest_false_start, blocks);
            seen.last_false_start = blocks;
            seen.blocks_after_false_start = 0;
        }
        // The judged block and the one that had arrived after it go.
        if (seen.false_starts > 0) seen.blocks_after_false_start += 2;
        blocks = 0;
        quiet_run = 0;
        run_at_once = false;
        return Verdict::restart;
    }
    if (quiet_run > end_run) return Verdict::end;
    ++blocks;
    return Verdict::go_on;
}

Cut cut(const std::int8_t* samples, std::size_t count, std::size_t max_samples, Mark mark) {
    Cut result;
    for (std::size_t b = 0; (b + 1) * block_size <= count; ++b) {
        result.energies.push_back(block_energy(samples + b * block_size));
    }
    Rule rule;
    rule.kind = mark;
    result.marks.assign(result.energies.size(), 0);
    std::vector<bool> judged(result.energies.size(), false);
    // A block the rule did not judge shows the mark in force when it arrived.
    const auto fill_marks = [&] {
        Rule fresh;
        fresh.kind = mark;
        std::uint16_t in_force = fresh.mark();
        for (std::size_t b = 0; b < result.marks.size(); ++b) {
            if (judged[b]) {
                in_force = result.marks[b];
            } else {
                result.marks[b] = in_force;
            }
        }
    };
    std::size_t start = 0;
    // Block rule.blocks is judged once a sample of the block after it is in, and only while
    // the recording has room for it: a full recording waits for a key.
    for (;;) {
        const std::size_t next_end = std::size_t{rule.blocks + 1u} * block_size;
        if (start + next_end >= count || next_end >= max_samples) break;
        const std::size_t b = start / block_size + rule.blocks;
        const std::uint16_t loud_blocks = rule.blocks;
        result.marks[b] = rule.mark();
        judged[b] = true;
        const Verdict v = rule.judge(result.energies[b]);
        if (v == Verdict::restart) {
            start += next_end + block_size;  // the judged block and the one that had arrived
            result.decisions.push_back({v, b, start, loud_blocks});
        } else if (v == Verdict::end) {
            result.ended = true;
            result.start = start;
            result.length = std::min({next_end + block_size, count - start, max_samples});
            result.decisions.push_back({v, b, start + result.length});
            result.seen = rule.seen;
            fill_marks();
            return result;
        }
    }
    result.seen = rule.seen;
    fill_marks();
    result.start = std::min(start, count);
    result.length = std::min(count - result.start, max_samples);
    return result;
}

namespace {

std::string formatted(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char line[320];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    return line;
}

// A gain in whole dB that brings a loudest block of energy peak to twice weak_peak_times the
// mark (energies grow as the amplitude), at least 6 dB.
double gain_to_try_db(std::uint16_t peak) {
    const double wanted = 2.0 * weak_peak_times * loud_threshold;
    return std::max(6.0, std::ceil(20.0 * std::log10(wanted / std::max<double>(peak, 1.0))));
}

}  // namespace

std::string why(const Seen& seen, Stop stop, std::size_t kept, double rate_hz, bool too_short) {
    if (rate_hz <= 0 || seen.device_lost) return {};
    const double block_s = block_size / rate_hz;
    // The sound was on when the recording began and a pause cut it: the take heard the end of
    // a word begun before it.
    const bool began_before =
        seen.false_start_at_once > 0 && seen.false_start_at_once >= seen.longest_false_start;
    if (!too_short) {
        // A pause shorter than the one that ends a word restarted the recording, and the word
        // came right after it: what was said before the pause is not in the take.
        if (seen.false_starts == 0 || seen.last_false_start < 3 ||
            seen.blocks_after_false_start > end_run + 1u)
            return {};
        if (began_before && seen.false_starts == 1)
            return formatted(
                "the sound was already on when the recording began, and a short pause after "
                "%.2f s of it started the recording again; what was said before the pause is "
                "not in the take: begin the word once the prompt shows",
                seen.last_false_start * block_s);
        return formatted(
            "the recording started again at a short pause after %.2f s of sound and kept only "
            "what came after it; say the word without a pause, or a little slower",
            seen.last_false_start * block_s);
    }
    // Not a sound at all: no microphone, which the devices say themselves.
    if (seen.loudest == 0) return {};
    // Next to nothing: no level would make a word of it; the microphone is muted, or not the
    // one spoken into.
    if (seen.loudest * 10u < loud_threshold) {
        return formatted(
            "nothing was heard (the loudest sound was %.0f %% of the level that starts a "
            "recording): the microphone is muted, or not the one spoken into; unmute it, or "
            "pick another (--list-devices shows them, --input NAME takes one)",
            100.0 * seen.loudest / loud_threshold);
    }
    if (seen.loudest <= loud_threshold) {
        return formatted(
            "nothing reached the level that starts a recording (the loudest sound was %.0f %% "
            "of it): the microphone is quiet or muted; unmute it, speak nearer it, or raise its "
            "input level (--mic-gain %.0f)",
            100.0 * seen.loudest / loud_threshold, gain_to_try_db(seen.loudest));
    }
    if (began_before) {
        return formatted(
            "the sound was already on when the recording began, and it stopped at a pause after "
            "%.2f s: the take heard only the end of a word begun before it; begin the word once "
            "the prompt shows",
            seen.false_start_at_once * block_s);
    }
    if (seen.loudest < weak_peak_times * loud_threshold) {
        return formatted("the level was too low: it reached the mark (%.0f) in only %.0f ",
                         loud_threshold, static_cast<double>(seen.loud_blocks)) +
               (seen.loud_blocks == 1 ? "block" : "blocks") +
               formatted(
                   ", with a peak of %.0f, and the word fell apart where it dipped under it; "
                   "speak louder or nearer the microphone, or raise its input level "
                   "(--mic-gain %.0f)",
                   seen.loudest, gain_to_try_db(seen.loudest));
    }
    if (seen.false_starts > 0 && seen.longest_false_start * block_size >= kept) {
        return formatted(
            "the recording stopped at a pause after %.2f s of sound (a word needs %.2f s "
            "before its first pause); say the word without a pause, or a little slower",
            seen.longest_false_start * block_s, speech_minimum * block_s);
    }
    if (stop == Stop::key) {
        return formatted(
            "a key stopped the recording after %.2f s; let the word end by itself (a pause of "
            "%.2f s ends it), and press a key only to give up",
            static_cast<double>(kept) / rate_hz, (end_run + 1) * block_s);
    }
    return formatted("the recording ended after %.2f s; say the word again, a little longer",
                     static_cast<double>(kept) / rate_hz);
}

}  // namespace endpoint
