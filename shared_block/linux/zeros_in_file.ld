/* The zero-initialised data (.bss) is written into the file, after .data,
   so the writable segment has no tail for the loader to clear. Clearing
   it is a write into the segment's last page before anything reads it,
   and that first write faults the page in under the page cache's lock
   on it, a lock every process loading the library at that moment queues
   on and sleeps for. With no tail the loader's first touch is a read of
   the dynamic section, which maps the pages without waiting, and its
   writes after that copy them with no lock on the cached page. The
   leading byte makes the section file-backed from its start; the cost is
   the .bss's few hundred bytes in the file. */
SECTIONS
{
  .data.zeros : { BYTE(0) *(.bss .bss.* COMMON) }
}
INSERT AFTER .data;
