#pragma once
// How the C library's heap treats freed memory, where it lets a program say.

namespace picarta {

// Every picture needs buffers of tens of megabytes. glibc would map each one
// afresh and unmap it when freed, so that every picture pays again for the
// kernel's faulting and clearing of its pages (about a tenth of a one-core
// build). Kept in the heap and not given back, the pages of one picture serve
// the next. Not with several workers: each keeps its own heap, and what they
// all keep (hundreds of megabytes) is given back only when the process ends,
// on one core, after the image is written. Does nothing outside glibc.
void keepFreedMemory();

}  // namespace picarta
