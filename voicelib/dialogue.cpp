#include "voicelib/dialogue.h"

#include <string>

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "voicelib/plot.h"

namespace {

constexpr int marker_bar_row = 100;

// Reads one answer of two numbers, "a,b" or, as the volume prompt itself writes it, "a/b";
// returns how many matched (as scanf would match "%d,%d").
int scan_pair(long long* v) {
    std::string line = read_line();
    if (line.find(',') == std::string::npos) {
        if (const auto slash = line.find('/'); slash != std::string::npos) line[slash] = ',';
    }
    return conio::match_numbers(line, v, 2);
}

// Reads one two-number answer: each of first and second (narrowed to 16 bits) is set only when
// the answer has it.
void read_two_numbers(std::int16_t& first, std::int16_t& second) {
    long long v[2] = {0, 0};
    const int matched = scan_pair(v);
    if (matched >= 1) first = static_cast<std::int16_t>(v[0]);
    if (matched >= 2) second = static_cast<std::int16_t>(v[1]);
}

}  // namespace

bool ask_volume(std::int16_t& ii, std::int16_t& jj) {
    con_printf("\nPlease enter  Extension  value (two number:a/b)");
    read_two_numbers(ii, jj);
    if (jj == 0) {
        con_printf("The divisor must not be 0.\n");
        return false;
    }
    return true;
}

bool ask_echo(std::uint16_t count, std::int16_t& ii, std::int16_t& jj) {
    con_printf("\nPlease enter  echo volume ratio (0-100 percent)");
    std::int16_t ratio = jj;
    const bool ratio_given = read_number(ratio);
    con_printf("\nPlease enter  echo delay time (total sampling no. is %u )",
               static_cast<unsigned>(count));
    std::int16_t delay = ii;
    const bool delay_given = read_number(delay);
    if (!ratio_given || !delay_given) {
        // Both are asked, so the answers after them stay in step; nothing changes.
        con_printf("The echo needs a number for its ratio and one for its delay.\n");
        return false;
    }
    jj = ratio;
    ii = delay;
    return true;
}

bool ask_speed(const char* prompt, const char* refusal, std::uint16_t& rate) {
    con_printf("%s", prompt);
    long long typed = rate;
    std::uint16_t narrowed = rate;
    // An answer that is no number is refused as a rate the card cannot play is.
    if (!read_number(narrowed, &typed) || typed < lowest_playable_rate ||
        typed > highest_playable_rate) {
        con_printf("%s", refusal);
        return false;
    }
    rate = narrowed;
    return true;
}

bool cut_dialogue(std::uint16_t count, std::int16_t& ii, std::int16_t& jj,
                  const std::function<std::int16_t(std::uint16_t, std::uint16_t)>& show_and_ask) {
    for (;;) {
        con_printf("\n total sampling no. is %u", static_cast<unsigned>(count));
        con_printf("\nPlease enter low and high  cutting  value (two number)");
        // The bounds are positions 0 to 40000: checked as typed, before they are narrowed.
        long long v[2] = {0, 0};
        const int matched = scan_pair(v);
        const long long low = matched >= 1 ? v[0] : static_cast<std::uint16_t>(ii);
        const long long high = matched >= 2 ? v[1] : static_cast<std::uint16_t>(jj);
        if (low < 0 || low > high || high > count) {
            con_printf("The bounds must be 0 <= low <= high <= %u.\n",
                       static_cast<unsigned>(count));
            if (count == 0) return false;  // only 0,0 lies in no sound: asking again is in vain
            continue;
        }
        ii = static_cast<std::int16_t>(low);
        jj = static_cast<std::int16_t>(high);
        if (show_and_ask(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)) == 1)
            return true;
    }
}

void draw_cut_markers(std::uint16_t low, std::uint16_t high, std::uint16_t count, int end_row) {
    // The markers stand over the columns where the plot drew those samples.
    std::uint16_t step1 = sample_column(low, count);
    const std::uint16_t step2 = sample_column(high, count);
    if (step1 == 0) step1 = 1;
    line(step1, end_row, step1, 0);
    line(step1, marker_bar_row, step2, marker_bar_row);
    line(step2, end_row, step2, 0);
}

void ask_cut_question(std::int16_t& answer) {
    con_printf("\nDo you want to save these values? (1:Yes or 2:No)");
    con_printf("\nPlease enter your choice:(1 or 2) ");
    read_number(answer);
}
