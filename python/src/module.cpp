// The compiled part of the Python package kelmar: dataset files listed and
// read entry by entry, written entry by entry, and the program's reduction
// to sea level on arrays. Every call into the toolkit runs without the
// interpreter's lock and under the units' lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "driver/reduction.h"
#include "packing/packing.h"
#include "python/src/dataset_file.h"
#include "python/src/dataset_writer.h"
#include "python/src/units.h"

namespace py = pybind11;
using kelmar_python::DatasetFile;
using kelmar_python::DatasetWriter;

namespace {

using Doubles = py::array_t<double, py::array::c_style>;
using Words = py::array_t<std::int64_t, py::array::c_style>;

// The interpreter's lock given up, the units' lock held.
struct ToolkitCall {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> held{kelmar_python::unit_lock()};
};

std::unique_ptr<DatasetFile> open_file(const std::string& path) {
    ToolkitCall call;
    return std::make_unique<DatasetFile>(path);
}

// labels (n x 8) and offsets (n) of the entries listed.
py::tuple listing(const DatasetFile& file) {
    const auto& entries = file.entries();
    Words labels({static_cast<py::ssize_t>(entries.size()), py::ssize_t{8}});
    Words offsets(static_cast<py::ssize_t>(entries.size()));
    auto l = labels.mutable_unchecked<2>();
    auto o = offsets.mutable_unchecked<1>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (py::ssize_t w = 0; w < 8; ++w) l(i, w) = entries[i].label[static_cast<std::size_t>(w)];
        o(i) = entries[i].offset;
    }
    return py::make_tuple(labels, offsets);
}

py::object fault(const DatasetFile& file) {
    const auto& f = file.fault();
    if (!f.found) return py::none();
    return py::make_tuple(f.entry, f.offset, f.reason);
}

// Decodes entries[k] into row k of out; an entry of -1 leaves its row NaN.
// The entries are read in file order whatever order they are given in.
void read_entries(DatasetFile& file, const Words& entries, Doubles& out) {
    if (out.ndim() != 2 || out.shape(0) != entries.size())
        throw std::invalid_argument("one row of values for each entry");
    const auto n = static_cast<std::size_t>(entries.size());
    const auto width = static_cast<std::size_t>(out.shape(1));
    const std::int64_t* e = entries.data();
    double* rows = out.mutable_data();
    ToolkitCall call;
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [e](std::size_t a, std::size_t b) { return e[a] < e[b]; });
    for (const std::size_t k : order) {
        const std::span<double> row(rows + k * width, width);
        if (e[k] < 0)
            std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
        else
            file.read(static_cast<std::size_t>(e[k]), row);
    }
}

// Level codes to sigma: the decoded code / 1000, as the program takes it.
Doubles sigma_of(const Words& codes) {
    const auto n = static_cast<std::size_t>(codes.size());
    Doubles sigma(static_cast<py::ssize_t>(n));
    std::vector<double> values(n);
    toolkit::lvdcode(values, std::span<const std::int64_t>(codes.data(), n),
                     static_cast<std::int64_t>(n));
    double* s = sigma.mutable_data();
    for (std::size_t i = 0; i < n; ++i) s[i] = values[i] / 1000.0;
    return sigma;
}

// The temperatures in pmsl (steps x points) replaced by the sea-level
// pressures, step by step, with the log surface pressures of the same
// shape and one field of geopotentials. Returns the first unsound point
// (counted over all steps from 0) or -1.
std::int64_t reduce(Doubles& pmsl, const Doubles& rlnsp, const Doubles& phis, double gam,
                    double siglow) {
    if (pmsl.ndim() != 2 || rlnsp.ndim() != 2 || pmsl.shape(0) != rlnsp.shape(0) ||
        pmsl.shape(1) != rlnsp.shape(1) || phis.size() != pmsl.shape(1))
        throw std::invalid_argument("fields of different sizes");
    const auto steps = static_cast<std::size_t>(pmsl.shape(0));
    const auto points = static_cast<std::size_t>(pmsl.shape(1));
    double* t = pmsl.mutable_data();
    const double* l = rlnsp.data();
    const std::span<const double> p(phis.data(), points);
    py::gil_scoped_release released;
    std::vector<double> share(points);
    column_shares(share, p, gam);
    std::int64_t first_bad = -1;
    for (std::size_t s = 0; s < steps; ++s) {
        const std::int64_t bad = reduce_to_sea_level(
            std::span<double>(t + s * points, points),
            std::span<const double>(l + s * points, points), p, share, gam, siglow);
        if (bad >= 0 && first_bad < 0) first_bad = static_cast<std::int64_t>(s * points) + bad;
    }
    return first_bad;
}

// The steps of reduce_records, without the interpreter's lock.
std::int64_t reduce_steps(DatasetFile& tfile, const std::int64_t* te, DatasetFile& lfile,
                          const std::int64_t* le, std::span<const double> p, double gam,
                          double siglow, double* t, std::size_t steps) {
    ToolkitCall call;
    const std::size_t points = p.size();
    std::vector<double> share(points), rlnsp(points);
    column_shares(share, p, gam);
    std::int64_t first_bad = -1;
    for (std::size_t s = 0; s < steps; ++s) {
        const std::span<double> row(t + s * points, points);
        tfile.read(static_cast<std::size_t>(te[s]), row);
        lfile.read(static_cast<std::size_t>(le[s]), rlnsp);
        const std::int64_t bad = reduce_to_sea_level(row, rlnsp, p, share, gam, siglow);
        if (bad >= 0 && first_bad < 0) first_bad = static_cast<std::int64_t>(s * points) + bad;
    }
    return first_bad;
}

