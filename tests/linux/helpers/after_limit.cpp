// libgmem_after_limit.so has no code of its own: it exists for its
// dependency list (libgmem.so.1, then libgmem_rlimit_first.so), see test_helper probe.
