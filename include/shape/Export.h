// Marks what the shape dialect library exports. The library's link step hides every symbol
// of its own that is not in namespace `norq::shape` (or an identity of one of its classes);
// internal helpers in that namespace are marked hidden explicitly.
#pragma once

#define NORQ_SHAPE_EXPORT __attribute__((visibility("default")))
#define NORQ_SHAPE_HIDDEN __attribute__((visibility("hidden")))
