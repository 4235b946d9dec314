// A library with a thread-local block of 40 bytes, opened at run time by tls_probe: glibc allocates the block
// with malloc at its first use on a thread.
extern "C" {
thread_local char probe_block[40];

char* probe_touch() {
  probe_block[5] = 1;
  return probe_block;
}
}
