#include "platform/arguments.h"

#include <cstdlib>
#include <string_view>

#include "platform/report.h"

namespace platform {

void bad_usage(const std::string& message) {
    report("%s (try --help)", message.c_str());
    std::exit(2);
}

bool ARGUMENTS::next() {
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

std::string ARGUMENTS::value() {
    if (has_joined_) return joined_;
    if (at_ + 1 >= argc_ || std::string_view(argv_[at_ + 1]).substr(0, 2) == "--")
        bad_usage(name_ + " needs a value");
    return argv_[++at_];
}

}  // namespace platform