// Memory of its own for the result, its pages made present at once (one
// system call in place of a page fault for every 4 KiB written).
struct Mapping {
    void* address;
    std::size_t bytes;
};

// An array of steps x points, not filled (every value is written before it
// is read).
Doubles fields_of(std::size_t steps, std::size_t points) {
    const std::size_t bytes = std::max<std::size_t>(steps * points, 1) * sizeof(double);
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* mapping = new Mapping{memory, bytes};
    py::capsule owner(mapping, [](void* m) {
        const auto* held = static_cast<Mapping*>(m);
        ::munmap(held->address, held->bytes);
        delete held;
    });
    return Doubles({static_cast<py::ssize_t>(steps), static_cast<py::ssize_t>(points)},
                   static_cast<double*>(memory), owner);
}

// The reduction on records read from files: step k reduces the temperature
// of entry t_entries[k] of tfile, read into row k of the result, with the
// log surface pressure of entry l_entries[k] of lfile. Each step's fields
// are read and reduced while they are in the cache. Returns the result and
// its first unsound point, as reduce does.
py::tuple reduce_records(DatasetFile& tfile, const Words& t_entries, DatasetFile& lfile,
                         const Words& l_entries, const Doubles& phis, double gam, double siglow) {
    if (l_entries.size() != t_entries.size())
        throw std::invalid_argument("fields of different sizes");
    const auto steps = static_cast<std::size_t>(t_entries.size());
    const auto points = static_cast<std::size_t>(phis.size());
    Doubles pmsl = fields_of(steps, points);
    const std::int64_t* te = t_entries.data();
    const std::int64_t* le = l_entries.data();
    double* t = pmsl.mutable_data();
    const std::span<const double> p(phis.data(), points);
    const std::int64_t first_bad = reduce_steps(tfile, te, lfile, le, p, gam, siglow, t, steps);
    return py::make_tuple(pmsl, first_bad);
}
void write_entries(DatasetWriter& writer, const Words& labels, const Doubles& values) {
    if (labels.ndim() != 2 || labels.shape(1) != 8 || values.ndim() != 2 ||
        values.shape(0) != labels.shape(0))
        throw std::invalid_argument("one label of 8 words for each row of values");
    const auto n = static_cast<std::size_t>(labels.shape(0));
    const auto width = static_cast<std::size_t>(values.shape(1));
    const std::int64_t* l = labels.data();
    const double* v = values.data();
    ToolkitCall call;
    for (std::size_t k = 0; k < n; ++k) {
        std::array<std::int64_t, 8> label;
        std::copy_n(l + 8 * k, 8, label.begin());
        writer.write(label, std::span<const double>(v + k * width, width));
    }
}

}  // namespace

PYBIND11_MODULE(_kelmar, m) {
    // A file that cannot be opened or written: OSError with its errno and name.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const kelmar_python::FileFault& e) {
            py::object error = py::module_::import("builtins")
                                   .attr("OSError")(e.err, std::strerror(e.err), e.path);
            PyErr_SetObject(PyExc_OSError, error.ptr());
        }
    });
    m.doc() = "The toolkit's dataset files and the sea-level reduction, for the package kelmar";
    py::class_<DatasetFile>(m, "DatasetFile")
        .def(py::init(&open_file), py::arg("path"))
        .def("listing", &listing)
        .def("fault", &fault)
        .def("read", &read_entries, py::arg("entries"), py::arg("out"))
        .def_property_readonly("bytes_read",
                               [](const DatasetFile& f) {
                                   std::lock_guard<std::mutex> held(kelmar_python::unit_lock());
                                   return f.bytes_read();
                               })
        .def("close", [](DatasetFile& f) {
            ToolkitCall call;
            f.close();
        });
    py::class_<DatasetWriter>(m, "DatasetWriter")
        .def(py::init([](const std::string& path) {
                 ToolkitCall call;
                 return std::make_unique<DatasetWriter>(path);
             }),
             py::arg("path"))
        .def("write", &write_entries, py::arg("labels"), py::arg("values"))
        .def("close", [](DatasetWriter& w) {
            ToolkitCall call;
            w.close();
        });
    m.def("sigma", &sigma_of, py::arg("codes"));
    m.def("reduce", &reduce, py::arg("pmsl"), py::arg("rlnsp"), py::arg("phis"), py::arg("gam"),
          py::arg("siglow"));
    m.def("reduce_records", &reduce_records, py::arg("tfile"), py::arg("t_entries"),
          py::arg("lfile"), py::arg("l_entries"), py::arg("phis"), py::arg("gam"),
          py::arg("siglow"));
    m.def(
        "label_word", [](const std::string& text) { return toolkit::nc4to8(text); },
        py::arg("text"));
}
