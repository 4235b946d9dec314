// fmt with its formatting engine taken from the shared library: include this, never <fmt/format.h>.
//
// fmt 9 instantiates its whole engine (integer, float and dragon writers) in every unit that formats,
// because the library's explicit instantiation of the engine is not declared to users. Under the sanitizers
// that copy took most of each formatting unit's build time. fmt 10 declares it itself.
#pragma once

#include <fmt/format.h>

#if !defined(FMT_HEADER_ONLY) && FMT_VERSION < 100000
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
