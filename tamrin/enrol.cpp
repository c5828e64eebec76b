// tamrin enrol: named words recorded take by take, each take kept as a sound file in a folder of
// labels beside the templates file (FILE.takes/WORD/NN.wav, the layout tameval reads), then the
// takes scored leave-one-out (voicelib/enrolment.h) and written as a templates file of version 2.
//
// The prompts and what each take did go to standard error. On a terminal a key during a
// recording, or after each take, offers to say the take again, skip the word, go back a take or
// quit. Ctrl-C, SIGTERM or the end of input (the end of a --mic file) quit: the templates file is
// left as it was and the takes recorded so far stay in their folder.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/wav_files.h"
#include "platform/conio/conio.h"
#include "platform/files/paths.h"
#include "platform/options.h"
#include "platform/report.h"
#include "takes/recognition_options.h"
#include "tamrin/voice_commands.h"
#include "voicelib/enrolment.h"
#include "voicelib/features.h"
#include "voicelib/method_options.h"
#include "voicelib/methods.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

namespace {

// Builds a set of named word templates from speech: arguments are checked first, then a loop
// records until each word has its takes or is skipped, then the prints of the kept takes are
// scored and saved. The signal handler only raises stop_asked; the key gate turns that flag, or a
// lost microphone, into a key that ends the recording, and the loop then leaves through one shared
// exit. The templates file is written in one place, after the loop, so leaving early cannot touch
// it. Sound files and the lists in memory must change together, which is why a take is taken back
// through drop.
constexpr int most_takes_asked = 20;

// Written by the signal handler and read by the gate, the key question and the recording loop. A
// volatile sig_atomic_t is what a handler may portably set, so the handler does nothing else.
volatile std::sig_atomic_t stop_asked = 0;
void ask_stop(int) {
    stop_asked = 1;
}

using platform::is_folder;
using platform::words_of;

// The number after the highest NN.wav in folder (1 for none): earlier takes are never written
// over.
int next_number(const std::string& folder) {
    // A folder that cannot be opened gives an empty walk through the error code, so the result is
    // 1. With 01.wav and 03.wav present the result is 4: gaps are not filled.
    int highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 4) != ".wav") continue;
        const std::string digits = name.substr(0, name.size() - 4);
        // At most six digits keeps the number well within an int for atoi, and names such as
        // take1.wav do not count.
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::atoi(digits.c_str()));
    }
    return highest + 1;
}

// The print goes into the templates; the path is kept so that dropping the take can remove its
// sound file too.
struct TAKE {
    voicelib::Print print;
    std::string path;
};

// What the user asked for at a key.
enum class Asked { next, again, skip, back, quit };

// Waits until a key it knows is pressed. With after_take false there is no finished take to
// accept, so Enter and the blank are ignored and the question stays open.
Asked ask(bool after_take) {
    std::fprintf(stderr, "  %sr: say it again, s: skip the word, b: back a take, q: quit\n",
                 after_take ? "Enter: next, " : "");
    for (;;) {
        const int key = getch();
        // The gate pushes a key of its own when a signal has come, so the flag is looked at before
        // the key is taken as the user's answer.
        if (stop_asked != 0) return Asked::quit;
        switch (key) {
            case '\r':
            case '\n':
            case ' ':
                if (after_take) return Asked::next;
                break;
            case 'r':
                return Asked::again;
            case 's':
                return Asked::skip;
            case 'b':
                return Asked::back;
            case 'q':
            case 3:
            // 27 is also the key the gate pushes when the microphone is gone, so that case ends
            // here as a quit.
            case 27:
                return Asked::quit;
            default:
                break;
        }
    }
}

// A take dropped at the user's word: its file goes with it.
void drop(std::vector<TAKE>& takes) {
    // The list must not be empty, and the caller lowers its own count of takes. A file that cannot
    // be removed is passed over in silence: the take still leaves the list, and next_number then
    // counts past the file.
    std::error_code error;
    std::filesystem::remove(takes.back().path, error);
    takes.pop_back();
}

}  // namespace

