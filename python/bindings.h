// What the binding files share: the registration of each family of routines, and the checks
// that turn a numpy array into the samples or matrices the C++ routines take.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voicelib_python {

namespace py = pybind11;

void bind_features(py::module_& m);
void bind_endpoint(py::module_& m);
void bind_edits(py::module_& m);
void bind_files(py::module_& m);
void bind_rates(py::module_& m);
void bind_programs(py::module_& m);

// The most samples a routine takes: their counts are 16-bit.
inline constexpr std::size_t max_samples = 65535;

// A one-dimensional int8 array of 1 to max_samples samples, copied. Any array-like is taken as
// numpy.asarray takes it, and integers of another dtype when each fits in int8 (ValueError for
// one that does not); TypeError for floats or what is not numbers, ValueError for another shape
// or an empty or too long one; what names the argument in the message.
std::vector<std::int8_t> samples_of(const py::handle& array, const char* what = "samples");

// Real numbers of exactly the shape given, as float32, copied into out (in C order). Any
// array-like is taken as numpy.asarray takes it; TypeError for what holds no real numbers.
void floats_of(const py::handle& array, const std::vector<py::ssize_t>& shape, float* out,
               const char* what);

// Ten flags (bools, or integers 0 and 1) into out[0..9]: trained slots.
void flags_of(const py::handle& array, std::uint8_t* out, const char* what);

// A new numpy array of the given shape holding a copy of data.
template <typename T>
py::array_t<T> array_of(const T* data, const std::vector<py::ssize_t>& shape) {
    py::array_t<T> out(shape);
    std::copy(data, data + out.size(), out.mutable_data());
    return out;
}

// An integer argument as Python gave it, of any size (an int, or what has __index__, as numpy's
// integers): one too large for a C++ integer is out of range like any other, not of another
// type. A float or a str is refused with TypeError, as for a C++ integer.
struct INTEGER {
    py::object number;
};

// An integer argument within lo .. hi, else ValueError naming it.
long long checked(const INTEGER& value, long long lo, long long hi, const char* what);

}  // namespace voicelib_python

namespace pybind11::detail {

template <>
struct type_caster<voicelib_python::INTEGER> {
    PYBIND11_TYPE_CASTER(voicelib_python::INTEGER, const_name("int"));

    bool load(handle src, bool) {
        if (!src || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
        PyObject* index = PyNumber_Index(src.ptr());
        if (index == nullptr) {
            PyErr_Clear();
            return false;
        }
        value.number = reinterpret_steal<object>(index);
        return true;
    }

    static handle cast(const voicelib_python::INTEGER& integer, return_value_policy, handle) {
        return integer.number.inc_ref();
    }
};

}  // namespace pybind11::detail
