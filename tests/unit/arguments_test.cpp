// The option table: command lines read against its rows (what they set, or the one refusal), and
// the --help text made from them.
#include "platform/arguments.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using platform::OPTION_TABLE;

// What a command line set, in one line: "file=a.txt whole mode=b operands=x,y", "help" or the
// refusal.
struct SET {
    std::string file, mode, tag;
    bool whole = false;
    std::vector<std::string> operands;
};

OPTION_TABLE table_of(SET& s, bool with_operands) {
    OPTION_TABLE table;
    table.head = "usage: prog [options] ITEM\n";
    if (with_operands) {
        table.rows.push_back(
            {.name = "ITEM", .help = "one thing", .set = [&s](const std::string& item) {
                 if (s.operands.size() == 2) return "not also '" + item + "'";
                 s.operands.push_back(item);
                 return std::string();
             }});
        table.rows.push_back({.name = "OTHER", .help = "another way to say it"});
    }
    table.rows.push_back({.heading = "Things:\n",
                          .name = "--file",
                          .alias = "-f",
                          .value_name = "FILE",
                          .help = "the file",
                          .set = platform::store_in(s.file),
                          .needs = "a file"});
    table.rows.push_back(
        {.name = "--whole", .help = "all of it", .set = platform::set_true(s.whole)});
    table.rows.push_back({.name = "--mode",
                          .value_name = "MODE",
                          .help = "a or b",
                          .set = [&s](const std::string& mode) {
                              if (mode != "a" && mode != "b")
                                  return "--mode takes a or b, not '" + mode + "'";
                              s.mode = mode;
                              return std::string();
                          }});
    table.rows.push_back({.name = "--a-rather-long-name",
                          .value_name = "TAG",
                          .help = "a name too long for the column,\nits meaning on two lines",
                          .set = platform::store_in(s.tag)});
    table.rows.push_back(platform::help_option());
    table.foot = "Exit status: 0.\n";
    table.help_column = 16;
    return table;
}

std::string read(std::initializer_list<const char*> arguments, bool with_operands) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
    SET s;
    const platform::READING r = platform::read_options(table_of(s, with_operands),
                                                       static_cast<int>(argv.size()), argv.data());
    if (r.help) return "help";
    if (!r.refusal.empty()) return r.refusal;
    std::string got;
    if (!s.file.empty()) got += " file=" + s.file;
    if (s.whole) got += " whole";
    if (!s.mode.empty()) got += " mode=" + s.mode;
    if (!s.tag.empty()) got += " tag=" + s.tag;
    for (std::size_t i = 0; i < s.operands.size(); ++i)
        got += (i == 0 ? " operands=" : ",") + s.operands[i];
    return got.empty() ? "nothing" : got.substr(1);
}

struct CASE {
    std::initializer_list<const char*> arguments;
    const char* with_operands;  // what the table with operand rows makes of them
    const char* without;        // and the table without
};

TEST(OptionTable, CommandLinesSetTheirRowsOrAreRefusedOnce) {
    const CASE cases[] = {
        {{}, "nothing", "nothing"},
        {{"--file", "a.txt", "--whole"}, "file=a.txt whole", "file=a.txt whole"},
        {{"-f", "a.txt"}, "file=a.txt", "file=a.txt"},
        // A joined value is taken as it is, up to the first '='; the last given wins.
        {{"--file=a=b.txt"}, "file=a=b.txt", "file=a=b.txt"},
        {{"--file=--odd", "--file", "b"}, "file=b", "file=b"},
        {{"--file=-x"}, "file=-x", "file=-x"},
        {{"--file", "-x"}, "file=-x", "file=-x"},
        // The value missing, or empty where the row needs one; the alias as it was given.
        {{"--file"}, "--file needs a value", "--file needs a value"},
        {{"--file", "--whole"}, "--file needs a value", "--file needs a value"},
        {{"-f"}, "-f needs a value", "-f needs a value"},
        {{"--file="}, "--file needs a file", "--file needs a file"},
        {{"-f", ""}, "-f needs a file", "-f needs a file"},
        {{"-f=a"}, "unknown option '-f=a'", "unknown option '-f=a'"},
        // A row that judges its own value, an empty one too.
        {{"--mode", "b"}, "mode=b", "mode=b"},
        {{"--mode=x"}, "--mode takes a or b, not 'x'", "--mode takes a or b, not 'x'"},
        {{"--mode="}, "--mode takes a or b, not ''", "--mode takes a or b, not ''"},
        {{"--a-rather-long-name="}, "nothing", "nothing"},
        // The first fault is the one refused; --help answers only when it comes first.
        {{"--x=1", "--y"}, "unknown option '--x=1'", "unknown option '--x=1'"},
        {{"--help", "--x"}, "help", "help"},
        {{"--x", "-h"}, "unknown option '--x'", "unknown option '--x'"},
        {{"--whole", "-h=x"}, "unknown option '-h=x'", "unknown option '-h=x'"},
        // Operands, and "--", which ends the options only where there are operands.
        {{"one", "--whole", "two"}, "whole operands=one,two", "unknown option 'one'"},
        {{"-", "-x"}, "unknown option '-x'", "unknown option '-'"},
        {{"-", ""}, "operands=-,", "unknown option '-'"},
        {{"--", "--whole", "--"}, "operands=--whole,--", "unknown option '--'"},
        {{"a", "b", "c"}, "not also 'c'", "unknown option 'a'"},
        {{"--file", "f", "--", "-h"}, "file=f operands=-h", "unknown option '--'"},
        {{"OTHER"}, "operands=OTHER", "unknown option 'OTHER'"},
    };
    for (const CASE& c : cases) {
        std::string line;
        for (const char* a : c.arguments) line += std::string(" '") + a + "'";
        EXPECT_EQ(read(c.arguments, true), c.with_operands) << "with operands:" << line;
        EXPECT_EQ(read(c.arguments, false), c.without) << "without operands:" << line;
    }
}

TEST(OptionTable, HelpIsMadeFromTheRows) {
    SET s;
    EXPECT_EQ(platform::help_text(table_of(s, true)),
              "usage: prog [options] ITEM\n"
              "  ITEM          one thing\n"
              "  OTHER         another way to say it\n"
              "Things:\n"
              "  --file FILE   the file\n"
              "  --whole       all of it\n"
              "  --mode MODE   a or b\n"
              "  --a-rather-long-name TAG\n"
              "                a name too long for the column,\n"
              "                its meaning on two lines\n"
              "  --help        show this text\n"
              "Exit status: 0.\n");
}

}  // namespace
