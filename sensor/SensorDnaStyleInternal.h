#pragma once
// What only the library and its fuzzers use of the style adaptation
// (SensorDnaStyle.cpp). Internal: libvistune does not export it.

#include "SensorXml.h"

// The bounds getFctData reads the adapted text back with: those of every
// style text, with room for what the adaptation adds, so that the
// adaptation of a merged style (a text within the bounds as TinyXML saved
// it) is never refused.
XmlLimits adaptedStyleLimits();
