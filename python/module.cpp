#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>

#include "bindings.h"

namespace voicelib_python {

namespace {

std::string dtype_name(const py::array& a) {
    return py::str(a.dtype()).cast<std::string>();
}

}  // namespace

std::vector<std::int8_t> samples_of(const py::handle& array, const char* what) {
    if (!py::isinstance<py::array>(array)) {
        throw py::type_error(std::string(what) + " must be a numpy array of int8, not " +
                             py::str(py::type::of(array).attr("__name__")).cast<std::string>());
    }
    const auto a = py::reinterpret_borrow<py::array>(array);
    if (!a.dtype().is(py::dtype::of<std::int8_t>())) {
        throw py::type_error(std::string(what) + " must be int8 samples, not " + dtype_name(a));
    }
    if (a.ndim() != 1) {
        throw py::value_error(std::string(what) + " must be one-dimensional, not of " +
                              std::to_string(a.ndim()) + " dimensions");
    }
    const auto n = static_cast<std::size_t>(a.size());
    if (n == 0) throw py::value_error(std::string(what) + " holds no sample");
    if (n > max_samples) {
        throw py::value_error(std::string(what) + " holds " + std::to_string(n) +
                              " samples; at most " + std::to_string(max_samples) + " are taken");
    }
    const auto c = py::array_t<std::int8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    return std::vector<std::int8_t>(c.data(), c.data() + n);
}

void floats_of(const py::handle& array, const std::vector<py::ssize_t>& shape, float* out,
               const char* what) {
    std::string want = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        want += (i ? ", " : "") + std::to_string(shape[i]);
    }
    want += ")";
    if (!py::isinstance<py::array>(array)) {
        throw py::type_error(std::string(what) + " must be a numpy float32 array of shape " + want);
    }
    const auto a = py::reinterpret_borrow<py::array>(array);
    if (!a.dtype().is(py::dtype::of<float>())) {
        throw py::type_error(std::string(what) + " must be float32, not " + dtype_name(a));
    }
    bool same = a.ndim() == static_cast<py::ssize_t>(shape.size());
    for (std::size_t i = 0; same && i < shape.size(); ++i) same = a.shape(i) == shape[i];
    if (!same) throw py::value_error(std::string(what) + " must be of shape " + want);
    const auto c = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(a);
    std::copy(c.data(), c.data() + c.size(), out);
}

long long checked(const INTEGER& value, long long lo, long long hi, const char* what) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.number.ptr(), &overflow);
    if (overflow != 0 || number < lo || number > hi) {
        throw py::value_error(std::string(what) + " must be from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ", not " +
                              py::str(value.number).cast<std::string>());
    }
    return number;
}

}  // namespace voicelib_python

PYBIND11_MODULE(_voicelib, m) {
    m.doc() =
        "The workbench's speech routines: features, recognition, the end-point rule, the sample "
        "edits, VOC and templates files and the card's rate rules, with the programs' own "
        "arithmetic.";
    m.attr("__version__") = VOICE_VERSION;
    voicelib_python::bind_features(m);
    voicelib_python::bind_endpoint(m);
    voicelib_python::bind_edits(m);
    voicelib_python::bind_files(m);
    voicelib_python::bind_rates(m);
    voicelib_python::bind_programs(m);
}
