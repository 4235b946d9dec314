# The sanitizer runtimes' options for the test build's programs; test.sh and scripts/fuzz-smoke.sh source this
# file, and so can a shell that runs ctest by hand. Options set beforehand are kept, except the last one below.
#
# intercept_tls_get_addr=0: LeakSanitizer (GCC 12's runtime) tells a dlopen'ed library's thread-local block
# from glibc 2.19's by its address alone; a block that lands at 16 bytes past a page boundary (one slot in 64
# of its size class) is read as the old layout, and the leak check at exit scans a range near address zero and
# crashes its tracer ("Tracer caught signal 11"). The Vulkan driver's blocks landed there on some machines.
# With the option off, those blocks are not leak roots, as they are not whenever the guess fails anyway.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}:intercept_tls_get_addr=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
