// What the compiled module's files share: the runner that computes without
// the interpreter's lock, and the map's entry points.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

namespace secdrift_py {

// Runs work(stop) with the GIL released, on a thread of its own, while the
// calling thread watches for signals: on Ctrl-C *stop becomes true, and once
// the work has returned KeyboardInterrupt is raised. An exception of the
// work is rethrown here.
void runReleased(const std::function<void(const std::atomic<bool>*)>& work);

// read_map, map_rates and grid_value, on module m.
void defineMap(pybind11::module_& m);

// evolve_body (driftbody's run) and evolve_system (driftsys's), on module m.
void defineEvolveBody(pybind11::module_& m);
void defineEvolveSystem(pybind11::module_& m);
// evolve_bodies (many bodies under one evolution of the planets), on module m.
void defineEvolveBodies(pybind11::module_& m);

// frequencies, match_modes, proper_terms and laplace_lagrange, on module m.
void defineFrequency(pybind11::module_& m);

// mean_from_osculating and osculating_from_mean, on module m.
void defineSecondOrder(pybind11::module_& m);

}  // namespace secdrift_py