// Returns an empty string for a usable name, else the message to show. The name becomes a folder
// under FILE.takes, so a slash or a dot name would lead out of its place there.
std::string word_name_fault(const std::string& name) {
    if (name.empty()) return "a word's name is empty";
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return "the word '" + platform::shown(name) + "' cannot be a folder's name";
    // The bytes are read as unsigned: as signed chars, those of 0x80 and above would be negative,
    // fall under 0x20 and have accented letters refused.
    for (const unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return "the word '" + platform::shown(name) + "' holds a blank or a control character";
    return {};
}

int enrol_command(int argc, char** argv) {
    std::string templates_file, words_text, takes_text = "3";
    voicelib::METHOD_CHOICE choice;
    std::vector<platform::OPTION> own = {
        {.heading = "usage: tamrin enrol --templates FILE --words \"W1 W2 ...\" [--takes N] "
                    "[--method M] [--cmn] [--endpoint E] [options]\n",
         .name = "--templates",
         .value_name = "FILE",
         .help = "the templates file to write; the takes go to FILE.takes/WORD/NN.wav",
         .set = platform::store_in(templates_file),
         .needs = "a file"},
        {.name = "--words",
         .value_name = "\"W ...\"",
         .help = "the words to enrol (at most 10), in the order asked",
         .set = platform::store_in(words_text),
         .needs = "a list of words"},
        {.name = "--takes",
         .value_name = "N",
         .help = "takes of each word (default 3)",
         .set = platform::store_in(takes_text),
         .needs = "a number"},
    };
    for (platform::OPTION& row : voicelib::method_rows(choice)) own.push_back(row);
    platform::platform_start(argc, argv, "tamrin", own);
    programs::use_endpoint(choice);
    // A write beyond the file-size limit fails as on a full disk, and is said in one line.
    std::signal(SIGXFSZ, SIG_IGN);
    // Gives the exit status, so a check can say its line and return in one statement. The line
    // goes through "%s" because it may hold a percent sign from a name the user typed.
    const auto refuse = [](const std::string& line) {
        platform::report("%s", line.c_str());
        return 1;
    };
    if (templates_file.empty()) platform::bad_usage("no templates file given (--templates FILE)");
    const std::vector<std::string> words = words_of(words_text);
    if (words.empty()) return refuse("no word to enrol (--words \"yes no ...\")");
    // Word k goes into slot k of the vocabulary further down, so more words than slots would write
    // past the end.
    if (words.size() > static_cast<std::size_t>(template_slots))
        return refuse("at most " + std::to_string(template_slots) + " words, not " +
                      std::to_string(words.size()));
    std::set<std::string> seen;
    for (const std::string& w : words) {
        if (const std::string fault = word_name_fault(w); !fault.empty()) return refuse(fault);
        // Two equal words would share one folder of takes and fill two slots with the same name.
        if (!seen.insert(w).second) return refuse("the word '" + w + "' comes twice");
    }
    const int takes = std::atoi(takes_text.c_str());
    // The search for other characters refuses "3x", which atoi would read as 3, and an empty text
    // is refused because atoi gives 0.
    if (takes_text.find_first_not_of("0123456789") != std::string::npos || takes < 1 ||
        takes > most_takes_asked)
        return refuse("--takes takes 1 to " + std::to_string(most_takes_asked) + ", not '" +
                      platform::shown(takes_text) + "'");
    // Fixed before the first take: each print is made with these settings, and the vocabulary
    // records the same ones, so they must not change in between.
    const voicelib::MethodSettings settings = choice.settings_over({});
    // The paths are checked before the microphone is started, so that nobody speaks a whole list
    // of words only to learn that it cannot be kept.
    if (is_folder(templates_file))
        return refuse("the templates file '" + templates_file + "' is a folder");
    const std::string folder = templates_file + ".takes";
    if (platform::path_exists(folder) && !is_folder(folder))
        return refuse("'" + folder + "' is there and is not a folder");
    for (const std::string& w : words)
        if (platform::path_exists(folder + "/" + w) && !is_folder(folder + "/" + w))
            return refuse("'" + folder + "/" + w + "' is there and is not a folder");

    struct sigaction sa {};
    // The flags stay zero, without SA_RESTART, so a blocking call that a signal interrupts may
    // return instead of being resumed, and the flag gets looked at.
    sa.sa_handler = ask_stop;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
    const bool terminal = ::isatty(0) != 0;
    bool mic_file = false;
    // Both spellings count, "--mic FILE" and "--mic=FILE". A sound file is not watched for a lost
    // device, and its end arrives as a key.
    for (int i = 1; i < argc; ++i)
        mic_file = mic_file || std::string_view(argv[i]) == "--mic" ||
                   std::string_view(argv[i]).starts_with("--mic=");
    sample_rate = starting_rate;
    // A missing microphone has been said at start-up (the card would hear silence). One that
    // cannot be opened is known once it is started, as the card starts it at its first block.
    if (!mic_file) {
        audio::listen();
        audio::microphone().start(sample_rate);
        if (microphone_is_gone()) return 1;
    }
    // Shared with the gate by reference: gone is set there and read by the recording loop, and
    // once set it stays set.
    bool key_pushed = false, gone = false;
    auto looked = std::chrono::steady_clock::now();
    // Decides whether keys may reach the program. The device is looked at no more than once in 200
    // ms. After a signal or a loss one key is pushed, a single time, and the gate stays open so
    // that it gets through.
    conio::set_key_gate([&key_pushed, &gone, &looked, terminal, mic_file] {
        if (!mic_file &&
            std::chrono::steady_clock::now() - looked > std::chrono::milliseconds(200)) {
            looked = std::chrono::steady_clock::now();
            gone = gone || microphone_is_gone();
        }
        if (stop_asked != 0 || gone) {
            if (!key_pushed) conio::push_key(27);
            key_pushed = true;
            return true;
        }
        return terminal || audio::keys_pass();
    });

    static std::int8_t buffer[sample_buffer_bytes];
    // Runs parallel to words: kept[k] holds the takes of words[k], and later fills slot k.
    std::vector<std::vector<TAKE>> kept(words.size());
    std::size_t recorded = 0;  // takes written in this run (and not dropped)
    const auto interrupted = [&] {
        platform::report(
            "enrolment stopped: '%s' is left as it was; %zu takes of this run are "
            "kept in '%s'",
            templates_file.c_str(), recorded, folder.c_str());
        return 1;
    };
    std::size_t w = 0;
    // The word moves on only here, once its list is full, or by a skip. A take that is dropped
    // therefore leaves a place that the next turn asks for again, even after the last take of a
    // word.
    while (w < words.size()) {
        auto& mine = kept[w];
        if (static_cast<int>(mine.size()) >= takes) {
            ++w;
            continue;
        }
        std::fprintf(stderr, "say '%s' (%zu of %d)\n", words[w].c_str(), mine.size() + 1, takes);
        audio::listen();
        const std::uint16_t n = adc2(buffer, sample_buffer_bytes);
        // Tested before the reason of the stop: the key pushed for a signal also ends the
        // recording as a key would, and would otherwise lead to the question below.
        if (stop_asked != 0) return interrupted();
        if (sbaudio::last_seen.device_lost || gone) return interrupted();  // said by the device
        Asked asked = Asked::next;
        // A recording ended by a key is not kept, whatever its length, so only earlier takes exist
        // when the question is asked.
        if (sbaudio::last_stop == endpoint::Stop::key) {
            if (!terminal) return interrupted();  // the end of input
            asked = ask(false);
        } else if (n < shortest_utterance) {
            std::fprintf(stderr, "  too short: say it again\n");
            report_recording(n, true);
            // Nothing was added to the list, so the same word and take number are asked for again.
            continue;
        } else {
            report_recording(n, false);
            const std::string dir = folder + "/" + words[w];
            std::error_code made;
            std::filesystem::create_directories(dir, made);
            char name[32];
            std::snprintf(name, sizeof name, "/%02d.wav", next_number(dir));
            const std::string path = dir + name;
            std::vector<std::uint8_t> card(buffer, buffer + n);
            // The buffer holds signed samples and an 8-bit WAV holds unsigned ones around 128:
            // -128 becomes 0, 0 becomes 128 and 127 becomes 255. The change is made on a copy,
            // since the print below is still taken from the signed buffer.
            for (auto& s : card) s = static_cast<std::uint8_t>(s + 128);
            std::string error = made ? made.message() : std::string();
            // When the folder could not be made, the write is not tried and the message is the
            // folder's own.
            if (made ||
                !audio::write_card_wav(path, card.data(), card.size(), sample_rate, error)) {
                platform::report(
                    "cannot keep the take '%s': %s; '%s' is left as it was, the %zu "
                    "takes of this run before it are kept",
                    path.c_str(), error.c_str(), templates_file.c_str(), recorded);
                return 1;
            }
            // Counted only once the file is written, so the number in the messages matches the
            // takes kept.
            ++recorded;
            mine.push_back({voicelib::print({buffer, n}, settings), path});
            std::fprintf(stderr, "  kept as '%s'\n", path.c_str());
            if (terminal) asked = ask(true);
        }
        switch (asked) {
            case Asked::next:
                break;
            case Asked::again:
                // After a stop by key this turn kept no take, so the last one in the list is an
                // earlier, accepted take and must stay.
                if (sbaudio::last_stop != endpoint::Stop::key && !mine.empty()) {
                    drop(mine);
                    --recorded;
                }
                break;
            case Asked::skip:
                // Takes already kept for the word stay in its list and are enrolled, though there
                // are fewer than asked.
                ++w;
                break;
            case Asked::back:
                // The take just kept goes, and the one before it is asked for again: this word's
                // last, or the last of the word before.
                if (sbaudio::last_stop != endpoint::Stop::key && !mine.empty()) {
                    // With takes 1 and 2 of a word kept, going back after take 2 drops both and
                    // asks for take 1. After the first take of the second word, it is that take
                    // and the last of the first word that go.
                    drop(mine);
                    --recorded;
                }
                while (w > 0 && kept[w].empty()) --w;
                // Still empty only at the first word with nothing kept; the loop then just asks
                // for that word again.
                if (!kept[w].empty()) {
                    drop(kept[w]);
                    --recorded;
                }
                break;
            case Asked::quit:
                return interrupted();
        }
    }

    voicelib::VOCABULARY vocabulary;
    vocabulary.settings = settings;
    vocabulary.endpoint = choice.mark();
    for (std::size_t k = 0; k < words.size(); ++k) {
        // A word without takes keeps its slot and name, so the slot numbers still match words when
        // the pairs are named below.
        vocabulary.slot[k].name = words[k];
        for (const TAKE& t : kept[k]) vocabulary.slot[k].takes.push_back(t.print);
        if (kept[k].empty()) platform::report("'%s' has no take: it is left out", words[k].c_str());
    }
    // Scored before a threshold is put into the vocabulary, as the threshold may itself come from
    // these scores.
    const voicelib::ENROLMENT_SCORES scores = voicelib::leave_one_out(vocabulary);
    if (scores.scored > 0)
        std::fprintf(stderr, "each take left out: %d of %d still nearest to their own word\n",
                     scores.right, scores.scored);
    // A pair is near when its margin is under the typical distance of a take to its own word.
    std::vector<float> own_distances;
    // A take whose own distance is the no_rejection mark has no usable distance and would distort
    // the middle value.
    for (const auto& t : scores.takes)
        if (t.own != voicelib::no_rejection) own_distances.push_back(t.own);
    std::sort(own_distances.begin(), own_distances.end());
    // The middle of the sorted distances, the upper one for an even count: of 4 values, the third.
    // With no distances it is 0, and no positive margin counts as near.
    const double typical =
        own_distances.empty() ? 0.0 : double{own_distances[own_distances.size() / 2]};
    bool near_said = false;
    // Relies on the pairs coming with the smallest margin first. With a typical distance of 5,
    // margins 3, 4 and 6 give two warnings and stop at 6; margins 6 and 7 give one line, for 6 as
    // the nearest pair.
    for (const auto& pair : scores.pairs) {
        if (std::isinf(pair.margin)) continue;
        const bool near = pair.margin < typical;
        if (!near && near_said) break;
        std::fprintf(stderr, "'%s' and '%s': margin %.1f%s\n", words[pair.a].c_str(),
                     words[pair.b].c_str(), pair.margin,
                     near ? ", say them differently or add takes" : ", the nearest pair");
        near_said = true;
        if (!near) break;
    }
    // A threshold given by the user wins over the scored one, and no error rates are printed for
    // it.
    if (choice.reject) {
        vocabulary.reject = *choice.reject;
        std::fprintf(stderr, "threshold %.2f, as given\n", static_cast<double>(vocabulary.reject));
    } else if (scores.threshold != voicelib::no_rejection) {
        vocabulary.reject = scores.threshold;
        std::fprintf(stderr,
                     "threshold %.2f: %.1f %% of the takes left out falsely rejected, %.1f %% of "
                     "the words left out falsely accepted\n",
                     static_cast<double>(scores.threshold), scores.false_reject_percent,
                     scores.false_accept_percent);
    } else {
        std::fprintf(stderr, "no threshold: it needs two words with two takes or more\n");
    }
    std::string error;
    if (!save_vocabulary(templates_file, vocabulary, error))
        return refuse("cannot write the templates file '" + templates_file + "': " + error +
                      "; the takes are kept in '" + folder + "'");
    int enrolled = 0;
    // Words skipped without a take are not counted, so this can be less than the number of words
    // asked for.
    for (const auto& k : kept) enrolled += k.empty() ? 0 : 1;
    platform::report("%d words enrolled in '%s' (%s, takes in '%s')", enrolled,
                     templates_file.c_str(), voicelib::method_name(settings.method),
                     folder.c_str());
    return 0;
}
