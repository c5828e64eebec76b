// The sample edit operations: each takes int8 samples and returns the edited copy.
#include "bindings.h"
#include "voicelib/editops.h"

namespace voicelib_python {

namespace {

// Copies the first n samples into a new numpy array, so the result does not depend on the vector's
// lifetime. n must not exceed s.size().
py::array_t<std::int8_t> result(const std::vector<std::int8_t>& s, std::size_t n) {
    return array_of(s.data(), {static_cast<py::ssize_t>(n)});
}

// An operation of the samples alone.
template <void (*op)(std::int8_t*, std::uint16_t)>
py::array_t<std::int8_t> plain(const py::handle& samples) {
    // op edits in place, so it works on the copy samples_of makes and the caller's array stays as
    // it was.
    std::vector<std::int8_t> s = samples_of(samples);
    // The cast loses nothing: samples_of refuses more than max_samples, and 65535 is the largest
    // uint16_t.
    op(s.data(), static_cast<std::uint16_t>(s.size()));
    return result(s, s.size());
}

}  // namespace

void bind_edits(py::module_& m) {
    // The routine is a template argument, so each plain<...> is an ordinary function whose address
    // pybind11 can take. A routine that needs more than the samples and their count has a lambda
    // of its own below.
    m.def("high_pass_filter", &plain<high_pass_filter>, py::arg("samples"),
          "y[n] = x[n + 1] - 0.9 x[n]; the last sample keeps its value.");
    m.def("binary_operation", &plain<binary_operation>, py::arg("samples"),
          "Negative samples become -125, positive ones 125, zero stays 0.");
    m.def("contrast_enhancement", &plain<contrast_enhancement>, py::arg("samples"),
          "Samples below -50 or above 50 are multiplied by 1.4.");
    m.def("delete_small_energy", &plain<delete_small_energy>, py::arg("samples"),
          "Samples from -19 to 19 become 0.");
    m.def("reverse_voice", &plain<reverse_voice>, py::arg("samples"),
          "The samples in reverse order.");
    m.def("fade_voice", &plain<fade_voice>, py::arg("samples"),
          "A linear fade from 1 down to 1 / count.");
    m.def(
        "volume_extension",
        [](const py::handle& samples, const INTEGER& a, const INTEGER& b) {
            std::vector<std::int8_t> s = samples_of(samples);
            // checked runs before each cast, so an a of 40000 raises ValueError instead of
            // wrapping to -25536 as an int16_t.
            volume_extension(s.data(), static_cast<std::uint16_t>(s.size()),
                             static_cast<std::int16_t>(checked(a, -32768, 32767, "a")),
                             static_cast<std::int16_t>(checked(b, -32768, 32767, "b")));
            return result(s, s.size());
        },
        py::arg("samples"), py::arg("a"), py::arg("b"),
        "x * a / b, truncated toward zero and limited to -125..125; nothing changes when b is 0.");
    m.def(
        "echo_voice",
        [](const py::handle& samples, const INTEGER& ratio, const INTEGER& delay) {
            std::vector<std::int8_t> s = samples_of(samples);
            // ratio may be negative, but delay is a count of samples and takes the unsigned range:
            // a delay of -1 is refused.
            echo_voice(s.data(), static_cast<std::uint16_t>(s.size()),
                       static_cast<std::int16_t>(checked(ratio, -32768, 32767, "ratio")),
                       static_cast<std::uint16_t>(checked(delay, 0, 65535, "delay")));
            return result(s, s.size());
        },
        py::arg("samples"), py::arg("ratio"), py::arg("delay"),
        "x[k] + (x[k - delay] * 0.01) * ratio, each echo taken from the sound as it was.");
    m.def(
        "cut_voice",
        [](const py::handle& samples, const INTEGER& low, const INTEGER& high) {
            std::vector<std::int8_t> s = samples_of(samples);
            // The vector keeps its size while the cut sound may be shorter, so only the first n
            // samples are returned. With 100 samples, low 20 and high 50 give n = 30.
            const std::uint16_t n =
                cut_voice(s.data(), static_cast<std::uint16_t>(s.size()),
                          static_cast<std::uint16_t>(checked(low, 0, 65535, "low")),
                          static_cast<std::uint16_t>(checked(high, 0, 65535, "high")));
            return result(s, n);
        },
        py::arg("samples"), py::arg("low"), py::arg("high"),
        "samples[low:high]; bounds outside 0 <= low <= high <= count change nothing.");
}

}  // namespace voicelib_python
