#pragma once
// Heap texts loaded whole from a file (the style, diversity and merge files).

#include "SensorTypes.h"

// A zeroed C heap buffer of p_nLen + 1 bytes, so that it is a valid text
// whatever is loaded into it; a length of 0 or less (a file that could not
// be measured) gives one zero byte. Null only when memory is exhausted.
char* allocTextBuffer(INT64 p_nLen);

// loadFromFile of p_nLen bytes into a buffer made by allocTextBuffer(p_nLen); -1
// without a buffer. Lengths of 0 or less load nothing.
int loadTextBuffer(const char* p_szFileName, char* p_szBuffer, INT64 p_nLen);
