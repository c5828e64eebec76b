#include "platform/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/report.h"
#include "platform/version.h"

namespace platform {
namespace {

// The command line one argument at a time.
class ARGUMENTS {
  public:
    ARGUMENTS(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false after the last.
    bool next() {
        if (at_ + 1 >= argc_) return false;
        name_ = argv_[++at_];
        has_joined_ = false;
        if (const auto eq = name_.find('='); name_.rfind("--", 0) == 0 && eq != std::string::npos) {
            joined_ = name_.substr(eq + 1);
            name_.resize(eq);
            has_joined_ = true;
        }
        return true;
    }
    // The argument, without its "=VALUE" when it is an option given so.
    const std::string& name() const { return name_; }
    // The argument as it was given.
    const char* given() const { return argv_[at_]; }
    // The value of the option just read, taking the next argument when it has none of its own;
    // none when that is missing or begins with "--".
    std::optional<std::string> value() {
        if (has_joined_) return joined_;
        if (at_ + 1 >= argc_ || std::string_view(argv_[at_ + 1]).substr(0, 2) == "--")
            return std::nullopt;
        return argv_[++at_];
    }

  private:
    int argc_;
    char** argv_;
    int at_ = 0;
    std::string name_;
    std::string joined_;  // what followed '='
    bool has_joined_ = false;
};

bool is_operand_row(const OPTION& row) {
    return row.name.empty() || row.name[0] != '-';
}

bool is_operand(const std::string& argument) {
    return argument.empty() || argument[0] != '-' || argument == "-";
}

const OPTION* find_row(const OPTION_TABLE& table, const std::string& name) {
    for (const OPTION& row : table.rows)
        if (!is_operand_row(row) && (name == row.name || (row.alias && name == row.alias)))
            return &row;
    return nullptr;
}

const OPTION* operand_row(const OPTION_TABLE& table) {
    for (const OPTION& row : table.rows)
        if (is_operand_row(row) && row.set) return &row;
    return nullptr;
}

// Ends the program once what it wrote on standard output is out: status 0, or 1 with one line
// when it cannot be written (the console's check of its output is not there yet).
[[noreturn]] void exit_after_output() {
    if (std::fflush(stdout) != 0) {
        report("cannot write standard output: %s", std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

void bad_usage(const std::string& message) {
    report("%s (try --help)", message.c_str());
    std::exit(2);
}

OPTION_SETTER store_in(std::string& to) {
    return [&to](const std::string& value) {
        to = value;
        return std::string();
    };
}

OPTION_SETTER set_true(bool& flag) {
    return [&flag](const std::string&) {
        flag = true;
        return std::string();
    };
}

OPTION help_option() {
    return {.name = "--help", .alias = "-h", .help = "show this text"};
}

OPTION version_option() {
    return {
        .name = "--version", .help = "show the version and exit", .set = [](const std::string&) {
            std::printf("%s %s\n", program_name(), version());
            exit_after_output();
            return std::string();
        }};
}

std::string help_text(const OPTION_TABLE& table) {
    const std::string indent(table.help_column, ' ');
    std::string text = table.head;
    for (const OPTION& row : table.rows) {
        text += row.heading;
        std::string left = "  " + row.name;
        if (row.value_name != nullptr) left += std::string(" ") + row.value_name;
        // The meaning beside the name where it fits, else on the line below.
        if (left.size() < table.help_column)
            left.resize(table.help_column, ' ');
        else
            left += "\n" + indent;
        std::string_view help = row.help;
        for (std::size_t line = 0;; ++line) {
            const std::size_t end = help.find('\n');
            text += (line == 0 ? left : indent);
            text += help.substr(0, end);
            text += '\n';
            if (end == std::string_view::npos) break;
            help.remove_prefix(end + 1);
        }
    }
    return text + table.foot;
}

READING read_options(const OPTION_TABLE& table, int argc, char** argv) {
    READING reading;
    const OPTION* operands = operand_row(table);
    bool options_ended = false;
    ARGUMENTS args(argc, argv);
    while (args.next()) {
        const std::string& name = args.name();
        std::string value;
        const OPTION* row = nullptr;
        if (operands != nullptr && (options_ended || is_operand(name))) {
            row = operands;
            value = args.given();
        } else if (operands != nullptr && name == "--") {
            options_ended = true;
            continue;
        } else if (row = find_row(table, name); row == nullptr) {
            reading.refusal = "unknown option '" + std::string(args.given()) + "'";
            return reading;
        } else if (!row->set) {
            reading.help = true;
            return reading;
        } else if (row->value_name != nullptr) {
            const std::optional<std::string> given = args.value();
            if (!given) {
                reading.refusal = name + " needs a value";
                return reading;
            }
            if (given->empty() && row->needs != nullptr) {
                reading.refusal = name + " needs " + row->needs;
                return reading;
            }
            value = *given;
        }
        reading.refusal = row->set(value);
        if (!reading.refusal.empty()) return reading;
    }
    return reading;
}

void parse_command_line(const OPTION_TABLE& table, int argc, char** argv) {
    const READING reading = read_options(table, argc, argv);
    if (!reading.refusal.empty()) bad_usage(reading.refusal);
    if (!reading.help) return;
    std::fputs(help_text(table).c_str(), stdout);
    exit_after_output();
}

}  // namespace platform
