// secdrift._core: the compiled half of the Python package. The public
// functions, their argument checks and their documentation live in
// secdrift/__init__.py; these entry points take arrays already shaped and
// typed there, check again what would otherwise reach an assertion or an
// exit of the C++ libraries, and raise ValueError instead.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "bindings.h"
#include "evolve.h"
#include "point_rates.h"
#include "secular/core.h"
#include "textio/record.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

void requireRows(const Array& a, int columns, const char* name)
{
    if (a.ndim() != 2 || a.shape(1) != columns) {
        throw py::value_error(std::string(name) + " must be a 2-D array with " +
                              std::to_string(columns) + " columns");
    }
}

}  // namespace

namespace secdrift_py {

// The work runs on a thread of its own while this one, the interpreter's,
// looks for signals every tenth of a second: Ctrl-C sets *stop, the work
// stops after the bodies in progress and KeyboardInterrupt is raised.
void runReleased(const std::function<void(const std::atomic<bool>*)>& work)
{
    std::atomic<bool> stop{false};
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::exception_ptr failure;
        auto run = [&] {
            try {
                work(&stop);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(lock);
            done = true;
            changed.notify_all();
        };
        std::thread runner;
        try {
            runner = std::thread(run);
        } catch (const std::system_error&) {
            run();  // no thread to spare: computed here, without the signal watch
        }
        std::unique_lock<std::mutex> hold(lock);
        while (!done) {
            if (changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return done; })) break;
            if (interrupted) continue;
            hold.unlock();
            {
                py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;  // the exception stays set until it is raised below
                    stop.store(true, std::memory_order_relaxed);
                }
            }
            hold.lock();
        }
        hold.unlock();
        if (runner.joinable()) runner.join();
        if (failure && !interrupted) std::rethrow_exception(failure);
    }
    if (interrupted) throw py::error_already_set();
}

}  // namespace secdrift_py

