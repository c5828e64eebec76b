// The host libraries opened on demand: every function that the platform forwards is found in its
// library, and a library that is not there is said by name.
#include "platform/host/host_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HostLibrary, EveryForwardedFunctionIsFoundInItsLibrary) {
    std::vector<platform::FORWARDED> all;
    for (auto part :
         {platform::sdl2_forwarded, platform::pulse_forwarded, platform::sndfile_forwarded,
          platform::soxr_forwarded, platform::chafa_forwarded, platform::cairo_forwarded,
          platform::fftw_forwarded})
        for (const platform::FORWARDED& f : part()) all.push_back(f);
    for (const platform::FORWARDED& f : all) {
        std::string reason;
        ASSERT_TRUE(f.library.load(reason)) << f.library.soname() << ": " << reason;
        for (const char* name : f.names) EXPECT_NE(f.library.find(name, reason), nullptr) << reason;
    }
}

TEST(HostLibrary, ALibraryThatIsNotThereIsSaidByName) {
    platform::HostLibrary missing("libvoice-not-installed.so.7");
    std::string reason;
    EXPECT_FALSE(missing.load(reason));
    EXPECT_NE(reason.find("libvoice-not-installed.so.7"), std::string::npos) << reason;
    EXPECT_EQ(missing.find("anything", reason), nullptr);
    EXPECT_DEATH(missing.function("anything"), "cannot go on without libvoice-not-installed.so.7");
}

}  // namespace
