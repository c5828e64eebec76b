// The card's rate rules: a rate's time constant and the rate a time constant runs at.
#include "bindings.h"
#include "voicelib/sample_rate.h"

namespace voicelib_python {

void bind_rates(py::module_& m) {
    m.def(
        "time_constant",
        [](const INTEGER& rate) {
            return time_constant(static_cast<std::uint16_t>(checked(rate, 1, 65535, "rate")));
        },
        py::arg("rate"),
        "The DSP time constant of a rate in Hz, which is also the VOC rate byte: "
        "(256 - 1000000 // rate) mod 256.");
    m.def(
        "rate_of_time_constant",
        [](const INTEGER& tc) {
            return rate_of_time_constant(
                static_cast<std::uint8_t>(checked(tc, 0, 255, "time constant")));
        },
        py::arg("tc"),
        "The rate at which the DSP runs for a time constant, 1000000 // (256 - tc).");
}

}  // namespace voicelib_python
