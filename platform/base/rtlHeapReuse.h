// Keeps the memory a computation frees in the heap for the next one. By default glibc's malloc
// maps each request from 128 KiB on by itself (raising that bound as such blocks are freed) and
// gives the top of the heap back to the system once 128 KiB of it are free, so a computation that
// frees tens of megabytes of vectors leaves the next one, which asks for them again, to fault in
// every page afresh: on the virtual machines the engine runs on that costs more than writing the
// values. Requests up to 32 MiB (the bound glibc itself raises to) then come from the heap, which
// keeps up to 256 MiB free at its top (a sixteenth of the memory on smaller machines); the large
// arrays keep their own mappings.
#pragma once

namespace rtl {

// Call first in main, before any thread starts. A setting that GLIBC_TUNABLES chooses itself
// (glibc.malloc.mmap_threshold, glibc.malloc.trim_threshold) stands.
void KeepFreedHeapMemory();

}  // namespace rtl
