// tamrin listen: the microphone heard without end, each utterance the end-point rule cuts decided
// against the templates file's named words, and each word it knows printed (and run) as it comes.
//
// Programs run by --exec run one at a time, in a thread of their own that starts each and waits
// for its end, so that the listening never waits on one. A word that comes while one runs waits
// in a queue of at most exec_queue words; a word that finds the queue full is dropped, said in
// one line. At the end of input the words still queued are run and waited for (Ctrl-C or SIGTERM
// leaves them); a program still running when listen ends is left to finish on its own.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "explain/json_text.h"
#include "platform/audio/audio.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/report.h"
#include "takes/recognition_options.h"
#include "tamrin/voice_commands.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/method_options.h"
#include "voicelib/methods.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

extern char** environ;

namespace {

// The most words that wait for the program of --exec while it runs.
constexpr std::size_t exec_queue = 8;

volatile std::sig_atomic_t stop_asked = 0;
void ask_stop(int) {
    stop_asked = 1;
}

// Every {word} and {distance} in arg replaced.
std::string filled(std::string arg, const std::string& word, const std::string& distance) {
    for (const auto& [key, value] :
         {std::pair<std::string, const std::string&>{"{word}", word},
          std::pair<std::string, const std::string&>{"{distance}", distance}}) {
        for (std::size_t at = arg.find(key); at != std::string::npos;
             at = arg.find(key, at + value.size()))
            arg.replace(at, key.size(), value);
    }
    return arg;
}

// The programs of --exec, run one at a time by a thread of their own.
class Runner {
  public:
    explicit Runner(std::vector<std::string> command) : command_(std::move(command)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Runner() { finish(false); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Queues a run for word; false when the queue is full and the word was dropped.
    bool add(const std::string& word, const std::string& distance) {
        std::vector<std::string> args;
        for (const std::string& arg : command_) args.push_back(filled(arg, word, distance));
        args[0] = command_[0];  // the program itself is never replaced
        std::lock_guard lock(mutex_);
        if (queue_.size() >= exec_queue) return false;
        queue_.push_back(std::move(args));
        changed_.notify_all();
        return true;
    }

    // Ends the thread: with wait, once the queued runs are done (a signal stops that wait);
    // without, at once, leaving a program that still runs to finish by itself.
    void finish(bool wait) {
        {
            std::unique_lock lock(mutex_);
            closing_ = true;
            if (!wait) queue_.clear();
            changed_.notify_all();
            while (wait && (!queue_.empty() || running_) && stop_asked == 0)
                changed_.wait_for(lock, std::chrono::milliseconds(50));
            if (!queue_.empty() || running_) {
                abandon_ = true;
                queue_.clear();
            }
        }
        if (!thread_.joinable()) return;
        if (abandon_)
            thread_.detach();
        else
            thread_.join();
    }

  private:
    void run() {
        for (;;) {
            std::vector<std::string> args;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                args = std::move(queue_.front());
                queue_.pop_front();
                running_ = true;
            }
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            const int failed = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
            if (failed != 0) {
                platform::report("cannot run '%s': %s", args[0].c_str(), std::strerror(failed));
            } else {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            std::lock_guard lock(mutex_);
            running_ = false;
            changed_.notify_all();
            if (abandon_) return;
        }
    }

    std::vector<std::string> command_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::string>> queue_;
    bool running_ = false, closing_ = false, abandon_ = false;
    std::thread thread_;
};

std::string fixed2(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

bool microphone_is_gone() {
    // The null microphone, and a live one whose device is gone, never make the card wait.
    return audio::microphone().available(sample_rate) == audio::unlimited;
}

int listen_command(int argc, char** argv) {
    // Everything after --exec is the program and its arguments.
    std::vector<std::string> command;
    int own_argc = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exec") == 0) {
            for (int k = i + 1; k < argc; ++k) command.emplace_back(argv[k]);
            own_argc = i;
            break;
        }
    }
    std::string templates_file;
    bool json = false;
    voicelib::METHOD_CHOICE choice;
    std::vector<platform::OPTION> own = {
        {.heading = "usage: tamrin listen --templates FILE [--json] [options] "
                    "[--exec PROGRAM [ARG...]]\n",
         .name = "--templates",
         .value_name = "FILE",
         .help = "the named words to listen for (tamrin enrol writes them)",
         .set = platform::store_in(templates_file),
         .needs = "a file"},
        {.name = "--json",
         .help = "one JSON object a word: time, word, slot, distance, margin",
         .set = platform::set_true(json)},
        {.name = "--exec",
         .value_name = "PROGRAM",
         .help = "runs PROGRAM [ARG...] (the rest of the line) for each word, one at a time,\n"
                 "with no shell: {word} and {distance} in an ARG are replaced"},
    };
    for (platform::OPTION& row : voicelib::method_rows(choice)) own.push_back(row);
    platform::platform_start(own_argc, argv, "tamrin", own);
    if (own_argc < argc && command.empty()) platform::bad_usage("--exec needs a program");
    if (templates_file.empty()) platform::bad_usage("no templates file given (--templates FILE)");

    voicelib::VOCABULARY vocabulary;
    std::string error;
    if (!load_vocabulary(templates_file, vocabulary, error) ||
        !programs::apply_options(choice, vocabulary, error)) {
        platform::report("cannot listen: %s", error.c_str());
        return 1;
    }
    programs::use_endpoint(choice);
    int trained = 0;
    for (const auto& slot : vocabulary.slot) trained += slot.takes.empty() ? 0 : 1;
    if (trained == 0) {
        platform::report("cannot listen: '%s' holds no word", templates_file.c_str());
        return 1;
    }
    const bool rejects = vocabulary.reject != voicelib::no_rejection;
    if (voicelib::fits_version_1(vocabulary) && !choice.any())
        platform::report(
            "'%s' is a templates file of version 1: its words are named by their "
            "slots (0 to 9), and every utterance is taken as the nearest of them",
            templates_file.c_str());
    else if (!rejects)
        platform::report("'%s' has no threshold: every utterance is taken as the nearest word",
                         templates_file.c_str());

    // Ctrl-C and SIGTERM end the listening: the key gate then lets one key through, which ends
    // the recording under way. The file microphone lets keys through once its sound is heard:
    // the end of input ends the listening then.
    struct sigaction sa {};
    sa.sa_handler = ask_stop;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // On a terminal any key ends it too; through a pipe keys mean nothing to a live microphone.
    bool mic_file = false;
    for (int i = 1; i < own_argc; ++i)
        mic_file = mic_file || std::strcmp(argv[i], "--mic") == 0 ||
                   std::strncmp(argv[i], "--mic=", 6) == 0;
    const bool terminal = ::isatty(0) != 0;
    bool key_pushed = false, gone = false;
    auto looked = std::chrono::steady_clock::now();
    conio::set_key_gate([&key_pushed, &gone, &looked, mic_file, terminal] {
        // A live microphone that is gone hears silence for ever: the listening ends.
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
        if (terminal) return true;
        return mic_file && audio::keys_pass();
    });
    // The time of a word: the samples the card has taken since the start, at its rate.
    std::uint64_t taken = 0;
    audio::set_heard_tap([&taken](const std::uint8_t*, std::size_t n) { taken += n; });

    std::unique_ptr<Runner> runner;
    if (!command.empty()) runner = std::make_unique<Runner>(command);
    const bool dim = ::isatty(2) != 0;
    static std::int8_t buffer[sample_buffer_bytes];
    sample_rate = starting_rate;
    int status = 0;
    // A missing microphone has been said at start-up (the card would hear silence). One that
    // cannot be opened is known once it is started, as the card starts it at its first block.
    if (!mic_file) {
        audio::listen();
        audio::microphone().start(sample_rate);
        if (microphone_is_gone()) return 1;
    }
    while (stop_asked == 0) {
        audio::listen();
        const std::uint16_t n = adc2(buffer, sample_buffer_bytes);
        if (sbaudio::last_seen.device_lost || gone) {  // said by the device
            status = 1;
            break;
        }
        if (sbaudio::last_stop == endpoint::Stop::key) break;
        if (n < shortest_utterance) continue;
        const std::uint64_t after = sbaudio::buffercount > n ? sbaudio::buffercount - n : 0;
        const double at_s = static_cast<double>(taken - std::min<std::uint64_t>(after, taken)) /
                            static_cast<double>(sample_rate);
        const voicelib::Print print = voicelib::print({buffer, n}, vocabulary.settings);
        const voicelib::Choice decided = voicelib::decide(print, vocabulary);
        if (decided.slot == no_template) {
            if (dim && decided.nearest >= 0)
                std::fprintf(stderr, "\033[2m%s  not a word: nearest '%s' at %.2f\033[0m\n",
                             fixed2(at_s).c_str(), vocabulary.name(decided.nearest).c_str(),
                             static_cast<double>(decided.distance[decided.nearest]));
            continue;
        }
        const std::string name = vocabulary.name(decided.slot);
        const float distance = decided.distance[decided.slot];
        const double margin = decided.margin();
        if (json) {
            std::printf(
                "{\"time\": %s, \"word\": %s, \"slot\": %d, \"distance\": %s, \"margin\": %s}\n",
                fixed2(at_s).c_str(), programs::json_string(name).c_str(), decided.slot,
                programs::json_float(distance).c_str(), programs::json_double(margin).c_str());
        } else {
            std::printf("%s\t%s\t%.2f\t%s\n", fixed2(at_s).c_str(), name.c_str(),
                        static_cast<double>(distance),
                        std::isnan(margin) ? "-" : fixed2(margin).c_str());
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            platform::report("cannot write the words: %s", std::strerror(errno));
            status = 1;
            break;
        }
        if (runner && !runner->add(name, fixed2(distance)))
            platform::report("'%s' at %s s dropped: %zu words already wait for '%s'", name.c_str(),
                             fixed2(at_s).c_str(), exec_queue, command[0].c_str());
    }
    audio::set_heard_tap(nullptr);
    audio::rest();
    audio::sleep();
    if (runner) runner->finish(stop_asked == 0);
    return status;
}
