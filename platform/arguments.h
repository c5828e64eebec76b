// The command line read one argument at a time, for the programs' option parsers, with one rule
// for every option's value: it is given as "--name=VALUE", or as the next argument, which must
// not begin with "--" ("--mic --display none" lacks the file; "--mic=--odd-name" is taken as it
// is).
#pragma once

#include <string>

namespace platform {

// Says "NAME: message (try --help)" on standard error and exits with status 2.
[[noreturn]] void bad_usage(const std::string& message);

class ARGUMENTS {
  public:
    ARGUMENTS(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false after the last.
    bool next();
    // The argument, without its "=VALUE" when it is an option given so.
    const std::string& name() const { return name_; }
    // The argument as it was given.
    const char* given() const { return argv_[at_]; }
    // The value of the option just read, taking the next argument when it has none of its own;
    // when there is none, bad_usage says "NAME needs a value".
    std::string value();

  private:
    int argc_;
    char** argv_;
    int at_ = 0;
    std::string name_;
    std::string joined_;  // what followed '='
    bool has_joined_ = false;
};

}  // namespace platform