namespace {

// pointgrad's twelve values for each row of `bodies`; shape (k, 12).
py::array_t<double> pointRates(const Array& bodies, const Array& planets, double Mcentral,
                               int threads, bool indexed, bool reference,
                               const std::string& averaging,
                               const secdrift_py::TermArguments& termArguments)
{
    const secular::AveragingMethod& chosen = secdrift_py::averagingArgument(averaging);
    const secdrift_py::PointTerms terms = secdrift_py::termsArgument(termArguments);
    requireRows(bodies, secdrift_py::BODY_COLUMNS, "bodies");
    requireRows(planets, secdrift_py::PLANET_COLUMNS, "planets");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const std::size_t k = static_cast<std::size_t>(bodies.shape(0));
    const py::ssize_t rows = planets.shape(0);
    // The true count goes on to the refusal's words; no table is sized by it.
    const int n = rows > (1 << 30) ? (1 << 30) : static_cast<int>(rows);
    const std::string why =
        secdrift_py::pointRefusal(bodies.data(), k, planets.data(), n, Mcentral, indexed, terms);
    if (!why.empty()) throw py::value_error(why);
    py::array_t<double> out(
        {static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(secdrift_py::POINT_COLUMNS)});
    double* dst = out.mutable_data();
    const double* b = bodies.data();
    const double* p = planets.data();
    // Under an averaging that finds meeting orbits only as it averages (the
    // rings), the first such body in row order is refused.
    const bool late = !chosen.meetingKnownUpFront;
    std::vector<std::string> meets(late ? k : 0);
    secdrift_py::runReleased([&](const std::atomic<bool>* stop) {
        secdrift_py::pointRates(b, k, p, n, Mcentral, threads, reference, dst, stop, nullptr,
                                chosen, late ? meets.data() : nullptr, terms);
    });
    // Under the rings an orbit that meets a planet's is known only once
    // averaged: the first such body in row order is refused.
    for (std::size_t j = 0; j < meets.size(); ++j) {
        if (!meets[j].empty())
            throw py::value_error((indexed ? "bodies[" + std::to_string(j) + "]: " : "") +
                                  meets[j]);
    }
    return out;
}

// One record in a layout, as the programs write it (without its line end).
// Every misuse the record writer would stop the process for is refused here.
std::string formatRecord(const std::string& layoutText, const py::sequence& values)
{
    const textio::Layout layout = textio::parseLayout(layoutText.c_str());
    if (!layout.valid) throw py::value_error("layout " + layoutText + " is not a record layout");
    if (static_cast<std::size_t>(layout.count) != py::len(values)) {
        throw py::value_error("layout " + layoutText + " has " + std::to_string(layout.count) +
                              " fields, got " + std::to_string(py::len(values)) + " values");
    }
    std::vector<textio::RecordValue> list;
    list.reserve(static_cast<std::size_t>(layout.count));
    for (int f = 0; f < layout.count; ++f) {
        const py::handle v = values[static_cast<std::size_t>(f)];
        const char letter = layout.field[f].letter;
        if (letter == 'I') {
            if (!py::isinstance<py::int_>(v) && !py::hasattr(v, "__index__")) {
                throw py::type_error("value " + std::to_string(f) +
                                     " is for an I field: an integer");
            }
            const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
            if (!index) throw py::error_already_set();
            int overflow = 0;
            const long long i = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow != 0 || i < INT32_MIN || i > INT32_MAX) {
                throw py::value_error("value " + std::to_string(f) +
                                      " does not fit a 32-bit I field");
            }
            list.emplace_back(static_cast<std::int32_t>(i));
        } else if (letter == 'E' || letter == 'F') {
            list.emplace_back(py::float_(py::reinterpret_borrow<py::object>(v)).cast<double>());
        } else {
            throw py::value_error("layout " + layoutText + ": only E, F and I fields are written");
        }
    }
    char text[textio::RECORD_CAPACITY];
    const std::size_t len =
        textio::formatRecord(layout, list.data(), list.size(), text, sizeof text);
    return std::string(text, len);
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() =
        "secdrift's compiled core: pointgrad's computation, secmap's rows, driftbody's and "
        "driftsys's runs, and the record writer.";
    secular::initConstants();
    m.def(
        "term_uses",
        [](const secdrift_py::TermArguments& given) {
            py::list out;
            for (const secular::RateTermUse& use : secdrift_py::termsArgument(given)) {
                out.append(
                    py::make_tuple(use.term->name,
                                   std::vector<double>(use.parameters,
                                                       use.parameters + use.term->parameterCount)));
            }
            return out;
        },
        py::arg("options"),
        "The terms that (option name, values) pairs put in force, as (term name, parameters) "
        "pairs in the registry's order (angles in radians).");
    m.def("point_rates", &pointRates, py::arg("bodies"), py::arg("planets"),
          py::arg("central_mass"), py::arg("threads"), py::arg("indexed"),
          py::arg("reference") = false, py::arg("averaging") = secular::DEFAULT_AVERAGING,
          py::arg("terms") = secdrift_py::TermArguments{},
          "pointgrad's twelve record values for each row of bodies (k, 5) under planets (n, 6): "
          "a float64 array of shape (k, 12). Angles in degrees. reference=True averages with the "
          "core's plain reference loop (the same bits, slower); averaging names the averaging "
          "method, as pointgrad --averaging does.");
    m.def("format_record", &formatRecord, py::arg("layout"), py::arg("values"),
          "The text of one record in a layout such as '(5F8.3,5E15.6,1E18.9,F10.3)'.");
    m.def(
        "cores", [] { return std::thread::hardware_concurrency(); },
        "The number of threads the machine runs at once (0 if unknown).");
    secdrift_py::defineMap(m);
    secdrift_py::defineFrequency(m);
    secdrift_py::defineEvolveBody(m);
    secdrift_py::defineEvolveBodies(m);
    secdrift_py::defineEvolveSystem(m);
    secdrift_py::defineSecondOrder(m);
    m.attr("MAX_THREADS") = secdrift_py::MAX_POINT_THREADS;
    // The core's registries, as the programs' --averaging and --method name them.
    py::list averagings, methods;
    for (const secular::AveragingMethod* a : secular::averagingMethods())
        averagings.append(a->name);
    for (const secular::IntegratorEntry& e : secular::integrators())
        methods.append(e.name);
    m.attr("AVERAGINGS") = py::tuple(averagings);
    m.attr("METHODS") = py::tuple(methods);
}
