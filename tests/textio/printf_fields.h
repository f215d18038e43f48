// The field and free-form texts as the C library's printf makes them: the
// E, F and free-form real writers of textio as they were before they moved
// to std::to_chars, kept unchanged so that the tests and the benchmark can
// hold the library's writers against them byte for byte.
#pragma once

#include <cstddef>

namespace printf_fields {

// As textio::formatEField, textio::formatFField and textio::formatFreeReal:
// exactly w characters (a real item: at most textio::FREE_ITEM_CAPACITY).
std::size_t formatEField(int w, int d, double value, char* out);
std::size_t formatFField(int w, int d, double value, char* out);
std::size_t formatFreeReal(double value, char* out);

}  // namespace printf_fields
