// tameval segment: a long recording cut into words by the end-point rule, each word a take in a
// folder of labels that tameval scores, with the cuts as an Audacity label track and a Praat
// TextGrid.

#include "tameval/segment.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/audio/wav_files.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"
#include "platform/host/host_library.h"
#include "platform/host/sound_file_length.h"
#include "platform/report.h"
#include "takes/hear_take.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/segments.h"
#include "voicelib/vocfile.h"

namespace tameval {
namespace {

// The silence the file microphone gives after a file, as a recording of it hears it: enough
// for the rule to end a word said at the very end.
constexpr std::size_t trailing_silence = 2400;
// A recording holds at most this many samples (the card's buffer).
constexpr std::size_t most_samples = 40000;

// Ends the run with exit status 1, so callers need no return after it. Locals of the caller are
// not destroyed by std::exit, and WAV files written before the call stay on disk.
[[noreturn]] void refuse(const std::string& message) {
    // The message goes through "%s" because it can hold file names and labels, and a percent sign
    // in one must not be read as a format.
    platform::report("%s", message.c_str());
    std::exit(1);
}

// Why name cannot be a folder of labels ("" when it can).
std::string label_fault(const std::string& label) {
    // A label becomes one folder level in segment_command. An empty one or "." would put its words
    // in the output folder itself, ".." in the folder above, and one with a slash in a nested
    // folder.
    if (label.empty()) return "a label is empty";
    if (label == "." || label == ".." || label.find('/') != std::string::npos)
        return "the label '" + label + "' cannot be a folder's name";
    // The bytes are read as unsigned so that those of UTF-8 letters, 0x80 and up, are not negative
    // and so below 0x20. Refusing tabs and newlines here also keeps each line of the label track
    // whole, since write_label_track writes labels as they are.
    for (const unsigned char c : label)
        if (c < 0x20 || c == 0x7F)
            return "the label '" + platform::shown(label) + "' holds a control character";
    return {};
}

using platform::is_folder;
using platform::words_of;

// All of the file and the silence after it, as the card hears it at its rate: the file is the
// microphone, read and resampled by the same chain as a recording's.
bool hear_whole_file(const std::string& path, std::vector<std::int8_t>& samples,
                     std::string& error) {
    if (std::string why; !platform::soxr_library().load(why)) {
        error = "cannot load the resampler: " + why;
        return false;
    }
    // An empty text from voc_refusal means the file may go on. Otherwise its reason is already in
    // error for the caller.
    if (error = voc_refusal(path); !error.empty()) return false;
    std::int64_t frames = 0;
    int rate_hz = 0;
    if (!platform::sound_file_length(path, frames, rate_hz, error)) return false;
    if (!audio::open_microphone_file(path, error)) return false;
    // The file's length in samples at the card's rate, rounded down: 100000 frames at 44100 Hz are
    // 18140 samples at 8000 Hz. Casting frames first makes the product a double, so a long file
    // cannot overflow an integer. A rate of zero gives a length of zero, not a division by it.
    const double heard =
        rate_hz > 0 ? std::floor(static_cast<double>(frames) * programs::card_rate_hz / rate_hz)
                    : 0.0;
    // The extra samples are captured after the file's end, so 18140 samples of sound make a buffer
    // of 20540. segment_command takes the same trailing_silence off again to get the file's own
    // length.
    std::vector<std::uint8_t> card(static_cast<std::size_t>(heard) + trailing_silence);
    audio::microphone().capture_block(programs::card_rate_hz, card.data(), card.size());
    audio::set_microphone(nullptr);
    samples.resize(card.size());
    // Turns unsigned samples centred on 128 into signed ones centred on 0. The inner cast drops
    // the carry: 128 becomes 256, then 0; 255 becomes 383, then 127; 0 becomes 128, which is read
    // as -128.
    for (std::size_t i = 0; i < card.size(); ++i)
        samples[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(card[i] + 128));
    return true;
}

double seconds(std::size_t sample) {
    return static_cast<double>(sample) / programs::card_rate_hz;
}

// A number as Praat writes it: the shortest form that reads back the same.
std::string number(double value) {
    char text[40];
    // Tries one more significant digit each time until the text reads back as the same double: 0.1
    // stops at one digit, 1.25 at three. Seventeen digits are enough for any finite double, so the
    // loop needs no case for failure.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// A text between double quotes, its own double quotes doubled.
std::string praat_text(const std::string& text) {
    std::string q = "\"";
    for (const char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// One kept piece of the recording. It holds no sound: the piece's start and length are in samples
// of the buffer that hear_whole_file filled, which must last until the WAV files are written.
struct WORD {
    endpoint::Piece piece;
    std::string label;  // the label track's and the TextGrid's text
    std::string path;   // its file, inside the output folder
};

// Praat's TextGrid in its long text format: one interval tier, the words and the empty
// intervals between them, from 0 to the end of the file.
bool write_textgrid(std::FILE* f, const std::vector<WORD>& words, double total) {
    // Expects the words in time order and not overlapping, as the gaps come from comparing each
    // start with the end before it. Words at 0.5 to 1 s and 1 to 1.4 s in a total of 2 s give four
    // intervals: empty to 0.5, the two words with nothing between them, and empty from 1.4 to 2.
    // Total should not be less than the last word's end, since it is written as the tier's xmax.
    struct INTERVAL {
        double from, to;
        std::string text;
    };
    // Collected before anything is written, because the header states their number ahead of the
    // first one.
    std::vector<INTERVAL> intervals;
    double at = 0;
    for (const WORD& w : words) {
        const double from = seconds(w.piece.start), to = seconds(w.piece.start + w.piece.length);
        if (from > at) intervals.push_back({at, from, ""});
        intervals.push_back({from, to, w.label});
        at = to;
    }
    // Closes the tier up to total. With no words this is its one interval, from 0 to the end, so
    // the tier is not left empty.
    if (total > at || intervals.empty()) intervals.push_back({at, std::max(total, at), ""});
    std::fprintf(f,
                 "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \n"
                 "xmax = %s \ntiers? <exists> \nsize = 1 \nitem []: \n    item [1]:\n"
                 "        class = \"IntervalTier\" \n        name = \"words\" \n"
                 "        xmin = 0 \n        xmax = %s \n        intervals: size = %zu \n",
                 number(total).c_str(), number(total).c_str(), intervals.size());
    for (std::size_t k = 0; k < intervals.size(); ++k)
        std::fprintf(f,
                     "        intervals [%zu]:\n            xmin = %s \n            xmax = %s \n"
                     "            text = %s \n",
                     k + 1, number(intervals[k].from).c_str(), number(intervals[k].to).c_str(),
                     praat_text(intervals[k].text).c_str());
    // The stream's error flag stays set once a write fails, so this one check covers each fprintf
    // above.
    return std::ferror(f) == 0;
}

// Audacity's label track: START<TAB>END<TAB>LABEL a line, in seconds.
bool write_label_track(std::FILE* f, const std::vector<WORD>& words) {
    // Six decimals are finer than one sample, which is 0.000125 s at 8000 Hz, so the cuts keep
    // their exact place.
    for (const WORD& w : words)
        std::fprintf(f, "%.6f\t%.6f\t%s\n", seconds(w.piece.start),
                     seconds(w.piece.start + w.piece.length), w.label.c_str());
    return std::ferror(f) == 0;
}

// Writes one side file through replace_file, with write filling the stream and returning false on
// failure. what names the file's kind in the refusal. These files come after the WAV files, so a
// refusal here leaves the words already written in place.
void write_text(const std::string& path, const char* what,
                const std::function<bool(std::FILE*)>& write) {
    std::string error;
    if (!platform::replace_file(path, write, error))
        refuse("cannot write the " + std::string(what) + " '" + path + "': " + error);
}

}  // namespace

// Works in an order that keeps refusals cheap and clean: options and labels are checked before the
// recording is heard, and each word's path before the first folder is made. Only then are the
// words written, followed by the label track and TextGrid, and last the summary.
int segment_command(int argc, char** argv) {
    std::string source, out, labels_text, label, endpoint_name = "seed", audacity, textgrid;
    // Kept apart from the texts so that an option given with an empty value is still seen as
    // given, and is refused below instead of passing for one left out.
    bool labels_given = false, label_given = false;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval segment FILE --out DIR [--labels \"L1 L2 ...\" | --label WORD]\n"
        "                       [--endpoint seed|floor] [--audacity FILE] [--textgrid FILE]\n"
        "Hears a long recording as the card hears it (8000 Hz), cuts it into words by the\n"
        "end-point rule, again and again, and writes each word as an 8-bit WAV file, numbered\n"
        "in the order of the recording: DIR/NNN.wav, or with labels DIR/LABEL/NNN.wav, the\n"
        "labels given to the words in turn, over and over (\"0 1 2 3 4 5 6 7 8 9\" for the\n"
        "digits said in order several times). DIR is then a folder of takes for tameval.\n";
    table.rows = {
        {.name = "FILE",
         .help = "the recording (any sound file libsndfile reads)",
         .set =
             [&source](const std::string& s) {
                 // A setter returns the reason for a refusal, or an empty string when the value is
                 // taken.
                 if (!source.empty()) return "one recording only, not also '" + s + "'";
                 source = s;
                 return std::string();
             }},
        {.name = "--out",
         .value_name = "DIR",
         .help = "the folder of the words (made when missing)",
         .set = platform::store_in(out),
         .needs = "a folder"},
        {.name = "--labels",
         .value_name = "\"L ...\"",
         .help = "the words' labels, in the order said, repeated",
         .set =
             [&](const std::string& v) {
                 labels_text = v;
                 labels_given = true;
                 return std::string();
             }},
        {.name = "--label",
         .value_name = "WORD",
         .help = "one label for every word",
         .set =
             [&](const std::string& v) {
                 label = v;
                 label_given = true;
                 return std::string();
             },
         .needs = "a word"},
        {.name = "--endpoint",
         .value_name = "RULE",
         .help = "the end point's mark: seed (the fixed one, default) or floor",
         .set =
             [&](const std::string& v) {
                 // Parsed here just to refuse a bad value while options are read. The text is kept
                 // and parsed again once the command line is done.
                 endpoint::Mark m;
                 if (!endpoint::parse_mark(v, m))
                     return "--endpoint takes seed or floor, not '" + platform::shown(v) + "'";
                 endpoint_name = v;
                 return std::string();
             },
         .needs = "a rule"},
        {.name = "--audacity",
         .value_name = "FILE",
         .help = "write the cuts as an Audacity label track",
         .set = platform::store_in(audacity),
         .needs = "a file"},
        {.name = "--textgrid",
         .value_name = "FILE",
         .help = "write the cuts as a Praat TextGrid",
         .set = platform::store_in(textgrid),
         .needs = "a file"},
        platform::help_option(),
        platform::version_option(),
    };
    table.foot =
        "What was kept and what was dropped (too short) is said on standard error.\n"
        "Exit status: 0 when written, 1 when the recording, a label or an output is refused or\n"
        "cannot be written, 2 for a bad option.\n";
    table.help_column = 20;
    platform::parse_command_line(table, argc, argv);
    if (source.empty()) platform::bad_usage("no recording given");
    if (out.empty()) platform::bad_usage("no output folder given (--out DIR)");
    if (labels_given && label_given) platform::bad_usage("--labels or --label, not both");

    std::vector<std::string> labels;
    // A list of blanks must be refused here: it would split into no labels, and an empty list
    // means plain numbered files further down.
    if (labels_given) {
        if (labels_text.find_first_not_of(" \t") == std::string::npos)
            refuse("--labels names no label");
        labels = words_of(labels_text);
    }
    // Taken whole, not split at blanks, so "turn left" is one label and one folder. As a list of
    // one it goes to each word by the same turn-taking as --labels.
    if (label_given) labels = {label};
    for (const std::string& l : labels)
        if (const std::string fault = label_fault(l); !fault.empty()) refuse(fault);
    // Counts the list as given, so a label named twice in a round counts twice.
    if (labels.size() > static_cast<std::size_t>(template_slots))
        refuse("tameval scores at most " + std::to_string(template_slots) + " labels, not " +
               std::to_string(labels.size()));
    if (platform::path_exists(out) && !is_folder(out))
        refuse("the output '" + out + "' is not a folder");
    for (const std::string* target : {&audacity, &textgrid})
        if (!target->empty() && is_folder(*target))
            refuse("the output '" + *target + "' is a folder");
    endpoint::Mark mark = endpoint::Mark::seed;
    // The result needs no check: the text is either the default or one the option's setter
    // accepted.
    endpoint::parse_mark(endpoint_name, mark);

    std::vector<std::int8_t> samples;
    std::string error;
    if (!hear_whole_file(source, samples, error)) refuse("cannot hear '" + source + "': " + error);
    // The pieces are positions in samples. The limit of 40000 samples is 5 s at 8000 Hz.
    const auto pieces = endpoint::cut_all(samples.data(), samples.size(), most_samples, mark);

    // Refuses when no piece was cut at all. When pieces were cut but each is too short, the run
    // goes on, makes the folders and reports 0 words with the dropped ones listed.
    if (pieces.empty()) refuse("no word was heard in '" + source + "': nothing reached the mark");
    // The words kept, their labels and files; nothing is written over.
    std::vector<WORD> words;
    std::vector<std::string> dropped;
    for (const endpoint::Piece& p : pieces) {
        // Dropped before it gets a number or a label, so numbering has no gaps and the next kept
        // word takes the label that was due. With labels a and b and a short second piece, the
        // third piece becomes 002 with label b.
        if (p.length < shortest_utterance) {
            char at[64];
            std::snprintf(at, sizeof at, "%.2f s", seconds(p.start));
            dropped.push_back(at);
            continue;
        }
        WORD w;
        w.piece = p;
        char name[32];
        std::snprintf(name, sizeof name, "%03zu", words.size() + 1);
        // words.size() is the index of this word, as it is not yet added. With labels 0 1 2 the
        // fourth word has index 3, and 3 % 3 gives label 0 again, in 0/004.wav. Numbers run
        // through the whole recording and not per label, so a label's files keep the order of
        // speech and a repeated label cannot give one path twice.
        w.label = labels.empty() ? name : labels[words.size() % labels.size()];
        w.path = out + "/" + (labels.empty() ? "" : w.label + "/") + name + ".wav";
        // Each path is tested in this loop, before any folder or file is made, which is what lets
        // the message say that nothing was written.
        if (platform::path_exists(w.path))
            refuse("'" + w.path + "' is there already; nothing was written");
        words.push_back(w);
    }
    for (const std::string& folder : labels)
        if (const std::string dir = out + "/" + folder;
            platform::path_exists(dir) && !is_folder(dir))
            refuse("'" + dir + "' is not a folder; nothing was written");

    std::error_code made;
    // A folder that is there already is not an error for create_directories, so words can be added
    // to an existing folder as long as their file names are free.
    std::filesystem::create_directories(out, made);
    if (made) refuse("cannot make the folder '" + out + "': " + made.message());
    // Each label gets its folder, even one whose turn did not come because fewer words were kept
    // than there are labels.
    for (const std::string& folder : labels) {
        std::filesystem::create_directories(out + "/" + folder, made);
        if (made) refuse("cannot make the folder '" + out + "/" + folder + "': " + made.message());
    }
    // The cast to 16 bits relies on cut_all keeping pieces within most_samples: 40000 fits under
    // 65535, so raising that limit past it would cut lengths short.
    for (const WORD& w : words) {
        if (!audio::save_wav(w.path, samples.data() + w.piece.start,
                             static_cast<std::uint16_t>(w.piece.length), programs::card_rate_hz))
            refuse("cannot write '" + w.path + "': " + std::strerror(errno));
        // Such a word is written like the others, with a notice. A piece of full length was
        // stopped by the limit; a shorter one ran into the end of the samples.
        if (!w.piece.ended) {
            platform::report("'%s' (%.2f s to %.2f s) was not ended by the rule: %s",
                             w.path.c_str(), seconds(w.piece.start),
                             seconds(w.piece.start + w.piece.length),
                             w.piece.length >= most_samples ? "the sound never paused"
                                                            : "the recording ends inside it");
        }
    }
    // The file's own length without the added silence. hear_whole_file adds that silence to each
    // buffer it returns, so the subtraction cannot go below zero.
    double total = seconds(samples.size() - trailing_silence);
    // The last word may run into the added silence. In a file of 16000 samples a word ending at
    // sample 16400 moves the total from 2 s to 2.05 s, so the TextGrid's end is not before its
    // last interval's.
    if (!words.empty())
        total = std::max(total, seconds(words.back().piece.start + words.back().piece.length));
    if (!audacity.empty())
        write_text(audacity, "label track",
                   [&](std::FILE* f) { return write_label_track(f, words); });
    if (!textgrid.empty())
        write_text(textgrid, "TextGrid",
                   [&](std::FILE* f) { return write_textgrid(f, words, total); });

    // Rounded to hundredths before number() looks for the shortest form: 12.3456 is shown as
    // 12.35.
    std::string said = std::to_string(words.size()) + (words.size() == 1 ? " word" : " words") +
                       " of " + number(std::round(total * 100) / 100) + " s kept in '" + out + "'";
    // An incomplete last round hints that a word was missed, dropped or cut in two, which shifts
    // the labels after it. Twelve words with ten labels give "2 of 10". With a single label the
    // remainder is zero and nothing is said.
    if (!labels.empty() && words.size() % labels.size() != 0)
        said += " (the last round of labels has " + std::to_string(words.size() % labels.size()) +
                " of " + std::to_string(labels.size()) + ")";
    if (dropped.empty()) {
        said += ", none dropped";
    } else {
        said += ", " + std::to_string(dropped.size()) + " dropped as too short (at";
        // The first time follows a space and the others a comma, as in "(at 1.20 s, 3.45 s)". They
        // are the starts of the dropped pieces, so they can be found in the recording.
        for (std::size_t k = 0; k < dropped.size(); ++k) said += (k ? ", " : " ") + dropped[k];
        said += ")";
    }
    platform::report("%s", said.c_str());
    return 0;
}

}  // namespace tameval
