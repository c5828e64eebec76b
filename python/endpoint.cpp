// The end-point rule over a buffer of samples.
#include "voicelib/endpoint.h"
#include "bindings.h"

namespace voicelib_python {

void bind_endpoint(py::module_& m) {
    // Registering Cut is what lets end_point hand one to Python. Its fields are read-only there.
    py::class_<endpoint::Cut>(m, "Cut",
                              "What the end-point rule makes of a buffer: the utterance "
                              "samples[start:start + length], whether the rule ended it, and "
                              "the energy of every whole block of 80 samples.")
        .def_readonly("start", &endpoint::Cut::start)
        .def_readonly("length", &endpoint::Cut::length)
        .def_readonly("ended", &endpoint::Cut::ended)
        .def_property_readonly("energies",
                               [](const endpoint::Cut& c) {
                                   // Each read builds a new array from the vector, so writing into
                                   // it does not change the Cut.
                                   return array_of(c.energies.data(),
                                                   {static_cast<py::ssize_t>(c.energies.size())});
                               })
        .def("__repr__", [](const endpoint::Cut& c) {
            return "Cut(start=" + std::to_string(c.start) + ", length=" + std::to_string(c.length) +
                   ", ended=" + (c.ended ? "True" : "False") + ")";
        });
    m.def(
        "end_point",
        [](const py::handle& samples, const INTEGER& room) {
            const std::vector<std::int8_t> s = samples_of(samples);
            // A room of 0 or below is refused here, so the cast to size_t on the next line cannot
            // turn a negative number into a huge one.
            const long long most = checked(room, 1, 65535, "room");
            return endpoint::cut(s.data(), s.size(), static_cast<std::size_t>(most));
        },
        py::arg("samples"), py::arg("room") = 40000,
        "The end-point rule of recording run over int8 samples as the card would hear them, "
        "for a recording of at most room samples.");
    // Exported so that Python code can reckon with the rule's own numbers: with blocks of 80
    // samples, block 3, counted from 0, starts at sample 240.
    m.attr("BLOCK_SIZE") = endpoint::block_size;
    m.attr("LOUD_THRESHOLD") = endpoint::loud_threshold;
}

}  // namespace voicelib_python
