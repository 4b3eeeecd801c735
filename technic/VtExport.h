#pragma once
// The shared libraries of this tree are built with hidden visibility: a
// class, function or global is exported only when its declaration carries
// VT_EXPORT. VT_LOCAL keeps a private helper of an exported class inside
// its library.

#define VT_EXPORT __attribute__((visibility("default")))
#define VT_LOCAL __attribute__((visibility("hidden")))
