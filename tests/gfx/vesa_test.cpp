// tests/gfx/vesa_test.cpp: the VBE support unit and the VESA drivers: converters, banked copy, mode search, detection.
#include <gtest/gtest.h>
